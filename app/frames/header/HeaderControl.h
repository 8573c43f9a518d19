#pragma once

// The names of a frame header's controls, which of them a header offers, their state, and the
// fixed record in which that state crosses to the renderer.

#include "app/library/session/SessionCollaborators.h"
#include "app/window/FramePresentation.h"
#include "renderer/capi/plenix.h"

#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace plenix::frames {

using library::FrameTarget;
using window::WebFrameDetail;

struct HeaderControl {
    enum class Kind : std::uint8_t { copyURL = 0, identity = 1, tool = 2 };
    enum class Tool : std::uint8_t { back = 0, forward = 1, load = 2, actions = 3, focus = 4 };

    Kind kind = Kind::copyURL;
    // Read only for `tool`.
    Tool tool = Tool::back;
    FrameTarget target;

    static HeaderControl copyURL(FrameTarget target) { return {Kind::copyURL, Tool::back, target}; }
    static HeaderControl identity(FrameTarget target) { return {Kind::identity, Tool::back, target}; }
    static HeaderControl toolControl(Tool tool, FrameTarget target) { return {Kind::tool, tool, target}; }

    // The control's bit in `enabled`, `hovered` and `pressed`.
    std::uint32_t bit() const;

    friend bool operator==(const HeaderControl& a, const HeaderControl& b)
    {
        return a.kind == b.kind && (a.kind != Kind::tool || a.tool == b.tool) && a.target == b.target;
    }
};

// Control bits, one per control, as the renderer knows them.
namespace HeaderBits {
inline constexpr std::uint32_t copyURL = 1;
inline constexpr std::uint32_t identity = 2;
inline constexpr std::uint32_t back = 4;
inline constexpr std::uint32_t forward = 8;
inline constexpr std::uint32_t load = 16;
inline constexpr std::uint32_t actions = 32;
inline constexpr std::uint32_t focus = 64;
} // namespace HeaderBits

// The bit of an optional control; 0 for none.
std::uint32_t headerBit(const std::optional<HeaderControl>& control);

struct HeaderArrangement {
    WebFrameDetail detail = WebFrameDetail::overview;
    bool toolbar = false;
    bool compactActions = false;

    friend bool operator==(const HeaderArrangement&, const HeaderArrangement&) = default;
};

struct HeaderPresentation {
    HeaderArrangement arrangement;
    bool revealed = false;
    bool loading = false;
    bool acceptsInput = false;
    std::uint32_t enabled = 0;
    std::uint32_t hovered = 0;
    std::uint32_t pressed = 0;

    // The pressed bits: the pressed control's, plus the actions bit while its menu is tracked.
    static std::uint32_t pressedBits(const std::optional<HeaderControl>& pressed, bool actionsMenuTracked);

    friend bool operator==(const HeaderPresentation&, const HeaderPresentation&) = default;
};

// The renderer's own record is the one that crosses; its layout is fixed.
using HeaderControlState = PlenixHeaderState;
static_assert(sizeof(HeaderControlState) == 20);
static_assert(alignof(HeaderControlState) == 4);
static_assert(offsetof(HeaderControlState, enabled) == 0);
static_assert(offsetof(HeaderControlState, hovered) == 4);
static_assert(offsetof(HeaderControlState, pressed) == 8);
static_assert(offsetof(HeaderControlState, revealed) == 12);
static_assert(offsetof(HeaderControlState, detailed) == 13);
static_assert(offsetof(HeaderControlState, full_detail) == 14);
static_assert(offsetof(HeaderControlState, toolbar) == 15);
static_assert(offsetof(HeaderControlState, compactActions) == 16);
static_assert(offsetof(HeaderControlState, loading) == 17);
static_assert(offsetof(HeaderControlState, acceptsInput) == 18);
static_assert(offsetof(HeaderControlState, padding) == 19);

// The record for a presentation, padding zeroed.
HeaderControlState headerControlState(const HeaderPresentation& presentation);

// Where a control takes hits: the exposed parts of the frame, cut to the header's width at the
// control's rows and to the control's rectangle, in header coordinates; empty when the control is
// not offered or the header takes no input.
std::vector<QRectF> visibleRegions(const QRectF& control, const QRectF& headerBounds,
    const std::vector<QRectF>& exposed, bool offered, bool acceptsInput);

// Hover and press: entering sets the slot; leaving clears it only while it still names this
// control, so a late leave keeps another control's hover or press.
void enterControl(std::optional<HeaderControl>& slot, const HeaderControl& control);
void leaveControl(std::optional<HeaderControl>& slot, const HeaderControl& control);

// Whether the space key activates a focused control, or passes on.
struct SpaceActivation {
    bool hasActivation = false;
    bool fits = false;
    bool enabled = false;
    bool holdsKeyboardFocus = false; // the overlay counts this control as holding keyboard focus
    bool pageInputFocused = false;   // a web page holds text input
};
bool spaceActivates(const SpaceActivation& c);

// The accessibility identifier of a frame's element: "<prefix>.<plenix>.<frame>".
QString frameIdentifier(const QString& prefix, const FrameTarget& target);

} // namespace plenix::frames

template <>
struct std::hash<plenix::frames::HeaderControl> {
    std::size_t operator()(const plenix::frames::HeaderControl& control) const noexcept;
};
