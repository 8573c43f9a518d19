/*
 * Decides when a preview opens, switches, hides and is forgotten, from hover, keyboard and card
 * reports. Opening by hover stores the request first and shows it when a timer fires; closing
 * hides first and drops the request a delay later, so a quick return finds it still there. The
 * show, exit and release waits share m_pending, so starting one ends another. m_hasPresented stays
 * set from the first showing to that release, and tells a hidden card from one never shown.
 */
#include "app/frames/preview/FramePreviewPresentation.h"

namespace plenix::frames::preview {

using Request = FramePreviewPresentation::Request;

// A bookmark's request leaves savedFrame and action empty, so it offers no archiving. The fixture
// comes by value, which lets pageArtwork be moved out of it.
Request Request::forBookmark(bookmarks::BookmarkFixture bookmark, std::function<void()> restoreFocus)
{
    Request request;
    request.id = ID::bookmark(bookmark.id);
    request.content = {bookmark.title, bookmark.artwork};
    // Sample entries carry short words for ids: they have no stored cover.
    if (const auto uuid = library::Uuid::parse(bookmark.id.rawValue))
        request.bookmarkCover = bookmarks::BookmarkCoverKey {*uuid, bookmark.savedURL};
    request.pageArtwork = std::move(bookmark.pageArtwork);
    request.placement = Placement::above;
    request.restoreFocus = std::move(restoreFocus);
    return request;
}

FramePreviewPresentation::FramePreviewPresentation(platform::TimerService& timers, platform::Executor& executor)
    : m_timers(timers)
    , m_executor(executor)
    , m_self(std::make_shared<FramePreviewPresentation*>(this))
{
}

FramePreviewPresentation::~FramePreviewPresentation() = default;

const std::optional<Request>& FramePreviewPresentation::request() const
{
    (void)m_requestRevision.get();
    return m_request;
}

void FramePreviewPresentation::setRequest(std::optional<Request> request)
{
    m_request = std::move(request);
    m_requestRevision.set(m_requestRevision.peek() + 1);
}

void FramePreviewPresentation::cancelPending()
{
    m_pending.cancel();
}

platform::Timer FramePreviewPresentation::after(std::chrono::milliseconds delay,
    std::function<void(FramePreviewPresentation&)> fire)
{
    return m_timers.after(delay, m_executor, [self = std::weak_ptr(m_self), fire = std::move(fire)] {
        if (const auto alive = self.lock())
            fire(**alive);
    });
}

void FramePreviewPresentation::hover(const Request& request, bool inside)
{
    if (!inside) {
        if (m_hovered == request.id) {
            // Cleared first, because scheduleExit() does nothing while an item is hovered. An item
            // left before its card ever showed is cancelled outright, with no exit delay.
            m_hovered.reset();
            if (m_hasPresented || m_suppressed == request.id)
                scheduleExit();
            else
                cancel(request.id);
        }
        // Leaving a suppressed item lifts its suppression.
        if (m_suppressed == request.id)
            m_suppressed.reset();
        return;
    }
    m_hovered = request.id;
    if (m_suppressed == request.id)
        return;
    cancelPending();
    if (!isCurrent(request.id)) {
        m_wantsFocus.set(false);
        m_cardFocused = false;
        m_cardHovered = false;
        setRequest(request);
        // A shown card switches to the new item at once.
        if (m_visible.peek())
            return;
        // If another item was hidden but not yet released, clearing this makes the new one wait
        // the full 750 ms instead of appearing at once.
        m_hasPresented = false;
    }
    if (m_visible.peek())
        return;
    // Hidden less than the release delay ago: the same item's card comes back at once.
    if (m_hasPresented) {
        m_visible.set(true);
        return;
    }
    m_pending = after(showDelay, [captured = request.id](FramePreviewPresentation& self) {
        if (self.m_hovered != captured || !self.isCurrent(captured))
            return;
        self.m_visible.set(true);
        self.m_hasPresented = true;
        self.m_pending = {};
    });
}

// Opens without the hover delay. With m_hovered cleared, a later leave from the row finds no match
// and schedules nothing, and m_wantsFocus keeps scheduleExit() from closing the card before it has
// taken focus.
void FramePreviewPresentation::openFromKeyboard(const Request& request)
{
    cancelPending();
    m_pending = {};
    m_hovered.reset();
    if (!isCurrent(request.id)) {
        m_cardHovered = false;
        m_cardFocused = false;
    }
    setRequest(request);
    m_suppressed.reset();
    m_hasPresented = true;
    m_visible.set(true);
    m_wantsFocus.set(true);
    // A new value on every call: the card takes focus again even when it already showed.
    m_keyboardRequest.set(m_keyboardRequest.peek() + 1);
}

void FramePreviewPresentation::refreshContent(const Request& request)
{
    if (m_request && m_request->id == request.id && m_request->content != request.content)
        setRequest(request);
}

void FramePreviewPresentation::cardHover(bool inside, const Request::ID& id)
{
    // A report from a hidden card, or for an item since replaced, is ignored, so a late leave
    // cannot close the new item's card.
    if (!m_visible.peek() || !isCurrent(id))
        return;
    m_cardHovered = inside;
    if (!inside) {
        scheduleExit();
        return;
    }
    cancelPending();
    m_pending = {};
}

void FramePreviewPresentation::cardFocus(bool focused, const Request::ID& id)
{
    if (!m_visible.peek() || !isCurrent(id) || focused == m_cardFocused)
        return;
    m_cardFocused = focused;
    if (focused) {
        cancelPending();
        m_pending = {};
        return;
    }
    // Without this the wish for focus would still stand, and scheduleExit() would return without
    // starting the timer.
    m_wantsFocus.set(false);
    scheduleExit();
}

void FramePreviewPresentation::cancel(const std::optional<Request::ID>& id)
{
    if (id && !isCurrent(*id))
        return;
    // close() copies m_hovered into m_suppressed, so it must run before the reset; the other way
    // round nothing would be suppressed.
    close();
    m_hovered.reset();
}

void FramePreviewPresentation::dismiss()
{
    if ((m_cardFocused || m_wantsFocus.peek()) && m_request) {
        // Copied before closing, since close() may drop the request that owns the callback. It
        // runs last, when the card's focus flags are already cleared.
        const std::function<void()> restore = m_request->restoreFocus;
        close();
        if (restore)
            restore();
        return;
    }
    close();
}

void FramePreviewPresentation::scheduleExit()
{
    // The exit starts only once the pointer is off both item and card, and the card neither has
    // nor awaits focus.
    if (!m_visible.peek() || m_hovered || m_cardHovered || m_cardFocused || m_wantsFocus.peek())
        return;
    cancelPending();
    m_pending = after(exitDelay, [](FramePreviewPresentation& self) {
        self.m_visible.set(false);
        self.releaseAfterExit();
    });
}

void FramePreviewPresentation::close()
{
    if (!m_request)
        return;
    // Already hidden, its release pending.
    if (!m_visible.peek() && m_hasPresented)
        return;
    cancelPending();
    m_pending = {};
    // Closing over tab A records A, so hover(A, true) shows nothing until hover(A, false) arrives.
    // With nothing hovered, this clears an older suppression.
    m_suppressed = m_hovered;
    m_wantsFocus.set(false);
    m_cardFocused = false;
    m_cardHovered = false;
    if (m_visible.peek()) {
        m_visible.set(false);
        releaseAfterExit();
        return;
    }
    setRequest(std::nullopt);
}

void FramePreviewPresentation::releaseAfterExit()
{
    std::optional<Request::ID> captured;
    if (m_request)
        captured = m_request->id;
    // Its callers have just cancelled what was pending, or are the exit timer finishing.
    platform::Timer release = after(releaseDelay, [captured](FramePreviewPresentation& self) {
        const std::optional<Request::ID> now = self.m_request ? std::optional(self.m_request->id) : std::nullopt;
        if (self.m_visible.peek() || now != captured)
            return;
        self.m_hasPresented = false;
        self.m_pending = {};
        self.setRequest(std::nullopt);
    });
    // Moving over a live timer would cancel it; the exit timer that calls this has fired already.
    m_pending = std::move(release);
}

} // namespace plenix::frames::preview
