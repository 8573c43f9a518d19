#pragma once

#include <QImage>
#include <QSizeF>

namespace plenix::library {

// A decoded picture. The intrinsic size is in pixels for PDF pages and rasters (turned by
// the image's orientation) and in the document's own units for SVG.
struct DecodedImage {
    QImage image;
    QSizeF intrinsicSize;
};

// A PDF page's display size in points, after its crop box and rotation.
struct DocumentPageSize {
    double width = 0;
    double height = 0;

    friend bool operator==(const DocumentPageSize&, const DocumentPageSize&) = default;
};

} // namespace plenix::library
