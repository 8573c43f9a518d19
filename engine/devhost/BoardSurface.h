#pragma once

#include "engine/devhost/StandalonePaint.h"
#include "renderer/gpu/GlLayer.h"

#include <QOpenGLWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plenix::view {
class GpuTelemetry;
class GpuTelemetryWriter;
} // namespace plenix::view

namespace plenix::engine::devhost {

// The GL surface the development host's board draws its page on: a plenix renderer of its own
// with a scene of one frame showing the page, fed by the page's paints through `StandalonePaint`
// (a blit into the renderer's texture, waited on with a fence) and drawn into this framebuffer.
class BoardSurface final : public QOpenGLWidget, public StandaloneTarget {
public:
    explicit BoardSurface(QWidget* parent = nullptr);
    ~BoardSurface() override;

    StandalonePaint& paints() { return m_paints; }
    // Copy records go to "gpu-events.csv" in `folder` until the surface goes.
    void startTelemetry(const std::string& folder);
    // The page repaints what was skipped or refused.
    std::function<void()> invalidatePage;
    // The renderer's failure code, 0 while it works.
    std::uint32_t failure() const { return m_failure; }
    bool rendererStarted() const { return m_renderer != nullptr; }
    // Describes the page's texture for a paint; the page's context need not be current.
    AcceleratedPaint describe(std::uint32_t texture, QSize size);

    bool acquire(bool popup, const PlenixPagePaint& paint, PlenixPageAcquired& out) override;
    bool finish(const PlenixSurfaceLease& lease, bool completed) override;
    void skip() override;
    void fail(std::uint32_t code) override;
    void configure(const PlenixConfiguration& page) override;
    void requestRender() override;
    PlenixConfiguration pageViewport() override;
    void advanceViewport() override;
    // The page's size as the renderer waits for it, in points; none before the renderer knows.
    std::optional<QSizeF> viewportSize();
    // The renderer moved on to another page size: the page is to render at `viewportSize`.
    std::function<void()> viewportChanged;
    PaintCopy copy(const AcceleratedPaint& paint, void* target) override;

    // A presentation cell of the frame being drawn, completed at its swap.
    void lend(std::uint8_t* cell);

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

    // The page's id in the board's scene.
    static constexpr std::uint64_t pageID = 1;

private:
    void completeLent(bool presented);
    void submitScene();

    PlenixGlLayer m_layer {};
    PlenixRenderer* m_renderer = nullptr;
    PlenixScene* m_scene = nullptr;
    std::uint64_t m_paintSequence = 0;
    StandalonePaint m_paints;
    std::uint32_t m_failure = 0;
    std::vector<std::uint8_t*> m_lent;
    std::shared_ptr<view::GpuTelemetry> m_telemetry;
    std::unique_ptr<view::GpuTelemetryWriter> m_writer;
};

} // namespace plenix::engine::devhost
