#include "native/view/PlenixHostView.h"

#include "native/view/GpuTelemetry.h"
#include "native/view/BoardFileDrops.h"
#include "native/view/StartupMoments.h"

#include "platform/Log.h"
#include "platform/qt/MainQueue.h"

#include <QPointer>
#include <QResizeEvent>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>

namespace plenix::view {
namespace {

constexpr const char* fixtureRefused = "Plenix fixture must contain 0–1,000 frames and at most one running page.";
constexpr const char* rendererRefused = "OpenGL plenix could not start. Quit and relaunch.";

} // namespace

// The loop's view of the renderer, which the GL widget makes only once its context exists;
// until then nothing needs drawing.
struct PlenixHostViewDriver final : RenderDriver {
    std::atomic<ViewRenderer*> renderer = nullptr;
    // Set before the render queue first draws.
    std::shared_ptr<GpuTelemetry> telemetry;
    std::uint64_t lastRendered = 0;
    std::uint64_t lastOutstanding = 0;

    bool draw() override
    {
        ViewRenderer* current = renderer.load();
        if (current == nullptr)
            return false;
        if (!telemetry)
            return current->draw();
        const std::uint64_t start = GpuTelemetry::now();
        const bool drew = current->draw();
        const std::uint64_t completed = GpuTelemetry::now();
        const PlenixStatistics after = current->statistics();
        // A draw is recorded when it rendered or changed what the renderer still owes.
        if (after.rendered != lastRendered || after.obligations != lastOutstanding) {
            lastRendered = after.rendered;
            lastOutstanding = after.obligations;
            TelemetryRecord record;
            record.start = start;
            record.completed = completed;
            record.sequence = after.rendered;
            record.generation = after.scene_generation;
            record.bytes = allocatedBytes(after);
            record.kind = std::uint32_t(TelemetryKind::draw);
            record.outcome = after.obligations;
            telemetry->pushRender(record);
        }
        return drew;
    }
    bool needsService() override
    {
        ViewRenderer* current = renderer.load();
        return current != nullptr && current->needsService();
    }
    PlenixStatistics statistics() override
    {
        ViewRenderer* current = renderer.load();
        return current != nullptr ? current->statistics() : PlenixStatistics {};
    }
};

PlenixHostView::PlenixHostView(QRectF frame, bool privateWindow, HostViewServices services, QWidget* parent)
    : QOpenGLWidget(parent)
    , m_services(std::move(services))
{
    setGeometry(frame.toRect());
    // The renderer's backend is OpenGL 3.3 core, drawn with alpha so an embedded layer can
    // leave holes for the pages beneath it.
    QSurfaceFormat surface = format();
    surface.setVersion(3, 3);
    surface.setProfile(QSurfaceFormat::CoreProfile);
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    const ViewSize size {frame.width(), frame.height()};
    m_settings = m_services.settings.madeWith(size);
    m_settings.privateWindow = privateWindow;
    m_geometry.setPageSize(m_settings.pageSize);
    m_geometry.resized(size);
    const ViewSize creationWindow =
        window() != this ? ViewSize {double(window()->width()), double(window()->height())} : size;
    m_scenes = SceneTable::make(m_settings, size, creationWindow);
    m_focusOwner.setPlenix(m_settings.plenixFocus);
    if (!m_services.timers)
        m_services.timers = &m_own.timers();
    if (!m_services.mainQueue)
        m_services.mainQueue = &platform::MainQueue::executor();
    m_geometry.configuration().placement[0] = m_settings.placement.x;
    m_geometry.configuration().placement[1] = m_settings.placement.y;
    m_geometry.configuration().placement[2] = m_settings.placement.scale;
    bindOperations();
    makeLivePages();
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] { framePresented(); });
    // Hover over headers and corners needs moves without a button.
    setMouseTracking(true);
    new BoardFileDrops(*this, [this] { return &m_callbacks.filesDropped; });
    // Presses give the view focus only where the plenix takes them, never through a child
    // control that takes no focus itself.
    setFocusPolicy(Qt::TabFocus);
    installAccessibility(this, true);
}

PlenixHostView::~PlenixHostView()
{
    installAccessibility(this, false);
    shutdown();
}

double PlenixHostView::backingScale() const
{
    const double scale = m_services.scale.value_or(devicePixelRatioF());
    return scale == 0 ? 1 : scale;
}

void PlenixHostView::reportRendering(const std::string& text)
{
    if (m_callbacks.renderingStatus)
        m_callbacks.renderingStatus(text);
}

void PlenixHostView::startRenderer()
{
    start();
}

void PlenixHostView::startTelemetry()
{
    const std::string& folder = m_settings.telemetryFolder;
    if (folder.empty() || m_settings.privateWindow || !m_settings.root || m_telemetryWriter)
        return;
    m_telemetryWriter =
        std::make_unique<GpuTelemetryWriter>(std::make_shared<GpuTelemetry>(folder), *m_services.timers);
    const auto& telemetry = m_telemetryWriter->telemetry();
    m_driver->telemetry = telemetry;
    if (!m_services.copyStream)
        m_services.copyStream = [telemetry](const TelemetryRecord& record) { telemetry->pushCopy(record); };
}

bool PlenixHostView::start()
{
    if (m_lifecycle.closing())
        return false;
    if (m_lifecycle.started()) {
        updateGeometry();
        return true;
    }
    if (m_settings.sceneDemo && m_scenes->scene() == nullptr) {
        reportRendering(fixtureRefused);
        return false;
    }
    if (!m_services.renderQueue)
        m_services.renderQueue = &m_own.renderQueue();
    m_driver = std::make_unique<PlenixHostViewDriver>();
    if (m_services.renderer)
        m_driver->renderer.store(m_services.renderer.get());
    startTelemetry();
    QPointer<PlenixHostView> self(this);
    m_loop = std::make_unique<RenderLoop>(*m_driver, *m_services.timers, *m_services.renderQueue, [self] {
        // Maintenance is the main thread's; it reports what the draw changed.
        platform::MainQueue::post([self] {
            if (self && !self->m_lifecycle.closing())
                self->update();
        });
    });
    m_lifecycle.start();
    if (m_settings.runsPage)
        m_lifecycle.keepMaintenance(
            m_services.timers->every(std::chrono::nanoseconds(1'000'000'000 / 30), *m_services.mainQueue, [self] {
                if (self)
                    self->maintain();
            }));
    // A widget shown before the start has its context already; otherwise the renderer is
    // made when the context is.
    if (!m_services.renderer && isValid()) {
        makeCurrent();
        createGlRenderer();
        doneCurrent();
    }
    updateGeometry();
    requestRender();
    return true;
}

void PlenixHostView::setBackdrop(QImage picture)
{
    m_backdrop.set(std::move(picture));
    if (m_lifecycle.closing() || !m_services.renderer)
        return;
    // The renderer draws only when something changed; the backdrop is such a change.
    m_services.renderer->configure(m_geometry.configuration());
    requestRender();
}

void PlenixHostView::requestRender()
{
    if (m_loop && !m_lifecycle.closing())
        m_loop->requestRender();
}

void PlenixHostView::setMemoryPressureOutput(bool on)
{
    m_captures->setDeferArtwork(on);
    if (!m_lifecycle.running() || !m_services.renderer)
        return;
    m_services.renderer->outputCapacityChanged(on ? 1 : 0);
    requestRender();
}

void PlenixHostView::updateGeometry()
{
    if (!m_lifecycle.running())
        return;
    const ViewSize bounds {double(width()), double(height())};
    if (!m_settings.fixedPageSize) {
        m_geometry.setPageSize({std::max(bounds.width, 1.0), std::max(bounds.height, 1.0)});
        plenix_scene_resize_page(m_scenes->scene(), m_geometry.pageSize().width, m_geometry.pageSize().height);
    }
    // A window that is not shown draws into nothing.
    const bool visible = outputVisible();
    m_geometry.update({bounds, backingScale(), visible}, m_geometry.pageSize());
    m_layer.setRequestedGeneration(m_geometry.configuration().output_generation);
    // A scene carries the configuration with its next publication.
    if (m_scenes->scene() != nullptr) {
        scheduleScene();
        return;
    }
    if (m_services.renderer)
        m_services.renderer->configure(m_geometry.configuration());
    requestRender();
}

void PlenixHostView::resizeEvent(QResizeEvent* event)
{
    QOpenGLWidget::resizeEvent(event);
    const ViewSize size {double(event->size().width()), double(event->size().height())};
    if (!m_geometry.resized(size))
        return;
    const double now = std::chrono::duration<double>(m_services.timers->clock().now().time_since_epoch()).count();
    plenix_scene_resize_tab_fit(m_scenes->scene(), false, 0, 0, size.width, size.height, now);
    updateGeometry();
    if (m_activity)
        m_activity(resizedActivity);
}

void PlenixHostView::setScalePreset(double scale, bool offset)
{
    if (scale != 2 && scale != 0.5 && scale != 1)
        return;
    m_settings.fixedPageSize = true;
    if (PlenixScene* scene = m_scenes->scene()) {
        plenix_scene_event(scene, PlenixSceneEventResetCamera, 0, 0, 0, 1);
        plenix_scene_event(scene, PlenixSceneEventZoom, 0, 0, 0, scale);
        if (offset)
            plenix_scene_event(scene, PlenixSceneEventPan, 0, 80, 40, 0);
        scheduleScene();
        return;
    }
    double* placement = m_geometry.configuration().placement;
    placement[0] = offset ? 80 : 0;
    placement[1] = offset ? 40 : 0;
    placement[2] = scale;
    updateGeometry();
}

void PlenixHostView::setPageWidth(std::int32_t width, std::int32_t height)
{
    // Manual frames resize the selected frame instead, through the frame operations.
    if (m_settings.manualFrames)
        return;
    constexpr std::uint64_t pageFrame = 1;
    if (PlenixScene* scene = m_scenes->scene();
        scene != nullptr && !plenix_scene_resize_frame(scene, pageFrame, width, height, 4096 / backingScale()))
        return;
    m_settings.fixedPageSize = true;
    m_geometry.setPageSize({double(width), double(height)});
    updateGeometry();
}

bool PlenixHostView::outputVisible() const
{
    return isVisible() && !window()->isMinimized();
}

void PlenixHostView::outputVisibilityChanged()
{
    if (!m_lifecycle.running() || outputVisible() == m_geometry.wasOutputVisible())
        return;
    if (m_services.renderer)
        m_services.renderer->outputCapacityChanged(2);
    updateGeometry();
    requestRender();
}

void PlenixHostView::showEvent(QShowEvent* event)
{
    QOpenGLWidget::showEvent(event);
    installWindowMonitor();
    outputVisibilityChanged();
}

void PlenixHostView::hideEvent(QHideEvent* event)
{
    QOpenGLWidget::hideEvent(event);
    outputVisibilityChanged();
}

void PlenixHostView::changeEvent(QEvent* event)
{
    QOpenGLWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        outputVisibilityChanged();
    // Moved into a window: the bridge attaches the page it shows.
    if (event->type() == QEvent::ParentChange && parentWidget() != nullptr && m_callbacks.attachBrowser)
        m_callbacks.attachBrowser();
}

void PlenixHostView::initializeGL()
{
    if (m_lifecycle.started())
        createGlRenderer();
}

void PlenixHostView::createGlRenderer()
{
    if (m_lifecycle.closing() || m_services.renderer)
        return;
    EmbeddedPresenter presenter;
    if (hostsEmbeddedPages())
        presenter = [this](std::shared_ptr<PlenixDisplayedScene> displayed, std::uint64_t generation, double scale) {
            return presentEmbeddedRoot(std::move(displayed), generation, scale);
        };
    m_services.renderer = makeGlRenderer(*this, std::move(presenter));
    if (!m_services.renderer) {
        reportRendering(rendererRefused);
        StartupMoments::boardUnavailable();
        return;
    }
    m_services.renderer->configure(m_geometry.configuration());
    m_driver->renderer.store(m_services.renderer.get());
    scheduleScene();
    requestRender();
}

void PlenixHostView::paintGL()
{
    if (m_lifecycle.closing() || !m_services.renderer)
        return;
    m_frames.drop();
    const std::uint64_t rendered = m_services.renderer->statistics().rendered;
    m_services.renderer->paint();
    // Qt also paints the view on its own (an expose, a clear widget above it changing). Such a
    // paint can take the loop's pending draw and leave fades moving, a caption fading in, while
    // the loop sleeps; the loop is woken to carry them on.
    if (m_loop && m_loop->idle() && m_services.renderer->needsService())
        requestRender();
    // Only a new board needs the backdrop beneath it; a kept framebuffer has it already.
    if (!m_backdrop.empty() && m_services.renderer->statistics().rendered != rendered) {
        const double scale = devicePixelRatioF();
        m_backdrop.drawUnder(defaultFramebufferObject(), int(std::lround(width() * scale)),
            int(std::lround(height() * scale)));
    }
    // The draw's upkeep finishes pictures (media previews, captures, thumbnails); they become
    // their frames' previews only once published into the scenes, which then go out again.
    const std::vector<PlenixScenePair> scenes = m_scenes->pairs();
    if (!scenes.empty() && m_services.renderer->publishCaptures(scenes))
        scheduleScene();
    // A view with embedded pages presents only the root frames the renderer handed over.
    if (!hostsEmbeddedPages())
        m_frames.painted({m_layer.submit(), m_geometry.configuration().output_generation, nullptr, 0});
}

bool PlenixHostView::presentEmbeddedRoot(std::shared_ptr<PlenixDisplayedScene> displayed, std::uint64_t generation,
    double scale)
{
    if (m_lifecycle.closing())
        return false;
    m_frames.painted({m_layer.submit(), generation, std::move(displayed), scale});
    return true;
}

void PlenixHostView::framePresented()
{
    const std::optional<PaintedFrame> taken = m_frames.take();
    if (!taken)
        return;
    const PaintedFrame& frame = *taken;
    bool placed = false;
    bool pagePixels = false;
    const Presented presented =
        m_layer.present(frame.sequence, frame.generation, window() != nullptr, [this, &frame, &placed, &pagePixels] {
            // The page views move with the board frame in the same turn, or the frame does not count
            // as shown and they stay where they were.
            // A directory of another owner places its page views itself.
            if (frame.displayed && hostsEmbeddedPages() && m_pages == this) {
                m_live->display().setPlenix(m_scenes->plenixID());
                const std::shared_ptr<const DisplayedPlacements> placements = placementsOf(frame.displayed.get());
                if (!m_live->present(placements, boardFrames()))
                    return false;
                placed = true;
                pagePixels = placements
                    && std::any_of(placements->pages.begin(), placements->pages.end(),
                        [](const EmbeddedPlacement& page) { return page.generation != 0; });
            }
            m_frames.shown(frame);
            return true;
        });
    if (placed)
        m_live->presented(presented == Presented::yes);
    if (presented == Presented::yes) {
        StartupMoments::framePresented(pagePixels, m_settings.startupMoments);
        reportCameraRest(frame.displayed.get());
        watchImageDrop(frame.displayed.get());
        m_hits.windowPresented();
        // The branch's landing is on screen: its presentation is over.
        if (m_tidy->presentingBranch() && m_tidy->branchLanding())
            m_tidy->finishBranchPresentation();
    }
}

void PlenixHostView::watchImageDrop(const PlenixDisplayedScene* displayed)
{
    const PlenixScene* scene = m_scenes->scene();
    if (!scene || !displayed)
        return;
    const double now = std::chrono::duration<double>(m_services.timers->clock().now().time_since_epoch()).count();
    const std::uint64_t plenix = m_scenes->plenixID();
    m_imageDrop.presented(
        now, plenix, [this, plenix](std::uint64_t frame) { return hasPreview(frame, plenix); },
        plenix_scene_status(scene).revision, plenix_displayed_plenix(displayed), plenix_displayed_revision(displayed));
}

void PlenixHostView::reportCameraRest(const PlenixDisplayedScene* displayed)
{
    std::optional<CameraRest::Shown> shown;
    if (displayed)
        shown = CameraRest::Shown {plenix_displayed_plenix(displayed), plenix_displayed_revision(displayed)};
    if (const auto line = m_cameraRest.presented(shown)) {
        static const platform::Log log("local.plenix.browser", "Host");
        log.debug(*line);
    }
}

bool PlenixHostView::event(QEvent* event)
{
    // Control-A selects every frame while the plenix holds the keyboard, before any menu's shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_A && heldModifiers(key->modifiers()) == Qt::ControlModifier && m_focusOwner.plenix()
            && m_travel.frame() == 0 && m_settings.manualFrames && hasFocus()) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::WindowDeactivate && !m_lifecycle.closing())
        windowResignedKey();
    return QOpenGLWidget::event(event);
}

void PlenixHostView::shutdown()
{
    if (m_lifecycle.closing())
        return;
    // Nothing is solved, planned or applied once the view closes.
    m_tidy->shutdown();
    const PlenixConfiguration configuration = m_geometry.configuration();
    m_lifecycle.close();
    m_live->setClosing();
    m_captures->close();
    m_windowMonitor.reset();
    m_publication.cancel();
    if (m_loop)
        m_loop->shutdown();
    // The render queue finishes what it holds before the renderer goes.
    m_own.endRenderQueue();
    if (m_driver)
        m_driver->renderer.store(nullptr);
    const bool drained = !m_services.renderer || m_services.renderer->drain();
    writeSummaryFiles(configuration, drained);
    // The last rows and the metadata are written before the shutdown completes.
    if (m_telemetryWriter)
        m_telemetryWriter->stop();
    if (isValid()) {
        makeCurrent();
        m_backdrop.releaseGl();
        doneCurrent();
    }
    m_services.renderer.reset();
}

} // namespace plenix::view
