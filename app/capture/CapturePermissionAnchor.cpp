/*
 * Turns the coordinator's prompt, recovery notice and site panel into at most one popover and one
 * review button for a single frame. The coordinator's signals and showEvent() lead to evaluate(),
 * which derives an identity for the popover and a key for the button and rebuilds each only when
 * its string has changed. Answers travel the other way, through callbacks that hold a guarded
 * pointer to the coordinator and the id they answer. A popover that closes on its own comes back
 * through closedByItself(), while one closed here goes through closeByAnchor() and reports
 * nothing.
 */
#include "app/capture/CapturePermissionAnchor.h"

#include "app/capture/CaptureDeviceIcons.h"
#include "app/capture/CapturePopover.h"
#include "app/capture/CaptureQuestion.h"
#include "app/capture/CaptureRecoveryPopover.h"
#include "app/capture/CaptureSiteControls.h"
#include "app/uikit/ChromeButton.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace plenix::capture {

namespace {

// Two anchors can share a frame and differ just in the focused flag, so the target alone does not
// decide; both must match.
bool here(const std::string& target, bool focused, const std::string& frame, bool anchorFocused)
{
    return target == frame && focused == anchorFocused;
}

} // namespace

// evaluate() returns early while the widget is not visible, so the constructor only wires it up;
// showEvent() makes the first real pass and catches up on changes that came while hidden.
CapturePermissionAnchor::CapturePermissionAnchor(CapturePermission& permission, std::string frame, bool focused,
    QWidget* parent)
    : QWidget(parent)
    , m_permission(&permission)
    , m_frame(std::move(frame))
    , m_focused(focused)
{
    setObjectName(QStringLiteral("webpage.capturePermissionAnchor"));
    setFixedSize(side, side);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    connect(&permission, &CapturePermission::promptChanged, this, &CapturePermissionAnchor::evaluate);
    connect(&permission, &CapturePermission::recoveryChanged, this, &CapturePermissionAnchor::evaluate);
    connect(&permission, &CapturePermission::sitePanelChanged, this, &CapturePermissionAnchor::evaluate);
    if (const auto& rules = permission.rules())
        connect(rules.get(), &CaptureSiteRules::savingChanged, this, [this](bool saving) {
            if (auto* question = qobject_cast<CaptureQuestion*>(m_panel.data()))
                question->setSaving(saving);
        });
}

void CapturePermissionAnchor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Placed by now: what it shows hangs from where it is.
    evaluate();
}

CapturePermissionAnchor::~CapturePermissionAnchor()
{
    // The popover is a child of the window, not of this widget, so Qt would leave it standing when
    // the anchor goes.
    if (auto* popover = static_cast<CapturePopover*>(m_popover.data()))
        popover->closeByAnchor();
    if (m_permission)
        m_permission->anchorRemoved(m_frame, m_focused);
}

uikit::ChromeButton* CapturePermissionAnchor::reviewButton() const
{
    return static_cast<uikit::ChromeButton*>(m_review.data());
}

QString CapturePermissionAnchor::reviewIdentity() const
{
    return m_review ? m_review->objectName() : QString();
}

void CapturePermissionAnchor::evaluate()
{
    if (!m_permission || !isVisible())
        return;
    auto& permission = *m_permission;
    const auto& prompt = permission.prompt();
    const auto& recovery = permission.recovery();
    const bool promptHere = prompt && here(prompt->target, prompt->focused, m_frame, m_focused);
    const bool recoveryHere = recovery && here(recovery->target, recovery->focused, m_frame, m_focused);
    const auto& panel = permission.sitePanel();
    const bool siteHere = panel && here(panel->target, panel->focused, m_frame, m_focused);

    // The site's controls come before an expanded question, which comes before a notice.
    QString identity;
    if (siteHere)
        identity = QString::fromStdString(panel->id);
    else if (promptHere && prompt->expanded)
        identity = QStringLiteral("request-%1").arg(prompt->id);
    else if (recoveryHere && recovery->expanded)
        identity = QStringLiteral("recovery-%1").arg(recovery->id);
    // A signal may bring nothing new for this frame; an equal identity keeps the open popover and
    // its focus instead of rebuilding it. Going from request-7 to request-8 closes the first and
    // builds the second.
    if (identity != m_identity) {
        closePopover();
        m_identity = identity;
        if (siteHere) {
            showPopover(identity, new CaptureSiteControls(permission, *panel));
        } else if (promptHere && prompt->expanded) {
            // The id is copied because the prompt belongs to the coordinator and may be gone or
            // replaced by the time a button is pressed; the id then says which prompt was
            // answered.
            const auto id = prompt->id;
            const QPointer<CapturePermission> coordinator(&permission);
            auto* question = new CaptureQuestion(prompt->site, prompt->devices, permission.promptIsPrivate(),
                {[coordinator, id](CaptureRule rule) {
                if (coordinator)
                    coordinator->remember(id, rule);
                 },
                    [coordinator, id] {
                // true marks an answer given in the panel; closedByItself() passes false when the
                // popover merely went away.
                if (coordinator)
                    coordinator->dismiss(id, true);
                },
                [coordinator, id] {
                if (coordinator)
                    coordinator->allow(id);
            }});
            // savingChanged tells of later changes only, so a write already running must be read
            // here; rules() may be null.
            question->setSaving(permission.rules() && permission.rules()->saving());
            showPopover(identity, question);
        } else if (recoveryHere && recovery->expanded) {
            const auto id = recovery->id;
            const QPointer<CapturePermission> coordinator(&permission);
            auto* notice = new CaptureRecoveryPopover(*recovery,
                {[coordinator, id] {
                if (coordinator)
                    coordinator->closeRecovery(id, true);
                 },
                    [coordinator, id] {
                if (coordinator)
                    coordinator->openSettings(id);
                },
                [coordinator, id] {
                if (coordinator)
                    coordinator->openBlockedSite(id);
            }});
            showPopover(identity, notice);
        }
    }

    // The review button of a collapsed prompt, else of a collapsed notice.
    QString reviewKey;
    if (promptHere && !prompt->expanded && !siteHere)
        reviewKey = QStringLiteral("request-%1").arg(prompt->id);
    else if (recoveryHere && !recovery->expanded)
        reviewKey = QStringLiteral("recovery-%1").arg(recovery->id);
    if (reviewKey == m_reviewKey)
        return;
    m_reviewKey = reviewKey;
    if (reviewKey.isEmpty())
        return setReview(nullptr);
    const QPointer<CapturePermission> coordinator(&permission);
    uikit::ChromeButton::Configuration configuration;
    configuration.variant = uikit::ChromeButtonVariant::utility;
    configuration.size = uikit::ChromeButtonSize::medium;
    configuration.artworkHoverEnabled = true;
    configuration.showsHelp = true;
    configuration.focusOnActivation = true;
    CaptureDevices devices = CaptureDevices::camera;
    QWidget* label = nullptr;
    // The key was built from promptHere or recoveryHere, so its prefix also proves which of the
    // two may be dereferenced.
    if (reviewKey.startsWith(QStringLiteral("request-"))) {
        devices = prompt->devices;
        configuration.title =
            QString::fromStdString("Review " + deviceWords(devices) + " request from " + prompt->site);
        configuration.identifier = QStringLiteral("webpage.reviewMicrophone");
        configuration.action = [coordinator, id = prompt->id] {
            if (coordinator)
                coordinator->expand(id);
        };
        label = new CaptureDeviceIcons(devices, devices == CaptureDevices::cameraAndMicrophone ? 11 : 16);
    } else {
        devices = recovery->devices;
        configuration.title = QString::fromStdString(recovery->title() + ", " + recovery->origin);
        configuration.identifier = QStringLiteral("webpage.reviewCaptureRecovery");
        configuration.action = [coordinator, id = recovery->id] {
            if (coordinator)
                coordinator->expandRecovery(id);
        };
        label = new CaptureRecoveryIcons(*recovery, devices == CaptureDevices::cameraAndMicrophone ? 11 : 16);
    }
    setReview(new uikit::ChromeButton(std::move(configuration), label, this));
}

// A null button removes the present one. The old button goes through deleteLater() because this
// can run inside its own click, when its action makes the coordinator signal a change. The mouse
// attribute covers child widgets too, so it must be off for a new button to get clicks.
void CapturePermissionAnchor::setReview(uikit::ChromeButton* button)
{
    if (m_review)
        m_review->deleteLater();
    m_review = button;
    // Clicks pass through to the header beneath unless a review button shows.
    setAttribute(Qt::WA_TransparentForMouseEvents, button == nullptr);
    if (!button)
        return;
    button->setObjectName(button->configuration().identifier);
    layout()->addWidget(button);
    button->show();
}

void CapturePermissionAnchor::showPopover(const QString& identity, QWidget* panel)
{
    const QPointer<CapturePermissionAnchor> self(this);
    QWidget* inWindow = window();
    // The report is queued on the application and may run after the anchor is gone, hence the
    // guarded pointer; identity tells closedByItself() which popover it was.
    auto* popover = new CapturePopover(inWindow, [self, identity] {
        if (self)
            self->closedByItself(identity);
    });
    // The panels are built without a parent; from here the popover owns them and deletes them with
    // itself.
    panel->setParent(popover);
    popover->layout()->addWidget(panel);
    popover->adjustSize();
    // Hangs below the anchor, centred on it, kept inside the window.
    QPoint at = mapTo(inWindow, QPoint(width() / 2 - popover->width() / 2, height()));
    const QRect room = inWindow->rect();
    // With the anchor at x 100 and a popover 300 wide, 100 + 16 - 150 gives -34, which is raised
    // to 0. std::max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow: in a window 200 wide, 199 - 300 = -101 becomes 0.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - popover->width())));
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - popover->height())));
    popover->move(at);
    m_popover = popover;
    m_panel = panel;
    popover->raise();
    popover->show();
    emit popoverShown(panel);
}

void CapturePermissionAnchor::closePopover()
{
    // CapturePopover has no Q_OBJECT, so qobject_cast could not be used; the static cast holds
    // because only showPopover() puts a widget in m_popover.
    if (auto* popover = static_cast<CapturePopover*>(m_popover.data()))
        popover->closeByAnchor();
    m_popover = nullptr;
    m_panel = nullptr;
}

void CapturePermissionAnchor::closedByItself(const QString& identity)
{
    // The report comes a turn of the loop late; if another popover has taken over by then, the
    // identity differs and the report is dropped.
    if (!m_permission || identity != m_identity)
        return;
    m_popover = nullptr;
    m_panel = nullptr;
    // Cleared before the coordinator is told. With request-7 left in place, a later evaluate() for
    // the expanded question 7 would see no change and show no popover.
    m_identity.clear();
    const auto& prompt = m_permission->prompt();
    const auto& recovery = m_permission->recovery();
    const auto& panel = m_permission->sitePanel();
    if (panel && identity == QString::fromStdString(panel->id))
        m_permission->closeSite(panel->id);
    else if (panel)
        return; // the site's controls are in charge: the question stays pending
    else if (prompt && identity == QStringLiteral("request-%1").arg(prompt->id))
        m_permission->dismiss(prompt->id, false);
    else if (recovery && identity == QStringLiteral("recovery-%1").arg(recovery->id))
        m_permission->closeRecovery(recovery->id, false);
}

} // namespace plenix::capture
