/*
 * Decides which preview picture a frame needs and at what size, and draws such pictures on worker
 * threads. A key made from a frame carries its scene, artifact, token and pixel size; once
 * offered, it passes through the jobs channel to a worker, which draws the picture from the key
 * alone and sends it back through the results channel. The size choice favours the previous
 * resolution, so small zoom changes do not ask for a new picture. Fixture scenes supply frames to
 * show, and switches read in test mode can delay the workers or make them return no pixels.
 */
#include "renderer/gpu/Previews.h"

#include "platform/Environment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace plenix::renderer {

namespace {

constexpr std::uint64_t mib = 1024ull * 1024;

struct Glyph {
    char character;
    // Rows run from top to bottom, five bits each, with bit 4 as the leftmost column.
    std::array<std::uint8_t, 7> rows;
};

// Covers the digits and the letters of the label that pixels draws. Any other character, such as
// the space, gets blank rows from glyphRow.
constexpr std::array<Glyph, 15> glyphs {{
    {'0', {14, 17, 19, 21, 25, 17, 14}},
    {'1', {4, 12, 4, 4, 4, 4, 14}},
    {'2', {14, 17, 1, 2, 4, 8, 31}},
    {'3', {30, 1, 1, 14, 1, 1, 30}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},
    {'5', {31, 16, 16, 30, 1, 1, 30}},
    {'6', {14, 16, 16, 30, 17, 17, 14}},
    {'7', {31, 1, 2, 4, 8, 8, 8}},
    {'8', {14, 17, 17, 14, 17, 17, 14}},
    {'9', {14, 17, 17, 15, 1, 1, 14}},
    {'A', {14, 17, 17, 31, 17, 17, 17}},
    {'E', {31, 16, 16, 30, 16, 16, 31}},
    {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'M', {17, 27, 21, 21, 17, 17, 17}},
    {'R', {30, 17, 17, 30, 20, 18, 17}},
}};

std::uint8_t glyphRow(char character, std::uint32_t row)
{
    for (const Glyph& glyph : glyphs) {
        if (glyph.character == character)
            return glyph.rows[row];
    }
    return 0;
}

// Works on a virtual 800 x 600 grid, so the label keeps its relative place and size whatever the
// picture's resolution. Characters sit 18 units apart, 15 drawn and 3 left as a gap, and each
// glyph pixel covers 3 x 3 units.
bool textPixel(const std::string& label, double fx, double fy)
{
    const std::int64_t band = static_cast<std::int64_t>(std::floor(fy * 600)) - 108;
    if (band < 0 || band > 20)
        return false;
    const std::int64_t column = static_cast<std::int64_t>(std::floor(fx * 800)) - 40;
    // Tested before the division, which rounds toward zero: column -5 would otherwise count as
    // part of the first character.
    if (column < 0)
        return false;
    const std::int64_t character = column / 18;
    if (character >= static_cast<std::int64_t>(label.size()) || column % 18 >= 15)
        return false;
    // Multiplying by 171 / 512 divides by 3 exactly over this range: band 20 gives row 6, the last
    // one, and column 14 gives glyph column 4.
    const auto row = static_cast<std::uint32_t>(band * 171 / 512);
    const auto glyphColumn = static_cast<std::uint32_t>((column % 18) * 171 / 512);
    return (glyphRow(label[static_cast<std::size_t>(character)], row) >> (4 - glyphColumn)) & 1;
}

} // namespace

// Accepts decimal digits with one optional leading plus; missing text, an empty string, a lone
// plus or any other character gives nothing.
std::optional<std::uint64_t> parseSwitchDecimal(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    std::string_view digits = *text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Clamping at every digit keeps the next multiplication far from overflow, so a long
        // number ends at 4294967296 instead of wrapping. The loop still runs on, so a bad
        // character after that point is rejected.
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), 0x1'0000'0000ull);
    }
    return value;
}

std::size_t PreviewKeyHash::operator()(const PreviewKey& key) const noexcept
{
    std::uint64_t hash = 0xcbf2'9ce4'8422'2325ull;
    const auto mix = [&](std::uint64_t value) {
        hash ^= value;
        hash *= 0x0000'0100'0000'01b3ull;
        // Multiplication carries only upward, so the high bits are folded down to let them affect
        // the low bits too.
        hash ^= hash >> 29;
    };
    mix(key.scene);
    mix(key.artifact);
    mix(key.token);
    mix(key.resolution);
    mix(key.width);
    mix(key.height);
    return static_cast<std::size_t>(hash);
}

std::uint64_t shownToken(const scene::Frame& frame)
{
    return frame.preview.value_or(noPreviewToken);
}

// Gives the longer side the full resolution and scales the other, rounding down but not below 1: a
// 2048 x 1365 capture at 512 becomes 512 x 341. The products are taken in 64 bits so that large
// sides cannot overflow. Throws if the frame has no artifact or both capture sides are zero.
PreviewKey sizedKey(std::uint64_t scene, const scene::Frame& frame, std::uint32_t resolution)
{
    if (!frame.artifact)
        throw std::logic_error("preview requires an artifact");
    const std::uint64_t width = frame.capture_size.width;
    const std::uint64_t height = frame.capture_size.height;
    const std::uint64_t longer = std::max(width, height);
    if (longer == 0)
        throw std::logic_error("preview requires a capture size");
    return PreviewKey {scene, *frame.artifact, shownToken(frame), resolution,
        static_cast<std::uint32_t>(std::max<std::uint64_t>(1, width * resolution / longer)),
        static_cast<std::uint32_t>(std::max<std::uint64_t>(1, height * resolution / longer))};
}

// Takes the saved size as it is, with 0 as the resolution since nothing is scaled. Unlike sizedKey
// it accepts a frame without an artifact and puts 0 in its place.
PreviewKey thumbnailKey(std::uint64_t scene, const scene::Frame& frame)
{
    return PreviewKey {scene, frame.artifact.value_or(0), frame.saved_thumbnail, 0, frame.saved_thumbnail_size.width,
        frame.saved_thumbnail_size.height};
}

// The first size that is large enough wins, which relies on the ladder being in rising order.
// Anything beyond its end gets 2048.
std::uint32_t ladderSize(double pixels)
{
    for (const std::uint32_t size : previewLadder) {
        if (pixels <= size)
            return size;
    }
    return 2048;
}

std::uint32_t resolution(std::uint32_t limit, bool has_previous, std::uint32_t previous, double displayed, double scale)
{
    const double d = std::max(1.0, displayed * scale);
    std::uint32_t chosen = ladderSize(d);
    if (has_previous) {
        const std::uint32_t c = previous;
        // Each lower bound is seven eighths of the next smaller size. A previous 512 is therefore
        // kept while the wanted size lies between 224 and 576, so zooming back and forth around a
        // step does not switch pictures each time.
        const double lower = c > 2048 ? 1792
            : c > 1024                ? 896
            : c > 512                 ? 448
            : c > 256                 ? 224
            : c > 128                 ? 112
            : c > 64                  ? 56
                                      : 0;
        if (lower <= d && d <= 1.125 * c)
            chosen = c;
    }
    // The limit comes last, so it also cuts down a previous size that was kept.
    return std::min(chosen, limit);
}

// Draws a test picture that depends only on the key, so the same key gives the same bytes.
// Positions are fractions of the sides, which keeps the design alike at every resolution. Returns
// nothing if a side is 0 or above 2048.
std::optional<PreviewPixels> pixels(const PreviewKey& key)
{
    const std::uint32_t w = key.width;
    const std::uint32_t h = key.height;
    if (w == 0 || h == 0 || w > 2048 || h > 2048)
        return std::nullopt;
    // Token 1 leaves the artifact number as it is, and each further token adds 997, so a new token
    // changes the pattern and colours. Artifact 10001 with token 1 gives g0 204 and b0 157.
    const std::uint64_t e = key.artifact + key.token * 997 - 997;
    const auto g0 = static_cast<std::uint32_t>(e * 29 % 130 + 75);
    const auto b0 = static_cast<std::uint32_t>(e * 17 % 130 + 50);
    const std::string label = "FRAME " + std::to_string(key.artifact);

    PreviewPixels out(std::size_t {w} * h * 4);
    std::byte* pixel = out.data();
    for (std::uint32_t y = 0; y < h; ++y) {
        const double fy = static_cast<double>(y) / h;
        for (std::uint32_t x = 0; x < w; ++x) {
            const double fx = static_cast<double>(x) / w;
            std::uint32_t r = 246, g = 242, b = 240;
            const auto set = [&](std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
                r = red;
                g = green;
                b = blue;
            };
            // The first matching branch wins, so the order settles the overlaps: the top bar keeps
            // the top-right corner, and the side bars keep the bottom ones. Every edge has its own
            // colour, which makes a flipped or mirrored picture show.
            if (fy < 0.035 && fx < 0.035)
                set(220, 45, 35);
            else if (fy < 0.035)
                set(45, 190, 45);
            else if (fx < 0.035)
                set(220, 45, 35);
            else if (fx > 0.965)
                set(40, 65, 210);
            else if (fy > 0.965)
                set(230, 195, 35);
            else if (fy < 0.16) {
                // Sixteen cells across the strip show the low bits of e, lowest at the left and
                // dark where set. For 10001 those are cells 0, 4, 8, 9, 10 and 13.
                const auto bit = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::floor(fx * 16)), 15);
                if (((e >> bit) & 1) == 0)
                    set(240, 235, 230);
                else
                    set(60, 50, 45);
            } else if (textPixel(label, fx, fy))
                set(40, 40, 40);
            else if (fx > 0.52 && fy > 0.25 && fy < 0.75) {
                // A checkerboard in which only red alternates. Adding e swaps the two shades when
                // e is odd.
                const std::uint64_t parity = static_cast<std::uint64_t>(std::floor(fx * 80)) + e
                    + static_cast<std::uint64_t>(std::floor(fy * 80));
                set(parity % 2 == 1 ? 210 : 90, g0, b0);
            } else if (fx < 0.47 && fy > 0.25 && static_cast<std::uint32_t>(std::floor(fy * 50)) % 3 == 0
                && (static_cast<std::uint32_t>(e) + static_cast<std::uint32_t>(std::floor(fx * 100))) % 7 != 0)
                set(60, 65, 70);
            // Bytes are stored blue, green, red, alpha, with no padding between rows.
            pixel[0] = static_cast<std::byte>(b);
            pixel[1] = static_cast<std::byte>(g);
            pixel[2] = static_cast<std::byte>(r);
            pixel[3] = std::byte {255};
            pixel += 4;
        }
    }
    return out;
}

// Builds a scene of up to 1000 frames placed by a numbered layout. A page needs a first frame to
// sit on, so asking for one with a count of 0 is refused along with a count that is too high.
std::expected<scene::Scene, scene::SceneError> fixture(std::uint32_t count, bool runs_page, std::uint32_t layout,
    std::uint64_t scene_handle)
{
    if (count > 1000 || (count == 0 && runs_page))
        return std::unexpected(scene::SceneError::Capacity);
    std::vector<scene::Frame> frames;
    frames.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        scene::Frame frame;
        frame.artifact = 10001 + std::uint64_t {i};
        if (i == 0 && runs_page)
            frame.page = 1;
        frame.id = std::uint64_t {i} + 1;
        frame.header_height = 0;
        frame.stacking = i;
        // The scene handle doubles as the preview token, so the same artifact is drawn differently
        // under another handle.
        frame.preview = scene_handle;
        // Cycles through the kinds the scene knows.
        frame.kind = static_cast<scene::FrameKind>(i % scene::kLastFrameKind + 1);
        const std::uint32_t shape = i == 0 ? 0 : i % 3;
        const double width = shape == 1 ? 600 : shape == 2 ? 400 : 800;
        const double height = shape == 1 ? 400 : 600;
        // The longer side is always 2048: 800 x 600 gives 2048 x 1536, 600 x 400 gives 2048 x
        // 1365, and 400 x 600 takes the fixed portrait size.
        frame.capture_size = width >= height
            ? scene::PixelSize {2048, static_cast<std::uint32_t>(2048 * height / width)}
            : scene::PixelSize {1365, 2048};
        // The integer division is meant: q is the row and r the column of a grid 25 frames wide.
        // Frame 30 is row 1, column 5, which the default layout puts at 4540, 740.
        const double q = i / 25;
        const double r = i % 25;
        double x = 0;
        double y = 0;
        switch (layout) {
        // Blocks of 100 frames, ten by ten, start 7000 apart. Frame 123 lands at 8120, 560. The
        // steps are smaller than the frames, so neighbours overlap.
        case 1:
            x = 7000.0 * (i / 100) + 360.0 * (i % 10) + 40;
            y = 260.0 * ((i / 10) % 10) + 40;
            break;
        case 2:
            x = 9 * r + 40;
            y = 7 * q + 40;
            break;
        // Only the first frame stays near the origin; the rest start at 100000 on both axes.
        case 3:
            x = i == 0 ? 40 : 900 * r + 100000;
            y = i == 0 ? 40 : 700 * q + 100000;
            break;
        case 4:
            x = 1e9 + 900 * r;
            y = 700 * q - 1e9;
            break;
        default:
            x = 900 * r + 40;
            y = 700 * q + 40;
            break;
        }
        frame.bounds = {x, y, width, height};
        frames.push_back(std::move(frame));
    }
    auto made = scene::Scene::create(scene_handle, std::move(frames));
    if (!made || layout != 4)
        return made;
    // Bring the far frames into view; the pan stops any camera motion and counts a revision.
    // (The camera moves by the pan divided by the zoom.)
    if (auto moved = made->pan(-1e9, 1e9); !moved)
        return std::unexpected(moved.error());
    return made;
}

// An absent name compares unequal to every literal and so gives None. The view is read only during
// the call, so a temporary string may back it.
PreviewFault previewFaultNamed(std::optional<std::string_view> name)
{
    if (name == "preview-missing" || name == "preview-corrupt" || name == "preview-oversized")
        return PreviewFault::Pixelless;
    if (name == "preview-allocation" || name == "preview-upload")
        return PreviewFault::Storage;
    return PreviewFault::None;
}

PreviewSwitches PreviewSwitches::read()
{
    PreviewSwitches switches;
    // Outside test mode the environment is not consulted and the defaults stand.
    if (!platform::testModeEnabled())
        return switches;
    // Unset or unreadable text means no delay, and the cap of 1000 makes the narrowing to 32 bits
    // exact.
    switches.delay_ms = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(parseSwitchDecimal(platform::environmentValue("PLENIX_PREVIEW_DELAY_MS")).value_or(0),
            1000));
    switches.fault = previewFaultNamed(platform::environmentValue("PLENIX_FAULT"));
    // A budget of 0 becomes 1 MiB and 500 becomes 128 MiB; unset or unreadable text keeps the
    // default.
    if (const auto budget = parseSwitchDecimal(platform::environmentValue("PLENIX_PREVIEW_MIB")))
        switches.budget = (*budget == 0 ? 1 : std::min<std::uint64_t>(*budget, 128)) * mib;
    return switches;
}

PreviewWorkers::PreviewWorkers(const PreviewSwitches& switches, Sleep sleep)
    : m_shared(std::make_shared<Shared>())
{
    // A caller may pass its own sleep, for instance to avoid real waiting; an empty one falls back
    // to sleeping the thread.
    if (!sleep)
        sleep = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
    try {
        // Every thread gets its own pointer to the shared channels, so they last as long as a
        // worker uses them.
        for (std::size_t i = 0; i < count; ++i)
            m_threads.emplace_back(run, m_shared, switches.fault, switches.delay_ms, sleep);
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "Preview workers could not start: %s\n", error.what());
        std::abort();
    }
}

PreviewWorkers::~PreviewWorkers()
{
    shutdown();
}

Channel<PreviewKey>::Offer PreviewWorkers::offer(const PreviewKey& key)
{
    return m_shared->jobs.try_send(key);
}

std::optional<DecodedPreview> PreviewWorkers::take()
{
    return m_shared->results.try_receive();
}

// Both channels are closed before the joins: closing the jobs ends the workers' wait for work, and
// closing the results frees those waiting to send.
void PreviewWorkers::shutdown()
{
    m_shared->jobs.closeSender();
    // A worker waiting to hand in a result must not hold the join up.
    m_shared->results.closeReceiver();
    // Throws away keys still queued, so that the workers need not draw them before they stop.
    while (m_shared->jobs.try_receive()) { }
    for (std::thread& thread : m_threads)
        thread.join();
    // With the list empty, a second call has nothing to join, so the destructor may follow an
    // explicit shutdown.
    m_threads.clear();
    while (m_shared->results.try_receive()) { }
}

void PreviewWorkers::run(std::shared_ptr<Shared> shared, PreviewFault fault, std::uint32_t delay_ms, Sleep sleep)
{
    const bool pixelless = fault == PreviewFault::Pixelless;
    for (;;) {
        std::optional<PreviewKey> job;
        {
            // One worker at a time waits on the channel while the others wait for this mutex. The
            // lock ends with the block, so pictures are drawn in parallel.
            std::lock_guard lock(shared->receiver);
            job = shared->jobs.receive();
        }
        if (!job)
            return;
        if (delay_ms > 0)
            sleep(std::chrono::milliseconds(delay_ms));
        // Starts without pixels and stays so under the pixelless fault or for a size that pixels
        // refuses. It is sent either way, so the receiving side still gets an answer for that key.
        DecodedPreview result {*job, nullptr, std::nullopt};
        if (!pixelless) {
            if (auto picture = pixels(*job))
                result.pixels = std::make_shared<const PreviewPixels>(std::move(*picture));
        }
        // Sending fails once shutdown has closed the receiving end, and the worker then leaves
        // without asking for another job.
        if (!shared->results.send(std::move(result)))
            return;
    }
}

} // namespace plenix::renderer
