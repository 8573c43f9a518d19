#pragma once

// The records one composition hands the pipeline, and the appenders that turn rectangles,
// strokes, connector curves, loading edges and page images into them. Positions are view
// points (origin top-left, y down); the configuration gives the output's pixel size and scale.

#include "renderer/capi/plenix.h"
#include "renderer/gpu/FocusTravel.h"
#include "renderer/gpu/FrameFades.h"
#include "renderer/gpu/Gpu.h"
#include "renderer/gpu/Ownership.h"
#include "renderer/gpu/Shader.h"
#include "renderer/scene/Rect.h"
#include "renderer/scene/Snapshot.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace plenix::renderer {

using gpu::QuadVertex;
using gpu::ShapeInstance;

// One quad's texture and scissor; quad k of a composition is vertices 6k … 6k+5, and its shape
// is ShapeInstance k + 1.
struct DrawItem {
    const gpu::BindGroup* binding = nullptr;
    gpu::PixelRect clip;
    gpu::BindingFacts facts; // of `binding`, when the composition has them
};

// Shape 0 is the stroke record of the connector draw call.
inline constexpr ShapeInstance strokeShape {{0, 0, 0, 0}, {0, 0, 0, 6}};

void append_quad(std::vector<QuadVertex>& vertices, const scene::Rect& rect, const Color& color,
    const PlenixConfiguration& configuration);

// The lists of one composition and the clip and placeholder texture its masked shapes use.
struct Composition {
    std::vector<QuadVertex>& vertices;
    std::vector<ShapeInstance>& shapes;
    std::vector<DrawItem>& items;
    const PlenixConfiguration& configuration;
    const gpu::BindGroup* placeholder = nullptr;
    gpu::PixelRect clip;

    // A rounded rectangle of radius a, ring b and soft edge c (points), or the given shape.
    void rounded(const scene::Rect& rect, const Color& color, const std::optional<ShapeInstance>& shape, double a,
        double b, double c);
    // Makes ShapeInstance item + 1 exist, filling with plain records.
    void growShapes();
};

using Direction = std::array<double, 2>;

struct Joint {
    std::optional<Direction> start;
    std::optional<Direction> end;
};

void append_stroke(std::vector<QuadVertex>& vertices, const Joint& joint, const PlenixConfiguration& configuration,
    const Color& color, double x0, double y0, double x1, double y1);

// How many stroke segments each of n connectors may use, and how many of them its arrowhead takes.
struct ConnectorBudget {
    std::uint64_t segments = 0;
    std::uint64_t curve = 0;
    std::uint64_t arrow = 0;
};
ConnectorBudget connector_budget(std::uint64_t connectors);

// What the connectors' colours fade with.
struct ConnectorFades {
    FrameFades* fades = nullptr;
    double now = 0;
};

// A focus travel seen by the connectors: points mapped about the travelling page, and the
// connector leading to the travelling frame retracting as the travel goes on.
struct ConnectorProjection {
    FocusProjection projection;
    bool map_points = true; // false while the board shows in its plain state
};

void append_connectors(std::vector<QuadVertex>& vertices, std::span<const scene::VisibleConnector> connectors,
    const PlenixConfiguration& configuration, const std::optional<ConnectorProjection>& projection,
    const ConnectorFades& fades);

void append_loading_edge(std::vector<QuadVertex>& vertices, std::vector<DrawItem>& items, const scene::Rect& rect,
    const PlenixConfiguration& configuration, const gpu::BindGroup* placeholder, gpu::PixelRect clip, double progress,
    double alpha);

// Where one owner's latest paint goes: the content origin and the clip size in points, and
// for the popup its offset in page points.
struct PagePlacement {
    double origin_x = 0;
    double origin_y = 0;
    double width = 0;
    double height = 0;
    double popup_x = 0;
    double popup_y = 0;
};

struct OwnerBinding {
    const gpu::BindGroup* binding = nullptr;
    double scale = 1;
};

// Mode 0 the main output, 1 the popup, 2 the page in `slot`.
void append_page(std::vector<QuadVertex>& vertices, std::vector<DrawItem>& items, const PagePlacement& placement,
    const std::array<std::optional<SurfaceLease>, ownerCount>& latest,
    const std::array<std::optional<OwnerBinding>, ownerCount>& bindings, std::uint32_t mode, std::uint8_t slot,
    double zoom, const PlenixConfiguration& configuration);

} // namespace plenix::renderer
