#pragma once

// The fixture of the plenix view's input tests: a real window of 1000 × 700 points, a real
// scene, and a real page on 127.0.0.1 whose own script logs the events it receives. Events
// enter the window where the display's would, so Qt's mouse grab and double-click synthesis
// take part.

// The renderer's scene headers come before Qt's, whose keyword macros they do not expect.
#include "renderer/capi/DisplayedScene.h"
#include "renderer/capi/SceneHandle.h"

#include "native/view/EmbeddedSceneDisplay.h"
#include "native/view/PlenixHostView.h"

#include "FakeRenderTime.h"
#include "ViewTestSupport.h"
#include "support/LoopbackHttp.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QTest>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

#include <map>

namespace plenix::view::testing {

// A page at http://127.0.0.1:<port>/ that keeps the mouse events it receives in `log`.
class LoggingPageServer {
public:
    LoggingPageServer()
        : m_http([](QTcpSocket* socket, const QByteArray&, const QByteArray&) {
            plenix::testing::LoopbackHttp::respond(socket, "text/html",
                "<html><body style='margin:0;height:100vh;background:#36c'><input id=field autofocus><script>"
                "window.log=[];for(const t of ['mousedown','mouseup','click','dblclick','wheel'])"
                "addEventListener(t,e=>log.push(t+':'+e.clientX+':'+e.clientY));</script></body></html>");
        })
    {
    }
    QUrl address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_http.port())); }

private:
    plenix::testing::LoopbackHttp m_http;
};

// Answers what the view asks of its renderer; each paint presents the scene as it is now.
class PresentingRenderer final : public ViewRenderer {
public:
    std::function<void()> onPaint;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> grips;
    // The page operations, for a view that keeps its own page table; none by default.
    PageRenderer* pageRenderer = nullptr;

    bool draw() override { return true; }
    bool needsService() override { return false; }
    PlenixStatistics statistics() override { return {}; }
    void configure(const PlenixConfiguration&) override { }
    void outputCapacityChanged(std::uint8_t) override { }
    void paint() override
    {
        if (onPaint)
            onPaint();
    }
    PlenixSceneStatus submitScene(PlenixScene* scene, PlenixConfiguration&) override
    {
        return plenix_scene_status(scene);
    }
    void focusSubmit(PlenixScene*, std::uint64_t, std::uint64_t, const PlenixConfiguration&) override { }
    void setHeaderSkin(std::uint32_t, std::uint32_t, const PlenixSkinMetrics&, std::span<const std::uint8_t>,
        double) override
    {
    }
    void setCaption(std::uint64_t, std::uint64_t, std::uint32_t, std::uint32_t, const PlenixCaptionMetrics&,
        std::span<const std::uint8_t>, std::span<const float>, double) override
    {
    }
    void setHeaderState(std::uint64_t, std::uint64_t, const PlenixHeaderState&) override { }
    void setResizeGrip(std::uint64_t, std::uint64_t frame, std::uint32_t corner, bool) override
    {
        grips.emplace_back(frame, corner);
    }
    PageRenderer* pages() override { return pageRenderer; }
    // Takes a page's pixels as its frame's preview when asked to; the pages it took, in order.
    bool bitmapPreview(PlenixScene*, std::uint64_t, std::uint64_t page, std::uint32_t, std::uint32_t,
        std::span<const std::uint8_t>, double, double) override
    {
        if (acceptsPreviews)
            previews.push_back(page);
        return acceptsPreviews;
    }
    bool acceptsPreviews = false;
    std::vector<std::uint64_t> previews;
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
    HeldPickupResponder* heldPickup(QWidget* target) const override
    {
        return target != nullptr && pickupTarget != nullptr && target == pickupTarget ? pickup : nullptr;
    }
    void userInteracted(std::uint64_t page) override { interactions.push_back(page); }

    std::map<std::uint64_t, std::uint64_t> displayed;
    std::map<std::uint64_t, QPointer<QWidget>> views;
    std::uint64_t current = 0;
    HeldPickupResponder* pickup = nullptr;
    QPointer<QWidget> pickupTarget;
    std::vector<std::uint64_t> interactions;
};

constexpr std::uint64_t pageFrame = 10;
constexpr std::uint64_t plainFrame = 11;
constexpr std::uint64_t pageID = 7;
constexpr double header = 36;

class PlenixInputTest : public ::testing::Test, protected testing::FakeRenderTime {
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
        services.settings = ViewSettings::read(testing::environment({}), true);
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
        callbacks.inputNotice = [this](const std::string& text) { notices.push_back(text); };
        callbacks.lostInput = [this](std::uint64_t page) { lost.push_back(page); };
        callbacks.removeFrame = [this](std::uint64_t, std::uint64_t frame) { removed.push_back(frame); };
        callbacks.chromeScroll = [this](const WheelRecord& wheel) {
            if (!chromeTakesScrolls)
                return false;
            offeredToChrome.push_back(wheel.phase);
            return true;
        };
        view->setCallbacks(std::move(callbacks));
        view->setFocusCallbacks(
            {.activation = [this](std::uint64_t, std::uint64_t frame) { activations.push_back(frame); }});
        view->setPageDirectory(&pages);

        scene = view->scenes().scene();
        plenix_scene_remove(scene, 1);
        const PlenixRestoredFrame first {pageFrame, 1, 100, 100, 400, 300};
        const PlenixRestoredFrame second {plainFrame, 2, 600, 100, 300, 200};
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
            PlenixDisplayedScene* displayed =
                PlenixDisplayedScene::create(std::make_shared<const scene::Snapshot>(scene->scene.snapshot(1000, 700)));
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
        waitFor(
            [&] {
            received += evaluate(QStringLiteral("log.splice(0).join(' ')")).split(' ', Qt::SkipEmptyParts);
            return received.contains(closing);
            },
            milliseconds);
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
        qt_handleMouseEvent(window, at, view->mapToGlobal(at), buttons,
            type == QEvent::MouseMove ? Qt::NoButton : button, type, modifiers, timestamp);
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

    // A wheel event entering the window at a point of the view, from `device` (the primary
    // pointer when none).
    void wheel(QPointF at, QPoint pixels, QPoint angle, Qt::ScrollPhase phase, Qt::KeyboardModifiers modifiers = {},
        const QPointingDevice* device = nullptr)
    {
        QWheelEvent event(at, view->mapToGlobal(at), pixels, angle, buttons, modifiers, phase, false,
            Qt::MouseEventNotSynthesized, device ? device : QPointingDevice::primaryPointingDevice());
        timestamp += 16;
        event.setTimestamp(timestamp);
        QCoreApplication::sendEvent(view->window()->windowHandle(), &event);
    }
    // A native pinch step entering the window at a point of the view.
    void pinch(Qt::NativeGestureType type, QPointF at, double value = 0)
    {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, view->mapToGlobal(at),
            value, {});
        timestamp += 16;
        event.setTimestamp(timestamp);
        QCoreApplication::sendEvent(view->window()->windowHandle(), &event);
    }
    // A touchpad as libinput shows it on X11: angle deltas, no pixel deltas, no phases.
    static const QPointingDevice* touchpad()
    {
        static const QPointingDevice device(QStringLiteral("test touchpad"), 4201, QInputDevice::DeviceType::TouchPad,
            QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position | QInputDevice::Capability::Scroll,
            2, 0);
        return &device;
    }
    PlenixCamera camera() const
    {
        const PlenixSceneStatus status = plenix_scene_status(scene);
        return {status.camera_x, status.camera_y, status.camera_scale};
    }
    void resetCamera() { ASSERT_TRUE(plenix_scene_restore_camera(scene, 0, 0, 1)); }

    PlenixFrameBody body(std::uint64_t frame) const { return plenix_scene_frame(scene, frame); }
    static QPointF background() { return {950, 650}; }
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
    std::vector<std::string> notices;
    std::vector<std::uint64_t> lost;
    std::vector<std::uint64_t> removed;
    // The window chrome's scroll callback swallows scrolls while this is on, logging their phases.
    bool chromeTakesScrolls = false;
    std::vector<std::uint32_t> offeredToChrome;
};

} // namespace plenix::view::testing
