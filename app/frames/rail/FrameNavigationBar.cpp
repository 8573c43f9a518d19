/*
 * Turns the window's models and the content's callbacks into the rail's columns, button, size and
 * published commands. A new area, new content inputs or a change in a value read earlier leads to
 * refreshNow(), which runs rebuild() under observation. The rebuild works out the geometry, reuses
 * or makes a list per nearby plenix, then sets the height, directly or through a spring, and
 * layoutParts() places the children. Lists and the button call back through a weak handle on the
 * bar, so a late call finds nothing once the bar is gone.
 */
#include "app/frames/rail/FrameNavigationBar.h"

#include "app/frames/rail/FrameNavigationMotion.h"
#include "app/plenixes/island/PlenixIslandIdentity.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ChromeNavigationSurface.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"
#include "platform/Log.h"

#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace plenix::frames::rail {

namespace {

const platform::Log& hostLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

// Space on both sides of the columns: a 200 wide column makes a 208 wide rail.
constexpr double horizontalPadding = 4;
constexpr double footerWidth = 32;
constexpr double trailingRadius = 12;

// The 12 × 1 capsule between the rows and the New Tab button.
class RailSeparator final : public QWidget {
public:
    explicit RailSeparator(QWidget* parent)
        : QWidget(parent)
    {
        // The line is decoration, so clicks on it go to what lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(int(footerWidth), 2);
    }
    void setColour(QColor colour)
    {
        if (colour != m_colour) {
            m_colour = colour;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        // In the 32 × 2 widget this lands at x 10 and y 0.5, centred both ways.
        capsule.addRoundedRect(QRectF((width() - 12) / 2.0, (height() - 1) / 2.0, 12, 1), 0.5, 0.5);
        painter.fillPath(capsule, m_colour);
    }

private:
    QColor m_colour = QColor(0, 0, 0, 40);
};

} // namespace

// The list takes its content height or the room available, whichever is less. With 3 tabs in a
// window 800 high it is 33 × 3 - 1 + 12 = 110, and the rail 152. With 20 tabs the content would be
// 671, but the room is min(680, 640) - 42 = 598, so the rail stops at 640. Below a window height
// of 600 the 120 margin is the tighter limit, and the outer max keeps a tiny window from giving a
// negative height.
RailGeometry railGeometry(std::size_t count, double windowHeight, double columnWidth)
{
    RailGeometry made;
    made.width = columnWidth + 2 * horizontalPadding;
    if (count > 0) {
        const double available = std::max(std::min(windowHeight - 120, 0.8 * windowHeight) - 42, 0.0);
        made.listHeight = std::min(available, std::max(33.0 * double(count) - 1, 0.0) + 8 + 4);
    }
    made.separator = count > 0;
    // Without tabs there is no list or separator, and the rail is just this 40 high footer.
    made.footerHeight = count > 0 ? 42 : 40;
    made.footerTopPadding = count > 0 ? 0 : 4;
    made.railHeight = made.listHeight + made.footerHeight;
    return made;
}

// The tracking area is 8 wider than the rail, counted as at least 40 wide. The passage is the free
// height below the centred rail: 800 - 152 leaves 324. A private window gets 0, and the edge keeps
// its default.
FocusRailHostValues focusRailHostValues(const RailGeometry& geometry, double windowHeight, bool isPrivate,
    bool onPlenix, bool available, bool reduced)
{
    FocusRailHostValues values;
    values.onPlenix = onPlenix;
    values.available = available;
    values.reduced = reduced;
    values.tracking = QSizeF(std::max(geometry.width, 40.0) + 8, geometry.railHeight);
    values.passageBelow = isPrivate ? 0 : std::max((windowHeight - geometry.railHeight) * 0.5, 0.0);
    return values;
}

// One tab takes the singular; zero takes the plural.
QString railAccessibleName(std::size_t count)
{
    return QStringLiteral("Tab navigation, %1 %2")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("tab") : QStringLiteral("tabs"));
}

// With 5 plenixes, anchor 0 gives [0, 2), anchor 2 gives [1, 4) and anchor 4 gives [3, 5).
std::pair<std::size_t, std::size_t> columnRange(std::size_t anchor, std::size_t count)
{
    if (count == 0 || anchor >= count)
        return {0, 0};
    return {anchor == 0 ? 0 : anchor - 1, std::min(anchor + 2, count)};
}

std::optional<ID> openingAnchor(const FrameNavigationDraft* draft, bool focusMode, double listHeight)
{
    // The heights are compared as exact doubles, so a top entry kept under another list height is
    // dropped rather than restored at the wrong place. A draft with no kept height gives no anchor
    // either.
    if (focusMode || !draft || !draft->viewportHeight() || *draft->viewportHeight() != listHeight)
        return std::nullopt;
    return draft->topEntry();
}

// The bar starts hidden with no columns; the first rebuild that has a library, a selection, a
// theme and an area shows it.
FrameNavigationBar::FrameNavigationBar(FrameNavigationBarInputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_alive(std::make_shared<FrameNavigationBar*>(this))
{
    setObjectName(QStringLiteral("frame.navigation"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_columns = new QWidget(this);
    m_columns->setObjectName(QStringLiteral("frame.navigation.columns"));
    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("frame.navigation.footer"));
    m_separator = new RailSeparator(m_footer);
    uikit::ChromeButton::Configuration create;
    create.title = QStringLiteral("New Tab");
    create.identifier = QStringLiteral("frame.create");
    create.variant = uikit::ChromeButtonVariant::ghost;
    create.size = uikit::ChromeButtonSize::large;
    create.artworkHoverEnabled = true;
    create.showsHelp = true;
    create.tooltip = QStringLiteral("New Tab");
    create.focusOnActivation = true;
    // The action looks up m_creation when it runs, so a rebuild can swap the command without
    // giving the button a new closure.
    create.action = [alive = std::weak_ptr<FrameNavigationBar*>(m_alive)] {
        const auto self = alive.lock();
        if (!self || !*self)
            return;
        // Copied, because performing it may rebuild the rail and replace m_creation while the call
        // is still running.
        const FrameNavigationAction creation = (*self)->m_creation;
        if (!creation.isEnabled || !creation.perform)
            return;
        hostLog().debug("The tab rail runs New Tab");
        creation.perform();
    };
    auto* glyph = new island::PlenixIslandGlyph(QStringLiteral("PlenixCreate"));
    m_create = new uikit::ChromeButton(std::move(create), glyph, m_footer);
    m_create->setObjectName(QStringLiteral("frame.create"));
    hide();
}

// The shared pointer is nulled first, so a callback made by a list during clear() sees null and
// does not reach into a half destroyed bar. The lists go next, while the rest of the bar still
// exists, and the rail hears of the disappearance if it was told of an appearance.
FrameNavigationBar::~FrameNavigationBar()
{
    *m_alive = nullptr;
    m_observation = {};
    clear();
    if (m_appeared && m_inputs.rail)
        m_inputs.rail->disappeared();
}

void FrameNavigationBar::setContentInputs(ContentInputs inputs)
{
    m_content = std::move(inputs);
    refreshNow();
}

// The geometry depends on the area's height, so a new area rebuilds at once; an empty one hides
// the rail.
void FrameNavigationBar::place(const QRect& area)
{
    if (area == m_area)
        return;
    m_area = area;
    refreshNow();
}

// Null when the plenix has no column at present, which includes plenixes beyond the anchor's
// neighbours. The bar owns the list, and a later rebuild may delete it.
FrameNavigationList* FrameNavigationBar::list(const Identity<PlenixTag>& plenix) const
{
    const auto found = m_lists.find(plenix);
    return found == m_lists.end() ? nullptr : found->second;
}

FrameNavigationList* FrameNavigationBar::selectedList() const
{
    const auto library = m_inputs.library.lock();
    if (!library || !library->selected.peek())
        return nullptr;
    return list(*library->selected.peek());
}

// Several changes in one turn share a single queued rebuild. The bar is the call's context, so Qt
// drops the call if the bar is destroyed first.
void FrameNavigationBar::scheduleRefresh()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
        // Cleared before the rebuild, so that a change made during it can queue another one.
        m_scheduled = false;
        refreshNow();
        },
        Qt::QueuedConnection);
}

void FrameNavigationBar::refreshNow()
{
    // A write made while the rail builds (a list saving its anchor) comes back next turn.
    if (m_rebuilding) {
        scheduleRefresh();
        return;
    }
    m_rebuilding = true;
    // Each run replaces the token, so the watched values are those the latest rebuild read.
    m_observation = library::trackObservation([this] { rebuild(); }, [this] { scheduleRefresh(); });
    m_rebuilding = false;
}

// A list is told to disappear before it is deleted, while it can still report its top entry.
// rebuild() also uses this for the columns it did not keep.
void FrameNavigationBar::clear()
{
    for (auto& [plenix, list] : m_lists) {
        list->disappear();
        delete list;
    }
    m_lists.clear();
}

void FrameNavigationBar::rebuild()
{
    const auto library = m_inputs.library.lock();
    const auto theme = uikit::browserTheme(this);
    TabRail* rail = m_inputs.rail;
    const auto selected = library ? library->selected.get() : std::nullopt;
    const auto selectedIndex = library ? library->selectedPlenixIndex() : std::nullopt;
    const bool onPlenix = !m_content.onPlenix || m_content.onPlenix();
    // In focus mode the rail shows only while the window's edge bar host reveals it.
    const bool shown = onPlenix || (m_content.focusRevealed && m_content.focusRevealed());
    // Without these there is nothing to lay out. The menus receive a default RailCommands, whose
    // shown is false, and clearing m_shown means the next rebuild that shows the rail does not
    // start a height spring.
    if (!rail || !library || !selected || !selectedIndex || !theme || m_area.isEmpty() || !shown) {
        clear();
        m_shown = false;
        hide();
        if (m_content.publish)
            m_content.publish(RailCommands {});
        return;
    }
    const double windowHeight = m_area.height();
    const bool reduceMotion = m_content.reduceMotion && m_content.reduceMotion();
    const bool canSelect = !m_content.canSelect || m_content.canSelect();
    // Starts from the rail's present flags, so those not set below keep their values.
    TabRailFlags flags = rail->flags();
    flags.canSelect = canSelect;
    flags.reduceMotion = reduceMotion;
    flags.focusRailAvailable = !m_content.focusRailAvailable || m_content.focusRailAvailable();
    flags.bottomChromeExtent = m_content.bottomChromeExtent ? m_content.bottomChromeExtent() : 0;
    rail->setFlags(flags);

    const RailSwipe swipe = m_content.swipe ? m_content.swipe() : RailSwipe {};
    // Signed, since a swipe can put its anchor before the first plenix. An anchor outside the
    // catalogue gets no columns, and the geometry then falls back to the selected plenix.
    std::int64_t anchor = std::int64_t(*selectedIndex);
    if (swipe.showsPreview && swipe.anchor)
        anchor = *swipe.anchor;
    const auto& items = library->navigationItems().get();
    const auto selectedEntries = rail->visibleEntries(*selected);
    const Identity<PlenixTag> anchorPlenix =
        anchor >= 0 && std::size_t(anchor) < items.size() ? items[std::size_t(anchor)].id : *selected;
    const auto anchorEntries = anchorPlenix == *selected ? selectedEntries : rail->visibleEntries(anchorPlenix);
    const std::size_t count = anchorEntries.size();
    const double width = rail->entryWidth(anchorPlenix);
    const RailGeometry geometry = railGeometry(count, windowHeight, width);
    const bool focusMode = m_inputs.window && m_inputs.window->focusedWebpage().has_value();
    // A fractional catalogue position during a swipe, otherwise the anchor itself.
    const double position = swipe.showsPreview && swipe.position ? *swipe.position : double(anchor);

    // Columns for the anchor and its neighbours, kept by plenix.
    std::map<Identity<PlenixTag>, FrameNavigationList*> kept;
    const auto [first, end] =
        anchor < 0 ? std::pair<std::size_t, std::size_t> {0, 0} : columnRange(std::size_t(anchor), items.size());
    const auto& drafts = m_inputs.session->drafts();
    for (std::size_t index = first; index < end; ++index) {
        const Identity<PlenixTag> plenix = items[index].id;
        const auto catalogue = library->navigationIndex(plenix);
        if (!catalogue)
            continue;
        const bool isSelected = plenix == *selected;
        FrameNavigationListInputs inputs;
        inputs.entries = isSelected ? selectedEntries : rail->visibleEntries(plenix);
        inputs.plenix = plenix;
        inputs.selection = rail->selection(plenix, isSelected);
        // During a swipe the selected column is a preview too, so it takes no mouse input until
        // the swipe ends.
        inputs.isPreview = swipe.showsPreview || !isSelected;
        inputs.isVisible = swipe.showsPreview || isSelected;
        const auto draft = drafts.find(plenix);
        inputs.initialAnchor =
            openingAnchor(draft == drafts.end() ? nullptr : draft->second.get(), focusMode, geometry.listHeight);
        inputs.height = geometry.listHeight;
        inputs.width = width;
        inputs.reduceMotion = reduceMotion;
        const std::weak_ptr<FrameNavigationBar*> alive = m_alive;
        inputs.select = [alive, plenix](const FrameNavigationFixture& tab) {
            const auto self = alive.lock();
            if (self && *self && (*self)->m_inputs.rail->canMutate(plenix))
                (*self)->m_inputs.rail->select(tab, plenix);
        };
        // Archiving may leave the rail asking for focus on New Tab; that is answered here, without
        // waiting for a rebuild.
        inputs.archive = [alive, plenix](const ID& id) {
            const auto self = alive.lock();
            if (!self || !*self)
                return;
            (*self)->m_inputs.rail->archive(id, plenix);
            if ((*self)->m_inputs.rail->createFocused())
                (*self)->focusCreate();
        };
        inputs.bookmark = [alive, plenix](const FrameNavigationFixture& tab) {
            const auto self = alive.lock();
            return self && *self ? (*self)->m_inputs.rail->bookmarkAction(tab, plenix, false)
                                 : FrameNavigationAction {};
        };
        inputs.focusAfterRemoval = [alive] {
            if (const auto self = alive.lock(); self && *self)
                (*self)->focusCreate();
        };
        // Focus mode leaves this unset, so its scrolling does not replace the top entry kept for
        // the normal rail.
        if (!focusMode)
            inputs.saveAnchor = [alive, plenix](const std::optional<ID>& top, double height) {
                if (const auto self = alive.lock(); self && *self)
                    (*self)->saveAnchor(plenix, top, height);
            };

        FrameNavigationList* list = nullptr;
        if (const auto found = m_lists.find(plenix); found != m_lists.end()) {
            list = found->second;
            // Taken out of m_lists so that the clear() after the loop deletes just the columns
            // that were not reused.
            m_lists.erase(found);
            list->setInputs(std::move(inputs));
        } else {
            list = new FrameNavigationList(std::move(inputs), *m_inputs.rows, m_inputs.captureControls, {}, m_columns);
        }
        kept.emplace(plenix, list);
        // Neighbours stay disabled even while a swipe shows them.
        list->setEnabled(library->canEdit() && canSelect && isSelected);
        list->setAttribute(Qt::WA_TransparentForMouseEvents, list->inputs().isPreview || !canSelect);
        // Neighbours show only while the swipe previews them.
        list->setVisible(!list->inputs().isPreview || swipe.showsPreview);
        // Offsets are in column widths: at width 200 and position 1.25, catalogue entries 0, 1 and
        // 2 stand at -250, -50 and 150.
        list->move(int(std::lround(width * (double(*catalogue) - position))), 0);
    }
    // Columns that left the window around the anchor hand their top entry back as they go.
    clear();
    m_lists = std::move(kept);

    m_creation = m_content.creation ? m_content.creation() : FrameNavigationAction {};
    m_create->setEnabled(m_creation.isEnabled);
    auto createConfiguration = m_create->configuration();
    if (createConfiguration.isPreview != swipe.showsPreview) {
        createConfiguration.isPreview = swipe.showsPreview;
        m_create->setConfiguration(std::move(createConfiguration));
    }
    // The ink is read after the enabled state and configuration are set, so the glyph follows the
    // button's new label colour.
    if (auto* glyph = dynamic_cast<island::PlenixIslandGlyph*>(m_create->label()))
        glyph->setInk(m_create->labelColor());
    // The constructor makes m_separator a RailSeparator, which the cast relies on; the header
    // knows it just as a QWidget.
    static_cast<RailSeparator*>(m_separator)->setColour(uikit::toQColor(theme->utilityControl.border));
    m_separator->setVisible(geometry.separator);

    // False on the first rebuild, when there is no earlier count. This is the anchor's count, so
    // the height can follow a swipe, while m_listed and the accessible name stay with the selected
    // plenix.
    const bool countChanged = m_animatedCount && *m_animatedCount != count;
    m_animatedCount = count;
    m_geometry = geometry;
    m_listed = selectedEntries.size();
    m_host = focusRailHostValues(geometry, windowHeight, m_inputs.isPrivate, onPlenix, flags.focusRailAvailable,
        reduceMotion);
    setAccessibleName(railAccessibleName(m_listed));

    // The rail's height follows its tab count only, with the layout spring.
    if (countChanged && !reduceMotion && m_shown) {
        if (!m_heightMotion) {
            m_heightMotion = new uikit::ChromeSpringAnimation(FrameNavigationMotion::height(), this);
            // Seeded with the height on screen, so the first move starts there: going from 3 to 4
            // tabs runs from 152 to 185.
            m_heightMotion->setValue(m_shownHeight);
            connect(m_heightMotion, &uikit::ChromeSpringAnimation::valueChanged, this,
                [this](const QVariant& value) { applyShownHeight(value.toDouble()); });
        }
        m_heightMotion->animateTo(geometry.railHeight);
    } else if (!m_heightMotion || m_heightMotion->state() == QAbstractAnimation::Stopped
        || m_heightMotion->target().toDouble() != geometry.railHeight) {
        // Other rebuilds leave a running move to its end; another height (a resized window)
        // is taken at once.
        if (m_heightMotion)
            m_heightMotion->setValue(geometry.railHeight);
        applyShownHeight(geometry.railHeight);
    } else {
        // The spring is still heading for this height, but the width or area may have changed, so
        // the parts are placed again at the height reached so far.
        layoutParts();
    }
    m_shown = true;
    show();
    raise();

    // The rail hears of its appearance once in the bar's life; later rebuilds, even after a hide,
    // refresh it.
    if (!m_appeared) {
        m_appeared = true;
        rail->appeared();
    } else {
        rail->refresh();
    }
    // Comes after show(), because focusCreate() passes over a button that is not visible.
    if (rail->createFocused())
        focusCreate();
    if (m_content.publish) {
        const auto selection = rail->selection(*selected, true).id();
        m_content.publish(RailCommands {true, rail->showTabsCommand(*selected),
            rail->navigationActions(*selected, selection, m_inputs.session->entries(*selected, m_inputs.fixtures),
                !focusMode)});
    }
}

void FrameNavigationBar::applyShownHeight(double height)
{
    m_shownHeight = height;
    layoutParts();
}

// Uses m_shownHeight rather than the target height, so it is right for every step of the spring.
// The bar stays at its parent's origin, and its place in the content's area goes out through
// placed().
void FrameNavigationBar::layoutParts()
{
    const int width = int(std::lround(m_geometry.width));
    const int height = int(std::lround(m_shownHeight));
    // Centred in the area's height at its leading edge; the place around the rail takes its size.
    const QRect rail(m_area.left(), m_area.top() + (m_area.height() - height) / 2, width, height);
    setGeometry(QRect(QPoint(0, 0), rail.size()));
    emit placed(rail);
    const int footer = int(std::lround(m_geometry.footerHeight));
    // While the rail is still growing, the list is cut to what the footer leaves: at height 152 a
    // 143 high list gets 110. The footer thus stays whole at the bottom.
    const int list = std::max(0, std::min(int(std::lround(m_geometry.listHeight)), height - footer));
    m_columns->setGeometry(int(horizontalPadding), 0, width - 2 * int(horizontalPadding), list);
    m_footer->setGeometry((width - int(footerWidth)) / 2, height - footer, int(footerWidth), footer);
    const int top = int(std::lround(m_geometry.footerTopPadding));
    m_separator->move(0, top);
    const int button = int(std::lround(m_create->sizeHint().height()));
    // Measured from the footer's bottom, leaving 4 below the button.
    m_create->setGeometry(0, footer - 4 - button, int(footerWidth), button);
    update();
}

void FrameNavigationBar::focusCreate()
{
    // The request is withdrawn even if the button cannot take focus, so a later rebuild does not
    // act on an old one.
    if (m_inputs.rail)
        m_inputs.rail->setCreateFocused(false);
    if (m_create->isVisible() && m_create->isEnabled())
        m_create->setFocus(Qt::OtherFocusReason);
}

// Keeps a list's top entry together with the height it was seen at, which openingAnchor() compares
// later. A plenix that has left the catalogue is refused, so its closing column cannot create a
// draft for it; one still listed without a draft gets a new one from the session's entries.
void FrameNavigationBar::saveAnchor(const Identity<PlenixTag>& plenix, const std::optional<ID>& top, double height)
{
    const auto library = m_inputs.library.lock();
    if (!library || !library->navigationIndex(plenix))
        return;
    const auto& drafts = m_inputs.session->drafts();
    std::shared_ptr<FrameNavigationDraft> draft;
    if (const auto found = drafts.find(plenix); found != drafts.end()) {
        draft = found->second;
    } else {
        draft = std::make_shared<FrameNavigationDraft>(m_inputs.session->entries(plenix, m_inputs.fixtures));
        m_inputs.session->storeDraft(plenix, draft);
    }
    draft->setTopEntry(top);
    // Written when different, which spares observers a change that is none.
    if (draft->viewportHeight() != std::optional<double>(height))
        draft->setViewportHeight(height);
}

void FrameNavigationBar::paintEvent(QPaintEvent*)
{
    const auto theme = uikit::browserTheme(this);
    if (!theme)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    uikit::ChromeNavigationSurface surface {*theme, {0, trailingRadius, trailingRadius, 0}};
    // The rail has no room around it for the shadows: what of them falls inside its rectangle,
    // under the rounded corners, would show as a grey corner.
    painter.setClipPath(themes::surface::SurfaceShape {QRectF(rect()), 0, surface.corners}.path());
    surface.paint(painter, QRectF(rect()));
}

// Without a theme the rebuild hides the rail, so this event is also what can bring it back. The
// base class still receives it.
bool FrameNavigationBar::event(QEvent* event)
{
    // A theme arriving or changing rebuilds with it.
    if (event->type() == uikit::EnvironmentChangeEvent::eventType())
        scheduleRefresh();
    return QWidget::event(event);
}

} // namespace plenix::frames::rail
