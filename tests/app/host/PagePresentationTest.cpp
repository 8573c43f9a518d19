// The page adapter on screen and off it, its previews, download clicks, close, and camera and
// microphone sharing, over SDK pages of the recording framework whose views are real widgets.

#include "app/host/PlenixChromiumPage.h"
#include "app/host/RegularWindowHost.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "AdapterFixture.h"
#include "HostFakes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plenix::host {
namespace {

using qvk_fake::Export;
using Bytes = std::vector<std::uint8_t>;

// One plain colour over the whole picture makes the first four decoded bytes enough to check the
// channel order.
Bytes png(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

// The adapter is given this object by shared pointer and asks isCurrent when it needs to know. A
// test can therefore make a document go away by flipping the flag, without navigating.
struct Document final : ChromiumCaptureDocument {
    bool current = true;
    bool isCurrent() const override { return current; }
};

// Holds back the answer to a close question until the test gives it, so the state in between can
// be checked. Sources are matched by pointer, not by content, and while `exported` is empty no
// real source counts as being exported.
struct FakeExport final : PrivatePDFExport {
    FakeExport() = default;
    void invalidated(const std::shared_ptr<ChromiumPDFSource>&) override { }
    bool exporting(const std::shared_ptr<ChromiumPDFSource>& source) const override { return source == exported; }
    void confirmClose(std::function<void(bool)> done) override { asked.push_back(std::move(done)); }
    std::shared_ptr<ChromiumPDFSource> exported;
    // One entry for each question, in the order asked. A close repeated after a refusal adds a
    // second entry.
    std::vector<std::function<void(bool)>> asked;
};

// Puts the adapter's clip into a real widget, so geometry and parents can be read straight from
// Qt. The capture counter and the permission fake are shared with the adapter, which lets tests
// see their state from outside.
class PagePresentation : public testing::AdapterFixture {
public:
    void SetUp() override
    {
        AdapterFixture::SetUp();
        PlenixPageParts parts;
        parts.captures = captures;
        parts.capturePermission = &permission;
        parts.decodeQueue = &decodes;
        parts.mainQueue = &mainQueue;
        adapter = PlenixChromiumPage::create(page, parts, false, nullptr);
        native::EmbeddedPageCallbacks callbacks;
        callbacks.event = [](std::int64_t, const std::string&) {};
        callbacks.cancelled = [this] { ++cancelledCloses; };
        // The number given here is the page's identity and comes back as the id of its sharing
        // session.
        adapter->bindPage(7, false, std::move(callbacks));
        host.resize(1200, 900);
    }

    // Reports the devices in use as one complete state. A device passed as false counts as
    // released, so capture(true, false) after capture(true, true) drops the microphone, and two
    // false values end the capture.
    void capture(bool camera, bool microphone, const char* title = "Call")
    {
        QVKPageStateV5 record {};
        record.struct_size = sizeof record;
        record.url_utf8 = "https://call.test/";
        record.title_utf8 = title;
        record.document_ready = 1;
        record.renderer_termination_status = -1;
        record.capturing_camera = camera;
        record.capturing_microphone = microphone;
        client.page_state_changed(client.user_data, page->handle(), &record);
    }
    void run()
    {
        // A decode may post to the main queue and the other way round, so the two are run in turn
        // until neither had work.
        while (decodes.runUntilIdle() + mainQueue.runUntilIdle() > 0) { }
    }
    // Answers the preview read at `index` with `bytes` (none: a failed read).
    void answerPreview(std::size_t index, const std::optional<Bytes>& bytes)
    {
        // Reads are picked by position, so a test may let other calls happen before an answer.
        // at() throws if the adapter never made the read.
        const auto& call = qvk_fake::slot<Export::QVKPlenixPagePreview>().calls.at(index);
        // A failure is given as no bytes, a length of 0 and an error text. A success has bytes and
        // a null error.
        std::get<2>(call)(std::get<1>(call), bytes ? bytes->data() : nullptr, bytes ? std::ptrdiff_t(bytes->size()) : 0,
            bytes ? nullptr : "none");
        run();
    }

    // Kept here as well as in the adapter, so a test can see that finished and dropped reads give
    // their places back.
    std::shared_ptr<ChromiumPreviewCaptures> captures = std::make_shared<ChromiumPreviewCaptures>();
    testing::FakePermission permission;
    platform::ManualExecutor decodes;
    QWidget host;
    int cancelledCloses = 0;
};

// ------------------------------------------------------------------------------ presentation

TEST_F(PagePresentation, PresentingPlacesTheClipAndShowsThePageOnce)
{
    auto& visibility = qvk_fake::slot<Export::QVKPageSetVisible>().calls;
    auto& protection = qvk_fake::slot<Export::QVKPlenixPageSetProtected>().calls;
    adapter->setLogicalPageSize(QSizeF(800, 600));
    EXPECT_EQ(views.last()->geometry(), QRect(0, 0, 800, 600));
    // The viewport is 1000 by 700 and the page 800 by 600. The last argument asks for the sideways
    // stretch, which widens the edge view to 1000 but leaves its height at 600. The clip fills the
    // remaining 100 rows from the page's bottom edge at 600.
    adapter->presentIn(&host, QRectF(40, 30, 1000, 700), QRectF(0, 0, 1000, 700), 12, true);

    QWidget* clip = adapter->presentationView();
    EXPECT_EQ(clip->parentWidget(), &host);
    EXPECT_EQ(clip->geometry(), QRect(40, 30, 1000, 700));
    EXPECT_EQ(adapter->clip()->cornerRadius(), 12);
    // The edge view is as wide as the clip, stretching the page's right edge from 800 over 200.
    EXPECT_EQ(adapter->horizontalEdge()->size(), QSize(1000, 600));
    EXPECT_EQ(adapter->horizontalEdge()->replicatedEdge(), 800);
    EXPECT_EQ(adapter->clip()->replicatedEdge(), 600);
    ASSERT_EQ(visibility.size(), 1u);
    EXPECT_EQ(std::get<1>(visibility[0]), 1);
    ASSERT_EQ(protection.size(), 1u);

    // The same size at a new origin only moves the clip; a shown page is not shown again.
    adapter->presentIn(&host, QRectF(60, 50, 1000, 700), QRectF(0, 0, 1000, 700), 12, false);
    EXPECT_EQ(clip->geometry(), QRect(60, 50, 1000, 700));
    // Without the sideways stretch the edge view returns to the page's own width and has no column
    // left to repeat.
    EXPECT_EQ(adapter->horizontalEdge()->size(), QSize(800, 600));
    EXPECT_EQ(adapter->horizontalEdge()->replicatedEdge(), std::nullopt);
    EXPECT_EQ(visibility.size(), 1u);
    // Protection is set together with the first showing and is not repeated when a visible page is
    // merely placed again.
    EXPECT_EQ(protection.size(), 1u);

    adapter->hide();
    // Hiding takes the clip out of the host and does not just make it invisible. The other tests
    // use the missing parent as the sign of a hidden page.
    EXPECT_EQ(clip->parentWidget(), nullptr);
    ASSERT_EQ(visibility.size(), 2u);
    EXPECT_EQ(std::get<1>(visibility[1]), 0);
    EXPECT_GE(permission.invalidated, 1) << "hiding withdraws the page's prompt";

    // Without an image pickup, leaving the overview viewport hides the page.
    adapter->presentIn(&host, QRectF(0, 0, 400, 300), QRectF(0, 0, 400, 300), 0, false);
    adapter->leaveOverviewViewport();
    EXPECT_EQ(clip->parentWidget(), nullptr);
}

// While a media pickup runs, the page must stay inside its window, since hiding would detach it.
// Parking ends when the pickup is over, when the page is presented again or when the window stops
// keeping it, and the test takes these one after another.
TEST_F(PagePresentation, APickupParksThePageOffScreenUntilItsWindowLetsItGo)
{
    PlenixChromiumWindow window;
    auto* board = new QWidget;
    window.present(board);
    bool keeps = true;
    window.keepsParkedPage = [&keeps](const PlenixChromiumPage&) { return keeps; };
    adapter->presentIn(board, QRectF(20, 20, 400, 300), QRectF(0, 0, 400, 300), 0, false);
    QWidget* clip = adapter->presentationView();

    adapter->clip()->mediaPickup = true;
    adapter->leaveOverviewViewport();
    EXPECT_EQ(clip->parentWidget(), board) << "parked, not hidden";
    // A width of 400 placed at -401 ends just before the board's left edge, and a height of 300 at
    // -301 does so above its top. The size is unchanged, so the page is out of sight without a new
    // layout.
    EXPECT_EQ(clip->geometry(), QRect(-401, -301, 400, 300));
    adapter->retireParkedPickupIfNeeded();
    EXPECT_EQ(clip->parentWidget(), board) << "the pickup is still under way";

    // The window's next update ends the parking once the pickup is over.
    adapter->clip()->mediaPickup = false;
    QEvent update(QEvent::UpdateRequest);
    // sendEvent delivers at once, so the window's check has run when the next line looks at the
    // parent.
    QApplication::sendEvent(&window, &update);
    EXPECT_EQ(clip->parentWidget(), nullptr);

    // Presenting a parked page ends the parking; the window no longer keeping it ends it too.
    adapter->presentIn(board, QRectF(20, 20, 400, 300), QRectF(0, 0, 400, 300), 0, false);
    adapter->clip()->mediaPickup = true;
    adapter->leaveOverviewViewport();
    adapter->presentIn(board, QRectF(20, 20, 400, 300), QRectF(0, 0, 400, 300), 0, false);
    EXPECT_EQ(clip->geometry(), QRect(20, 20, 400, 300));
    // mediaPickup is still true from before, so this parks the page again. Withdrawing the
    // window's consent must then end the parking although the pickup continues.
    adapter->leaveOverviewViewport();
    keeps = false;
    adapter->retireParkedPickupIfNeeded();
    EXPECT_EQ(clip->parentWidget(), nullptr);

    // Outside a browser window a pickup cannot park the page.
    adapter->presentIn(&host, QRectF(0, 0, 400, 300), QRectF(0, 0, 400, 300), 0, false);
    // This host is a plain widget and has no keepsParkedPage to ask, so leaving the viewport falls
    // back to hiding.
    adapter->clip()->mediaPickup = true;
    adapter->leaveOverviewViewport();
    EXPECT_EQ(clip->parentWidget(), nullptr);
}

TEST_F(PagePresentation, TheHoveredPointIsReadOnlyOverAShownPageOfTheKeyWindow)
{
    host.show();
    EXPECT_EQ(adapter->hoveredPointInWindow(), std::nullopt) << "not presented";
    adapter->setLogicalPageSize(QSizeF(400, 300));
    adapter->presentIn(&host, QRectF(100, 50, 400, 300), QRectF(0, 0, 400, 300), 0, false);
    host.activateWindow();
    // Activation comes from the window system some time after the request. The checks below depend
    // on the active window, so the test waits here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));

    QCursor::setPos(host.mapToGlobal(QPoint(150, 80)));
    // A cursor move takes effect with a delay too, so the reading is polled and not taken once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return adapter->hoveredPointInWindow().has_value(); }));
    // The result counts from the window, not from the page. The page begins at (100, 50), so the
    // same spot would be (50, 30) in page coordinates.
    EXPECT_EQ(adapter->hoveredPointInWindow(), QPointF(150, 80));
    QCursor::setPos(host.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !adapter->hoveredPointInWindow().has_value(); })) << "beside the page";

    QCursor::setPos(host.mapToGlobal(QPoint(150, 80)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return adapter->hoveredPointInWindow().has_value(); }));
    QWidget sheet(&host, Qt::Dialog);
    // The sheet blocks its parent window while the cursor stays where it was. The point has to
    // vanish because of the sheet alone.
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    EXPECT_EQ(adapter->hoveredPointInWindow(), std::nullopt) << "a sheet over the window";
    sheet.hide();
    adapter->hide();
    EXPECT_EQ(adapter->hoveredPointInWindow(), std::nullopt) << "hidden";
}

// The engine is called only when watching goes from off to on or back. Replacing one handler by
// another is not such a change, and neither is clearing an empty one.
TEST_F(PagePresentation, LinkWatchingFollowsItsHandler)
{
    auto& watches = qvk_fake::slot<Export::QVKPlenixWatchLinks>().calls;
    adapter->watchLinks([](QRectF) {});
    adapter->watchLinks([](QRectF) {});
    adapter->watchLinks(nullptr);
    adapter->watchLinks(nullptr);
    ASSERT_EQ(watches.size(), 2u) << "switched on and off once each";
    EXPECT_EQ(std::get<1>(watches[0]), 1);
    EXPECT_EQ(std::get<1>(watches[1]), 0);
}

// ------------------------------------------------------------------------------ previews

TEST_F(PagePresentation, PreviewsAreDecodedAndDroppedWhenThePageMovedOn)
{
    struct Reply {
        std::optional<Bytes> pixels;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    std::vector<Reply> replies;
    auto receive = [&replies](std::optional<Bytes> pixels, std::uint32_t width, std::uint32_t height) {
        replies.push_back({std::move(pixels), width, height});
    };
    // Two reads may run at a time. The third is refused before the function returns, so its empty
    // reply comes first in the list, ahead of the two still running.
    adapter->copyPreview(receive);
    adapter->copyPreview(receive);
    adapter->copyPreview(receive);
    ASSERT_EQ(replies.size(), 1u) << "a third read gets none at once";
    EXPECT_EQ(replies[0].pixels, std::nullopt);

    answerPreview(0, png(4, 2, Qt::red));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1].width, 4u);
    EXPECT_EQ(replies[1].height, 2u);
    ASSERT_TRUE(replies[1].pixels.has_value());
    // Four bytes for each of 4 * 2 pixels, 32 in all, with no padding between rows.
    ASSERT_EQ(replies[1].pixels->size(), 4u * 4 * 2);
    EXPECT_EQ((Bytes(replies[1].pixels->begin(), replies[1].pixels->begin() + 4)), (Bytes {255, 0, 0, 255}));

    answerPreview(1, png(600, 10, Qt::red));
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[2].pixels, std::nullopt) << "wider than 512";
    // A refused picture also reports zero for its size, so the receiver gets no measurements
    // without pixels.
    EXPECT_EQ(replies[2].width, 0u);

    // The page commits a new document while the read runs: its preview is stale.
    adapter->copyPreview(receive);
    client.page_primary_main_frame_committed(client.user_data, page->handle(), "https://other.test/");
    // Index 2 belongs to the read made just above, which shows that the refused third request
    // never reached the engine. The picture itself is valid, so only the new document can explain
    // the empty reply.
    answerPreview(2, png(4, 4, Qt::red));
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[3].pixels, std::nullopt);
    // Success, refusal by size and a stale answer all have to give their place back. Otherwise two
    // such reads would block later previews.
    EXPECT_EQ(captures->active(), 0);
}

// ------------------------------------------------------------------------------ download clicks

TEST_F(PagePresentation, ADownloadClickIsTakenOnceAndOnlyWhileNothingChanged)
{
    QWidget window;
    window.resize(800, 600);
    adapter->presentIn(&window, QRectF(0, 0, 400, 300), QRectF(0, 0, 400, 300), 0, false);
    auto click = [&](QEvent::Type type, int x, std::uint64_t milliseconds) {
        // A release reports no button as still held, as Qt does for real input, while a press
        // includes the left button.
        QMouseEvent event(type, QPointF(x, 20), window.mapToGlobal(QPointF(x, 20)), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        event.setTimestamp(milliseconds);
        adapter->recordDownloadInput(event, &window);
    };

    // A click is checked twice, once when it is taken and again when its point is read. `between`
    // disturbs the time before the first check and `later` the time before the second.
    struct Case {
        const char* name;
        std::function<void()> between; // after the click, before the download asks
        double time;
        bool taken;
        std::function<void()> later; // after the take, before the point is read
        bool read;
    };
    // Input is stamped in milliseconds and asked for in seconds, so 2.0 finds the release at 2000.
    // That release lies at x = 30 and the press at x = 10, so the point also tells which of the
    // two was matched.
    const std::vector<Case> cases = {
        {"the release at its time", [] {}, 2.0, true, [] {}, true},
        {"no sample at that time", [] {}, 5.0, false, [] {}, false},
        {"a time of zero", [] {}, 0.0, false, [] {}, false},
        {"the window resized before the download", [&] { window.resize(700, 600); }, 2.0, false, [] {}, false},
        {"the window resized before the point is read", [] {}, 2.0, true, [&] { window.resize(640, 480); }, false},
        {"a new document before the point is read", [] {}, 2.0, true,
            [&] { client.page_primary_main_frame_committed(client.user_data, page->handle(), "https://b.test/"); },
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases leave other window sizes behind. The size is restored before the clicks,
        // so that it already holds when they are recorded.
        window.resize(800, 600);
        click(QEvent::MouseButtonPress, 10, 1000);
        click(QEvent::MouseButtonRelease, 30, 2000);
        c.between();
        auto reader = adapter->downloadClick(c.time, &window);
        ASSERT_EQ(reader.has_value(), c.taken);
        if (!reader)
            continue;
        EXPECT_FALSE(adapter->downloadClick(c.time, &window).has_value()) << "a click is taken once";
        c.later();
        // The reader compares the window and the document with those of the click when it is
        // called. A change after the take therefore gives no point, although the take itself
        // succeeded.
        const auto point = (*reader)();
        EXPECT_EQ(point.has_value(), c.read);
        if (point) {
            EXPECT_EQ(*point, QPointF(30, 20));
        }
    }
}

// ------------------------------------------------------------------------------ close

TEST_F(PagePresentation, ARunningPrivateExportIsAskedBeforeThePageCloses)
{
    auto exporter = std::make_shared<FakeExport>();
    // A private PDF is only kept by a private page: make the adapter's through its clip.
    auto privateContext = openContext(std::string("private-window"));
    page = makePage(*privateContext);
    PlenixPageParts parts;
    adapter = PlenixChromiumPage::create(page, parts, false, nullptr);
    adapter->privateExport = exporter;
    native::EmbeddedPageCallbacks callbacks;
    callbacks.event = [](std::int64_t, const std::string&) {};
    callbacks.cancelled = [this] { ++cancelledCloses; };
    adapter->bindPage(8, false, std::move(callbacks));
    // The PDF is reported for the committed address, so this commit has to come first.
    client.page_primary_main_frame_committed(client.user_data, page->handle(), "https://a.test/a.pdf");
    adapter->clip()->loadedPDF("https://a.test/a.pdf", "https://a.test/a.pdf", 3,
        [](std::uint32_t, std::uint32_t, ChromiumPDFSource::Completion) {});
    ASSERT_NE(adapter->privatePDF(), nullptr);
    // The fake matches sources by pointer, so it must hold the very object that the adapter will
    // ask about.
    exporter->exported = adapter->privatePDF();

    auto& closes = qvk_fake::slot<Export::QVKPageClose>().calls;
    adapter->close();
    // The question is put before the engine hears anything. The page closes only after a reply of
    // true, and a refusal leaves it open for another close, which asks again.
    ASSERT_EQ(exporter->asked.size(), 1u);
    EXPECT_TRUE(closes.empty());
    exporter->asked[0](false);
    EXPECT_EQ(cancelledCloses, 1) << "a refusal keeps the page as a refused close does";
    EXPECT_TRUE(closes.empty());
    adapter->close();
    exporter->asked[1](true);
    EXPECT_EQ(closes.size(), 1u);

    // Without a running export the page closes at once.
    exporter->exported.reset();
    page = makePage(*context);
    // This adapter is given no exporter, so close goes straight to the engine and raises the count
    // from 1 to 2.
    adapter = PlenixChromiumPage::create(page, {}, false, nullptr);
    adapter->close();
    EXPECT_EQ(closes.size(), 2u);
}

// ------------------------------------------------------------------------------ capture sharing

TEST_F(PagePresentation, ASharingSessionFollowsTheDevicesOfAnApprovedCapture)
{
    auto& sharing = permission.tabSharing;
    client.page_primary_main_frame_committed(client.user_data, page->handle(), "https://call.test/");
    capture(true, true);
    EXPECT_TRUE(sharing.trace.empty()) << "no session without an approved capture";

    adapter->prepareToCapture("frame-1", "https://call.test", "call.test");
    // The state is reported again because the session begins with a report that arrives after the
    // approval. The earlier report had no approval to go by.
    capture(true, true);
    ASSERT_EQ(sharing.sessions.size(), 1u);
    const auto session = sharing.sessions[0];
    EXPECT_EQ(session, adapter->captureSession());
    EXPECT_EQ(session->id, 7u);
    EXPECT_EQ(session->devices, CaptureDevices::cameraAndMicrophone);
    EXPECT_EQ(session->origin, "https://call.test");
    EXPECT_EQ(session->site, "call.test");
    EXPECT_EQ(session->target, "frame-1");
    EXPECT_TRUE(session->active);
    // The session refers to its page weakly, so a session held elsewhere does not keep the page
    // alive.
    EXPECT_EQ(session->owner.lock(), adapter);
    EXPECT_EQ(session->title, "Call");

    // The session is updated in place, so the pointer taken above shows the new devices without
    // being fetched again.
    capture(true, false);
    EXPECT_EQ(session->devices, CaptureDevices::camera);
    capture(true, false, "Renamed call");
    EXPECT_EQ(session->title, "Renamed call") << "the caption's title";
    capture(false, false);
    // The new title changed the session but added no entry: "changed" stands for the dropped
    // microphone only.
    EXPECT_EQ(sharing.trace, (std::vector<std::string> {"started", "changed", "ended"}));
    EXPECT_EQ(adapter->captureSession(), nullptr);
}

TEST_F(PagePresentation, StoppingFromTheAppHoldsUntilThePageIsApprovedAgain)
{
    auto& stops = qvk_fake::slot<Export::QVKPageStopMediaCapture>();
    stops.result = 1;
    adapter->prepareToCapture("frame-1", "https://call.test", "call.test");
    capture(true, true);
    const auto session = adapter->captureSession();
    ASSERT_NE(session, nullptr);

    // A copy with equal contents is still another session. The adapter compares identity, so a
    // stale handle cannot stop the capture.
    auto other = std::make_shared<TabSharingSession>(*session);
    adapter->stopSharing(other);
    EXPECT_TRUE(stops.calls.empty()) << "another page's session";

    const int invalidated = permission.invalidated;
    adapter->stopSharing(session);
    EXPECT_EQ(stops.calls.size(), 1u);
    // The engine has agreed to stop, but the page still reports its devices. The adapter counts as
    // stopping until a state without any device arrives, and meanwhile a second request is
    // swallowed.
    EXPECT_TRUE(adapter->stoppingCapture());
    EXPECT_TRUE(adapter->needsCaptureRejoin());
    EXPECT_TRUE(adapter->hasRejoinInputMonitor());
    EXPECT_EQ(permission.invalidated, invalidated + 1);
    adapter->stopSharing(session);
    EXPECT_EQ(stops.calls.size(), 1u) << "one stop at a time";

    capture(false, false);
    EXPECT_EQ(adapter->captureSession(), nullptr);
    EXPECT_FALSE(adapter->stoppingCapture());
    // Capture starting again while the rejoin is required is stopped at once.
    capture(false, true);
    // The requirement to rejoin outlasts the stopped session. The new microphone capture is met
    // with another stop call and gets no session.
    EXPECT_EQ(stops.calls.size(), 2u);
    EXPECT_EQ(adapter->captureSession(), nullptr);
    capture(false, false);

    // A new approval is what lifts the requirement. The same microphone report that was stopped
    // before now opens a session.
    adapter->prepareToCapture("frame-1", "https://call.test", "call.test");
    EXPECT_FALSE(adapter->needsCaptureRejoin());
    capture(false, true);
    ASSERT_NE(adapter->captureSession(), nullptr);
    EXPECT_EQ(adapter->captureSession()->devices, CaptureDevices::microphone);

    // A page that refuses to stop keeps its session with what it still captures.
    stops.result = 0;
    adapter->stopSharing(adapter->captureSession());
    // A refusal ends the stopping state at once, because no report of released devices would
    // follow to end it.
    EXPECT_FALSE(adapter->stoppingCapture());
    EXPECT_NE(adapter->captureSession(), nullptr);
}

// After a stop from the app, a stored permission may be used again only for the kinds kept with
// it, and only while both the keeping and the asking document are current. Before a stop there is
// no such limit.
TEST_F(PagePresentation, AKeptChoiceIsRetriedOnlyWithinItsKindsAndDocument)
{
    // The kinds are bits and can be joined: 1 | 2 = 3 stands for both devices.
    constexpr std::uint32_t camera = 1;
    constexpr std::uint32_t microphone = 2;
    auto kept = std::make_shared<Document>();
    auto asking = std::make_shared<Document>();
    qvk_fake::slot<Export::QVKPageStopMediaCapture>().result = 1;
    EXPECT_TRUE(adapter->canRetrySiteChoice(microphone, asking)) << "no rejoin required";

    adapter->prepareToCapture("frame-1", "https://call.test", "call.test");
    capture(true, false);
    adapter->stopSharing(adapter->captureSession());
    EXPECT_FALSE(adapter->canRetrySiteChoice(camera, asking)) << "nothing kept";
    adapter->keepChoiceAfterStop(kept, camera);

    struct Case {
        const char* name;
        std::uint32_t kinds;
        bool keptCurrent;
        bool askingCurrent;
        bool retried;
    };
    // Only camera, value 1, was kept. Asking for both gives 3, and its second bit is not covered,
    // so the whole request is refused and not granted in part.
    const std::vector<Case> cases = {
        {"the kept camera", camera, true, true, true},
        {"the microphone beyond it", microphone, true, true, false},
        {"both beyond it", camera | microphone, true, true, false},
        {"a kept document gone", camera, false, true, false},
        {"an asking document gone", camera, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kept->current = c.keptCurrent;
        asking->current = c.askingCurrent;
        EXPECT_EQ(adapter->canRetrySiteChoice(c.kinds, asking), c.retried);
    }
    // A second kept choice of the same document adds its kinds.
    kept->current = true;
    asking->current = true;
    adapter->keepChoiceAfterStop(kept, microphone);
    // Both kinds pass only if the earlier camera was still kept: 1 | 2 = 3. A kept document that
    // was not current for one case has thus not lost its choice.
    EXPECT_TRUE(adapter->canRetrySiteChoice(camera | microphone, asking));
}

// The monitor waits for a deliberate act in the page. Key presses with control held, repeats of a
// held key, right clicks and presses outside the page leave it in place.
TEST_F(PagePresentation, TheRejoinMonitorEndsOnAPlainKeyOrAPressInThePage)
{
    host.show();
    adapter->setLogicalPageSize(QSizeF(400, 300));
    adapter->presentIn(&host, QRectF(0, 0, 400, 300), QRectF(0, 0, 400, 300), 0, false);
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    QWidget* view = views.last();
    view->setFocusPolicy(Qt::StrongFocus);
    view->setFocus();
    // The key cases reach the page through its focused view, so a missing focus would make them
    // fail for the wrong reason.
    ASSERT_EQ(QApplication::focusWidget(), view);

    struct Case {
        const char* name;
        std::function<void()> input;
        bool ends;
    };
    const std::vector<Case> cases =
        {
            {"control and a key", [&] { QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier); }, false},
            {"a repeated key",
                [&] {
        // The last argument marks the press as an automatic repeat. QTest::keyClick has no such
        // option, so the event is built by hand.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", true);
        QApplication::sendEvent(view, &repeat);
             },
                false},
            {"a right click in the page", [&] { QTest::mouseClick(view, Qt::RightButton, {}, QPoint(50, 50)); }, false},
            {"a plain key", [&] { QTest::keyClick(view, Qt::Key_A); }, true},
            {"a left press in the page", [&] { QTest::mousePress(view, Qt::LeftButton, {}, QPoint(50, 50)); }, true},
            {"a left press beside the page", [&] { QTest::mousePress(&host, Qt::LeftButton, {}, QPoint(600, 600)); },
                false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        adapter->setRetryDocument(std::make_shared<Document>());
        // A case that ends the monitor removes it, so it is installed anew each time, with a
        // document that is still current.
        adapter->installRejoinInputMonitor();
        c.input();
        EXPECT_EQ(!adapter->hasRejoinInputMonitor(), c.ends);
        // Two cases only press the button. The release keeps a held button from reaching into the
        // next case.
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(50, 50));
    }
}

} // namespace
} // namespace plenix::host
