#pragma once

// The time-dependent opacities of one output's composition: elements fading in and out,
// a live page fading in over its last preview, loading progress on a spring, the tint of a
// frame revealed from a link and the resize grip moving between frames. Times are seconds
// since the renderer was made; every fade is a smoothstep of 0.12 s per unit of change.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace plenix::renderer {

// A preview texture of the preview cache; fades only keep references to it.
struct CachedImage;

struct Fade {
    static constexpr double secondsPerUnit = 0.12;

    double from = 0;
    double start = 0;
    double duration = 0;
    bool target = false;

    double value(double now) const;
    void retarget(bool goal, double now);
};

// A critically damped spring (ω = 18) from value and velocity towards target, t seconds on.
struct SpringSample {
    double value = 0;
    double velocity = 0;
};
SpringSample dampedSpring(double from, double velocity, double target, double t);

struct PageFadeResult {
    std::uint32_t spring_active = 0;
    float progress = 0;
    float loading_opacity = 0;
    float page_opacity = 0;
    float pulse = 0;
};

struct ResizeGrip {
    std::uint64_t plenix = 0;
    std::uint64_t frame = 0;
    std::uint32_t corner = 0; // 1..4
    bool operator==(const ResizeGrip&) const = default;
};

struct GripShown {
    std::uint64_t frame = 0;
    std::uint32_t kind = 0;
    double opacity = 0;
};

using Color = std::array<float, 4>;

class FrameFades {
public:
    void begin(std::uint64_t plenix);
    void arrive(bool active, std::uint64_t frame, std::uint64_t revision, double now);
    double sample(std::uint64_t frame, std::uint8_t kind, std::uint8_t sub, bool visible, double now);
    Color arrival_color(std::uint64_t frame, const Color& from, const Color& to, double now);
    PageFadeResult page(std::uint64_t frame, std::uint64_t page, std::uint64_t document, bool shown, bool loading,
        bool no_pulse, float progress, double now);
    std::shared_ptr<const CachedImage> outgoing_preview(std::uint64_t frame, bool take,
        std::shared_ptr<const CachedImage> preview);
    std::optional<GripShown> grip(std::uint64_t frame, std::uint32_t kind, double now);
    void finish();

    bool animating() const { return m_animating; }
    std::uint64_t generation() const { return m_generation; }
    std::size_t entries() const { return m_fades.size() + m_pages.size(); }

private:
    struct Key {
        std::uint64_t frame = 0;
        std::uint8_t kind = 0;
        std::uint8_t sub = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const
        {
            return std::hash<std::uint64_t> {}(
                key.frame * 0x9E3779B97F4A7C15ull ^ (std::uint64_t {key.kind} << 8 | key.sub));
        }
    };
    struct Entry {
        Fade fade;
        std::uint64_t last_seen = 0;
    };
    struct Spring {
        double value = 0;
        double velocity = 0;
        double target = 0;
        double start = 0;
    };
    struct PageFade {
        std::optional<double> pulse_since;
        std::optional<Spring> spring;
        Fade page_fade;
        Fade loading_fade;
        std::weak_ptr<const CachedImage> outgoing;
        std::uint64_t page = 0;
        std::uint64_t document = 0;
        std::shared_ptr<const CachedImage> kept;
        std::uint64_t last_seen = 0;
    };
    struct Arrival {
        std::uint64_t frame = 0;
        std::uint64_t revision = 0;
        bool operator==(const Arrival&) const = default;
    };

    std::optional<std::uint64_t> m_plenix;
    std::optional<Arrival> m_arrival;
    std::uint64_t m_grip_frame = 0;
    std::uint32_t m_grip_kind = 0;
    Fade m_grip_fade;
    std::unordered_map<Key, Entry, KeyHash> m_fades;
    std::unordered_map<std::uint64_t, PageFade> m_pages;
    std::uint64_t m_generation = 0;
    double m_arrival_until = 0;
    bool m_animating = false;
};

} // namespace plenix::renderer
