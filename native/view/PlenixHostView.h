#pragma once

// The view in which a window shows its plenix: a GL widget that owns the plenix's scenes,
// its renderer and render loop, and keeps the renderer's output geometry in step with its
// size. Live page views are laid over it as child widgets. Main thread only.

#include "native/bridge/PlenixHostViewPort.h"
#include "native/view/OutputGeometry.h"
#include "native/view/PresentationLayer.h"
#include "native/view/RenderLoop.h"
#include "native/view/SceneTable.h"
#include "native/view/ViewSettings.h"

#include "platform/Executor.h"
#include "platform/Timers.h"

#include <QOpenGLWidget>

#include <memory>
#include <optional>

namespace plenix::platform {
class SerialQueue;
}

namespace plenix::view {

struct PlenixHostViewDriver;

// The renderer as the view drives it; the GL-backed one is made inside the widget's context.
class ViewRenderer : public RenderDriver {
public:
    virtual void configure(const PlenixConfiguration& configuration) = 0;
    virtual void outputCapacityChanged(std::uint8_t state) = 0;
    // Inside paintGL, with the widget's context current.
    virtual void paint() = 0;
};

// What the view is built over; tests hand in a fake clock, a manual render queue and a
// recording renderer. Unset members get the real ones.
struct HostViewServices {
    EnvironmentLookup environment;
    platform::TimerService* timers = nullptr;
    platform::Executor* renderQueue = nullptr;
    std::unique_ptr<ViewRenderer> renderer;
    // Pixels per point; none: the widget's device pixel ratio.
    std::optional<double> scale;
};

class PlenixHostView final : public QOpenGLWidget, public native::PlenixHostViewPort {
public:
    PlenixHostView(QRectF frame, bool privateWindow, HostViewServices services, QWidget* parent = nullptr);
    ~PlenixHostView() override;

    // PlenixHostViewPort
    std::uint64_t plenixHandle() const override { return m_scenes->plenixID(); }
    QWidget* widget() const override { return const_cast<PlenixHostView*>(this); }
    void setMemoryPressureOutput(bool on) override;
    void setHostsEmbeddedPages(bool hosts) override { m_hostsEmbeddedPages = hosts; }
    void startRenderer() override;
    void setCallbacks(native::PlenixHostViewCallbacks callbacks) override { m_callbacks = std::move(callbacks); }
    void setFocusCallbacks(native::PlenixHostViewFocusCallbacks callbacks) override { m_focus = std::move(callbacks); }
    void setActivityCallback(std::function<void(std::uint32_t code)> activity) override { m_activity = std::move(activity); }

    // Answers whether the view can draw; a second call only updates the geometry.
    bool start();
    void requestRender();
    void updateGeometry();
    // Stops drawing for good; every entry point that touches the renderer returns early after.
    void shutdown();

    const ViewSettings& settings() const { return m_settings; }
    SceneTable& scenes() { return *m_scenes; }
    const PlenixConfiguration& configuration() const { return m_geometry.configuration(); }
    const PresentationLayer& presentationLayer() const { return m_layer; }
    bool hostsEmbeddedPages() const { return m_hostsEmbeddedPages; }
    bool privatePlenix() const { return m_privatePlenix; }
    bool deferArtwork() const { return m_deferArtwork; }
    bool closing() const { return m_closing; }
    ViewSize pageSize() const { return m_pageSize; }
    RenderLoop* renderLoop() const { return m_loop.get(); }

    // Activity code of a resize.
    static constexpr std::uint32_t resizedActivity = 107;

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void reportRendering(const std::string& text);
    bool outputVisible() const;
    // The window was shown, hidden or minimised.
    void outputVisibilityChanged();
    void framePresented();
    double backingScale() const;

    HostViewServices m_services;
    ViewSettings m_settings;
    std::unique_ptr<SceneTable> m_scenes;
    OutputGeometry m_geometry;
    PresentationLayer m_layer;
    ViewSize m_pageSize;
    ViewSize m_lastFrameSize;
    bool m_hostsEmbeddedPages = false;
    bool m_privatePlenix = false;
    bool m_deferArtwork = false;
    bool m_closing = false;
    bool m_started = false;

    platform::SteadyClock m_steadyClock;
    std::unique_ptr<platform::TimerService> m_ownTimers;
    std::unique_ptr<QObject> m_timerDriver;
    std::unique_ptr<platform::SerialQueue> m_ownQueue;
    std::unique_ptr<PlenixHostViewDriver> m_driver;
    std::unique_ptr<RenderLoop> m_loop;

    // The frame painted last and the output generation it was drawn for, until it is swapped.
    struct PaintedFrame {
        std::uint64_t sequence = 0;
        std::uint64_t generation = 0;
    };
    std::optional<PaintedFrame> m_painted;

    native::PlenixHostViewCallbacks m_callbacks;
    native::PlenixHostViewFocusCallbacks m_focus;
    std::function<void(std::uint32_t)> m_activity;
};

// The real renderer over the GL widget's context; none when it cannot start.
std::unique_ptr<ViewRenderer> makeGlRenderer(QOpenGLWidget& widget);

} // namespace plenix::view
