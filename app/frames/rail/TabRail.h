#pragma once

// The tab rail's logic: which tabs of a plenix it lists, which one is selected, what selecting,
// archiving, reopening and bookmarking do, the commands it gives the menus and what it reports
// to the library session. Plain C++ over the window's models; a model that is not there yet
// answers as if nothing were happening (no bookmarks, no drag, no flight, no swipe, no sharing).
// Main thread only.

#include "app/frames/tabs/FrameNavigationSession.h"
#include "app/library/session/SessionCollaborators.h"
#include "app/window/WindowCommands.h"
#include "platform/UndoManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace plenix::frames::rail {

using ID = FrameNavigationFixture::ID;
using library::FrameTarget;
using window::FrameNavigationAction;

// Which tab of one plenix the rail shows as selected. A draft selection holds the tab list
// itself, so rows follow its later changes.
struct RailSelection {
    struct Fixed {
        std::optional<ID> id;
    };
    struct Draft {
        std::shared_ptr<FrameNavigationDraft> list;
    };
    std::variant<Fixed, Draft> value {Fixed {}};

    static RailSelection fixed(std::optional<ID> id) { return {Fixed {std::move(id)}}; }
    static RailSelection draft(std::shared_ptr<FrameNavigationDraft> list) { return {Draft {std::move(list)}}; }

    std::optional<ID> id() const;
    // Whether the entry is the selected one; a draft is asked about this entry alone.
    bool selects(const ID& entry) const;
    bool isDraft() const { return std::holds_alternative<Draft>(value); }
};

struct TabDestinations {
    Identity<PlenixTag> plenix;
    std::vector<FrameNavigationFixture> entries;
    friend bool operator==(const TabDestinations&, const TabDestinations&) = default;
};

struct FitInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    friend bool operator==(const FitInsets&, const FitInsets&) = default;
};

// A tab that stays listed while it is carried to the bookmarks dock.
struct RetainedSource {
    Identity<PlenixTag> plenix;
    ID tab;
    friend bool operator==(const RetainedSource&, const RetainedSource&) = default;
};

enum class BookmarkAddition { added, duplicate, full, unavailable };
enum class BookmarkPhase { idle, waiting, landed };

struct BookmarkAdditionRequest {
    library::Uuid id;
    BookmarkAddition result = BookmarkAddition::unavailable;
    RetainedSource source;
    enum class Transfer { flight, direct } transfer = Transfer::flight;
};

struct BookmarkDragRequest {
    // A drag that starts at a bookmark has no tab.
    std::optional<RetainedSource> tab;
};

// The focus-mode edge bar's control requests.
struct FocusTabControl {
    enum class Kind { tab, sharing, create } kind = Kind::create;
    std::optional<ID> id;
    static FocusTabControl tab(ID id) { return {Kind::tab, std::move(id)}; }
    static FocusTabControl sharing(ID id) { return {Kind::sharing, std::move(id)}; }
    static FocusTabControl create() { return {Kind::create, std::nullopt}; }
    friend bool operator==(const FocusTabControl&, const FocusTabControl&) = default;
};

// The library session as the rail uses it.
class TabRailLibrary {
public:
    virtual ~TabRailLibrary() = default;
    virtual std::optional<Identity<PlenixTag>> selected() const = 0;
    virtual bool canEdit() const = 0;
    virtual std::optional<FrameTarget> frameTarget(const Identity<FrameTag>& frame) const = 0;
    virtual std::optional<std::uint64_t> plenixHandle(const Identity<PlenixTag>& plenix) const = 0;
    // The saved frame shown at a target, none without a record.
    virtual std::optional<Identity<FrameTag>> record(const FrameTarget& target) const = 0;
    virtual void cancelPendingBookmark() = 0;
    virtual void fitTab(const FrameNavigationFixture& tab, const Identity<PlenixTag>& plenix, FitInsets insets,
        bool reduced) = 0;
    virtual void setTabDestinations(const std::vector<FrameNavigationFixture>& entries,
        const Identity<PlenixTag>& plenix) = 0;
    virtual std::uint64_t navigationRevision() const = 0;
    virtual std::set<Identity<PlenixTag>> navigationItems() const = 0;
};

// The window model and the window's other models as the rail uses them. The defaults are the
// answers of a window that has none of the later models.
class TabRailWindow {
public:
    virtual ~TabRailWindow() = default;
    // The frame shown in focus mode, none on the plenix.
    virtual std::optional<FrameTarget> focusedWebpage() const = 0;
    virtual bool selectFocusedTab(const FrameNavigationFixture& tab, const Identity<PlenixTag>& plenix) = 0;
    virtual bool quitting() const = 0;

    struct Added {
        BookmarkAddition result;
        std::string message;
    };
    virtual Added addBookmark(const FrameNavigationFixture&, const library::Uuid&)
    {
        return {BookmarkAddition::unavailable, {}};
    }
    virtual std::vector<std::string> bookmarkAddresses() const { return {}; }
    virtual std::optional<BookmarkDragRequest> dragRequest() const { return std::nullopt; }
    virtual bool dragActive() const { return false; }
    virtual std::optional<RetainedSource> flightSource() const { return std::nullopt; }
    virtual void setAdditionRequest(const BookmarkAdditionRequest&) { }
    virtual void replaceFeedback(const library::Uuid&, const std::string&) { }
    virtual BookmarkPhase additionPhase() const { return BookmarkPhase::idle; }
    virtual void setAdditionPhase(BookmarkPhase) { }
    virtual bool swipeActive() const { return false; }
    virtual bool sharing(const FrameTarget&) const { return false; }
    virtual bool plenixSharing(std::uint64_t) const { return false; }
    virtual void cancelPreview() { }
    // The edge bar's pending controls: requested, keyboard and accessibility.
    virtual void clearFocusRail() { }
    virtual void requestFocusRail(FocusTabControl) { }
};

struct TabRailFlags {
    bool canSelect = true;
    bool focusRailAvailable = true;
    bool reduceMotion = false;
    double bottomChromeExtent = 0;
};

struct FrameNavigationActions {
    FrameNavigationAction archive;
    FrameNavigationAction reopen;
    FrameNavigationAction bookmark;
};

class TabRail {
public:
    TabRail(FrameNavigationSession& session, FrameNavigationFixtureSet fixtures, TabRailLibrary& library,
        TabRailWindow& window, std::weak_ptr<platform::UndoManager> undoManager, TabRailFlags flags = {});
    ~TabRail();
    TabRail(const TabRail&) = delete;
    TabRail& operator=(const TabRail&) = delete;

    void setFlags(TabRailFlags flags) { m_flags = flags; }
    const TabRailFlags& flags() const { return m_flags; }

    std::vector<FrameNavigationFixture> visibleEntries(const Identity<PlenixTag>& plenix) const;
    double entryWidth(const Identity<PlenixTag>& plenix) const;
    RailSelection selection(const Identity<PlenixTag>& plenix, bool active) const;
    bool canMutate(const Identity<PlenixTag>& plenix) const;
    void select(const FrameNavigationFixture& tab, const Identity<PlenixTag>& plenix);
    void archive(const ID& id, const Identity<PlenixTag>& plenix);
    FrameNavigationAction bookmarkAction(const std::optional<FrameNavigationFixture>& tab,
        const Identity<PlenixTag>& plenix, bool usesSelection);
    FrameNavigationActions navigationActions(const Identity<PlenixTag>& plenix, const std::optional<ID>& selected,
        const std::vector<FrameNavigationFixture>& entries, bool onPlenix);
    // None on the plenix.
    std::optional<FrameNavigationAction> showTabsCommand(const Identity<PlenixTag>& plenix);
    FitInsets fitInsets() const;

    // Whether keyboard focus should go to the New Tab control; the view clears it once moved.
    bool createFocused() const { return m_createFocused; }
    void setCreateFocused(bool focused) { m_createFocused = focused; }

    // The view's lifecycle: appearing reports the destinations; each refresh reports them when
    // they changed and retains the tab model's plenixes at a new catalogue revision.
    void appeared();
    void refresh();
    void disappeared();

private:
    std::vector<FrameNavigationFixture> entries(const Identity<PlenixTag>& plenix) const;
    bool focusMode() const { return m_window.focusedWebpage().has_value(); }
    std::optional<TabDestinations> destinations() const;
    void reportDestinations(bool force);

    FrameNavigationSession& m_session;
    FrameNavigationFixtureSet m_fixtures;
    TabRailLibrary& m_library;
    TabRailWindow& m_window;
    std::weak_ptr<platform::UndoManager> m_undoManager;
    TabRailFlags m_flags;
    bool m_createFocused = false;
    bool m_appeared = false;
    std::optional<TabDestinations> m_reported;
    std::uint64_t m_revision = 0;
    std::shared_ptr<TabRail*> m_alive;
};

// The exact-address filter of tabs shown in the bookmarks dock instead.
std::vector<FrameNavigationFixture> bookmarkVisibleEntries(const std::vector<FrameNavigationFixture>& entries,
    const std::vector<std::string>& addresses, const std::optional<ID>& retaining,
    const std::function<bool(const FrameNavigationFixture&)>& isSharing);

inline constexpr double railColumnWidth = 32;
inline constexpr double sharingColumnWidth = 72;

} // namespace plenix::frames::rail
