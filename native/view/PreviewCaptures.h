#pragma once

// Previews of the live pages and reads of frame previews, under the view's budgets: at most
// two page captures in flight, none of a page within 0.5 s of its last start, finishes that
// wait at most 250 ms for a capture to land, and at most ten frame reads, each polled by the
// maintenance rather than waited for. Main thread only.

#include "native/bridge/BridgeProtocols.h"
#include "native/view/NativePageState.h"
#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace plenix::view {

// A frame preview being read back from the GPU.
class FramePreviewRead {
public:
    virtual ~FramePreviewRead() = default;
    // None while the GPU still works; then the picture, null when the read failed.
    virtual std::optional<QImage> poll() = 0;
};

// Bytes per row of a read of `width` pixels: 4 per pixel, padded to a multiple of 256.
constexpr std::uint32_t previewRowBytes(std::uint32_t width)
{
    return (width * 4 + 255) / 256 * 256;
}

struct PreviewCaptureHost {
    const platform::Clock* clock = nullptr;
    platform::TimerService* timers = nullptr;
    platform::Executor* mainQueue = nullptr;
    // Closing, or no renderer: nothing is captured or read.
    std::function<bool()> available;
    std::function<NativePageState*(std::uint64_t page)> record;
    std::function<std::shared_ptr<native::PlenixEmbeddedPage>(std::uint64_t page)> page;
    std::function<void(std::uint64_t page)> markPreviewDirty;
    // Hands a page's pixels to the renderer as its frame's preview; whether it took them.
    std::function<bool(const NativePageState& state, std::uint64_t page, std::uint32_t width, std::uint32_t height,
        std::span<const std::uint8_t> pixels, double logicalWidth, double logicalHeight)>
        bitmapPreview;
    // The scene still works on the frame's preview.
    std::function<bool(const NativePageState& state)> previewPending;
    // The page joins the embedded service, so the maintenance lands its capture.
    std::function<void(std::uint64_t page)> serve;
    std::function<void()> requestRender;
    // Starts reading a frame's preview; none when it has none.
    std::function<std::unique_ptr<FramePreviewRead>(std::uint64_t frame, std::uint64_t plenix)> beginRead;
    // Wraps the polls of reads (the GL context made current around them).
    std::function<void(const std::function<void()>&)> withContext;
};

class PreviewCaptures {
public:
    static constexpr std::size_t maximumCaptures = 2;
    static constexpr std::size_t maximumReads = 10;
    static constexpr platform::Duration captureSpacing = std::chrono::milliseconds(500);
    static constexpr platform::Duration finishWait = std::chrono::milliseconds(250);
    // Pending reads are looked at again this often, also where no maintenance runs.
    static constexpr platform::Duration readPoll = std::chrono::milliseconds(33);
    static constexpr platform::Duration retakeWait = captureSpacing + finishWait;

    explicit PreviewCaptures(PreviewCaptureHost host);
    ~PreviewCaptures();

    void capture(std::uint64_t page);
    // Runs `then` once the page's preview landed, after 250 ms at most; at once for a page
    // never placed.
    void finish(std::uint64_t page, std::function<void()> then);
    // The maintenance's duty for a served page: lands a capture the scene finished and starts
    // the next one when the page's preview is behind.
    void maintainPage(std::uint64_t page, bool resizing);
    // The page shows new content: a capture taken before it lands still dirty, so a blank first
    // picture is taken again once the spacing allows, and no finish ends on it.
    void contentChanged(std::uint64_t page);
    void forget(std::uint64_t page);
    // Under memory pressure a page is captured only for a waiting finish.
    void setDeferArtwork(bool defer) { m_deferArtwork = defer; }
    bool defersArtwork() const { return m_deferArtwork; }
    // The view closes: reads end without a picture and waiting finishes run.
    void close();

    // A frame whose page's first picture is still to be taken again is read once that picture
    // landed, after `retakeWait` at most.
    bool read(std::uint64_t frame, std::uint64_t plenix, std::function<void(QImage)> completion);
    // Hands finished reads their pictures.
    void pollReads();
    void setReadAvailable(std::function<void()> available) { m_readAvailable = std::move(available); }
    const std::function<void()>& readAvailable() const { return m_readAvailable; }

    std::size_t capturesInFlight() const { return m_embeddedReads; }
    std::size_t readsInFlight() const { return m_reads.size(); }

private:
    struct Capture {
        bool reading = false;
        platform::Instant nextPreviewAt {};
        std::uint64_t contentGeneration = 0;
        std::uint64_t generation = 0;
        // The document whose picture landed last; none yet: all bits set.
        std::uint64_t landedDocument = std::numeric_limits<std::uint64_t>::max();
        // The document's first picture landed and is to be taken again; reads of the frame wait
        // for that picture.
        bool retake = false;
        std::vector<std::function<void()>> afterRetake;
        platform::Timer retakeWait;
        std::function<void()> completion;
        std::uint64_t completionID = 0;
        platform::Timer fallback;
    };
    struct PendingRead {
        std::unique_ptr<FramePreviewRead> read;
        std::function<void(QImage)> completion;
    };

    bool available() const { return m_host.available && m_host.available(); }
    void retaken(Capture& capture);
    void arrived(std::uint64_t page, std::uint64_t document, std::uint64_t generation, std::uint64_t content,
        double logicalWidth, double logicalHeight, std::optional<std::vector<std::uint8_t>> pixels, std::uint32_t width,
        std::uint32_t height);

    PreviewCaptureHost m_host;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::map<std::uint64_t, Capture> m_captures;
    std::size_t m_embeddedReads = 0;
    std::uint64_t m_lastCompletion = 0;
    std::map<std::uint64_t, PendingRead> m_reads;
    std::uint64_t m_lastRead = 0;
    bool m_readDeferred = false;
    bool m_deferArtwork = false;
    platform::Timer m_readPoll;
    std::function<void()> m_readAvailable;
};

} // namespace plenix::view
