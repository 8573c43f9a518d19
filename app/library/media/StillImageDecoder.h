#pragma once

// Decodes one still image into a bitmap whose longer side is at most `maximumDimension`:
// a raster of one frame within 100,000,000 pixels and 100,000 pixels a side, or an SVG
// document that the static validator accepts. Keeps no state between calls; runs on the
// worker that calls it.

#include "app/library/media/DecodedImage.h"
#include "app/library/media/MediaError.h"
#include "platform/Cancellation.h"

#include <QByteArray>

#include <cstdint>
#include <filesystem>

class QImageReader;

namespace plenix::library {

struct StillImageDecoder {
    static constexpr std::int64_t maximumAxis = 100'000;
    static constexpr std::int64_t maximumArea = 100'000'000;
    static constexpr std::int64_t maximumSVGBytes = 16'777'216;
    static constexpr std::size_t classifiedBytes = 4096;

    int maximumDimension = 2048;

    [[nodiscard]] MediaResult<DecodedImage> image(const std::filesystem::path& file,
        const platform::CancellationToken& cancel = {}) const;
    [[nodiscard]] MediaResult<DecodedImage> image(const QByteArray& bytes,
        const platform::CancellationToken& cancel = {}) const;

private:
    // Whether the reader holds a raster picture; SVG goes to `svg` even though Qt reads it.
    static bool holdsRaster(QImageReader& reader);
    MediaResult<DecodedImage> raster(QImageReader& reader) const;
    MediaResult<DecodedImage> svg(const QByteArray& bytes) const;
};

} // namespace plenix::library
