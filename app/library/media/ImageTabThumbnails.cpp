/*
 * Keeps decoded pictures per asset and answers for them asynchronously. The worker class turns
 * each call into a job on its actor, which owns the cache; lookups and reads send their result
 * back through the reply executor, while adopting a preview and clearing send none. Inside the
 * cache a read decodes only on a miss, and reads and previews enter through one insertion, which
 * keeps the map and the order queue holding the same assets.
 */
#include "app/library/media/ImageTabThumbnails.h"

namespace plenix::library {

namespace {

MediaResult<DecodedImage> decodeWithin512(const ImageOriginal& original, const platform::CancellationToken& cancel)
{
    const StillImageDecoder decoder {ImageThumbnailCache::maximumDimension};
    // The visit picks the decoder's overload by what the original holds, a file path or bytes.
    return std::visit([&](const auto& source) { return decoder.image(source, cancel); }, original.value);
}

} // namespace

// Calling an empty std::function throws, so one is replaced here and read can call m_decode
// unchecked.
ImageThumbnailCache::ImageThumbnailCache(Decode decode)
    : m_decode(decode ? std::move(decode) : Decode(decodeWithin512))
{
}

std::optional<QImage> ImageThumbnailCache::cachedImage(const AssetIdentity& asset) const
{
    if (const auto found = m_entries.find(asset); found != m_entries.end())
        return found->second;
    return std::nullopt;
}

MediaResult<QImage> ImageThumbnailCache::read(const AssetIdentity& asset, const ImageOriginal& original,
    const platform::CancellationToken& cancel)
{
    // Checked before the lookup, so a cancelled read fails even when its picture is cached.
    if (cancel.isCancelled())
        return failure(MediaError(MediaCancelled {}));
    if (auto cached = cachedImage(asset))
        return *std::move(cached);
    auto decoded = m_decode(original, cancel);
    if (!decoded)
        return failure(decoded.error());
    // A read cancelled while it decoded never fills the cache.
    if (cancel.isCancelled())
        return failure(MediaError(MediaCancelled {}));
    insert(decoded->image, asset);
    return decoded->image;
}

// The asset must not be cached yet, as both callers make sure: a second entry in m_order would
// outlive the picture its first one evicts. With 12 held, the thirteenth asset displaces the
// first.
void ImageThumbnailCache::insert(QImage picture, const AssetIdentity& asset)
{
    if (m_order.size() >= capacity) {
        m_entries.erase(m_order.front());
        m_order.pop_front();
    }
    m_order.push_back(asset);
    m_entries.insert_or_assign(asset, std::move(picture));
}

void ImageThumbnailCache::adoptPreview(const MediaPreview& preview, const AssetIdentity& asset)
{
    if (m_entries.contains(asset))
        return;
    // A null picture is left out, or later reads would take it for a hit and not decode.
    QImage picture = preview.image();
    if (!picture.isNull())
        insert(std::move(picture), asset);
}

void ImageThumbnailCache::removeAll()
{
    m_entries.clear();
    m_order.clear();
}

ImageTabThumbnails::ImageTabThumbnails(platform::Executor& replyOn, ImageThumbnailCache::Decode decode)
    : m_replyOn(replyOn)
    , m_actor("local.plenix.image-tab-thumbnails", std::make_unique<ImageThumbnailCache>(std::move(decode)))
{
}

void ImageTabThumbnails::cachedImage(AssetIdentity asset, Reply<std::optional<QImage>> reply)
{
    m_actor.async([asset](ImageThumbnailCache& cache) { return cache.cachedImage(asset); }, m_replyOn,
        std::move(reply));
}

void ImageTabThumbnails::read(AssetIdentity asset, ImageOriginal original, platform::CancellationToken cancel,
    Reply<MediaResult<QImage>> reply)
{
    m_actor.async([asset, original = std::move(original), cancel](
                      ImageThumbnailCache& cache) { return cache.read(asset, original, cancel); },
        m_replyOn, std::move(reply));
}

void ImageTabThumbnails::adoptPreview(MediaPreview preview, AssetIdentity asset)
{
    m_actor.post(
        [preview = std::move(preview), asset](ImageThumbnailCache& cache) { cache.adoptPreview(preview, asset); });
}

void ImageTabThumbnails::removeAll()
{
    m_actor.post([](ImageThumbnailCache& cache) { cache.removeAll(); });
}

} // namespace plenix::library
