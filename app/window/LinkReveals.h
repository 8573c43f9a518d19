#pragma once

// Links a page opens in new tabs: acceptance with the reserved slot, the reveal that switches
// to the new tab while nothing changed meanwhile, switching to an opened tab and going back to
// a tab's source. Holds the one reveal the window waits for. Main thread only.

#include "app/window/WindowServices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace plenix::window {

class BrowserModel;

// A link a page asked to open in a new tab, kept by the host until its request ends.
struct AcceptedLink {
    std::weak_ptr<BrowserModel> owner;
    std::uint64_t request = 0;
    std::uint64_t opener = 0;
    std::uint64_t order = 0; // 0: no slot was reserved
    FrameTarget source;

    // Ends the request: gives the reserved slot back and forgets this request's reveal.
    void finish() const;
};

// What the reveals read of their window beyond its bridge and feedback.
class LinkRevealHost {
public:
    virtual ~LinkRevealHost() = default;
    // Set once; none for a window without a library session.
    virtual const std::shared_ptr<WindowLibrarySession>& library() const = 0;
    // The frame in focus mode, if any.
    virtual std::optional<FrameTarget> focusTarget() const = 0;
    // The window accepts reveals and keyboard hand-backs.
    virtual bool canRevealLink() const = 0;
    virtual std::uint64_t activePlenix() const = 0;
    // A reveal animates unless motion is reduced.
    virtual bool reducesMotion() const = 0;
};

class LinkReveals {
public:
    struct LinkReveal {
        std::uint64_t request = 0;
        std::uint64_t opener = 0;
        std::uint64_t generation = 0;
        std::optional<library::PlenixIdentity> plenix;
        FrameTarget source;
        std::optional<FrameTarget> focus;
    };
    static constexpr std::string_view linkRefusedNotice = "Couldn’t open a tab from this page.";
    static constexpr std::string_view switchFailedNotice = "Couldn’t switch to this tab.";
    static constexpr std::string_view sourceUnavailableNotice = "Source unavailable";

    LinkReveals(LinkRevealHost& host, WindowBridge& bridge, WindowFeedback& feedback);
    LinkReveals(const LinkReveals&) = delete;
    LinkReveals& operator=(const LinkReveals&) = delete;

    // The handle a deferred activation re-finds the reveals through; it shares the window's lifetime.
    void bind(std::weak_ptr<LinkReveals> self) { m_self = std::move(self); }

    // The accepted link without its owner, or none when refused.
    std::optional<AcceptedLink> accept(std::uint64_t request, std::optional<std::uint64_t> opener,
        const native::PlenixEmbeddedPage* page, bool foreground);
    // Gives the slot back and forgets the request's reveal.
    void finish(const AcceptedLink& link);
    // The caller checked that the link is its own.
    bool adopt(std::unique_ptr<native::PlenixEmbeddedPage> page, std::uint64_t opener, const AcceptedLink& link);
    bool mayReveal(std::optional<std::uint64_t> request, std::uint64_t opener) const;
    void cancel();
    void switchToOpenedTab(const library::FrameIdentity& tab, bool reducedMotion,
        const std::optional<library::FrameConnector>& edge);
    void goToSource(const TabSource& source, bool recovering);
    const std::optional<LinkReveal>& pending() const { return m_reveal; }

private:
    void reassertFocus();
    void notice(std::string_view text);

    LinkRevealHost& m_host;
    WindowBridge& m_bridge;
    WindowFeedback& m_feedback;
    std::weak_ptr<LinkReveals> m_self;
    std::optional<LinkReveal> m_reveal;
};

} // namespace plenix::window
