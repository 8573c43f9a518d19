#pragma once

// The window's buttons over the top of its content: a 40-high strip along the top edge with
// the control area 16 in from the leading and top edges. The buttons fade in while the pointer
// is in the strip or the user is busy there (a press, a menu, a sheet), and give way to the
// window manager's chrome whenever it is in use: a window it decorates, full screen, an
// assistive technology. It publishes the width the revealed buttons take, for the focused
// page's header to keep clear of.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QGraphicsEffect>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include "app/uikit/ChromeMotion.h"
#include "app/window/controls/WindowControlCoordinator.h"
#include "platform/Timers.h"

#include <functional>
#include <memory>

namespace plenix::window::controls {

class StandardWindowControls;
class WindowControlTracking;

struct WindowControlMotion {
    WindowControlMotion() = delete;
    // Ease-out over 0.15 s.
    static const uikit::TimingCurveAnimation& reveal();
};

// Fades the control area and blurs it while hidden.
class WindowControlFade final : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit WindowControlFade(QObject* parent);
    void set(double opacity, double blur);
    double shownOpacity() const { return m_opacity; }
    double shownBlur() const { return m_blur; }

protected:
    void draw(QPainter* painter) override;

private:
    double m_opacity = 0;
    double m_blur = 3;
};

class WindowControlReveal final : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 40;
    static constexpr int inset = 16;
    static constexpr double hiddenBlur = 3;
    static constexpr double publishedPadding = 8;

    struct Options {
        // Follow the window's pointer, menus and state (tests over a written coordinator leave it off).
        bool tracking = true;
        // The clock the buttons are kept on through the fade-out; none is the boot clock.
        platform::TimerService* timers = nullptr;
        std::function<bool()> reduceMotion;
    };

    WindowControlReveal(QWidget* content, Options options);
    ~WindowControlReveal() override;

    WindowControlCoordinator& coordinator() const { return *m_presentation; }
    StandardWindowControls* controls() const { return m_controls; }
    QWidget* controlArea() const;
    WindowControlTracking* tracking() const { return m_tracking.get(); }
    bool revealed() const { return m_revealed; }
    bool retainsButtonsForExit() const { return m_retainButtonsForExit; }
    // 0 while the window's manager draws the chrome or the buttons are hidden, else the control
    // area's width and 8.
    double revealedWindowControlsWidth() const { return m_publishedWidth; }
    const WindowControlFade& fade() const { return *m_fade; }
    // The animation of the last change of the reveal.
    const uikit::TimingCurveAnimation& motion() const { return m_motion; }
    const QVariantAnimation& animation() const { return m_animation; }
    // Lays the strip along the top of its content.
    void place();

signals:
    void revealedWidthChanged(double width);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void evaluate();
    void revealChanged();
    void applyProgress(double progress);
    bool reduced() const;

    std::shared_ptr<WindowControlCoordinator> m_presentation;
    Options m_options;
    StandardWindowControls* m_controls = nullptr;
    QWidget* m_glyphs = nullptr;
    WindowControlFade* m_fade = nullptr;
    std::unique_ptr<WindowControlTracking> m_tracking;
    QPointer<QWidget> m_installedIn;
    bool m_revealed = false;
    bool m_retainButtonsForExit = false;
    double m_publishedWidth = 0;
    double m_progress = 0;
    uikit::TimingCurveAnimation m_motion;
    QVariantAnimation m_animation;
    platform::Timer m_exit;
};

} // namespace plenix::window::controls
