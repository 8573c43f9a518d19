/*
 * Builds a three-anchor background gradient and refines it into stops that a plain sRGB gradient
 * can draw. A seed is first turned into three colours of different hue; the colours then become
 * anchors, and segments are halved until their sampled error is small enough or a limit is hit.
 * The same OKLab blend serves as the reference during refinement, supplies the inserted stops and
 * answers later colour queries. Geometry is computed separately in unit coordinates, and the
 * codecs store both anchors and stops, so reading a gradient back does not refine it again.
 */
#include "app/plenixes/themes/ThemeGradient.h"

#include <array>
#include <cmath>

// Built without floating-point contraction, like the colour model it samples.

namespace plenix::themes {

namespace {

constexpr double pi = 3.141592653589793;
// One step of an 8-bit channel, on the 0 to 1 scale of the display colours.
constexpr double channelTolerance = 1.0 / 255;
// The ends are left out because the linear blend passes through the stops there.
constexpr std::array<double, 3> sampleFractions {0.25, 0.5, 0.75};

// The first test is negated so that NaN also takes the low bound: clampedOr(NaN, 0, 1) is 0.
double clampedOr(double value, double low, double high)
{
    if (!(value > low))
        return low;
    return value < high ? value : high;
}

// The true blend of the three anchors, taken in OKLab.
ThemeColor trueBlend(const std::vector<ThemeGradient::Stop>& anchors, double t)
{
    // Position 0.5 belongs to the first half, where u becomes 1 and the result is the middle
    // anchor.
    const auto& lower = t <= 0.5 ? anchors[0] : anchors[1];
    const auto& upper = t <= 0.5 ? anchors[1] : anchors[2];
    // Rescales the position to its half: with anchors at 0.5 and 1, t = 0.75 gives u = 0.5.
    const double u = (t - lower.position) / (upper.position - lower.position);

    // Hue is an angle and cannot be averaged directly: halfway between 350 and 10 would come out
    // as 180. As rectangular coordinates with equal chroma, the two blend through hue 0. Only the
    // OKLCH values are read, so an anchor's alpha has no effect on the blend.
    const auto rectangular = [](const ThemeSeed& seed) {
        const double radians = seed.hue() * pi / 180;
        return std::array<double, 3> {seed.lightness(), seed.chroma() * std::cos(radians),
            seed.chroma() * std::sin(radians)};
    };
    const auto from = rectangular(lower.color.oklch);
    const auto to = rectangular(upper.color.oklch);
    const double L = from[0] + (to[0] - from[0]) * u;
    const double a = from[1] + (to[1] - from[1]) * u;
    const double b = from[2] + (to[2] - from[2]) * u;

    const double chroma = std::hypot(a, b);
    // atan2 answers between -180 and 180 degrees, so the hue handed on may be negative.
    const double hue = std::atan2(b, a) * 180 / pi;
    auto seed = ThemeSeed::create(L, chroma, hue);
    if (!seed) {
        // Made gradients never get here. A stored gradient may carry anchors at odd
        // positions or at the very edge of the chroma range, whose blend rounds outside it;
        // such a blend is pulled back into range rather than failing a drawing.
        seed = ThemeSeed::create(clampedOr(L, 0, 1), clampedOr(chroma, 0, 0.5), std::isfinite(hue) ? hue : 0);
    }
    // Falls back to a default seed if even the clamped values are refused, so a blend yields a
    // colour without throwing.
    return ThemeColor::make(seed.value_or(ThemeSeed()));
}

// Alpha is left out, so the error measured below concerns the three colour channels only.
std::array<double, 3> channels(const SRGB& color)
{
    return {color.red, color.green, color.blue};
}

} // namespace

ThemeResult<ThemeGradient> ThemeGradient::make(std::span<const ThemeColor> colors)
{
    if (colors.size() != 3)
        return std::unexpected(ThemeFailure::gradientLimit());

    ThemeGradient gradient;
    gradient.anchors = {Stop {0, colors[0]}, Stop {0.5, colors[1]}, Stop {1, colors[2]}};
    // Refinement starts from the anchors and only inserts between them, so the stops stay in order
    // of position and the anchors remain among them.
    gradient.stops = gradient.anchors;
    gradient.stops.reserve(maximumStops);

    std::int64_t samples = 0;
    double accepted = 0;
    std::size_t segment = 0;
    // Every segment before the current one has already passed; the loop ends when the last one
    // has.
    while (segment + 1 < gradient.stops.size()) {
        const double p0 = gradient.stops[segment].position;
        const double p1 = gradient.stops[segment + 1].position;
        const auto d0 = channels(gradient.stops[segment].color.display);
        const auto d1 = channels(gradient.stops[segment + 1].color.display);

        double segmentError = 0;
        std::int64_t taken = 0;
        for (const double f : sampleFractions) {
            // The budget is checked before each sample. After 85 segments 255 samples are spent,
            // so the next segment gets its first sample and is refused at the second.
            if (samples + taken + 1 > maximumSamples)
                return std::unexpected(ThemeFailure::gradientLimit());
            const auto truth = channels(trueBlend(gradient.anchors, p0 + (p1 - p0) * f).display);
            for (std::size_t channel = 0; channel < 3; ++channel) {
                // Compares the true blend with what a linear fill would show: between channel
                // values 0.2 and 0.6, the fraction 0.25 gives 0.3.
                const double difference = std::fabs(truth[channel] - (d0[channel] + (d1[channel] - d0[channel]) * f));
                // A NaN difference sticks, so a segment that cannot be measured never passes.
                if (!std::isnan(segmentError) && !(difference <= segmentError))
                    segmentError = difference;
            }
            ++taken;
        }
        // Samples of segments that are later split count too. A finished gradient with n splits
        // has cost 6(n + 1) samples, so the budget of 256 allows at most 41 splits, or 44 stops.
        samples += 3;

        // Written as a negation so that a NaN error also fails the test and leads to a split or a
        // refusal.
        if (!(segmentError <= channelTolerance)) {
            if (gradient.stops.size() > maximumStops - 1)
                return std::unexpected(ThemeFailure::gradientLimit());
            const double middle = (p0 + p1) / 2;
            gradient.stops.insert(gradient.stops.begin() + static_cast<std::ptrdiff_t>(segment) + 1,
                Stop {middle, trueBlend(gradient.anchors, middle)});
            // The index stays put, so the next round measures the shorter segment from p0 to the
            // new middle: 0 to 0.5 is followed by 0 to 0.25.
            continue; // the left half is examined next
        }
        // Records the worst error among accepted segments only; the larger errors that caused
        // splits are not reported.
        accepted = std::max(accepted, segmentError);
        ++segment;
    }

    gradient.angle = standardAngle;
    gradient.maximumSampledChannelError = accepted;
    gradient.sampleCount = samples;
    return gradient;
}

ThemeResult<ThemeGradient> ThemeGradient::make(const ThemeSeed& shell)
{
    std::array<ThemeColor, 3> colors;
    const std::array<double, 3> offsets {-24, 0, 24};
    for (std::size_t index = 0; index < 3; ++index) {
        // The shifted hue may leave the 0 to 360 range: a seed at hue 10 asks for -14, 10 and 34.
        // Lightness and chroma are the same for all three.
        const auto seed = ThemeSeed::create(shell.lightness(), shell.chroma(), shell.hue() + offsets[index]);
        if (!seed)
            return std::unexpected(seed.error());
        colors[index] = ThemeColor::make(*seed);
    }
    return make(colors);
}

// Reads the anchors, not the stops, so the answer is free of the linear approximation. The
// gradient must hold its three anchors; a default-constructed one has none. A NaN position counts
// as 0.
ThemeColor ThemeGradient::color(double at) const
{
    return trueBlend(anchors, clampedOr(at, 0, 1));
}

ThemeGradient::Line ThemeGradient::line(double width, double height) const
{
    return line(angle, width, height);
}

ThemeGradient::Line ThemeGradient::line(double angle, double width, double height)
{
    // An empty or NaN size would lead to a division by zero below, so it gets the plain diagonal.
    if (!(width > 0) || !(height > 0))
        return Line {0, 0, 1, 1};
    const double s = std::sin(angle * pi / 180);
    const double c = std::cos(angle * pi / 180);
    // Half the length of the rectangle's projection onto the gradient direction, which puts the
    // end colours exactly at the corners. At 135 degrees a square gives (0, 0) to (1, 1), while
    // 200 by 100 gives (0.125, -0.25) to (0.875, 1.25).
    const double half = (std::fabs(width * s) + std::fabs(c * height)) * 0.5;
    const double dx = s * half / width;
    // The sign is flipped because y grows downwards while 0 degrees points up.
    const double dy = -c * half / height;
    return Line {0.5 - dx, 0.5 - dy, 0.5 + dx, 0.5 + dy};
}

// JSON

ThemeJSON ThemeCodec<ThemeGradient::Stop>::encode(const ThemeGradient::Stop& stop)
{
    ThemeJSON object = ThemeJSON::object();
    object["position"] = stop.position;
    object["color"] = encodeJSON(stop.color);
    return object;
}

ThemeDecoded<ThemeGradient::Stop> ThemeCodec<ThemeGradient::Stop>::decode(const ThemeJSON& value,
    const ThemeJSONPath& path)
{
    // Fields are read one by one and the first failure is returned with its error. The position is
    // not limited to 0 to 1 here, which is why the blend has to cope with odd values.
    const auto reader = ThemeObjectReader::open(value, path);
    if (!reader)
        return std::unexpected(reader.error());
    const auto position = reader->required<double>("position");
    if (!position)
        return std::unexpected(position.error());
    const auto color = reader->required<ThemeColor>("color");
    if (!color)
        return std::unexpected(color.error());
    return ThemeGradient::Stop {*position, *color};
}

ThemeJSON ThemeCodec<ThemeGradient>::encode(const ThemeGradient& gradient)
{
    ThemeJSON object = ThemeJSON::object();
    object["anchors"] = encodeJSON(gradient.anchors);
    object["stops"] = encodeJSON(gradient.stops);
    object["angle"] = gradient.angle;
    object["maximumSampledChannelError"] = gradient.maximumSampledChannelError;
    object["sampleCount"] = gradient.sampleCount;
    return object;
}

ThemeDecoded<ThemeGradient> ThemeCodec<ThemeGradient>::decode(const ThemeJSON& value, const ThemeJSONPath& path)
{
    const auto reader = ThemeObjectReader::open(value, path);
    if (!reader)
        return std::unexpected(reader.error());
    ThemeGradient gradient;
    auto anchors = reader->required<std::vector<ThemeGradient::Stop>>("anchors");
    if (!anchors)
        return std::unexpected(anchors.error());
    // The blend reads exactly three anchors; any other count would be read out of bounds.
    if (anchors->size() != 3)
        return std::unexpected(dataCorrupted(path.child("anchors"), "a gradient has exactly three anchors"));
    gradient.anchors = std::move(*anchors);
    auto stops = reader->required<std::vector<ThemeGradient::Stop>>("stops");
    if (!stops)
        return std::unexpected(stops.error());
    gradient.stops = std::move(*stops);
    const auto angle = reader->required<double>("angle");
    if (!angle)
        return std::unexpected(angle.error());
    gradient.angle = *angle;
    // Taken from the record as written; the error and the sample count are not measured again.
    const auto error = reader->required<double>("maximumSampledChannelError");
    if (!error)
        return std::unexpected(error.error());
    gradient.maximumSampledChannelError = *error;
    const auto samples = reader->required<std::int64_t>("sampleCount");
    if (!samples)
        return std::unexpected(samples.error());
    gradient.sampleCount = *samples;
    return gradient;
}

} // namespace plenix::themes
