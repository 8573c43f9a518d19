#pragma once

// The small value records through which the window model and the frame models talk about one
// page: where its live page sits, what the user is told about its loading, and the one state
// machine that applies a page notification to a frame's page state.

#include "app/library/records/Identity.h"
#include "app/library/session/SessionCollaborators.h"
#include "native/bridge/BridgeRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace plenix::window {

using library::FrameTarget;

struct PlenixHandle {
    std::uint64_t rawValue = 0;
    friend bool operator==(const PlenixHandle&, const PlenixHandle&) = default;
};
struct FrameHandle {
    std::uint64_t rawValue = 0;
    friend bool operator==(const FrameHandle&, const FrameHandle&) = default;
};
struct PageInstanceID {
    std::uint64_t rawValue = 0;
    friend bool operator==(const PageInstanceID&, const PageInstanceID&) = default;
};

// Where a frame's page sits and which saved document it shows.
struct PagePlacement {
    PlenixHandle plenix;
    FrameHandle frame;
    PageInstanceID page; // 0 while no page has been created
    library::ArtifactIdentity artifact;
    friend bool operator==(const PagePlacement&, const PagePlacement&) = default;
};

// What the user is told about a page's loading.
struct LoadState {
    struct Waiting {
        std::string reason;
        friend bool operator==(const Waiting&, const Waiting&) = default;
    };
    struct Failed {
        std::string reason;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Empty {
        friend bool operator==(const Empty&, const Empty&) = default;
    };
    struct Starting {
        friend bool operator==(const Starting&, const Starting&) = default;
    };
    struct Loading {
        friend bool operator==(const Loading&, const Loading&) = default;
    };
    struct Loaded {
        friend bool operator==(const Loaded&, const Loaded&) = default;
    };
    struct Stopped {
        friend bool operator==(const Stopped&, const Stopped&) = default;
    };
    struct Unloaded {
        friend bool operator==(const Unloaded&, const Unloaded&) = default;
    };
    struct Closing {
        friend bool operator==(const Closing&, const Closing&) = default;
    };

    std::variant<Waiting, Failed, Empty, Starting, Loading, Loaded, Stopped, Unloaded, Closing> value {Starting {}};

    static LoadState waiting(std::string reason) { return {Waiting {std::move(reason)}}; }
    static LoadState failed(std::string reason) { return {Failed {std::move(reason)}}; }
    static LoadState empty() { return {Empty {}}; }
    static LoadState starting() { return {Starting {}}; }
    static LoadState loading() { return {Loading {}}; }
    static LoadState loaded() { return {Loaded {}}; }
    static LoadState stopped() { return {Stopped {}}; }
    static LoadState unloaded() { return {Unloaded {}}; }
    static LoadState closing() { return {Closing {}}; }

    template <class Case>
    bool is() const
    {
        return std::holds_alternative<Case>(value);
    }

    friend bool operator==(const LoadState&, const LoadState&) = default;
};

// One page notification in the app's terms.
struct PageEvent {
    struct Navigation {
        std::string address;
        std::optional<library::ArtifactIdentity> artifact; // present when a new document starts
    };
    struct Address {
        std::string address;
    };
    struct Failed {
        std::string reason;
    };
    struct Unsupported {
        std::string explanation;
    };
    struct Created { };
    struct Loading { };
    struct Loaded { };
    struct Stopped { };
    struct Closed { };
    struct NavigationCancelled { };
    using Kind = std::variant<Navigation, Address, Failed, Unsupported, Created, Loading, Loaded, Stopped, Closed,
        NavigationCancelled>;

    Kind kind;
    std::uint64_t generation = 0;
    bool canGoBack = false;
    bool canGoForward = false;
};

// The complete page state of one frame.
class BrowserState {
public:
    PagePlacement placement;
    std::uint64_t generation = 0;
    std::string address = "about:blank";
    LoadState load = LoadState::starting();
    bool canGoBack = false;
    bool canGoForward = false;
    std::optional<std::string> notice;
    bool ready = false;

    BrowserState() = default;
    // The fresh state of a placement.
    explicit BrowserState(PagePlacement placement)
        : placement(std::move(placement))
    {
    }

    // Applies one page notification; an older document's event, and every event once the
    // page is closing, changes nothing.
    void receive(const PageEvent& event);

    // What the frame showed before the navigation now under way; kept one level deep.
    struct PriorNavigation {
        library::ArtifactIdentity artifact;
        std::string address;
        LoadState load;
        friend bool operator==(const PriorNavigation&, const PriorNavigation&) = default;
    };
    const std::optional<PriorNavigation>& priorNavigation() const { return m_priorNavigation; }

    // Stored as observable state, so an assignment of an equal state notifies nobody.
    friend bool operator==(const BrowserState&, const BrowserState&) = default;

private:
    std::optional<PriorNavigation> m_priorNavigation;
};

// The selected frame as the native layer describes it.
struct FrameSelection {
    FrameTarget target;
    bool webpage = false;
    bool closing = false;
    std::string name;
    double width = 0;
    double height = 0;

    friend bool operator==(const FrameSelection&, const FrameSelection&) = default;
};

// What applying one bridge event to a page state did.
enum class EventEffect {
    none,      // the event says nothing about the page state
    written,   // the state was written directly (lifecycle words, releases, waiting)
    pageEvent, // the event went through `receive` as a page event
};

// Applies a bridge event to a frame's page state: the page-event kinds through `receive`, the
// lifecycle kinds by direct writes. Window-level kinds (rendering, status, selection, removal)
// are the caller's. In the lifecycle demonstration a created page starts the state afresh, and
// an event without a page id takes the state's own generation.
EventEffect applyBrowserEvent(BrowserState& state, const native::BrowserEvent& event, bool lifecycleDemo);

// The page event that a bridge event of a page kind stands for (the state's generation decides
// whether a navigation starts a new artifact); none for the lifecycle, notice and window kinds.
std::optional<PageEvent::Kind> pageEventKind(const BrowserState& state, const native::BrowserEvent& event);

} // namespace plenix::window
