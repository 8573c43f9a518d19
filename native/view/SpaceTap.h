#pragma once

// Space held over the plenix: while held a press pans; a tap, pressed and released with
// nothing between, enters the frame under the pointer or the selected page, as the action set
// for it says.

#include <cstdint>
#include <functional>
#include <optional>

namespace plenix::view {

// What a Space tap asks of its view.
class SpaceTapHost {
public:
    virtual ~SpaceTapHost() = default;
    // Whether a tap may start or end now: no modifier, no other gesture, the plenix has the keyboard.
    virtual bool spaceTapAllowed() const = 0;
    virtual std::uint64_t spaceTapPlenix() const = 0;
    // The selected frame, 0 none; whether a frame is a web page.
    virtual std::uint64_t spaceTapSelection() const = 0;
    virtual bool spaceTapIsPage(std::uint64_t frame) const = 0;
    // The frame under the pointer while the view tracks it, 0 none.
    virtual std::uint64_t spaceTapPointedFrame() const = 0;
};

class SpaceTap {
public:
    // Asked when Space is released over a frame: the action that enters it, or none.
    using Action = std::function<std::function<void()>(std::uint64_t plenix, std::uint64_t frame)>;

    explicit SpaceTap(SpaceTapHost& host)
        : m_host(host)
    {
    }
    SpaceTap(const SpaceTap&) = delete;
    SpaceTap& operator=(const SpaceTap&) = delete;

    // A tap waiting under the old action is dropped: it would enter focus by a rule that no longer holds.
    void setAction(Action action);
    void press(bool autoRepeat);
    // Whether the release was Space's own; a tap that still holds enters its frame.
    bool release(bool autoRepeat);
    // Anything else between the press and the release drops the tap; Space stays held.
    void drop() { m_tap.reset(); }
    // Drops a tap waiting on that frame only.
    void dropFor(std::uint64_t plenix, std::uint64_t frame);
    // Drops the tap and lets Space go.
    void cancel();

    bool held() const { return m_held; }
    bool pending() const { return m_tap.has_value(); }
    bool hasAction() const { return static_cast<bool>(m_action); }

private:
    struct Tap {
        std::uint64_t plenix = 0;
        std::uint64_t frame = 0;
        std::uint64_t selectedAtPress = 0;
        std::function<void()> enter;
    };

    SpaceTapHost& m_host;
    Action m_action;
    bool m_held = false;
    std::optional<Tap> m_tap;
};

} // namespace plenix::view
