/*
 * Drives the Plenix renderer through its C interface inside a Qt OpenGL widget. A draw request
 * only posts a widget update; when the widget paints, paint() runs the renderer, and the callbacks
 * in the anonymous namespace give it the framebuffer and collect the presentation cells of that
 * frame. Those cells wait in a mutex-guarded record until the widget swaps, or until shutdown
 * completes them as not presented. initialize() must succeed before the renderer is used, and GL
 * work needs the widget's context current. Frame previews are read back either at once or through
 * a fenced pixel buffer.
 */
#include "native/view/PlenixHostView.h"

#include "renderer/gpu/GlLayer.h"

#include "platform/qt/MainQueue.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QPointer>

#include <cstring>
#include <mutex>
#include <vector>

namespace plenix::view {
namespace {

// Function pointers are looked up in whichever context is current at the call, so with none
// current the answer is null for every name.
void* resolveGl(const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context == nullptr ? nullptr : reinterpret_cast<void*>(context->getProcAddress(name));
}

// What the renderer knows of the widget: its context through the GL layer record, and the
// presentation cells it lends for each drawn frame until the frame is swapped.
struct GlHost {
    // The renderer is given the address of this member, and its host pointer leads back to the
    // whole record, so the record must not move while the renderer uses it.
    PlenixGlLayer layer {};
    QOpenGLWidget* widget = nullptr;
    // Guards painting and lent; the other fields are filled in by the GlRenderer constructor,
    // before the renderer exists to call back.
    std::mutex mutex;
    bool painting = false;
    // Each cell in here is still owed one completion and one release; completeLent takes the whole
    // list and settles both.
    std::vector<std::uint8_t*> lent;
    EmbeddedPresenter presentEmbedded;
};

// Asked afresh at each call, because QOpenGLWidget makes a new framebuffer object when it is
// resized and a kept id would go stale.
std::uint32_t hostFramebuffer(void* host)
{
    return static_cast<GlHost*>(host)->widget->defaultFramebufferObject();
}

void hostFramebufferSize(void* host, std::uint32_t* width, std::uint32_t* height)
{
    // Qt gives the widget's size in logical units, so both sides go through the device pixel ratio
    // to become framebuffer pixels.
    const QOpenGLWidget* widget = static_cast<GlHost*>(host)->widget;
    const double ratio = widget->devicePixelRatioF();
    *width = pixels(widget->width(), ratio);
    *height = pixels(widget->height(), ratio);
}

// A drawable is the frame paintGL renders; only a cell lent during a paint is kept, and it
// is completed when that frame is swapped.
bool observePresentation(void* layer, void* /*texture*/, std::uint8_t* cell)
{
    auto* host = static_cast<GlHost*>(static_cast<PlenixGlLayer*>(layer)->host);
    std::lock_guard lock(host->mutex);
    // Outside a paint there is no drawn frame whose swap could complete the cell, so it is
    // released at once and reported as not kept.
    if (!host->painting) {
        plenix_presentation_release(cell);
        return false;
    }
    host->lent.push_back(cell);
    return true;
}

// The root frame of a view with embedded pages: taken only while the widget paints, and
// presented with the widget's swap, when the view places its page views.
bool presentEmbeddedRoot(void* layer, void* /*texture*/, void* /*commandQueue*/, PlenixDisplayedScene* displayed,
    std::uint64_t generation, double contentsScale)
{
    // Wrapped before any test, so the scene is released on every way out, including the early
    // return when no paint is running. If the presenter keeps it, the last holder triggers the
    // release.
    std::shared_ptr<PlenixDisplayedScene> shared(displayed, plenix_displayed_release);
    auto* host = static_cast<GlHost*>(static_cast<PlenixGlLayer*>(layer)->host);
    {
        // The lock covers only the flag check and is let go before the presenter runs, so a
        // presenter that leads back to this mutex does not block on it.
        std::lock_guard lock(host->mutex);
        if (!host->painting)
            return false;
    }
    return host->presentEmbedded && host->presentEmbedded(std::move(shared), generation, contentsScale);
}

// The page operations over the renderer handle.
class GlPageRenderer final : public PageRenderer {
public:
    // Takes a reference to the pointer itself: the page object is built while the handle is still
    // null and must see the value that initialize() stores later.
    explicit GlPageRenderer(PlenixRenderer* const& renderer)
        : m_renderer(renderer)
    {
    }
    bool configurePage(std::uint64_t page, const PlenixConfiguration& configuration, bool ownsPopup) override
    {
        return plenix_configure_page(m_renderer, page, &configuration, ownsPopup);
    }
    void retirePage(std::uint64_t page) override { plenix_retire_page(m_renderer, page); }
    void invalidatePage(std::uint64_t page, bool producerChanged) override
    {
        plenix_invalidate_page(m_renderer, page, producerChanged);
    }
    void beginDocument(std::uint64_t page, std::uint64_t document, bool newDocument) override
    {
        plenix_page_begin_document(m_renderer, page, document, newDocument);
    }
    bool pageProgress(std::uint64_t page, std::uint64_t document, double progress) override
    {
        return plenix_page_progress(m_renderer, page, document, progress);
    }
    bool hasPreview(const PlenixScene* scene, std::uint64_t frame) override
    {
        return plenix_has_preview(m_renderer, scene, frame);
    }
    bool pageComposed(std::uint64_t page) override { return plenix_page_composed(m_renderer, page); }

private:
    PlenixRenderer* const& m_renderer;
};

// A frame preview copied into a pixel buffer behind a fence: the copy is queued at once and the
// bytes are taken only once the fence has signalled, so the main thread never waits for the GPU.
class GlPreviewRead final : public FramePreviewRead {
public:
    // Queues the copy and returns a reader in every case. When the texture has no size or cannot
    // be read through a framebuffer, the reader has no fence, and its first poll() ends with a
    // null image instead of asking the caller to wait.
    static std::unique_ptr<GlPreviewRead> start(QOpenGLContext* context, GLuint texture)
    {
        QOpenGLExtraFunctions* gl = context->extraFunctions();
        GLint width = 0;
        GLint height = 0;
        // The texture arrives as a bare name, so its size has to be asked from GL; level 0 is the
        // full-size image.
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        auto read = std::unique_ptr<GlPreviewRead>(new GlPreviewRead(context));
        if (width <= 0 || height <= 0)
            return read;
        read->m_width = width;
        read->m_height = height;
        read->m_rowBytes = previewRowBytes(std::uint32_t(width));
        GLint previous = 0;
        // The current binding is saved here and put back at the end, so the caller's framebuffer
        // is still the target after the copy.
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        GLuint framebuffer = 0;
        // The pixels are read through a temporary framebuffer because OpenGL ES has no call that
        // reads a texture directly.
        gl->glGenFramebuffers(1, &framebuffer);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            gl->glGenBuffers(1, &read->m_buffer);
            gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, read->m_buffer);
            gl->glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(read->m_rowBytes) * height, nullptr, GL_STREAM_READ);
            gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
            // GL counts the row length in pixels while the buffer is sized in bytes, hence the
            // division by the four bytes of an RGBA pixel. If a row of 100 pixels were padded to
            // 512 bytes, the row length would be 128, and poll() would copy 400 bytes from each
            // row.
            gl->glPixelStorei(GL_PACK_ROW_LENGTH, GLint(read->m_rowBytes / 4));
            // With a pack buffer bound, the last argument is an offset into it, so null means its
            // start and the call can return before the pixels arrive.
            gl->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            // Pack state belongs to the context and outlives this call: readFramePreview sets
            // neither the row length nor the pack buffer and relies on both being zero when it
            // reads straight into an image.
            gl->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            read->m_fence = gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            // poll() tests the fence without the flush flag, so the fence has to be sent to the
            // GPU here or it might never signal.
            gl->glFlush();
        }
        gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        gl->glDeleteFramebuffers(1, &framebuffer);
        return read;
    }
    ~GlPreviewRead() override
    {
        // Deleted with the view's context current, or left to the context's own end.
        if (QOpenGLContext::currentContext() != m_context)
            return;
        QOpenGLExtraFunctions* gl = m_context->extraFunctions();
        if (m_fence != nullptr)
            gl->glDeleteSync(m_fence);
        if (m_buffer != 0)
            gl->glDeleteBuffers(1, &m_buffer);
    }
    // An empty optional means the GPU is still busy and the caller should ask again. A null image
    // means the read is over without a picture: no fence, another context current, a failed wait
    // or a failed mapping.
    std::optional<QImage> poll() override
    {
        if (m_fence == nullptr || QOpenGLContext::currentContext() != m_context)
            return QImage();
        QOpenGLExtraFunctions* gl = m_context->extraFunctions();
        // The zero timeout turns the wait into a plain test of the fence, which keeps the calling
        // thread free.
        const GLenum status = gl->glClientWaitSync(m_fence, 0, 0);
        if (status == GL_TIMEOUT_EXPIRED)
            return std::nullopt;
        if (status == GL_WAIT_FAILED)
            return QImage();
        QImage image(m_width, m_height, QImage::Format_RGBA8888_Premultiplied);
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, m_buffer);
        const auto* bytes = static_cast<const std::uint8_t*>(
            gl->glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(m_rowBytes) * m_height, GL_MAP_READ_BIT));
        if (bytes == nullptr) {
            image = QImage();
        } else {
            // Rows are copied one at a time because the buffer's rows and the image's scan lines
            // may be padded differently; only the bytes that hold pixels are taken.
            for (int row = 0; row < m_height; ++row)
                std::memcpy(image.scanLine(row), bytes + std::size_t(row) * m_rowBytes, std::size_t(m_width) * 4);
            gl->glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        }
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        return image;
    }

private:
    explicit GlPreviewRead(QOpenGLContext* context)
        : m_context(context)
    {
    }

    // Checked against the current context before GL is touched in poll() and the destructor, since
    // a buffer name used in an unrelated context could mean a different object.
    QOpenGLContext* m_context;
    int m_width = 0;
    int m_height = 0;
    std::uint32_t m_rowBytes = 0;
    GLuint m_buffer = 0;
    GLsync m_fence = nullptr;
};

// Owns the renderer handle and the record its callbacks work on. The widget is only borrowed and
// must still exist when this object is destroyed, because the destructor makes its context
// current.
class GlRenderer final : public ViewRenderer {
public:
    GlRenderer(QOpenGLWidget& widget, EmbeddedPresenter presentEmbedded)
        : m_widget(&widget)
    {
        m_host.presentEmbedded = std::move(presentEmbedded);
        m_host.widget = &widget;
        m_host.layer = {resolveGl, hostFramebuffer, hostFramebufferSize, &m_host};
        // The renderer draws only when something changed; a paint Qt asks for on its own (an
        // expose, a grab) must show the last board, so the framebuffer keeps it between paints.
        widget.setUpdateBehavior(QOpenGLWidget::PartialUpdate);
        // The swap is the moment at which lent cells count as presented. The lambda holds a bare
        // this, which is why the connection is stored and cut in the destructor.
        m_swapped = QObject::connect(&widget, &QOpenGLWidget::frameSwapped, &widget, [this] { completeLent(true); });
    }

    ~GlRenderer() override
    {
        // The widget outlives its renderer when the view shuts down first: its later swaps
        // must not reach this one.
        QObject::disconnect(m_swapped);
        // With the signal cut, no swap will reach these cells any more, so they are completed as
        // not presented.
        completeLent(false);
        if (m_renderer == nullptr)
            return;
        // The renderer frees GL objects, so the widget's context must be current.
        m_widget->makeCurrent();
        PlenixRenderer* renderer = m_renderer;
        // A renderer that drain() has already shut down passes on the first attempt without a
        // second shutdown. If every attempt fails, the destroy step is skipped.
        const bool drained = retireRenderer(
            rendererShutdownAttempts, [this, renderer] { return m_drained || plenix_shutdown(renderer); },
            [renderer] { plenix_destroy(renderer); });
        if (!drained)
            qWarning("Plenix renderer did not drain; kept alive instead of destroyed");
        m_widget->doneCurrent();
    }

    // Creates the handle once; a repeat call keeps the existing one and returns true. The embedded
    // callback is handed over only when a presenter was given, so the renderer gets null for a
    // view without one.
    bool initialize()
    {
        if (m_renderer == nullptr)
            m_renderer = plenix_create(&m_host.layer, observePresentation,
                m_host.presentEmbedded ? presentEmbeddedRoot : nullptr);
        return m_renderer != nullptr;
    }

    // The render queue decides that a frame is due; the GL work itself runs in paintGL.
    bool draw() override
    {
        // The widget may be gone by the time the posted job runs, so the job holds a guarded
        // pointer that turns null. The result says only that an update was posted, not that a
        // frame was drawn.
        QPointer<QOpenGLWidget> widget = m_widget;
        platform::MainQueue::post([widget] {
            if (widget)
                widget->update();
        });
        return true;
    }
    bool needsService() override { return plenix_needs_service(m_renderer); }
    PlenixStatistics statistics() override { return plenix_statistics(m_renderer); }
    void configure(const PlenixConfiguration& configuration) override { plenix_configure(m_renderer, &configuration); }
    void outputCapacityChanged(std::uint8_t state) override { plenix_output_capacity_changed(m_renderer, state); }

    PlenixSceneStatus submitScene(PlenixScene* scene, PlenixConfiguration& configuration) override
    {
        return plenix_scene_submit(m_renderer, scene, &configuration);
    }
    void focusSubmit(PlenixScene* scene, std::uint64_t frame, std::uint64_t page,
        const PlenixConfiguration& configuration) override
    {
        plenix_focus_submit(m_renderer, scene, frame, page, &configuration);
    }
    void setHeaderSkin(std::uint32_t width, std::uint32_t height, const PlenixSkinMetrics& metrics,
        std::span<const std::uint8_t> pixels, double scale) override
    {
        plenix_set_header_skin(m_renderer, width, height, &metrics, pixels.empty() ? nullptr : pixels.data(), scale);
    }
    void setCaption(std::uint64_t plenix, std::uint64_t frame, std::uint32_t width, std::uint32_t height,
        const PlenixCaptionMetrics& metrics, std::span<const std::uint8_t> pixels, std::span<const float> cuts,
        double scale) override
    {
        // Pixels and cuts are each passed as null when empty, independently of one another, and
        // the number of cuts goes last, after the scale.
        plenix_set_caption(m_renderer, plenix, frame, width, height, &metrics, pixels.empty() ? nullptr : pixels.data(),
            cuts.empty() ? nullptr : cuts.data(), scale, cuts.size());
    }
    void setHeaderState(std::uint64_t plenix, std::uint64_t frame, const PlenixHeaderState& state) override
    {
        plenix_set_header_state(m_renderer, plenix, frame, &state);
    }
    void setResizeGrip(std::uint64_t plenix, std::uint64_t frame, std::uint32_t corner, bool reducedMotion) override
    {
        plenix_set_resize_grip(m_renderer, plenix, frame, corner, reducedMotion);
    }
    bool focusTravelling() override { return plenix_focus_travelling(m_renderer); }
    void focusTravel(PlenixScene* scene, std::uint64_t frame, bool entering, bool direct, std::uint64_t sequence,
        std::uint32_t fps, std::uint64_t child, double headerHeight, double viewWidth, double viewHeight) override
    {
        plenix_focus_travel(m_renderer, scene, frame, entering, direct, sequence, fps, child, headerHeight, viewWidth,
            viewHeight);
    }
    void cancelFocusTravel() override { plenix_cancel_focus_travel(m_renderer); }
    void focusNativeSurface(std::uint64_t page) override { plenix_focus_native_surface(m_renderer, page); }
    bool pageComposed(std::uint64_t page) override { return plenix_page_composed(m_renderer, page); }

    bool hasPreview(const PlenixScene* scene, std::uint64_t frame) override
    {
        return plenix_has_preview(m_renderer, scene, frame);
    }
    // Reads the preview in one go: glReadPixels into client memory returns only when the pixels
    // are there, so the caller waits for the GPU. beginFramePreviewRead starts from the same kind
    // of texture without that wait. A missing preview, context or size gives a null image.
    QImage readFramePreview(const PlenixScene* scene, std::uint64_t frame) override
    {
        void* handle = plenix_copy_frame_preview(m_renderer, scene, frame);
        QOpenGLContext* context = QOpenGLContext::currentContext();
        if (handle == nullptr || context == nullptr)
            return {};
        // The handle is a GL texture name carried in a pointer, not an address to follow.
        const auto texture = GLuint(reinterpret_cast<std::uintptr_t>(handle));
        QOpenGLExtraFunctions* gl = context->extraFunctions();
        GLint width = 0;
        GLint height = 0;
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        if (width <= 0 || height <= 0)
            return {};
        GLint previous = 0;
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        GLuint framebuffer = 0;
        gl->glGenFramebuffers(1, &framebuffer);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        QImage image;
        if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            image = QImage(width, height, QImage::Format_RGBA8888_Premultiplied);
            // An RGBA row and a QImage scan line of this format both take four bytes per pixel, so
            // one read fills the image without gaps: a width of 101 gives 404 bytes in each.
            gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
            gl->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        }
        gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        gl->glDeleteFramebuffers(1, &framebuffer);
        return image;
    }
    // Null here means there was no preview or no current context. A read that started but cannot
    // deliver still returns an object and reports the failure through poll().
    std::unique_ptr<FramePreviewRead> beginFramePreviewRead(const PlenixScene* scene, std::uint64_t frame) override
    {
        void* handle = plenix_copy_frame_preview(m_renderer, scene, frame);
        QOpenGLContext* context = QOpenGLContext::currentContext();
        if (handle == nullptr || context == nullptr)
            return nullptr;
        return GlPreviewRead::start(context, GLuint(reinterpret_cast<std::uintptr_t>(handle)));
    }
    bool bitmapPreview(PlenixScene* scene, std::uint64_t frame, std::uint64_t page, std::uint32_t width,
        std::uint32_t height, std::span<const std::uint8_t> pixels, double logicalWidth, double logicalHeight) override
    {
        return plenix_bitmap_preview(m_renderer, scene, frame, page, width, height, pixels.data(), pixels.size(),
            logicalWidth, logicalHeight);
    }
    bool previewPending(const PlenixScene* scene, std::uint64_t frame) override
    {
        // The scene alone answers this; the renderer handle plays no part.
        return plenix_scene_preview_pending(scene, frame);
    }
    bool mediaPreview(PlenixScene* scene, std::uint64_t frame, std::uint32_t width, std::uint32_t height,
        std::span<const std::uint8_t> pixels) override
    {
        return plenix_media_preview(m_renderer, scene, frame, width, height, pixels.data(), pixels.size());
    }
    std::uint32_t thumbnailSize(const PlenixScene* scene, std::uint64_t frame, ViewSize viewport, double scale) override
    {
        return plenix_thumbnail_size(m_renderer, scene, frame, viewport.width, viewport.height, scale, 0);
    }
    bool savedThumbnail(PlenixScene* scene, std::uint64_t frame, std::uint32_t width, std::uint32_t height,
        std::span<const std::uint8_t> pixels, ViewSize viewport) override
    {
        return plenix_saved_thumbnail(m_renderer, scene, frame, width, height, pixels.data(), pixels.size(),
            viewport.width, viewport.height, 0, 0);
    }
    bool capturePage(PlenixScene* scene, std::uint64_t page, std::uint64_t frame) override
    {
        return plenix_capture_page(m_renderer, scene, page, frame);
    }
    bool publishCaptures(std::span<const PlenixScenePair> scenes) override
    {
        return plenix_publish_captures(m_renderer, scenes.data(), std::uint32_t(scenes.size())) > 0;
    }
    // Shuts the renderer down but keeps the handle, which the destructor destroys later. A failed
    // drain can be tried again, while a successful one is remembered in m_drained and makes later
    // calls return at once.
    bool drain() override
    {
        if (m_renderer == nullptr || m_drained)
            return true;
        completeLent(false);
        m_widget->makeCurrent();
        PlenixRenderer* renderer = m_renderer;
        m_drained = retireRenderer(
            rendererShutdownAttempts, [renderer] { return plenix_shutdown(renderer); }, [] {});
        m_widget->doneCurrent();
        return m_drained;
    }

    void paint() override
    {
        {
            // The mutex is held only to flip the flag. The presentation callbacks take it while
            // the frame is drawn, and a std::mutex still held by the painting thread would hang
            // them.
            std::lock_guard lock(m_host.mutex);
            m_host.painting = true;
        }
        // The renderer draws into the widget's framebuffer; a failed draw leaves its fault
        // in the statistics, which the render loop reads.
        plenix_draw(m_renderer);
        std::lock_guard lock(m_host.mutex);
        // Cells lent during the draw stay in the list after the flag drops, because the swap comes
        // later than the paint.
        m_host.painting = false;
    }

    PlenixRenderer* handle() const { return m_renderer; }
    PageRenderer* pages() override { return &m_pages; }

private:
    // Empties the shared list under the lock, then calls the renderer with the lock free. As the
    // swap leaves nothing behind, each cell is completed and released once even if a widget swap
    // and drain() both lead here.
    void completeLent(bool presented)
    {
        std::vector<std::uint8_t*> cells;
        {
            std::lock_guard lock(m_host.mutex);
            cells.swap(m_host.lent);
        }
        for (std::uint8_t* cell : cells) {
            plenix_presentation_complete(cell, presented);
            plenix_presentation_release(cell);
        }
    }

    QOpenGLWidget* m_widget;
    QMetaObject::Connection m_swapped;
    GlHost m_host;
    PlenixRenderer* m_renderer = nullptr;
    GlPageRenderer m_pages {m_renderer};
    bool m_drained = false;
};

} // namespace

// Calls shutdown up to the given number of times, with no pause of its own, and stops at the first
// success. With three attempts and a shutdown that succeeds on the second, shutdown runs twice,
// destroy once, and the result is true. Zero attempts, or failure of them all, gives false without
// running destroy.
bool retireRenderer(int attempts, const std::function<bool()>& shutdown, const std::function<void()>& destroy)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (shutdown()) {
            destroy();
            return true;
        }
    }
    return false;
}

// Returns null when the handle cannot be created; the object is then destroyed, and its destructor
// stops before any GL work because the handle is still null.
std::unique_ptr<ViewRenderer> makeGlRenderer(QOpenGLWidget& widget, EmbeddedPresenter presentEmbedded)
{
    auto renderer = std::make_unique<GlRenderer>(widget, std::move(presentEmbedded));
    if (!renderer->initialize())
        return nullptr;
    return renderer;
}

} // namespace plenix::view
