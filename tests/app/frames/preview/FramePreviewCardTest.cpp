// The preview card, its heading and its picture in a real window on the test run's display,
// over models whose loads the test answers.
#include "app/frames/preview/FramePreviewCard.h"
#include "app/frames/rail/UnreadTabMark.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/UikitTestSupport.h"
#include "tests/support/EventLoopWait.h"

#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>

namespace plenix::frames::preview {
namespace {

using namespace std::chrono_literals;
using Request = FramePreviewPresentation::Request;
using testing::waitFor;

// Loads wait until the test answers them.
class CountedModels final : public FramePreviewModels {
public:
    // The answers the code under test will get, set directly by each test. Those held as
    // observables can change under a card or picture that is already built.
    bool library = true;
    library::Observable<bool> readyFlag {true};
    library::Observable<bool> pressure;
    library::Observable<bool> previewIsReady {true};
    std::optional<std::string> source;
    bool unreadTab = false;
    // Counts page and bookmark covers together and never goes down, so a test can tell that a
    // refresh asked for nothing new.
    int loads = 0;
    // Callbacks in the order in which the loads were asked for; `answer` serves the oldest first.
    std::deque<std::function<void(QImage)>> pending;

    bool hasLibrary() const override { return library; }
    bool ready() const override { return readyFlag.get(); }
    bool unread(const library::FrameIdentity&) const override { return unreadTab; }
    std::optional<std::string> previewSource(const library::FrameIdentity&) const override { return source; }
    bool underPressure() const override { return pressure.get(); }
    std::optional<std::string> tabPreviewSource(const library::FrameIdentity& frame,
        const library::PlenixIdentity&) const override
    {
        // The frame's own text, so a tab has a picture source whatever `source`, which feeds the
        // heading, holds.
        return frame.text();
    }
    bool previewReady(const library::FrameIdentity&) const override { return previewIsReady.get(); }
    void cachedCover(const library::FrameIdentity&, const library::PlenixIdentity&,
        std::function<void(QImage)> done) override
    {
        ++loads;
        // Kept and not called here, so the test decides what happens between the request and its
        // answer.
        pending.push_back(std::move(done));
    }
    void storedBookmarkCover(const bookmarks::BookmarkCoverKey&, std::function<void(QImage)> done) override
    {
        ++loads;
        pending.push_back(std::move(done));
    }
    // Finishes the oldest load with a 64 × 32 picture of one colour. An invalid colour delivers a
    // null image, which is how a test makes a load fail.
    void answer(QColor colour)
    {
        ASSERT_FALSE(pending.empty());
        QImage picture;
        if (colour.isValid()) {
            picture = QImage(64, 32, QImage::Format_ARGB32);
            picture.fill(colour);
        }
        // Taken off the queue before it is called, since the callback may ask for another load and
        // push to the same queue.
        auto done = std::move(pending.front());
        pending.pop_front();
        done(picture);
    }
};

QColor centre(const QImage& image)
{
    // A null picture gives an invalid colour, which equals none of the colours the tests expect.
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// The order of the members matters. The presentation is built from the timers and the executor,
// and the timers from the clock, so these come first. The window comes after the presentation and
// the models and is destroyed before them, taking along the cards it owns while what they refer to
// still exists.
class CardTest : public ::testing::Test {
public:
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    platform::ManualExecutor main;
    FramePreviewPresentation presentation {timers, main};
    CountedModels models;
    library::PlenixIdentity plenix;
    QWidget window;
    int archived = 0;

    void SetUp() override
    {
        window.resize(600, 500);
        window.show();
        window.activateWindow();
        // The keyboard tests need real focus, which a widget gets only in an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // A request for a tab in the fixture's one `plenix`. The id text tells requests apart: "a" and
    // "b" are different items even with the same title. Its action only counts in `archived`.
    Request tab(const std::string& id, const std::string& title = "Cobalt Quarry")
    {
        Request request;
        request.id = Request::ID::tab(plenix, {id});
        request.content = {title, {}};
        request.savedFrame = library::FrameIdentity();
        request.placement = Request::Placement::trailing;
        request.restoreFocus = [] {};
        request.action = Request::Action {[this] { ++archived; }};
        return request;
    }
    Request bookmark(const std::string& title = "Quarry")
    {
        bookmarks::BookmarkFixture fixture;
        // A new random id on each call, so two bookmarks with the same title are still different
        // items.
        fixture.id = {library::Uuid::random().text()};
        fixture.title = title;
        fixture.savedURL = "http://127.0.0.1/quarry";
        return Request::forBookmark(fixture, [] {});
    }
    // Builds and shows a card 240 wide, but does not open the presentation; a test does that
    // itself, through `hover` or `openFromKeyboard`. The window owns the card, so a test need not
    // delete it.
    FramePreviewCard* card(const Request& request)
    {
        auto* made = new FramePreviewCard(request, presentation, uikit::testing::presetTheme(), true, models, &window);
        // The height follows from the width and the request's heading, so it is measured before
        // the geometry is set.
        const QSize size = made->measure(240);
        made->setGeometry(QRect(QPoint(40, 40), size));
        made->show();
        return made;
    }
    void settle()
    {
        // Two rounds, so that work which handlers queue during the first gets its turn as well.
        QApplication::processEvents();
        QApplication::processEvents();
    }
};

TEST_F(CardTest, AKeyboardOpeningMovesFocusFromTheArchiveButtonToTheCard)
{
    const Request request = tab("a");
    presentation.hover(request, true);
    // The hover delay runs on the fake clock, so no real time is spent waiting.
    clock.advance(750ms);
    auto* shown = card(request);
    settle();
    // Focus is first put on the button, and checked there, so that the card can only have it below
    // because the keyboard opening moved it.
    shown->archiveButton()->setFocus();
    ASSERT_TRUE(shown->archiveButton()->hasFocus());
    presentation.openFromKeyboard(request);
    // Focus may arrive through the event loop, so it is waited for and not read at once.
    ASSERT_TRUE(waitFor([&] { return shown->hasFocus(); }, 5000));
    EXPECT_TRUE(presentation.cardFocused());

    // Right and Up are not the card's; Left, toward its tab, closes it.
    for (const int key : {Qt::Key_Right, Qt::Key_Up}) {
        // Sent as an event of our own, because QTest::keyClick does not tell whether the key was
        // taken. A key event starts out accepted, so the expectation holds only if it was ignored
        // on its way.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(shown, &press);
        EXPECT_FALSE(press.isAccepted());
        EXPECT_TRUE(presentation.visible());
    }
    QTest::keyClick(shown, Qt::Key_Left);
    EXPECT_FALSE(presentation.visible());
}

TEST_F(CardTest, HoverCountsOnlyInsideTheRoundedCornersAndArchiveClosesFirst)
{
    const Request request = tab("a");
    presentation.openFromKeyboard(request);
    auto* shown = card(request);
    settle();
    struct Case {
        const char* name;
        QPointF point;
        bool inside;
    };
    // The card is 240 wide, so (238.5, height − 1.5) sits in the opposite corner much as (1, 1)
    // does in the first. Half a point from the left edge still counts at mid-height: only the
    // corners are cut away, there is no inset all round.
    const Case cases[] = {
        {"top-leading corner", {1, 1}, false},
        {"bottom-trailing corner", {238.5, double(shown->height()) - 1.5}, false},
        {"edge midway", {0.5, 100}, true},
        {"centre", {120, 100}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown->containsPoint(c.point), c.inside);
    }
    ASSERT_TRUE(shown->archiveButton()->isVisible());
    EXPECT_EQ(shown->archiveButton()->objectName(), "frame.archive");
    // Starts as true, so that an action that never ran cannot pass for one that ran after closing.
    bool visibleAtArchive = true;
    Request watched = request;
    // Records whether the preview is still open at the moment the action runs; reading it after
    // the click could not tell which came first.
    watched.action = Request::Action {[&] {
        ++archived;
        visibleAtArchive = presentation.visible();
    }};
    // The copy has the same id, so this swaps the action under a card already shown, and the click
    // must use the new one.
    shown->setRequest(watched);
    shown->archiveButton()->click();
    EXPECT_EQ(archived, 1);
    EXPECT_FALSE(visibleAtArchive);
}

TEST_F(CardTest, TheHeadingFollowsTheSourceTheLibraryAndTheKind)
{
    struct Case {
        const char* name;
        bool isBookmark;
        std::optional<std::string> source;
        bool library;
        bool unread;
        int titleLines;
        bool sourceShown;
        bool dot;
    };
    // A source line leaves the title one line, otherwise it gets two. Without a library the source
    // still shows but the unread dot does not, although the tab is unread. The bookmark row gives
    // the models a source and an unread tab on purpose: neither may reach a bookmark's heading.
    const Case cases[] = {
        {"tab opened from a live tab", false, "Granite Notes", true, true, 1, true, true},
        {"archived or no source", false, std::nullopt, true, false, 2, false, false},
        {"no library", false, "Granite Notes", false, true, 1, true, false},
        {"bookmark", true, "Granite Notes", true, true, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        models.source = c.source;
        models.library = c.library;
        models.unreadTab = c.unread;
        // Long enough to need more than one line, so the line count shows the limit the heading
        // sets and not the length of the text.
        const std::string title = "A long page title that runs well past one line of the preview card heading";
        const Request request = c.isBookmark ? bookmark(title) : tab("heading", title);
        presentation.openFromKeyboard(request);
        auto* shown = card(request);
        settle();
        EXPECT_EQ(shown->titleLines(), c.titleLines);
        EXPECT_EQ(shown->sourceText().has_value(), c.sourceShown);
        if (c.sourceShown) {
            EXPECT_EQ(*shown->sourceText(), "Opened from Granite Notes");
        }
        EXPECT_EQ(shown->showsUnreadDot(), c.dot);
        EXPECT_EQ(shown->archiveButton()->isVisible(), !c.isBookmark);
        // Deleted at once; otherwise the window would keep it, and it would live on beside the
        // next case's card over the same presentation and models.
        delete shown;
        presentation.cancel(std::nullopt);
        // Puts a second of fake time between the cases, so that each opens well clear of the last
        // one's closing.
        clock.advance(1s);
    }
}

TEST_F(CardTest, APictureIsReadOnlyWhileReadingAndKeptOnlyForTheItemStillShown)
{
    const Request request = tab("a");
    // The request has to be the one on show, since a picture that arrives for anything else is
    // dropped.
    presentation.openFromKeyboard(request);
    FramePreviewImage image(request, uikit::testing::presetTheme(), presentation, models, &window);

    // Not reading: no load.
    image.refresh();
    EXPECT_EQ(models.loads, 0);
    image.setReading(true);
    // Turning reading on starts the load by itself, without a further refresh.
    EXPECT_EQ(models.loads, 1);
    models.answer(Qt::red);
    EXPECT_EQ(centre(image.shownPicture()), QColor(Qt::red));
    EXPECT_EQ(image.label(), "Preview of Cobalt Quarry");

    // Readiness flips: the old picture stays until the new one comes.
    models.previewIsReady.set(false);
    // The same item with its readiness changed counts as a new read, hence the second load.
    image.refresh();
    EXPECT_EQ(models.loads, 2);
    EXPECT_EQ(centre(image.shownPicture()), QColor(Qt::red));
    models.answer(Qt::blue);
    EXPECT_EQ(centre(image.shownPicture()), QColor(Qt::blue));

    // Reading stops: the last picture stays and nothing loads.
    image.setReading(false);
    models.previewIsReady.set(true);
    image.refresh();
    // Readiness has changed again, which would mean a load if reading were on.
    EXPECT_EQ(models.loads, 2);
    EXPECT_EQ(centre(image.shownPicture()), QColor(Qt::blue));

    // A load finishing after the card hid is dropped.
    image.setReading(true);
    EXPECT_EQ(models.loads, 3);
    // Cancelled while the third load is still waiting, so its answer comes to a closed
    // presentation and the blue picture stays.
    presentation.cancel(std::nullopt);
    models.answer(Qt::green);
    EXPECT_EQ(centre(image.shownPicture()), QColor(Qt::blue));

    // A failed load is not tried again until the read changes.
    const Request other = tab("other");
    presentation.openFromKeyboard(other);
    FramePreviewImage failing(other, uikit::testing::presetTheme(), presentation, models, &window);
    failing.setReading(true);
    // One more load only: the first picture still exists and is set to reading, but the new item
    // causes none for it.
    EXPECT_EQ(models.loads, 4);
    models.answer(QColor());
    // Nothing has changed since the failure, so this refresh must not ask again; otherwise a
    // broken preview would be loaded on each refresh.
    failing.refresh();
    EXPECT_EQ(models.loads, 4);
    EXPECT_TRUE(failing.shownPicture().isNull());
    EXPECT_EQ(failing.label(), "Preview unavailable for Cobalt Quarry");
}

TEST_F(CardTest, ALoadForAnItemNoLongerRequestedIsDropped)
{
    const Request a = tab("a");
    presentation.openFromKeyboard(a);
    FramePreviewImage image(a, uikit::testing::presetTheme(), presentation, models, &window);
    image.setReading(true);
    ASSERT_EQ(models.loads, 1);
    // The presentation stays open but now for another item, so the answer has to be turned away by
    // the item's identity; a check for visibility alone would let it in.
    presentation.openFromKeyboard(tab("b"));
    models.answer(Qt::red);
    EXPECT_TRUE(image.shownPicture().isNull());
}

TEST_F(CardTest, ABookmarkShowsItsPageCoverOrItsStoredCoverOnceThePressureEnds)
{
    Request request = bookmark();
    presentation.openFromKeyboard(request);
    // Changed on the local copy after opening. The id stays the same, so the presentation still
    // takes it for the item on show.
    request.content.artwork = {library::FrameNavigationArtworkKind::ChatSample {}};
    models.pressure.set(true);
    FramePreviewImage image(request, uikit::testing::presetTheme(), presentation, models, &window);
    image.setReading(true);
    // Under pressure no cover is loaded even though reading is on; the sample picture chosen by
    // the artwork kind fills in, and the label therefore does not say "unavailable".
    EXPECT_EQ(models.loads, 0);
    EXPECT_EQ(image.fallbackName(), QString("VazuzOrovuzaDadod"));
    EXPECT_EQ(image.label(), "Preview of Quarry");
    // The fallback is only a name, so this makes sure that it leads to a picture that exists.
    EXPECT_FALSE(FramePreviewImage::builtIn("VazuzOrovuzaDadod").isNull());
    models.pressure.set(false);
    image.refresh();
    ASSERT_EQ(models.loads, 1);
    models.answer(Qt::magenta);
    EXPECT_EQ(centre(image.shownPicture()), QColor(Qt::magenta));
    // The loaded cover replaces the fallback, and its name goes with it.
    EXPECT_FALSE(image.fallbackName());

    // The page's own cover shows at once, with no read.
    auto artwork =
        bookmarks::SavedFrameArtwork::create(library::FrameIdentity(), "http://127.0.0.1/quarry", std::nullopt);
    // The cover is set before the artwork is attached to the request, so it is already there when
    // `setEntry` looks.
    auto cover = std::make_shared<QImage>(32, 32, QImage::Format_ARGB32);
    cover->fill(Qt::cyan);
    artwork->cover.set(cover);
    request.pageArtwork = artwork;
    image.setEntry(request);
    // With the page's cover at hand there is nothing to read: the count stays at 1, and cyan takes
    // the place of the stored magenta.
    EXPECT_FALSE(image.read());
    EXPECT_EQ(models.loads, 1);
    EXPECT_EQ(centre(image.shownPicture()), QColor(Qt::cyan));

    // No picture and no sample kind: the placeholder and its label.
    Request plain = bookmark("Plain");
    // The library is taken away and this bookmark has no artwork kind, so neither a stored cover
    // nor a sample is left to show.
    models.library = false;
    FramePreviewImage empty(plain, uikit::testing::presetTheme(), presentation, models, &window);
    empty.setReading(true);
    EXPECT_FALSE(empty.fallbackName());
    EXPECT_EQ(empty.label(), "Preview unavailable for Plain");
}

} // namespace
} // namespace plenix::frames::preview
