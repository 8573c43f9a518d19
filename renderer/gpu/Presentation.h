#pragma once

// The presentation cycle's pure parts: drawable sizes and their reduction on refusal,
// presentation cells, the pointer mapping into page pixels and the page resize tracker.

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>

struct PlenixConfiguration;

namespace plenix::renderer {

inline constexpr std::uint32_t maximumDrawableLength = 16384;
inline constexpr std::uint64_t unlimitedBudget = std::numeric_limits<std::uint64_t>::max();

struct Extent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const Extent&) const = default;
    bool empty() const { return width == 0 || height == 0; }

    // The largest size of the same aspect whose longer side is at most max_axis and whose
    // three drawables fit in budget bytes; 0 × 0 when none does.
    static Extent fit(std::uint32_t width, std::uint32_t height, std::uint32_t max_axis, std::uint64_t budget);

    // Memory of one drawable: rows of width × 4 rounded up to 256 bytes, the whole rounded
    // up to 64 KiB.
    static std::uint64_t drawableBytes(std::uint32_t width, std::uint32_t height);
};

// One drawable output of the renderer (the root layer or the child layer).
struct Output {
    std::uint32_t configured = 0;
    Extent requested;
    Extent fitted;       // 0 × 0: stopped
    Extent surface_size; // 0 × 0 forces the surface to be configured again
    bool refused = false;
    bool limited = false;

    bool stopped() const { return fitted.empty(); }

    // Records a changed request and fits it: by the axis limit alone, and when the surface
    // is not already configured at that size, again within the memory budget.
    void fitRequest(Extent request, std::uint32_t max_axis, std::uint64_t budget);

    // The platform refused a drawable of the fitted size: halve it, or stop the output when
    // it was already refused since the size was last computed or is 1 × 1.
    void refuse();
};

// The byte a presentation cell holds.
enum class Presentation : std::uint8_t {
    Pending = 0,
    Presented = 1,
    NotPresented = 2,
};

// A reference-counted cell that the host answers once. The view sees only the address of
// the byte, so the count lives beside it and the cell is found from the byte's address.
class PresentationCell {
public:
    // A new cell with one reference, for the renderer.
    static PresentationCell* create();
    // The cell whose byte this is.
    static PresentationCell* fromByte(std::uint8_t* byte);

    std::uint8_t* byte() { return reinterpret_cast<std::uint8_t*>(&m_value); }
    Presentation value() const { return static_cast<Presentation>(m_value.load(std::memory_order_acquire)); }

    void retain() { m_references.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one frees the cell.
    void release();

    void complete(bool presented);
    // An unanswered presentation counts as not presented.
    void settleUnanswered();

private:
    PresentationCell() = default;

    std::atomic<std::uint8_t> m_value {0};
    std::atomic<std::uint32_t> m_references {1};
};
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

// Configurations compare field by field, floats by value (so 0 equals -0 and NaN equals nothing).
bool sameConfiguration(const PlenixConfiguration& a, const PlenixConfiguration& b);

// Maps a view point into page pixels of a page placed at origin with scale; none outside it.
std::optional<std::pair<double, double>> mapIntoPage(std::uint32_t width, std::uint32_t height, double origin_x,
    double origin_y, double scale, double point_x, double point_y);

struct PageGeometry {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale = 0;
    std::uint64_t document = 0;

    bool operator==(const PageGeometry&) const = default;
};

// Tracks a page's resize from request to the first copy of the new size; a resize that has
// not completed within 5 s is stalled and gives way to the next request.
struct Resize {
    static constexpr std::uint64_t stallMilliseconds = 5000;

    std::optional<std::uint64_t> stall_since;
    PageGeometry requested;
    PageGeometry applied;
    bool awaiting = false;
    bool stalled = false;

    // True when the caller must now apply the geometry to the page.
    bool request(const PageGeometry& geometry);
    bool isStalled(std::uint64_t now_ms);
};

} // namespace plenix::renderer
