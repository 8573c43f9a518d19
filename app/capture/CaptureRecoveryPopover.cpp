/*
 * Builds the recovery notice panel once, in its constructor, from its own copy of the notice, and
 * hands button clicks and Escape to the callbacks in m_actions. Lines and buttons that depend on
 * the notice are added or left out there, so a changed notice needs a new panel. Nothing here
 * closes the panel; that is left to the callbacks.
 */
#include "app/capture/CaptureRecoveryPopover.h"

#include "app/uikit/ChromeActionButtonStyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace plenix::capture {

namespace {

QLabel* line(const std::string& text, QFont font, QWidget* parent, const char* name)
{
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// A camera request that found no match gets its own picture; a microphone or a pair without a
// match keeps the usual ones.
QStringList recoveryImages(const CaptureRecovery& notice)
{
    if (notice.cause.kind == CaptureRecoveryCause::Case::noMatch && notice.devices == CaptureDevices::camera)
        return {QStringLiteral("CameraUnavailable")};
    return CaptureDeviceIcons::imagesOf(notice.devices);
}

} // namespace

CaptureRecoveryIcons::CaptureRecoveryIcons(const CaptureRecovery& notice, int size, QWidget* parent)
    : CaptureDeviceIcons(recoveryImages(notice), size, parent)
{
    setObjectName(QStringLiteral("webpage.captureRecoveryIcon"));
}

CaptureRecoveryPopover::CaptureRecoveryPopover(CaptureRecovery notice, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_notice(std::move(notice))
    , m_actions(std::move(actions))
{
    // From here on the text comes from m_notice, because the parameter has been moved from.
    setObjectName(QStringLiteral("webpage.captureRecovery"));
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(10);
    // The widget takes the layout's size hint and cannot be resized by hand, so the label widths
    // set at the end help decide how wide the notice gets.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    QFont subheadline = font();
    // A point size must be above zero, hence the floor of 1: 10 becomes 9, 1.5 becomes 1.
    subheadline.setPointSizeF(std::max(1.0, subheadline.pointSizeF() - 1));

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(9);
    titleRow->addWidget(new CaptureRecoveryIcons(m_notice, 18, this), 0, Qt::AlignTop);
    titleRow->addWidget(line(m_notice.title(), headline, this, "webpage.captureRecoveryTitle"), 1);
    stack->addLayout(titleRow);
    stack->addWidget(line(m_notice.origin, subheadline, this, "webpage.captureRecoveryOrigin"));
    stack->addWidget(line(m_notice.siteChoice(), subheadline, this, "webpage.captureRecoverySite"));
    if (m_notice.otherAuthorization)
        stack->addWidget(
            line(m_notice.otherAuthorization->label(), subheadline, this, "webpage.captureRecoveryDetail"));
    stack->addWidget(line(m_notice.guidance(), font(), this, "webpage.captureRecoveryGuidance"));
    if (m_notice.settingsOpenFailed)
        stack->addWidget(line(settingsOpenFailedHint, font(), this, "webpage.captureRecoveryHint"));

    using Variant = uikit::ChromeActionButtonStyle::Variant;
    // action is taken by reference and the click handler keeps that reference, so it must name a
    // member of m_actions, which lives as long as the widget. A temporary would not bind.
    const auto button =
        [this](const std::string& text, Variant variant, const char* name, std::function<void()>& action) {
        auto* made = new uikit::ChromeActionButton(QString::fromStdString(text), {variant, {}}, this);
        made->setObjectName(QString::fromLatin1(name));
        made->setFocusPolicy(Qt::StrongFocus);
        connect(made, &QAbstractButton::clicked, this, [&action] {
            if (action)
                action();
        });
        return made;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = button(m_notice.closeLabel(), Variant::secondary, "webpage.closeCaptureRecovery", m_actions.close);
    buttons->addWidget(m_close);
    // A notice has one cause, so at most one of the next two buttons joins the close button.
    if (m_notice.cause.kind == CaptureRecoveryCause::Case::siteBlocked)
        buttons->addWidget(
            button("Site controls\u2026", Variant::primary, "webpage.openBlockedSite", m_actions.openSite));
    if (m_notice.cause.kind == CaptureRecoveryCause::Case::denied)
        buttons->addWidget(
            button("Open Settings", Variant::primary, "webpage.captureSystemSettings", m_actions.openSettings));
    stack->addLayout(buttons);
    // Runs after all the lines are in. The title row and the button row are layouts, whose
    // widget() is null, so their contents are passed over. With margins of 11 the labels get 335 -
    // 22 = 313.
    for (int index = 0; index < stack->count(); ++index)
        if (auto* label = qobject_cast<QLabel*>(stack->itemAt(index)->widget()))
            label->setFixedWidth(335 - stack->contentsMargins().left() - stack->contentsMargins().right());
}

void CaptureRecoveryPopover::keyPressEvent(QKeyEvent* event)
{
    // Escape is the popover's cancel action, whichever control holds the focus.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_actions.close)
            m_actions.close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CaptureRecoveryPopover::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_close->setFocus(Qt::OtherFocusReason);
}

} // namespace plenix::capture
