/*
 * Fades a settings widget in or out through an opacity effect. The running animation is a named
 * direct child of the widget, so a later call finds it, does nothing if it already heads the same
 * way, and otherwise replaces it from the opacity reached.
 */
#include "app/settings/SettingsMotion.h"

#include "app/uikit/ViewEnvironment.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

namespace plenix::settings {

namespace {

const char* const fadeName = "plenixSettingsFade";

QEasingCurve settingsCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1, 1));
    return curve;
}

} // namespace

uikit::TimingCurveAnimation settingsAnimation(bool reduceMotion)
{
    if (reduceMotion)
        return {uikit::ChromeMotion::easeOut(), 0.12};
    return {settingsCurve(), 0.24};
}

void setShownFaded(QWidget* widget, bool shown)
{
    auto* running = widget->findChild<QPropertyAnimation*>(QLatin1String(fadeName), Qt::FindDirectChildrenOnly);
    // A widget fading out is not hidden yet, so the end value of a running fade tells where it is
    // heading: 0.0 counts as hiding.
    const bool showing = running ? running->endValue().toDouble() > 0.5 : !widget->isHidden();
    if (showing == shown)
        return;
    // Before the window is shown there is nothing to watch fade.
    if (!widget->window()->isVisible()) {
        delete running;
        widget->setGraphicsEffect(nullptr);
        widget->setVisible(shown);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(shown ? 0.0 : 1.0);
        widget->setGraphicsEffect(effect);
    }
    const double from = effect->opacity();
    // Deleting it skips its finished handler, which would drop the shared effect. A fade-out
    // turned round at 0.4 goes on from 0.4 to 1.0.
    delete running;
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setObjectName(QLatin1String(fadeName));
    settingsAnimation(uikit::accessibilityReduceMotion(widget)).apply(*animation);
    animation->setStartValue(from);
    animation->setEndValue(shown ? 1.0 : 0.0);
    QObject::connect(animation, &QAbstractAnimation::finished, widget, [widget, animation, shown] {
        animation->deleteLater();
        // The effect goes once the fade is done, so text draws as it would without one.
        widget->setGraphicsEffect(nullptr);
        if (!shown)
            widget->hide();
    });
    // Shown only once the effect is in place, so a new fade-in does not flash at full opacity.
    if (shown)
        widget->show();
    animation->start();
}

} // namespace plenix::settings
