// Mouse input of the plenix view on the test run's X display: a real window, a real scene and
// real pages on 127.0.0.1 whose own scripts log the events they receive. Events enter the
// window where the display's would, so Qt's mouse grab and double-click synthesis take part.

// The renderer's scene headers come before Qt's, whose keyword macros they do not expect.
#include "renderer/capi/DisplayedScene.h"
#include "renderer/capi/SceneHandle.h"

#include "native/view/EmbeddedSceneDisplay.h"
#include "native/view/PlenixHostView.h"

#include "FakeRenderTime.h"
#include "ViewTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

#include <map>

namespace plenix::view {
namespace {

using testing::waitFor;

// A page at http://127.0.0.1:<port>/ that keeps the mouse events it receives in `log`.
class LoggingPageServer {
public:
    LoggingPageServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    const QByteArray body = "<html><body style='margin:0;height:100vh;background:#36c'><script>"
                                            "window.log=[];for(const t of ['mousedown','mouseup','click','dblclick'])"
                                            "addEventListener(t,e=>log.push(t+':'+e.clientX+':'+e.clientY));</script></body></html>";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
};

// Answers what the view asks of its renderer; each paint presents the scene as it is now.
class PresentingRenderer final : public ViewRenderer {
public:
    std::function<void()> onPaint;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> grips;

    bool draw() override { return true; }
    bool needsService() override { return false; }
    PlenixStatistics statistics() override { return {}; }
    void configure(const PlenixConfiguration&) override {}
    void outputCapacityChanged(std::uint8_t) override {}
    void paint() override
    {
        if (onPaint)
            onPaint();
    }
    PlenixSceneStatus submitScene(PlenixScene* scene, PlenixConfiguration&) override { return plenix_scene_status(scene); }
    void focusSubmit(PlenixScene*, std::uint64_t, std::uint64_t, const PlenixConfiguration&) override {}
    void setHeaderSkin(std::uint32_t, std::uint32_t, const PlenixSkinMetrics&, std::span<const std::uint8_t>, double) override {}
    void setCaption(std::uint64_t, std::uint64_t, std::uint32_t, std::uint32_t, const PlenixCaptionMetrics&,
        std::span<const std::uint8_t>, std::span<const float>, double) override
    {
    }
    void setHeaderState(std::uint64_t, std::uint64_t, const PlenixHeaderState&) override {}
    void setResizeGrip(std::uint64_t, std::uint64_t frame, std::uint32_t corner, bool) override
    {
        grips.emplace_back(frame, corner);
    }
};

// The pages of the test: one live page view per bound frame.
class TestPages final : public PageDirectory {
public:
    const NativePageState* record(std::uint64_t page) const override
    {
        const auto found = records.find(page);
        return found == records.end() ? nullptr : &found->second;
    }
    std::uint64_t currentPage() const override { return current; }
    const std::map<std::uint64_t, std::uint64_t>& displayedPages() const override { return displayed; }
    QWidget* presentationView(std::uint64_t page) const override
    {
        const auto found = views.find(page);
        return found == views.end() ? nullptr : found->second.data();
    }

    std::map<std::uint64_t, NativePageState> records;
    std::map<std::uint64_t, std::uint64_t> displayed;
    std::map<std::uint64_t, QPointer<QWidget>> views;
    std::uint64_t current = 0;
};

constexpr std::uint64_t pageFrame = 10;
constexpr std::uint64_t plainFrame = 11;
constexpr std::uint64_t pageID = 7;
constexpr double header = 36;

class PointerRoutingTest : public ::testing::Test, protected testing::FakeRenderTime {
protected:
    void SetUp() override
    {
        if (!testing::onDisplay())
            GTEST_SKIP() << "needs an X display";
    }

    void TearDown() override
    {
        pageView = nullptr;
        view.reset();
    }

    // A view of 1000 × 700 points with a frame showing a live page and a frame without one.
    void make(double scale = 1, bool withPage = true)
    {
        HostViewServices services;
        services.environment = testing::environment({});
        services.timers = &timers;
        services.renderQueue = &queue;
        services.mainQueue = &queue;
        auto owned = std::make_unique<PresentingRenderer>();
        renderer = owned.get();
        services.renderer = std::move(owned);
        services.scale = scale;
        view = std::make_unique<PlenixHostView>(QRectF(0, 0, 1000, 700), false, std::move(services));
        view->setHostsEmbeddedPages(true);
        native::PlenixHostViewCallbacks callbacks;
        callbacks.pointerPage = [](std::uint64_t, bool) -> std::uint64_t { return 0; };
        callbacks.foregroundSelection = [this](std::uint64_t, std::uint64_t frame) { foreground.push_back(frame); };
        callbacks.frameResizeEnded = [this](std::uint64_t, std::uint64_t frame) { resizeEnded.push_back(frame); };
        callbacks.headerPointerChanged = [this](std::uint64_t, std::uint64_t frame) { headerPointer.push_back(frame); };
        view->setCallbacks(std::move(callbacks));
        view->setFocusCallbacks({.activation = [this](std::uint64_t, std::uint64_t frame) { activations.push_back(frame); }});
        view->setPageDirectory(&pages);

        scene = view->scenes().scene();
        plenix_scene_remove(scene, 1);
        const PlenixRestoredFrame first{pageFrame, 1, 100, 100, 400, 300};
        const PlenixRestoredFrame second{plainFrame, 2, 600, 100, 300, 200};
        ASSERT_TRUE(plenix_scene_restore(scene, &first, PlenixFrameKindWebpage, header));
        ASSERT_TRUE(plenix_scene_restore(scene, &second, PlenixFrameKindWebpage, header));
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

        if (withPage) {
            ASSERT_TRUE(plenix_scene_bind(scene, pageFrame, pageID));
            ASSERT_TRUE(plenix_scene_attach_embedded(scene, pageFrame, pageID));
            plenix_scene_embedded_viewport(scene, pageFrame, pageID, 3, nullptr);
            PlenixDisplayedScene* displayed = PlenixDisplayedScene::create(
                std::make_shared<const scene::Snapshot>(scene->scene.snapshot(1000, 700)));
            const auto placements = placementsOf(displayed);
            plenix_displayed_release(displayed);
            ASSERT_EQ(placements->pages.size(), 1u);
            pageRect = placements->pages[0].viewport.toRect();

            pageView = new QWebEngineView(view.get());
            pageView->setGeometry(pageRect);
            pageView->load(server.address());
            pageView->show();
            ASSERT_TRUE(waitFor([this] { return evaluate("typeof log") == "object"; }));
            // The engine drops input until the page has drawn its first frames.
            ASSERT_TRUE(waitFor([this] {
                closingClick();
                return evaluate("log.length") != "0";
            }));
            // Clicks sent while waiting may still be on their way: one more closes them off.
            pageLog();
            NativePageState record;
            record.plenix = view->plenixHandle();
            record.frame = pageFrame;
            record.placedGeneration = 3;
            record.configuration.viewport_generation = 3;
            pages.records[pageID] = record;
            pages.displayed[pageFrame] = pageID;
            pages.views[pageID] = pageView;
            pages.current = pageID;
        }
        present();
        view->setFocus();
    }

    // Draws and presents the scene as it is now.
    void present()
    {
        const int before = swaps;
        view->update();
        ASSERT_TRUE(waitFor([&] { return swaps > before; }));
    }

    QString evaluate(const QString& script)
    {
        QString answer;
        bool done = false;
        pageView->page()->runJavaScript(script, [&](const QVariant& value) {
            answer = value.toString();
            done = true;
        });
        if (!waitFor([&] { return done; }))
            return QStringLiteral("<no answer>");
        return answer;
    }
    // The events the page received since the last call. The page's input arrives on its own
    // road, so a click sent straight to its view at a place of its own closes the record: what
    // came before it, without such closing clicks, is the answer.
    QString pageLog(int milliseconds = 5000)
    {
        const int x = closingClick();
        const QString closing = QStringLiteral("click:%1:%2").arg(x).arg(closingRow);
        QStringList received;
        waitFor([&] {
            received += evaluate(QStringLiteral("log.splice(0).join(' ')")).split(' ', Qt::SkipEmptyParts);
            return received.contains(closing);
        }, milliseconds);
        QStringList events;
        for (const QString& entry : received.mid(0, received.indexOf(closing))) {
            const QStringList parts = entry.split(':');
            if (parts.value(2).toInt() != closingRow)
                events << parts.value(0);
        }
        return events.join(',');
    }
    // A click sent straight to the page view's input widget, on its top row at a column of its
    // own; answers the column.
    static constexpr int closingRow = 5;
    int closingClick()
    {
        QWidget* receiver = pageWidget();
        const int x = 5 + closingClicks++ % 300;
        const QPointF global = view->mapToGlobal(QPointF(pageRect.topLeft()) + QPointF(x, closingRow));
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, receiver->mapFromGlobal(global), global, Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            timestamp += 1000;
            event.setTimestamp(timestamp);
            QCoreApplication::sendEvent(receiver, &event);
        }
        return x;
    }
    // The widget of the page view that takes its input.
    QWidget* pageWidget() const
    {
        QWidget* proxy = pageView->focusProxy();
        return proxy != nullptr ? proxy : pageView->childAt(pageView->rect().center());
    }
    bool pageHasFocus() const
    {
        QWidget* focused = QApplication::focusWidget();
        return focused != nullptr && (focused == pageView || pageView->isAncestorOf(focused));
    }

    // One mouse event entering the window at a point of the view, as the display sends it.
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {},
        int stepMs = 1000)
    {
        if (type == QEvent::MouseButtonPress)
            buttons |= button;
        if (type == QEvent::MouseButtonRelease)
            buttons &= ~Qt::MouseButtons(button);
        timestamp += stepMs;
        QWindow* window = view->window()->windowHandle();
        qt_handleMouseEvent(window, at, view->mapToGlobal(at), buttons, type == QEvent::MouseMove ? Qt::NoButton : button,
            type, modifiers, timestamp);
    }
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {})
    {
        send(QEvent::MouseButtonPress, at, button, modifiers);
    }
    void drag(QPointF to) { send(QEvent::MouseMove, to, Qt::NoButton, {}, 16); }
    void release(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        send(QEvent::MouseButtonRelease, at, button, {}, 16);
    }

    PlenixFrameBody body(std::uint64_t frame) const { return plenix_scene_frame(scene, frame); }
    QPointF pageCentre() const { return QRectF(pageRect).center(); }

    LoggingPageServer server;
    TestPages pages;
    PresentingRenderer* renderer = nullptr;
    std::unique_ptr<PlenixHostView> view;
    PlenixScene* scene = nullptr;
    QPointer<QWebEngineView> pageView;
    QRect pageRect;
    int swaps = 0;
    Qt::MouseButtons buttons;
    int timestamp = 100000;
    int closingClicks = 0;
    std::vector<std::uint64_t> foreground;
    std::vector<std::uint64_t> activations;
    std::vector<std::uint64_t> resizeEnded;
    std::vector<std::uint64_t> headerPointer;
};

TEST_F(PointerRoutingTest, aPressOnAnUnfocusedPageIsHeldAsABodyPressUntilItIsAClickOrADrag)
{
    make();
    struct Row {
        const char* name;
        QPointF move;
        QString pageReceives;
        double frameMovedBy;
    };
    const Row rows[] = {
        {"still", {0, 0}, "mousedown,mouseup,click", 0},
        {"2.9 points", {2.9, 0}, "mousedown,mouseup,click", 0},
        {"2.9 points diagonally", {2.05, 2.05}, "mousedown,mouseup,click", 0},
        {"3 points", {3, 0}, "", 3},
        {"a long drag", {40, 25}, "", 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view->setFocus();
        present();
        const double before = body(pageFrame).x;
        const QPointF start = pageCentre();
        press(start);
        // Held: the page sees nothing while the button is down, so the replayed click below
        // is all it ever receives.
        ASSERT_TRUE(view->bodyPress().has_value());
        drag(start + row.move);
        release(start + row.move);
        EXPECT_FALSE(view->bodyPress().has_value());
        EXPECT_FALSE(view->plenixPointer());
        EXPECT_EQ(pageLog(), row.pageReceives);
        EXPECT_DOUBLE_EQ(body(pageFrame).x - before, row.frameMovedBy);
        EXPECT_EQ(plenix_scene_status(scene).selected_frame, pageFrame);
        // A frame that moved no longer sits where its page view is laid: put it back.
        plenix_scene_place(scene, pageFrame, 100, 100);
        present();
    }
}

TEST_F(PointerRoutingTest, aReleasedClickReachesNoPageThatChangedSinceThePress)
{
    make();
    struct Row {
        const char* name;
        std::function<void(TestPages&)> change;
    };
    const Row rows[] = {
        {"new pixels", [](TestPages& p) { p.records[pageID].configuration.viewport_generation = 4; }},
        {"no longer placed", [](TestPages& p) { p.records[pageID].placedGeneration = 0; }},
        {"replaced in its frame", [](TestPages& p) { p.displayed[pageFrame] = 8; }},
        {"closed", [](TestPages& p) { p.records.erase(pageID); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TestPages saved = pages;
        view->setFocus();
        activations.clear();
        press(pageCentre());
        row.change(pages);
        release(pageCentre());
        EXPECT_EQ(pageLog(), "");
        // The frame is still activated.
        EXPECT_EQ(activations, std::vector<std::uint64_t>{pageFrame});
        pages.records = saved.records;
        pages.displayed = saved.displayed;
    }
}

TEST_F(PointerRoutingTest, theFocusedPageTakesItsClicksWholeAndDoubleClicksStayWithTheirPress)
{
    make();
    // Focused page: the click passes straight through and selects its frame.
    pageWidget()->setFocus();
    ASSERT_TRUE(waitFor([this] { return pageHasFocus(); }));
    press(pageCentre());
    release(pageCentre());
    EXPECT_FALSE(view->bodyPress().has_value());
    EXPECT_EQ(pageLog(), "mousedown,mouseup,click");
    EXPECT_EQ(plenix_scene_status(scene).selected_frame, pageFrame);

    // Unfocused: a quick double click is two held presses; the page never sees half of one.
    view->setFocus();
    send(QEvent::MouseButtonPress, pageCentre(), Qt::LeftButton, {}, 1000);
    send(QEvent::MouseButtonRelease, pageCentre(), Qt::LeftButton, {}, 20);
    send(QEvent::MouseButtonPress, pageCentre(), Qt::LeftButton, {}, 20);
    EXPECT_EQ(pageLog(), "mousedown,mouseup,click");
    send(QEvent::MouseButtonRelease, pageCentre(), Qt::LeftButton, {}, 20);
    const QStringList events = pageLog().split(',', Qt::SkipEmptyParts);
    EXPECT_EQ(events.count("mousedown"), events.count("mouseup"));
}

TEST_F(PointerRoutingTest, headerPressesReachTheViewAndSelectTheFrame)
{
    make();
    const PlenixFrameBody page = body(pageFrame);
    struct Row {
        const char* name;
        QPointF at;
        std::uint64_t selected;
    };
    const Row rows[] = {
        {"header of the page's frame", {page.x + 150, 105}, pageFrame},
        {"header of the other frame", {700, 105}, plainFrame},
        {"the plenix background", {950, 650}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        foreground.clear();
        press(row.at);
        EXPECT_TRUE(view->plenixFocus());
        release(row.at);
        EXPECT_EQ(pageLog(), "");
        EXPECT_EQ(plenix_scene_status(scene).selected_frame, row.selected);
        EXPECT_EQ(foreground, row.selected != 0 ? std::vector<std::uint64_t>{row.selected} : std::vector<std::uint64_t>{});
    }
}

TEST_F(PointerRoutingTest, captionDragsOfTheAppsHeadersMoveTheirFrame)
{
    make(1, false);
    struct Row {
        const char* name;
        std::uint64_t frame;
        std::uint32_t last;
        double movedBy;
        std::vector<std::uint64_t> foreground;
    };
    const Row rows[] = {
        {"a drag that ends", plainFrame, 2, 30, {}},
        {"a click that ends", plainFrame, 2, 0, {plainFrame}},
        {"a cancelled drag", plainFrame, 3, 0, {}},
        {"a drag begun off its frame", pageFrame, 2, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        foreground.clear();
        const double before = body(plainFrame).x;
        view->chromeDrag(0, row.frame, 700, 105, false);
        view->chromeDrag(1, row.frame, 700 + row.movedBy, 105, false);
        view->chromeDrag(row.last, row.frame, 700 + row.movedBy, 105, false);
        EXPECT_FALSE(view->chromeGesture());
        EXPECT_DOUBLE_EQ(body(plainFrame).x - before, row.movedBy);
        EXPECT_EQ(foreground, row.foreground);
        plenix_scene_place(scene, plainFrame, 600, 100);
    }
}

TEST_F(PointerRoutingTest, theMiddleButtonPansTheCameraWhateverTheTool)
{
    make();
    for (const bool handTool : {false, true}) {
        SCOPED_TRACE(handTool ? "hand tool" : "no tool");
        view->setHandTool(handTool);
        const PlenixSceneStatus before = plenix_scene_status(scene);
        press({900, 600}, Qt::MiddleButton);
        EXPECT_TRUE(view->plenixPointer());
        send(QEvent::MouseMove, {860, 550}, Qt::NoButton, {}, 16);
        release({860, 550}, Qt::MiddleButton);
        EXPECT_FALSE(view->plenixPointer());
        const PlenixSceneStatus after = plenix_scene_status(scene);
        EXPECT_DOUBLE_EQ(after.camera_x - before.camera_x, 40);
        EXPECT_DOUBLE_EQ(after.camera_y - before.camera_y, 50);
        EXPECT_EQ(pageLog(), "");
    }
}

TEST_F(PointerRoutingTest, cornerDragsResizeWithinTheDeviceLimitAndCancelInputAbandonsThem)
{
    struct Row {
        const char* name;
        double scale;
        QPointF by;
        bool cancel;
        double width;
        double height;
    };
    const Row rows[] = {
        {"grows", 1, {200, 100}, false, 500, 300},
        {"shrinks", 1, {-100, -50}, false, 200, 150},
        {"backing scale 1 reaches 4,096 device pixels", 1, {5000, 0}, false, 4096, 200},
        {"backing scale 2 stops at 2,048 points", 2, {3000, 0}, false, 2048, 200},
        {"cancelled", 1, {200, 100}, true, 300, 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        resizeEnded.clear();
        make(row.scale, false);
        view->setResizeInteractionEnabled(true, false);
        plenix_scene_select(scene, plainFrame);
        present();
        const PlenixFrameBody before = body(plainFrame);
        const QPointF corner(before.x + before.width - 2, before.y + before.height - 2);
        EXPECT_EQ(view->resizeHitAt(corner), (ResizeGrip{plainFrame, PlenixResizeCornerBottomRight}));
        press(corner);
        ASSERT_EQ(view->capturedGrip(), (ResizeGrip{plainFrame, PlenixResizeCornerBottomRight}));
        EXPECT_TRUE(view->chromeGesture());
        drag(corner + row.by / 2);
        if (row.cancel) {
            view->cancelInput();
            EXPECT_EQ(view->capturedGrip(), ResizeGrip{});
            EXPECT_EQ(resizeEnded, std::vector<std::uint64_t>{plainFrame});
        }
        drag(corner + row.by);
        release(corner + row.by);
        const PlenixFrameBody after = body(plainFrame);
        EXPECT_DOUBLE_EQ(after.width, row.width);
        EXPECT_DOUBLE_EQ(after.height, row.height);
        EXPECT_EQ(resizeEnded, std::vector<std::uint64_t>{plainFrame});
        EXPECT_FALSE(view->chromeGesture());
        EXPECT_EQ(view->capturedGrip(), ResizeGrip{});
    }
}

TEST_F(PointerRoutingTest, cornersOfferNoGripWithTheHandToolOrWhenResizingIsOff)
{
    make(1, false);
    view->setResizeInteractionEnabled(true, false);
    plenix_scene_select(scene, plainFrame);
    present();
    const PlenixFrameBody frame = body(plainFrame);
    const QPointF corner(frame.x + frame.width - 2, frame.y + frame.height - 2);
    EXPECT_EQ(view->resizeHitAt(corner).corner, std::uint32_t(PlenixResizeCornerBottomRight));
    view->setHandTool(true);
    EXPECT_EQ(view->resizeHitAt(corner), ResizeGrip{});
    view->setHandTool(false);
    view->setResizeInteractionEnabled(false, false);
    EXPECT_EQ(view->resizeHitAt(corner), ResizeGrip{});

    // Turning resizing off in the middle of a drag abandons it and hides the grip.
    view->setResizeInteractionEnabled(true, false);
    press(corner);
    ASSERT_NE(view->capturedGrip().frame, 0u);
    view->setResizeInteractionEnabled(false, false);
    EXPECT_EQ(view->capturedGrip(), ResizeGrip{});
    EXPECT_EQ(view->hoverGrip(), ResizeGrip{});
    drag(corner + QPointF(50, 50));
    release(corner + QPointF(50, 50));
    EXPECT_DOUBLE_EQ(body(plainFrame).width, frame.width);
}

TEST_F(PointerRoutingTest, nothingIsHitBeforeTheWindowShowsTheCurrentOutput)
{
    make(1, false);
    const PlenixFrameBody frame = body(plainFrame);
    const QPointF inside(frame.x + 20, frame.y + 20);
    EXPECT_EQ(view->bodyAtPlenixPoint(inside), plainFrame);
    EXPECT_EQ(view->bodyAtPlenixPoint({950, 650}), 0u);
    // A new output size has not been presented yet.
    TearDown();
    HostViewServices services;
    services.environment = testing::environment({});
    services.timers = &timers;
    services.renderQueue = &queue;
    services.mainQueue = &queue;
    services.renderer = std::make_unique<PresentingRenderer>();
    view = std::make_unique<PlenixHostView>(QRectF(0, 0, 1000, 700), false, std::move(services));
    view->setHostsEmbeddedPages(true);
    ASSERT_TRUE(view->start());
    view->resize(900, 600);
    EXPECT_EQ(view->bodyAtPlenixPoint(inside), 0u);
}

TEST_F(PointerRoutingTest, accessibilityShowsThePlenixItsSelectedFramesAndItsPages)
{
    make();
    QAccessibleInterface* plenix = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(plenix, nullptr);
    EXPECT_EQ(plenix->role(), QAccessible::Grouping);
    EXPECT_EQ(plenix->text(QAccessible::Name), "Browser plenix");
    EXPECT_EQ(plenix->text(QAccessible::Value), QString::fromStdString(view->sceneSummary()));

    // Without plenix focus, only the page.
    view->setPlenixFocus(false);
    ASSERT_EQ(plenix->childCount(), 1);
    EXPECT_EQ(plenix->child(0)->object(), pageView.data());

    // With it, the selected frames come first, each pressable.
    plenix_scene_select(scene, plainFrame);
    view->setPlenixFocus(true);
    view->publishScene();
    ASSERT_EQ(plenix->childCount(), 2);
    QAccessibleInterface* selected = plenix->child(0);
    EXPECT_EQ(selected->text(QAccessible::Name), QStringLiteral("Tab %1, selected — activate webpage").arg(plainFrame));
    EXPECT_TRUE(selected->state().selected);
    EXPECT_EQ(selected->parent(), plenix);
    EXPECT_EQ(plenix->indexOfChild(selected), 0);
    QAccessibleActionInterface* actions = selected->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    activations.clear();
    actions->doAction(QAccessibleActionInterface::pressAction());
    const bool target = plenix_scene_focus_target(scene) == plainFrame;
    EXPECT_EQ(activations, target ? std::vector<std::uint64_t>{plainFrame} : std::vector<std::uint64_t>{});
    EXPECT_EQ(plenix->child(1)->object(), pageView.data());

    // Hit testing answers the page over its body and nothing of its own elsewhere.
    const QPoint overPage = view->mapToGlobal(pageCentre().toPoint());
    EXPECT_EQ(plenix->childAt(overPage.x(), overPage.y())->object(), pageView.data());
    const QPoint overHeader = view->mapToGlobal(QPoint(700, 100 + int(header / 2)));
    EXPECT_EQ(plenix->childAt(overHeader.x(), overHeader.y()), nullptr);

    // A frame no longer selected leaves the tree.
    plenix_scene_select(scene, pageFrame);
    view->publishScene();
    ASSERT_EQ(plenix->childCount(), 2);
    EXPECT_EQ(plenix->child(0)->text(QAccessible::Name), QStringLiteral("Tab %1, selected — activate webpage").arg(pageFrame));
}

} // namespace
} // namespace plenix::view
