/*
 * Opens PDF files, renders their pages at a few fixed sizes and decodes still images, on an actor
 * that replies through an executor. The decoding state holds one open document and a cache of its
 * rendered pages, limited by bytes and entry count. A page request rounds its size to a bucket,
 * looks in the cache, and renders and stores on a miss. Opening another document or closing
 * empties that cache, because its keys name only page and bucket, not the document.
 */
#include "app/library/media/MediaDecoder.h"

#include "app/library/media/PDFEncryption.h"

#include <QFile>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace plenix::library {

namespace {

MediaError cancelled()
{
    return MediaError(MediaCancelled {});
}

// Whether the file names an encryption dictionary; an unreadable file counts as one
// that cannot be shown.
bool isEncrypted(const std::filesystem::path& file)
{
    QFile source(QString::fromStdString(file.string()));
    if (!source.open(QIODevice::ReadOnly))
        return true;
    if (source.size() == 0)
        return false;
    // The mapping belongs to source, so the scan must finish before this function returns. When
    // mapping fails, the whole file is read into memory instead.
    const uchar* mapped = source.map(0, source.size());
    if (mapped)
        return declaresEncryption(std::string_view(reinterpret_cast<const char*>(mapped), std::size_t(source.size())));
    const QByteArray bytes = source.readAll();
    return declaresEncryption(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

bool isUsableSide(double side)
{
    return side > 0 && std::isfinite(side);
}

} // namespace

MediaDecoding::MediaDecoding() = default;
MediaDecoding::MediaDecoding(Seams seams)
    : m_seams(std::move(seams))
{
}
MediaDecoding::~MediaDecoding() = default;

// Integer division rounds down: 399 gives bucket 0, 400 gives 1, 1000 gives 2, and 1600 or more
// gives 4.
int MediaDecoding::bucket(int maximumDimension)
{
    return std::clamp(maximumDimension / 400, 0, 4);
}

// Bucket 0 would multiply to a side of 0, so it stands for 200. A request for 1000 falls in bucket
// 2 and is rendered at 800.
int MediaDecoding::bucketSide(int bucket)
{
    return bucket == 0 ? 200 : bucket * 400;
}

// Buckets 0 to 4 take offsets 1 to 5 in a page's block of 8, so keys of different pages never
// meet: page 2 at bucket 4 is 21, page 3 at bucket 0 is 25.
std::int64_t MediaDecoding::pageKey(int pageIndex, int bucket)
{
    return std::int64_t(pageIndex) * 8 + bucket + 1;
}

MediaResult<std::vector<DocumentPageSize>> MediaDecoding::openPDF(const std::filesystem::path& file)
{
    // Held locally until every page has passed, so a failed open leaves the previous document and
    // its cached pages in use.
    auto document = std::make_unique<QPdfDocument>();
    // The engine asks for a password only when the user password is not empty; a document
    // opened without one is still encrypted when its trailer says so.
    if (document->load(QString::fromStdString(file.string())) != QPdfDocument::Error::None || isEncrypted(file))
        return failure(mediaFailure(LibraryRefusal::unreadablePDF));
    const int count = document->pageCount();
    if (count < 1 || count > maximumPages)
        return failure(mediaFailure(LibraryRefusal::unreadablePDF));
    std::vector<DocumentPageSize> sizes;
    sizes.reserve(std::size_t(count));
    for (int index = 0; index < count; ++index) {
        // The engine gives the crop box turned by the page's rotation, and an empty size for
        // a page it cannot load.
        const QSizeF size = document->pagePointSize(index);
        // A default QSizeF is -1 by -1, so a page of 0 by 0 passes here and is refused below for
        // its dimensions.
        if (size == QSizeF())
            return failure(mediaFailure(LibraryRefusal::unreadablePDFPage));
        if (!isUsableSide(size.width()) || !isUsableSide(size.height()))
            return failure(mediaFailure(LibraryRefusal::invalidPDFPageDimensions));
        sizes.push_back({size.width(), size.height()});
    }
    // Cached pages were rendered from the document this one replaces.
    forgetPages();
    m_document = std::move(document);
    return sizes;
}

MediaResult<DecodedImage> MediaDecoding::render(int pageIndex, int side)
{
    if (!m_document || pageIndex < 0 || pageIndex >= m_document->pageCount())
        return failure(mediaFailure(LibraryRefusal::pdfPageUnavailable));
    const QSizeF size = m_document->pagePointSize(pageIndex);
    if (!isUsableSide(size.width()) || !isUsableSide(size.height()))
        return failure(mediaFailure(LibraryRefusal::pdfPageUnavailable));
    // The longer side is scaled to the requested side and both are cut to whole pixels: a 333 ×
    // 1000 page at 400 gives 133 × 400. The lower bound of 1 keeps a very narrow page from an
    // empty bitmap.
    const double scale = side / std::max(size.width(), size.height());
    const int width = std::max(1, int(size.width() * scale));
    const int height = std::max(1, int(size.height() * scale));
    QImage bitmap(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (bitmap.isNull())
        return failure(mediaFailure(LibraryRefusal::pageMemory));
    bitmap.fill(Qt::white);
    // The page is centred at the largest size that fits, its aspect kept.
    const double fit = std::min(height / size.height(), width / size.width());
    // Cutting can make the width the tighter side: in that example 133 / 333 is about 0.3994, so
    // the page is drawn 133 × 399 and sits half a pixel down on the white.
    const QSize drawn(std::max(1, int(std::lround(size.width() * fit))),
        std::max(1, int(std::lround(size.height() * fit))));
    const QImage page = m_document->render(pageIndex, drawn);
    if (page.isNull())
        return failure(mediaFailure(LibraryRefusal::documentRendering));
    QPainter painter(&bitmap);
    painter.drawImage(QPointF((width - drawn.width()) / 2.0, (height - drawn.height()) / 2.0), page);
    // Painting must end before the bitmap is moved out below.
    painter.end();
    return DecodedImage {std::move(bitmap), QSizeF(width, height)};
}

MediaResult<DecodedImage> MediaDecoding::page(int pageIndex, int maximumDimension,
    const platform::CancellationToken& cancel)
{
    if (cancel.isCancelled())
        return failure(cancelled());
    const int chosen = bucket(maximumDimension);
    const std::int64_t key = pageKey(pageIndex, chosen);
    // A hit leaves the order alone: the cache evicts by insertion.
    if (const auto cached = m_cache.find(key); cached != m_cache.end())
        return cached->second.image;
    auto rendered = render(pageIndex, bucketSide(chosen));
    if (!rendered)
        return rendered;
    if (m_seams.rendered)
        m_seams.rendered();
    // Checked again because render takes no token; a page cancelled meanwhile is not stored.
    if (cancel.isCancelled())
        return failure(cancelled());
    store(key, *rendered);
    return rendered;
}

// The key must be absent, as page has just found: emplace would keep the old entry while m_order
// and m_cacheBytes counted a second one. Without a cost seam, a 600 × 800 picture at 4 bytes per
// pixel costs 2400 × 800, or 1,920,000 bytes.
void MediaDecoding::store(std::int64_t key, const DecodedImage& image)
{
    const std::size_t cost = m_seams.cost ? m_seams.cost(image.image)
                                          : std::size_t(image.image.bytesPerLine()) * std::size_t(image.image.height());
    // One page larger than the whole budget still stays, once everything else is gone.
    while ((m_cacheBytes + cost > maximumCacheBytes || m_cache.size() >= maximumCacheEntries) && !m_order.empty()) {
        // m_order lists exactly the cached keys, so this lookup always finds its entry.
        const auto oldest = m_cache.find(m_order.front());
        m_cacheBytes -= oldest->second.cost;
        m_cache.erase(oldest);
        m_order.pop_front();
    }
    m_cache.emplace(key, CachedPage {image, cost});
    m_order.push_back(key);
    m_cacheBytes += cost;
}

// Still images bypass the page cache and need no open document.
MediaResult<DecodedImage> MediaDecoding::image(const std::filesystem::path& file,
    const platform::CancellationToken& cancel) const
{
    return m_images.image(file, cancel);
}

MediaResult<DecodedImage> MediaDecoding::image(const QByteArray& bytes, const platform::CancellationToken& cancel) const
{
    return m_images.image(bytes, cancel);
}

void MediaDecoding::forgetPages()
{
    m_cache.clear();
    m_order.clear();
    m_cacheBytes = 0;
}

// After this, render has no document and refuses pages until a PDF is opened again.
void MediaDecoding::close()
{
    m_document.reset();
    forgetPages();
}

MediaDecoder::MediaDecoder(platform::Executor& replyOn, MediaDecoding::Seams seams)
    : m_replyOn(replyOn)
    , m_actor("local.plenix.media-decoder", std::make_unique<MediaDecoding>(std::move(seams)))
{
}

void MediaDecoder::openPDF(std::filesystem::path file, Reply<std::vector<DocumentPageSize>> reply)
{
    m_actor.async([file = std::move(file)](MediaDecoding& decoding) { return decoding.openPDF(file); }, m_replyOn,
        std::move(reply));
}

void MediaDecoder::page(int pageIndex, int maximumDimension, platform::CancellationToken cancel,
    Reply<DecodedImage> reply)
{
    // The lambda uses no member, so [=] copies the arguments alone and not this.
    m_actor.async([=](MediaDecoding& decoding) { return decoding.page(pageIndex, maximumDimension, cancel); },
        m_replyOn, std::move(reply));
}

void MediaDecoder::image(std::filesystem::path file, platform::CancellationToken cancel, Reply<DecodedImage> reply)
{
    m_actor.async([file = std::move(file), cancel](MediaDecoding& decoding) { return decoding.image(file, cancel); },
        m_replyOn, std::move(reply));
}

void MediaDecoder::image(QByteArray bytes, platform::CancellationToken cancel, Reply<DecodedImage> reply)
{
    m_actor.async([bytes = std::move(bytes), cancel](MediaDecoding& decoding) { return decoding.image(bytes, cancel); },
        m_replyOn, std::move(reply));
}

void MediaDecoder::close()
{
    m_actor.post([](MediaDecoding& decoding) { decoding.close(); });
}

} // namespace plenix::library
