// A page that asks before it is left, in the real bundle with input at the window: a new address
// typed after Ctrl+L and the deletion of its plenix both raise "Leave this page?"; "Stay on Page"
// keeps the page, "Leave Page" lets it go.

#include "BundleIslandPanel.h"

namespace plenix::testing {

namespace {

const QRgb red = qRgb(0xff, 0, 0);
const QRgb blue = qRgb(0, 0, 0xff);

// Red, asks before every leave once the user clicked it (the engine asks only for touched pages),
// and says so in its title.
const QByteArray leavePage = "<html><head><title>Untouched</title><script>"
                             "addEventListener('click', () => { document.title = 'Clicked'; });"
                             "addEventListener('beforeunload', (event) => {"
                             "  event.preventDefault(); event.returnValue = 'stay';"
                             "});</script></head><body style='margin:0;height:100vh;background:#ff0000'></body></html>";
const QByteArray bluePage =
    "<html><head><title>Blue</title></head><body style='margin:0;height:100vh;background:#0000ff'></body></html>";

// The buttons of the last leave-page confirmation logged after `from`, by their text.
std::map<QString, QRect> leaveButtons(const QString& output, qsizetype from)
{
    const QString opening = QStringLiteral("Leave-page confirmation on ");
    const qsizetype at = output.lastIndexOf(opening);
    if (at < from || at < 0)
        return {};
    const QString line = output.mid(at, output.indexOf('\n', at) - at);
    static const QRegularExpression button(R"re("([^"]+)" at (-?\d+),(-?\d+) (\d+)x(\d+))re");
    std::map<QString, QRect> buttons;
    for (auto it = button.globalMatch(line); it.hasNext();) {
        const auto match = it.next();
        buttons[match.captured(1)] = QRect(match.captured(2).toInt(), match.captured(3).toInt(),
            match.captured(4).toInt(), match.captured(5).toInt());
    }
    return buttons;
}

} // namespace

class BundleLeavePage : public BundleIslandPanel {
protected:
    // Clicks into the red page until its title says the click reached it: the first click may
    // only choose the frame.
    bool touch(QProcess& process, QPoint at)
    {
        const QString clicked = QStringLiteral("its caption \"Clicked");
        for (int attempt = 0; attempt < 5 && !m_output.contains(clicked); ++attempt) {
            if (!xtestClick(at.x(), at.y()))
                return false;
            waitFor(
                process, [&] { return m_output.contains(clicked); }, std::chrono::seconds(3));
        }
        return m_output.contains(clicked);
    }
    // Waits for the confirmation asked after `from` and clicks its button `choice`.
    bool answerLeave(QProcess& process, qsizetype from, const QString& choice, const char* screenshot = nullptr)
    {
        std::map<QString, QRect> buttons;
        if (!waitFor(
                process,
                [&] {
            return m_output.indexOf("The window asks \"Leave this page?\"", from) >= 0
                && (buttons = leaveButtons(m_output, from)).contains(choice);
                },
                std::chrono::seconds(20)))
            return false;
        if (!waitFor(
                process, [&] { return dialogShownAt(buttons.at(choice).center()); }, std::chrono::seconds(10)))
            return false;
        if (screenshot)
            save(grabScreen(), m_area, screenshot);
        return click(buttons.at(choice));
    }
    // Ctrl+L on the frame showing `address`, the blue page's address and Return.
    bool typeAddress(QProcess& process, QPoint inside, const std::string& address, const std::string& typed, int choice)
    {
        return editLocationAfterClick(process, inside, inside, address) != 0 && strokes({{"a", "Control_L"}})
            && xtestType(typed) && chooseWithReturn(process, choice);
    }
};

TEST_F(BundleLeavePage, ANewAddressAsksBeforeLeavingAClickedPageAndStayKeepsItWhileLeaveGoes)
{
    LoopbackPages pages({{"/leave.html", leavePage}, {"/blue.html", bluePage}});
    const std::string leaving = pages.address("/leave.html");
    plenix::host::testing::writeFramesShowing(m_root / "library", {leaving});
    QProcess process;
    start(process);
    const auto shown = waitForColour(process, red);
    ASSERT_TRUE(shown) << m_output.toStdString();
    const QPoint inside = shown->box.center();
    ASSERT_TRUE(touch(process, inside)) << m_output.toStdString();

    // Stay: the question closes and the page is still there, the blue one never loads.
    qsizetype from = m_output.size();
    ASSERT_TRUE(typeAddress(process, inside, leaving, pages.address("/blue.html"), 1)) << m_output.toStdString();
    ASSERT_TRUE(answerLeave(process, from, "Stay on Page", "bundle-leave-page-question"))
        << m_output.mid(from).toStdString();
    waitFor(
        process, [] { return false; }, std::chrono::seconds(2));
    QImage screen = grabScreen();
    EXPECT_TRUE(colourArea(screen, m_area, red).fillsBox());
    EXPECT_EQ(colourArea(screen, m_area, blue).samples, 0);
    EXPECT_EQ(storedText(m_root / "library", "SELECT count(*) FROM frames"), "1");

    // Leave: the same road again ends on the blue page in the same frame.
    from = m_output.size();
    ASSERT_TRUE(typeAddress(process, inside, leaving, pages.address("/blue.html"), 2)) << m_output.toStdString();
    ASSERT_TRUE(answerLeave(process, from, "Leave Page")) << m_output.mid(from).toStdString();
    ColourArea replaced;
    EXPECT_TRUE(waitFor(
        process,
        [&] {
        screen = grabScreen();
        replaced = colourArea(screen, m_area, blue);
        return replaced.fillsBox() && colourArea(screen, m_area, red).samples == 0;
        },
        std::chrono::seconds(20)))
        << m_output.mid(from).toStdString();
    save(screen, m_area, "bundle-leave-page-left");
    EXPECT_LT((replaced.box.center() - shown->box.center()).manhattanLength(), 40);
    stop(process);
}

TEST_F(BundleLeavePage, DeletingThePlenixAsksOnTheSheetStayKeepsThePlenixAndLeaveDeletesIt)
{
    LoopbackPages pages({{"/leave.html", leavePage}});
    writeTwoPlenixesShowing(m_root / "library", pages.address("/leave.html"));
    QProcess process;
    start(process);
    const auto shown = waitForColour(process, red);
    ASSERT_TRUE(shown) << m_output.toStdString();
    ASSERT_TRUE(touch(process, shown->box.center())) << m_output.toStdString();
    const std::optional<QRect> window = browserWindow();
    ASSERT_TRUE(window.has_value());
    const QRect panel = expandedPanel(*window);

    ASSERT_TRUE(openDeletionSheet(process, panel)) << m_output.toStdString();
    const auto sheet = loggedSheet(m_output, "plenix.delete.sheet");
    ASSERT_TRUE(sheet.count("plenix.delete.confirm")) << m_output.toStdString();

    // Stay: the question shows on the sheet, and the deletion ends with the plenix kept.
    qsizetype from = m_output.size();
    ASSERT_TRUE(click(sheet.at("plenix.delete.confirm")));
    ASSERT_TRUE(answerLeave(process, from, "Stay on Page", "bundle-leave-page-deletion-question"))
        << m_output.mid(from).toStdString();
    EXPECT_GE(m_output.indexOf("Leave-page confirmation on plenix.delete.sheet", from), 0)
        << m_output.mid(from).toStdString();
    EXPECT_TRUE(waitFor(
        process,
        [&] {
        return m_output.indexOf("Plenix sheet plenix.delete.sheet says \"Plenix kept because a page stayed open or is "
                                "still closing. Your tabs are saved.\"",
                   from)
            >= 0;
        },
        std::chrono::seconds(20)))
        << m_output.mid(from).toStdString();
    save(grabScreen(), m_area, "bundle-leave-page-deletion-kept");
    EXPECT_EQ(storedText(m_root / "library", "SELECT count(*) FROM plenixes"), "2");
    // The message moved the sheet's buttons.
    ASSERT_TRUE(waitFor(process, [&] { return m_output.indexOf("Plenix sheet plenix.delete.sheet shown", from) >= 0; }))
        << m_output.mid(from).toStdString();
    const auto moved = loggedSheet(m_output, "plenix.delete.sheet");
    ASSERT_TRUE(moved.count("plenix.delete.confirm")) << m_output.mid(from).toStdString();

    // Leave: Delete again asks again, and this time the plenix goes. A click may only take the
    // window back from the closed question.
    from = m_output.size();
    for (int attempt = 0; attempt < 3 && m_output.indexOf("The window asks \"Leave this page?\"", from) < 0;
         ++attempt) {
        ASSERT_TRUE(click(moved.at("plenix.delete.confirm")));
        waitFor(
            process, [&] { return m_output.indexOf("The window asks \"Leave this page?\"", from) >= 0; },
            std::chrono::seconds(4));
    }
    ASSERT_TRUE(answerLeave(process, from, "Leave Page")) << m_output.mid(from).toStdString();
    EXPECT_TRUE(waitFor(
        process, [&] { return m_output.indexOf("Plenix sheet plenix.delete.sheet closed", from) >= 0; },
        std::chrono::seconds(20)))
        << m_output.mid(from).toStdString();
    EXPECT_TRUE(waitFor(process, [&] {
        return storedText(m_root / "library", "SELECT count(*) FROM plenixes") == "1";
    })) << m_output.mid(from).toStdString();
    stop(process);
}

} // namespace plenix::testing
