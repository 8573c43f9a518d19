// A windowless page over a loopback page: its frames reach the shared texture, a click handed in
// reaches the page, and its DevTools channel talks to the engine's loopback endpoint.

#include "engine/devhost/BoardSurface.h"
#include "engine/devhost/DevToolsEndpoint.h"
#include "engine/devhost/DevToolsPagePinch.h"
#include "engine/devhost/FrameBoard.h"
#include "engine/devhost/QuickEngine.h"
#include "engine/devhost/RemoteDevToolsChannel.h"
#include "engine/devhost/WindowlessQuickPage.h"
#include "native/bridge/PageActivityObserver.h"
#include "native/bridge/PagePreviewObserver.h"
#include "engine/windowless/DevToolsSequence.h"
#include "platform/MainThread.h"
#include "platform/qt/MainQueue.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackHttp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QtWebEngineQuick/QQuickWebEngineProfile>
#include <QtWebEngineQuick/QtWebEngineQuick>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <set>
#include <unistd.h>

namespace plenix::engine::devhost::testing {
namespace {

using plenix::testing::LoopbackHttp;
using plenix::testing::waitFor;

// The engine's DevTools port, set before the engine started.
std::optional<std::uint16_t> devToolsPort;

// Looks only at the middle pixel and leaves out alpha. A null image counts as no match, so it can
// be polled while nothing has been drawn yet.
bool centreIs(const QImage& image, QRgb colour)
{
    return !image.isNull() && (image.pixel(image.width() / 2, image.height() / 2) & 0xffffff) == (colour & 0xffffff);
}

// Sends one half of a left click. The buttons argument is the state after the event, as Qt wants
// it: the left button for a press, none for a release. Local and global point are the same.
void click(WindowlessQuickPage& page, QPointF at, QEvent::Type type, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, at, Qt::LeftButton, buttons, Qt::NoModifier);
    page.sendInput(event);
}

// Drives one page with no window on show through its life: first frame, texture, click and resize.
// The page changes colour when pressed, so input is proved by pixels alone.
TEST(WindowlessPage, FramesReachTheSharedTextureAndInputReachesThePage)
{
    if (!quickModulesPresent())
        GTEST_SKIP() << "the QML modules QtQuick and QtWebEngine are not installed (qml6-module-qtquick, "
                        "qml6-module-qtwebengine)";
    // Green at first, blue after a mouse press; the two colours tell the waits below which state
    // they see.
    LoopbackHttp server([](QTcpSocket* socket, const QByteArray&, const QByteArray&) {
        LoopbackHttp::respond(socket, "text/html",
            "<html><body style='margin:0;background:#20a040;height:100vh'"
            " onmousedown=\"document.body.style.background='#2040c0'\"></body></html>");
    });
    QQuickWebEngineProfile profile;
    std::string error;
    const auto page = WindowlessQuickPage::create(profile, QSize(400, 300), server.url("/"), error);
    ASSERT_NE(page, nullptr) << error;
    int frames = 0;
    // Counts the page's reports of a drawn frame, apart from the pictures that grab fetches.
    page->frameRendered = [&] { ++frames; };

    QImage image;
    ASSERT_TRUE(waitFor([&] { return centreIs(image = page->grab(), qRgb(0x20, 0xa0, 0x40)); }, 30000))
        << "centre " << std::hex << (image.isNull() ? 0u : image.pixel(200, 150));
    EXPECT_GT(frames, 0);
    EXPECT_NE(page->texture(), 0u);
    EXPECT_EQ(image.size(), QSize(400, 300));
    EXPECT_EQ(page->mainFrameAddress(), server.url("/"));
    image.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/devhost-windowless.png"));

    // Input goes in only through the page's window, which no one shows.
    ASSERT_TRUE(waitFor(
        [&] {
        // The whole click is sent again on every round, because an early one may be lost. Repeats
        // do no harm, as each press sets the same blue.
        click(*page, {200, 150}, QEvent::MouseButtonPress, Qt::LeftButton);
        click(*page, {200, 150}, QEvent::MouseButtonRelease, Qt::NoButton);
        // Gives each click up to a second to show before the outer wait sends another.
        return waitFor([&] { return centreIs(page->grab(), qRgb(0x20, 0x40, 0xc0)); }, 1000);
        },
        20000));

    page->resize(QSize(200, 100));
    // The size is the new one at once; the picture follows later and has to be waited for.
    EXPECT_EQ(page->size(), QSize(200, 100));
    // The blue must still be there at the new size: a page that had been loaded again would be
    // green.
    EXPECT_TRUE(waitFor(
        [&] { return page->grab().size() == QSize(200, 100) && centreIs(page->grab(), qRgb(0x20, 0x40, 0xc0)); },
        10000));
}

// One of a page's DevTools users: it hears everything and claims the ids it took.
class Observer final : public windowless::DevToolsObserver {
public:
    // The test adds an id here before it sends the command, so the answer is claimed whenever it
    // arrives.
    std::set<std::int32_t> taken;
    // Every result in order of arrival, also those that belong to other users.
    std::vector<std::int32_t> heard;
    std::map<std::int32_t, nlohmann::json> claimed;
    std::map<std::int32_t, bool> succeeded;
    std::vector<std::string> events;

    void methodResult(std::int32_t id, bool success, std::string_view result) override
    {
        // Noted before the check on the id, which is what lets the test tell hearing a result from
        // claiming it.
        heard.push_back(id);
        if (!taken.contains(id))
            return;
        // Parsed without exceptions: text that is not JSON gives a discarded value, and the test's
        // own checks then fail.
        claimed[id] = nlohmann::json::parse(result, nullptr, false);
        succeeded[id] = success;
    }
    void event(std::string_view method, std::string_view) override { events.emplace_back(method); }
};

// A windowless page whose channel found its target, for each test.
class WindowlessChannel : public ::testing::Test {
protected:
    // A skip or a failed assertion here also keeps the test's body from running, so the tests can
    // use the channel without checking it.
    void SetUp() override
    {
        if (!quickModulesPresent())
            GTEST_SKIP() << "the QML modules QtQuick and QtWebEngine are not installed";
        std::string error;
        ASSERT_TRUE(fixture.open(error)) << error;
    }

    // The order of the members matters: they are destroyed from the last to the first, so the page
    // goes before the profile it was made with and before the server it loads from.
    struct ChannelPage {
        LoopbackHttp server {[](QTcpSocket* socket, const QByteArray&, const QByteArray&) {
            LoopbackHttp::respond(socket, "text/html",
                "<html><body style='margin:0;background:#20a040;height:100vh'>"
                "<input id='field' style='position:absolute;left:0;top:0;width:60px;height:20px'></body></html>");
        }};
        QQuickWebEngineProfile profile;
        std::shared_ptr<WindowlessQuickPage> page;
        // Points into the page, which owns the channel, and is good only while the page lives.
        RemoteDevToolsChannel* channel = nullptr;

        // The page's channel found its target and the page went on to its address.
        bool open(std::string& error)
        {
            page = WindowlessQuickPage::create(profile, QSize(320, 200), server.url("/"), error, devToolsPort);
            if (!page)
                return false;
            // Null if the page's DevTools are of another kind; open then reports false and the
            // error text may be empty.
            channel = dynamic_cast<RemoteDevToolsChannel*>(&page->devTools());
            // Both have to hold: a connected channel alone does not mean that the page has already
            // reached the server's address.
            return channel
                && waitFor([&] { return channel->connected() && page->mainFrameAddress() == server.url("/"); }, 30000);
        }
    } fixture;
};

// Asking for the value itself puts it in the answer, where the tests read it under result, then
// value.
std::string evaluate(const std::string& expression)
{
    return nlohmann::json {{"expression", expression}, {"returnByValue", true}}.dump();
}

// Several users share one channel and one counter of ids. Each hears all results, so the ids are
// the only thing that tells a user which answers are its own.
TEST_F(WindowlessChannel, EveryObserverHearsEveryResultAndClaimsOnlyItsOwnIds)
{
    auto& channel = *fixture.channel;
    EXPECT_TRUE(RemoteDevToolsChannel::isMarkerAddress(channel.markerAddress()));

    windowless::DevToolsSequence sequence;
    const auto first = std::make_shared<Observer>();
    const auto second = std::make_shared<Observer>();
    // Not const like the second one, because it is dropped halfway through the test.
    auto firstRegistration = channel.observe(first);
    const auto secondRegistration = channel.observe(second);
    // The two users alternate on one counter: 1, 2, 3 ... never the same id twice.
    for (int round = 0; round < 3; ++round) {
        for (Observer* user : {first.get(), second.get()}) {
            const std::int32_t id = sequence.take();
            user->taken.insert(id);
            // The id is part of the sum, so an answer shows which command it belongs to: id 3 must
            // give 43.
            ASSERT_TRUE(channel.send(id, "Runtime.evaluate", evaluate("40 + " + std::to_string(id))));
        }
    }
    EXPECT_EQ(first->taken, (std::set<std::int32_t> {1, 3, 5}));
    EXPECT_EQ(second->taken, (std::set<std::int32_t> {2, 4, 6}));
    // An unknown method fails; parameters that are no object are refused outright.
    const std::int32_t unknown = sequence.take();
    first->taken.insert(unknown);
    ASSERT_TRUE(channel.send(unknown, "Plenix.noSuchMethod", "{}"));
    // The refused commands use up ids 8 and 9 but get no answer, so seven results are expected
    // below and not nine.
    EXPECT_FALSE(channel.send(sequence.take(), "Runtime.evaluate", "[1]"));
    EXPECT_FALSE(channel.send(sequence.take(), "Runtime.evaluate", "{\"unclosed\": "));

    ASSERT_TRUE(waitFor([&] { return first->heard.size() == 7 && second->heard.size() == 7; }, 20000))
        << first->heard.size() << " " << second->heard.size();
    EXPECT_EQ(std::set<std::int32_t>(first->heard.begin(), first->heard.end()),
        (std::set<std::int32_t> {1, 2, 3, 4, 5, 6, 7}));
    // Compared as lists, so both observers must have heard the results in the same order too.
    EXPECT_EQ(first->heard, second->heard);
    for (Observer* user : {first.get(), second.get()}) {
        EXPECT_EQ(user->claimed.size(), user->taken.size());
        for (const std::int32_t id : user->taken) {
            if (id == unknown) {
                EXPECT_FALSE(user->succeeded[id]);
                // A failed method hands over the error itself, so its message sits at the top and
                // not under result.
                EXPECT_TRUE(user->claimed[id].contains("message")) << user->claimed[id].dump();
                continue;
            }
            EXPECT_TRUE(user->succeeded[id]);
            EXPECT_EQ(user->claimed[id]["result"]["value"], 40 + id) << user->claimed[id].dump();
        }
    }

    // Events reach every observer; a dropped registration hears nothing more.
    const std::size_t before = second->events.size();
    ASSERT_TRUE(channel.send(sequence.take(), "Runtime.enable", "{}"));
    ASSERT_TRUE(waitFor(
        [&] { return std::count(first->events.begin(), first->events.end(), "Runtime.executionContextCreated") > 0; },
        20000));
    EXPECT_GT(std::count(second->events.begin(), second->events.end(), "Runtime.executionContextCreated"), 0);
    // No wait lies between this count and the reset, so nothing can be delivered in between.
    const auto heardBefore = first->heard.size();
    firstRegistration.reset();
    ASSERT_TRUE(channel.send(sequence.take(), "Runtime.evaluate", evaluate("1")));
    // Seven from before, the answer to Runtime.enable and the evaluation just sent. Once the
    // second observer has them all, the first would have heard the last one too if it were still
    // registered.
    ASSERT_TRUE(waitFor([&] { return second->heard.size() == 9; }, 20000));
    EXPECT_EQ(first->heard.size(), heardBefore);
    EXPECT_GT(second->events.size(), before);
}

// Freezes the page and wakes it through its channel, then changes its colour: only a new frame can
// show the blue, so the test proves that painting has started again.
TEST_F(WindowlessChannel, AFrozenPageAnswersAndRepaintsOnceActiveAgain)
{
    // The page must have painted once before it is frozen, or the later picture would not prove a
    // repaint.
    ASSERT_TRUE(waitFor([&] { return centreIs(fixture.page->grab(), qRgb(0x20, 0xa0, 0x40)); }, 30000));

    windowless::DevToolsSequence sequence;
    const auto observer = std::make_shared<Observer>();
    const auto registration = fixture.channel->observe(observer);
    // Sends one command, waits for its answer and tells whether it succeeded. It uses EXPECT
    // because ASSERT cannot be used in a function that returns a value. If no answer comes,
    // looking up the id yields false.
    const auto command = [&](const char* method, const std::string& parameters) {
        const std::int32_t id = sequence.take();
        observer->taken.insert(id);
        EXPECT_TRUE(fixture.channel->send(id, method, parameters));
        EXPECT_TRUE(waitFor([&] { return observer->succeeded.contains(id); }, 20000)) << method;
        return observer->succeeded[id];
    };
    EXPECT_TRUE(command("Page.setWebLifecycleState", R"({"state": "frozen"})"));
    EXPECT_TRUE(command("Page.setWebLifecycleState", R"({"state": "active"})"));
    // What the page client does with a resumed page.
    fixture.page->setHidden(false);
    fixture.page->invalidate();
    // The trailing 1 gives the expression a plain value to return.
    EXPECT_TRUE(command("Runtime.evaluate", evaluate("document.body.style.background = '#2040c0'; 1")));
    QImage image;
    EXPECT_TRUE(waitFor([&] { return centreIs(image = fixture.page->grab(), qRgb(0x20, 0x40, 0xc0)); }, 20000))
        << std::hex << (image.isNull() ? 0u : image.pixel(160, 100));
}

TEST_F(WindowlessChannel, APinchZoomsTheRealPageAndPinchingBackOutCompletes)
{
    // Shared with the pinch, which sends its commands over the same channel; the test takes its
    // own id from it further down, so the two cannot collide.
    const auto sequence = std::make_shared<windowless::DevToolsSequence>();
    const auto pinch = DevToolsPagePinch::create(sequence, platform::MainQueue::executor());
    int completions = 0;
    // The middle of the 320 by 200 page. The callback counts how often the pinch reports that it
    // is done.
    pinch->begin(fixture.page, QPointF(160, 100), [&] { ++completions; });
    // A scale above 0 and no pending id mean that the start has been answered; the first step is
    // sent only then.
    ASSERT_TRUE(waitFor([&] { return pinch->scale() > 0 && pinch->pendingId() == 0; }, 20000));
    // A magnification of 1.0 adds the page's size once more, so the scale goes from 1 to about 2.
    pinch->update(1.0, false);
    ASSERT_TRUE(waitFor([&] { return pinch->scale() > 1.9 && pinch->pendingId() == 0; }, 20000)) << pinch->scale();

    // The page itself says so: its visual viewport is scaled twice over.
    const auto observer = std::make_shared<Observer>();
    const auto registration = fixture.channel->observe(observer);
    const std::int32_t id = sequence->take();
    observer->taken.insert(id);
    ASSERT_TRUE(fixture.channel->send(id, "Runtime.evaluate", evaluate("visualViewport.scale")));
    ASSERT_TRUE(waitFor([&] { return observer->claimed.contains(id); }, 20000));
    // Asked of the page itself, so the zoom is proved in the engine and not just in the pinch's
    // own number.
    EXPECT_NEAR(observer->claimed[id]["result"]["value"].get<double>(), 2.0, 0.01) << observer->claimed[id].dump();

    // Back to the page's own size, then on past it: the pinch ends and asks to leave.
    for (int step = 0; step < 20 && completions == 0; ++step) {
        pinch->update(-0.3, false);
        // Lets the command of this step be answered before the next. The result is not used, since
        // the checks after the loop decide.
        waitFor([&] { return pinch->pendingId() == 0; }, 10000);
    }
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(pinch->active());
}

// The board hands a pinch over the page to the page's pinch in page pixels; one that starts on the
// caption is not the page's.
TEST(FrameBoardPinch, APinchOverThePageStartsAtItsPagePointAndOneOnTheCaptionDoesNot)
{
    FrameBoard board;
    board.resize(400, 300);
    std::vector<std::string> heard;
    // The points are written as whole numbers, and the magnification below in tenths, so 0.5 reads
    // as step 5.
    board.pinchBegan = [&](QPointF point) {
        heard.push_back("begin " + std::to_string(int(point.x())) + "," + std::to_string(int(point.y())));
    };
    board.pinchChanged = [&](double magnification, bool ended) {
        heard.push_back("step " + std::to_string(int(magnification * 10)) + (ended ? " end" : ""));
    };
    // Sends a gesture of two fingers straight to the board. sendEvent returns after the handler
    // has run, so the list can be compared without waiting.
    const auto send = [&](Qt::NativeGestureType type, QPointF at, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, at, value, QPointF());
        QCoreApplication::sendEvent(&board, &event);
    };
    // The page begins below the caption, so 40 under the caption's height is 40 in the page.
    send(Qt::BeginNativeGesture, {50, FrameBoard::captionHeight + 40.0}, 0);
    send(Qt::ZoomNativeGesture, {50, FrameBoard::captionHeight + 40.0}, 0.5);
    send(Qt::EndNativeGesture, {50, FrameBoard::captionHeight + 40.0}, 0);
    // What counts is where the gesture starts: after a start on the caption, the zoom and the end
    // that follow are kept from the page as well.
    send(Qt::BeginNativeGesture, {50, 10}, 0);
    send(Qt::ZoomNativeGesture, {50, 10}, 0.5);
    send(Qt::EndNativeGesture, {50, 10}, 0);
    EXPECT_EQ(heard, (std::vector<std::string> {"begin 50,40", "step 5", "step 0 end"}));
}

// The observers' scripts in the real page, over its real channel.
TEST_F(WindowlessChannel, TypingIntoAFieldReportsEditedOnceAndDomChangesCoalesceIntoOnePreviewCall)
{
    // One counter for both observers and for the test's own commands, as all of them use the same
    // channel.
    const auto sequence = std::make_shared<windowless::DevToolsSequence>();
    std::vector<std::array<bool, 3>> published;
    const auto activity = native::PageActivityObserver::create(sequence, [&](bool known, bool edited, bool busy) {
        published.push_back({known, edited, busy});
    });
    int previews = 0;
    const auto preview = native::PagePreviewObserver::create(sequence, [&] { ++previews; });
    // Both are attached before the reload, since their scripts run only in documents made
    // afterwards.
    activity->attach(*fixture.page);
    preview->attach(*fixture.page);
    // The scripts run in documents made from now on.
    ASSERT_TRUE(fixture.channel->send(sequence->take(), "Page.reload", "{}"));
    // Waits until the last report says known, so typing does not begin before the new document is
    // being watched.
    ASSERT_TRUE(waitFor([&] { return !published.empty() && published.back()[0]; }, 20000)) << published.size();
    // The first report of all says that nothing is known yet.
    EXPECT_EQ(published.front(), (std::array<bool, 3> {false, false, false}));
    // Loading may already have caused preview calls; the later counts are taken from here.
    const int paintedPreviews = previews;

    // A click into the field and two keys: edited, once.
    fixture.page->focus();
    // (10, 10) is inside the input field, which covers 60 by 20 pixels in the page's corner.
    const auto clickAt = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, buttons, Qt::NoModifier);
        fixture.page->sendInput(event);
    };
    // Counts the reports that say edited, not the keys, so that a second report would show.
    const auto edited = [&] {
        return std::count_if(published.begin(), published.end(), [](const auto& p) { return p[1]; });
    };
    // A click lost while the page is busy is repeated with its keys.
    ASSERT_TRUE(waitFor(
        [&] {
        clickAt(QEvent::MouseButtonPress, Qt::LeftButton);
        clickAt(QEvent::MouseButtonRelease, Qt::NoButton);
        for (const char* letter : {"a", "b"}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString::fromLatin1(letter));
            fixture.page->sendKey(press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString::fromLatin1(letter));
            fixture.page->sendKey(release);
        }
        return waitFor([&] { return edited() > 0; }, 1000);
        },
        20000));
    // Two keys in a round, and perhaps several rounds, still make a single report.
    EXPECT_EQ(edited(), 1);

    // Two changes 100 ms apart are one preview call; a third much later is another.
    const auto observer = std::make_shared<Observer>();
    const auto registration = fixture.channel->observe(observer);
    const std::int32_t id = sequence->take();
    observer->taken.insert(id);
    // Changes at 0, 100 and 1500 ms: the first two fall together into one call and the third gets
    // its own, which makes two.
    ASSERT_TRUE(fixture.channel->send(id, "Runtime.evaluate",
        evaluate("const add = () => document.body.appendChild(document.createElement('p'));"
                 "add(); setTimeout(add, 100); setTimeout(add, 1500); 1")));
    ASSERT_TRUE(waitFor([&] { return previews >= paintedPreviews + 2; }, 20000)) << previews - paintedPreviews;
    // One more round trip, then nothing else came.
    const std::int32_t after = sequence->take();
    observer->taken.insert(after);
    ASSERT_TRUE(fixture.channel->send(after, "Runtime.evaluate", evaluate("1")));
    ASSERT_TRUE(waitFor([&] { return observer->claimed.contains(after); }, 20000));
    EXPECT_EQ(previews, paintedPreviews + 2);
    activity->close();
    preview->close();
}

// What the board's page was sent; nothing else is asked of it here.
class CountingSink final : public PageInputSink {
public:
    // Counts presses and releases alike, so one full click adds two.
    int clicks = 0;
    void sendMouseClick(const EngineMouseEvent&, EngineButton, bool, int) override { ++clicks; }
    void sendMouseMove(const EngineMouseEvent&, bool) override { }
    void sendMouseWheel(const EngineMouseEvent&, int, int) override { }
    void sendCaptureLost() override { }
};

// Runs the same presses and paints with the fault and without it, through the whole board, so that
// the count of skips is the only difference.
TEST(FrameBoardFault, TheSkipFaultSkipsExactlyEightPaintsAfterTheFirstPressOnThePage)
{
    for (const std::string fault : {"skip", "none"}) {
        SCOPED_TRACE(fault);
        FrameBoard board;
        board.resize(400, 300);
        board.setFault(fault);
        CountingSink sink;
        board.setPageInput(
            &sink, [](QKeyEvent&) {}, [] {});
        // A full click, sent straight to the board and handled before the call returns.
        const auto press = [&](QPointF at) {
            QMouseEvent down(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&board, &down);
            QMouseEvent up(QEvent::MouseButtonRelease, at, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&board, &up);
        };
        const auto paint = [&](int times) {
            for (int i = 0; i < times; ++i)
                board.paint({1, 400, 272}, native::PaintElement::view, 1);
        };
        // A press on the caption is not the page's and triggers nothing.
        press({50, 10});
        // Painted before any press on the page; if the press on the caption had armed the fault,
        // these would use up two of the skips.
        paint(2);
        press({50, FrameBoard::captionHeight + 50.0});
        // The press and release on the page; the click on the caption added nothing.
        EXPECT_EQ(sink.clicks, 2);
        // With the fault on, eight of these ten are skipped and the last two are not.
        paint(10);
        // Only the first press on the page counts.
        press({60, FrameBoard::captionHeight + 50.0});
        paint(3);
        const std::uint64_t skipped = fault == "skip" ? 8 : 0;
        const StandalonePaint& paints = board.surface().paints();
        EXPECT_EQ(paints.controlledSkips(), skipped);
        // 2 + 10 + 3 = 15, with the fault or without it.
        EXPECT_EQ(paints.paintCount(), 15u) << "a skipped paint still counts";
    }
}

// Where the board's page was pressed, in page pixels.
class PressSink final : public PageInputSink {
public:
    std::vector<QPoint> presses;
    void sendMouseClick(const EngineMouseEvent& event, EngineButton, bool up, int) override
    {
        // Releases are left out, so each click adds just one point.
        if (!up)
            presses.emplace_back(event.x, event.y);
    }
    void sendMouseMove(const EngineMouseEvent&, bool) override { }
    void sendMouseWheel(const EngineMouseEvent&, int, int) override { }
    void sendCaptureLost() override { }
};

// Clicks the same spot with the popup hidden, shown and hidden again. Only while it is shown is
// the point moved to where the engine believes the popup to be.
TEST(FrameBoardPopup, APressOnTheShownPopupReachesThePageWhereTheEnginePlacedIt)
{
    FrameBoard board;
    // The caption's height is added so that 800 by 600 remains for the page, the size set below.
    board.resize(800, 600 + FrameBoard::captionHeight);
    PressSink sink;
    board.setPageInput(
        &sink, [](QKeyEvent&) {}, [] {});
    const auto press = [&](QPointF at) {
        QMouseEvent down(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&board, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&board, &up);
    };
    const double top = FrameBoard::captionHeight;
    StandalonePaint& paints = board.surface().paints();
    paints.setPage(QSizeF(800, 600), 1);
    // Placed by the engine at x 700, drawn moved inside the page at x 500.
    paints.sizePopup({700, 100, 300, 120});
    // Sized but not shown yet, so the point goes to the page as it is.
    press({510, top + 105});
    paints.showPopup(true);
    // The popup is drawn at 500 but was placed at 700, so 510 becomes 510 + 200 = 710.
    press({510, top + 105});
    // Just left of the drawn popup, which begins at 500: this belongs to the page under it and
    // stays 490.
    press({490, top + 105});
    paints.showPopup(false);
    press({510, top + 105});
    EXPECT_EQ(sink.presses, (std::vector<QPoint> {{510, 105}, {710, 105}, {490, 105}, {510, 105}}));
}

// Commands sent before the channel has a target are kept waiting. When the search ends without
// one, they are answered as failed, so no user waits for ever, and later commands are refused at
// once.
TEST(WindowlessChannelTarget, AChannelWhoseTargetNeverAppearsFailsWhatWaitedAndRefusesTheRest)
{
    ASSERT_TRUE(devToolsPort);
    // No page loads this marker.
    RemoteDevToolsChannel channel(*devToolsPort, QUuid::createUuid(), 300);
    const auto observer = std::make_shared<Observer>();
    observer->taken = {1};
    const auto registration = channel.observe(observer);
    // Accepted although nothing is connected yet; the failure arrives later as a result.
    ASSERT_TRUE(channel.send(1, "Runtime.evaluate", evaluate("1")));
    // Empty until the callback has run, which keeps no answer yet apart from the answer no.
    std::optional<bool> found;
    channel.connectToTarget([&](bool result) { found = result; });
    ASSERT_TRUE(waitFor([&] { return found.has_value(); }, 20000));
    EXPECT_FALSE(*found);
    EXPECT_FALSE(channel.connected());
    // The waiting command is heard exactly once, as a result that did not succeed.
    EXPECT_EQ(observer->heard, std::vector<std::int32_t> {1});
    EXPECT_FALSE(observer->succeeded[1]);
    EXPECT_FALSE(channel.send(2, "Runtime.evaluate", evaluate("1")));
}

} // namespace
} // namespace plenix::engine::devhost::testing

// The engine's Quick views need their set-up before the application object exists.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Chromium does not run its sandbox as root, as in many containers. The variable has to be set
    // before the engine starts its processes.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    std::string error;
    // Comes before the engine's set-up, as the engine reads its debugging port when it starts. The
    // result is kept for the tests, which pass it to the pages and channels they make.
    plenix::engine::devhost::testing::devToolsPort =
        plenix::engine::devhost::enableRemoteDebugging([](std::string_view) { return std::nullopt; }, error);
    // Qt requires this call before the application object is created.
    QtWebEngineQuick::initialize();
    QApplication application(argc, argv);
    // Done on the thread that made the application, before any test runs work on the main queue.
    plenix::platform::recordMainThread();
    return RUN_ALL_TESTS();
}
