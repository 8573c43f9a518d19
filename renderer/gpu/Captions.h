#pragma once

// Header captions and the header skin. The host lays the texts out and draws them; the
// renderer only keeps the pictures with their metrics, turns them into textures, decides how
// much of each text fits, and places, tints and clips the header controls.

#include "renderer/capi/plenix.h"
#include "renderer/gpu/FrameFades.h"
#include "renderer/gpu/Geometry.h"
#include "renderer/gpu/Gpu.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace plenix::renderer {

// A frame caption is keyed by plenix and frame; the one header skin has a key of its own.
struct CaptionKey {
    enum class Kind : std::uint8_t { Frame = 0, Skin = 1 };
    Kind kind = Kind::Frame;
    std::uint64_t plenix = 0;
    std::uint64_t frame = 0;

    static CaptionKey skin() { return {Kind::Skin, 0, 0}; }
    static CaptionKey of(std::uint64_t plenix, std::uint64_t frame) { return {Kind::Frame, plenix, frame}; }
    bool operator==(const CaptionKey& other) const
    {
        return kind == other.kind && (kind == Kind::Skin || (plenix == other.plenix && frame == other.frame));
    }
    bool operator<(const CaptionKey& other) const
    {
        if (kind != other.kind)
            return kind < other.kind;
        if (kind == Kind::Skin)
            return false;
        return plenix != other.plenix ? plenix < other.plenix : frame < other.frame;
    }
};

using CaptionMetrics = PlenixCaptionMetrics;
using SkinMetrics = PlenixSkinMetrics;
using HeaderState = PlenixHeaderState;
static_assert(sizeof(CaptionMetrics) == 24);
static_assert(sizeof(SkinMetrics) == 120);
static_assert(sizeof(HeaderState) == 20);

// A picture as the host made it; never changed once made.
struct CaptionImage {
    std::vector<std::byte> pixels; // BGRA rows of width × 4 bytes
    std::vector<float> cuts;
    std::variant<CaptionMetrics, SkinMetrics> metrics;
    double scale = 1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool skin() const { return std::holds_alternative<SkinMetrics>(metrics); }
    // Height in points of one of the caption's three text rows.
    double row_height() const { return height / scale / 3; }
};

using CaptionSet = std::map<CaptionKey, std::shared_ptr<const CaptionImage>>;
using HeaderStates = std::map<CaptionKey, HeaderState>;

inline constexpr std::size_t captionCeiling = 64;

bool sameHeaderState(const HeaderState& a, const HeaderState& b);

// Validated copies of what the three C functions hand in; none when the call is to be ignored.
std::optional<CaptionImage> makeCaption(std::uint32_t width, std::uint32_t height, const CaptionMetrics& metrics,
    const std::uint8_t* pixels, const float* cuts, double scale, std::size_t cut_count);
std::optional<CaptionImage> makeSkin(std::uint32_t width, std::uint32_t height, const SkinMetrics& metrics,
    const std::uint8_t* pixels, double scale);

// A caption picture made into a texture.
struct CaptionTexture {
    std::shared_ptr<const CaptionImage> image;
    std::shared_ptr<gpu::BindGroup> binding;
    std::uint64_t bytes = 0;
};

// The draw's textures of the published caption set.
struct CaptionCache {
    std::map<CaptionKey, std::shared_ptr<CaptionTexture>> textures;
    std::vector<std::shared_ptr<CaptionTexture>> retired;
    std::shared_ptr<const CaptionSet> synced;
    std::uint64_t uploads = 0;
};

// What the caption drawing appends to: the composition's lists and its target.
struct CaptionLists {
    std::vector<QuadVertex>& vertices;
    std::vector<DrawItem>& items;
    const PlenixConfiguration& configuration;
};

struct SourceRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct ItemRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool empty() const { return begin >= end; }
};

// One textured quad of a picture: source in picture points, destination in view points.
void sprite(const CaptionImage& image, const gpu::BindGroup* binding, const SourceRect& source,
    const scene::Rect& destination, CaptionLists& lists, double alpha);

// The caption line at `origin`: favicon, title crossfading with the address as `reveal` rises.
// Answers the items appended after the favicon's.
ItemRange draw_caption(const CaptionTexture& caption, double x0, double y0, CaptionLists& lists, double available,
    double controls_width, double reveal, double alpha, double title_reserve);

// The header controls over the header rectangle; answers the width they claim at its right end.
double draw_controls(const CaptionTexture& skin, const scene::Rect& header, const CaptionMetrics& metrics,
    const HeaderState& state, FrameFades& fades, std::uint64_t fade_key, CaptionLists& lists, double now);

// The shimmer that runs over the caption's items while the page loads.
ShapeInstance shimmer_mask(std::span<const DrawItem> items, float phase, float strength);

} // namespace plenix::renderer
