/*
 * Shows one page on a board inside a `QOpenGLWidget`, joining a page that renders into its own
 * textures to a renderer that draws the board. The page's paints are described, given storage
 * through `acquire`, copied on the GPU and handed back through `finish`. `paintGL` then draws the
 * board, and the widget's swap completes the presentation cells that were lent during drawing.
 * Work refused for lack of storage is retried through another draw, which asks the page to paint
 * again. The renderer exists only from `initializeGL` on, so the methods that use it check for it
 * first.
 */
#include "engine/devhost/BoardSurface.h"

#include "native/view/GpuTelemetry.h"
#include "platform/qt/BootTimers.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QSurfaceFormat>

#include <cmath>
#include <cstdio>
#include <utility>

namespace plenix::engine::devhost {
namespace {

constexpr GLenum timestampQuery = 0x8E28;   // GL_TIMESTAMP
constexpr GLenum queryCounterBits = 0x8864; // GL_QUERY_COUNTER_BITS
// An upper limit of five seconds, so a stalled driver cannot block `copy` for good.
constexpr GLuint64 copyWaitNanoseconds = 5'000'000'000;

using QueryCounter = void (*)(GLuint, GLenum);
using QueryResult = void (*)(GLuint, GLenum, GLuint64*);

// Function lookup needs a current context. Without one the answer is null.
void* resolveGl(const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context == nullptr ? nullptr : reinterpret_cast<void*>(context->getProcAddress(name));
}

// Rounds to the nearest pixel, so 101 points at a ratio of 1.5 give 152. Negative sizes become 0
// before the cast, which would otherwise turn them into huge unsigned values.
std::uint32_t pixels(int points, double ratio)
{
    return std::uint32_t(std::max(0l, std::lround(points * ratio)));
}

// Asked of the widget each time: a `QOpenGLWidget` draws into a framebuffer object of its own, not
// framebuffer 0, and may replace it on a resize.
std::uint32_t hostFramebuffer(void* host)
{
    return static_cast<BoardSurface*>(host)->defaultFramebufferObject();
}

void hostFramebufferSize(void* host, std::uint32_t* width, std::uint32_t* height)
{
    const auto* widget = static_cast<BoardSurface*>(host);
    *width = pixels(widget->width(), widget->devicePixelRatioF());
    *height = pixels(widget->height(), widget->devicePixelRatioF());
}

// A drawn frame is presented with the widget's swap, which completes its cell.
bool observePresentation(void* layer, void*, std::uint8_t* cell)
{
    // The cell is kept, not completed, because at this point the frame has been drawn but not yet
    // swapped.
    static_cast<BoardSurface*>(static_cast<PlenixGlLayer*>(layer)->host)->lend(cell);
    return true;
}

} // namespace

BoardSurface::BoardSurface(QWidget* parent)
    : QOpenGLWidget(parent)
    , m_paints(*this)
{
    setObjectName("devhost.surface");
    // The renderer's backend is OpenGL 3.3 core, presenting with alpha.
    QSurfaceFormat surface = format();
    // The format has to be set before the widget creates its context, so it belongs in the
    // constructor.
    surface.setVersion(3, 3);
    surface.setProfile(QSurfaceFormat::CoreProfile);
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    // The renderer draws only when something changed; other paints show the last board.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    // The renderer is given this struct's address and the callbacks cast `host` back to the
    // widget, so both must outlive the renderer.
    m_layer = {resolveGl, hostFramebuffer, hostFramebufferSize, this};
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] { completeLent(true); });
}

void BoardSurface::startTelemetry(const std::string& folder)
{
    // Starts at most once. An empty folder leaves telemetry off.
    if (m_writer || folder.empty())
        return;
    m_telemetry = std::make_shared<view::GpuTelemetry>(folder);
    m_writer = std::make_unique<view::GpuTelemetryWriter>(m_telemetry, platform::bootTimers());
    // The callback shares ownership of the telemetry, so a record can be pushed for as long as the
    // callback is held.
    m_paints.setTelemetry(
        [telemetry = m_telemetry](const view::TelemetryRecord& record) { telemetry->pushCopy(record); });
}

BoardSurface::~BoardSurface()
{
    // Disconnected first, so that no later swap reports the remaining cells as presented. They are
    // completed as not presented on the next line.
    disconnect(this, &QOpenGLWidget::frameSwapped, this, nullptr);
    completeLent(false);
    m_paints.setClosing();
    m_paints.setTelemetry(nullptr);
    if (m_writer)
        m_writer->stop();
    // No scene needs freeing here, since `submitScene` makes one only when there is a renderer.
    if (!m_renderer)
        return;
    // The draws and the destruction below make GL calls, and Qt does not make the context current
    // for a destructor.
    makeCurrent();
    // Shutdown may need several passes, so each refusal is followed by a draw. The limit of 200
    // keeps closing from hanging, and the renderer is destroyed after it either way.
    for (int attempt = 0; attempt < 200 && !plenix_shutdown(m_renderer); ++attempt)
        plenix_draw(m_renderer);
    plenix_destroy(m_renderer);
    doneCurrent();
    plenix_scene_destroy(m_scene);
}

void BoardSurface::submitScene()
{
    if (!m_renderer)
        return;
    // The frame's content, inset by 4 points at its sides and bottom, covers the surface.
    if (!m_scene) {
        m_scene = plenix_scene_empty(1);
        // For a surface of 800 by 600 the frame is 808 by 604 at x = -4, so its content spans
        // exactly 0 to 800 and 0 to 600.
        const PlenixRestoredFrame record {1, 1, -4, 0, width() + 8.0, height() + 4.0};
        if (!m_scene || !plenix_scene_restore(m_scene, &record, 1, 0) || !plenix_scene_bind(m_scene, 1, pageID)) {
            std::fprintf(stderr, "plenix-devhost: the board's scene could not be made\n");
            return;
        }
    } else {
        plenix_scene_place(m_scene, 1, -4, 0);
    }
    PlenixConfiguration view {};
    // Bounds are in points and drawable sizes in pixels. The ratio links them, and is read anew
    // because it changes with the screen.
    const double ratio = devicePixelRatioF();
    view.drawable_pixels[0] = pixels(width(), ratio);
    view.drawable_pixels[1] = pixels(height(), ratio);
    view.backing_scale = ratio;
    view.bounds[0] = width();
    view.bounds[1] = height();
    view.placement[2] = 1;
    plenix_scene_submit(m_renderer, m_scene, &view);
    // Submitting does not draw. This schedules the `paintGL` that does.
    update();
}

void BoardSurface::lend(std::uint8_t* cell)
{
    m_lent.push_back(cell);
}

void BoardSurface::completeLent(bool presented)
{
    // The list is emptied before the calls, so a cell lent while they run waits for the next swap.
    // Each cell is completed before its release, since it may not be used after that.
    for (std::uint8_t* cell : std::exchange(m_lent, {})) {
        plenix_presentation_complete(cell, presented);
        plenix_presentation_release(cell);
    }
}

void BoardSurface::initializeGL()
{
    // Qt calls this with the context current, which `resolveGl` relies on. If creation fails the
    // pointer stays null and the other methods do nothing or return empty results.
    m_renderer = plenix_create(&m_layer, observePresentation, nullptr);
    if (!m_renderer) {
        const QSurfaceFormat made = context()->format();
        std::fprintf(stderr, "plenix-devhost: the renderer did not start (OpenGL %d.%d, profile %d)\n",
            made.majorVersion(), made.minorVersion(), int(made.profile()));
        return;
    }
    m_paints.setPage(QSizeF(width(), height()), devicePixelRatioF());
    plenix_promote_surface(m_renderer, pageID);
    plenix_foreground(m_renderer, pageID);
    submitScene();
}

void BoardSurface::resizeGL(int width, int height)
{
    if (!m_renderer)
        return;
    m_paints.setPage(QSizeF(width, height), devicePixelRatioF());
    if (m_scene) {
        // The frame's size is fixed when the scene is restored, and `submitScene` only places an
        // existing scene. Dropping it here makes the next call build one of the new size.
        plenix_scene_destroy(m_scene);
        m_scene = nullptr;
    }
    submitScene();
}

void BoardSurface::paintGL()
{
    if (!m_renderer)
        return;
    if (!plenix_draw(m_renderer))
        std::fprintf(stderr, "plenix-devhost: a draw failed\n");
    // Storage comes with a draw: what was refused before it is asked for again, unless the
    // renderer failed for good.
    if (m_paints.takeNeedsPaint() && m_failure == 0 && invalidatePage)
        QMetaObject::invokeMethod(
            this,
            [this] {
            // Runs from the event loop after `paintGL` has returned, so the page is not asked to
            // paint in the middle of a draw. The callback is checked again because it may have
            // been cleared in between.
            if (invalidatePage)
                invalidatePage();
            },
            Qt::QueuedConnection);
    // Keeps frames coming while the renderer still has work, and lets painting stop once it has
    // none.
    if (plenix_needs_service(m_renderer))
        update();
}

AcceleratedPaint BoardSurface::describe(std::uint32_t texture, QSize size)
{
    AcceleratedPaint paint;
    paint.texture = texture;
    paint.coded = size;
    paint.visible = QRect(QPoint(0, 0), size);
    paint.content = paint.visible;
    paint.source = size;
    // Each frame the page renders is newer than the last.
    paint.captureCounter = ++m_paintSequence;
    // Without a texture or a context, the format and the allocated size keep their defaults. The
    // capture counter has already advanced.
    if (texture == 0 || !context())
        return paint;
    makeCurrent();
    QOpenGLExtraFunctions* gl = context()->extraFunctions();
    GLint bound = 0;
    // The page's renderer may share this context's state, so the texture binding is saved and put
    // back after the queries.
    gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    GLint format = 0;
    GLint width = 0;
    GLint height = 0;
    gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    gl->glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    paint.rgba8 = format == GL_RGBA8;
    // The size the driver reports for the texture, which may differ from the `size` passed in.
    paint.surface = QSize(width, height);
    return paint;
}

bool BoardSurface::acquire(bool popup, const PlenixPagePaint& paint, PlenixPageAcquired& out)
{
    if (m_renderer && plenix_acquire_page(m_renderer, pageID, popup, &paint, &out))
        return true;
    // The next draw gives storage and asks the page again.
    if (m_failure == 0)
        update();
    // False means there is no storage now. After a failure no draw is scheduled, since retrying
    // would repaint without end.
    return false;
}

bool BoardSurface::finish(const PlenixSurfaceLease& lease, bool completed)
{
    return m_renderer && plenix_finish(m_renderer, lease, completed);
}

void BoardSurface::skip()
{
    std::fprintf(stderr, "plenix-devhost: paint skipped\n");
    if (m_renderer)
        plenix_skip(m_renderer);
    // The next draw asks the page for the frame skipped.
    update();
}

void BoardSurface::fail(std::uint32_t code)
{
    // Tested before `m_failure` is set, so only the first failure is printed and its code is the
    // one kept. A non-zero code also stops the retries in `acquire` and `paintGL`.
    if (m_failure == 0)
        std::fprintf(stderr, "plenix-devhost: renderer failed %u\n", unsigned(code));
    m_failure = m_failure == 0 ? code : m_failure;
    if (m_renderer)
        plenix_fail(m_renderer, code);
}

void BoardSurface::configure(const PlenixConfiguration& page)
{
    // The board's one page owns the popup: without popup pixels the renderer hides it.
    if (m_renderer && !plenix_configure_page(m_renderer, pageID, &page, true))
        std::fprintf(stderr, "plenix-devhost: the page's configuration was refused\n");
}

PlenixConfiguration BoardSurface::pageViewport()
{
    return m_renderer ? plenix_page_viewport(m_renderer, pageID) : PlenixConfiguration {};
}

void BoardSurface::advanceViewport()
{
    // Queued, so the work runs later on the widget's thread and not inside the caller. With `this`
    // as context, Qt drops the call if the widget is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
        m_paints.viewportAdvanced();
        // The callback runs only if the renderer did advance the page. The repaint after it is
        // requested in either case.
        if (m_renderer && plenix_advance_page(m_renderer, pageID) && viewportChanged)
            viewportChanged();
        update();
        },
        Qt::QueuedConnection);
}

std::optional<QSizeF> BoardSurface::viewportSize()
{
    if (!m_renderer)
        return std::nullopt;
    const PlenixConfiguration viewport = plenix_page_viewport(m_renderer, pageID);
    // Written as a negated comparison so that NaN is refused along with zero and negative scales,
    // before the division below.
    if (!(viewport.backing_scale > 0) || viewport.page_pixels[0] == 0 || viewport.page_pixels[1] == 0)
        return std::nullopt;
    // Converts pixels to points: 1600 by 1200 at a scale of 2 gives 800 by 600.
    return QSizeF(viewport.page_pixels[0] / viewport.backing_scale, viewport.page_pixels[1] / viewport.backing_scale);
}

void BoardSurface::requestRender()
{
    update();
}

PaintCopy BoardSurface::copy(const AcceleratedPaint& paint, void* target)
{
    PaintCopy result;
    if (!context())
        return result;
    makeCurrent();
    QOpenGLContext& gl = *context();
    QOpenGLExtraFunctions* f = gl.extraFunctions();
    // Both bindings are saved because the copy replaces them, and it can run while other drawing
    // has its own framebuffers bound.
    GLint drawBound = 0;
    GLint readBound = 0;
    f->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBound);
    f->glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBound);
    GLuint framebuffers[2] {};
    f->glGenFramebuffers(2, framebuffers);
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
    f->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, paint.texture, 0);
    f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
    // `target` is not an address to read from. It carries a GL texture name in a pointer's bits.
    const auto targetTexture = GLuint(reinterpret_cast<std::uintptr_t>(target));
    f->glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targetTexture, 0);
    // If either texture cannot be attached, the copy is skipped and `setUp` stays false, but the
    // clean-up at the end still runs.
    result.setUp = f->glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE
        && f->glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (result.setUp) {
        const auto counter = reinterpret_cast<QueryCounter>(gl.getProcAddress("glQueryCounter"));
        const auto queryResult = reinterpret_cast<QueryResult>(gl.getProcAddress("glGetQueryObjectui64v"));
        // Timestamps where the driver has them: a counter of no bits counts nothing.
        GLint bits = 0;
        // A non-null function pointer does not prove support, so the counter's bits are asked for
        // as well.
        if (counter && queryResult && !gl.isOpenGLES())
            f->glGetQueryiv(timestampQuery, queryCounterBits, &bits);
        const bool timed = bits > 0;
        GLuint queries[2] {};
        if (timed) {
            f->glGenQueries(2, queries);
            counter(queries[0], timestampQuery);
        }
        // The page's texture holds its rows bottom up, the renderer's top down.
        const QRect& v = paint.visible;
        const int height = paint.coded.height();
        result.encoded = view::GpuTelemetry::now();
        // With a coded height of 600 and a visible part at y = 10, 100 high, source rows 490 to
        // 590 land on target rows 100 to 0. The reversed target range does the flip, and the
        // visible part starts at the target's corner.
        f->glBlitFramebuffer(v.x(), height - v.y() - v.height(), v.x() + v.width(), height - v.y(), 0, v.height(),
            v.width(), 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        if (timed)
            counter(queries[1], timestampQuery);
        // Placed after the blit and the second timestamp, so once it signals both are done.
        GLsync fence = f->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        result.committed = view::GpuTelemetry::now();
        // The engine may reuse its texture once this returns: wait until the copy completed.
        const GLenum waited =
            fence ? f->glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, copyWaitNanoseconds) : GL_WAIT_FAILED;
        // A timeout or an error leaves `completed` false. The flush bit in the wait matters: an
        // unsent fence might never signal.
        result.completed = waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED;
        result.finished = view::GpuTelemetry::now();
        if (fence)
            f->glDeleteSync(fence);
        if (timed) {
            GLuint64 start = 0;
            GLuint64 end = 0;
            // Reading a query result blocks until it is ready, so it is read only after the fence
            // has signalled. Otherwise both times stay 0.
            if (result.completed) {
                queryResult(queries[0], GL_QUERY_RESULT, &start);
                queryResult(queries[1], GL_QUERY_RESULT, &end);
            }
            result.gpuStartSeconds = double(start) / 1e9;
            result.gpuEndSeconds = double(end) / 1e9;
            f->glDeleteQueries(2, queries);
        }
    }
    // The old bindings return before the deletion, as deleting a bound framebuffer would reset its
    // binding to 0.
    f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawBound));
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readBound));
    f->glDeleteFramebuffers(2, framebuffers);
    return result;
}

} // namespace plenix::engine::devhost
