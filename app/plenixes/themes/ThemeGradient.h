#pragma once

// The background gradient of a theme: three anchors blended in OKLab, and stops whose
// plain linear blend in encoded sRGB stays within 1/255 of that true blend at every
// sampled point, so an ordinary linear-gradient fill draws it faithfully.

#include "app/plenixes/themes/Theme.h"
#include "app/plenixes/themes/ThemeCoding.h"

#include <span>
#include <vector>

namespace plenix::themes {

struct ThemeGradient {
    struct Stop {
        double position = 0;
        ThemeColor color;

        friend bool operator==(const Stop&, const Stop&) = default;
    };

    // In unit coordinates of the filled rectangle (0,0 top-left); may lie outside it.
    struct Line {
        double startX = 0;
        double startY = 0;
        double endX = 0;
        double endY = 0;

        friend bool operator==(const Line&, const Line&) = default;
    };

    static constexpr double standardAngle = 135;
    static constexpr std::size_t maximumStops = 64;
    static constexpr int maximumSamples = 256;

    std::vector<Stop> anchors;
    std::vector<Stop> stops;
    // Degrees: 0 points up, 90 right, growing clockwise.
    double angle = standardAngle;
    double maximumSampledChannelError = 0;
    std::int64_t sampleCount = 0;

    // Exactly three colours, placed at 0, 0.5 and 1.
    static ThemeResult<ThemeGradient> make(std::span<const ThemeColor> colors);
    // A 48-degree hue sweep around the seed, with the seed's own colour in the middle.
    static ThemeResult<ThemeGradient> make(const ThemeSeed& shell);

    // The true blend of the anchors at a position clamped to 0…1.
    ThemeColor color(double at) const;

    Line line(double width, double height) const;
    static Line line(double angle, double width, double height);

    friend bool operator==(const ThemeGradient&, const ThemeGradient&) = default;
};

template <>
struct ThemeCodec<ThemeGradient::Stop> {
    static ThemeJSON encode(const ThemeGradient::Stop& stop);
    static ThemeDecoded<ThemeGradient::Stop> decode(const ThemeJSON& value, const ThemeJSONPath& path);
};

// Decoding checks the shape and the seeds inside the colours; a decoded gradient is used
// as stored.
template <>
struct ThemeCodec<ThemeGradient> {
    static ThemeJSON encode(const ThemeGradient& gradient);
    static ThemeDecoded<ThemeGradient> decode(const ThemeJSON& value, const ThemeJSONPath& path);
};

} // namespace plenix::themes
