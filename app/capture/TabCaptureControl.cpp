/*
 * Draws one frame's sharing badge and its popover from the state of the registry. Clicks and keys
 * ask the registry to toggle, stop or dismiss; its signals lead back to evaluate(), which compares
 * the session presented now with the one shown before and opens, replaces, moves or closes the
 * popover to match. The session is held weakly here and in the callbacks, so one that has ended is
 * not kept alive by its badge.
 */
#include "app/capture/TabCaptureControl.h"

#include "app/capture/CaptureDeviceIcons.h"
#include "app/capture/CapturePopover.h"
#include "app/capture/CaptureViewParts.h"
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ChromeButton.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace plenix::capture {

namespace {

constexpr int popoverGap = 4;

QString devicesInWords(CaptureDevices devices)
{
    switch (devices) {
    case CaptureDevices::microphone:
        return QStringLiteral("microphone");
    case CaptureDevices::camera:
        return QStringLiteral("camera");
    case CaptureDevices::cameraAndMicrophone:
        return QStringLiteral("camera and microphone");
    }
    return {};
}

// Escape with Shift, Control, Alt or Meta held is left to the normal key handling; the keypad flag
// makes no difference.
bool plainEscape(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers held = key.modifiers() & ~Qt::KeypadModifier;
    return key.key() == Qt::Key_Escape
        && !(held & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

// The target is parsed once. Text that is not a valid frame leaves m_key empty, and each lookup
// then yields no session, so the badge stays 0 wide and hidden. Only the button's fixed traits are
// set here; evaluate() fills in the title, the width and the action.
TabCaptureControl::TabCaptureControl(TabDeviceSharing& sharing, std::string target, QString identifier,
    std::optional<Rail> rail, QWidget* parent)
    : QWidget(parent)
    , m_sharing(&sharing)
    , m_target(std::move(target))
    , m_key(sharingTarget(m_target))
    , m_identifier(std::move(identifier))
    , m_rail(std::move(rail))
{
    setObjectName(m_identifier + QStringLiteral(".place"));
    uikit::ChromeButton::Configuration configuration;
    configuration.identifier = m_identifier;
    configuration.variant = uikit::ChromeButtonVariant::utility;
    configuration.size = uikit::ChromeButtonSize::medium;
    m_button = new uikit::ChromeButton(configuration, nullptr, this);
    m_button->setObjectName(m_identifier);
    m_button->installEventFilter(this);
    setFocusProxy(m_button);
    // The registry emits this for each frame that changes, so the badge picks out its own: for the
    // target "3:7" only board 3 with frame 7 matches.
    connect(&sharing, &TabDeviceSharing::frameChanged, this, [this](std::uint64_t plenix, std::uint64_t frame) {
        if (m_key && m_key->plenix == plenix && m_key->frame == frame)
            evaluate();
    });
    connect(&sharing, &TabDeviceSharing::controlsChanged, this, &TabCaptureControl::evaluate);
    // Catches new devices or a new title of this frame's session. For an ended session the lookup
    // no longer finds it and nothing happens here, as frameChanged has come first.
    connect(&sharing, &TabDeviceSharing::sessionChanged, this, [this](const TabSharingSession* changed) {
        if (const auto session = m_key && m_sharing ? m_sharing->session(*m_key) : nullptr; session.get() == changed)
            evaluate();
    });
    evaluate();
}

TabCaptureControl::~TabCaptureControl()
{
    // The badge leaves: its own changes are no longer heard, the rail's marker goes, and the
    // registry forgets a popover open here.
    if (m_sharing)
        disconnect(m_sharing, nullptr, this, nullptr);
    const std::string name = m_identifier.toStdString();
    // Another badge may have written its own name in the meantime; that marker must stay.
    if (m_rail && m_rail->popover && m_rail->setPopover && m_rail->popover() == name)
        m_rail->setPopover(std::nullopt);
    if (m_popover)
        m_popover->closeByAnchor();
    // The registry's signals were cut above, so the controlsChanged this can cause does not run
    // evaluate() in a badge that is being destroyed.
    closeInRegistry();
}

QString TabCaptureControl::title(const Session& session)
{
    return QString::fromStdString(session.site) + QStringLiteral(", ") + devicesInWords(session.devices)
        + QStringLiteral(" in use, sharing controls");
}

// Feeds both sizeHint() and the fixed size in evaluate(), so the layout and the badge agree: 24
// for one device, 40 for both.
int TabCaptureControl::widthFor(const Session* session)
{
    if (!session)
        return 0;
    return session->devices == CaptureDevices::cameraAndMicrophone ? 40 : 24;
}

QWidget* TabCaptureControl::popover() const
{
    return m_popover && m_popover->isVisible() ? m_popover.data() : nullptr;
}

QSize TabCaptureControl::sizeHint() const
{
    return {widthFor(m_key && m_sharing ? m_sharing->session(*m_key).get() : nullptr), badgeHeight};
}

bool TabCaptureControl::hasSession() const
{
    return m_key && m_sharing && m_sharing->session(*m_key);
}

// A parent that shows its children cannot reveal a badge without a session. evaluate() calls
// QWidget::setVisible directly, as it has already looked the session up.
void TabCaptureControl::setVisible(bool visible)
{
    QWidget::setVisible(visible && hasSession());
}

// Brings the badge, the rail's marker and the popover in line with the registry, in that order
// except that the marker is cleared last. Everything is looked up afresh, so it may run after any
// signal, also when nothing has changed for this badge.
void TabCaptureControl::evaluate()
{
    const std::string name = m_identifier.toStdString();
    const auto session = m_key && m_sharing ? m_sharing->session(*m_key) : nullptr;
    const auto presented = m_sharing ? m_sharing->presented(session, name) : nullptr;
    const int width = widthFor(session.get());

    setFixedSize(width, badgeHeight);
    // Nothing to click or read while the frame shares nothing.
    setAttribute(Qt::WA_TransparentForMouseEvents, !session);
    if (session) {
        // Starting from the button's present configuration keeps the identifier, variant and size
        // given in the constructor.
        uikit::ChromeButton::Configuration configuration = m_button->configuration();
        configuration.title = title(*session);
        configuration.width = width;
        // presented() returns the very session passed in or null, so this is true only while the
        // popover is open at this badge.
        configuration.isPresented = presented == session;
        configuration.artworkHoverEnabled = true;
        configuration.isSelected = std::nullopt;
        configuration.isPreview = false;
        configuration.showsHelp = true;
        configuration.tooltip = std::nullopt;
        configuration.tooltipEnabled = true;
        configuration.accessibilityStatus = std::nullopt;
        configuration.focusOnActivation = true;
        // The button holds on to this action, so a strong pointer would keep an ended session
        // alive.
        const std::weak_ptr<Session> weak = session;
        configuration.action = [this, weak] {
            if (const auto shown = weak.lock(); shown && m_sharing)
                m_sharing->toggle(shown, m_identifier.toStdString());
        };
        m_button->setConfiguration(std::move(configuration));
        // The glyphs are rebuilt only when the devices differ; a new title or an opened popover
        // leaves them as they are.
        if (m_shownDevices != session->devices) {
            m_shownDevices = session->devices;
            m_button->setLabel(new CaptureDeviceIcons(session->devices, 16));
        }
        // Centred in the badge: a hint of 20 gives y = (24 - 20) / 2 = 2, and a hint of 30 is cut
        // to 24 at y = 0.
        const int side = std::min(m_button->sizeHint().height(), badgeHeight);
        m_button->setGeometry(0, (badgeHeight - side) / 2, width, side);
    } else {
        // Forgotten so that the next session sets its glyphs again even if it uses the same
        // devices.
        m_shownDevices.reset();
    }
    // A rail badge that goes with the keyboard on it hands it back to its tab's entry.
    if (!session && m_button->hasFocus() && m_rail && m_rail->focusTab)
        m_rail->focusTab();
    // Shown only once it says what it is.
    m_button->setVisible(session != nullptr);
    QWidget::setVisible(session != nullptr);

    // In the rail the edge bar stays shown while the popover is open here: held before the
    // keyboard leaves the rail for the popover, let go last and from copies, as a bar let go may
    // rebuild the rail and take this badge with it.
    const std::optional<std::uint64_t> id = presented ? std::optional<std::uint64_t>(presented->id) : std::nullopt;
    // The first run only records the id, so building a badge does not touch the rail's marker.
    // After that, going from none to an id, from one id to another or back to none counts as a
    // move.
    const bool moved = m_evaluated && id != m_presentedId;
    m_presentedId = id;
    m_evaluated = true;
    const std::optional<Rail> rail = moved && m_rail && m_rail->popover && m_rail->setPopover ? m_rail : std::nullopt;
    if (rail && presented)
        rail->setPopover(name);

    // The popover follows the registry: a different session replaces it, none removes it.
    const auto shownSession = m_popoverSession.lock();
    // shownSession is null once its session has been freed, which differs from a presented one, so
    // a popover left from it is replaced.
    if (!presented && m_popover)
        closePopover();
    else if (presented && (!m_popover || shownSession != presented))
        openPopover(presented);
    else if (presented && m_popover)
        placePopover();

    // When the popover moves from this badge to another, the other may have run evaluate() first
    // and written its name; only a marker still naming this badge is cleared.
    if (rail && !presented && rail->popover() == name)
        rail->setPopover(std::nullopt);
}

// Builds the popover for the session and takes over from one already open here. m_popover has to
// be set before placePopover(), which returns at once without it.
void TabCaptureControl::openPopover(const std::shared_ptr<Session>& session)
{
    if (m_popover)
        m_popover->closeByAnchor();
    QWidget* inWindow = window();
    // The popover is built on the window, not on the badge, so its callback must cope with the
    // badge having been destroyed.
    const QPointer<TabCaptureControl> self(this);
    // A click outside closes it in the registry, if it is still the one open here.
    auto* popover = new CapturePopover(inWindow, [self] {
        if (self)
            self->closeInRegistry();
    });
    popover->setObjectName(QStringLiteral("webpage.sharingPopover"));
    auto* content = new QWidget(popover);
    content->setObjectName(QStringLiteral("webpage.sharingPopover.content"));
    content->setFixedWidth(popoverWidth);
    auto* stack = new QVBoxLayout(content);
    stack->setSpacing(8);
    stack->setContentsMargins(12, 12, 12, 12);
    auto* headline = new QLabel(inUseText(session->devices), content);
    headline->setObjectName(QStringLiteral("webpage.sharingPopover.headline"));
    QFont bold = headline->font();
    bold.setWeight(QFont::DemiBold);
    headline->setFont(bold);
    stack->addWidget(headline);
    stack->addWidget(subheadlineLabel(QString::fromStdString(session->site), content));
    auto* note = new QLabel(tr("Stopping ends all sharing from this tab, including screen sharing."), content);
    note->setWordWrap(true);
    stack->addWidget(note);
    m_stop = new uikit::ChromeActionButton(tr("Stop sharing for this tab"),
        {uikit::ChromeActionButtonStyle::Variant::destructive, {}}, content);
    m_stop->setObjectName(QStringLiteral("webpage.stopSharing"));
    m_stop->setFocusPolicy(Qt::StrongFocus);
    m_stop->installEventFilter(this);
    const std::weak_ptr<Session> weak = session;
    // Serves clicks on the button. A press of Space is taken earlier, in eventFilter(), and ends
    // in the same stop().
    connect(m_stop, &QAbstractButton::clicked, this, [this, weak] { stop(weak); });
    stack->addWidget(m_stop, 0, Qt::AlignLeft);
    content->installEventFilter(this);
    popover->layout()->addWidget(content);
    m_popover = popover;
    m_popoverSession = session;
    popover->adjustSize();
    // Placed before it is shown, so it does not appear in one spot and jump to another.
    placePopover();
    popover->show();
    popover->raise();
    // Space stops at once.
    m_stop->setFocus(Qt::PopupFocusReason);
    emit popoverShown(popover);
}

void TabCaptureControl::closePopover()
{
    if (!m_popover)
        return;
    // The keyboard that was in the popover comes back to the badge while it shows.
    const bool hadFocus = m_popover->isAncestorOf(QApplication::focusWidget());
    // The focus was read first, because closing can take the focused widget away.
    m_popover->closeByAnchor();
    m_popover = nullptr;
    m_popoverSession.reset();
    // When the session has ended, evaluate() has already hidden the button, and the keyboard is
    // not put on a hidden widget.
    if (hadFocus && m_button->isVisible())
        m_button->setFocus(Qt::PopupFocusReason);
    emit popoverClosed();
}

void TabCaptureControl::placePopover()
{
    if (!m_popover)
        return;
    QWidget* inWindow = m_popover->parentWidget();
    if (!inWindow)
        return;
    m_popover->adjustSize();
    const QSize size = m_popover->size();
    // QRect's right and bottom are the last pixels inside, hence the + 1 below: a badge at x 10
    // and 24 wide ends at 33, so in the rail the popover starts at 33 + 1 + 4 = 38.
    const QRect badge(mapTo(inWindow, QPoint(0, 0)), this->size());
    // Beside the badge's trailing edge in the rail, below it elsewhere; inside the window.
    QPoint at = m_rail ? QPoint(badge.right() + 1 + popoverGap, badge.center().y() - size.height() / 2)
                       : QPoint(badge.center().x() - size.width() / 2, badge.bottom() + 1 + popoverGap);
    const QRect room = inWindow->rect();
    // In a window 1000 wide a popover 290 wide can start at 710 at most. In a window narrower than
    // the popover that limit would fall below the lower one, which std::clamp does not allow, so
    // std::max raises it and the popover starts at the left edge.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
    m_popover->move(at);
}

void TabCaptureControl::stop(const std::weak_ptr<Session>& shown)
{
    const auto session = shown.lock();
    // Only the popover still open here stops; the badge stays until the page reports the end.
    if (!session || !m_sharing || m_sharing->controls() != session
        || !m_sharing->presented(session, m_identifier.toStdString()))
        return;
    m_sharing->stop(session);
    // If the owner ended the session at once, the registry has already closed its popover and this
    // does nothing.
    m_sharing->dismiss();
}

void TabCaptureControl::closeInRegistry()
{
    const auto session = m_key && m_sharing ? m_sharing->session(*m_key) : nullptr;
    // dismiss() closes whichever popover the registry holds, so without this check a badge could
    // close one open at another badge.
    if (session && m_sharing->presented(session, m_identifier.toStdString()))
        m_sharing->dismiss();
}

// Watches key presses on the badge's button, the stop button and the popover's content. Returning
// true keeps a handled key from also reaching the widget.
bool TabCaptureControl::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Qt usually reports Shift-Tab as Key_Backtab, so both key codes are accepted. Shift must be
    // the only modifier, which leaves Ctrl+Shift+Tab to others.
    if (watched == m_button && m_rail && m_rail->focusTab
        && (key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Tab) && key->modifiers() == Qt::ShiftModifier) {
        m_rail->focusTab();
        return true;
    }
    // A button normally clicks when Space is released. Taking the press here stops the sharing at
    // once, and as the button never sees itself pressed, the release does not click it a second
    // time.
    if (m_stop && watched == m_stop.data() && key->key() == Qt::Key_Space && !key->isAutoRepeat()) {
        if (const auto session = m_popoverSession.lock(); session)
            stop(session);
        return true;
    }
    if (m_popover && plainEscape(*key)
        && (watched == m_stop.data() || m_popover->isAncestorOf(qobject_cast<QWidget*>(watched)))) {
        // Only the registry is told. Its controlsChanged runs evaluate(), which closes the
        // popover, returns the keyboard and clears the rail's marker.
        if (m_sharing)
            m_sharing->dismiss();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace plenix::capture
