// The window's feedback island in the real bundle: one frame on a loopback page, written by
// SQL, the bar's Tab menu driven through XTest, and the island's notice read from the host's
// log (its words, its identifier and where it sits) and from the screen.

#include "BundleCommandBar.h"
#include "BundleWideFrame.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace plenix::testing {
namespace {

// The island's last whole report: the notice's words and bubble in the window's content, the
// content's width and the switcher island's region when one shows.
struct LoggedNotice {
    QString text;
    QString identifier;
    QRect bubble;
    int width = 0;
    std::optional<QRect> island; // width × height at its top
};

std::optional<LoggedNotice> loggedNotice(const QString& output)
{
    static const QRegularExpression line(QStringLiteral("The feedback island shows (nothing|\u201c(.*)\u201d "
                                                        "\\(([\\w.]+)\\) at (-?\\d+),(-?\\d+) (\\d+)x(\\d+) in (\\d+)"
                                                        "(, island (\\d+)x(\\d+) at (\\d+))?)\n"));
    std::optional<LoggedNotice> last;
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const auto match = it.next();
        if (match.captured(1) == QStringLiteral("nothing")) {
            last.reset();
            continue;
        }
        LoggedNotice notice;
        notice.text = match.captured(2);
        notice.identifier = match.captured(3);
        notice.bubble = QRect(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
            match.captured(7).toInt());
        notice.width = match.captured(8).toInt();
        if (!match.captured(9).isEmpty())
            notice.island =
                QRect(0, match.captured(12).toInt(), match.captured(10).toInt(), match.captured(11).toInt());
        last = notice;
    }
    return last;
}

class BundleFeedbackIsland : public BundleCommandBar {
protected:
    // The bar's Tab menu from the File menu's title, then Right over Edit and View; each step
    // is confirmed from the log, and every wait is bounded.
    bool openTab(QProcess& process, const QRect& window)
    {
        const qsizetype from = m_output.size();
        if (!xtestClick(window.left() + 20, window.top() - windowMenuBarHeight / 2))
            return false;
        if (!waitFor(
                process, [&] { return m_output.indexOf(QStringLiteral("The menu \"File\" lists "), from) >= 0; },
                std::chrono::seconds(10)))
            return false;
        const qsizetype at = m_output.size();
        if (!strokes({{"Right"}, {"Right"}, {"Right"}}))
            return false;
        return waitFor(
            process, [&] { return m_output.indexOf(QStringLiteral("The menu \"Tab\" lists "), at) >= 0; },
            std::chrono::seconds(10));
    }
    // Steps the Tab menu's highlight to `item`, up or down from where the log last put it once
    // the menu's reports have settled (the menu's first highlight can come late).
    bool stepTo(QProcess& process, const QString& item)
    {
        static const QRegularExpression line(QStringLiteral("The menu \"Tab\" highlights \"([^\"]*)\"\n"));
        const QString listed = m_output.mid(m_output.lastIndexOf(QStringLiteral("The menu \"Tab\" lists ")))
                                   .section(QLatin1Char('\n'), 0, 0);
        const auto position = [&](const QString& entry) {
            return listed.indexOf(QLatin1Char('"') + entry + QLatin1Char('"'));
        };
        for (int step = 0; step < 16; ++step) {
            const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            (void)waitFor(process, [&] { return std::chrono::steady_clock::now() > settled; });
            QString current;
            for (auto it = line.globalMatch(m_output); it.hasNext();)
                current = it.next().captured(1);
            if (current == item)
                return true;
            if (!strokes({{position(current) > position(item) ? "Up" : "Down"}}))
                return false;
        }
        return false;
    }
};

TEST_F(BundleFeedbackIsland, CopyURLShowsItsNoticeTopTrailingUntilThreeSecondsLater)
{
    // A page that keeps its colour when clicked.
    ColourPages pages([](const QByteArray& colour) {
        return "<html><body style='margin:0;height:100vh;background:#" + colour + "'></body></html>";
    });
    const QRgb teal = qRgb(0, 0x80, 0x80);
    writeWideFrame(m_root / "library", pages.address(teal));
    QProcess process;
    start(process);
    ASSERT_TRUE(logged(process, " with 1 frames")) << m_output.toStdString();
    std::optional<QRect> shown;
    ASSERT_TRUE(waitFor(process, [&] { return (shown = browserWindow()).has_value(); })) << m_output.toStdString();
    const QRect window = *shown;
    const QRect area = window.intersected(application().primaryScreen()->geometry());
    ColourArea page;
    ASSERT_TRUE(waitFor(process, [&] { return (page = colourArea(grabScreen(), area, teal)).fillsBox(); }))
        << m_output.toStdString();
    EXPECT_FALSE(loggedNotice(m_output)) << "no notice before the copy";

    // The page selected by a click, then Tab ▸ Copy URL.
    ASSERT_TRUE(xtestClick(page.box.center().x(), page.box.center().y()));
    QThread::msleep(500);
    ASSERT_TRUE(openTab(process, window)) << m_output.toStdString();
    ASSERT_TRUE(stepTo(process, QStringLiteral("Copy URL"))) << m_output.toStdString();
    ASSERT_TRUE(strokes({{"Return"}}));
    std::optional<LoggedNotice> notice;
    ASSERT_TRUE(waitFor(
        process, [&] { return (notice = loggedNotice(m_output)).has_value(); }, std::chrono::seconds(10)))
        << m_output.toStdString();
    QElapsedTimer since;
    since.start();
    EXPECT_EQ(notice->text, QStringLiteral("Copied current URL"));
    EXPECT_EQ(notice->identifier, QStringLiteral("window.feedback"));

    // Top trailing, 16 from the trailing edge and 16 below the top, or below the switcher's
    // island when it would come within 8 of it.
    EXPECT_NEAR(notice->bubble.x() + notice->bubble.width(), notice->width - 16, 2) << m_output.toStdString();
    const bool meets = notice->island && notice->bubble.x() < notice->width / 2 + notice->island->width() / 2 + 8;
    const int top = meets ? notice->island->top() + notice->island->height() + 16 : 16;
    EXPECT_NEAR(notice->bubble.y(), top, 2) << m_output.toStdString();

    // On the screen: the bubble covers the board's corner where the log puts it.
    QThread::msleep(300);
    const QRect onScreen = notice->bubble.translated(window.topLeft());
    const QImage screen = grabScreen();
    save(screen, area, "bundle-feedback-island-copied");
    const QColor inside = screen.pixelColor(onScreen.center());
    const QColor beside = screen.pixelColor(onScreen.left() - 12, onScreen.center().y());
    EXPECT_NE(inside.rgb(), beside.rgb()) << "the bubble is drawn";

    // Gone three seconds after it came.
    ASSERT_TRUE(waitFor(
        process, [&] { return !loggedNotice(m_output); }, std::chrono::seconds(15)))
        << m_output.toStdString();
    EXPECT_GE(since.elapsed(), 2500);
    stop(process);
}

// Where the library places a frame on its board.
std::pair<double, double> placement(const fs::path& library, const char* frame)
{
    const auto read = [&](const char* field) {
        const std::string text = storedText(library,
            ("SELECT json_extract(CAST(payload AS TEXT), '$.placement." + std::string(field)
                + "') FROM frames WHERE id = '" + frame + "'")
                .c_str());
        return text.empty() ? -1.0 : std::stod(text);
    };
    return {read("x"), read("y")};
}

TEST_F(BundleFeedbackIsland, TidyBranchOffersUndoAndTheNoticesUndoPutsTheBranchBack)
{
    namespace fixture = library::testing;
    ColourPages pages([](const QByteArray& colour) {
        return "<html><body style='margin:0;height:100vh;background:#" + colour + "'></body></html>";
    });
    const QRgb red = qRgb(0xff, 0, 0);
    // A root and one child far off to its lower left, joined by a connector.
    const fs::path library = m_root / "library";
    plenix::host::testing::writeFramesShowing(library, {pages.address(red), pages.address(qRgb(0, 0xc0, 0))});
    {
        fixture::FixtureFile file(library, false);
        file.insert("UPDATE frames SET payload = CAST(json_set(CAST(payload AS TEXT), '$.placement.x', 40.0,"
                    " '$.placement.y', 330.0) AS BLOB) WHERE id = ?1",
            {fixture::frame2});
        file.insert("INSERT INTO frame_connectors VALUES(?1, ?2, ?3, 1)",
            {fixture::frame2, fixture::frame1, fixture::plenixB});
    }
    const auto messy = placement(library, fixture::frame2);
    QProcess process;
    start(process);
    std::optional<QRect> shown;
    ASSERT_TRUE(waitFor(process, [&] { return (shown = browserWindow()).has_value(); })) << m_output.toStdString();
    const QRect window = *shown;
    const QRect area = window.intersected(application().primaryScreen()->geometry());
    ColourArea root;
    ASSERT_TRUE(waitFor(process, [&] { return (root = colourArea(grabScreen(), area, red)).fillsBox(); }))
        << m_output.toStdString();

    // The root made the window's frame by a click on its page, the keys given back to the board
    // by a click on its header band, then View ▸ Tidy Branch, its first item.
    ASSERT_TRUE(xtestClick(root.box.center().x(), root.box.center().y()));
    QThread::msleep(800);
    const QPoint band = headerBand(root);
    ASSERT_TRUE(xtestClick(band.x(), band.y()));
    QThread::msleep(500);
    const qsizetype from = m_output.size();
    ASSERT_TRUE(xtestClick(window.left() + 20, window.top() - windowMenuBarHeight / 2));
    ASSERT_TRUE(waitFor(
        process, [&] { return m_output.indexOf(QStringLiteral("The menu \"File\" lists "), from) >= 0; },
        std::chrono::seconds(10)))
        << m_output.toStdString();
    ASSERT_TRUE(strokes({{"Right"}, {"Right"}}));
    QThread::msleep(600);
    ASSERT_TRUE(strokes({{"Return"}}));

    // The island offers the Undo of that tidy.
    std::optional<LoggedNotice> notice;
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        notice = loggedNotice(m_output);
        return notice && notice->text == QStringLiteral("Branch tidied");
        },
        std::chrono::seconds(20)))
        << m_output.toStdString();
    EXPECT_EQ(notice->identifier, QStringLiteral("window.tidyBranch"));
    // Its button sits at the bubble's trailing end. The pointer resting on it holds the notice
    // while the tidy's move is saved.
    const QRect bubble = notice->bubble.translated(window.topLeft());
    const QPoint button(bubble.right() - 24, bubble.center().y());
    ASSERT_TRUE(xtestMove(button.x(), button.y()));
    ASSERT_TRUE(waitFor(
        process, [&] { return placement(library, fixture::frame2) != messy; }, std::chrono::seconds(15)))
        << m_output.toStdString();
    save(grabScreen(), area, "bundle-feedback-island-tidied");
    ASSERT_TRUE(loggedNotice(m_output)) << "held while the pointer rests on it: " << m_output.toStdString();

    // A click undoes the tidy and takes the notice.
    ASSERT_TRUE(xtestClick(button.x(), button.y()));
    EXPECT_TRUE(waitFor(
        process, [&] { return !loggedNotice(m_output); }, std::chrono::seconds(10)))
        << m_output.toStdString();
    stop(process);
    EXPECT_EQ(placement(library, fixture::frame2), messy) << "the undo put the child back";
}

} // namespace
} // namespace plenix::testing
