// Live page views on loopback pages placed, stacked and masked in step with the board's
// presented frames, and their hand-off from preview to pixels. Checked on window grabs.

#include "TestBoard.h"
#include "ViewTestSupport.h"
#include "support/LoopbackHttp.h"

#include "native/view/EmbeddedSceneDisplay.h"
#include "native/view/PresentationLayer.h"

#include <QQuickWidget>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace plenix::view {
namespace {

using testing::Board;
using testing::BoardFrame;
using testing::drawnColour;
using testing::near;
using testing::pixelsOf;
using testing::waitFor;

// Runs a scene display over real web views, each filled with one colour by a local server, so that
// a window grab tells which page is visible where. addPage() loads a page and enters it in the
// records that the display works on. presentLayout() offers a layout through the presentation
// layer, and the board draws it only if the display accepts it. Maintenance then tells the scene
// which generation of pixels a page has, and the next layout carries that generation back. A page
// therefore needs more than one round to get from preview to pixels, which showLayout() repeats
// until it is done.
constexpr std::uint64_t plenixID = 5;
constexpr std::uint64_t redID = 1, greenID = 2, blueID = 3;

// Pages of one colour each at http://127.0.0.1:<port>/<rrggbb>.
class LoopbackPages {
public:
    LoopbackPages()
        : m_http([](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
            // The path "/ff0000" gives the colour "ff0000". Without margin and scroll bars the
            // colour fills the whole view, which the exact region comparisons depend on.
            const QByteArray body =
                "<html><body style='margin:0;overflow:hidden;background:#" + path.mid(1, 6) + "'></body></html>";
            plenix::testing::LoopbackHttp::respond(socket, "text/html", body);
        })
    {
    }
    QUrl address(QRgb colour) const
    {
        // QColor::name() gives "#ff0000". The "#" is dropped because it would begin a URL
        // fragment, which is not sent to the server.
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_http.port()).arg(QColor(colour).name().mid(1)));
    }

private:
    plenix::testing::LoopbackHttp m_http;
};

// The view belongs to the window as its child. The page wrapper is shared with the page's record,
// so the display and the test act on the same object.
struct LivePage {
    QWebEngineView* view = nullptr;
    std::shared_ptr<WidgetEmbeddedPage> page;
    QRgb colour = 0;
};

struct Report {
    std::uint64_t page;
    bool value;
    bool preview;
    bool operator==(const Report&) const = default;
};

class EmbeddedSceneDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing::onDisplay())
            GTEST_SKIP() << "needs an X display";
        window.resize(800, 600);
        board = new Board(false, &window);
        board->setGeometry(window.rect());
        window.show();
        // The board must have swapped a first frame before pages are added, as later waits count
        // swaps from there.
        ASSERT_TRUE(waitFor([&] { return board->swapped > 0; }));
        addPage(redID, qRgb(255, 0, 0), 10);
        addPage(greenID, qRgb(0, 255, 0), 20);
        addPage(blueID, qRgb(0, 0, 255), 30);
        // The same generation that presentLayout() passes to the layer's present().
        layer.setRequestedGeneration(1);
    }

    EmbeddedDisplayHost host()
    {
        EmbeddedDisplayHost host;
        host.view = &window;
        host.clock = &clock;
        host.plenixID = plenixID;
        host.pages = &records;
        // Keeps the generation the scene is told for a page. presentLayout() reads it for the
        // page's next placement, which closes the loop between maintenance and presentation.
        host.embeddedViewport = [this](std::uint64_t, std::uint64_t page, std::uint64_t accepted) {
            acceptedBySceneFor[page] = accepted;
            return true;
        };
        host.pixelsChanged = [this](std::uint64_t page, bool value, bool preview) {
            reports.push_back({page, value, preview});
        };
        // Handlers are kept rather than called, since the frame is not on screen yet.
        // presentLayout() runs them after the board has swapped.
        host.onPresented = [this](std::function<void(bool)> handler) { presented.push_back(std::move(handler)); };
        return host;
    }

    // A page view sized apart from any placement, so that its placement makes it paint anew.
    void addPage(std::uint64_t id, QRgb colour, std::uint64_t frame)
    {
        LivePage live;
        live.colour = colour;
        live.view = new QWebEngineView(&window);
        live.view->setGeometry(0, 0, 64, 64);
        live.page = std::make_shared<WidgetEmbeddedPage>(live.view);
        const std::string address = pages.address(colour).toString().toStdString();
        // The bridge's report of the page, as its load events give it.
        live.page->setReportedState(address, true);
        // Connected before the address is set, so that a quick load cannot finish unnoticed.
        QSignalSpy loaded(live.view, &QWebEngineView::loadFinished);
        live.view->setUrl(pages.address(colour));
        ASSERT_TRUE(waitFor([&] { return loaded.count() > 0; }));
        live.page->setEngineState(live.view->url().toString().toStdString(), true);
        auto* delegate = qobject_cast<QQuickWidget*>(live.view->focusProxy());
        ASSERT_NE(delegate, nullptr) << "the page view has no render widget";
        WidgetEmbeddedPage* page = live.page.get();
        // The engine's word on its content size, as the test reads it: the page view's own
        // framebuffer has the new size and is the page's colour throughout.
        QQuickWidget* quick = delegate;
        // Shared by the size probe, which writes the size it is asked about, and the rendering
        // handler, which answers it. An empty size means no question is open.
        auto pendingSize = std::make_shared<QSize>();
        live.page->setSizeProbe([pendingSize](QSize size) { *pendingSize = size; });
        // Queued, because grabFramebuffer() renders a frame itself and must not do so from inside
        // the rendering that sent the signal. With the view as context object, the connection ends
        // when the view is destroyed.
        QObject::connect(
            delegate->quickWindow(), &QQuickWindow::afterRendering, live.view,
            [page, quick, pendingSize, colour] {
            if (pendingSize->isEmpty())
                return;
            const QImage own = quick->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
            const QSize size = *pendingSize;
            if (own.size() == size && pixelsOf(own, colour) == QRegion(QRect(QPoint(), size))) {
                *pendingSize = QSize();
                // The pending size is cleared before this call, so a size probed during the call
                // would not be wiped afterwards.
                page->contentSized(size);
                // Asks for one more rendering, after which the connection below reports another
                // swapped frame to the page.
                quick->quickWindow()->update();
            }
            },
            Qt::QueuedConnection);
        QObject::connect(
            delegate->quickWindow(), &QQuickWindow::afterRendering, live.view, [page] { page->frameSwapped(); },
            Qt::QueuedConnection);
        NativePageState state;
        state.page = live.page;
        state.plenix = plenixID;
        state.frame = frame;
        // Starts the pages far apart, red at 1000000 and green at 2000000, so that a generation of
        // one page is not mistaken for another's.
        state.configuration.viewport_generation = id * 1000000;
        records.emplace(id, state);
        live_[id] = live;
    }

    // The board's frame for `layout` (page → rectangle, bottom first): placements carry the
    // generation the scene was told, and the board draws a preview where a page has none.
    Presented presentLayout(const std::vector<std::pair<std::uint64_t, QRect>>& layout)
    {
        auto displayed = std::make_shared<DisplayedPlacements>();
        displayed->plenix = plenixID;
        std::vector<BoardFrame> frames;
        for (const auto& [id, rect] : layout) {
            EmbeddedPlacement placement;
            placement.page = id;
            placement.frame = records.at(id).frame;
            // A page the scene has not been told about gets 0 here, since the map's operator[]
            // creates a zero entry. The board then draws its preview.
            placement.generation = acceptedBySceneFor[id];
            placement.viewport = rect;
            placement.clip = rect;
            displayed->pages.push_back(placement);
            frames.push_back({rect, placement.generation != 0});
        }
        // Read before presenting, so that a swap caused by this very frame is counted by the wait
        // below.
        const int before = board->swapped;
        const Presented result = layer.present(layer.submit(), 1, true, [&] {
            // A refusal returns before the board or the stacking is touched, which leaves the last
            // presented frame in the window.
            if (!display->display(displayed))
                return false;
            board->setFrames(frames);
            std::vector<WidgetEmbeddedPage*> all;
            for (auto& [id, live] : live_)
                all.push_back(live.page.get());
            // Covers the pages outside the layout too, because a page that just left has to move
            // below the board. It runs after display(), when the pages have their new z positions.
            WidgetEmbeddedPage::restack(all, board);
            return true;
        });
        if (result == Presented::yes) {
            EXPECT_TRUE(waitFor([&] { return board->swapped > before; }));
            // The list is emptied before the handlers run, so one that registers another handler
            // adds it for the next frame and does not disturb this loop.
            for (auto& handler : std::exchange(presented, {}))
                handler(true);
        }
        return result;
    }

    // Presents `layout` and runs maintenance until every page in it shows its pixels.
    void showLayout(const std::vector<std::pair<std::uint64_t, QRect>>& layout)
    {
        // Each try presents and then maintains. The first presentation can only carry generation
        // 0, and a later one carries what maintenance told the scene in between.
        EXPECT_TRUE(waitFor([&] {
            presentLayout(layout);
            bool all = true;
            for (const auto& [id, rect] : layout) {
                display->maintainPage(id, true);
                all = all && records.at(id).placedGeneration != 0;
            }
            return all;
        })) << "the pages were not handed off";
    }

    // Waits for the board's next frame and grabs the window; a grab taken while a page view
    // renders can miss its pixels, so two equal grabs in a row are taken as the window's.
    QImage grabAfterSwap()
    {
        const int before = board->swapped;
        board->update();
        EXPECT_TRUE(waitFor([&] { return board->swapped > before; }));
        QImage last = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Gives up after 20 rounds and returns the newest grab, so a window that does not come to
        // rest shows up as a failed comparison in the test and not as a hang.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QImage next = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            if (next == last)
                break;
            last = std::move(next);
        }
        return last;
    }

    QRgb colour(std::uint64_t id) { return live_.at(id).colour; }

    // Declared before the window, so the server outlives the views that load from it.
    LoopbackPages pages;
    QWidget window;
    Board* board = nullptr;
    platform::FakeClock clock;
    std::map<std::uint64_t, NativePageState> records;
    std::map<std::uint64_t, LivePage> live_;
    std::map<std::uint64_t, std::uint64_t> acceptedBySceneFor;
    std::vector<std::function<void(bool)>> presented;
    std::vector<Report> reports;
    PresentationLayer layer;
    // Has to stay the last member: host() hands out the addresses of the window, the clock and the
    // records, which must be constructed first and destroyed after the display.
    std::unique_ptr<EmbeddedSceneDisplay> display = std::make_unique<EmbeddedSceneDisplay>(host());
};

TEST_F(EmbeddedSceneDisplayTest, laterPlacementsStackAboveEarlierOnesAndPixelsStayInsideTheirPlacements)
{
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE(turn);
        const QPoint offset(17 * turn, 9 * turn);
        const QRect red = QRect(60, 60, 300, 220).translated(offset);
        const QRect green = QRect(250, 150, 300, 220).translated(offset);
        // Blue moves against the other two, so the overlaps change from turn to turn. At turn 0
        // blue starts at x 400, right of red, which ends at 359. At turn 2 blue starts at 366 and
        // red reaches 393, so red loses pixels to both pages.
        const QRect blue = QRect(400, 250, 300, 220).translated(-offset);
        if (turn == 0)
            showLayout({{redID, red}, {greenID, green}, {blueID, blue}});
        else
            ASSERT_EQ(presentLayout({{redID, red}, {greenID, green}, {blueID, blue}}), Presented::yes);
        // The nth page from the bottom lies at −1/n: −1, −0.5, −1/3. The values rise with each
        // page yet stay below 0.
        EXPECT_DOUBLE_EQ(live_[redID].page->zPosition(), -1);
        EXPECT_DOUBLE_EQ(live_[greenID].page->zPosition(), -0.5);
        EXPECT_DOUBLE_EQ(live_[blueID].page->zPosition(), -1.0 / 3);
        // Moving alone leaves no stale pixels: the grab after the board's frame is exact.
        const QImage exact = grabAfterSwap();
        testing::saveArtifact(exact, QStringLiteral("view-embedded-stacked-%1").arg(turn));
        EXPECT_EQ(pixelsOf(exact, colour(blueID)), QRegion(blue));
        EXPECT_EQ(pixelsOf(exact, colour(greenID)), QRegion(green) - blue);
        EXPECT_EQ(pixelsOf(exact, colour(redID)), QRegion(red) - green - blue);
    }

    // Red leaves: after the frame without it, it lies below every page and the board.
    const QRect green(250, 150, 300, 220), blue(400, 250, 300, 220);
    ASSERT_EQ(presentLayout({{greenID, green}, {blueID, blue}}), Presented::yes);
    EXPECT_DOUBLE_EQ(live_[redID].page->zPosition(), -3);
    EXPECT_DOUBLE_EQ(live_[greenID].page->zPosition(), -1);
    EXPECT_EQ(records.at(redID).acceptedGeneration, 0u) << "a leaving page waits for new pixels";
    display->maintainPages([](const NativePageState&) { return true; });
    EXPECT_EQ(display->embeddedService(), (std::set<std::uint64_t> {greenID, blueID}))
        << "the leaving page stayed in service";
    // Qt keeps sibling widgets in the child list from bottom to top, so a smaller index means that
    // red lies beneath the board.
    const QObjectList& order = window.children();
    EXPECT_LT(order.indexOf(live_[redID].view), order.indexOf(board));
    const QImage image = grabAfterSwap();
    testing::saveArtifact(image, QStringLiteral("view-embedded-left"));
    EXPECT_TRUE(pixelsOf(image, colour(redID)).isEmpty());
    EXPECT_EQ(pixelsOf(image, colour(blueID)), QRegion(blue));
    EXPECT_EQ(pixelsOf(image, colour(greenID)), QRegion(green) - blue);
}

TEST_F(EmbeddedSceneDisplayTest, pageOfGenerationZeroIsPlacedHiddenOverItsPreview)
{
    const QRect rect(120, 100, 320, 240);
    // Presented once without maintenance: the scene knows no generation for red, so the placement
    // carries 0. The view already takes its final geometry, only invisibly.
    ASSERT_EQ(presentLayout({{redID, rect}}), Presented::yes);
    EXPECT_EQ(records.at(redID).placedGeneration, 0u);
    EXPECT_EQ(live_[redID].page->alpha(), 0);
    EXPECT_EQ(live_[redID].view->geometry(), rect);
    const QImage image = grabAfterSwap();
    testing::saveArtifact(image, QStringLiteral("view-embedded-waiting"));
    EXPECT_TRUE(pixelsOf(image, colour(redID)).isEmpty()) << "a page without accepted pixels showed";
    EXPECT_EQ(pixelsOf(image, drawnColour), QRegion(rect)) << "the preview is not shown in its place";
    // The empty placement was presented once: the page is acknowledged.
    EXPECT_EQ(records.at(redID).acknowledgedGeneration, 1u);
}

TEST_F(EmbeddedSceneDisplayTest, frameWithAStalePlacementGenerationIsNotPresented)
{
    const QRect red(60, 60, 300, 220), blue(400, 250, 300, 220);
    showLayout({{redID, red}, {blueID, blue}});
    ASSERT_EQ(presentLayout({{redID, red}, {blueID, blue}}), Presented::yes);
    const std::uint64_t shownSequence = layer.displayedSequence();

    // New pixels are coming for blue; the scene still places it with its old generation.
    display->waitForPixels(blueID);
    acceptedBySceneFor[blueID] = 1;
    // Red's placement is still valid and is moved as well. One stale page refuses the whole frame,
    // so pages and board cannot get out of step.
    EXPECT_EQ(presentLayout({{redID, red.translated(30, 30)}, {blueID, blue.translated(-40, 0)}}), Presented::refused);
    EXPECT_EQ(layer.displayedSequence(), shownSequence);
    EXPECT_EQ(live_[redID].view->geometry(), red) << "a page view moved for a frame that was not shown";
    EXPECT_EQ(live_[blueID].view->geometry(), blue);
    EXPECT_TRUE(presented.empty());
    // The window still shows the last presented frame.
    const QImage image = grabAfterSwap();
    EXPECT_EQ(pixelsOf(image, colour(redID)), QRegion(red));
    EXPECT_EQ(pixelsOf(image, colour(blueID)), QRegion(blue));
}

TEST_F(EmbeddedSceneDisplayTest, samePresentationTwiceMovesNothingAndRetryWaitsForAnEmptyPlacement)
{
    const QRect rect(60, 60, 300, 220);
    showLayout({{redID, rect}});
    auto displayed = std::make_shared<DisplayedPlacements>();
    displayed->plenix = plenixID;
    displayed->pages.push_back({redID, 1, records.at(redID).frame, rect, rect, 0, 1, false, false});
    ASSERT_TRUE(display->display(displayed));
    // Moves the view behind the display's back, so that placing it again would be visible as a
    // changed geometry.
    live_[redID].view->setGeometry(0, 0, 10, 10);
    EXPECT_TRUE(display->display(displayed));
    EXPECT_EQ(live_[redID].view->geometry(), QRect(0, 0, 10, 10)) << "the same scene placed the page again";

    // A page that shows pixels is not re-tried.
    display->retryPresentation(redID);
    EXPECT_FALSE(display->placementsInvalidated());
    // Another plenix's frame is never presented.
    displayed->plenix = plenixID + 1;
    // This is the same object that was accepted before, with only the plenix changed, so having
    // been presented once does not help it.
    EXPECT_FALSE(display->display(displayed));
}

TEST_F(EmbeddedSceneDisplayTest, pixelsChangedIsReportedOncePerChange)
{
    const QRect rect(60, 60, 300, 220);
    showLayout({{redID, rect}});
    for (int i = 0; i < 3; ++i)
        display->maintainPage(redID, true);
    // The list also covers the rounds of showLayout(). One change makes two reports, the first
    // with the preview flag set and the second without, and further maintenance adds none.
    EXPECT_EQ(reports, (std::vector<Report> {{redID, true, true}, {redID, true, false}}));

    reports.clear();
    display->waitForPixels(redID);
    for (int i = 0; i < 3; ++i)
        display->maintainPage(redID, false);
    EXPECT_EQ(reports, (std::vector<Report> {{redID, false, true}, {redID, false, false}}));
}

} // namespace
} // namespace plenix::view
