#pragma once

// The host's side of captions for the tests: pictures drawn with Qt's text engine in the layout
// the renderer expects (three rows: favicon and title, domain, address suffix, each followed by
// an ellipsis glyph), with the cut positions and metrics measured by the same fonts; and a
// header skin atlas of control glyphs and backgrounds.

#include "renderer/capi/plenix.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace plenix::renderer::testing {

struct CaptionPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale = 1;
    std::vector<std::uint8_t> bgra;
    std::vector<float> cuts;
    PlenixCaptionMetrics metrics {};
};

struct SkinPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale = 1;
    std::vector<std::uint8_t> bgra;
    PlenixSkinMetrics metrics {};
};

// Row height 20 points at `scale` (1 or 2).
CaptionPicture makeCaptionPicture(const QString& title, const QString& domain, const QString& suffix, double scale);
SkinPicture makeHeaderSkin(double scale);

} // namespace plenix::renderer::testing
