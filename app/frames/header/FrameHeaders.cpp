/*
 * Keeps a Qt header widget with its buttons over each mounted webpage frame that qualifies, and
 * sends the renderer the caption and control state to draw. WebFrameHeaders reacts to anchor,
 * theme, focus and menu changes by matching headers to frames in anchorsChanged and passing them
 * their anchor and shared inputs. A WebFrameHeader then uploads its caption, sends its
 * presentation and rebuilds its buttons when their layout changed. The overlay's mask is the union
 * of the buttons' regions, so clicks elsewhere reach what lies below. Menus, focus, drags and the
 * inspector hold a header's layout, and much work is queued to the next event loop turn to avoid
 * re-entry.
 */
#include "app/frames/header/FrameHeaders.h"

#include "app/frames/actions/FrameActions.h"
#include "app/frames/actions/FrameInspector.h"

#include "app/frames/header/HeaderBridge.h"
#include "app/uikit/ViewEnvironment.h"
#include "native/bridge/BrowserBridge.h"
#include "native/bridge/PlenixHostViewPort.h"
#include "platform/Log.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QFrame>
#include <QMenu>
#include <QVBoxLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <QThread>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace plenix::frames {

namespace {

constexpr double minimumHeaderWidth = 16;
// Pointer travel, as straight-line distance from the press, at which a press on the caption turns
// into a drag.
constexpr double dragThreshold = 3;
// Must agree with toolOffset: the last control starts at 141 and is 32 wide, which leaves a margin
// of 2 before the right edge at 175.
constexpr double toolbarWidth = 175;
// One 32-wide control and its right margin of 2. The actions control thus has the same place in
// the compact form as in the full toolbar: 175 - 141 = 34 from the right edge.
constexpr double compactWidth = 34;

bool controlOf(const std::optional<HeaderControl>& control, const FrameTarget& frame)
{
    return control && control->target == frame;
}

// Left edge of a control inside the toolbar strip. Controls are 32 wide, so back covers 2 to 34
// and forward starts at 36; the gap is wider, 5 instead of 2, between load (ending at 136) and
// actions (starting at 141).
double toolOffset(HeaderControl::Tool tool)
{
    switch (tool) {
    case HeaderControl::Tool::back:
        return 2;
    case HeaderControl::Tool::forward:
        return 36;
    case HeaderControl::Tool::focus:
        return 70;
    case HeaderControl::Tool::load:
        return 104;
    case HeaderControl::Tool::actions:
        return 141;
    }
    return 0;
}

} // namespace

// A frame qualifies on its own when its header is detached, has an inset, is at least 16 wide and
// has some content region exposed. The held frame qualifies even if these fail, so that an open
// menu or a focused control does not lose the header it belongs to. With nothing held, the
// comparison with an empty optional is false.
bool anchorGetsHeader(const MountedFrame& anchor, const std::optional<FrameTarget>& held)
{
    if (anchor.frame->hasDetachedHeader() && anchor.inset > 0 && anchor.headerBounds.width() >= minimumHeaderWidth
        && !anchor.contentRegions.empty())
        return true;
    return held == anchor.frame->id();
}

// Chooses between the full toolbar, the single actions control and no controls. A full-detail
// frame at zoom 0.6 and 320 wide gets the toolbar; at 300 wide it gets the compact control if it
// is selected and its header is at least 64 wide. Below zoom 0.5, or at a lesser detail, the
// toolbar is out and the same compact test applies. The two flags are not set together.
HeaderArrangement computedArrangement(const MountedFrame& anchor)
{
    HeaderArrangement arrangement;
    arrangement.detail = anchor.detail;
    const double hw = anchor.headerBounds.width();
    if (anchor.detail == WebFrameDetail::full && anchor.zoom >= 0.5) {
        arrangement.toolbar = anchor.bounds.width() >= 320;
        arrangement.compactActions = !arrangement.toolbar && anchor.selected && hw >= 64;
    } else {
        arrangement.compactActions = anchor.selected && hw >= 64;
    }
    return arrangement;
}

// Places the caption between the left inset and the trailing controls, with a gap of 8 before the
// latter. For a full-detail header 400 wide with the toolbar, available is 400 - 183 = 217 and the
// caption may take 217 - 57 = 160; a natural width of 120 gives 120, one of 300 is cut to 160. The
// clamps to zero keep a narrow header from yielding a negative width.
CaptionGeometry captionGeometry(const QRectF& headerBounds, const HeaderArrangement& arrangement, double naturalWidth,
    double idleWidth)
{
    CaptionGeometry geometry;
    geometry.trailing = arrangement.toolbar ? toolbarWidth : arrangement.compactActions ? compactWidth : 0;
    const double hw = headerBounds.width();
    geometry.available = geometry.trailing > 0 ? std::max(0.0, hw - (geometry.trailing + 8)) : std::max(0.0, hw);
    const double x0 = headerBounds.left();
    const double midY = headerBounds.center().y();
    // The inset of 57 leaves room for the copy button, which rebuildButtons places from 13 to 45.
    // Other details have no such button, start at 20 and use the idle width.
    if (arrangement.detail == WebFrameDetail::full) {
        const double width = std::min(std::max(geometry.available - 57, 0.0), naturalWidth);
        geometry.rect = QRectF(x0 + 57, midY - 16, width, 32);
    } else {
        const double width = std::min(std::max(geometry.available - 20, 0.0), idleWidth);
        geometry.rect = QRectF(x0 + 20, midY - 16, width, 32);
    }
    return geometry;
}

QRectF toolbarControlRect(const QRectF& headerBounds, HeaderControl::Tool tool)
{
    const QRectF strip(headerBounds.right() - toolbarWidth, headerBounds.top(), toolbarWidth, headerBounds.height());
    return QRectF(strip.left() + toolOffset(tool), strip.center().y() - 16, 32, 32);
}

// Finds a spot in the visible part of a header to attach something to, at most 32 wide. With
// trailing controls it prefers whatever shows of the actions control's cell. Otherwise it takes
// the right end of the region that reaches furthest right: a header from 0 to 400 exposed only
// from 0 to 300 gives 268 to 300. Gives nothing when no part of the header is exposed.
std::optional<QRectF> blockerAnchor(const QRectF& header, const std::vector<QRectF>& exposed, double trailing)
{
    std::vector<QRectF> visible;
    for (const QRectF& region : exposed) {
        const QRectF cut = region.intersected(header);
        if (!cut.isEmpty())
            visible.push_back(cut);
    }
    if (trailing > 0) {
        const QRectF probe(header.right() - 34, header.center().y() - 16, 32, 32);
        for (const QRectF& region : visible) {
            const QRectF hit = region.intersected(probe);
            if (!hit.isEmpty())
                return hit;
        }
    }
    if (visible.empty())
        return std::nullopt;
    const QRectF* last = &visible.front();
    for (const QRectF& region : visible)
        if (region.right() > last->right())
            last = &region;
    // The intersection matters for a region narrower than 32: one from 290 to 300 stays as it is
    // instead of growing leftwards to 268.
    return last->intersected(QRectF(last->right() - 32, last->top(), 32, last->height()));
}

// ---- WebFrameHeader ----

// What the buttons were built from: they are rebuilt only when it changes.
struct WebFrameHeader::Layout {
    HeaderArrangement arrangement;
    QRectF headerBounds;
    std::vector<QRectF> regions;
    QRectF caption;
    bool revealed = false;
    bool acceptsInput = false;
    // When false the header has no buttons at all, though its caption and state still go to the
    // renderer.
    bool built = false;
    std::uint32_t enabled = 0;
    WebNavigationAction loadAction = WebNavigationAction::reload;
    // Both focus fields are filled only when the control belongs to this frame, so focus moving
    // between other frames does not rebuild these buttons.
    std::optional<HeaderControl> keyboardFocus;
    std::optional<HeaderControl> accessibilityFocus;
    bool tracksMenu = false;
    bool showsInspector = false;
    friend bool operator==(const Layout&, const Layout&) = default;
};

// The upload takes its id from m_frame because `frame` has been moved from by then. This relies on
// m_frame being declared before m_upload, as members are initialised in declaration order.
WebFrameHeader::WebFrameHeader(WebFrameHeaders& overlay, std::shared_ptr<FramePresentation> frame, QWidget* parent)
    : QWidget(parent)
    , m_overlay(overlay)
    , m_frame(std::move(frame))
    , m_upload(m_frame->id(), bridgeCaptionSink(overlay.bridge()))
    , m_layout(std::make_unique<Layout>())
{
    setObjectName(frameIdentifier(QStringLiteral("webpage.header"), m_frame->id()));
    setAttribute(Qt::WA_NoSystemBackground);
    // What the frame itself says of its header reveals it or changes its controls.
    for (const library::ObservableBase* value :
        std::initializer_list<const library::ObservableBase*> {&m_frame->headerHovered, &m_frame->headerMenuOpen,
            &m_frame->state, &m_frame->pageTitle, &m_frame->closing, &m_frame->removed})
        m_observations.push_back(value->subscribe([this] { scheduleRefresh(); }));
    // A frame that only moved leaves the anchors as they were; its header follows it by itself.
    m_observations.push_back(m_frame->projectedOrigin.subscribe([this] {
        follow();
        m_overlay.scheduleRegions();
    }));
    setAccessibleName(QString());
}

WebFrameHeader::~WebFrameHeader()
{
    // The popover goes first, while this header can still hear it go.
    delete m_inspector;
    // Leaving: a running drag is cancelled, the shared hover forgets this frame and the caption goes.
    cancelDrag();
    if (m_overlay.hoveredActions() == m_frame->id())
        m_overlay.hoveredActions().reset();
    m_upload.clear();
}

// Tells whether something depends on the controls staying where they are: focus on one of them, a
// tracked menu, a drag or the inspector. Hover is left out, though it does reveal the header, so
// merely pointing at a header does not pin its arrangement.
bool WebFrameHeader::holdsLayout() const
{
    const FrameTarget id = m_frame->id();
    return controlOf(m_inputs.keyboardFocus, id) || controlOf(m_inputs.accessibilityFocus, id) || m_inputs.tracksMenu
        || m_dragging || m_inspector;
}

bool WebFrameHeader::revealed() const
{
    const FrameTarget id = m_frame->id();
    return m_anchor.selected || m_frame->headerMenuOpen.peek() || controlOf(m_inputs.keyboardFocus, id)
        || controlOf(m_inputs.accessibilityFocus, id) || m_hovered.has_value() || m_dragging
        || m_frame->headerHovered.peek() || m_inspector;
}

CaptionGeometry WebFrameHeader::caption() const
{
    return captionGeometry(m_anchor.headerBounds, arrangement(), m_upload.naturalWidth(), m_upload.idleWidth());
}

// Gathers what the frame supports at this moment into one bit set, used both for the renderer's
// state and for enabling the buttons. The identity bit is set unconditionally, and the load bit
// stands for stop or reload, whichever loadAction() currently names.
std::uint32_t WebFrameHeader::enabledControls() const
{
    std::uint32_t bits = HeaderBits::identity;
    if (m_frame->copyAddress())
        bits |= HeaderBits::copyURL;
    if (m_frame->supports(WebNavigationAction::back))
        bits |= HeaderBits::back;
    if (m_frame->supports(WebNavigationAction::forward))
        bits |= HeaderBits::forward;
    if (m_frame->supports(m_frame->loadAction()))
        bits |= HeaderBits::load;
    if (!m_frame->closing.peek() && !m_frame->removed.peek())
        bits |= HeaderBits::actions;
    if (m_overlay.model().canEnterFocus(*m_frame))
        bits |= HeaderBits::focus;
    return bits;
}

HeaderPresentation WebFrameHeader::presentation() const
{
    HeaderPresentation presentation;
    presentation.arrangement = arrangement();
    presentation.revealed = revealed();
    presentation.loading = m_frame->loadAction() == WebNavigationAction::stop;
    presentation.acceptsInput = m_inputs.acceptsInput;
    presentation.enabled = enabledControls();
    presentation.hovered = headerBit(m_hovered);
    presentation.pressed = HeaderPresentation::pressedBits(m_pressed, m_inputs.tracksMenu);
    return presentation;
}

// Takes a fresh anchor and inputs from the overlay. The geometry is set first, since refresh can
// rebuild buttons and that recomputes the overlay's mask from this widget's position.
void WebFrameHeader::update(const MountedFrame& anchor, const HeaderInputs& inputs)
{
    m_anchor = anchor;
    m_inputs = inputs;
    follow();
    refresh();
}

// Covers the union of the frame's bounds and its header bounds, which may lie outside one another,
// offset by the frame's projected origin. The rectangle is rounded outwards to whole pixels so no
// edge is lost. showInspector relies on this same top left corner.
void WebFrameHeader::follow()
{
    const QPointF origin = m_frame->projectedOrigin.peek();
    const QRectF area = m_anchor.bounds | m_anchor.headerBounds;
    setGeometry(QRectF(origin + area.topLeft(), area.size()).toAlignedRect());
}

void WebFrameHeader::scheduleRefresh()
{
    // Hover and press arrive inside a button's own event; its rebuild waits until that returns.
    if (m_refreshQueued)
        return;
    // Several changes in one turn end in a single refresh. The flag is cleared before refresh runs
    // so that a change made during it queues another one.
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        refresh();
    });
}

// Brings the renderer and the buttons up to date in a fixed order: pinned arrangement, caption,
// presentation, then buttons. Each later step reads what the earlier ones stored, and the caption,
// state and button steps do nothing when their input equals what was last used.
void WebFrameHeader::refresh()
{
    assert(QThread::currentThread() == qApp->thread());
    const bool holds = holdsLayout();
    // The arrangement is stored at the moment a hold begins and dropped when it ends; while the
    // hold lasts it is not recomputed here. The first refresh stores none, even if the frame is
    // already held.
    if (m_shown && holds != m_heldLayout)
        m_pinned = holds ? std::optional(computedArrangement(m_anchor)) : std::nullopt;
    m_heldLayout = holds;

    // Old subscriptions go before the icon is read again, otherwise they would pile up with each
    // refresh. The scope records which observables favicon() reads, so the set follows the source
    // the icon really came from.
    if (const auto& theme = m_overlay.theme()) {
        // The icon is re-read when the frame's favicon or the one saved for its address changes.
        m_captionObservations.clear();
        std::optional<uikit::ChromeContentArtworkSource> icon;
        {
            library::ObservationScope scope;
            icon = m_frame->favicon();
            for (const library::ObservableBase* value : scope.accessed())
                m_captionObservations.push_back(value->subscribe([this] { scheduleRefresh(); }));
        }
        // Must come before the layout is filled in below: caption() takes the natural and idle
        // widths from m_upload, so with the order reversed the identity button would be sized by
        // the previous title.
        m_upload.update(captionArtwork(QString::fromStdString(m_frame->captionTitle()),
            QString::fromStdString(m_frame->captionDomain()), std::move(*icon), *theme, m_overlay.displayScale()));
    }

    const HeaderPresentation now = presentation();
    // The first refresh sends in any case, since the renderer has no state for this header yet
    // even if the presentation equals the initial m_sent.
    if (!m_shown || m_sent != now) {
        sendHeaderState(m_overlay.bridge(), now, m_frame->id());
        m_sent = now;
    }
    m_shown = true;

    Layout layout;
    layout.arrangement = now.arrangement;
    layout.headerBounds = m_anchor.headerBounds;
    layout.regions = m_anchor.contentRegions;
    layout.caption = caption().rect;
    layout.revealed = now.revealed;
    layout.acceptsInput = m_inputs.acceptsInput;
    // A held header keeps its buttons while controls are otherwise hidden, so that focus, menu or
    // drag do not lose the button they hang on.
    layout.built = m_inputs.showsControls || holds;
    layout.enabled = now.enabled;
    layout.loadAction = m_frame->loadAction();
    layout.keyboardFocus = controlOf(m_inputs.keyboardFocus, m_frame->id()) ? m_inputs.keyboardFocus : std::nullopt;
    layout.accessibilityFocus =
        controlOf(m_inputs.accessibilityFocus, m_frame->id()) ? m_inputs.accessibilityFocus : std::nullopt;
    layout.tracksMenu = m_inputs.tracksMenu;
    layout.showsInspector = m_inspector;
    // A pressed button holds the pointer until the release, which makes the click: the press
    // itself moves the keyboard focus there, which changes the layout. The rebuild waits.
    if (layout == *m_layout || m_pressAt || m_dragging || m_pressed)
        return;
    *m_layout = std::move(layout);
    // Runs after m_layout is replaced because rebuildButtons, addButton and reportShown all read
    // the new values from it.
    rebuildButtons();
}

// Completes a spec with the header's bounds, regions and input state and creates its button. It
// may add nothing, so callers that go on to use m_buttons.back() have to check that theirs is
// there.
void WebFrameHeader::addButton(HeaderButtonSpec spec)
{
    // Copied out because the spec is moved into the button below, while the control is still
    // needed for the focus test at the end.
    const HeaderControl control = spec.control;
    const bool held = m_inputs.keyboardFocus == control || m_inputs.accessibilityFocus == control;
    // Present: offered or held. A held control fits while the header takes input.
    if (!spec.offered && !held)
        return;
    spec.headerBounds = m_anchor.headerBounds;
    spec.exposed = m_anchor.contentRegions;
    spec.acceptsInput = m_inputs.acceptsInput;
    const auto regions = visibleRegions(spec.bounds, spec.headerBounds, spec.exposed, spec.offered, spec.acceptsInput);
    // A held control with no visible region still counts as fitting while input is accepted, so
    // the keyboard focus has a button to return to.
    spec.fits = !regions.empty() || (held && m_inputs.acceptsInput);
    HeaderButtonContext context;
    context.hovered = &m_hovered;
    context.pressed = &m_pressed;
    context.hoveredActions = &m_overlay.hoveredActions();
    context.keyboardFocus = [this] { return m_overlay.keyboardFocus(); };
    context.pageInputFocused = [this] { return m_overlay.model().bridge().pageInputFocused(); };
    context.changed = [this] { scheduleRefresh(); };
    context.revealed = m_layout->revealed;
    auto* button = new HeaderButton(std::move(spec), context, this);
    button->show();
    m_buttons.push_back(button);
    // Rebuilding hides the old button and so takes the focus from it. m_inputs still names the
    // control, since the overlay passes new inputs only on a later turn, and the focus is put on
    // the replacement here.
    if (held && m_inputs.keyboardFocus == control && button->usable())
        button->setFocus(Qt::OtherFocusReason);
}

// Replaces the whole set of buttons from m_layout. With `built` false the old ones just go. The
// overlay's mask is recomputed in either case, because it would otherwise keep the regions of
// removed buttons.
void WebFrameHeader::rebuildButtons()
{
    for (HeaderButton* button : m_buttons) {
        // Hidden at once so the old button stops showing and taking input, but deleted later, as
        // an event of its own may still be under way.
        button->hide();
        button->deleteLater();
    }
    m_buttons.clear();
    if (m_layout->built) {
        const FrameTarget id = m_frame->id();
        const HeaderArrangement arrangement = m_layout->arrangement;
        const CaptionGeometry geometry = caption();
        const QRectF header = m_anchor.headerBounds;
        const std::uint32_t enabled = m_layout->enabled;

        HeaderButtonSpec copy;
        copy.control = HeaderControl::copyURL(id);
        copy.bounds = QRectF(header.left() + 13, header.center().y() - 16, 32, 32);
        // Needs the full inset of 57 before the caption: a header with the compact control must be
        // at least 34 + 8 + 57 = 99 wide.
        copy.offered = arrangement.detail == WebFrameDetail::full && geometry.available >= 57;
        copy.enabled = (enabled & HeaderBits::copyURL) != 0;
        copy.name = QStringLiteral("Copy URL");
        copy.help = copy.name;
        copy.identifierPrefix = QStringLiteral("webpage.copyURL");
        copy.activate = [this, id] {
            if (m_overlay.callbacks().copyURL)
                m_overlay.callbacks().copyURL(id);
        };
        addButton(std::move(copy));

        const QString label = arrangement.detail == WebFrameDetail::full && !m_frame->captionDomain().empty()
            ? QString::fromStdString(m_frame->captionTitle() + " / " + m_frame->captionDomain())
            : QString::fromStdString(m_frame->captionTitle());
        HeaderButtonSpec identity;
        identity.control = HeaderControl::identity(id);
        identity.bounds = geometry.rect;
        // The caption has to be at least 26 wide to be worth a button. At full detail that means
        // 57 + 26 = 83 available, and a title whose natural width is itself 26 or more.
        identity.offered = geometry.rect.width() >= 26 && arrangement.detail != WebFrameDetail::overview;
        identity.enabled = m_frame->hasDetachedHeader() && !m_frame->closing.peek() && !m_frame->removed.peek();
        identity.name = label;
        identity.identifierPrefix = QStringLiteral("webpage.identity");
        identity.activate = [this, id] {
            if (m_overlay.callbacks().editLocation)
                m_overlay.callbacks().editLocation(id);
        };
        addButton(std::move(identity));
        // The filter is what turns a press on the caption into a drag, and only this button gets
        // it. The control is compared because addButton may have skipped the identity button,
        // leaving the copy button at the back.
        if (!m_buttons.empty() && m_buttons.back()->control() == HeaderControl::identity(id))
            m_buttons.back()->installEventFilter(this);

        using Tool = HeaderControl::Tool;
        // Shared by back, forward, stop and reload. Stop and reload use the same place and the
        // same enabled bit, and differ in action, name and identifier.
        const auto navigation = [&](Tool tool, WebNavigationAction action, const char* prefix, std::uint32_t bit) {
            HeaderButtonSpec spec;
            spec.control = HeaderControl::toolControl(tool, id);
            spec.bounds = toolbarControlRect(header, tool);
            spec.offered = arrangement.toolbar;
            spec.enabled = (enabled & bit) != 0;
            spec.name = navigationTitle(action);
            spec.help = QString::fromStdString(window::help(action));
            spec.identifierPrefix = QString::fromLatin1(prefix);
            spec.activate = [this, action] { navigate(action); };
            addButton(std::move(spec));
        };
        navigation(Tool::back, WebNavigationAction::back, "webpage.back", HeaderBits::back);
        navigation(Tool::forward, WebNavigationAction::forward, "webpage.forward", HeaderBits::forward);

        HeaderButtonSpec focus;
        focus.control = HeaderControl::toolControl(Tool::focus, id);
        focus.bounds = toolbarControlRect(header, Tool::focus);
        focus.offered = arrangement.toolbar;
        focus.enabled = (enabled & HeaderBits::focus) != 0;
        focus.name = QStringLiteral("Enter Focus Mode");
        focus.help = focus.name;
        focus.identifierPrefix = QStringLiteral("webpage.maximize");
        // Checked again on activation: the frame may have lost the ability to enter focus since
        // the button was built.
        focus.activate = [this, id] {
            if (m_overlay.model().canEnterFocus(*m_frame))
                (void)m_overlay.model().bridge().enterFocusFrame(id.frame, id.plenix, BrowserModel::focusHeaderHeight);
        };
        addButton(std::move(focus));

        if (m_layout->loadAction == WebNavigationAction::stop)
            navigation(Tool::load, WebNavigationAction::stop, "webpage.stop", HeaderBits::load);
        else
            navigation(Tool::load, WebNavigationAction::reload, "webpage.reload", HeaderBits::load);

        HeaderButtonSpec actions;
        actions.control = HeaderControl::toolControl(Tool::actions, id);
        actions.bounds = toolbarControlRect(header, Tool::actions);
        actions.offered = arrangement.toolbar || arrangement.compactActions;
        actions.enabled = (enabled & HeaderBits::actions) != 0;
        actions.name = QStringLiteral("Tab actions");
        actions.help = actions.name;
        const bool compact = arrangement.compactActions;
        actions.identifierPrefix =
            compact ? QStringLiteral("webpage.compactActions") : QStringLiteral("webpage.actions");
        // The tracked menu holds the actions control.
        const bool tracked = m_layout->tracksMenu || m_layout->showsInspector;
        if (!actions.offered && tracked)
            actions.offered = true;
        // The count shows whether addButton added the actions button; without it the click could
        // be connected to some other button. The click is connected here instead of through
        // `activate` because openActions needs the button itself to place the menu under it.
        const std::size_t before = m_buttons.size();
        addButton(std::move(actions));
        if (m_buttons.size() > before) {
            HeaderButton* button = m_buttons.back();
            connect(button, &QAbstractButton::clicked, this, [this, button, compact] { openActions(button, compact); });
        }
    }
    m_overlay.regionsChanged();
    reportShown();
}

void WebFrameHeader::reportShown()
{
    static const platform::Log log("local.plenix.browser", "Host");
    if (!log.isEnabled(platform::LogLevel::debug))
        return;
    const auto text = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
            + std::to_string(r.height());
    };
    const QPoint origin = mapTo(window(), QPoint(0, 0));
    std::string line = "Frame header " + std::to_string(m_frame->id().frame) + (m_layout->revealed ? " revealed" : "")
        + " over " + text(m_anchor.headerBounds.toAlignedRect().translated(origin));
    // A private window's captions (its pages' addresses and titles) never reach the log.
    const bool privateWindow = m_overlay.model().isPrivate();
    for (const HeaderButton* button : m_buttons)
        if (!privateWindow && button->control() == HeaderControl::identity(m_frame->id()))
            line += ", its caption \"" + button->accessibleName().toStdString() + "\" at "
                + text(button->geometry().translated(origin));
    // Once per change of what it shows: the bundle's tests find the headers by these lines.
    if (line == m_reported)
        return;
    m_reported = line;
    log.debug(line);
}

// Runs a navigation command for this frame. The frame may have been replaced, lost its detached
// header or lost support for the action since the button was built, in which case the click does
// nothing.
void WebFrameHeader::navigate(WebNavigationAction action)
{
    BrowserModel& model = m_overlay.model();
    if (!model.isCurrent(*m_frame) || !m_frame->hasDetachedHeader() || !m_frame->supports(action))
        return;
    model.cancelLinkReveal();
    model.command(static_cast<std::uint32_t>(action), *m_frame, true);
}

// Asks the callback for the actions menu and opens it at the button's lower left corner. With no
// callback, or when it returns no menu, nothing happens.
void WebFrameHeader::openActions(HeaderButton* button, bool compact)
{
    const auto& make = m_overlay.callbacks().actionsMenu;
    if (!make)
        return;
    // The menu belongs to the overlay and can outlive this header, so the callback holds a guarded
    // pointer that becomes null when the header is deleted.
    const QPointer<WebFrameHeader> self = this;
    QMenu* menu = make(
        m_frame->id(), compact,
        [self] {
        // After the menu has closed, so that the popover does not close with it.
        QTimer::singleShot(0, self.data(), [self] {
            if (self)
                self->showInspector();
        });
        },
        &m_overlay);
    // The overlay holds the menu: the header rebuilds its buttons as the menu begins tracking.
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// Opens the frame's inspector under the actions control; a second call while one is open does
// nothing. The refresh at the end lets the open popover count as a hold, which keeps the header
// revealed and its actions control present.
void WebFrameHeader::showInspector()
{
    if (m_inspector)
        return;
    // A popover of the platform's kind: a popup that closes on a press outside it.
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(frameIdentifier(QStringLiteral("webpage.inspector"), m_frame->id()));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popover);
    layout->addWidget(new FrameInspector(m_overlay.model(), m_frame, popover));
    popover->setFixedWidth(320);
    popover->adjustSize();
    // Under the actions control, centred on it; the control's rectangle is the frame's, this
    // widget starts at the top left of the frame and its header.
    const QRectF control = toolbarControlRect(m_anchor.headerBounds, HeaderControl::Tool::actions)
                               .translated(-(m_anchor.bounds | m_anchor.headerBounds).topLeft());
    // Half of the fixed width of 320 is taken from the control's centre, so a control centred at
    // 500 gives a popover from 340 to 660, starting 4 below the control.
    popover->move(mapToGlobal(QPoint(int(control.center().x()) - 160, int(control.bottom()) + 4)));
    m_inspector = popover;
    // Closing the popover lets the actions control go.
    connect(popover, &QObject::destroyed, this, [this] { scheduleRefresh(); });
    popover->show();
    scheduleRefresh();
}

// Collects the parts of the header that take the pointer. Buttons transparent for mouse events are
// left out, so clicks on them pass through the overlay's mask.
QRegion WebFrameHeader::hitRegion() const
{
    QRegion region;
    for (const HeaderButton* button : m_buttons) {
        if (button->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        for (const QRectF& part : button->regions())
            region += part.toAlignedRect();
    }
    return region;
}

// Converts a screen position to the plenix view's coordinates, the ones drag messages use. Without
// a view the screen position is passed on unchanged.
QPointF WebFrameHeader::plenixPoint(QPoint global) const
{
    native::PlenixHostViewPort* view = m_overlay.bridge().plenixView();
    QWidget* widget = view ? view->widget() : nullptr;
    return widget ? QPointF(widget->mapFromGlobal(global)) : QPointF(global);
}

// Phases as used here: 0 begins a drag, 1 moves it, 2 drops it and 3 cancels it. Shift is read
// once, at the beginning; later messages send false.
void WebFrameHeader::sendDrag(std::uint32_t phase, QPointF at, bool shift)
{
    m_overlay.bridge().chromeDrag(phase, m_frame->id().frame, at.x(), at.y(), shift);
}

// Needs m_pressAt to be set. The drag begins at the place of the press, not where the pointer
// crossed the threshold, and the move event that caused it then sends the current position as the
// first move.
void WebFrameHeader::beginDrag(HeaderButton* button, bool shift)
{
    m_dragging = true;
    m_dragButton = button;
    sendDrag(0, plenixPoint(*m_pressAt), shift);
    // The drag's begin gives the plenix view the keyboard; Escape still has to reach the drag.
    button->grabKeyboard();
    // The window losing the focus ends it.
    m_dragFocusWatch = connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
        if (now == nullptr || now != window()->windowHandle()) {
            cancelDrag();
            scheduleRefresh();
        }
    });
    // The button no longer counts as pressed: a drag is not a click.
    button->setDown(false);
    scheduleRefresh();
}

// Ends the press and, if there is one, the drag. m_dragging is cleared before the keyboard is
// released and the message sent, so events caused by either find no drag and one begin gets one
// end. The final message carries the point (0, 0), so the drop position is the one from the last
// move.
void WebFrameHeader::finishDrag(std::uint32_t phase)
{
    m_pressAt.reset();
    if (!m_dragging)
        return;
    m_dragging = false;
    disconnect(m_dragFocusWatch);
    if (m_dragButton)
        m_dragButton->releaseKeyboard();
    m_dragButton = nullptr;
    sendDrag(phase, {}, false);
}

void WebFrameHeader::cancelDrag()
{
    finishDrag(3);
}

// Follows the identity button's events from press to click or drag. Returning true keeps an event
// from the button: moves after a press and the release that ends a drag are swallowed, while a
// release without a drag goes through and makes the click.
bool WebFrameHeader::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<HeaderButton*>(watched);
    if (!button)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            m_pressAt = mouse->globalPosition().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_pressAt)
            break;
        const QPoint now = mouse->globalPosition().toPoint();
        if (!m_dragging) {
            // A move by (2, 2) is about 2.8 and still a click; (2, 3) is about 3.6 and starts the
            // drag.
            const QPointF moved = QPointF(now - *m_pressAt);
            if (std::hypot(moved.x(), moved.y()) < dragThreshold)
                return true;
            beginDrag(button, QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
        }
        if (m_dragging)
            sendDrag(1, plenixPoint(now), false);
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Picks up a rebuild that refresh put off while the button was pressed. It is queued, so
        // it runs after the press state has been cleared.
        scheduleRefresh();
        if (m_dragging) {
            finishDrag(2);
            return true;
        }
        m_pressAt.reset();
        break;
    case QEvent::KeyPress:
        if (m_dragging && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancelDrag();
            scheduleRefresh();
            return true;
        }
        break;
    case QEvent::FocusOut: {
        // The plenix view takes the keyboard as the drag begins; only the window's losing it counts.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (m_dragging && (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)) {
            cancelDrag();
            scheduleRefresh();
        }
        break;
    }
    // The button lost the pointer or went out of sight, so no release will end the drag. After a
    // normal drop m_dragging is already false and this does nothing.
    case QEvent::UngrabMouse:
    case QEvent::Hide:
        if (m_dragging) {
            cancelDrag();
            scheduleRefresh();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- WebFrameHeaders ----

WebFrameHeaders::WebFrameHeaders(BrowserModel& model, native::BrowserBridge& bridge, HeaderCallbacks callbacks,
    QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_bridge(bridge)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("window.frameHeaders"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    // Nothing takes hits until a control does.
    setMask(QRegion(0, 0, 1, 1) - QRegion(0, 0, 1, 1));
    m_revision = m_model.headers.plenixFocusRevision.peek();
    m_observations.push_back(m_model.headers.anchors.subscribe([this] { anchorsChanged(); }));
    m_observations.push_back(m_model.headers.returningFromFocus.subscribe([this] { anchorsChanged(); }));
    m_observations.push_back(m_model.focusedWebpage.subscribe([this] { anchorsChanged(); }));
    m_observations.push_back(m_model.headers.plenixFocusRevision.subscribe([this] {
        const std::uint64_t revision = m_model.headers.plenixFocusRevision.peek();
        // Only a new revision counts. The focused control is then marked as relinquished: Qt still
        // has the focus on the button, but keyboardFocus() reports none until the focus moves.
        if (revision == m_revision)
            return;
        m_revision = revision;
        m_relinquished = m_focused;
        heldChanged();
    }));
    m_connections.push_back(
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); }));
    qApp->installEventFilter(this);
}

WebFrameHeaders::~WebFrameHeaders()
{
    qApp->removeEventFilter(this);
    for (const auto& connection : m_connections)
        disconnect(connection);
    // Dropped first so that nothing below can call back into anchorsChanged while the overlay is
    // being taken apart.
    m_observations.clear();
    // Leaving: resize interaction off, the menu released, no header held, in this order.
    m_bridge.setResizeInteractionEnabled(false, reducesMotion());
    // Keeps releaseMenu from calling heldChanged, which would send a held header again and queue
    // another pass.
    m_everShown = false;
    releaseMenu();
    m_bridge.prioritizeHeader(0, 0);
    // Deleted here and not left to QWidget's own child clean-up: a header's destructor uses the
    // overlay's hovered actions and bridge, which would be gone by then.
    for (auto& [target, header] : m_headers)
        delete header;
    m_headers.clear();
}

// Without a theme no header is kept: anchorsChanged then deletes the existing ones, which also
// clears their captions.
void WebFrameHeaders::setTheme(const std::optional<themes::ResolvedTheme>& theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    refreshSkin();
    anchorsChanged();
}

void WebFrameHeaders::setAcceptsInput(bool accepts)
{
    if (m_acceptsInput == accepts)
        return;
    m_acceptsInput = accepts;
    refreshResize();
    anchorsChanged();
}

// A supplied m_systemReducesMotion replaces the platform's setting. The model's test setting can
// turn reduced motion on but not off.
bool WebFrameHeaders::reducesMotion() const
{
    const bool system = m_systemReducesMotion ? m_systemReducesMotion() : uikit::accessibilityReduceMotion(this);
    return system || m_model.testReducesMotion();
}

double WebFrameHeaders::displayScale() const
{
    // Held to the range rasters are made at: a ratio of 1.5 stays, 3 becomes 2 and 0.75 becomes 1.
    return std::clamp(devicePixelRatioF(), 1.0, 2.0);
}

std::optional<HeaderControl> WebFrameHeaders::keyboardFocus() const
{
    if (m_focused == m_relinquished)
        return std::nullopt;
    return m_focused;
}

// The frame whose header must stay, by priority: an open menu's owner, then keyboard focus, then
// accessibility focus.
std::optional<FrameTarget> WebFrameHeaders::heldHeader() const
{
    if (m_menuOwner)
        return m_menuOwner->id();
    if (auto focus = keyboardFocus())
        return focus->target;
    if (m_accessibilityFocused)
        return m_accessibilityFocused->target;
    return std::nullopt;
}

WebFrameHeader* WebFrameHeaders::header(const FrameTarget& target) const
{
    const auto found = m_headers.find(target);
    return found == m_headers.end() ? nullptr : found->second;
}

std::vector<WebFrameHeader*> WebFrameHeaders::headers() const
{
    std::vector<WebFrameHeader*> all;
    for (const auto& [target, header] : m_headers)
        all.push_back(header);
    return all;
}

void WebFrameHeaders::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_everShown)
        return;
    // The rest is done on the first show only; repeating it would connect to the screen change
    // again. It waits for the show because the window has no native handle to connect to before it
    // is created.
    m_everShown = true;
    refreshResize();
    refreshSkin();
    // The display scale follows the window's screen.
    if (QWindow* handle = window()->windowHandle())
        m_connections.push_back(connect(handle, &QWindow::screenChanged, this, [this] {
            refreshSkin();
            anchorsChanged();
        }));
}

void WebFrameHeaders::refreshResize()
{
    const std::pair<bool, bool> wanted {m_acceptsInput, reducesMotion()};
    if (m_resizeSent == wanted)
        return;
    m_resizeSent = wanted;
    m_bridge.setResizeInteractionEnabled(wanted.first, wanted.second);
}

// Installs the renderer's header skin when there are frames to draw it on and it differs from the
// installed one. The theme and the display scale both go into it, so a move to another screen can
// call for a new skin.
void WebFrameHeaders::refreshSkin()
{
    if (m_model.headers.anchors.peek().empty() || !m_theme)
        return;
    WebFrameHeaderSkin wanted = WebFrameHeaderSkin::make(*m_theme, displayScale());
    if (m_installedSkin == wanted)
        return;
    wanted.install(bridgeSkinSink(m_bridge));
    m_installedSkin = std::move(wanted);
}

// Matches headers to the current anchors: reuses those whose frame is still there, creates missing
// ones, deletes the rest, then updates them in stacking order. The skin is refreshed first, so it
// is installed before a new header sends its state.
void WebFrameHeaders::anchorsChanged()
{
    refreshSkin();
    const auto& anchors = m_model.headers.anchors.peek();
    const std::optional<FrameTarget> held = heldHeader();
    HeaderInputs inputs;
    inputs.acceptsInput = m_acceptsInput;
    // Controls are withheld only when the native bridge embeds pages and a webpage is focused or
    // still returning from focus.
    inputs.showsControls = !m_model.bridge().nativeBridge() || !m_model.bridge().nativeBridge()->embeddedPages()
        || (!m_model.focusedWebpage.peek() && !m_model.headers.returningFromFocus.peek());
    inputs.keyboardFocus = keyboardFocus();
    inputs.accessibilityFocus = m_accessibilityFocused;

    std::map<FrameTarget, WebFrameHeader*> kept;
    std::vector<std::pair<const MountedFrame*, WebFrameHeader*>> order;
    if (m_theme) {
        for (const MountedFrame& anchor : anchors) {
            const FrameTarget id = anchor.frame->id();
            // If a target is listed twice, the first anchor wins and the later one is ignored.
            if (kept.contains(id) || !anchorGetsHeader(anchor, held))
                continue;
            WebFrameHeader* header = nullptr;
            if (auto found = m_headers.find(id); found != m_headers.end()) {
                header = found->second;
                // Claimed headers leave m_headers, so that what remains after the loop is exactly
                // the headers no longer wanted.
                m_headers.erase(found);
                // A frame re-created under its target gets a header of its own; the old one clears
                // its caption first, so that the new one's stays.
                if (header->anchor().frame != anchor.frame) {
                    delete header;
                    header = nullptr;
                }
            }
            if (!header) {
                header = new WebFrameHeader(*this, anchor.frame, this);
                header->show();
            }
            kept[id] = header;
            order.emplace_back(&anchor, header);
        }
    }
    for (auto& [target, header] : m_headers)
        delete header;
    // Has to be in place before the updates below: a header that rebuilds its buttons calls
    // regionsChanged, which walks m_headers and would otherwise meet deleted headers and miss new
    // ones.
    m_headers = std::move(kept);

    // Higher stacking in front; equal stacking keeps the list order, the later in front.
    std::stable_sort(order.begin(), order.end(),
        [](const auto& a, const auto& b) { return a.first->stacking < b.first->stacking; });
    for (auto& [anchor, header] : order) {
        // Set per header: only a menu with a "Keep Running" action marks its owner here, while
        // other menus are noted through headerMenuOpen alone.
        inputs.tracksMenu = m_toolbarMenuOwner == anchor->frame->id();
        // A header that only moved follows its frame and sends nothing.
        header->update(*anchor, inputs);
        header->raise();
    }
    // Needed even if no header rebuilt its buttons, as headers may have moved or been removed.
    regionsChanged();
}

// Many frames can move in the same turn; their headers follow at once, but the mask is recomputed
// once for all of them.
void WebFrameHeaders::scheduleRegions()
{
    if (m_regionsQueued)
        return;
    m_regionsQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_regionsQueued = false;
        regionsChanged();
    });
}

void WebFrameHeaders::regionsChanged()
{
    QRegion region;
    for (const auto& [target, header] : m_headers)
        region += header->hitRegion().translated(header->pos());
    // An empty mask would make the whole overlay take hits; a one-pixel hole stands for none.
    if (region.isEmpty())
        region = QRegion(-1, -1, 1, 1);
    if (region != mask())
        setMask(region);
}

// Tracks which header control has the keyboard focus. Buttons of another overlay and other widgets
// count as none. Any real change also ends the relinquished state, so focusing a control again
// makes it held again.
void WebFrameHeaders::focusChanged(QWidget* now)
{
    std::optional<HeaderControl> focused;
    // Focus moves into the engine's own widgets too, which carry no type information.
    if (auto* button = qobject_cast<HeaderButton*>(now); button && isAncestorOf(button))
        focused = button->control();
    if (focused == m_focused)
        return;
    m_focused = focused;
    m_relinquished.reset();
    heldChanged();
}

void WebFrameHeaders::heldChanged()
{
    const std::optional<FrameTarget> held = heldHeader();
    // The bridge hears of a held header only when it changes, with zeros for none.
    if (held != m_heldSent) {
        m_heldSent = held;
        m_bridge.prioritizeHeader(held ? held->frame : 0, held ? held->plenix : 0);
    }
    // Queued because this can run inside anchorsChanged: a rebuilt button taking the focus ends up
    // here, and a direct call would start a second pass over the headers in the middle of the
    // first.
    QTimer::singleShot(0, this, [this] { anchorsChanged(); });
}

// Installed on the application, so it sees events for all its objects. It only observes and lets
// them go on to their receivers.
bool WebFrameHeaders::eventFilter(QObject* watched, QEvent* event)
{
    // The input that opened a menu decides which frame it belongs to.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        m_lastInputWasKey = true;
    else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
        m_lastInputWasKey = false;
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu && menu->isWindow()) {
            if (event->type() == QEvent::Show)
                menuBegan(menu);
            else
                menuEnded(menu);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Finds the frame an opening menu belongs to and marks its header as having an open menu. One menu
// is tracked at a time. A "Keep Running" action whose object name matches a frame decides
// directly; otherwise the last input, the held header and the hover do. A menu with no owner is
// ignored.
void WebFrameHeaders::menuBegan(QMenu* menu)
{
    if (m_trackedMenu || !menu)
        return;
    // A submenu opens from another menu's action.
    if (qobject_cast<QMenu*>(menu->parentWidget()))
        return;
    // The window's menu bar menus are the main menu's.
    for (QWidget* up = menu->parentWidget(); up; up = up->parentWidget())
        if (qobject_cast<QMenuBar*>(up))
            return;
    QAction* keepRunning = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Keep Running")) {
            keepRunning = action;
            break;
        }
    }
    const auto& anchors = m_model.headers.anchors.peek();
    const MountedFrame* owner = nullptr;
    if (keepRunning && !keepRunning->objectName().isEmpty()) {
        for (const MountedFrame& anchor : anchors) {
            if (keepRunningIdentifier(anchor.frame->id()) == keepRunning->objectName()) {
                owner = &anchor;
                break;
            }
        }
    }
    if (!owner) {
        // A menu opened from the keyboard belongs to the held header first, else the hovered actions.
        const bool fromKeys = m_lastInputWasKey;
        const std::optional<FrameTarget> held = heldHeader();
        // With frame A held and the actions of frame B hovered, a menu opened by key goes to A and
        // one opened by mouse to B. Each falls back to the other when its first choice is empty,
        // and a frame with a hovered header is tried last.
        const std::optional<FrameTarget> target =
            fromKeys ? (held ? held : m_hoveredActions) : (m_hoveredActions ? m_hoveredActions : held);
        for (const MountedFrame& anchor : anchors)
            if (target && anchor.frame->id() == *target) {
                owner = &anchor;
                break;
            }
        if (!owner)
            for (const MountedFrame& anchor : anchors)
                if (anchor.frame->headerHovered.peek()) {
                    owner = &anchor;
                    break;
                }
    }
    if (!owner)
        return;
    m_trackedMenu = menu;
    if (keepRunning)
        m_toolbarMenuOwner = owner->frame->id();
    m_menuOwner = owner->frame;
    m_menuOwner->headerMenuOpen.set(true);
    heldChanged();
}

void WebFrameHeaders::menuEnded(QMenu* menu)
{
    // Hiding an untracked menu, such as a submenu, leaves the tracked one in place.
    if (menu && menu == m_trackedMenu)
        releaseMenu();
}

// Forgets the open menu and its owner. The owner is cleared before heldChanged so that
// heldHeader() falls back to the focused control or to none.
void WebFrameHeaders::releaseMenu()
{
    if (m_menuOwner)
        m_menuOwner->headerMenuOpen.set(false);
    m_menuOwner.reset();
    m_trackedMenu = nullptr;
    m_toolbarMenuOwner.reset();
    if (m_everShown)
        heldChanged();
}

} // namespace plenix::frames
