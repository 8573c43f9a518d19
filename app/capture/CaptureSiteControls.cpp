/*
 * Builds the panel where a user changes one site's camera and microphone rules, and keeps it in
 * step with the rules store, the visit's grants, the tab's device use and the system's
 * authorization. User actions go to the coordinator with the panel's id, and signals bring changes
 * back to refresh(), which redraws everything. A save disables the rule controls, so the keyboard
 * focus is parked on the panel when saving starts and handed back in refresh() when it ends. That
 * exchange relies on the order in which the constructor makes its connections.
 */
#include "app/capture/CaptureSiteControls.h"

#include "app/capture/CaptureRecovery.h"
#include "app/capture/CaptureRuleRow.h"
#include "app/capture/CaptureViewParts.h"
#include "app/uikit/ChromeActionButtonStyle.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace plenix::capture {

CaptureSiteControls::CaptureSiteControls(CapturePermission& permission, CapturePermission::SitePanel panel,
    QWidget* parent)
    : QWidget(parent)
    , m_permission(&permission)
    , m_panel(std::move(panel))
{
    setObjectName(QStringLiteral("webpage.captureSitePanel"));
    setFixedWidth(panelWidth);
    // A control disabled while the store writes would hand the keyboard down the window's chain,
    // out of the controls and past Escape: it waits on the panel itself, taken before the rows
    // disable theirs (this is the first of the store's observers), and is given back in refresh().
    connect(permission.rules().get(), &CaptureSiteRules::savingChanged, this, [this](bool saving) {
        QWidget* focus = QApplication::focusWidget();
        if (saving && focus && isAncestorOf(focus)) {
            // Remembered for refresh(), which gives the focus back once saving has ended.
            m_focusBeforeSave = focus;
            setFocus(Qt::OtherFocusReason);
        }
    });
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(12);

    auto* headline = new QLabel(QStringLiteral("Camera and microphone"), this);
    QFont headlineFont = headline->font();
    headlineFont.setWeight(QFont::DemiBold);
    headline->setFont(headlineFont);
    stack->addWidget(headline);
    auto* origin = subheadlineLabel(QString::fromStdString(m_panel.site.origin), this);
    origin->setObjectName(QStringLiteral("webpage.captureSiteOrigin"));
    origin->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(origin);
    m_footnote = new QLabel(this);
    m_footnote->setObjectName(QStringLiteral("webpage.captureSiteScope"));
    m_footnote->setWordWrap(true);
    stack->addWidget(m_footnote);

    for (const CaptureInput input : {CaptureInput::camera, CaptureInput::microphone}) {
        stack->addWidget(dividerLine(this));
        Device made = makeDevice(input);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(made.rule);
        column->addWidget(made.visit);
        column->addWidget(made.inUse);
        column->addWidget(made.system);
        // The conditional yields the member itself, so the assignment fills m_camera or
        // m_microphone. Both must be filled before the first refresh().
        stack->addLayout(column);
        (input == CaptureInput::camera ? m_camera : m_microphone) = made;
    }

    // The callbacks hold a guarded pointer and a copy of the id, so a click after the coordinator
    // is gone does nothing.
    const QPointer<CapturePermission> coordinator(&permission);
    const std::string id = m_panel.id;
    // A retry repeats each failed edit through editSite, the same path as a fresh choice in a row.
    m_saveError = new CaptureRuleSaveError(
        permission.rules(), m_panel.site.origin,
        [coordinator, id](const CaptureSiteRules::Edit& edit) {
        if (coordinator)
            coordinator->editSite(id, edit.kinds, edit.rule);
        },
        this);
    stack->addWidget(m_saveError);

    auto* closing = new QHBoxLayout;
    closing->addStretch(1);
    m_done = new uikit::ChromeActionButton(QStringLiteral("Done"),
        {uikit::ChromeActionButtonStyle::Variant::secondary, {}}, this);
    m_done->setObjectName(QStringLiteral("webpage.captureSiteDone"));
    connect(m_done, &QAbstractButton::clicked, this, [coordinator, id] {
        if (coordinator)
            coordinator->closeSite(id);
    });
    // This context fires just while the focus is on the panel or one of its children, which is why
    // the focus must not leave during a save. It clicks Done, so both ways of closing share one
    // path.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, m_done, &QAbstractButton::click);
    closing->addWidget(m_done);
    stack->addLayout(closing);

    const auto& rules = permission.rules();
    connect(rules.get(), &CaptureSiteRules::savedChanged, this, &CaptureSiteControls::refresh);
    // Connected after the rows have made their own connections. Qt runs slots in connection order,
    // so when a save ends the menu buttons are enabled again before refresh() returns the focus; a
    // disabled widget could not take it.
    connect(rules.get(), &CaptureSiteRules::savingChanged, this, &CaptureSiteControls::refresh);
    connect(&permission, &CapturePermission::visitKindsChanged, this, &CaptureSiteControls::refresh);
    // The tab's use of its devices shows in the window's registry as the page reports it.
    connect(&permission.sharing(), &TabDeviceSharing::summaryChanged, this, &CaptureSiteControls::refresh);
    refresh();
}

// Creates the widgets of one device without placing the top-level ones: the constructor adds them
// to the layout, and refresh() sets their visibility and the system line's text.
CaptureSiteControls::Device CaptureSiteControls::makeDevice(CaptureInput input)
{
    const QPointer<CapturePermission> coordinator(m_permission);
    const std::string id = m_panel.id;
    const std::uint32_t kind = kindOf(input);
    Device made;
    made.rule = new CaptureRuleRow(
        m_permission->rules(), m_panel.site.origin, input,
        [coordinator, id, kind](CaptureRule rule) {
        if (coordinator)
            coordinator->editSite(id, kind, rule);
        },
        this);
    made.visit = new QWidget(this);
    auto* visitRow = new QHBoxLayout(made.visit);
    visitRow->setContentsMargins(0, 0, 0, 0);
    visitRow->addWidget(subheadlineLabel(QStringLiteral("Allowed this visit"), made.visit));
    visitRow->addStretch(1);
    made.reset = new QPushButton(QStringLiteral("Reset to Ask"), made.visit);
    made.reset->setObjectName(QStringLiteral("webpage.resetCapture.") + deviceName(input));
    // Uses the same edit as choosing Ask in the row, limited to this device's kind bit.
    connect(made.reset, &QPushButton::clicked, this, [coordinator, id, kind] {
        if (coordinator)
            coordinator->editSite(id, kind, CaptureRule::ask);
    });
    visitRow->addWidget(made.reset);
    made.inUse = subheadlineLabel(deviceName(input) + QStringLiteral(" in use in this tab"), this);
    made.system = subheadlineLabel(QString(), this);
    return made;
}

void CaptureSiteControls::refresh()
{
    if (!m_permission)
        return;
    // The page is held weakly. Once it is gone, the footnote falls back to the profile wording and
    // the in-use lines are hidden.
    const auto page = m_panel.page.lock();
    m_footnote->setText(page && page->isPrivate()
            ? QStringLiteral("Changes apply until the last private window closes.")
            : QStringLiteral("Changes apply to this site in this profile."));
    const auto& rules = *m_permission->rules();
    for (const CaptureInput input : {CaptureInput::camera, CaptureInput::microphone}) {
        const Device& shown = device(input);
        // A visit's grant is shown just where the saved rule is Ask, since a saved Allow or Block
        // already appears in the row. With visitKinds at 1, the camera test is 1 & 2 = 0 and its
        // line stays hidden, while the microphone's 1 & 1 shows.
        const bool allowedThisVisit = CaptureRuleRow::savedRule(rules, m_panel.site.origin, input) == CaptureRule::ask
            && (m_permission->visitKinds() & kindOf(input)) != 0;
        shown.visit->setVisible(allowedThisVisit);
        shown.reset->setEnabled(!rules.saving());
        shown.inUse->setVisible(page && page->isCapturing(input));
        const auto status = m_permission->system().status(input);
        shown.system->setVisible(status != CaptureAuthorization::notDetermined);
        shown.system->setText(QString::fromStdString(CaptureAuthorizationDetail {input, status}.label()));
    }
    if (!rules.saving() && m_focusBeforeSave) {
        QWidget* focus = QApplication::focusWidget();
        // The focus goes back if nothing holds it or it is still in the panel. If the user has
        // moved elsewhere in the meantime, it is left there.
        const bool back = !focus || focus == this || isAncestorOf(focus);
        if (back)
            m_focusBeforeSave->setFocus(Qt::OtherFocusReason);
        // Cleared in both cases, so a later refresh() cannot pull the focus back for a save long
        // finished.
        m_focusBeforeSave = nullptr;
        if (back)
            emit keyboardTaken();
    }
    // Lines shown or hidden above change the height needed, so the panel is resized first and then
    // the parent that holds it.
    adjustSize();
    if (parentWidget())
        parentWidget()->adjustSize();
}

void CaptureSiteControls::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The keyboard starts on the camera's rule, once the menu that opened the controls has
    // closed and given the focus back.
    takeKeyboard(40);
}

void CaptureSiteControls::keyPressEvent(QKeyEvent* event)
{
    // The rows' steps, refused while a save holds them, stay in the controls rather than moving
    // the board behind.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

// Polls until the panel's window is active and no popup is open. The first try, at 40, runs as
// soon as the event loop is free; each later one waits 50 ms, so the 40 retries last about two
// seconds. At 0 the condition no longer holds it back and the focus is set regardless.
void CaptureSiteControls::takeKeyboard(int tries)
{
    const QPointer<CaptureSiteControls> self(this);
    QTimer::singleShot(tries == 40 ? 0 : 50, this, [self, tries] {
        // Hiding the panel ends the chain of retries, as no new timer is started.
        if (!self || !self->isVisible())
            return;
        if ((QApplication::activePopupWidget() || !self->window()->isActiveWindow()) && tries > 0)
            return self->takeKeyboard(tries - 1);
        QWidget* camera = self->m_camera.rule->menuButton();
        if (self->m_permission && self->m_permission->rules()->saving()) {
            // Opened during a save: the rule, disabled, gets the keyboard when it ends.
            self->m_focusBeforeSave = camera;
            // The panel holds the focus meanwhile, so Escape works during the save. keyboardTaken
            // is not emitted here but in refresh(), when the rule receives the focus.
            self->setFocus(Qt::OtherFocusReason);
            return;
        }
        camera->setFocus(Qt::OtherFocusReason);
        emit self->keyboardTaken();
    });
}

// The widgets behind this and the following accessors are made once and afterwards shown or
// hidden, not recreated. A non-null pointer therefore says nothing about whether the line is
// visible.
CaptureRuleRow* CaptureSiteControls::ruleRow(CaptureInput input) const
{
    return device(input).rule;
}
QWidget* CaptureSiteControls::visitLine(CaptureInput input) const
{
    return device(input).visit;
}
QPushButton* CaptureSiteControls::resetButton(CaptureInput input) const
{
    return device(input).reset;
}
QLabel* CaptureSiteControls::inUseLine(CaptureInput input) const
{
    return device(input).inUse;
}
// Its text is updated even while the line is hidden, so visibility and not the text tells whether
// a status is reported.
QLabel* CaptureSiteControls::systemLine(CaptureInput input) const
{
    return device(input).system;
}

} // namespace plenix::capture
