#pragma once

// The hover preview of one window: which tab of the rail or bookmark of the dock is previewed,
// when its card opens (0.75 s of hover) and closes (0.15 s after the pointer left, the request
// 0.15 s later), whether the card should take the keyboard, and which item stays quiet after
// its card was closed under the pointer. No views, nothing stored; one timer at a time on the
// timer service it is given. Main thread only.

#include "app/bookmarks/BookmarkEntries.h"
#include "app/bookmarks/BookmarksDockSession.h"
#include "app/bookmarks/SavedFrameArtwork.h"
#include "app/library/observation/Observation.h"
#include "app/library/records/Identity.h"
#include "app/library/session/FrameTabEntry.h"

#include "platform/Executor.h"
#include "platform/Timers.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace plenix::frames::preview {

class FramePreviewPresentation {
public:
    struct Request {
        struct TabID {
            library::PlenixIdentity plenix;
            library::FrameNavigationFixture::ID tab;
            friend bool operator==(const TabID&, const TabID&) = default;
        };
        struct BookmarkID {
            bookmarks::BookmarkFixture::ID bookmark;
            friend bool operator==(const BookmarkID&, const BookmarkID&) = default;
        };
        // Which item a card is for.
        struct ID {
            std::variant<TabID, BookmarkID> value;
            static ID tab(library::PlenixIdentity plenix, library::FrameNavigationFixture::ID tab)
            {
                return {TabID {std::move(plenix), std::move(tab)}};
            }
            static ID bookmark(bookmarks::BookmarkFixture::ID bookmark) { return {BookmarkID {std::move(bookmark)}}; }
            friend bool operator==(const ID&, const ID&) = default;
        };
        struct Content {
            std::string title;
            library::FrameNavigationArtworkKind artwork;
            friend bool operator==(const Content&, const Content&) = default;
        };
        enum class Placement { trailing, above };
        // What the card offers; the only action archives the previewed tab.
        struct Action {
            std::function<void()> archive;
        };

        ID id;
        Content content;
        std::optional<library::FrameIdentity> savedFrame;
        std::optional<bookmarks::BookmarkCoverKey> bookmarkCover;
        std::shared_ptr<bookmarks::SavedFrameArtwork> pageArtwork;
        Placement placement = Placement::trailing;
        std::function<void()> restoreFocus;
        std::optional<Action> action;

        // A dock item's request: its cover key only when its id reads as a UUID.
        static Request forBookmark(bookmarks::BookmarkFixture bookmark, std::function<void()> restoreFocus);
    };

    static constexpr std::chrono::milliseconds showDelay {750};
    static constexpr std::chrono::milliseconds exitDelay {150};
    static constexpr std::chrono::milliseconds releaseDelay {150};

    // Both outlive the presentation.
    FramePreviewPresentation(platform::TimerService& timers, platform::Executor& executor);
    ~FramePreviewPresentation();
    FramePreviewPresentation(const FramePreviewPresentation&) = delete;
    FramePreviewPresentation& operator=(const FramePreviewPresentation&) = delete;

    // The observed outputs; each read registers with an open observation scope.
    const std::optional<Request>& request() const;
    bool visible() const { return m_visible.get(); }
    std::int64_t keyboardRequest() const { return m_keyboardRequest.get(); }
    bool wantsFocus() const { return m_wantsFocus.get(); }
    // The observables themselves, for subscribers.
    const library::ObservableBase& observedRequest() const { return m_requestRevision; }
    const library::ObservableBase& observedVisible() const { return m_visible; }
    const library::ObservableBase& observedKeyboardRequest() const { return m_keyboardRequest; }
    const library::ObservableBase& observedWantsFocus() const { return m_wantsFocus; }

    // Bookkeeping, read by the views of the preview; written only here.
    const std::optional<Request::ID>& hovered() const { return m_hovered; }
    bool cardHovered() const { return m_cardHovered; }
    bool cardFocused() const { return m_cardFocused; }
    const std::optional<Request::ID>& suppressed() const { return m_suppressed; }
    bool hasPresented() const { return m_hasPresented; }
    bool hasPendingTimer() const { return m_pending.isActive(); }

    void hover(const Request& request, bool inside);
    void openFromKeyboard(const Request& request);
    void refreshContent(const Request& request);
    void cardHover(bool inside, const Request::ID& id);
    void cardFocus(bool focused, const Request::ID& id);
    void cancel(const std::optional<Request::ID>& id);
    void dismiss();

private:
    bool isCurrent(const Request::ID& id) const { return m_request && m_request->id == id; }
    void setRequest(std::optional<Request> request);
    void cancelPending();
    void scheduleExit();
    void close();
    void releaseAfterExit();
    platform::Timer after(std::chrono::milliseconds delay, std::function<void(FramePreviewPresentation&)> fire);

    platform::TimerService& m_timers;
    platform::Executor& m_executor;
    std::optional<Request> m_request;
    // Counts assignments of the request: every assignment notifies.
    library::Observable<std::uint64_t> m_requestRevision;
    library::Observable<bool> m_visible;
    library::Observable<std::int64_t> m_keyboardRequest;
    library::Observable<bool> m_wantsFocus;
    std::optional<Request::ID> m_hovered;
    bool m_cardHovered = false;
    bool m_cardFocused = false;
    std::optional<Request::ID> m_suppressed;
    bool m_hasPresented = false;
    platform::Timer m_pending;
    // Timers hold this weakly: one that wakes after the presentation went does nothing.
    std::shared_ptr<FramePreviewPresentation*> m_self;
};

} // namespace plenix::frames::preview
