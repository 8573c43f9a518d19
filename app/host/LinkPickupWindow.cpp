/*
 * Runs one window's link pickups on top of QuickLookBrowsing: a dragged link is staged in an
 * offscreen view and landed when it is dropped. request gives the pickup an opener that builds the
 * view, wires the session's events back and returns a StagingPage. keep moves the current
 * controller to m_released, gives it a DropLanding that talks to the bridge and the library, and
 * puts a fresh controller in its place. The callbacks hold the controller, pickup and preview
 * weakly, so m_current and m_released decide how long a pickup lives. A drop ends through its
 * landing or through the returned cancel, whichever comes first.
 */
#include "app/host/LinkPickupWindow.h"

#include "app/host/PageEdge.h"
#include "app/host/PlenixChromiumPage.h"
#include "app/host/QuickLookBrowsing.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "sdk/core/ChromiumPage.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace plenix::host {

namespace {

const platform::Log& pickupLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

// The window's bridge as a staging page's session asks it for a preview slot.
class StagingBridge final : public QuickLookBridge {
public:
    explicit StagingBridge(std::weak_ptr<PickupBridge> bridge)
        : m_bridge(std::move(bridge))
    {
    }
    std::shared_ptr<PlenixChromiumPage> activePage(const library::FrameTarget&) const override { return nullptr; }
    std::uint64_t documentGeneration(std::uint64_t pageID) const override
    {
        const auto bridge = m_bridge.lock();
        return bridge ? bridge->documentGenerationForPage(pageID) : 0;
    }
    // The id is zeroed before the bridge is asked, so a caller whose window has gone gets id 0 and
    // the result 1 rather than a stale number.
    std::int64_t reservePreview(std::uint64_t& id) override
    {
        const auto bridge = m_bridge.lock();
        id = 0;
        return bridge ? bridge->reservePreview(id) : 1;
    }
    void releasePreview(std::uint64_t id) override
    {
        if (const auto bridge = m_bridge.lock())
            bridge->releasePreview(id);
    }
    // A staging page is adopted by its landing, never through here.
    bool adoptPreview(const std::shared_ptr<PlenixChromiumPage>&, std::uint64_t, std::uint64_t, std::uint64_t,
        const library::FrameTarget&) override
    {
        return false;
    }

private:
    std::weak_ptr<PickupBridge> m_bridge;
};

// One staging page: the controller's browsing session and the view that holds its page.
class StagingPage final : public LinkPickupStage {
public:
    StagingPage(std::shared_ptr<QuickLookBrowsing> browsing, QWidget* view)
        : m_browsing(std::move(browsing))
        , m_view(view)
    {
    }
    // Closes the session only while it still holds a page. The local copy keeps the session alive
    // through closeDrag, which can reach back to the controller through the closed callback. The
    // host widget is the view's parent and may have deleted it already; the QPointer then reads
    // null.
    ~StagingPage() override
    {
        const auto browsing = m_browsing;
        if (browsing->adapter())
            browsing->closeDrag();
        if (m_view)
            m_view->deleteLater();
    }

    std::optional<std::uint64_t> pageID() const override
    {
        const auto& page = m_browsing->adapter();
        return page ? page->pageID() : std::nullopt;
    }
    std::string address() const override
    {
        const auto& page = m_browsing->adapter();
        if (!page)
            return {};
        if (const auto shown = page->displayAddress(); shown && !shown->empty())
            return *shown;
        return page->page()->urlString();
    }
    bool matchingPixels() const override
    {
        const auto& page = m_browsing->adapter();
        return page && page->matchingPixels();
    }
    // A stage without a page counts as closing, so asking after the session has ended gives the
    // same answer as for a page on its way out.
    bool closing() const override
    {
        const auto& page = m_browsing->adapter();
        return !page || page->page()->isClosing() || page->page()->isClosed();
    }
    // With no page the answer comes before this call returns, otherwise from the copyPreviewPNG
    // callback. Missing bytes and bytes that do not decode both leave the QImage null, which is
    // delivered as no picture, so the receiver has a single failure case.
    void capture(std::function<void(std::optional<QImage>)> delivered) override
    {
        const auto& page = m_browsing->adapter();
        if (!page) {
            delivered(std::nullopt);
            return;
        }
        page->copyPreviewPNG([delivered = std::move(delivered)](std::optional<std::vector<std::uint8_t>> png) {
            QImage image;
            if (png)
                image.loadFromData(png->data(), static_cast<int>(png->size()), "PNG");
            delivered(image.isNull() ? std::nullopt : std::optional<QImage>(image));
        });
    }
    // Both may end the session at once, which ends this stage: nothing of it is read after.
    void close() override
    {
        const auto browsing = m_browsing;
        browsing->closeDrag();
    }
    // Hides the page only while its clip is still a child of the staging view. Once adoption has
    // given the clip another parent, hiding it would blank the page in its new frame.
    void finish() override
    {
        const auto browsing = m_browsing;
        const auto& page = browsing->adapter();
        // The frame shows the page where the board lays it out, not in the staging view.
        if (page && page->clip() && m_view && page->clip()->parentWidget() == m_view)
            page->hide();
        browsing->releaseDrag();
    }

private:
    std::shared_ptr<QuickLookBrowsing> m_browsing;
    QPointer<QWidget> m_view;
};

// A dropped link landing on the window's board, through its bridge and its library session.
class DropLanding final : public LinkPickupLanding {
public:
    DropLanding(std::weak_ptr<PickupBridge> bridge, std::weak_ptr<PickupDropLibrary> library,
        LinkDropPlacement placement, std::uint64_t sourcePage, std::uint64_t generation,
        std::weak_ptr<QuickLookBrowsing> browsing)
        : m_bridge(std::move(bridge))
        , m_library(std::move(library))
        , m_placement(std::move(placement))
        , m_sourcePage(sourcePage)
        , m_generation(generation)
        , m_browsing(std::move(browsing))
    {
    }

    bool park(std::uint64_t pageID) override
    {
        const auto bridge = m_bridge.lock();
        return bridge && bridge->parkPreview(pageID);
    }
    bool adopt(std::uint64_t pageID, const library::FrameTarget& into) override
    {
        const auto bridge = m_bridge.lock();
        const auto browsing = m_browsing.lock();
        return bridge && browsing && browsing->adapter()
            && bridge->adoptDroppedPreview(browsing->adapter(), pageID, m_sourcePage, m_generation, into.plenix,
                into.frame);
    }
    bool hasPreview(const library::FrameTarget& frame) const override
    {
        const auto bridge = m_bridge.lock();
        return bridge && bridge->hasPreview(frame.frame, frame.plenix);
    }
    // Translates the library's answer: no failure becomes the placement's own target frame, and a
    // failure is passed on. With the library gone, kept runs before this returns and no cancel is
    // stored.
    void keepDroppedPreview(const std::string& address, const std::string& title, Valid valid, Transfer transfer,
        Kept kept) override
    {
        const auto library = m_library.lock();
        const library::FrameTarget target {m_placement.targetPlenix, m_placement.targetFrame};
        if (!library) {
            kept(plenix::failure(library::LibraryFailure(library::LibraryRefusal::sourceLibraryUnavailable)));
            return;
        }
        // The source page must still show the document the link was dragged out of.
        auto stillValid =
            [valid = std::move(valid), bridge = m_bridge, page = m_sourcePage, generation = m_generation] {
            // Evaluated at each check, not once at the drop. If the link was dragged out at
            // generation 7 and the page has since moved to 8, the answer is false; a closed window
            // fails before a generation is read.
            const auto live = bridge.lock();
            return valid && valid() && live && live->documentGenerationForPage(page) == generation;
        };
        auto into = [transfer = std::move(transfer)](std::uint64_t plenix, std::uint64_t frame) {
            return transfer && transfer(library::FrameTarget {plenix, frame});
        };
        m_cancel = library->keepDroppedPreview(m_placement, address, title, std::move(stillValid), std::move(into),
            [kept = std::move(kept), target](std::optional<library::LibraryFailure> failure) {
            if (failure)
                kept(plenix::failure(std::move(*failure)));
            else
                kept(target);
        });
    }
    // The function is taken out of m_cancel before it runs, so a second call, or one made from
    // inside it, finds nothing to run.
    void cancel()
    {
        if (auto cancel = std::exchange(m_cancel, nullptr))
            cancel();
    }

private:
    std::weak_ptr<PickupBridge> m_bridge;
    std::weak_ptr<PickupDropLibrary> m_library;
    LinkDropPlacement m_placement;
    std::uint64_t m_sourcePage = 0;
    std::uint64_t m_generation = 0;
    std::weak_ptr<QuickLookBrowsing> m_browsing;
    std::function<void()> m_cancel;
};

} // namespace

// One controller and the browsing session that hosts its staging page.
struct WindowLinkPickups::Controller final : public LinkPreviewBrowsing {
    std::shared_ptr<LinkPickupBrowsing> pickup;
    std::shared_ptr<QuickLookBrowsing> browsing;
    std::shared_ptr<DropLanding> landing;
    void failed(const std::string& message) override { pickup->failed(message); }
};

WindowLinkPickups::WindowLinkPickups(uikit::ChromeClock clock)
    : m_clock(clock)
{
}

// Members are destroyed in reverse order, so m_life goes first, before m_released and m_current. A
// landing callback set off while those controllers are torn down then finds life expired and
// leaves this object alone.
WindowLinkPickups::~WindowLinkPickups() = default;

// A default clock has no timers, so the first call swaps in the system clock and later controllers
// share it. keep and release need those timers and that executor, and both run only after a
// controller has been made here.
std::shared_ptr<WindowLinkPickups::Controller> WindowLinkPickups::fresh()
{
    if (!m_clock.timers)
        m_clock = uikit::ChromeClock::system();
    auto controller = std::make_shared<Controller>();
    controller->pickup = LinkPickupBrowsing::make(m_clock);
    // The staging preview keeps the window's preview's test mode.
    const auto windowPreview = quickLook.lock();
    controller->browsing = QuickLookBrowsing::make(m_clock, windowPreview && windowPreview->testMode());
    return controller;
}

WindowLinkPickups::Staged WindowLinkPickups::request(QSizeF viewport, std::uint64_t token,
    const std::shared_ptr<PlenixChromiumPage>& source, const std::shared_ptr<PickupBridge>& bridge, QWidget* host)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // A window without a link preview's page factory stages nothing: its frames load links
    // themselves.
    const auto shared = quickLook.lock();
    if (!shared || !shared->pageMaker())
        return {};
    // The same controller serves successive requests until keep hands it to a landing, so a newer
    // link goes to the same pickup as the one before it.
    if (!m_current)
        m_current = fresh();
    const auto controller = m_current;
    auto preview = std::make_shared<LinkPickupPreview>(viewport);
    const std::weak_ptr<QuickLookBrowsing> window = quickLook;
    const std::weak_ptr<PlenixChromiumPage> weakSource = source;
    const QPointer<QWidget> weakHost(host);
    const auto staging = std::make_shared<StagingBridge>(bridge);
    // The pickup may store the opener, and the controller owns the pickup, so a strong capture
    // here would be a cycle that never frees either.
    const std::weak_ptr<Controller> weakController = controller;
    const QSize size = preview->viewport();
    controller->pickup->request(preview,
        [window, weakSource, weakHost, staging, token, size, weakController](
            LinkPickupBrowsing& pickup) -> std::unique_ptr<LinkPickupStage> {
            const auto source = weakSource.lock();
            const auto controller = weakController.lock();
            if (!source || !weakHost || !controller)
                return nullptr;
            // Just left of the host's bounds, below its other children: clipped, but shown.
            auto* view = new QWidget(weakHost);
            view->setAttribute(Qt::WA_TransparentForMouseEvents);
            // For a 1280 by 720 viewport the view spans x from -1280 to 0 and y from 0 to 720: its
            // right edge meets the host's left edge and no part lies over the content.
            view->setGeometry(-size.width(), 0, size.width(), size.height());
            view->lower();
            view->show();
            const auto& browsing = controller->browsing;
            const auto shared = window.lock();
            browsing->setPageMaker(shared ? shared->pageMaker() : LinkPreview::PageMaker {});
            const std::weak_ptr<LinkPickupBrowsing> weak = pickup.shared_from_this();
            QuickLookBrowsing::DragEvents events;
            events.progress = [weak](double progress) {
                if (const auto pickup = weak.lock())
                    pickup->updateProgress(progress);
            };
            events.documentChanged = [weak] {
                if (const auto pickup = weak.lock())
                    pickup->documentChanged();
            };
            events.painted = [weak](const std::string& title) {
                if (const auto pickup = weak.lock())
                    pickup->painted(title);
            };
            events.failed = [weak](const std::string& text) {
                pickupLog().debug("A dragged link's staging page failed: " + text);
                if (const auto pickup = weak.lock())
                    pickup->failed(text);
            };
            auto stage = std::make_unique<StagingPage>(browsing, view);
            pickupLog().debug("A dragged link opens in a staging page of " + std::to_string(size.width()) + "x"
                + std::to_string(size.height()));
            // openDrag takes the bridge adapter by reference, so the closed callback captures
            // staging too and keeps the adapter alive as long as the callback itself.
            browsing->openDrag(source, token, *staging, view, size, std::move(events), [weak, staging] {
                if (const auto pickup = weak.lock())
                    pickup->closed();
            });
            return stage;
        });
    const std::weak_ptr<LinkPickupPreview> weakPreview = preview;
    // Tied to this controller rather than to m_current, so it still reaches the pickup after keep
    // has moved the controller into m_released. It does nothing once the card or the controller
    // has gone.
    auto cancel = [weakController, weakPreview] {
        const auto controller = weakController.lock();
        if (const auto preview = weakPreview.lock(); controller && preview)
            controller->pickup->cancel(preview);
    };
    return Staged {std::move(preview), std::move(cancel)};
}

std::function<void()> WindowLinkPickups::keep(const std::shared_ptr<LinkPickupPreview>& preview,
    const LinkDropPlacement& placement, std::uint64_t sourcePage, std::uint64_t generation,
    const std::shared_ptr<PickupBridge>& bridge, const std::shared_ptr<PickupDropLibrary>& library, Done done)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto controller = m_current;
    // Only the preview last requested from the current controller can land. Otherwise done gets
    // linkGone before this returns, and the caller receives a cancel that does nothing, so it need
    // not test the result.
    if (!controller || !preview || controller->pickup->requested() != preview) {
        if (done)
            done(library::LibraryFailure(library::LibraryRefusal::linkGone));
        return [] {};
    }
    // This controller lands one link; the next pickup gets a fresh one.
    m_current = fresh();
    m_released.push_back(controller);
    controller->landing =
        std::make_shared<DropLanding>(bridge, library, placement, sourcePage, generation, controller->browsing);
    // Shared by finish and the returned cancel so that the drop ends once. If cancel comes first
    // it sets the flag, and a finish set off by the pickup's own cancel then returns without
    // calling done.
    const auto ended = std::make_shared<bool>(false);
    const std::weak_ptr<Controller> weakController = controller;
    const std::weak_ptr<int> life = m_life;
    const std::weak_ptr<PickupDropLibrary> weakLibrary = library;
    const auto ends = [weakLibrary, child = placement.child] {
        if (const auto library = weakLibrary.lock())
            library->endLinkDrop(child);
    };
    auto finish = [this, life, weakController, ended, ends, done = std::move(done)](
                      std::optional<library::LibraryFailure> failure) {
        if (std::exchange(*ended, true))
            return;
        ends();
        // The closure holds this as a raw pointer, which may dangle by now; life expires together
        // with the object, so it is tested before release is called.
        if (const auto controller = weakController.lock(); controller && !life.expired())
            release(controller);
        if (done)
            done(std::move(failure));
    };
    // With the clock at 10.0 s the page becomes a frame at 10.3 s at the earliest. The timers
    // exist because fresh has run above.
    const auto after = m_clock.timers->clock().now() + LinkPickupBrowsing::keepAfterDrop;
    controller->pickup->keep(preview, after, controller->landing, finish);
    const std::weak_ptr<LinkPickupPreview> weakPreview = preview;
    return [this, life, weakController, weakPreview, ended, ends] {
        if (std::exchange(*ended, true))
            return;
        ends();
        const auto controller = weakController.lock();
        if (!controller || life.expired())
            return;
        // The library's work is stopped before the staging page is cancelled; the other way round
        // it could still be working towards a page that is being closed.
        controller->landing->cancel();
        if (const auto preview = weakPreview.lock())
            controller->pickup->cancel(preview);
        release(controller);
    };
}

void WindowLinkPickups::release(const std::shared_ptr<Controller>& controller)
{
    // Let go from the run loop: the controller may be inside its own callback now.
    const auto found = std::find(m_released.begin(), m_released.end(), controller);
    if (found == m_released.end())
        return;
    auto held = *found;
    m_released.erase(found);
    m_clock.executor->post([held] {});
}

// Searches the link carried now and those still landing, because a page can report a failure after
// its drop. The pointer belongs to a controller in m_current or m_released and goes stale when
// that controller is let go, so it must not be stored. A null page matches nothing.
LinkPreviewBrowsing* WindowLinkPickups::stagingOf(const PagePointer& page) const
{
    if (!page)
        return nullptr;
    const auto stages = [&page](const std::shared_ptr<Controller>& controller) {
        return controller && controller->browsing->adapter() && controller->browsing->adapter()->page() == page;
    };
    if (stages(m_current))
        return m_current.get();
    const auto found = std::find_if(m_released.begin(), m_released.end(), stages);
    return found == m_released.end() ? nullptr : found->get();
}

} // namespace plenix::host
