// The view joined to its live pages as the bridge drives them: the page table behind the
// bridge's page calls, page views placed with each presented board frame, the hand-off from
// preview to pixels, masks from the board frames above, and input held while a page resumes.
// A renderer that draws nothing presents the real scene; the pages are real, on 127.0.0.1.

// The fixture's renderer headers come before Qt's.
#include "PlenixInputFixture.h"

#include "native/bridge/BridgeProtocols.h"
#include "native/view/PlenixHostView.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace plenix::view {
namespace {

using testing::waitFor;

constexpr std::uint64_t pageID = 7;
constexpr std::uint64_t lowerFrame = 10;
constexpr std::uint64_t upperFrame = 11;
constexpr QRgb pageColour = qRgb(0xff, 0x80, 0x00);
// A point of the page's body below its text field, where the page shows its own colour.
constexpr QPoint belowField(20, 60);

class CountingPageRenderer final : public PageRenderer {
public:
    bool configurePage(std::uint64_t, const PlenixConfiguration&, bool) override { return true; }
    void retirePage(std::uint64_t page) override { retired.push_back(page); }
    void invalidatePage(std::uint64_t, bool) override { }
    void beginDocument(std::uint64_t, std::uint64_t, bool) override { }
    bool pageProgress(std::uint64_t, std::uint64_t, double) override { return false; }
    bool hasPreview(const PlenixScene*, std::uint64_t) override { return false; }
    bool pageComposed(std::uint64_t) override { return false; }
    std::vector<std::uint64_t> retired;
};

// The app's page object over a real page view: shown where it is placed, matching once loaded.
class WebViewPage final : public native::PlenixEmbeddedPage {
public:
    explicit WebViewPage(QWebEngineView* view)
        : m_view(view)
    {
        QObject::connect(view, &QWebEngineView::loadFinished, view, [this](bool ok) { m_loaded = ok; });
    }
    // A small picture, later on the main thread, as the engine's captures come.
    void copyPreview(
        std::function<void(std::optional<std::vector<std::uint8_t>>, std::uint32_t, std::uint32_t)> done) override
    {
        ++copies;
        QTimer::singleShot(0, m_view, [done] { done(std::vector<std::uint8_t>(4 * 4 * 4, 0x80), 4, 4); });
    }
    int copies = 0;
    void readScroll(std::function<void(QPointF, bool)>) override { }
    void restoreScroll(QPointF) override { }
    void setPlenixProtected(bool) override { }
    bool setFrozen(bool) override { return true; }
    double beginPinchAt(QPointF) override { return 1; }
    void magnifyBy(double, QPointF, std::function<void(double)>) override { }
    void endPinchAt(QPointF) override { }
    void stop() override { }
    void bindPage(std::uint64_t, bool, native::EmbeddedPageCallbacks) override { }
    void resignFrameActions() override { }
    void reload() override { }
    void visitHistoryEntry(std::int32_t) override { }
    void originalPDFCommand(const std::string&, const std::string&, const std::string&) override { }
    void setWaitingColor(const QColor&) override { }
    void setLogicalPageSize(QSizeF) override { }
    void presentIn(QWidget* host, QRectF viewport, QRectF, double, bool) override
    {
        if (m_view->parentWidget() != host)
            m_view->setParent(host);
        m_view->setGeometry(viewport.toRect());
        m_view->show();
    }
    void hide() override { m_view->hide(); }
    void leaveOverviewViewport() override { m_view->hide(); }
    void loadAddress(const std::string&) override { }
    void focus() override { m_view->setFocus(Qt::OtherFocusReason); }
    void close() override { }
    bool matchingPixels() const override { return m_loaded; }
    native::EmbeddedPageActivity activity() const override { return {}; }
    std::optional<std::string> displayTitle() const override { return std::nullopt; }
    std::optional<std::string> displayAddress() const override { return std::nullopt; }
    std::optional<std::string> displayCaptionAddress() const override { return std::nullopt; }
    bool faviconWaiting() const override { return false; }
    QImage displayFavicon() const override { return {}; }
    std::optional<std::vector<std::uint8_t>> displayFaviconRaster() const override { return std::nullopt; }
    std::optional<std::vector<std::uint8_t>> displayBookmarkRaster() const override { return std::nullopt; }
    std::uint64_t siteIconSelection() const override { return 0; }
    bool bookmarkIconResolved() const override { return false; }
    QWidget* presentationView() const override { return m_view; }

private:
    QWebEngineView* m_view;
    bool m_loaded = false;
};

class LivePagesTest : public ::testing::Test, protected testing::FakeRenderTime {
protected:
    LivePagesTest()
        : m_http(
            [](QTcpSocket* socket, const QByteArray&, const QByteArray&) {
        plenix::testing::LoopbackHttp::respond(socket, "text/html",
            "<html><body style='margin:0;height:100vh;background:#ff8000'><input id=field autofocus></body></html>");
        })
    {
    }

    void SetUp() override
    {
        if (!testing::onDisplay())
            GTEST_SKIP() << "needs an X display";
        HostViewServices services;
        services.settings = ViewSettings::read(testing::environment({}), true);
        services.timers = &timers;
        services.renderQueue = &queue;
        services.mainQueue = &queue;
        auto owned = std::make_unique<testing::PresentingRenderer>();
        renderer = owned.get();
        renderer->pageRenderer = &pageRenderer;
        services.renderer = std::move(owned);
        services.scale = 1;
        view = std::make_unique<PlenixHostView>(QRectF(0, 0, 1000, 700), false, std::move(services));
        view->setHostsEmbeddedPages(true);
        native::PlenixHostViewCallbacks callbacks;
        callbacks.inputNotice = [this](const std::string& text) { notices.push_back(text); };
        view->setCallbacks(std::move(callbacks));
        scene = view->scenes().scene();
        plenix_scene_remove(scene, 1);
        // The upper frame covers the lower one's right part.
        const PlenixRestoredFrame lower {lowerFrame, 1, 100, 100, 400, 300};
        const PlenixRestoredFrame upper {upperFrame, 2, 400, 200, 300, 200};
        ASSERT_TRUE(plenix_scene_restore(scene, &lower, PlenixFrameKindWebpage, 36));
        ASSERT_TRUE(plenix_scene_restore(scene, &upper, PlenixFrameKindWebpage, 36));
        ASSERT_TRUE(plenix_scene_restore_camera(scene, 0, 0, 1));
        renderer->onPaint = [this] {
            PlenixDisplayedScene* displayed = PlenixDisplayedScene::create(
                std::make_shared<const scene::Snapshot>(scene->scene.snapshot(view->width(), view->height())));
            view->presentEmbeddedRoot(std::shared_ptr<PlenixDisplayedScene>(displayed, plenix_displayed_release),
                view->configuration().output_generation, 1);
        };
        QObject::connect(view.get(), &QOpenGLWidget::frameSwapped, [this] { ++swaps; });
        ASSERT_TRUE(view->start());
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        present();
    }

    void TearDown() override
    {
        view.reset();
        page.reset();
        delete pageView;
    }

    // A loaded page, prepared for the lower frame and attached as the bridge does.
    void attachPage()
    {
        ASSERT_TRUE(view->preparePage(pageID, view->plenixHandle(), lowerFrame));
        pageView = new QWebEngineView;
        pageView->resize(400, 300);
        page = std::make_shared<WebViewPage>(pageView);
        QSignalSpy loaded(pageView, &QWebEngineView::loadFinished);
        pageView->load(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_http.port())));
        ASSERT_TRUE(waitFor([&] { return loaded.count() > 0; }));
        view->attachEmbeddedPage(page, pageID);
    }

    // Draws and presents the scene as it is now.
    void present()
    {
        const int before = swaps;
        view->update();
        ASSERT_TRUE(waitFor([&] { return swaps > before; }));
    }

    // Presents and maintains until the page shows its own pixels.
    bool handOff()
    {
        return waitFor([&] {
            present();
            view->maintain();
            const NativePageState* state = view->record(pageID);
            return state != nullptr && state->placedGeneration != 0;
        });
    }

    // The page view shows nothing at `point` of the plenix view when its mask leaves it out.
    bool pageShowsAt(QPoint point) const
    {
        const QPoint local = pageView->mapFrom(view.get(), point);
        return pageView->isVisible() && pageView->rect().contains(local)
            && (pageView->mask().isEmpty() || pageView->mask().contains(local));
    }

    QString evaluate(const QString& script)
    {
        QString answer;
        bool done = false;
        pageView->page()->runJavaScript(script, [&](const QVariant& value) {
            answer = value.toString();
            done = true;
        });
        return waitFor([&] { return done; }) ? answer : QStringLiteral("<no answer>");
    }

    plenix::testing::LoopbackHttp m_http;
    std::unique_ptr<PlenixHostView> view;
    testing::PresentingRenderer* renderer = nullptr;
    CountingPageRenderer pageRenderer;
    PlenixScene* scene = nullptr;
    QPointer<QWebEngineView> pageView;
    std::shared_ptr<WebViewPage> page;
    int swaps = 0;
    std::vector<std::string> notices;
};

TEST_F(LivePagesTest, PreparingAPageTwiceOrABoundFrameAgainIsRefused)
{
    EXPECT_TRUE(view->preparePage(pageID, view->plenixHandle(), lowerFrame));
    EXPECT_FALSE(view->preparePage(pageID, view->plenixHandle(), lowerFrame));
    EXPECT_FALSE(view->preparePage(pageID, view->plenixHandle(), upperFrame));
    EXPECT_FALSE(view->preparePage(pageID + 1, view->plenixHandle(), lowerFrame));
    EXPECT_EQ(view->record(pageID)->frame, lowerFrame);
    EXPECT_FALSE(view->removePage(pageID));
    EXPECT_EQ(view->record(pageID), nullptr);
    EXPECT_EQ(pageRenderer.retired, std::vector<std::uint64_t> {pageID});
}

TEST_F(LivePagesTest, APageWithoutPixelsLiesUnderTheBoardAndDoesNotHoldTheFrameBack)
{
    attachPage();
    const std::uint64_t before = view->presentationLayer().displayedSequence();
    present();
    EXPECT_GT(view->presentationLayer().displayedSequence(), before);
    EXPECT_EQ(view->displayedPages().at(lowerFrame), pageID);
    EXPECT_EQ(pageView->parentWidget(), view.get());
    // Placed and painting, but shown nowhere: the board's preview shows instead.
    EXPECT_TRUE(pageView->isVisible());
    EXPECT_FALSE(pageShowsAt(QPoint(200, 250)));
}

TEST_F(LivePagesTest, APageLaggingTheGenerationTheBoardExpectsHoldsTheFrameBack)
{
    attachPage();
    present();
    // The board expects pixels the page view has not been seen to show.
    ASSERT_TRUE(plenix_scene_embedded_viewport(scene, lowerFrame, pageID, 5, nullptr));
    const std::uint64_t before = view->presentationLayer().displayedSequence();
    present();
    present();
    EXPECT_EQ(view->presentationLayer().displayedSequence(), before);
}

TEST_F(LivePagesTest, AHandedOffPageShowsInItsFrameUnderTheBoardFrameStackedAboveIt)
{
    attachPage();
    ASSERT_TRUE(handOff());
    const QRect body = pageView->geometry();
    EXPECT_TRUE(pageShowsAt(body.topLeft() + QPoint(20, 20)));
    // The upper frame, header and all, covers the page's right part.
    EXPECT_FALSE(pageShowsAt(QPoint(450, 300)));
    EXPECT_FALSE(pageShowsAt(QPoint(body.right() - 5, 190)));
    // The page paints its new size on its own time.
    QImage grab;
    EXPECT_TRUE(waitFor([&] {
        present();
        grab = view->window()->grab().toImage();
        return testing::near(grab.pixel(body.topLeft() + belowField), pageColour);
    }));
    testing::saveArtifact(grab, "live-pages-board-frame-over-page");
    EXPECT_FALSE(testing::near(grab.pixel(450, 300), pageColour));
}

TEST_F(LivePagesTest, APagePreparedForFocusCallsBackOnceItPaintedAtTheFocusSize)
{
    attachPage();
    ASSERT_TRUE(handOff());
    view->presentFocusFrame(upperFrame, 36);
    int ready = 0;
    ASSERT_FALSE(view->prepareFocusViewport(pageID, [&] { ++ready; })) << "the page has yet to paint at its focus size";
    EXPECT_EQ(view->focusTravelState().preparingPage, pageID);
    EXPECT_TRUE(waitFor([&] {
        present();
        view->maintain();
        return ready > 0;
    })) << "the visit waiting on the page never goes on";
    present();
    view->maintain();
    EXPECT_EQ(ready, 1);
    view->endFocusViewportPreparation(pageID);
}

TEST_F(LivePagesTest, AHeldFocusSurfaceWhoseReleaseClosedThePageHoldsNothingMore)
{
    attachPage();
    view->presentFocusFrame(lowerFrame, 36);
    ASSERT_TRUE(handOff());
    std::vector<double> released;
    view->holdFocusedView(pageView, [&](double delay) {
        released.push_back(delay);
        // The page closes while its held picture is let go.
        (void)view->removePage(pageID);
        EXPECT_EQ(view->record(pageID), nullptr);
    });
    ASSERT_EQ(view->focusTravelState().heldSurfacePage, pageID);
    view->holdFocusedView(pageView, [&](double delay) { released.push_back(delay); });
    EXPECT_EQ(released, (std::vector<double> {0, 0})) << "the first hold is released, the second has no page";
    EXPECT_EQ(view->focusTravelState().heldSurfacePage, 0u);
}

TEST_F(LivePagesTest, AtAnotherBoardZoomThePageViewLiesUnderTheBoardUntilTheZoomReturns)
{
    attachPage();
    ASSERT_TRUE(handOff());
    const QPoint inside = pageView->geometry().topLeft() + belowField;
    ASSERT_TRUE(pageShowsAt(inside));
    // A widget is not scaled: the board draws the frame while it is zoomed.
    ASSERT_TRUE(plenix_scene_restore_camera(scene, 0, 0, 2));
    EXPECT_TRUE(waitFor([&] {
        present();
        return !pageShowsAt(pageView->geometry().topLeft() + belowField);
    }));
    ASSERT_TRUE(plenix_scene_restore_camera(scene, 0, 0, 1));
    EXPECT_TRUE(waitFor([&] {
        present();
        return pageShowsAt(inside);
    }));
}

// Counts the presses that reach the page's own widgets.
class PagePresses final : public QObject {
public:
    explicit PagePresses(QWidget* page)
        : m_page(page)
    {
        qApp->installEventFilter(this);
    }
    ~PagePresses() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::MouseButtonPress && widget != nullptr && m_page != nullptr
            && (widget == m_page || m_page->isAncestorOf(widget)))
            ++count;
        return false;
    }

private:
    QPointer<QWidget> m_page;
};

TEST_F(LivePagesTest, AClickOnAPageTheBoardDrawsReachesItOnlyWhileItsViewportIsTheOneOfThePress)
{
    attachPage();
    ASSERT_TRUE(handOff());
    ASSERT_TRUE(plenix_scene_restore_camera(scene, 0, 0, 2));
    ASSERT_TRUE(waitFor([&] {
        present();
        return !pageShowsAt(pageView->geometry().topLeft() + belowField);
    }));
    struct Row {
        const char* name;
        bool newPixels;
        int presses;
    };
    const Row rows[] = {
        {"the same viewport", false, 1},
        {"new pixels asked between press and release", true, 0},
    };
    // The lower frame's body at zoom 2, clear of its header and of the upper frame.
    const QPointF at(400, 500);
    Qt::MouseButtons buttons;
    ulong timestamp = 0;
    const auto send = [&](QEvent::Type type) {
        buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        timestamp += 1000;
        qt_handleMouseEvent(view->windowHandle(), at, view->mapToGlobal(at), buttons, Qt::LeftButton, type, {},
            timestamp);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PagePresses presses(pageView);
        send(QEvent::MouseButtonPress);
        ASSERT_TRUE(view->bodyPress().has_value());
        if (row.newPixels)
            view->waitForEmbeddedPixels(pageID);
        send(QEvent::MouseButtonRelease);
        EXPECT_EQ(presses.count, row.presses);
        EXPECT_TRUE(waitFor([&] {
            present();
            view->maintain();
            const NativePageState* state = view->record(pageID);
            return state != nullptr && state->acceptedGeneration != 0;
        }));
    }
}

TEST_F(LivePagesTest, APageTheBoardDrawsAtAnotherZoomIsPicturedAgainAfterEachSpacingButNotAtItsOwnSize)
{
    renderer->acceptsPreviews = true;
    attachPage();
    ASSERT_TRUE(handOff());
    // Maintenance ticks over `spacings` half seconds, the pictures arriving between them.
    const auto tick = [&](int spacings) {
        for (int index = 0; index < spacings * 4; ++index) {
            run(PreviewCaptures::captureSpacing / 4);
            present();
            view->maintain();
        }
    };
    // At its own size the page shows itself: once its picture is current none is taken again.
    tick(2);
    const int atOwnSize = page->copies;
    EXPECT_GE(atOwnSize, 1);
    tick(3);
    EXPECT_EQ(page->copies, atOwnSize);

    // Drawn by the board at zoom 2, it is pictured again, at most once per spacing.
    ASSERT_TRUE(plenix_scene_restore_camera(scene, 0, 0, 2));
    ASSERT_TRUE(waitFor([&] {
        present();
        return !pageShowsAt(pageView->geometry().topLeft() + belowField);
    }));
    const int zoomed = page->copies;
    const std::size_t handed = renderer->previews.size();
    tick(4);
    EXPECT_GE(page->copies - zoomed, 3);
    EXPECT_LE(page->copies - zoomed, 5);
    EXPECT_GE(renderer->previews.size() - handed, 3u);

    // Back at its own size, the live view shows again and the pictures stop.
    ASSERT_TRUE(plenix_scene_restore_camera(scene, 0, 0, 1));
    ASSERT_TRUE(waitFor([&] {
        present();
        view->maintain();
        return pageShowsAt(pageView->geometry().topLeft() + belowField);
    }));
    tick(2);
    const int back = page->copies;
    tick(3);
    EXPECT_EQ(page->copies, back);
}

TEST_F(LivePagesTest, KeysTypedWhileAPageResumesReachItsTextFieldInOrder)
{
    attachPage();
    ASSERT_TRUE(handOff());
    // The engine drops input until the page has drawn at its size.
    ASSERT_TRUE(waitFor([&] {
        present();
        return testing::near(view->window()->grab().toImage().pixel(pageView->geometry().topLeft() + belowField),
            pageColour);
    }));
    // The field is where the page's keys go once the page has them; the engine drops keys
    // until its page has taken input once, so one key typed into the page itself opens it.
    ASSERT_EQ(evaluate("document.getElementById('field').focus(); document.activeElement.id"), "field");
    pageView->setFocus();
    ASSERT_TRUE(waitFor([&] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
        return evaluate("document.getElementById('field').value") != "";
    }));
    evaluate("document.getElementById('field').value = ''");
    view->waitForPage(pageID, 1, 1);
    ASSERT_EQ(view->currentPage(), pageID);
    ASSERT_TRUE(view->hasFocus());
    QTest::keyClicks(view.get(), "plenix");
    // Presses and releases, held in order.
    EXPECT_EQ(view->bufferedEvents(), 12u);
    view->resumePageInput(pageID, 1);
    EXPECT_TRUE(waitFor([&] {
        view->maintain();
        return !view->buffering() && evaluate("document.getElementById('field').value") == "plenix";
    })) << evaluate("document.getElementById('field').value").toStdString();
    EXPECT_TRUE(notices.empty()) << notices.front();
}

} // namespace
} // namespace plenix::view
