// The plenix as assistive technologies see it: a group labelled "Browser plenix" whose value
// is the scene summary, with the selected frames as pressable elements while the plenix holds
// the keyboard, then the views of the pages the last presentation shows.
#include "native/view/PlenixHostView.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QWindow>

#include <map>
#include <mutex>
#include <set>

namespace plenix::view {
namespace {

// Holds no label or rectangle of its own: each query looks the frame up again in the view's
// selection map, so an interface that a client still holds after the frame is deselected turns
// invalid and empty rather than showing old data. It has no QObject behind it, so Qt reaches it
// through the id given at registration.
class SelectedFrameAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SelectedFrameAccessible(PlenixHostView* view, std::uint64_t plenix, std::uint64_t frame)
        : m_view(view)
        , m_plenix(plenix)
        , m_frame(frame)
    {
    }

    bool isValid() const override { return element() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        // Goes back through Qt's factories, which reuse the view's cached interface or have
        // makeAccessible build it.
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const SelectedFrameAccessibility* shown = element();
        return t == QAccessible::Name && shown != nullptr ? QString::fromStdString(shown->label) : QString();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        const SelectedFrameAccessibility* shown = element();
        // Rounds outwards so that fractional edges stay covered: a span from 10.4 to 20.2 becomes
        // 10 to 21, width 11.
        return shown != nullptr ? shown->screenFrame.toAlignedRect() : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Grouping; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.selected = true;
        state.invisible = !isValid();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The result is a void pointer, so the cast has to pick the action base explicitly; with
        // two bases its address differs from that of the object.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // Activates the frame only while it is still the scene's focus target.
        if (name == pressAction() && m_view)
            m_view->activateSelectedFrame(m_plenix, m_frame);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Points into the view's own map, so use the result at once and don't keep it across a change
    // of the selection.
    const SelectedFrameAccessibility* element() const
    {
        if (!m_view)
            return nullptr;
        const auto& elements = m_view->selectedAccessibility();
        const auto found = elements.find(m_frame);
        return found == elements.end() ? nullptr : &found->second;
    }

    // Clears itself when the view is destroyed, since Qt's cache can keep this interface longer
    // than the view.
    QPointer<PlenixHostView> m_view;
    std::uint64_t m_plenix;
    std::uint64_t m_frame;
};

// Keeps no list of children. Each query rebuilds it through children(): selected frames first, in
// key order, then page views. Indices therefore hold only while selection and pages stay the same.
class PlenixViewAccessible final : public QAccessibleWidget {
public:
    explicit PlenixViewAccessible(PlenixHostView* view)
        : QAccessibleWidget(view, QAccessible::Grouping, QStringLiteral("Browser plenix"))
    {
    }
    ~PlenixViewAccessible() override
    {
        // Qt's cache owns the registered frame elements, so they are deleted by id here; nothing
        // else would release them once this map is gone.
        for (const auto& [key, id] : m_elements)
            QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("Browser plenix");
        if (t == QAccessible::Value)
            return QString::fromStdString(view()->sceneSummary());
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const std::vector<QAccessibleInterface*> all = children();
        return index >= 0 && index < int(all.size()) ? all[std::size_t(index)] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Compares pointers, which works because children() returns the same interface for a frame
        // for as long as it stays selected.
        const std::vector<QAccessibleInterface*> all = children();
        const auto found = std::find(all.begin(), all.end(), child);
        return found == all.end() ? -1 : int(found - all.begin());
    }
    // A point over a presented page body answers the page; anything else on the plenix the view.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        PlenixHostView* host = view();
        const QPoint local = host->mapFromGlobal(QPoint(x, y));
        if (!host->rect().contains(local))
            return nullptr;
        QWidget* clip = host->embeddedClipAtLocalPoint(local);
        return clip != nullptr ? QAccessible::queryAccessibleInterface(clip) : nullptr;
    }

private:
    PlenixHostView* view() const { return static_cast<PlenixHostView*>(widget()); }

    // Although const, this updates m_elements. With elements for frames 3 and 5 and a selection of
    // 5 and 9, frame 5 moves to `kept` with its old id, 9 is registered, and 3 stays behind in
    // m_elements and is deleted.
    std::vector<QAccessibleInterface*> children() const
    {
        PlenixHostView* host = view();
        std::vector<QAccessibleInterface*> result;
        std::map<std::uint64_t, QAccessible::Id> kept;
        // When neither condition holds, `kept` stays empty and the loop below deletes every frame
        // element.
        if (host->plenixFocus() || host->buffering()) {
            for (const auto& [frame, element] : host->selectedAccessibility()) {
                // The plenix is part of the key because an element stores its plenix at
                // construction: the same frame number under another handle needs a new element.
                const auto key = std::make_pair(host->plenixHandle(), frame);
                auto found = m_elements.find(key);
                QAccessible::Id id = 0;
                if (found != m_elements.end()) {
                    id = found->second;
                    // Taking the entry out marks it as still in use; whatever remains after the
                    // loop is deleted.
                    m_elements.erase(found);
                } else {
                    id = QAccessible::registerAccessibleInterface(
                        new SelectedFrameAccessible(host, host->plenixHandle(), frame));
                }
                kept.emplace(frame, id);
                result.push_back(QAccessible::accessibleInterface(id));
            }
        }
        // Elements of frames no longer selected go.
        for (const auto& [key, id] : m_elements)
            QAccessible::deleteAccessibleInterface(id);
        // The ids left here have just been deleted, so they must go before the kept ones are put
        // back.
        m_elements.clear();
        for (const auto& [frame, id] : kept)
            m_elements.emplace(std::make_pair(host->plenixHandle(), frame), id);

        PageDirectory* pages = host->pageDirectory();
        if (pages == nullptr || host->displayedScene() == nullptr)
            return result;
        std::vector<std::uint64_t> accessible;
        // The callback takes no captures, so the vector travels through the context pointer; both
        // sides must agree on its type.
        plenix_displayed_accessible_pages(
            host->displayedScene().get(), &accessible,
            [](void* context, std::uint64_t page) {
            static_cast<std::vector<std::uint64_t>*>(context)->push_back(page);
            },
            host->width(), host->height());
        for (const std::uint64_t page : accessible) {
            const NativePageState* record = pages->record(page);
            QWidget* presentation = pages->presentationView(page);
            // A page is listed only if its presentation is a direct child of this view; one
            // parented elsewhere would report a different parent from the one listing it.
            if (record == nullptr || record->placedGeneration == 0 || presentation == nullptr
                || presentation->parentWidget() != host)
                continue;
            if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(presentation))
                result.push_back(element);
        }
        return result;
    }

    mutable std::map<std::pair<std::uint64_t, std::uint64_t>, QAccessible::Id> m_elements;
};

// The views alive on the main thread; the factory is asked about every object, some of them
// half made or half gone, so it compares addresses instead of casting.
std::set<const QObject*>& liveViews()
{
    static std::set<const QObject*> views;
    return views;
}

// Returning null for an object that isn't a registered view lets Qt go on to its other factories.
QAccessibleInterface* makeAccessible(const QString&, QObject* object)
{
    if (object == nullptr || !liveViews().contains(object))
        return nullptr;
    // The address was found in the set, so the object is a PlenixHostView and the downcast holds
    // without a runtime type check.
    return new PlenixViewAccessible(static_cast<PlenixHostView*>(static_cast<QWidget*>(object)));
}

} // namespace

// Call with true once the view can answer queries, and with false before it is torn down: the set
// stores bare addresses and can't notice a destroyed view. The factory is shared by all views and
// is never removed. Both casts store the QObject address, the form in which Qt hands objects to
// makeAccessible.
void PlenixHostView::installAccessibility(PlenixHostView* view, bool alive)
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(makeAccessible); });
    if (alive)
        liveViews().insert(static_cast<QObject*>(view));
    else
        liveViews().erase(static_cast<QObject*>(view));
}

} // namespace plenix::view
