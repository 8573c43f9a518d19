// The link preview and the link destination in the real bundle, with input at the window (XTest):
// one stored frame on a loopback page whose top-left corner is a green link to a red page that
// counts in its title and asks before it is left. In focus mode a press held on the link opens its preview; "Open in new
// Tab" keeps the very page as a frame beside the source; Escape closes it. The pointer resting
// on the link shows its address, and Alt shows the background-tab hint.

#include "BundleFocusEntry.h"
#include "BundleWideFrame.h"
#include "StoredPlenix.h"

#include <atomic>

namespace plenix::testing {
namespace {

constexpr QRgb pageColour = qRgb(0, 0, 0xff);
constexpr QRgb linkColour = qRgb(0, 0xc0, 0);
constexpr QRgb nextColour = qRgb(0xff, 0, 0);

class BundleLinkPreview : public BundleFocusEntry {
protected:
    void SetUp() override
    {
        BundleFocusEntry::SetUp();
        m_site = std::make_unique<ThreadedSite>([this](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
            if (path == "/page") {
                ++m_pageRequests;
                LoopbackHttp::respond(socket, "text/html",
                    "<html><head><title>Links</title></head><body style='margin:0;height:100vh;background:#0000ff'>"
                    "<a href='/next' style='position:absolute;left:0;top:0;width:160px;height:120px;display:block;"
                    "background:#00c000'></a></body></html>");
            } else if (path == "/next") {
                ++m_nextRequests;
                // A counter only this document holds: a reload would start it again.
                LoopbackHttp::respond(socket, "text/html",
                    "<html><head><title>Next</title></head><body style='margin:0;height:100vh;background:#ff0000'>"
                    "<script>let count = 0; setInterval(() => { document.title = 'Count ' + (++count); }, 200);"
                    "addEventListener('beforeunload', (event) => { event.preventDefault(); event.returnValue = ''; });</script>"
                    "</body></html>");
            } else {
                LoopbackHttp::notFound(socket);
            }
        });
    }

    // Starts on the link page and waits until it shows in its frame.
    void open(QProcess& process) { openWideFrame(process, m_site->url("/page"), "Links", linkColour); }

    // Opens the link page, enters focus mode and holds the pointer pressed on the link until its
    // preview shows ready; false after a failure already reported.
    bool openAndPreview(QProcess& process)
    {
        open(process);
        if (!HasFatalFailure())
            focus(process);
        if (!HasFatalFailure())
            holdTheLink(process, 1);
        return !HasFatalFailure();
    }
    // Enters focus mode on the frame and waits until its page fills the window.
    void focus(QProcess& process)
    {
        ASSERT_TRUE(clickEnterFocusMode(process)) << m_output.toStdString();
        ASSERT_TRUE(waitFor(process, [&] {
            const auto header = loggedRect(m_output, "The focused page header is");
            return header && header->height() == 36 && colourArea(grabScreen(), m_area, pageColour).box.width() > m_window.width() * 3 / 4;
        })) << m_output.toStdString();
    }
    // Holds the pointer pressed on the link until the `opening`th preview shows ready.
    void holdTheLink(QProcess& process, int opening)
    {
        // Under load the page may still settle into place as the press comes; the user presses
        // again, as a user would.
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            const ColourArea link = colourArea(grabScreen(), m_area, linkColour);
            ASSERT_TRUE(link.fillsBox()) << m_output.toStdString();
            const QPoint grip = link.box.center();
            ASSERT_TRUE(xtestMove(grip.x(), grip.y()));
            QThread::msleep(200);
            ASSERT_TRUE(xtestPointer(grip.x(), grip.y(), 1));
            opened = waitFor(process, [&] { return m_output.count("A held link opens its preview") == opening; },
                std::chrono::seconds(5));
            ASSERT_TRUE(xtestPointer(grip.x(), grip.y(), 0));
        }
        ASSERT_TRUE(opened) << m_output.toStdString();
        const QString ready = "The link preview shows " + QString::fromStdString(m_site->url("/next"));
        ASSERT_TRUE(waitFor(process, [&] { return m_output.count(ready) == opening; }, std::chrono::seconds(30))) << m_output.toStdString();
        ASSERT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), m_area, nextColour).box.width() > m_window.width() / 3; }))
            << m_output.toStdString();
        // The released press did not follow the link in the source page.
        EXPECT_TRUE(colourArea(grabScreen(), m_area, pageColour).box.width() > m_window.width() / 2);
        EXPECT_EQ(m_nextRequests, opening) << "one request for each preview's page";
    }

    // Clicks one of the preview's buttons by its logged place.
    bool clickButton(const char* name)
    {
        const auto button = loggedRect(m_output, QStringLiteral("Quick look button %1").arg(QLatin1String(name)));
        if (!button)
            return false;
        const QPoint at = button->translated(origin()).center();
        return xtestMove(at.x(), at.y()) && xtestClick(at.x(), at.y());
    }

    std::unique_ptr<ThreadedSite> m_site;
    std::atomic<int> m_pageRequests {0};
    std::atomic<int> m_nextRequests {0};
};

TEST_F(BundleLinkPreview, AHeldLinkOpensItsPreviewAndKeepingPutsThatVeryPageOnTheBoard)
{
    QProcess process;
    if (!openAndPreview(process))
        return;
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-link-preview-open");

    ASSERT_TRUE(clickButton("quickLook.open")) << m_output.toStdString();
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains("The link preview is kept as a frame"); }, std::chrono::seconds(15)))
        << m_output.toStdString();
    const fs::path library = m_root / "library";
    EXPECT_TRUE(waitFor(process, [&] { return storedFrames(library) == 2; })) << m_output.toStdString();
    EXPECT_EQ(storedText(library, "SELECT count(*) FROM frame_connectors"), "1");
    const std::string kept = storedText(library,
        "SELECT CAST(payload AS TEXT) FROM frames WHERE id IN (SELECT child FROM frame_connectors)");
    EXPECT_NE(kept.find(m_site->url("/next")), std::string::npos) << kept;
    // Back on the board the kept frame shows the same document: its title, which the library
    // keeps, is a count well past the start, and the page was asked for once.
    ASSERT_TRUE(xtestChord("Shift_L", "Escape"));
    EXPECT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), m_area, nextColour).box.width() > 100; })) << m_output.toStdString();
    const QRegularExpression counted(R"re("title":"Count (\d+)")re");
    QRegularExpressionMatch title;
    const auto keptPayload = [&] {
        return QString::fromStdString(storedText(library,
            "SELECT CAST(payload AS TEXT) FROM frames WHERE id IN (SELECT child FROM frame_connectors)"));
    };
    EXPECT_TRUE(waitFor(process, [&] { return (title = counted.match(keptPayload())).hasMatch() && title.captured(1).toInt() >= 3; },
        std::chrono::seconds(20))) << keptPayload().toStdString();
    EXPECT_EQ(m_nextRequests, 1) << "the kept page was not loaded again";
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-link-preview-kept");
    stop(process);
}

// The previewed page asks before it is left once the user clicked in it; the preview's own
// close leaves it all the same, and the next hold makes a new page.
TEST_F(BundleLinkPreview, EscapeClosesAPreviewThatAsksBeforeLeavingAndTheNextHoldOpensANewOne)
{
    QProcess process;
    if (!openAndPreview(process))
        return;
    const ColourArea preview = colourArea(grabScreen(), m_area, nextColour);
    ASSERT_TRUE(xtestMove(preview.box.center().x(), preview.box.center().y()));
    ASSERT_TRUE(xtestClick(preview.box.center().x(), preview.box.center().y()));
    QThread::msleep(400);
    ASSERT_TRUE(xtestKeys({"Escape"}));
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains("The link preview closed"); }, std::chrono::seconds(15)))
        << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), m_area, nextColour).box.isEmpty(); })) << m_output.toStdString();
    EXPECT_FALSE(m_output.contains("Leave this page?")) << "the preview never shows a leave question";
    EXPECT_EQ(storedFrames(m_root / "library"), 1);
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-link-preview-closed");

    holdTheLink(process, 2);
    stop(process);
}

TEST_F(BundleLinkPreview, ARestingPointerShowsTheLinksAddressAndAltTheBackgroundTabHint)
{
    QProcess process;
    open(process);
    if (HasFatalFailure())
        return;
    // The page is live in focus mode, where the pointer rests on its link.
    focus(process);
    if (HasFatalFailure())
        return;
    const ColourArea link = colourArea(grabScreen(), m_area, linkColour);
    const QPoint rest = link.box.center();
    ASSERT_TRUE(xtestMove(rest.x() - 5, rest.y() - 5));
    ASSERT_TRUE(xtestMove(rest.x(), rest.y()));
    const QString shown = "The link destination shows \"" + QString::fromStdString(m_site->url("/next")) + "\"";
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains(shown); }, std::chrono::seconds(20))) << m_output.toStdString();
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-link-preview-pill");

    ASSERT_TRUE(xtestKey("Alt_L", true));
    const QRegularExpression hint(R"re(The link hint shows at (-?\d+),(-?\d+) for the pointer at (-?\d+),(-?\d+))re");
    QRegularExpressionMatch match;
    const bool hinted = waitFor(process, [&] { return (match = hint.match(m_output)).hasMatch(); }, std::chrono::seconds(20));
    QThread::msleep(200);
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-link-preview-hint");
    ASSERT_TRUE(xtestKey("Alt_L", false));
    ASSERT_TRUE(hinted) << m_output.toStdString();
    EXPECT_EQ(match.captured(2).toInt() - match.captured(4).toInt(), 22) << "the hint's top is 22 points below the pointer";
    EXPECT_EQ(QPoint(match.captured(3).toInt(), match.captured(4).toInt()) + origin(), rest);
    stop(process);
}

} // namespace
} // namespace plenix::testing
