/*
 * Eases opacities, page loading and the resize grip from one draw to the next, with the time
 * passed in by the caller. A pass opens with begin, which raises the generation and clears the
 * animating flag. The sampling methods then return current values, stamp the entries still needed
 * and set the flag while something moves. A closing finish drops entries without the current
 * stamp, so it must come after the last sample of the pass.
 */
#include "renderer/gpu/FrameFades.h"

#include <algorithm>
#include <cmath>

namespace plenix::renderer {

namespace {

constexpr double omega = 18;
constexpr double arrivalSeconds = 0.24;
constexpr double pulseSeconds = 0.25;
constexpr std::uint8_t perSubKind = 8;
constexpr std::uint8_t arrivalKind = 2;

} // namespace

double Fade::value(double now) const
{
    // Follows a smooth curve that starts and ends flat: going from 0 to 1, a quarter of the time
    // gives about 0.16 and half gives 0.5. A zero duration lands on the goal directly.
    const double goal = target ? 1.0 : 0.0;
    if (duration == 0 || now >= start + duration)
        return goal;
    const double u = std::clamp((now - start) / duration, 0.0, 1.0);
    return from + (3 - 2 * u) * u * u * (goal - from);
}

void Fade::retarget(bool goal, double now)
{
    // The current value is read before the fields change, so a reversal continues without a jump.
    // The time shrinks with the distance left: from 0.3 to 0 takes 0.3 of secondsPerUnit.
    const double current = value(now);
    from = current;
    start = now;
    duration = std::abs((goal ? 1.0 : 0.0) - current) * secondsPerUnit;
    target = goal;
}

// Closed form of a critically damped spring, so the result does not depend on the frame rate. At t
// 0 it returns from and velocity unchanged; from 0 at rest towards 1, it reaches about 0.26 after
// 1/18 s.
SpringSample dampedSpring(double from, double velocity, double target, double t)
{
    t = std::max(t, 0.0);
    const double d = from - target;
    const double k = velocity + omega * d;
    const double decay = std::exp(-omega * t);
    return {target + decay * (d + k * t), decay * (velocity - omega * t * k)};
}

void FrameFades::begin(std::uint64_t plenix)
{
    // The stored state is keyed by frame without the plenix, so it is thrown away when the plenix
    // changes.
    if (m_plenix != plenix) {
        m_plenix = plenix;
        m_fades.clear();
        m_pages.clear();
        m_grip_kind = 0;
        m_arrival.reset();
        m_grip_fade = Fade {};
    }
    ++m_generation;
    m_animating = false;
}

void FrameFades::arrive(bool active, std::uint64_t frame, std::uint64_t revision, double now)
{
    const Arrival arrival {frame, revision};
    // A repeat of the same frame and revision keeps its deadline; a different one starts a new
    // 0.24 s.
    if ((active && m_arrival != arrival) || (!active && m_arrival)) {
        m_arrival = active ? std::optional(arrival) : std::nullopt;
        m_arrival_until = now + arrivalSeconds;
    }
    if (active)
        m_animating = m_animating || now < m_arrival_until;
}

double FrameFades::sample(std::uint64_t frame, std::uint8_t kind, std::uint8_t sub, bool visible, double now)
{
    // The sub number separates fades for one kind; for the others it becomes 0, so they share one
    // fade per frame and kind.
    const Key key {frame, kind, kind == perSubKind ? sub : std::uint8_t {0}};
    auto found = m_fades.find(key);
    if (found == m_fades.end()) {
        if (!visible)
            return 0;
        found = m_fades.emplace(key, Entry {}).first;
    }
    Entry& entry = found->second;
    // The value is read before retargeting, so a change of visibility first shows in the next
    // sample.
    const double value = entry.fade.value(now);
    if (visible != entry.fade.target)
        entry.fade.retarget(visible, now);
    // A hidden fade that has reached 0 is not stamped, which lets finish remove it.
    if (visible || value > 0)
        entry.last_seen = m_generation;
    m_animating = m_animating || value != (visible ? 1.0 : 0.0);
    return value;
}

Color FrameFades::arrival_color(std::uint64_t frame, const Color& from, const Color& to, double now)
{
    const bool active = m_arrival && m_arrival->frame == frame && now < m_arrival_until;
    const double t = sample(frame, arrivalKind, 0, active, now);
    Color result {};
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = static_cast<float>(from[i] + (to[i] - from[i]) * t);
    return result;
}

PageFadeResult FrameFades::page(std::uint64_t frame, std::uint64_t page, std::uint64_t document, bool shown,
    bool loading, bool no_pulse, float progress, double now)
{
    PageFadeResult result;
    auto found = m_pages.find(frame);
    if (shown && found == m_pages.end()) {
        // A live page without fade state is fully shown.
        result.page_opacity = 1.0f;
        return result;
    }
    if (found == m_pages.end())
        found = m_pages.emplace(frame, PageFade {}).first;
    PageFade& entry = found->second;
    // Another page or document in the same frame starts over, without the old fades or progress.
    if (entry.page != page || entry.document != document) {
        entry = PageFade {};
        entry.page = page;
        entry.document = document;
    }

    double pageOpacity = 0;
    if (!shown) {
        entry.page_fade = Fade {};
    } else {
        if (!entry.page_fade.target) {
            if (no_pulse)
                entry.pulse_since.reset();
            else if (entry.outgoing.expired())
                entry.pulse_since = now;
        }
        pageOpacity = entry.page_fade.value(now);
        if (!entry.page_fade.target)
            entry.page_fade.retarget(true, now);
    }

    double pulse = 0;
    if (entry.pulse_since && now - *entry.pulse_since < pulseSeconds) {
        // The pulse starts at 6, is near 1.3 after 0.1 s and near 0.04 when it is cut off at 0.25
        // s.
        const double s = std::max(1.6 * (now - *entry.pulse_since), 0.0);
        pulse = std::max((6 + 108 * s) * std::exp(-omega * s), 0.0);
    }

    if (loading && !entry.spring)
        entry.spring = Spring {};
    // The loading opacity keeps its target of 1 while the page fades in, instead of both fading at
    // once.
    const bool loadingTarget = loading || (shown && entry.spring.has_value());
    const double loadingOpacity = entry.loading_fade.value(now);
    if (entry.loading_fade.target != loadingTarget)
        entry.loading_fade.retarget(loadingTarget, now);
    if (!loading && loadingOpacity == 0)
        entry.spring.reset();

    if (shown) {
        // Once the page is opaque and the pulse over, the entry goes unstamped and finish drops
        // it; later calls then take the early return with full opacity.
        if (pageOpacity < 1 || pulse > 0) {
            m_animating = true;
            entry.last_seen = m_generation;
        }
    } else {
        m_animating = m_animating || loadingOpacity != (loading ? 1.0 : 0.0);
        entry.last_seen = m_generation;
    }

    if (entry.spring) {
        Spring& spring = *entry.spring;
        SpringSample now_state = dampedSpring(spring.value, spring.velocity, spring.target, now - spring.start);
        // New progress restarts the spring from its present value and speed, so the bar bends
        // towards the new target without a jump.
        if (loading && spring.target != progress) {
            spring = Spring {now_state.value, now_state.velocity, progress, now};
            now_state = {spring.value, spring.velocity};
        }
        if (std::abs(now_state.value - spring.target) < 0.00001 && std::abs(now_state.velocity) < 0.0002) {
            spring = Spring {spring.target, 0, spring.target, now};
            result.progress = static_cast<float>(spring.target);
        } else {
            result.progress = static_cast<float>(std::clamp(now_state.value, 0.0, 1.0));
            if (loadingOpacity > 0)
                m_animating = true;
        }
        result.spring_active = 1;
    }
    result.loading_opacity = static_cast<float>(loadingOpacity);
    result.page_opacity = static_cast<float>(pageOpacity);
    result.pulse = static_cast<float>(pulse);
    return result;
}

std::shared_ptr<const CachedImage> FrameFades::outgoing_preview(std::uint64_t frame, bool take,
    std::shared_ptr<const CachedImage> preview)
{
    const auto found = m_pages.find(frame);
    if (found == m_pages.end())
        return preview;
    PageFade& entry = found->second;
    if (!take) {
        entry.outgoing = preview;
        entry.kept.reset();
        return preview;
    }
    // The first take turns the remembered weak reference into an owning one, keeping the image
    // alive until the entry is reset or dropped; it stays null if the image is already gone.
    if (!entry.kept)
        entry.kept = entry.outgoing.lock();
    return entry.kept;
}

std::optional<GripShown> FrameFades::grip(std::uint64_t frame, std::uint32_t kind, double now)
{
    const bool sameGrip = frame == m_grip_frame && kind == m_grip_kind && kind != 0;
    if (!sameGrip) {
        // One grip at a time: the old one fades out before the new one is stored.
        if (m_grip_fade.target)
            m_grip_fade.retarget(false, now);
        if (m_grip_fade.value(now) > 0) {
            if (m_grip_kind == 0)
                return std::nullopt;
        } else {
            // The new grip is stored only when the old one has reached 0. Its fade then starts
            // below, so this call still shows nothing but keeps the animation going.
            m_grip_frame = frame;
            m_grip_kind = kind;
            if (kind == 0)
                return std::nullopt;
        }
    }
    const double value = m_grip_fade.value(now);
    // While the old grip fades out, the stored one differs from the one asked for, so the old grip
    // is returned with its falling value.
    const bool hide = m_grip_frame != frame || m_grip_kind != kind || kind == 0;
    if (m_grip_fade.target != !hide)
        m_grip_fade.retarget(!hide, now);
    m_animating = m_animating || hide || value < 1;
    if (value <= 0)
        return std::nullopt;
    return GripShown {m_grip_frame, m_grip_kind, value};
}

void FrameFades::finish()
{
    std::erase_if(m_fades, [&](const auto& item) { return item.second.last_seen != m_generation; });
    std::erase_if(m_pages, [&](const auto& item) { return item.second.last_seen != m_generation; });
}

} // namespace plenix::renderer
