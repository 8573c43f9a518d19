// The media viewer over real files: the stored position brought into range at creation, one
// opening ever (delayed only in test mode), PDFs, pictures and videos opened on the decoder,
// and the listener told of positions and of the close once.

#include "app/library/session/MediaViewer.h"

#include "SessionTesting.h"
#include "tests/app/library/media/ColourVideo.h"

#include "platform/Clock.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>

namespace plenix::library {
namespace {

using testing::pumpUntil;

// Owns the executor, clock and timers that viewers are given pointers to, so it is declared before
// any viewer and outlives it. The folder with the test files is deleted with it.
struct Viewers {
    platform::ManualExecutor main;
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    std::filesystem::path folder = testing::temporaryLibrary("viewer");
    ~Viewers() { std::filesystem::remove_all(folder); }

    std::shared_ptr<MediaViewer> make(MediaKind kind, ViewerRestoration restoration,
        std::chrono::milliseconds delay = {})
    {
        FrameRecord record;
        record.artifact = Identity<ArtifactTag>(Uuid::random());
        record.restoration = restoration;
        MediaSource source;
        source.asset = Identity<AssetTag>(Uuid::random());
        source.kind = kind;
        return MediaViewer::make({3, 7}, record, source, {&main, &timers, delay});
    }
    std::filesystem::path document(int pages)
    {
        const auto file = folder / "pages.pdf";
        QPdfWriter writer(QString::fromStdString(file.string()));
        writer.setPageSize(QPageSize(QSizeF(200, 100), QPageSize::Point));
        QPainter painter(&writer);
        for (int page = 0; page < pages; ++page) {
            // The writer starts with a page of its own, so new ones are added only between pages;
            // document(3) has three, not four.
            if (page > 0)
                writer.newPage();
            painter.fillRect(QRect(0, 0, 100, 100), Qt::blue);
        }
        // Ending the painter finishes the PDF; the file has to be complete before its path is
        // given to a viewer.
        painter.end();
        return file;
    }
    std::filesystem::path picture()
    {
        const auto file = folder / "picture.png";
        // The opening test checks this size, 40 by 30.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(QString::fromStdString(file.string()));
        return file;
    }
};

// Values outside a range go to its nearest end, and those that are not numbers to its low end:
// pdf(-3, 1.7, 9) gives (0, 1, 4), and nan for the last two gives 0 and 0.5. No file is open yet,
// so a page number past the end cannot be corrected here.
TEST(MediaViewerTest, TheStoredPositionIsBroughtIntoRangeAtCreation)
{
    Viewers viewers;
    const double nan = std::nan("");
    const auto pdf = viewers.make(MediaKind::pdf, ViewerRestoration::pdf(-3, 1.7, 9));
    EXPECT_EQ(pdf->restoration(), ViewerRestoration::pdf(0, 1, 4));
    EXPECT_EQ(viewers.make(MediaKind::pdf, ViewerRestoration::pdf(2, nan, nan))->restoration(),
        ViewerRestoration::pdf(2, 0, 0.5));
    EXPECT_EQ(viewers.make(MediaKind::image, ViewerRestoration::image(0.1, std::nullopt, -5))->restoration(),
        ViewerRestoration::image(0.5, 0, 0));
    EXPECT_EQ(viewers.make(MediaKind::image, ViewerRestoration::image(nan, nan, 3))->restoration(),
        ViewerRestoration::image(0.5, 0, 3));
    EXPECT_EQ(viewers.make(MediaKind::video, ViewerRestoration::video(nan, 7, true))->restoration(),
        ViewerRestoration::video(0, 1, true));
    EXPECT_EQ(viewers.make(MediaKind::video, ViewerRestoration::video(-4, nan, false))->restoration(),
        ViewerRestoration::video(0, 0, false));
    // A position of another kind, or none, leaves the defaults.
    EXPECT_EQ(viewers.make(MediaKind::video, ViewerRestoration::pdf(5, 0.5, 2))->restoration(),
        ViewerRestoration::video(0, 1, false));
    EXPECT_EQ(viewers.make(MediaKind::image, ViewerRestoration::none())->restoration(),
        ViewerRestoration::image(1, 0, 0));
}

// Page numbers start at zero, so 9 in a document of three becomes 2. The listener hears the
// correction once, and the place within the page, 0.25, is kept. A later scroll to 4 meets the
// same limit.
TEST(MediaViewerTest, APageBeyondTheEndBecomesTheLastOnceOpenAndTheListenerHearsIt)
{
    Viewers viewers;
    const auto viewer = viewers.make(MediaKind::pdf, ViewerRestoration::pdf(9, 0.25, 1));
    std::vector<ViewerRestoration> heard;
    viewer->setChanged([&](const ViewerRestoration& restoration) { heard.push_back(restoration); });
    viewer->open(viewers.document(3));
    ASSERT_TRUE(pumpUntil(viewers.main, [&] { return viewer->ready(); }));
    EXPECT_EQ(viewer->pages().size(), 3u);
    EXPECT_EQ(heard, std::vector {ViewerRestoration::pdf(2, 0.25, 1)});
    viewer->scrollTo(4, 0.5);
    EXPECT_EQ(heard.back(), ViewerRestoration::pdf(2, 0.5, 1));
}

// Twenty frames make about twenty seconds, so the stored 500 lies past the end. The player is
// placed at the end at once, while the viewer keeps reporting 500 until a sample reads the
// player's time.
TEST(MediaViewerTest, AVideoIsHeldAtItsEndWhileTheStoredTimeWaitsForASample)
{
    Viewers viewers;
    const auto file = viewers.folder / "long.mp4";
    ASSERT_TRUE(plenix::testing::writeColourVideo(file, std::vector<QColor>(20, QColor(30, 60, 90))));
    const auto viewer = viewers.make(MediaKind::video, ViewerRestoration::video(500, 0.5, true));
    viewer->open(file);
    ASSERT_TRUE(pumpUntil(viewers.main, [&] { return viewer->ready(); })) << viewer->error().value_or("");
    ASSERT_TRUE(viewer->player());
    EXPECT_NEAR(viewer->duration(), 20, 0.2);
    EXPECT_NEAR(viewer->player()->time, viewer->duration(), 1e-9);
    EXPECT_FALSE(viewer->player()->playing);
    EXPECT_DOUBLE_EQ(viewer->seconds(), 500);
    EXPECT_DOUBLE_EQ(viewer->player()->volume, 0.5);
    EXPECT_TRUE(viewer->player()->muted);
    viewers.clock.advance(MediaViewer::sampleInterval);
    viewers.main.runUntilIdle();
    EXPECT_NEAR(viewer->seconds(), 20, 0.2);
    EXPECT_FALSE(viewer->playing());
}

TEST(MediaViewerTest, OpeningHappensOnceAndAFailureStaysTheAnswer)
{
    Viewers viewers;
    const auto viewer = viewers.make(MediaKind::image, ViewerRestoration::none());
    viewer->open(viewers.folder / "missing.png");
    ASSERT_TRUE(pumpUntil(viewers.main, [&] { return viewer->error().has_value(); }));
    const std::string recorded = *viewer->error();
    // A good file later changes nothing: the viewer never opens again.
    viewer->open(viewers.picture());
    viewers.main.runUntilIdle();
    EXPECT_FALSE(viewer->ready());
    std::optional<Expected<void, LibraryFailure>> answer;
    // The answer is checked with no pumping in between: an opening that already failed is reported
    // within the call, with the text recorded the first time.
    viewer->openAndWait(viewers.picture(), [&](Expected<void, LibraryFailure> result) { answer = std::move(result); });
    // The first part says that an answer came, the second that it is an error.
    ASSERT_TRUE(answer && !*answer);
    EXPECT_EQ(answer->error().message, recorded);

    // Closed before it opened: no text was recorded.
    const auto closed = viewers.make(MediaKind::image, ViewerRestoration::none());
    closed->close();
    answer.reset();
    closed->openAndWait(viewers.picture(), [&](Expected<void, LibraryFailure> result) { answer = std::move(result); });
    ASSERT_TRUE(answer && !*answer);
    EXPECT_EQ(answer->error().message, MediaViewer::unpreparedText);

    const auto good = viewers.make(MediaKind::image, ViewerRestoration::none());
    answer.reset();
    good->openAndWait(viewers.picture(), [&](Expected<void, LibraryFailure> result) { answer = std::move(result); });
    // Unlike the two refusals above, a real opening answers later, so main has to be pumped until
    // it does.
    ASSERT_TRUE(pumpUntil(viewers.main, [&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(good->imageSize(), std::optional(std::pair {40.0, 30.0}));
}

TEST(MediaViewerTest, TheTestDelayIsReadOnlyInTestModeAndCappedAtFiveSeconds)
{
    struct Row {
        std::optional<std::string> mode, delay;
        std::int64_t milliseconds;
    };
    const Row rows[] = {
        {"1", "12000", 5000},
        {"1", "250", 250},
        {"1", "0", 0},
        {"1", "-1", 0},
        {"1", "abc", 0},
        {"1", "12.5", 0},
        {"1", std::nullopt, 0},
        {"0", "12000", 0},
        {std::nullopt, "12000", 0},
    };
    for (const Row& row : rows) {
        // The lookup is passed in, so rows are tried without touching the process environment. A
        // name other than these two reads as unset.
        const auto environment = [&](std::string_view name) -> std::optional<std::string> {
            return name == "PLENIX_TEST_MODE" ? row.mode : name == "PLENIX_MEDIA_DELAY_MS" ? row.delay : std::nullopt;
        };
        EXPECT_EQ(mediaOpenDelay(environment).count(), row.milliseconds)
            << row.mode.value_or("-") << " " << row.delay.value_or("-");
    }

    Viewers viewers;
    const auto viewer = viewers.make(MediaKind::image, ViewerRestoration::none(), std::chrono::milliseconds(5000));
    viewer->open(viewers.picture());
    // 4999 of 5000 ms leave the opening waiting on the timer with nothing posted; the last
    // millisecond releases it.
    viewers.clock.advance(std::chrono::milliseconds(4999));
    viewers.main.runUntilIdle();
    EXPECT_TRUE(viewers.main.pendingCount() == 0 && !viewer->ready());
    viewers.clock.advance(std::chrono::milliseconds(1));
    // The timer only starts the opening, so the picture still has to be waited for.
    EXPECT_TRUE(pumpUntil(viewers.main, [&] { return viewer->ready(); }));
}

// The position was in range and no page count arrived to alter it, so the close reports it as
// stored. The second close is silent.
TEST(MediaViewerTest, CloseTellsTheListenerOnceAndFinishingWaitsForTheOpening)
{
    Viewers viewers;
    const auto viewer = viewers.make(MediaKind::pdf, ViewerRestoration::pdf(1, 0.5, 2));
    int told = 0;
    viewer->setChanged([&](const ViewerRestoration& restoration) {
        ++told;
        EXPECT_EQ(restoration, ViewerRestoration::pdf(1, 0.5, 2));
    });
    viewer->open(viewers.document(2));
    // The test has run nothing on main since open, so the viewer cannot have become ready before
    // it is closed.
    viewer->close();
    viewer->close();
    EXPECT_EQ(told, 1);
    bool finished = false;
    // Completion is reported once the opening has ended, which is why readiness, error and the
    // listener's count are checked only after it.
    viewer->finishClose([&] { finished = true; });
    ASSERT_TRUE(pumpUntil(viewers.main, [&] { return finished; }));
    // The cancelled opening ended silently.
    EXPECT_FALSE(viewer->ready());
    EXPECT_FALSE(viewer->error());
    EXPECT_EQ(told, 1);
}

} // namespace
} // namespace plenix::library
