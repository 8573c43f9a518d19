/*
 * Runs one preview session at a time, from opening a page beside its source to keeping that page
 * as a tab or closing it. open() and openDrag() reset the state and go through openPage(), which
 * reserves an id, makes the page and binds its callbacks; page events then arrive in receive(),
 * which publishes the title, domain and icon once the page can be shown. keep() and close() both
 * pass through prepareExit(), and sessions end in finishSession(). Delayed steps hold weak
 * pointers and check that m_adapter is still their page, so a late reply cannot disturb a newer
 * session.
 */
#include "app/host/QuickLookBrowsing.h"

#include "app/pickup/QuickLookFixture.h"
#include "native/bridge/BrowserPage.h"
#include "platform/MainThread.h"
#include "platform/qt/Bundle.h"
#include "sdk/core/ChromiumPage.h"

#include <QUrl>
#include <QUuid>

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>

namespace plenix::host {

namespace {

using namespace std::chrono_literals;
using Kind = native::BrowserEventKind;
using Page = std::shared_ptr<PlenixChromiumPage>;

std::string hostOf(const std::string& address)
{
    const QUrl url(QString::fromStdString(address));
    return url.isValid() ? url.host().toStdString() : std::string();
}

std::string withoutPrefix(std::string text)
{
    static constexpr std::string_view prefix = "New tab blocked: ";
    // Repeats until no prefix is left, wherever it stands: "New tab blocked: New tab blocked:
    // Full" becomes "Full".
    for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix))
        text.erase(at, prefix.size());
    return text;
}

std::string freshRequest()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

} // namespace

PreviewKeyAction previewKeyAction(Qt::KeyboardModifiers modifiers, int key)
{
    // Drops other modifier bits, such as the keypad's, so that the exact comparisons below see
    // just these four. Ctrl+Shift+C therefore does nothing instead of counting as Ctrl+C.
    const auto held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held == (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))
        return key == Qt::Key_V ? PreviewKeyAction::pasteAndMatchStyle : PreviewKeyAction::none;
    if (held == (Qt::ControlModifier | Qt::ShiftModifier))
        return key == Qt::Key_Z ? PreviewKeyAction::redo : PreviewKeyAction::none;
    if (held != Qt::ControlModifier)
        return PreviewKeyAction::none;
    switch (key) {
    case Qt::Key_C:
        return PreviewKeyAction::copy;
    case Qt::Key_X:
        return PreviewKeyAction::cut;
    case Qt::Key_V:
        return PreviewKeyAction::paste;
    case Qt::Key_A:
        return PreviewKeyAction::selectAll;
    case Qt::Key_Z:
        return PreviewKeyAction::undo;
    default:
        return PreviewKeyAction::none;
    }
}

double KeyStamps::now() const
{
    const auto at = m_clock ? m_clock->now() : std::chrono::steady_clock::now();
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

double KeyStamps::stamp(unsigned long eventTime)
{
    const double at = now();
    // An event time that is stamped again loses its old entry and moves to the end, so each time
    // occurs at most once.
    std::erase_if(m_stamps, [eventTime](const auto& entry) { return entry.first == eventTime; });
    m_stamps.emplace_back(eventTime, at);
    // Entries are in stamping order, so the first one is the oldest.
    if (m_stamps.size() > kept)
        m_stamps.erase(m_stamps.begin());
    return at;
}

std::optional<double> KeyStamps::find(unsigned long eventTime) const
{
    const auto found = std::find_if(m_stamps.rbegin(), m_stamps.rend(),
        [eventTime](const auto& entry) { return entry.first == eventTime; });
    return found == m_stamps.rend() ? std::nullopt : std::optional<double>(found->second);
}

// ------------------------------------------------------------------------------ session

std::shared_ptr<QuickLookBrowsing> QuickLookBrowsing::make(uikit::ChromeClock clock, bool testMode)
{
    // A clock without timers is replaced by the system's, because the constructor dereferences
    // them.
    return std::shared_ptr<QuickLookBrowsing>(
        new QuickLookBrowsing(clock.timers ? clock : uikit::ChromeClock::system(), testMode));
}

QuickLookBrowsing::QuickLookBrowsing(uikit::ChromeClock clock, bool testMode)
    : m_clock(clock)
    , m_keys(&clock.timers->clock())
    , m_testMode(testMode)
{
}

void QuickLookBrowsing::notify()
{
    if (changed)
        changed();
}

PagePointer QuickLookBrowsing::shownPage() const
{
    return m_adapter ? m_adapter->page() : nullptr;
}

void QuickLookBrowsing::watch(const std::optional<library::FrameTarget>& target, QuickLookBridge& bridge,
    std::function<void(QRectF)> open)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const Page page = target ? bridge.activePage(*target) : nullptr;
    const Page watched = m_watchedPage.lock();
    // The same page just gets the new callback, without a moment in which it is unwatched.
    if (page && watched == page) {
        page->watchLinks(std::move(open));
        return;
    }
    if (!page && !watched) {
        m_watchedPage.reset();
        return;
    }
    // The previous page stops reporting before the next one starts, so at most one page is watched
    // through this object.
    if (watched)
        watched->watchLinks(nullptr);
    m_watchedPage = page;
    if (page)
        page->watchLinks(std::move(open));
}

// Clears what the last session left behind. It does not touch m_adapter or m_reserved, so callers
// first make sure that no page is open.
void QuickLookBrowsing::begin(std::optional<QRectF> origin, Dismiss dismiss)
{
    m_source.reset();
    m_drag.reset();
    m_linkOrigin = origin;
    m_dismiss = std::move(dismiss);
    // Read from the clock that stamps the keys, so the two times can be compared.
    m_acceptsKeysAfter = m_keys.now();
    m_title = initialTitle;
    m_domain.clear();
    m_favicon = {};
    m_exitImage = {};
    m_failure.reset();
    m_ready = false;
    m_exitsInPlace = false;
    m_closing = false;
    m_leaving = false;
    notify();
}

// Records the failure but does not end the session: the dismissal stays pending until a close.
void QuickLookBrowsing::fail(std::string text)
{
    m_failure = std::move(text);
    notify();
    dragFailed(*m_failure);
}

// Told from the run loop, so the pickup closes the page outside the page's own callbacks.
void QuickLookBrowsing::dragFailed(const std::string& text)
{
    if (!m_drag || !m_drag->failed)
        return;
    const std::weak_ptr<QuickLookBrowsing> weak = weak_from_this();
    m_clock.executor->post([weak, text] {
        const auto self = weak.lock();
        // Checked again because the drag may have been released or closed before this turn came.
        if (self && self->m_drag && self->m_drag->failed)
            self->m_drag->failed(text);
    });
}

void QuickLookBrowsing::openDrag(const Page& source, std::uint64_t token, QuickLookBridge& bridge, QWidget* host,
    QSize viewport, DragEvents events, std::function<void()> closed)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // A page is already open, so the new drag is refused through its own events and the running
    // session stays as it is.
    if (m_adapter) {
        if (events.failed)
            events.failed(linkGoneText);
        return;
    }
    // The session keeps its browsing alive until its page has closed.
    begin(std::nullopt, [self = shared_from_this(), closed = std::move(closed)](std::optional<KeptTab>) {
        if (closed)
            closed();
    });
    // Must be in place before the first fail(), which reports to the drag through it.
    m_drag = std::move(events);
    if (!source || !source->pageID() || !source->page()) {
        fail(linkGoneText);
        return;
    }
    // A drag records no source frame, just the source page and the generation of its document.
    m_source = Source {{}, *source->pageID(), bridge.documentGeneration(*source->pageID())};
    const QPointer<QWidget> staging(host);
    openPage(source, bridge, [this, source, token, staging, viewport](const Page& page) {
        // The host widget may be gone by now; the link is then loaded without the page being
        // presented.
        if (staging) {
            const QRectF area(QPointF(0, 0), QSizeF(viewport));
            page->setLogicalPageSize(area.size());
            page->presentIn(staging, area, area, 0, false);
        }
        if (!page->page()->loadPlenixDraggedLink(*source->page(), token))
            fail(linkGoneText);
    });
}

void QuickLookBrowsing::releaseDrag()
{
    // The frame owns the page now, and its reservation went with it.
    m_reserved.reset();
    // finishSession() does not clear the drag's events, so they are dropped here and nothing more
    // is told to the drag.
    m_drag.reset();
    finishSession(std::nullopt);
}

void QuickLookBrowsing::closeDrag()
{
    // A drag that failed before it got a page has no closed callback to wait for, so it is
    // finished here.
    if (!m_adapter) {
        m_drag.reset();
        finishSession(std::nullopt);
        return;
    }
    const Page page = m_adapter;
    // A close is already under way, and the closed callback will end the session.
    if (page->page()->isClosed() || page->page()->isClosing())
        return;
    m_closing = true;
    // Set before the close so that a leave question raised by it is answered with yes. The session
    // itself ends later, in the closed callback.
    m_leaving = true;
    page->hide();
    page->page()->forceClose();
}

void QuickLookBrowsing::open(const library::FrameTarget& source, std::optional<QRectF> origin, QuickLookBridge& bridge,
    Dismiss dismiss)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_adapter)
        return;
    begin(origin, std::move(dismiss));
    const Page from = bridge.activePage(source);
    // The dismissal is already stored, so a session that fails here can still be dismissed by
    // close().
    if (!from || !from->pageID()) {
        fail(sourceGoneText);
        return;
    }
    m_source = Source {source, *from->pageID(), bridge.documentGeneration(*from->pageID())};
    // An origin rectangle marks a preview opened from a link; without one the fixture or the
    // archive is loaded.
    const bool linked = origin.has_value();
    openPage(from, bridge, [this, from, linked](const Page& page) {
        if (!linked) {
            loadFixture(page, from);
            return;
        }
        if (!page->page()->loadPlenixLink(*from->page()))
            fail(linkGoneText);
    });
}

// Takes the steps in a fixed order: reserve an id, make the page, bind it, load it. A failure
// before the page exists leaves m_adapter empty and no reservation behind.
void QuickLookBrowsing::openPage(const Page& from, QuickLookBridge& bridge,
    const std::function<void(const Page&)>& load)
{
    if (!m_makePage) {
        fail(sourceGoneText);
        return;
    }
    std::uint64_t id = 0;
    // Zero means that the id was reserved; any other value is a refusal code, turned into text for
    // the user.
    if (const auto refused = bridge.reservePreview(id); refused != 0) {
        fail(withoutPrefix(native::BrowserLinkAdmissionMessage(static_cast<std::uint64_t>(refused))));
        return;
    }
    auto made = m_makePage(from->page()->context());
    // Two failures are told apart: an error from the maker keeps its own text, while a null page
    // without an error is reported as closed.
    if (!made || !*made) {
        bridge.releasePreview(id);
        fail(made ? std::string(sdk::ChromiumError::closed().description()) : made.error());
        return;
    }
    const Page page = *made;
    // Set before bindPage(), because the callbacks ignore a page that is not the current
    // m_adapter.
    m_adapter = page;
    m_bridge = &bridge;
    m_reserved = id;

    // The callbacks are handed to the page, so they own neither the page nor the session.
    const std::weak_ptr<QuickLookBrowsing> weak = weak_from_this();
    const std::weak_ptr<PlenixChromiumPage> weakPage = page;
    native::EmbeddedPageCallbacks callbacks;
    // A preview never shows a leave question: one it did not start itself stays, one of its
    // own close leaves.
    callbacks.confirmLeave = [weak](std::function<void(bool)> reply) {
        const auto self = weak.lock();
        reply(self && self->m_leaving);
    };
    callbacks.cancelLeave = [] {};
    callbacks.event = [weak, weakPage](std::int64_t kind, const std::string& value) {
        const auto self = weak.lock();
        const auto alive = weakPage.lock();
        if (self && alive && self->m_adapter == alive)
            self->receive(kind, value, alive);
    };
    callbacks.activated = [] {};
    callbacks.closed = [weak, weakPage, id, bridgeRef = &bridge] {
        const auto self = weak.lock();
        if (!self)
            return;
        // Released only while this session still holds this id. After a keep or a released drag
        // the field is empty, because the reservation went to the frame.
        if (self->m_reserved == id) {
            bridgeRef->releasePreview(id);
            self->m_reserved.reset();
        }
        const auto alive = weakPage.lock();
        // False once finishSession() has run, so the close of a page that was given up earlier
        // does not dismiss a second time.
        if (alive && self->m_adapter == alive) {
            alive->hide();
            self->finishSession(std::nullopt);
        }
    };
    callbacks.cancelled = [weak, weakPage] {
        const auto self = weak.lock();
        const auto alive = weakPage.lock();
        if (!self || !alive || self->m_adapter != alive)
            return;
        if (self->m_leaving) {
            // The runtime kept the page although the preview answered every question with
            // "leave": its close must still end the session.
            alive->page()->forceClose();
            return;
        }
        // The page stayed open without a decision to leave, so the preview becomes usable again
        // and its exit image goes.
        self->m_closing = false;
        self->m_exitImage = {};
        self->notify();
    };
    // Bound before loading, so the first load events already reach receive().
    page->bindPage(id, false, std::move(callbacks));
    notify();
    load(page);
}

void QuickLookBrowsing::loadFixture(const Page& page, const Page& from)
{
    if (const auto fixture = pickup::quickLookFixtureAddress(from->page()->urlString(), m_testMode)) {
        page->loadAddress(*fixture);
        return;
    }
    const auto archive = platform::Bundle::main().url() / "Contents" / "Resources" / "Quick Look Archive.html";
    // With the error code, a file system error counts as a missing file instead of throwing.
    std::error_code error;
    if (!std::filesystem::exists(archive, error)) {
        fail(archiveMissingText);
        return;
    }
    const std::weak_ptr<QuickLookBrowsing> weak = weak_from_this();
    const std::weak_ptr<PlenixChromiumPage> weakPage = page;
    page->page()->openLocalFile(QUrl::fromLocalFile(QString::fromStdString(archive.string())).toString().toStdString(),
        [weak, weakPage](std::expected<void, sdk::ChromiumError> opened) {
        const auto self = weak.lock();
        const auto alive = weakPage.lock();
        // A load that fails because the preview is closing is not shown as a failure.
        if (!opened && self && alive && self->m_adapter == alive && !self->m_closing)
            self->fail(opened.error().description());
    });
}

void QuickLookBrowsing::receive(std::int64_t kind, const std::string& value, const Page& page)
{
    switch (static_cast<Kind>(kind)) {
    case Kind::loaded:
    case Kind::documentAvailable:
    case Kind::captionPublished:
    case Kind::iconChanged:
        readinessCheck(page);
        return;
    case Kind::progress:
        if (m_drag && m_drag->progress) {
            double progress = 0;
            // Text that is no number is skipped: "0.42" reports 0.42, while an empty value reports
            // nothing.
            if (std::from_chars(value.data(), value.data() + value.size(), progress).ec == std::errc())
                m_drag->progress(progress);
        }
        return;
    case Kind::loadStarted:
        if (m_drag && m_drag->documentChanged)
            m_drag->documentChanged();
        // A new document starts afresh: an Escape that was given to the previous one can no longer
        // close the preview.
        m_acceptsKeysAfter = m_keys.now();
        m_escapeTimestamp.reset();
        m_failure.reset();
        notify();
        readinessCheck(page);
        return;
    case Kind::loadFailed:
    case Kind::renderProcessTerminated: {
        // Stops the polling first, or a later tick could publish the page over this failure.
        m_handoff.cancel();
        m_failure = static_cast<Kind>(kind) == Kind::loadFailed ? value : std::string(rendererStoppedText);
        m_ready = false;
        m_title = unavailableTitle;
        const auto& runtime = *page->page();
        // A failed navigation names its own address, which may differ from the page's; without
        // one, as when the renderer stopped, the page's address is used.
        m_domain = runtime.navigationFailure() ? hostOf(runtime.navigationFailure()->url) : hostOf(runtime.urlString());
        m_favicon = {};
        notify();
        // An empty failure text is replaced by the title for the drag.
        dragFailed(m_failure->empty() ? m_title : *m_failure);
        return;
    }
    default:
        return;
    }
}

// Publishes at once if possible and otherwise polls every 64 ms. Pixels that become ready 100 ms
// after the start are found by the second tick, at 128 ms. While a poll is running, further events
// do not start another.
void QuickLookBrowsing::readinessCheck(const Page& page)
{
    const auto shown = page->displayAddress();
    if (m_handoff.isActive() || !shown || *shown == "about:blank" || publishIfReady(page))
        return;
    const std::weak_ptr<QuickLookBrowsing> weak = weak_from_this();
    const std::weak_ptr<PlenixChromiumPage> weakPage = page;
    m_handoff = m_clock.timers->every(64ms, *m_clock.executor, [weak, weakPage] {
        const auto self = weak.lock();
        const auto alive = weakPage.lock();
        if (!self)
            return;
        // The poll ends when the page is gone, when another one took its place or when publishing
        // succeeded.
        if (!alive || self->m_adapter != alive || self->publishIfReady(alive))
            self->m_handoff.cancel();
    });
}

bool QuickLookBrowsing::publishIfReady(const Page& page)
{
    const auto shown = page->displayAddress();
    // The pixels must match and the shown address must equal the runtime's current one. While they
    // differ, a title and icon taken now could belong to another document than the picture.
    if (!page->matchingPixels() || !shown || *shown != page->page()->urlString() || *shown == "about:blank")
        return false;
    const QUrl address(QString::fromStdString(*shown));
    if (!address.isValid())
        return false;
    const auto caption = page->displayCaptionAddress();
    std::string title;
    QImage favicon;
    // The caption's title and icon count only if they were published for the shown address. Both
    // addresses pass through QUrl, so a mere difference in spelling that it normalizes does not
    // matter. Otherwise the title falls back to the runtime's, then the host, then the whole
    // address, and the icon stays empty.
    if (caption
        && QUrl(QString::fromStdString(*caption)).toString().toStdString() == address.toString().toStdString()) {
        title = page->displayTitle().value_or(*shown);
        favicon = page->displayFavicon();
    } else if (!page->page()->title().empty()) {
        title = page->page()->title();
    } else if (!address.host().isEmpty()) {
        title = address.host().toStdString();
    } else {
        title = *shown;
    }
    m_title = title;
    m_domain = address.isLocalFile() ? std::string("Local file") : address.host().toStdString();
    m_favicon = favicon;
    m_failure.reset();
    m_ready = true;
    notify();
    if (m_drag && m_drag->painted)
        m_drag->painted(m_title);
    return true;
}

// ------------------------------------------------------------------------------ keeping and closing

bool QuickLookBrowsing::sourceValid(QuickLookKeeper& window, QuickLookBridge& bridge) const
{
    if (!m_adapter || !m_source)
        return false;
    const auto& runtime = *m_adapter->page();
    if (runtime.isClosing() || runtime.isCrashed() || runtime.navigationFailure())
        return false;
    // The source frame must still be the focused one, its page must be the same, and that page
    // must not have loaded another document since the preview opened.
    const auto focused = window.focusedWebpage();
    if (!focused || !(*focused == m_source->target))
        return false;
    if (bridge.documentGeneration(m_source->page) != m_source->document)
        return false;
    const auto live = bridge.activePage(m_source->target);
    return live && live->pageID() == m_source->page;
}

void QuickLookBrowsing::keep(KeepDisposition disposition, QuickLookKeeper& window, QuickLookBridge& bridge)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!canKeep() || !m_adapter->pageID() || !m_source)
        return;
    const auto shown = m_adapter->displayAddress();
    if (!shown || *shown == "about:blank")
        return;
    // Refused before anything has changed, so the preview stays open and the window just shows a
    // notice.
    if (!sourceValid(window, bridge) || !window.hasLibrary()) {
        window.inputNotice(sourceGoneText);
        return;
    }
    // Identifies this attempt. The later steps compare it, so a session that was finished, retired
    // or closed for quitting in between makes them stop.
    const std::string request = freshRequest();
    m_keepRequest = request;
    const Page page = m_adapter;
    const std::weak_ptr<QuickLookBrowsing> weak = weak_from_this();
    const std::string address = *shown;
    // The window and the bridge are captured by reference through the whole keep, so they must
    // outlive it.
    prepareExit(page,
        [weak, page = std::weak_ptr<PlenixChromiumPage>(page), request, address, disposition, &window, &bridge] {
        const auto self = weak.lock();
        const auto alive = page.lock();
        if (!self || !alive || self->m_adapter != alive || self->m_keepRequest != request)
            return;
        const auto target = self->m_source->target;
        auto transfer = [weak, page, request, &window, &bridge](const library::FrameTarget& into) {
            const auto self = weak.lock();
            const auto alive = page.lock();
            // The source is validated again at the moment of the transfer, because it may have
            // changed during the exit capture. Returning false leaves the page with the preview.
            if (!self || !alive || self->m_adapter != alive || self->m_keepRequest != request
                || !self->sourceValid(window, bridge))
                return false;
            return bridge.adoptPreview(alive, *alive->pageID(), self->m_source->page, self->m_source->document, into);
        };
        auto done = [weak, page, request, disposition, &window](
                        plenix::Expected<library::Identity<library::FrameTag>, library::LibraryFailure> kept) {
            const auto self = weak.lock();
            const auto alive = page.lock();
            if (!self || !alive || self->m_adapter != alive || self->m_keepRequest != request)
                return;
            self->m_keepRequest.reset();
            if (!kept) {
                // Undoes what prepareExit() set, so the preview is usable again after a failed
                // keep.
                self->m_exitImage = {};
                self->m_closing = false;
                self->notify();
                window.inputNotice(kept.error().message);
                return;
            }
            // The frame owns the page now: its reservation went with it.
            self->m_reserved.reset();
            self->finishSession(KeptTab {*kept, disposition});
        };
        // Prefers the address shown now; the one read when the keep began serves only if none is
        // shown.
        window.keepPreview(target, alive->displayAddress().value_or(address), std::move(transfer), std::move(done));
    });
}

void QuickLookBrowsing::close()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Also ignores a close while a keep is preparing its exit, since both set this flag.
    if (m_closing)
        return;
    // A session that failed without a page still owes its caller the dismissal.
    if (!m_adapter) {
        finishSession(std::nullopt);
        return;
    }
    const std::weak_ptr<QuickLookBrowsing> weak = weak_from_this();
    const std::weak_ptr<PlenixChromiumPage> page = m_adapter;
    prepareExit(m_adapter, [weak, page] {
        const auto self = weak.lock();
        const auto alive = page.lock();
        if (self && alive)
            self->closePage(alive);
    });
}

void QuickLookBrowsing::closePage(const Page& page)
{
    // Must come before the close: confirmLeave answers with this flag, and false would keep the
    // page open.
    m_leaving = true;
    page->close();
}

// Replaces the live page with a still image before the exit goes on. The continuation runs when
// the image has been mounted, when the capture fails or after 120 ms, whichever comes first.
void QuickLookBrowsing::prepareExit(const Page& page, std::function<void()> then)
{
    m_closing = true;
    m_escapeTimestamp.reset();
    notify();
    // Without a published, matching picture there is nothing to capture, so the exit continues at
    // once.
    if (!m_ready || !page->matchingPixels()) {
        then();
        return;
    }
    // A picture that arrives late from an earlier exit carries an older number and is ignored.
    const std::uint64_t token = ++m_exitCapture;
    m_pendingExit = std::move(then);
    const std::weak_ptr<QuickLookBrowsing> weak = weak_from_this();
    const std::weak_ptr<PlenixChromiumPage> weakPage = page;
    m_snapshotDeadline = m_clock.timers->after(120ms, *m_clock.executor, [weak, weakPage] {
        const auto self = weak.lock();
        const auto alive = weakPage.lock();
        if (self && alive && self->m_adapter == alive)
            self->completeExitCapture();
    });
    page->copyPreviewPNG([weak, weakPage, token](std::optional<std::vector<std::uint8_t>> png) {
        const auto self = weak.lock();
        const auto alive = weakPage.lock();
        if (!self || !alive || self->m_adapter != alive || token != self->m_exitCapture || !self->m_pendingExit)
            return;
        QImage image;
        if (png)
            image.loadFromData(png->data(), static_cast<int>(png->size()), "PNG");
        if (image.isNull()) {
            self->completeExitCapture();
            return;
        }
        // The exit does not continue here: it waits for exitImageMounted() or the deadline, so the
        // image can be on screen before the page goes.
        self->m_exitImage = image;
        self->notify();
    });
}

void QuickLookBrowsing::completeExitCapture()
{
    m_snapshotDeadline.cancel();
    // The continuation is taken out before it runs, so a deadline and a mounted image that both
    // arrive still run it once.
    if (auto then = std::exchange(m_pendingExit, nullptr))
        then();
}

void QuickLookBrowsing::exitImageMounted()
{
    if (!m_adapter || !m_pendingExit)
        return;
    const std::uint64_t token = m_exitCapture;
    const std::weak_ptr<QuickLookBrowsing> weak = weak_from_this();
    const std::weak_ptr<PlenixChromiumPage> page = m_adapter;
    // Waits one turn of the executor before the page is let go; the number makes sure that the
    // same exit is still pending.
    m_clock.executor->post([weak, page, token] {
        const auto self = weak.lock();
        const auto alive = page.lock();
        if (self && alive && self->m_adapter == alive && self->m_exitCapture == token)
            self->completeExitCapture();
    });
}

void QuickLookBrowsing::presentationEnded()
{
    // A new session may have begun while the old presentation was ending; its images must stay.
    if (m_adapter)
        return;
    m_exitImage = {};
    m_favicon = {};
    notify();
}

void QuickLookBrowsing::finishSession(std::optional<KeptTab> kept)
{
    m_exitsInPlace = kept && kept->disposition == KeepDisposition::fullScreen;
    m_keepRequest.reset();
    m_handoff.cancel();
    m_snapshotDeadline.cancel();
    m_pendingExit = nullptr;
    // From here on, callbacks of the old page no longer match and are dropped. The title and the
    // exit image stay for the closing presentation.
    m_adapter.reset();
    m_source.reset();
    m_escapeTimestamp.reset();
    m_leaving = false;
    notify();
    // Runs last and once, after the state is cleared, so the callback finds no open page. For a
    // drag this callback also holds the session alive, so no member may be used after it.
    if (auto dismiss = std::exchange(m_dismiss, nullptr))
        dismiss(kept);
}

// Closes without an exit image and drops a keep that is still pending, so quitting does not wait
// for either.
void QuickLookBrowsing::closeForQuit()
{
    m_keepRequest.reset();
    m_pendingExit = nullptr;
    m_snapshotDeadline.cancel();
    m_closing = true;
    notify();
    if (m_adapter)
        closePage(m_adapter);
}

void QuickLookBrowsing::retire()
{
    m_keepRequest.reset();
    if (const auto watched = m_watchedPage.lock())
        watched->watchLinks(nullptr);
    m_watchedPage.reset();
    // Dropped before the forced close, so the end of the page no longer calls back to the
    // presenter. m_adapter stays set, which lets the closed callback release the reservation and
    // finish.
    m_dismiss = nullptr;
    m_pendingExit = nullptr;
    m_source.reset();
    m_escapeTimestamp.reset();
    m_handoff.cancel();
    m_snapshotDeadline.cancel();
    m_exitImage = {};
    m_closing = true;
    if (m_adapter)
        m_adapter->page()->forceClose();
    notify();
}

bool QuickLookBrowsing::givePageEscape(double stamp, bool repeat, bool composing, bool pageFocused)
{
    if (!m_adapter || !pageFocused)
        return false;
    // A repeated key, one used for composing text or one meant for an open prompt must not close
    // the preview, so any earlier stamp is forgotten too.
    if (repeat || composing || m_adapter->page()->hasPendingPrompt())
        m_escapeTimestamp.reset();
    else
        m_escapeTimestamp = stamp;
    return true;
}

bool QuickLookBrowsing::unhandledEscape(double stamp, bool windowFree)
{
    // Closes only for the very press that the page was given and left unhandled. The stamps are
    // compared exactly: after 12.5 was recorded, 12.5 closes the preview and 12.6 does not.
    if (!m_escapeTimestamp || *m_escapeTimestamp != stamp || !windowFree)
        return false;
    close();
    return true;
}

} // namespace plenix::host
