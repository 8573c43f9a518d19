/*
 * Runs link previews through one staging page at a time and can turn a preview into a kept frame.
 * A request waits until no page is active; painting then starts a capture, whose result makes the
 * preview Painted or Unavailable. A keep registers a landing, and signals post checks that write
 * to the library once picture, address and start time are there. m_requested is the wanted
 * preview, m_active the one holding the stage, and m_document a revision by which late callbacks
 * see that they are stale.
 */
#include "app/host/LinkPickup.h"

#include <algorithm>
#include <cmath>

namespace plenix::host {

// ------------------------------------------------------------------------------ preview

QSize LinkPickupPreview::reducedViewport(QSizeF requested)
{
    // The longer side is brought down to 1280 and nothing is enlarged: 2560 by 1440 gets scale 0.5
    // and becomes 1280 by 720. A width below 1 leaves the height to set the scale, and each side
    // ends at 1 or more, so 0 by 0 becomes 1 by 1.
    const double width = requested.width();
    const double height = requested.height();
    double scale = 1;
    if (width >= 1)
        scale = std::min(1280 / std::max(width, height), 1.0);
    else if (height >= 1)
        scale = std::min(1280 / height, 1.0);
    // std::round takes halves away from zero.
    const auto side = [scale](double length) { return std::max(1, static_cast<int>(std::round(length * scale))); };
    return QSize(side(width), side(height));
}

void LinkPickupPreview::setState(State state)
{
    m_state = std::move(state);
    if (changed)
        changed();
}

void LinkPickupPreview::setProgress(std::optional<double> progress)
{
    // An unchanged value stops here, so listeners are not called for nothing.
    if (m_progress == progress)
        return;
    m_progress = progress;
    if (changed)
        changed();
}

// ------------------------------------------------------------------------------ controller

// One running `keep`: its landing, its wake-ups and where it stands.
struct LinkPickupBrowsing::Landing {
    std::shared_ptr<LinkPickupPreview> preview;
    platform::Instant after;
    std::shared_ptr<LinkPickupLanding> landing;
    Done done;
    // Set at the first attempt to park, even a failing one, so a landing is parked at most once.
    bool parked = false;
    // A library keep is under way; signals meanwhile collapse into one later check.
    bool busy = false;
    bool signalled = false;
    // Serves first for the wait until `after`, and once the frame is kept for the polling of its
    // picture.
    platform::Timer wait;
};

LinkPickupBrowsing::LinkPickupBrowsing(uikit::ChromeClock clock)
    : m_clock(clock)
{
}

LinkPickupBrowsing::~LinkPickupBrowsing() = default;

std::shared_ptr<LinkPickupBrowsing> LinkPickupBrowsing::make(uikit::ChromeClock clock)
{
    // The callbacks take their weak references from weak_from_this, which is empty unless a
    // shared_ptr owns the object.
    return std::shared_ptr<LinkPickupBrowsing>(new LinkPickupBrowsing(clock));
}

std::shared_ptr<LinkPickupPreview> LinkPickupBrowsing::current() const
{
    // The two differ while an old page is still closing: with A open and B requested, nothing is
    // current until A has closed and B has started.
    return m_active && m_active == m_requested ? m_active : nullptr;
}

bool LinkPickupBrowsing::isCurrent(const std::shared_ptr<LinkPickupPreview>& preview) const
{
    return preview && preview == current();
}

void LinkPickupBrowsing::request(std::shared_ptr<LinkPickupPreview> preview, Opener open)
{
    m_requested = preview;
    const std::weak_ptr<LinkPickupBrowsing> weak = weak_from_this();
    // An earlier start still waiting is dropped with it.
    m_pending = [weak, preview, open = std::move(open)] {
        const auto self = weak.lock();
        if (!self || self->m_requested != preview)
            return;
        // Set before the opener runs, so that a failure reported from inside it finds a current
        // preview to mark.
        self->m_active = preview;
        self->m_stage = open(*self);
        if (self->m_stage)
            self->parkIfNeeded();
    };
    schedulePending();
}

void LinkPickupBrowsing::schedulePending()
{
    const std::weak_ptr<LinkPickupBrowsing> weak = weak_from_this();
    m_clock.executor->post([weak] {
        const auto self = weak.lock();
        // A staging page still open holds the start until it has closed.
        if (!self || self->m_active || !self->m_pending)
            return;
        // The start is taken out before it runs. A request made by the opener can then store its
        // own start without destroying the function being run, and a second posted call finds
        // nothing to do.
        std::exchange(self->m_pending, nullptr)();
    });
}

void LinkPickupBrowsing::cancel(const std::shared_ptr<LinkPickupPreview>& preview)
{
    if (!preview || m_requested != preview)
        return;
    // Cleared before the page closes, so closed() finds no current preview and does not mark a
    // cancelled one as unavailable.
    m_requested.reset();
    m_pending = nullptr;
    if (m_active == preview)
        closePage();
}

void LinkPickupBrowsing::closePage()
{
    m_retry.cancel();
    // With no stage there is no page to wait for, so the clean-up runs directly.
    if (!m_stage) {
        closed();
        return;
    }
    if (!m_stage->closing())
        m_stage->close();
}

void LinkPickupBrowsing::parkIfNeeded()
{
    // Called both when a page opens and when a keep begins, since either may come first; parking
    // needs the landing and a page id.
    if (!m_landing || m_landing->parked || !m_stage || !m_stage->pageID())
        return;
    m_landing->parked = true;
    if (!m_landing->landing->park(*m_stage->pageID()))
        failed(parkFailedText);
}

void LinkPickupBrowsing::painted(const std::string& title)
{
    const auto preview = current();
    if (!preview || !m_stage || m_stage->closing())
        return;
    m_title = title;
    if (const auto* shown = std::get_if<LinkPickupPreview::Painted>(&preview->state()); shown && shown->title != title)
        preview->setState(LinkPickupPreview::Painted {shown->image, title});
    // Only the first paint of a document starts a capture; later ones just update the title.
    // documentChanged and closed reset the flag.
    if (std::exchange(m_captureStarted, true))
        return;
    capture(preview, m_document, captureAttempts);
}

void LinkPickupBrowsing::capture(const std::shared_ptr<LinkPickupPreview>& preview, std::uint64_t revision,
    int attemptsLeft)
{
    if (!m_stage)
        return;
    const std::weak_ptr<LinkPickupBrowsing> weak = weak_from_this();
    const std::weak_ptr<LinkPickupPreview> weakPreview = preview;
    m_stage->capture([weak, weakPreview, revision, attemptsLeft](std::optional<QImage> image) {
        const auto self = weak.lock();
        const auto preview = weakPreview.lock();
        if (!self || !preview || !self->isCurrent(preview) || !self->m_stage || self->m_stage->closing()
            || self->m_document != revision)
            return;
        // A picture counts only if the stage's pixels match as well; otherwise the attempt is
        // treated as failed.
        if (image && !image->isNull() && self->m_stage->matchingPixels()) {
            preview->setState(LinkPickupPreview::Painted {*image, self->m_title});
            self->signal();
            return;
        }
        // attemptsLeft includes the attempt just made: starting from 3, failures retry with 2 and
        // then 1, and the third gives up.
        if (attemptsLeft < 2) {
            self->failed(captureFailedText);
            return;
        }
        self->m_retry = self->m_clock.timers->after(captureRetry, *self->m_clock.executor,
            [weak, weakPreview, revision, attemptsLeft] {
            const auto self = weak.lock();
            const auto preview = weakPreview.lock();
            if (!self || !preview || self->m_requested != preview || !self->m_stage || self->m_document != revision)
                return;
            self->capture(preview, revision, attemptsLeft - 1);
        });
    });
}

void LinkPickupBrowsing::updateProgress(double progress)
{
    const auto preview = current();
    if (preview && std::holds_alternative<LinkPickupPreview::Loading>(preview->state()))
        preview->setProgress(progress);
}

void LinkPickupBrowsing::documentChanged()
{
    m_retry.cancel();
    // Captures and keeps begun for the previous document compare this number and drop their
    // results.
    ++m_document;
    m_captureStarted = false;
    if (const auto preview = current())
        preview->setState(LinkPickupPreview::Loading {});
}

void LinkPickupBrowsing::failed(const std::string& text)
{
    const auto preview = current();
    if (!preview)
        return;
    // The state must be set while the preview is still current. Once m_requested is cleared,
    // closed() leaves this text in place, and check() reads it to end a waiting keep.
    preview->setState(LinkPickupPreview::Unavailable {text});
    signal();
    m_requested.reset();
    closePage();
}

void LinkPickupBrowsing::closed()
{
    // A page that closes while its preview is still wanted did so on its own, so the preview is
    // marked unavailable.
    if (const auto preview = current()) {
        preview->setState(LinkPickupPreview::Unavailable {stageClosedText});
        m_requested.reset();
    }
    m_retry.cancel();
    m_stage.reset();
    m_active.reset();
    ++m_document;
    m_captureStarted = false;
    signal();
    // This is where a request that was held back by the open page gets its start.
    if (m_pending)
        schedulePending();
}

// ------------------------------------------------------------------------------ keeping

void LinkPickupBrowsing::keep(std::shared_ptr<LinkPickupPreview> preview, platform::Instant after,
    std::shared_ptr<LinkPickupLanding> landing, Done done)
{
    // One keep runs at a time; a second is refused at once through its own callback and leaves the
    // first untouched.
    if (m_landing || !landing) {
        done(library::LibraryFailure(library::LibraryRefusal::linkGone));
        return;
    }
    m_landing = std::make_unique<Landing>();
    m_landing->preview = std::move(preview);
    m_landing->after = after;
    m_landing->landing = std::move(landing);
    m_landing->done = std::move(done);
    parkIfNeeded();
    // The preview may already be painted or unavailable, in which case no further event would
    // prompt the check.
    signal();
}

void LinkPickupBrowsing::signal()
{
    if (!m_landing)
        return;
    if (m_landing->busy) {
        m_landing->signalled = true;
        return;
    }
    const std::weak_ptr<LinkPickupBrowsing> weak = weak_from_this();
    // Posted rather than called, so the keep's callback cannot run in the middle of a caller such
    // as failed() that is still changing state.
    m_clock.executor->post([weak] {
        if (const auto self = weak.lock())
            self->check();
    });
}

void LinkPickupBrowsing::check()
{
    if (!m_landing || m_landing->busy)
        return;
    const auto& preview = m_landing->preview;
    if (const auto* gone = std::get_if<LinkPickupPreview::Unavailable>(&preview->state())) {
        endKeep(library::LibraryFailure(library::LibraryRefusal::previewUnavailable, gone->text));
        return;
    }
    const auto* shown = std::get_if<LinkPickupPreview::Painted>(&preview->state());
    // Not ready is not a failure: the landing stays, and a later signal checks again.
    if (!shown || !m_stage || !m_stage->pageID() || m_requested != preview || !m_stage->matchingPixels()
        || m_stage->closing())
        return;
    const std::string address = m_stage->address();
    if (address.empty())
        return;
    // Nothing is written before the start instant, however early the picture came.
    if (now() < m_landing->after) {
        const std::weak_ptr<LinkPickupBrowsing> weak = weak_from_this();
        m_landing->wait = m_clock.timers->after(m_landing->after - now(), *m_clock.executor, [weak] {
            if (const auto self = weak.lock())
                self->check();
        });
        return;
    }
    const std::uint64_t revision = m_document;
    const std::uint64_t pageID = *m_stage->pageID();
    const LinkPickupStage* stage = m_stage.get();
    const std::weak_ptr<LinkPickupBrowsing> weak = weak_from_this();
    // Run again by the library side, since the page can change during the keep. The stage is a
    // bare pointer, so it is compared with m_stage before anything is called on it.
    auto valid = [weak, preview, stage, revision, address] {
        const auto self = weak.lock();
        return self && self->m_stage.get() == stage && self->m_requested == preview && self->m_document == revision
            && stage->matchingPixels() && !stage->closing() && stage->address() == address;
    };
    auto transfer = [weak, stage, pageID](const library::FrameTarget& into) {
        const auto self = weak.lock();
        return self && self->m_landing && self->m_stage.get() == stage && self->m_landing->landing->adopt(pageID, into);
    };
    m_landing->busy = true;
    m_landing->signalled = false;
    m_landing->landing->keepDroppedPreview(address, shown->title, std::move(valid), std::move(transfer),
        [weak, revision](plenix::Expected<library::FrameTarget, library::LibraryFailure> kept) {
        const auto self = weak.lock();
        if (!self || !self->m_landing)
            return;
        self->m_landing->busy = false;
        if (kept) {
            self->landed(*kept);
            return;
        }
        // The page moved on to another document: its picture is awaited and landed instead.
        if (self->m_document != revision) {
            self->check();
            return;
        }
        self->endKeep(kept.error());
    });
}

void LinkPickupBrowsing::landed(const library::FrameTarget& target)
{
    // With the request cleared, the closing of the stage no longer marks the preview unavailable
    // or prompts a second keep.
    m_requested.reset();
    if (m_stage)
        m_stage->finish();
    // The frame's own picture takes a moment; the card waits for it, but never long.
    awaitPreview(target, now() + previewWait);
}

void LinkPickupBrowsing::awaitPreview(const library::FrameTarget& target, platform::Instant deadline)
{
    if (!m_landing)
        return;
    // Reaching the deadline also ends in success, because the frame is already kept and only its
    // picture is late.
    if (now() >= deadline || m_landing->landing->hasPreview(target)) {
        endKeep(std::nullopt);
        return;
    }
    const std::weak_ptr<LinkPickupBrowsing> weak = weak_from_this();
    m_landing->wait = m_clock.timers->after(previewPoll, *m_clock.executor, [weak, target, deadline] {
        if (const auto self = weak.lock())
            self->awaitPreview(target, deadline);
    });
}

void LinkPickupBrowsing::endKeep(std::optional<library::LibraryFailure> failure)
{
    // Moved out first, so that m_landing is empty when the callback runs and the callback may
    // begin another keep.
    auto landing = std::move(m_landing);
    if (landing && landing->done)
        landing->done(std::move(failure));
}

} // namespace plenix::host
