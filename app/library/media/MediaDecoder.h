#pragma once

// A media viewer's decoding worker: it opens one PDF document, lists its page sizes, renders
// pages at five fixed sizes into a bounded cache, and decodes still images up to 2048 pixels.
// `MediaDecoding` is the state and its operations, touched only on the worker's queue;
// `MediaDecoder` is the worker, which posts every result to the caller's executor.

#include "app/library/media/DecodedImage.h"
#include "app/library/media/MediaError.h"
#include "app/library/media/StillImageDecoder.h"
#include "platform/Actor.h"
#include "platform/Cancellation.h"
#include "platform/Executor.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QPdfDocument;

namespace plenix::library {

class MediaDecoding {
public:
    static constexpr int maximumPages = 10'000;
    static constexpr std::size_t maximumCacheBytes = 25'165'824;
    static constexpr std::size_t maximumCacheEntries = 256;
    static constexpr int imageDimension = 2048;

    // Points where tests reach in: what a cached page costs, and a call after each render
    // before the cancellation check that follows it.
    struct Seams {
        std::function<std::size_t(const QImage&)> cost;
        std::function<void()> rendered;
    };

    MediaDecoding();
    explicit MediaDecoding(Seams seams);
    ~MediaDecoding();
    MediaDecoding(const MediaDecoding&) = delete;
    MediaDecoding& operator=(const MediaDecoding&) = delete;

    // The buckets of requested sizes: 0 up to 399, then one per 400 pixels, 4 from 1600.
    [[nodiscard]] static int bucket(int maximumDimension);
    [[nodiscard]] static int bucketSide(int bucket);
    [[nodiscard]] static std::int64_t pageKey(int pageIndex, int bucket);

    // Opens the document and gives its display page sizes; a failure keeps what was open.
    [[nodiscard]] MediaResult<std::vector<DocumentPageSize>> openPDF(const std::filesystem::path& file);
    // The page, rendered with its longer side at the bucket's size on white.
    [[nodiscard]] MediaResult<DecodedImage> page(int pageIndex, int maximumDimension,
        const platform::CancellationToken& cancel = {});
    [[nodiscard]] MediaResult<DecodedImage> image(const std::filesystem::path& file,
        const platform::CancellationToken& cancel = {}) const;
    [[nodiscard]] MediaResult<DecodedImage> image(const QByteArray& bytes,
        const platform::CancellationToken& cancel = {}) const;
    void close();

    // The cache as it stands, oldest first.
    const std::deque<std::int64_t>& order() const { return m_order; }
    std::size_t cacheBytes() const { return m_cacheBytes; }
    bool hasDocument() const { return m_document != nullptr; }

private:
    struct CachedPage {
        DecodedImage image;
        std::size_t cost = 0;
    };

    MediaResult<DecodedImage> render(int pageIndex, int side);
    void store(std::int64_t key, const DecodedImage& image);
    void forgetPages();

    Seams m_seams;
    StillImageDecoder m_images {imageDimension};
    std::unique_ptr<QPdfDocument> m_document;
    std::unordered_map<std::int64_t, CachedPage> m_cache;
    std::deque<std::int64_t> m_order;
    std::size_t m_cacheBytes = 0;
};

class MediaDecoder {
public:
    template <class T>
    using Reply = std::move_only_function<void(MediaResult<T>)>;

    // Results go to `replyOn` (the main queue in the app), which must outlive the decoder.
    explicit MediaDecoder(platform::Executor& replyOn, MediaDecoding::Seams seams = {});

    void openPDF(std::filesystem::path file, Reply<std::vector<DocumentPageSize>> reply);
    void page(int pageIndex, int maximumDimension, platform::CancellationToken cancel, Reply<DecodedImage> reply);
    void image(std::filesystem::path file, platform::CancellationToken cancel, Reply<DecodedImage> reply);
    void image(QByteArray bytes, platform::CancellationToken cancel, Reply<DecodedImage> reply);
    // Forgets the document and the cached pages, after the work already asked for.
    void close();

    platform::SerialQueue& queue() { return m_actor.queue(); }

private:
    platform::Executor& m_replyOn;
    platform::Actor<MediaDecoding> m_actor;
};

} // namespace plenix::library
