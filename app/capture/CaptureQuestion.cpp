/*
 * Builds the question panel and turns button clicks and keys into the callbacks in m_actions. The
 * constructor lays out the header, the two answers for now and the two lasting rules; a callback
 * is looked up in m_actions when its control is used, and an empty one is skipped. The panel does
 * not hide itself: whoever supplied the callbacks decides what follows an answer.
 */
#include "app/capture/CaptureQuestion.h"

#include "app/capture/CaptureDeviceIcons.h"
#include "app/uikit/ChromeActionButtonStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace plenix::capture {

// Falls back to "camera" for a value outside the three enumerators.
std::string deviceWords(CaptureDevices devices)
{
    switch (devices) {
    case CaptureDevices::microphone:
        return "microphone";
    case CaptureDevices::camera:
        return "camera";
    case CaptureDevices::cameraAndMicrophone:
        return "camera and microphone";
    }
    return "camera";
}

QString CaptureQuestion::headline(const std::string& site, CaptureDevices devices)
{
    return QString::fromStdString("Allow " + site + " to use your " + deviceWords(devices) + "?");
}

CaptureQuestion::CaptureQuestion(std::string site, CaptureDevices devices, bool isPrivate, Actions actions,
    QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("webpage.captureQuestion"));
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(16);
    const QMargins margins = stack->contentsMargins();
    setFixedWidth(questionWidth);

    auto* header = new QHBoxLayout;
    header->setSpacing(9);
    header->addWidget(new CaptureDeviceIcons(devices, 18, this), 0, Qt::AlignTop);
    auto* title = new QLabel(headline(site, devices), this);
    title->setObjectName(QStringLiteral("webpage.captureQuestionTitle"));
    QFont headlineFont = font();
    headlineFont.setWeight(QFont::DemiBold);
    title->setFont(headlineFont);
    title->setWordWrap(true);
    // Word wrap needs a known width: 300 less both margins, the header spacing of 9 and the icons.
    // With margins of 11 and icons 18 wide that leaves 300 - 22 - 9 - 18 = 251. The unnamed icons
    // widget exists only to be measured, and the 9 has to follow setSpacing() above.
    title->setFixedWidth(
        questionWidth - margins.left() - margins.right() - 9 - CaptureDeviceIcons(devices, 18).width());
    title->setTextInteractionFlags(Qt::NoTextInteraction);
    header->addWidget(title, 1);
    stack->addLayout(header);

    using Variant = uikit::ChromeActionButtonStyle::Variant;
    // focus separates the two groups: the answers for now take focus by click or Tab, the lasting
    // rules by Tab alone.
    const auto button = [this](const char* text, Variant variant, const char* name, Qt::FocusPolicy focus,
                            std::function<void()> action) {
        auto* made = new uikit::ChromeActionButton(QString::fromUtf8(text), {variant, {}}, this);
        made->setObjectName(QString::fromLatin1(name));
        made->setFocusPolicy(focus);
        connect(made, &QAbstractButton::clicked, this, [action = std::move(action)] {
            if (action)
                action();
        });
        return made;
    };
    auto* answers = new QHBoxLayout;
    answers->addStretch(1);
    m_decline = button("Not now", Variant::secondary, "webpage.declineMicrophone", Qt::StrongFocus, [this] {
        if (m_actions.decline)
            m_actions.decline();
    });
    answers->addWidget(m_decline);
    answers->addWidget(button("Allow this visit", Variant::primary, "webpage.allowMicrophone", Qt::StrongFocus, [this] {
        if (m_actions.allow)
            m_actions.allow();
    }));
    stack->addLayout(answers);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    stack->addWidget(divider);

    auto* lasting = new QVBoxLayout;
    lasting->setSpacing(8);
    // Only the wording depends on isPrivate; the rule sent is CaptureRule::allow in both cases.
    const char* allowText = isPrivate ? "Allow for this private session" : "Allow on every visit";
    lasting->addWidget(button(
                           allowText, Variant::secondary, "webpage.rememberCapture", Qt::TabFocus,
                           [this] {
        if (m_actions.remember)
            m_actions.remember(CaptureRule::allow);
                           }),
        0, Qt::AlignLeft);
    lasting->addWidget(button(
                           "Block for this site", Variant::secondary, "webpage.blockCapture", Qt::TabFocus,
                           [this] {
        if (m_actions.remember)
            m_actions.remember(CaptureRule::block);
                           }),
        0, Qt::AlignLeft);
    stack->addLayout(lasting);
}

void CaptureQuestion::setSaving(bool saving)
{
    // Disabling the widget disables its child buttons with it, so one call blocks all four.
    setEnabled(!saving);
}

void CaptureQuestion::keyPressEvent(QKeyEvent* event)
{
    // Escape is the question's cancel action, whichever answer holds the focus; no answer is
    // the default one, so Return is taken here and does nothing.
    const int key = event->key();
    // Keys get here when the focused button leaves them unhandled, since Qt passes ignored keys to
    // the parent. Escape counts only without modifiers.
    if (key == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_actions.decline)
            m_actions.decline();
        event->accept();
        return;
    }
    // A test for no modifiers, as above, would miss the keypad's Key_Enter, which carries
    // KeypadModifier.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CaptureQuestion::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_decline->setFocus(Qt::OtherFocusReason);
}

} // namespace plenix::capture
