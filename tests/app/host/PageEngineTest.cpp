// The page adapter over a real engine page bound to a frame of a real bridge, in this process's
// QApplication under the test display, against pages served on 127.0.0.1.

#include "app/host/PlenixChromiumPage.h"
#include "EngineFixture.h"
#include "EngineTestMain.h"
#include "engine/host/HostSwitches.h"
#include "native/bridge/BridgeTestAccess.h"
#include "native/bridge/BrowserBridge.h"
#include "native/bridge/BrowserPage.h"
#include "platform/MainThread.h"
#include "platform/qt/MainQueue.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumPage.h"
#include "support/LoopbackHttp.h"
#include "sdk/core/ChromiumRuntime.h"
#include "sdk/loader/QVKLoader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace plenix;
using plenix::host::testing::engine;
using plenix::host::testing::EnginePages;
using plenix::host::testing::hostWindow;
using plenix::host::testing::waitFor;
namespace testing = plenix::host::testing;
using Kind = native::BrowserEventKind;

// Serves /slow.html, whose picture is held back until `release` is called, so the page stays
// loading (with its progress part way) for as long as the test wants.
class LoopbackPages {
public:
    // The handler captures `this`, so the object must stay at one address while the server can
    // still call it.
    LoopbackPages()
        : m_http([this](QTcpSocket* socket, const QByteArray& path, const QByteArray&) { serve(socket, path); })
    {
    }
    std::string url(const char* path) const { return m_http.url(path); }
    // The flag is set before the held sockets are answered, so a picture requested later gets its
    // reply at once in `serve`. A socket may have gone away while it was held, hence the null
    // check. Clearing the list keeps a second call from answering the same sockets again.
    void release()
    {
        m_released = true;
        for (const QPointer<QTcpSocket>& socket : m_held) {
            if (socket)
                Http::respond(socket, "image/svg+xml",
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"></svg>");
        }
        m_held.clear();
    }

private:
    using Http = plenix::testing::LoopbackHttp;
    // Before the release, a request for the picture is stored and gets no reply, which keeps
    // /slow.html from finishing its load. Paths not listed here, such as an icon the engine may
    // ask for by itself, get a not-found reply.
    void serve(QTcpSocket* socket, const QByteArray& path)
    {
        if (path == "/held.svg" && !m_released)
            m_held.emplace_back(socket);
        else if (path == "/held.svg")
            Http::respond(socket, "image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>");
        else if (path == "/red.html")
            Http::respond(socket, "text/html; charset=utf-8",
                "<!doctype html><html><head><title>Red</title></head>"
                "<body style=\"margin:0;background:#ff0000\"></body></html>");
        else if (path == "/slow.html")
            Http::respond(socket, "text/html; charset=utf-8",
                "<!doctype html><html><head><title>Slow</title></head>"
                "<body><img src=\"/held.svg\"></body></html>");
        else
            Http::notFound(socket);
    }

    std::vector<QPointer<QTcpSocket>> m_held;
    bool m_released = false;
    // Declared last, so it is built after the list and the flag its handler uses, and destroyed
    // before them.
    Http m_http;
};

class RecordingDelegate final : public native::BrowserBridgeDelegate {
public:
    void received(native::BrowserBridge&, const native::BrowserEvent& event) override { events.push_back(event); }
    // Gives the first event of the kind, or null if none has come. The pointer leads into
    // `events`, and another event may move that storage, so don't keep it across a `waitFor`; look
    // it up again afterwards, as the tests do.
    const native::BrowserEvent* find(Kind kind) const
    {
        const auto found = std::find_if(events.begin(), events.end(),
            [kind](const native::BrowserEvent& e) { return e.kind == std::int64_t(kind); });
        return found == events.end() ? nullptr : &*found;
    }
    std::vector<native::BrowserEvent> events;
};

TEST(PageAdapterEngine, ALoopbackPageBoundToAFrameReportsItsTitleAddressAndProgress)
{
    // Without a running engine the rest can't work, so the test stops here and prints the engine's
    // own failure text.
    ASSERT_EQ(engine().failure, "");
    LoopbackPages site;
    const std::string address = site.url("/slow.html");

    auto bridge = testing::pageBridge();
    ASSERT_TRUE(bridge.has_value());
    RecordingDelegate delegate;
    EnginePages pages;
    (*bridge)->setDelegate(&delegate);
    (*bridge)->setEmbeddedPages(&pages);

    auto page = native::BrowserPage::create(address, nullptr);
    // The three ids differ, so an event carrying the wrong one would show up: the progress event
    // below must bring back 3, the frame's. They and the session are set before the page is
    // registered and attached.
    page->pageID = 1;
    page->plenixID = 11;
    page->frameID = 3;
    page->setSession(bridge->get());
    native::BrowserBridgeTestAccess::registerPage(**bridge, page);
    page->attach();
    // The adapter is made during `attach`, so it can be checked without waiting.
    ASSERT_EQ(pages.adapters.size(), 1u) << "the bridge asked the factory for its page";
    const auto& adapter = pages.adapters.front();
    EXPECT_EQ(adapter->pageID(), 1u);

    // The page waits for its picture: it reports progress, and no load yet.
    ASSERT_TRUE(waitFor([&] { return delegate.find(Kind::progress) != nullptr; }));
    const native::BrowserEvent* progress = delegate.find(Kind::progress);
    EXPECT_GE(progress->progress, 0.0);
    // The value 1 is excluded because the held picture keeps the load incomplete.
    EXPECT_LT(progress->progress, 1.0);
    EXPECT_EQ(progress->frameID, 3u);
    // This is no race with a fast load: the load can't finish until `release` is called further
    // down.
    EXPECT_EQ(delegate.find(Kind::loadFinished), nullptr);
    // A first load counts as loading before it has an address, so its start may come after.
    ASSERT_TRUE(waitFor([&] { return delegate.find(Kind::navigationStarted) != nullptr; }));
    EXPECT_EQ(delegate.find(Kind::navigationStarted)->value, address);
    EXPECT_EQ(delegate.find(Kind::loadFinished), nullptr);

    site.release();
    ASSERT_TRUE(waitFor([&] { return delegate.find(Kind::loadFinished) != nullptr; }));
    const native::BrowserEvent* title = delegate.find(Kind::titleReceived);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->value, "Slow");
    // The title event also names the document it belongs to, so a title can be matched to its
    // page.
    EXPECT_EQ(title->documentAddress, address);
    const native::BrowserEvent* changed = delegate.find(Kind::addressChanged);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->value, address);
    EXPECT_EQ(delegate.find(Kind::loadFinished)->value, address);
    EXPECT_EQ(adapter->displayTitle(), "Slow");
    EXPECT_EQ(adapter->displayAddress(), address);
    EXPECT_EQ(page->captionTitle(), "Slow") << "the bridge's page reads the caption from the adapter";

    // Closing takes effect later, so the test waits for it before the bridge, the delegate and the
    // server leave scope.
    adapter->page()->close();
    ASSERT_TRUE(waitFor([&] { return adapter->page()->isClosed(); }));
}

TEST(PageAdapterEngine, APresentedPageShowsInItsViewportWithItsEdgeStretchedAndHidesAgain)
{
    ASSERT_EQ(engine().failure, "");
    LoopbackPages site;
    auto made = engine().regular->makePage(std::nullopt, hostWindow());
    ASSERT_TRUE(made.has_value());
    host::PlenixPageParts parts;
    parts.captures = std::make_shared<host::ChromiumPreviewCaptures>();
    auto adapter = host::PlenixChromiumPage::create(*made, parts, false, nullptr);
    native::EmbeddedPageCallbacks callbacks;
    // Events are dropped here, since this test reads the adapter's title and the drawn pixels
    // instead. The page is bound before it loads anything.
    callbacks.event = [](std::int64_t, const std::string&) {};
    adapter->bindPage(1, false, std::move(callbacks));
    adapter->loadAddress(site.url("/red.html"));
    // The title shows that the document has arrived, not that it has been painted. The pixels get
    // their own wait below.
    ASSERT_TRUE(waitFor([&] { return adapter->displayTitle() == "Red"; }));

    QWidget board;
    board.resize(600, 400);
    // A white background keeps bare parts of the board from passing for the red page.
    board.setStyleSheet("background: white");
    board.show();
    // A page 300 wide and 200 tall in a viewport 400 by 250: both edges are stretched.
    adapter->setLogicalPageSize(QSizeF(300, 200));
    // On the board the viewport spans x 50 to 450 and y 40 to 290. The page fills x 50 to 350 and
    // y 40 to 240, which leaves a strip 100 wide on the right and one 50 high below.
    const QRectF viewport(50, 40, 400, 250);
    adapter->presentIn(&board, viewport, QRectF(0, 0, 400, 250), 8, true);
    QWidget* clip = adapter->presentationView();
    EXPECT_EQ(clip->parentWidget(), &board);
    EXPECT_EQ(clip->geometry(), viewport.toRect());
    auto* view = static_cast<QWidget*>(adapter->page()->nativeView());
    EXPECT_TRUE(view->isVisible());
    // The page sits in the viewport's top left corner and isn't centred, so both gaps lie on the
    // far sides.
    EXPECT_EQ(view->mapTo(&board, QPoint(0, 0)), QPoint(50, 40));
    // Each call grabs the board anew, so the wait sees later paints.
    const auto red = [&](QPoint at) { return board.grab().toImage().pixelColor(at) == QColor(255, 0, 0); };
    ASSERT_TRUE(waitFor([&] { return red(QPoint(150, 120)); })) << "the page's own pixels";
    // Presented again once its pixels are there, the gaps repeat its last column and row.
    adapter->presentIn(&board, viewport, QRectF(0, 0, 400, 250), 8, true);
    const QImage shown = board.grab().toImage();
    shown.save(QString(PLENIX_ARTIFACTS_DIR) + "/page-adapter-presented.png");
    // x 420 is 70 past the page's right edge at 350 and still inside the viewport, which ends at
    // 450. In the same way y 265 lies between the page's bottom at 240 and the viewport's at 290.
    EXPECT_EQ(shown.pixelColor(420, 100), QColor(255, 0, 0)) << "right of the page";
    EXPECT_EQ(shown.pixelColor(150, 265), QColor(255, 0, 0)) << "below the page";
    EXPECT_NE(shown.pixelColor(20, 20), QColor(255, 0, 0)) << "outside the viewport";

    adapter->hide();
    // Hiding takes the clip out of the board. A widget deletes its children when it is destroyed,
    // so a clip left inside would go with the board.
    EXPECT_EQ(clip->parentWidget(), nullptr);
    EXPECT_FALSE(view->isVisible());
    adapter->close();
    ASSERT_TRUE(waitFor([&] { return adapter->page()->isClosed(); }));
}

} // namespace

int main(int argc, char** argv)
{
    return plenix::host::testing::runEngineTests(argc, argv);
}
