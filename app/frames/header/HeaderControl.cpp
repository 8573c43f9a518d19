/*
 * Holds the rules that header controls share, as functions that keep no state between calls. A
 * control's bit places it in the enabled, hovered and pressed masks of a presentation, which is
 * then flattened into the renderer's record. Hit regions, slot updates, the Space test and hashing
 * work directly on the values passed in.
 */
#include "app/frames/header/HeaderControl.h"

#include <cstring>

namespace plenix::frames {

std::uint32_t HeaderControl::bit() const
{
    switch (kind) {
    case Kind::copyURL:
        return HeaderBits::copyURL;
    case Kind::identity:
        return HeaderBits::identity;
    case Kind::tool:
        // The order of Tool must match HeaderBits: actions is 3, so 4 << 3 gives 32, and focus is
        // 4, giving 64.
        return HeaderBits::back << static_cast<unsigned>(tool);
    }
    return 0;
}

std::uint32_t headerBit(const std::optional<HeaderControl>& control)
{
    return control ? control->bit() : 0;
}

std::uint32_t HeaderPresentation::pressedBits(const std::optional<HeaderControl>& pressed, bool actionsMenuTracked)
{
    return headerBit(pressed) | (actionsMenuTracked ? HeaderBits::actions : 0);
}

HeaderControlState headerControlState(const HeaderPresentation& p)
{
    HeaderControlState state;
    // Clears the padding byte at offset 19 too, which no assignment below writes.
    std::memset(&state, 0, sizeof state);
    state.enabled = p.enabled;
    state.hovered = p.hovered;
    state.pressed = p.pressed;
    state.revealed = p.revealed;
    // Full detail sets both this flag and the next; overview sets neither.
    state.detailed = p.arrangement.detail != WebFrameDetail::overview;
    state.full_detail = p.arrangement.detail == WebFrameDetail::full;
    state.toolbar = p.arrangement.toolbar;
    state.compactActions = p.arrangement.compactActions;
    state.loading = p.loading;
    state.acceptsInput = p.acceptsInput;
    return state;
}

std::vector<QRectF> visibleRegions(const QRectF& control, const QRectF& headerBounds,
    const std::vector<QRectF>& exposed, bool offered, bool acceptsInput)
{
    std::vector<QRectF> regions;
    if (!offered || !acceptsInput)
        return regions;
    const QRectF band(headerBounds.left(), control.top(), headerBounds.width(), control.height());
    for (const QRectF& part : exposed) {
        // With a header from 0 to 100 and a control from 90 to 122, a part covering both yields 90
        // to 100. Parts that miss the control add nothing.
        const QRectF visible = part.intersected(band).intersected(control);
        if (!visible.isEmpty())
            regions.push_back(visible);
    }
    return regions;
}

void enterControl(std::optional<HeaderControl>& slot, const HeaderControl& control)
{
    slot = control;
}

void leaveControl(std::optional<HeaderControl>& slot, const HeaderControl& control)
{
    // An empty slot equals no control, so it stays empty.
    if (slot == control)
        slot.reset();
}

bool spaceActivates(const SpaceActivation& c)
{
    return c.hasActivation && c.fits && c.enabled && c.holdsKeyboardFocus && !c.pageInputFocused;
}

QString frameIdentifier(const QString& prefix, const FrameTarget& target)
{
    return prefix + QLatin1Char('.') + QString::number(target.plenix) + QLatin1Char('.')
        + QString::number(target.frame);
}

} // namespace plenix::frames

std::size_t std::hash<plenix::frames::HeaderControl>::operator()(
    const plenix::frames::HeaderControl& control) const noexcept
{
    using Kind = plenix::frames::HeaderControl::Kind;
    // Fed in a fixed order: case, tool (for a tool), plenix, frame; mixed as in boost's combine.
    std::size_t seed = 0;
    const auto feed = [&seed](std::uint64_t value) {
        seed ^= std::hash<std::uint64_t> {}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    feed(static_cast<std::uint64_t>(control.kind));
    // Equality ignores the tool for other kinds, so hashing it there could give equal controls
    // different hashes.
    if (control.kind == Kind::tool)
        feed(static_cast<std::uint64_t>(control.tool));
    feed(control.target.plenix);
    feed(control.target.frame);
    return seed;
}
