/*
 * Lays a strip along the top of a content widget and fades the window's buttons in and out on it.
 * A change in the coordinator runs evaluate(), which decides whether the buttons show, then sets
 * the strip's mouse handling, mask and published width. When that decision flips, revealChanged()
 * starts an animation whose values pass through applyProgress() to the fade effect, and a timer
 * keeps the buttons up while they fade out. Showing the strip in a new window installs the
 * controls there and starts a fresh tracker, which feeds the same coordinator.
 */
#include "app/window/controls/WindowControlReveal.h"

#include "app/window/controls/StandardWindowControls.h"
#include "app/window/controls/WindowControlTracking.h"
#include "platform/qt/BootTimers.h"
#include "platform/qt/MainQueue.h"

#include <QPainter>
#include <QRegion>

#include <array>
#include <chrono>

namespace plenix::window::controls {
namespace {

// The glyphs over the buttons, drawn together while the pointer is over the control area.
class GlyphLayer final : public QWidget {
public:
    // Holds a plain reference, so the coordinator has to outlive the layer's painting; the strip
    // that creates both keeps it through a shared_ptr.
    GlyphLayer(const WindowControlCoordinator& presentation, QWidget* parent)
        : QWidget(parent)
        , m_presentation(presentation)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("window.controls.glyphs"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_presentation.overControls())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 128));
        for (const WindowControlGlyph& glyph : m_presentation.glyphs()) {
            if (!glyph.enabled)
                continue;
            QPainterPath path = glyph.path(m_presentation.optionHeld()).translated(glyph.frame.topLeft());
            // Under the default odd-even rule, parts of a glyph that overlap would cut holes in
            // each other; winding keeps parts drawn in the same direction filled.
            path.setFillRule(Qt::WindingFill);
            painter.drawPath(path);
        }
    }

private:
    const WindowControlCoordinator& m_presentation;
};

} // namespace

const uikit::TimingCurveAnimation& WindowControlMotion::reveal()
{
    static const uikit::TimingCurveAnimation motion {uikit::ChromeMotion::easeOut(), 0.15};
    return motion;
}

WindowControlFade::WindowControlFade(QObject* parent)
    : QGraphicsEffect(parent)
{
}

void WindowControlFade::set(double opacity, double blur)
{
    // An unchanged pair asks for no repaint, so repeated calls with the same values cost nothing.
    if (m_opacity == opacity && m_blur == blur)
        return;
    m_opacity = opacity;
    m_blur = blur;
    update();
}

void WindowControlFade::draw(QPainter* painter)
{
    // Fully hidden, the effect returns before the source is rendered to a pixmap.
    if (m_opacity <= 0)
        return;
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    painter->save();
    // The pixmap and its offset are already in device coordinates, so the painter's transform must
    // go or it would be applied a second time.
    painter->setWorldTransform(QTransform());
    if (m_blur <= 0.01) {
        painter->setOpacity(m_opacity);
        painter->drawPixmap(offset, source);
    } else {
        // A small blur as nine shifted copies, each a ninth of the opacity.
        painter->setOpacity(m_opacity / 9.0);
        // With a blur of 3 the copies land at -1.5, 0 and 1.5 device pixels on both axes.
        const double step = m_blur / 2;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                painter->drawPixmap(QPointF(offset) + QPointF(dx * step, dy * step), source);
    }
    painter->restore();
}

WindowControlReveal::WindowControlReveal(QWidget* content, Options options)
    : QWidget(content)
    , m_presentation(std::make_shared<WindowControlCoordinator>())
    , m_options(std::move(options))
    , m_motion(WindowControlMotion::reveal())
{
    setObjectName(QStringLiteral("window.controlStrip"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_controls = new StandardWindowControls(m_presentation, this);
    m_controls->move(inset, inset);
    m_controls->resize(m_presentation->size().toSize());
    // A child of the control area, so the effect set on that area fades and blurs the glyphs
    // together with the buttons.
    m_glyphs = new GlyphLayer(*m_presentation, m_controls);
    m_fade = new WindowControlFade(m_controls);
    m_controls->setGraphicsEffect(m_fade);
    // Starts hidden, at opacity 0, before the first evaluate() can start a fade.
    applyProgress(0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { applyProgress(value.toDouble()); });
    connect(m_presentation.get(), &WindowControlCoordinator::changed, this, &WindowControlReveal::evaluate);
    place();
    evaluate();
}

WindowControlReveal::~WindowControlReveal()
{
    m_exit.cancel();
    // Dropping the tracker detaches it, which writes the pointer and interaction flags back to
    // false in the coordinator.
    m_tracking.reset();
    // The coordinator is shared and may outlive the strip. QObject would cut the connection too,
    // but not until this class's members are gone.
    disconnect(m_presentation.get(), nullptr, this, nullptr);
}

QWidget* WindowControlReveal::controlArea() const
{
    return m_controls;
}

bool WindowControlReveal::reduced() const
{
    // Asked afresh at each use; without a callback, motion isn't reduced.
    return m_options.reduceMotion && m_options.reduceMotion();
}

void WindowControlReveal::place()
{
    // Has to be called again when the content's width changes, as the strip doesn't follow it by
    // itself.
    if (QWidget* content = parentWidget())
        setGeometry(0, 0, content->width(), stripHeight);
    raise();
}

void WindowControlReveal::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Installed in the window the content is shown in, afresh when it moves to another.
    QWidget* shownIn = window();
    // Hiding and showing again in the same window keeps the tracker and its state.
    if (shownIn == m_installedIn)
        return;
    m_installedIn = shownIn;
    // The old tracker leaves its window before the controls are installed in the next one.
    m_tracking.reset();
    m_controls->install(shownIn);
    if (m_options.tracking && m_presentation->available()) {
        m_tracking = std::make_unique<WindowControlTracking>(m_presentation, this);
        m_tracking->attach(shownIn);
    }
}

void WindowControlReveal::evaluate()
{
    const WindowControlCoordinator& c = *m_presentation;
    const bool revealed = !c.usesSystemChrome() && (c.pointerInside() || c.interacting());
    // A control area 60 wide publishes 68 while revealed, and 0 otherwise.
    const double width = c.usesSystemChrome()    ? 0
        : (c.pointerInside() || c.interacting()) ? c.size().width() + publishedPadding
                                                 : 0;
    if (m_controls->size() != c.size().toSize()) {
        m_controls->resize(c.size().toSize());
        m_glyphs->setGeometry(m_controls->rect());
    }
    // Has to come before setShowsButtons() below, because revealChanged() sets the retain flag
    // that call reads.
    if (revealed != m_revealed) {
        m_revealed = revealed;
        revealChanged();
    }
    // Once hidden, the buttons stay through the retain flag until the fade-out ends; the system's
    // chrome taking over removes them at once.
    m_controls->setShowsButtons(!c.usesSystemChrome() && (m_revealed || m_retainButtonsForExit));
    // The strip passes every click but those on the revealed buttons.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_revealed);
    if (m_revealed) {
        QRegion buttons;
        // Button geometry is relative to the control area, so a button at its origin begins at
        // (16, 16) in the strip.
        for (QWidget* button : m_controls->buttons())
            buttons += button->geometry().translated(m_controls->pos());
        setMask(buttons.isEmpty() ? QRegion(m_controls->geometry()) : buttons);
    }
    m_controls->setAccessibleName(m_revealed ? QStringLiteral("Window controls") : QString());
    // The hovered state or the Option key may have changed with nothing else, so the glyphs are
    // redrawn on each pass.
    m_glyphs->update();
    if (width != m_publishedWidth) {
        m_publishedWidth = width;
        emit revealedWidthChanged(width);
    }
}

void WindowControlReveal::revealChanged()
{
    // The fade, with the blur clearing as it comes in; reduced motion fades faster and never blurs.
    m_motion = reduced() ? uikit::ChromeMotion::emphasis() : WindowControlMotion::reveal();
    m_animation.stop();
    // Starts from where the last fade got to: a reveal undone at 0.4 runs from 0.4 to 0 instead of
    // jumping to full first.
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(m_revealed ? 1.0 : 0.0);
    m_motion.apply(m_animation);
    m_animation.start();

    // The buttons stay for the length of the fade-out; a new reveal within it keeps them.
    m_exit.cancel();
    if (m_revealed) {
        m_retainButtonsForExit = true;
        return;
    }
    if (!m_retainButtonsForExit)
        return;
    platform::TimerService& timers = m_options.timers ? *m_options.timers : platform::bootTimers();
    // The callback may come due after the strip is deleted, so it holds a guarded pointer and not
    // this.
    const QPointer<WindowControlReveal> self(this);
    m_exit = timers.after(std::chrono::milliseconds(150), platform::MainQueue::executor(), [self] {
        if (!self)
            return;
        self->m_retainButtonsForExit = false;
        // With the flag cleared, this pass is the one that takes the buttons away.
        self->evaluate();
    });
}

void WindowControlReveal::applyProgress(double progress)
{
    m_progress = progress;
    // Halfway through, at 0.5, the opacity is 0.5 and the blur 1.5; at 1 the blur is gone.
    m_fade->set(progress, reduced() ? 0 : hiddenBlur * (1 - progress));
}

} // namespace plenix::window::controls
