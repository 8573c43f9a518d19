/*
 * Builds the permission prompt and carries it from fade-in to a single answer. Showing it focuses
 * the refusing button, starts the fade and installs an application-wide event filter, which stays
 * only while the prompt is shown. A button press or an accepted Escape goes through answer(),
 * which locks the prompt, fades it out and then calls the response.
 */
#include "app/host/PublisherPermissionPrompt.h"

#include "app/host/FrameBlockerAnchor.h"
#include "platform/MainThread.h"

#include <QApplication>
#include <QDialog>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleHints>
#include <QVBoxLayout>

namespace plenix::host {

namespace {

// A sheet over the window: a window-modal dialog of it on screen.
bool hasSheet(const QWidget* window)
{
    // Only dialogs parented directly to the window count, and a hidden or non-modal one is no
    // sheet.
    for (const QDialog* dialog : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal)
            return true;
    return false;
}

QWidget* windowOf(QObject* receiver)
{
    if (auto* widget = qobject_cast<QWidget*>(receiver))
        return widget->window();
    return nullptr;
}

} // namespace

bool PublisherPermissionPrompt::systemReducesMotion()
{
    // Qt has no reduced-motion setting of its own on Linux; the desktop's animations being off
    // is the nearest.
    return !QApplication::isEffectEnabled(Qt::UI_AnimateMenu) && !QApplication::isEffectEnabled(Qt::UI_FadeMenu);
}

PublisherPermissionPrompt::PublisherPermissionPrompt(QString title, QStringList warnings,
    PublisherPopupAnchorView* anchor, std::function<void(bool)> respond, bool reduceMotion, QWidget* parent)
    : QWidget(parent)
    , m_anchor(anchor)
    , m_respond(std::move(respond))
    , m_reduceMotion(reduceMotion)
{
    setObjectName(QStringLiteral("extension.permissionPrompt"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* texts = new QWidget(scroll);
    auto* column = new QVBoxLayout(texts);
    column->setSpacing(8);
    auto* heading = new QLabel(title, texts);
    heading->setObjectName(QStringLiteral("extension.permissionPrompt.title"));
    // The text is shown literally, so markup in a title is not rendered as formatting.
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    // Empty warnings stay in as empty lines.
    auto* lines = new QLabel(warnings.join(QLatin1Char('\n')), texts);
    lines->setObjectName(QStringLiteral("extension.permissionPrompt.warnings"));
    lines->setTextFormat(Qt::PlainText);
    lines->setWordWrap(true);
    column->addWidget(lines);
    column->addStretch();
    scroll->setWidget(texts);
    layout->addWidget(scroll);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* deny = new QPushButton(QString::fromUtf8(permissionPromptText::deny), this);
    deny->setObjectName(QStringLiteral("extension.permissionPrompt.deny"));
    auto* allow = new QPushButton(QString::fromUtf8(permissionPromptText::allow), this);
    allow->setObjectName(QStringLiteral("extension.permissionPrompt.allow"));
    row->addWidget(deny);
    row->addWidget(allow);
    layout->addLayout(row);
    connect(deny, &QPushButton::clicked, this, [this] { answer(false); });
    connect(allow, &QPushButton::clicked, this, [this] { answer(true); });
    m_opacity = new QGraphicsOpacityEffect(this);
    // Starts transparent, because the fade-in sets no start value and runs from whatever opacity
    // it finds.
    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);
    // showEvent() reads this proxy back to give the refusing button the keyboard.
    setFocusProxy(deny);
}

PublisherPermissionPrompt::~PublisherPermissionPrompt()
{
    if (m_monitoring)
        qApp->removeEventFilter(this);
}

void PublisherPermissionPrompt::fade(bool in, std::function<void()> done)
{
    // A fade stopped midway emits no finished signal, so its completion callback does not run.
    if (m_animation)
        m_animation->stop();
    auto* animation = new QPropertyAnimation(m_opacity, "opacity", this);
    animation->setDuration(fadeMilliseconds());
    // Without a start value the fade continues from the current opacity: an answer given at 0.5
    // during the fade-in goes from 0.5 to 0, with no jump.
    animation->setEndValue(in ? 1.0 : 0.0);
    if (m_reduceMotion) {
        animation->setEasingCurve(QEasingCurve::OutCubic);
    } else {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
        animation->setEasingCurve(curve);
    }
    if (done)
        connect(animation, &QPropertyAnimation::finished, this, std::move(done));
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PublisherPermissionPrompt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWidget* deny = focusProxy())
        deny->setFocus(Qt::OtherFocusReason);
    // Once an answer is fading out, a new fade-in would stop it and the response would be lost.
    if (!m_answering)
        fade(true, nullptr);
    // The flag pairs each installation with one removal, in hideEvent() or the destructor.
    if (!m_monitoring) {
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
}

void PublisherPermissionPrompt::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
}

void PublisherPermissionPrompt::answer(bool allow)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // A second click or Escape during the fade-out changes nothing; the first answer stands.
    if (m_answering)
        return;
    m_answering = true;
    setEnabled(false);
    const QPointer<PublisherPermissionPrompt> self = this;
    fade(false, [self, allow] {
        if (self && self->m_respond) {
            // Answered once: the callback goes with its first call.
            auto respond = std::move(self->m_respond);
            self->m_respond = nullptr;
            respond(allow);
        }
    });
}

// True when an Escape sent to this receiver counts as a refusal: the popup and its anchor must
// both be visible, and the key must be meant for one of their two windows.
bool PublisherPermissionPrompt::refusesEscape(QObject* receiver) const
{
    QWidget* popover = m_anchor ? m_anchor->popover() : nullptr;
    if (!m_anchor || !popover || !popover->isVisible())
        return false;
    QWidget* anchorWindow = m_anchor->window();
    // While a sheet covers the anchor's window, Escape is left to the sheet.
    if (!anchorWindow || !m_anchor->isVisible() || hasSheet(anchorWindow))
        return false;
    QWidget* window = windowOf(receiver);
    // A receiver that is not a widget has no window, so the active window decides instead.
    if (!window)
        window = QApplication::activeWindow();
    if (!window)
        return false;
    return window == anchorWindow || window == popover->window();
}

bool PublisherPermissionPrompt::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape)
        return false;
    // Only a plain Escape refuses; Shift+Escape, for instance, travels on to its receiver.
    if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // One press reaches the filter once per receiver on its way up; only the first decides.
    if (!watched->isWidgetType() || !refusesEscape(watched))
        return false;
    answer(false);
    // The key is swallowed even when an answer is already fading out, so a second Escape in that
    // time does not reach the popup or the window behind it.
    return true;
}

} // namespace plenix::host
