// An image dragged out of a real engine page on 127.0.0.1 and let go over the board of a real
// browser window becomes a media frame through the window's library drop.

#include "app/host/BridgePickups.h"
#include "app/host/PageEdge.h"
#include "app/host/PlenixChromiumPage.h"
#include "app/host/PlenixChromiumWindow.h"
#include "native/bridge/BridgeTestAccess.h"
#include "native/bridge/BrowserBridge.h"
#include "native/bridge/BrowserPage.h"
#include "sdk/core/ChromiumPage.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "PickupFakes.h"
#include "support/LoopbackHttp.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plenix::host {
namespace {

using testing::waitFor;

// Serves fixed documents by path.
class Site {
public:
    explicit Site(std::map<QByteArray, std::pair<QByteArray, QByteArray>> documents)
        : m_documents(std::move(documents))
        , m_http([this](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
            const auto found = m_documents.find(path);
            if (found == m_documents.end())
                plenix::testing::LoopbackHttp::notFound(socket);
            else
                plenix::testing::LoopbackHttp::respond(socket, found->second.first, found->second.second);
        })
    {
    }
    std::string url(const char* path) const { return m_http.url(path); }

private:
    std::map<QByteArray, std::pair<QByteArray, QByteArray>> m_documents;
    plenix::testing::LoopbackHttp m_http;
};

QByteArray redPicture()
{
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A browser window whose board fills it, with one engine page presented on its right; the
// board's frames and the library's drops are the boundary.
class PickupEngine : public ::testing::Test {
public:
    void TearDown() override
    {
        if (!adapter)
            return;
        adapter->hide();
        adapter->close();
        ASSERT_TRUE(waitFor([&] { return adapter->page()->isClosed(); }));
    }

    // Opens `path` and waits until the pixel at `probe` of the page shows `colour`.
    // With `keptPreview` the page is first a link preview that the bridge then keeps as a frame.
    void open(const Site& site, const char* path, const char* title, QPoint probe, QColor colour,
        bool keptPreview = false)
    {
        ASSERT_EQ(testing::engine().failure, "");
        auto made = testing::engine().regular->makePage(std::nullopt, testing::hostWindow());
        ASSERT_TRUE(made.has_value());
        PlenixPageParts parts;
        parts.captures = std::make_shared<ChromiumPreviewCaptures>();
        adapter = PlenixChromiumPage::create(*made, parts, keptPreview, nullptr);
        const auto bind = [&](bool adopted) {
            native::EmbeddedPageCallbacks callbacks;
            callbacks.event = [](std::int64_t, const std::string&) {};
            adapter->bindPage(1, adopted, std::move(callbacks));
        };
        bind(false);
        adapter->loadAddress(site.url(path));
        ASSERT_TRUE(waitFor([&] { return adapter->displayTitle() == title && !adapter->page()->isLoading(); }));
        if (keptPreview) {
            bind(true);
            ASSERT_FALSE(adapter->preview());
        }

        host = new QWidget;
        host->setStyleSheet("background: white");
        window.present(host);
        window.resize(1000, 600);
        board->host = host;
        board->frames[adapter.get()] = {11, 3};
        window.setBridge(board);
        window.dropModel = library;
        adapter->setLogicalPageSize(QSizeF(400, 300));
        adapter->presentIn(host, QRectF(550, 50, 400, 300), QRectF(0, 0, 400, 300), 0, true);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        auto* view = static_cast<QWidget*>(adapter->page()->nativeView());
        ASSERT_TRUE(waitFor([&] { return view->focusProxy() != nullptr; }));
        input = view->focusProxy();
        ASSERT_TRUE(waitFor([&] { return window.grab().toImage().pixelColor(view->mapTo(&window, probe)) == colour; }))
            << "the page is on screen";
    }
    // The user presses at `from` in the page and drags until the page's drag start lifts a card.
    void drag(QPoint from)
    {
        QTest::mousePress(input, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 6 && window.pickups.top().motion != PickupMotion::tracking; ++step) {
            QTest::mouseMove(input, from + QPoint(8 * step, 4 * step));
            waitFor([&] { return window.pickups.top().motion == PickupMotion::tracking; }, 1500);
        }
        ASSERT_EQ(window.pickups.top().motion, PickupMotion::tracking) << "the page reported its drag";
        ASSERT_TRUE(window.pickups.top().card.has_value());
    }
    // Let go over the board, left of the page; the release goes to the page, which holds the mouse.
    void letGoOverBoard()
    {
        const QPoint overBoard = input->mapFrom(host, QPoint(200, 300));
        QTest::mouseMove(input, overBoard);
        QTest::mouseRelease(input, Qt::LeftButton, {}, overBoard);
    }

    std::shared_ptr<PlenixChromiumPage> adapter;
    PlenixChromiumWindow window;
    QWidget* host = nullptr;
    QWidget* input = nullptr;
    std::shared_ptr<testing::Board> board = std::make_shared<testing::Board>();
    std::shared_ptr<testing::DropLibrary> library = std::make_shared<testing::DropLibrary>();
};

TEST_F(PickupEngine, AnImageDraggedOutOfAPageAndDroppedOnTheBoardBecomesAMediaFrame)
{
    Site site({{"/picture.html",
                   {"text/html; charset=utf-8",
                       "<!doctype html><html><head><title>Picture</title></head><body style=\"margin:0\">"
                       "<img src=\"/red.png\" width=\"200\" height=\"100\" style=\"position:absolute;left:0;top:0\">"
                       "</body></html>"}},
        {"/red.png", {"image/png", redPicture()}}});
    const QColor red(255, 0, 0);
    ASSERT_NO_FATAL_FAILURE(open(site, "/picture.html", "Picture", QPoint(60, 40), red));
    ASSERT_NO_FATAL_FAILURE(drag(QPoint(50, 40)));
    const PickupCard& card = *window.pickups.top().card;
    EXPECT_EQ(card.content, PickupCard::Content::image);
    EXPECT_EQ(card.placementSize, QSizeF(200, 100)) << "the size the page showed it at";
    EXPECT_NEAR(card.fraction.x(), 0.25, 0.01);
    EXPECT_NEAR(card.fraction.y(), 0.4, 0.02);
    EXPECT_EQ(card.address, site.url("/red.png"));
    EXPECT_TRUE(adapter->clip()->mediaPickup);

    letGoOverBoard();
    ASSERT_EQ(library->images.size(), 1u);
    testing::DropLibrary::Image& drop = library->images.front();
    EXPECT_EQ(drop.address, site.url("/red.png"));
    EXPECT_EQ(drop.plenix, 11u);
    EXPECT_EQ(drop.frame, 3u);

    // The library reads the original and places it as a media frame.
    const auto bytes = drop.read();
    ASSERT_TRUE(bytes.has_value());
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(*bytes, "PNG"));
    EXPECT_EQ(decoded.size(), QSize(20, 10)) << "the original, not the page's rendering of it";
    EXPECT_EQ(decoded.pixelColor(5, 5), red);
    drop.land(drop.geometry, DecodedImage {decoded, QSizeF(decoded.size())});
    EXPECT_EQ(window.pickups.top().motion, PickupMotion::landing);
    const auto destination = window.pickups.top().destination();
    ASSERT_TRUE(destination.has_value());
    EXPECT_GT(destination->width(), 0);
    drop.complete();
    EXPECT_EQ(window.pickups.top().motion, PickupMotion::none);
    EXPECT_TRUE(library->refusals.empty());
    EXPECT_FALSE(adapter->clip()->mediaPickup);
    window.grab().save(QString(PLENIX_ARTIFACTS_DIR) + "/pickup-dropped.png");
}

TEST_F(PickupEngine, AnImageOfAnotherOriginGoesAsThePageShowsIt)
{
    Site pictures({{"/red.png", {"image/png", redPicture()}}});
    const std::string picture = pictures.url("/red.png");
    Site site({{"/elsewhere.html",
        {"text/html; charset=utf-8",
            "<!doctype html><html><head><title>Elsewhere</title></head><body style=\"margin:0\"><img src=\""
                + QByteArray::fromStdString(picture)
                + "\" width=\"200\" height=\"100\" style=\"position:absolute;left:0;top:0\"></body></html>"}}});
    const QColor red(255, 0, 0);
    ASSERT_NO_FATAL_FAILURE(open(site, "/elsewhere.html", "Elsewhere", QPoint(60, 40), red));
    ASSERT_NO_FATAL_FAILURE(drag(QPoint(50, 40)));
    EXPECT_EQ(window.pickups.top().card->address, picture);
    letGoOverBoard();
    ASSERT_EQ(library->images.size(), 1u);
    const auto bytes = library->images.front().read();
    ASSERT_TRUE(bytes.has_value()) << "the page cannot read the bytes, the window still has its picture";
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(*bytes, "PNG"));
    EXPECT_EQ(decoded.size(), QSize(200, 100));
    EXPECT_EQ(decoded.pixelColor(100, 50), red);
    library->images.front().complete();
}

TEST_F(PickupEngine, ALinkDraggedOutOfAPageLandsAsAFrameThroughTheLibrary)
{
    Site site({{"/links.html",
        {"text/html; charset=utf-8",
            "<!doctype html><html><head><title>Links</title></head><body style=\"margin:0\">"
            "<a href=\"/next.html\" style=\"position:absolute;left:0;top:0;display:block;width:300px;"
            "height:60px;background:#00f;color:#fff;font-size:40px\">Next</a></body></html>"}}});
    ASSERT_NO_FATAL_FAILURE(open(site, "/links.html", "Links", QPoint(250, 50), QColor(0, 0, 255)));
    ASSERT_NO_FATAL_FAILURE(drag(QPoint(150, 30)));
    EXPECT_EQ(window.pickups.top().card->content, PickupCard::Content::link);
    EXPECT_NEAR(window.pickups.top().card->fraction.x(), 0.5, 0.02);
    // While it is carried the engine names the link by the card's token, and by no other.
    const std::uint64_t token = window.pickups.top().card->linkToken;
    auto other = testing::engine().regular->makePage(std::nullopt, testing::hostWindow());
    ASSERT_TRUE(other.has_value());
    EXPECT_FALSE((*other)->loadPlenixDraggedLink(*adapter->page(), token + 1));
    EXPECT_TRUE((*other)->loadPlenixDraggedLink(*adapter->page(), token));

    letGoOverBoard();
    ASSERT_EQ(library->links.size(), 1u);
    EXPECT_EQ(library->links.front().address, site.url("/next.html"));
    EXPECT_EQ(window.releasedLinks().size(), 1u);
    library->links.front().done(std::nullopt);
    EXPECT_TRUE(window.releasedLinks().empty());
    EXPECT_TRUE(library->refusals.empty());
    EXPECT_FALSE((*other)->loadPlenixDraggedLink(*adapter->page(), token)) << "the pickup ended";
    (*other)->forceClose();
    ASSERT_TRUE(waitFor([&] { return (*other)->isClosed(); }));
}

// A link preview the bridge keeps as a frame is a page of the board like any other: links and
// images lift out of it. The page cancels its own drags after the window has seen them, so no
// drag of the system's starts where nothing lifts.
TEST_F(PickupEngine, ALinkPreviewKeptAsAFrameLiftsItsLinks)
{
    Site site({{"/links.html",
        {"text/html; charset=utf-8",
            "<!doctype html><html><head><title>Links</title></head><body style=\"margin:0\">"
            "<script>document.addEventListener('dragstart', function (event) { event.preventDefault(); });"
            "</script>"
            "<a href=\"/next.html\" style=\"position:absolute;left:0;top:0;display:block;width:300px;"
            "height:60px;background:#00f;color:#fff;font-size:40px\">Next</a></body></html>"}}});
    ASSERT_NO_FATAL_FAILURE(open(site, "/links.html", "Links", QPoint(250, 50), QColor(0, 0, 255), true));
    ASSERT_NO_FATAL_FAILURE(drag(QPoint(150, 30)));
    EXPECT_EQ(window.pickups.top().card->address, site.url("/next.html"));
    letGoOverBoard();
    ASSERT_EQ(library->links.size(), 1u);
    library->links.front().done(std::nullopt);
}

// Only links to web pages are lifted: a page cannot have the board open a local file, a script
// or an inline document because the user dragged its link. The page notes each drag start in its
// title, so the test knows the drag reached the page before it looks.
TEST_F(PickupEngine, LinksToAnythingButWebPagesAreNotLifted)
{
    struct Row {
        const char* name;
        const char* href;
    };
    const std::vector<Row> rows = {
        {"a local file", "file:///etc/hostname"},
        {"a script", "javascript:void(0)"},
        {"an inline document", "data:text/html,inline"},
    };
    QByteArray body = "<!doctype html><html><head><title>Links</title></head><body style=\"margin:0\">"
                      "<script>document.addEventListener('dragstart', function (event) {"
                      " document.title = 'dragged ' + event.target.closest('a').id; });</script>";
    for (std::size_t index = 0; index <= rows.size(); ++index) {
        const QByteArray href = index < rows.size() ? QByteArray(rows[index].href) : QByteArray("/next.html");
        body += "<a id=\"" + QByteArray::number(qulonglong(index)) + "\" href=\"" + href
            + "\" style=\"position:absolute;left:0;top:" + QByteArray::number(qulonglong(index * 70))
            + "px;display:block;width:300px;height:60px;background:#00f;color:#fff;font-size:40px\">Link</a>";
    }
    body += "</body></html>";
    Site site({{"/links.html", {"text/html; charset=utf-8", body}}});
    ASSERT_NO_FATAL_FAILURE(open(site, "/links.html", "Links", QPoint(250, 50), QColor(0, 0, 255)));
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const QPoint from(150, 30 + 70 * int(index));
        const std::string dragged = "dragged " + std::to_string(index);
        QTest::mousePress(input, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 6 && adapter->page()->title() != dragged; ++step) {
            QTest::mouseMove(input, from + QPoint(8 * step, 2 * step));
            waitFor([&] { return adapter->page()->title() == dragged; }, 1500);
        }
        ASSERT_EQ(adapter->page()->title(), dragged) << rows[index].name << ": the page saw the drag start";
        // The page's report follows its title change closely; give it the time a lift takes.
        EXPECT_FALSE(waitFor([&] { return window.pickups.top().motion == PickupMotion::tracking; }, 1000))
            << rows[index].name;
        QTest::mouseRelease(input, Qt::LeftButton, {}, from + QPoint(8, 2));
        EXPECT_EQ(window.pickups.top().motion, PickupMotion::none) << rows[index].name;
    }
    // A link to a web page still lifts from the same page.
    ASSERT_NO_FATAL_FAILURE(drag(QPoint(150, 30 + 70 * int(rows.size()))));
    EXPECT_EQ(window.pickups.top().card->address, site.url("/next.html"));
    letGoOverBoard();
    ASSERT_EQ(library->links.size(), 1u) << "only the web page's link was dropped";
    library->links.front().done(std::nullopt);
}

// The window's view of a real bridge: the frame of the page bound to it, and nothing of another
// adapter or of a bridge that went away.
TEST(BridgePickups, ARealBridgeNamesTheFrameOfItsBoundPageOnlyAndForwardsTheCameraUntilItGoes)
{
    ASSERT_EQ(testing::engine().failure, "");
    testing::EnginePages pages;
    auto bridge = testing::pageBridge();
    ASSERT_TRUE(bridge.has_value());
    (*bridge)->setEmbeddedPages(&pages);
    auto page = native::BrowserPage::create("about:blank", nullptr);
    page->pageID = 4;
    page->plenixID = 21;
    page->frameID = 6;
    page->setSession(bridge->get());
    native::BrowserBridgeTestAccess::registerPage(**bridge, page);
    page->attach();
    ASSERT_EQ(pages.adapters.size(), 1u);
    const auto adapter = pages.adapters.front();

    int zoomed = 0;
    BridgePickupHandlers handlers;
    handlers.savedCamera = [](std::uint64_t) { return native::BrowserSavedCamera {5, 6, 2}; };
    handlers.zoomPickupInPlenix = [&zoomed](std::uint64_t plenix, QPointF, double) { return ++zoomed, plenix == 21; };
    std::vector<QPointF> pans;
    int finished = 0;
    handlers.panPickupInPlenix = [&pans](std::uint64_t plenix, QPointF by) { return pans.push_back(by), plenix == 21; };
    handlers.finishPickupCameraInPlenix = [&finished](std::uint64_t) { ++finished; };
    const auto pickups = bridgePickups(**bridge, std::move(handlers));
    const auto frame = pickups->frameForPage(*adapter);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->plenixID, 21u);
    EXPECT_EQ(frame->frameID, 6u);
    EXPECT_TRUE(pickups->inPlenixOverview());
    EXPECT_EQ(pickups->savedCamera(21).scale, 2);
    EXPECT_TRUE(pickups->zoomPickupInPlenix(21, QPointF(), 0.5));
    EXPECT_TRUE(pickups->panPickupInPlenix(21, QPointF(7.5, -2)));
    EXPECT_FALSE(pickups->panPickupInPlenix(22, QPointF(1, 0)));
    ASSERT_EQ(pans.size(), 2u);
    EXPECT_EQ(pans.front(), QPointF(7.5, -2));
    pickups->finishPickupCameraInPlenix(21);
    EXPECT_EQ(finished, 1);
    bool projected = false;
    pickups->setDropProjectionChanged([&projected] { projected = true; });
    ASSERT_TRUE((*bridge)->callbacks().dropProjectionChanged != nullptr);
    (*bridge)->callbacks().dropProjectionChanged();
    EXPECT_TRUE(projected);

    // An adapter the bridge did not bind under that id has no frame.
    auto other = testing::engine().regular->makePage(std::nullopt, testing::hostWindow());
    ASSERT_TRUE(other.has_value());
    PlenixPageParts parts;
    parts.captures = std::make_shared<ChromiumPreviewCaptures>();
    auto stranger = PlenixChromiumPage::create(*other, parts, false, nullptr);
    native::EmbeddedPageCallbacks callbacks;
    callbacks.event = [](std::int64_t, const std::string&) {};
    stranger->bindPage(4, false, std::move(callbacks));
    EXPECT_EQ(pickups->frameForPage(*stranger), std::nullopt);

    // Once the bridge is gone nothing answers.
    bridge->reset();
    EXPECT_EQ(pickups->frameForPage(*adapter), std::nullopt);
    EXPECT_FALSE(pickups->zoomPickupInPlenix(21, QPointF(), 0.5));
    EXPECT_EQ(zoomed, 1);
    EXPECT_FALSE(pickups->panPickupInPlenix(21, QPointF(1, 0)));
    pickups->finishPickupCameraInPlenix(21);
    EXPECT_EQ(pans.size(), 2u);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(pickups->hostView(), nullptr);
    for (const auto& made : {adapter, stranger}) {
        made->page()->close();
        ASSERT_TRUE(waitFor([&] { return made->page()->isClosed(); }));
    }
}

} // namespace
} // namespace plenix::host
