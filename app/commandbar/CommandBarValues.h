#pragma once

// The plain values the command bar passes around: a row of its result list and the row's
// identity, and the page-like values rows carry. All compare by value and hold no references.

#include "app/library/records/Date.h"
#include "app/library/records/FrameMetadata.h"
#include "app/library/records/Identity.h"
#include "app/library/records/PlenixNavigationItem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace plenix::commandbar {

// A tab or bookmark page as a row carries it.
struct CommandBarPage {
    std::string id;
    std::string title;
    std::string address;                // as stored, not necessarily with a scheme
    std::optional<std::string> favicon; // image assets; set only for fixture pages
    std::optional<std::string> cover;

    // The host to show: read from the address as written, or with "https://" in front when
    // it has no "://"; the address itself when no host can be read.
    std::string host() const;

    friend bool operator==(const CommandBarPage&, const CommandBarPage&) = default;
};

// The title of a tab: its name unless that is empty or "Webpage", else its address when it
// has one, else "New Tab".
std::string tabTitle(const std::string& name, const std::optional<std::string>& address);

// The name a plenix is shown by: "Home" for one named "Untitled Plenix", else its name.
std::string plenixDisplayName(const std::string& name);

// A frame of a plenix as the command bar indexes it.
struct CommandBarFrame {
    library::FrameIdentity id;
    library::PlenixIdentity plenix;
    library::ArtifactIdentity artifact;
    std::optional<library::Date> archivedAt; // set while the frame is archived
    std::string title;
    std::optional<std::string> address; // web frames only
    std::vector<std::string> aliases;

    // The frame as its saved metadata describes it: titled by its caption, its tab title, its
    // medium or its name, with the further texts it can be found by.
    static CommandBarFrame from(const library::SavedFrameMetadata& metadata);

    // Whether the frame counts among the recent tabs: not archived, with an address that is
    // empty (a new tab) or one that may be visited.
    bool isRecentTab() const;

    friend bool operator==(const CommandBarFrame&, const CommandBarFrame&) = default;
};

// One recorded visit of a page.
struct CommandBarVisit {
    // One document shown in one frame: the same frame with another page instance or
    // generation is another document.
    struct Document {
        library::FrameIdentity frame;
        std::uint64_t page = 0;
        std::uint64_t generation = 0;
        friend bool operator==(const Document&, const Document&) = default;
    };

    platform::Uuid id;
    Document document;
    std::string address;
    std::string title;
    library::Date time;
    std::uint64_t sequence = 0;

    friend bool operator==(const CommandBarVisit&, const CommandBarVisit&) = default;
};

// Where an opened page lands: a new frame of a plenix, or in place of one of its frames.
struct CommandBarTarget {
    struct NewTab {
        library::PlenixIdentity plenix;
        friend bool operator==(const NewTab&, const NewTab&) = default;
    };
    struct Replace {
        library::PlenixIdentity plenix;
        library::FrameIdentity frame;
        friend bool operator==(const Replace&, const Replace&) = default;
    };

    std::variant<NewTab, Replace> value;

    const library::PlenixIdentity& plenix() const;

    friend bool operator==(const CommandBarTarget&, const CommandBarTarget&) = default;
};

// What choosing a row asks the window to do.
struct CommandBarIntent {
    struct SwitchToTab {
        std::string page; // the tab page's id
        friend bool operator==(const SwitchToTab&, const SwitchToTab&) = default;
    };
    struct OpenBookmark {
        std::string id;
        std::string address; // as saved
        friend bool operator==(const OpenBookmark&, const OpenBookmark&) = default;
    };
    struct OpenURL {
        std::string address;
        friend bool operator==(const OpenURL&, const OpenURL&) = default;
    };
    struct SearchOnGoogle {
        std::string words;
        friend bool operator==(const SearchOnGoogle&, const SearchOnGoogle&) = default;
    };
    struct SwitchPlenix {
        library::PlenixIdentity plenix;
        friend bool operator==(const SwitchPlenix&, const SwitchPlenix&) = default;
    };
    struct Reveal {
        library::PlenixIdentity plenix;
        library::FrameIdentity frame;
        bool webpage = false;
        friend bool operator==(const Reveal&, const Reveal&) = default;
    };
    struct Reopen {
        library::PlenixIdentity plenix;
        library::FrameIdentity frame;
        friend bool operator==(const Reopen&, const Reopen&) = default;
    };
    struct Revisit {
        CommandBarVisit visit;
        friend bool operator==(const Revisit&, const Revisit&) = default;
    };
    struct ChangeTheme {
        friend bool operator==(const ChangeTheme&, const ChangeTheme&) = default;
    };
    struct SendFeedback {
        friend bool operator==(const SendFeedback&, const SendFeedback&) = default;
    };

    std::variant<SwitchToTab, OpenBookmark, OpenURL, SearchOnGoogle, SwitchPlenix, Reveal, Reopen, Revisit, ChangeTheme,
        SendFeedback>
        value;

    // The plain wording of the action.
    std::string label() const;
    // The wording for where the page lands: bookmarks and revisited pages name the tab.
    std::string label(const std::optional<CommandBarTarget>& target) const;

    friend bool operator==(const CommandBarIntent&, const CommandBarIntent&) = default;
};

// One row of a result list.
struct CommandBarResult {
    struct Plenix {
        library::PlenixNavigationItem item;
        friend bool operator==(const Plenix&, const Plenix&) = default;
    };
    struct Placement {
        CommandBarFrame frame;
        std::string owner; // the display name of the plenix that holds the frame
        friend bool operator==(const Placement&, const Placement&) = default;
    };
    struct Tab {
        CommandBarPage page;
        friend bool operator==(const Tab&, const Tab&) = default;
    };
    struct Bookmark {
        CommandBarPage page;
        friend bool operator==(const Bookmark&, const Bookmark&) = default;
    };
    struct History {
        CommandBarVisit visit;
        friend bool operator==(const History&, const History&) = default;
    };
    struct Search {
        std::string id;
        std::string words;
        friend bool operator==(const Search&, const Search&) = default;
    };
    struct Direct {
        std::string input;   // as typed
        std::string address; // normalised
        friend bool operator==(const Direct&, const Direct&) = default;
    };
    struct Google {
        std::string query;
        bool sole = false; // the only row of its list
        friend bool operator==(const Google&, const Google&) = default;
    };
    struct ChangeTheme {
        friend bool operator==(const ChangeTheme&, const ChangeTheme&) = default;
    };
    struct SendFeedback {
        friend bool operator==(const SendFeedback&, const SendFeedback&) = default;
    };

    // The stable identity of a row, unique within a list.
    struct ID {
        struct Tab {
            std::string id;
            friend bool operator==(const Tab&, const Tab&) = default;
        };
        struct Bookmark {
            std::string id;
            friend bool operator==(const Bookmark&, const Bookmark&) = default;
        };
        struct Search {
            std::string id;
            friend bool operator==(const Search&, const Search&) = default;
        };
        struct ChangeTheme {
            friend bool operator==(const ChangeTheme&, const ChangeTheme&) = default;
        };
        struct SendFeedback {
            friend bool operator==(const SendFeedback&, const SendFeedback&) = default;
        };
        struct Direct {
            friend bool operator==(const Direct&, const Direct&) = default;
        };
        struct Google {
            friend bool operator==(const Google&, const Google&) = default;
        };
        struct Plenix {
            library::PlenixIdentity id;
            friend bool operator==(const Plenix&, const Plenix&) = default;
        };
        struct Placement {
            library::FrameIdentity id;
            friend bool operator==(const Placement&, const Placement&) = default;
        };
        struct Archive {
            library::FrameIdentity id;
            friend bool operator==(const Archive&, const Archive&) = default;
        };
        struct Visit {
            platform::Uuid id;
            friend bool operator==(const Visit&, const Visit&) = default;
        };

        std::variant<Tab, Bookmark, Search, ChangeTheme, SendFeedback, Direct, Google, Plenix, Placement, Archive,
            Visit>
            value;

        // The row's accessibility identifier, under "commandBar.".
        std::string identifier() const;

        friend bool operator==(const ID&, const ID&) = default;
    };

    std::variant<Plenix, Placement, Tab, Bookmark, History, Search, Direct, Google, ChangeTheme, SendFeedback> value;

    ID id() const;
    std::string title() const;
    std::optional<CommandBarPage> page() const;
    CommandBarIntent intent() const;
    // The spoken name: a placement's title, address and owner; a page's title and address;
    // else the title.
    std::string accessibleName() const;

    friend bool operator==(const CommandBarResult&, const CommandBarResult&) = default;
};

} // namespace plenix::commandbar

template <>
struct std::hash<plenix::commandbar::CommandBarResult::ID> {
    std::size_t operator()(const plenix::commandbar::CommandBarResult::ID& id) const noexcept;
};
