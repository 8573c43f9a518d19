#include "app/uikit/ViewEnvironment.h"

#include "app/uikit/SystemReduceMotion.h"

#include <QApplication>
#include <QChildEvent>
#include <QHash>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace plenix::uikit {

namespace {

using detail::EnvironmentKeyInfo;

struct StoredValue {
    const EnvironmentKeyInfo* key;
    std::any value;
};

struct EnvironmentNode {
    QPointer<QWidget> widget;
    std::vector<StoredValue> values;
    QMetaObject::Connection destroyedConnection;
};

// What a widget inherited before a reparenting: per key, the stored value or none (the default).
using Snapshot = std::vector<std::pair<const EnvironmentKeyInfo*, std::optional<std::any>>>;

// Owns the values stored on widgets. Values live beside the widgets rather than inside them so a
// lookup is one hash probe per ancestor; a widget's entry goes when the widget is destroyed.
class EnvironmentRegistry : public QObject {
public:
    static EnvironmentRegistry& shared()
    {
        static EnvironmentRegistry registry;
        return registry;
    }

    const std::any* storedFor(const QObject* widget, const EnvironmentKeyInfo& key) const
    {
        const auto found = m_nodes.constFind(widget);
        // The QPointer guards against an address reused before the destroyed signal arrived.
        if (found == m_nodes.cend() || found->widget.data() != widget)
            return nullptr;
        for (const StoredValue& stored : found->values) {
            if (stored.key == &key)
                return &stored.value;
        }
        return nullptr;
    }

    const std::any* lookup(const QWidget* widget, const EnvironmentKeyInfo& key) const
    {
        if (m_nodes.isEmpty())
            return nullptr;
        for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
            if (const std::any* value = storedFor(current, key))
                return value;
        }
        return nullptr;
    }

    void store(QWidget* widget, const EnvironmentKeyInfo& key, std::optional<std::any> value)
    {
        Q_ASSERT(QThread::currentThread() == thread());
        if (widget == nullptr)
            return;
        watchReparenting();
        rememberKey(key);

        const std::optional<std::any> before = copyOf(lookup(widget, key));
        EnvironmentNode& node = nodeFor(widget);
        auto existing = std::find_if(node.values.begin(), node.values.end(),
            [&](const StoredValue& stored) { return stored.key == &key; });
        if (value) {
            if (existing != node.values.end())
                existing->value = std::move(*value);
            else
                node.values.push_back({&key, std::move(*value)});
        } else if (existing != node.values.end()) {
            node.values.erase(existing);
        }
        if (node.values.empty()) {
            disconnect(node.destroyedConnection);
            m_nodes.remove(widget);
        }

        if (!sameValue(key, before, copyOf(lookup(widget, key))))
            notifySubtree(widget, &key);
    }

    void defaultChanged(const EnvironmentKeyInfo& key)
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        std::vector<QPointer<QWidget>> roots;
        for (QWidget* window : windows) {
            if (window->parentWidget() == nullptr && storedFor(window, key) == nullptr)
                roots.emplace_back(window);
        }
        for (const QPointer<QWidget>& root : roots) {
            if (root)
                notifySubtree(root, &key);
        }
    }

protected:
    // Qt tells a widget's move in two steps: ChildRemoved to the old parent while the widget still
    // hangs below it, then ParentChange to the widget. What it inherited is kept from the first
    // step and compared with what it inherits after the second.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees every event of every object, some of them mid-destruction: look at the
        // event's type before touching the object.
        const auto type = event->type();
        if ((type != QEvent::ChildRemoved && type != QEvent::ParentChange) || m_nodes.isEmpty()
            || !watched->isWidgetType())
            return false;
        if (type == QEvent::ChildRemoved) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child != nullptr && child->isWidgetType())
                m_lastRemoved = {child, inherited(child, static_cast<QWidget*>(watched))};
        } else {
            finishReparent(static_cast<QWidget*>(watched));
        }
        return false;
    }

private:
    EnvironmentRegistry() = default;

    static std::optional<std::any> copyOf(const std::any* value)
    {
        if (value == nullptr)
            return std::nullopt;
        return *value;
    }

    // Equality of effective values, where none stands for the key's default.
    static bool sameValue(const EnvironmentKeyInfo& key, const std::optional<std::any>& a,
        const std::optional<std::any>& b)
    {
        if (!a && !b)
            return true;
        const std::any left = a ? *a : key.defaultValue();
        const std::any right = b ? *b : key.defaultValue();
        return key.equal(left, right);
    }

    EnvironmentNode& nodeFor(QWidget* widget)
    {
        auto found = m_nodes.find(widget);
        if (found != m_nodes.end() && found->widget.data() == widget)
            return *found;
        // A node whose widget has gone is stale: start afresh.
        EnvironmentNode& node = m_nodes[widget];
        disconnect(node.destroyedConnection);
        node.widget = widget;
        node.values.clear();
        node.destroyedConnection =
            connect(widget, &QObject::destroyed, this, [this](QObject* gone) { m_nodes.remove(gone); });
        return node;
    }

    void rememberKey(const EnvironmentKeyInfo& key)
    {
        if (std::find(m_keys.begin(), m_keys.end(), &key) == m_keys.end())
            m_keys.push_back(&key);
    }

    // Reparenting can change every inherited value, so the registry watches it application-wide;
    // the filter only compares the event type for all other events.
    void watchReparenting()
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr || m_filteredApp == app)
            return;
        app->installEventFilter(this);
        m_filteredApp = app;
    }

    // What `widget` inherits while below `parent` (null: while it has no parent). The widget may
    // be half destroyed, so it is only used as a key.
    Snapshot inherited(const QObject* widget, const QWidget* parent) const
    {
        Snapshot result;
        for (const EnvironmentKeyInfo* key : m_keys) {
            const std::any* value = storedFor(widget, *key);
            if (value == nullptr && parent != nullptr)
                value = lookup(parent, *key);
            result.emplace_back(key, copyOf(value));
        }
        return result;
    }

    void finishReparent(QWidget* widget)
    {
        Snapshot before = m_lastRemoved.widget == widget ? std::move(m_lastRemoved.values) : inherited(widget, nullptr);
        m_lastRemoved = {};
        QPointer<QWidget> guard(widget);
        for (const auto& [key, value] : before) {
            if (!guard)
                return;
            if (!sameValue(*key, value, copyOf(lookup(widget, *key))))
                notifySubtree(widget, key);
        }
    }

    // Sends the change to the widget and every descendant that inherits the key from above it.
    // Handlers may delete widgets, so the walk holds guarded pointers.
    void notifySubtree(QWidget* root, const EnvironmentKeyInfo* key)
    {
        std::vector<QPointer<QWidget>> pending {QPointer<QWidget>(root)};
        while (!pending.empty()) {
            QPointer<QWidget> widget = pending.back();
            pending.pop_back();
            if (!widget)
                continue;
            EnvironmentChangeEvent event(key != nullptr ? key->name : nullptr);
            QCoreApplication::sendEvent(widget, &event);
            if (!widget)
                continue;
            widget->update();
            const QObjectList& children = widget->children();
            for (auto child = children.crbegin(); child != children.crend(); ++child) {
                if (!(*child)->isWidgetType())
                    continue;
                auto* childWidget = static_cast<QWidget*>(*child);
                if (key != nullptr && storedFor(childWidget, *key) != nullptr)
                    continue;
                pending.emplace_back(childWidget);
            }
        }
    }

    QHash<const QObject*, EnvironmentNode> m_nodes;
    struct Removal {
        const QObject* widget = nullptr;
        Snapshot values;
    };
    // The latest ChildRemoved; the ParentChange that follows it in the same move consumes it.
    Removal m_lastRemoved;
    std::vector<const EnvironmentKeyInfo*> m_keys;
    QPointer<QCoreApplication> m_filteredApp;
};

} // namespace

EnvironmentChangeEvent::EnvironmentChangeEvent(const char* key)
    : QEvent(eventType())
    , m_key(key)
{
}

QEvent::Type EnvironmentChangeEvent::eventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool AccessibilityReduceMotionKey::defaultValue()
{
    return SystemReduceMotion::shared().reduceMotion();
}

namespace detail {

const std::any* environmentLookup(const QWidget* widget, const EnvironmentKeyInfo& key)
{
    return EnvironmentRegistry::shared().lookup(widget, key);
}

void environmentStore(QWidget* widget, const EnvironmentKeyInfo& key, std::optional<std::any> value)
{
    EnvironmentRegistry::shared().store(widget, key, std::move(value));
}

void environmentDefaultChanged(const EnvironmentKeyInfo& key)
{
    EnvironmentRegistry::shared().defaultChanged(key);
}

} // namespace detail

std::optional<themes::ResolvedTheme> browserTheme(const QWidget* widget)
{
    return browserThemeRef(widget);
}

const std::optional<themes::ResolvedTheme>& browserThemeRef(const QWidget* widget)
{
    // A resolved theme holds whole palettes, so copying one at every paint would cost more than
    // drawing with it.
    static const ResolvedThemeKey::Value absent = ResolvedThemeKey::defaultValue();
    const std::any* stored = detail::environmentLookup(widget, detail::environmentKeyInfo<ResolvedThemeKey>());
    return stored != nullptr ? std::any_cast<const ResolvedThemeKey::Value&>(*stored) : absent;
}

void setBrowserTheme(QWidget* widget, std::optional<themes::ResolvedTheme> theme)
{
    ViewEnvironment::setValue<ResolvedThemeKey>(widget, std::move(theme));
}

bool chromeReduceMotion(const QWidget* widget)
{
    return ViewEnvironment::value<ChromeReduceMotionKey>(widget);
}

void setChromeReduceMotion(QWidget* widget, bool reduceMotion)
{
    ViewEnvironment::setValue<ChromeReduceMotionKey>(widget, reduceMotion);
}

bool accessibilityReduceMotion(const QWidget* widget)
{
    return ViewEnvironment::value<AccessibilityReduceMotionKey>(widget);
}

void setAccessibilityReduceMotion(QWidget* widget, bool reduceMotion)
{
    ViewEnvironment::setValue<AccessibilityReduceMotionKey>(widget, reduceMotion);
}

bool accessibilityReduceTransparency(const QWidget* widget)
{
    return ViewEnvironment::value<AccessibilityReduceTransparencyKey>(widget);
}

void setAccessibilityReduceTransparency(QWidget* widget, bool reduceTransparency)
{
    ViewEnvironment::setValue<AccessibilityReduceTransparencyKey>(widget, reduceTransparency);
}

bool isEnabled(const QWidget* widget)
{
    return widget != nullptr && widget->isEnabled();
}

} // namespace plenix::uikit
