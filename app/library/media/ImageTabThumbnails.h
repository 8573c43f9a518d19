#pragma once

// The pictures of image frames' tab previews: at most 12, each at most 512 pixels on the
// longer side, so an image is decoded once while it is in use. Evicts the oldest inserted;
// reading does not refresh. `ImageThumbnailCache` is the state, touched only on the worker's
// queue; `ImageTabThumbnails` is the worker, which posts every result to the caller.

#include "app/library/media/MediaError.h"
#include "app/library/media/MediaPreview.h"
#include "app/library/media/StillImageDecoder.h"
#include "app/library/records/Identity.h"
#include "platform/Actor.h"
#include "platform/Cancellation.h"
#include "platform/Executor.h"

#include <QByteArray>
#include <QImage>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>
#include <variant>

namespace plenix::library {

// Where an image comes from when it must be decoded: the asset's file in a regular
// window's library, or the bytes a private window keeps.
struct ImageOriginal {
    std::variant<std::filesystem::path, QByteArray> value;
};

class ImageThumbnailCache {
public:
    static constexpr std::size_t capacity = 12;
    static constexpr int maximumDimension = 512;

    using Decode = std::function<MediaResult<DecodedImage>(const ImageOriginal&, const platform::CancellationToken&)>;

    // Decodes with a still-image decoder of 512 pixels unless tests hand in their own.
    explicit ImageThumbnailCache(Decode decode = {});

    [[nodiscard]] std::optional<QImage> cachedImage(const AssetIdentity& asset) const;
    [[nodiscard]] MediaResult<QImage> read(const AssetIdentity& asset, const ImageOriginal& original,
        const platform::CancellationToken& cancel);
    void adoptPreview(const MediaPreview& preview, const AssetIdentity& asset);
    void removeAll();

    const std::deque<AssetIdentity>& order() const { return m_order; }

private:
    void insert(QImage picture, const AssetIdentity& asset);

    Decode m_decode;
    std::unordered_map<AssetIdentity, QImage> m_entries;
    std::deque<AssetIdentity> m_order;
};

class ImageTabThumbnails {
public:
    template <class T>
    using Reply = std::move_only_function<void(T)>;

    // Results go to `replyOn` (the main queue in the app), which must outlive the cache.
    explicit ImageTabThumbnails(platform::Executor& replyOn, ImageThumbnailCache::Decode decode = {});

    void cachedImage(AssetIdentity asset, Reply<std::optional<QImage>> reply);
    void read(AssetIdentity asset, ImageOriginal original, platform::CancellationToken cancel,
        Reply<MediaResult<QImage>> reply);
    void adoptPreview(MediaPreview preview, AssetIdentity asset);
    void removeAll();

    platform::SerialQueue& queue() { return m_actor.queue(); }

private:
    platform::Executor& m_replyOn;
    platform::Actor<ImageThumbnailCache> m_actor;
};

} // namespace plenix::library
