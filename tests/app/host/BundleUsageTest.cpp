// Usage statistics end to end in the real bundle. In the test form the first window sends one
// batch to a usage service the test runs on 127.0.0.1, the ledger records its delivery, and the
// "Usage Stats" section turns the statistics off; started as shipped, nothing is kept or shown.

#include "BundleHostLog.h"
#include "BundleSession.h"

#include "app/services/LoopbackService.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <mutex>

namespace {

using namespace plenix::testing;
using plenix::services::testing::LoopbackService;
using plenix::services::testing::ReceivedRequest;

using UsageReceiver = plenix::services::testing::ThreadedLoopbackService;

// Drives the bundle with real clicks and keys, then judges it by its log, the ledger on disk and
// what the receiver got. The log only grows in m_output, so a test takes mark() before an action
// and searches from there, which keeps older lines from matching.
class BundleUsage : public BundleWindow {
protected:
    // Returns void because ASSERT_TRUE needs it. The two test variables go in together or not at
    // all: std::nullopt leaves both out, which is the form the shipped case starts.
    void startWith(QProcess& process, const std::optional<QString>& usageURL)
    {
        auto environment = testBundleEnvironment(m_root);
        environment.insert("PLENIX_LIBRARY_PATH", QString::fromStdString((m_root / "library").string()));
        environment.insert("PLENIX_TELEMETRY_DIR", QString::fromStdString((m_root / "telemetry").string()));
        if (usageURL) {
            environment.insert("PLENIX_TEST_MODE", "1");
            environment.insert("PLENIX_TEST_USAGE_URL", *usageURL);
        }
        ASSERT_TRUE(startTestBundle(process, m_launcher, m_root, environment));
    }
    // Waits for a line of the host's log after `from` that matches; its captures, or none.
    std::optional<QRegularExpressionMatch> logged(QProcess& process, const QString& pattern, qsizetype from,
        int seconds = 20)
    {
        return loggedAfter(process, m_output, pattern, from, seconds);
    }
    static QPoint point(const QRegularExpressionMatch& match, int first) { return capturedPoint(match, first); }
    qsizetype mark() const { return m_output.size(); }
    // Keeps reading the output for `milliseconds`.
    void pause(QProcess& process, int milliseconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < deadline) {
            // Waits in slices of at most 100 ms and drains the output after each, so lines that
            // arrive during a pause are in m_output for later searches.
            process.waitForReadyRead(100);
            m_output += QString::fromUtf8(process.readAll());
        }
    }
    std::optional<fs::path> ledgerFile() const
    {
        // Searches everything below the test root, so the tests depend on the ledger's file name
        // but not on its directory. The shipped case can then read std::nullopt as no ledger
        // anywhere under the root.
        for (const auto& entry :
            fs::recursive_directory_iterator(m_root, fs::directory_options::skip_permission_denied))
            if (entry.path().filename() == "Plenix Usage v1.json")
                return entry.path();
        return std::nullopt;
    }
    QJsonObject ledger() const
    {
        const auto path = ledgerFile();
        QFile file(path ? QString::fromStdString(path->string()) : QString());
        // A missing, unopenable or unparsable file gives an empty object. A poll that meets a
        // half-written ledger therefore just fails its condition and tries again.
        return path && file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                                      : QJsonObject();
    }
    // The page, found on the screen.
    ColourArea showPage(QProcess& process, QRect window)
    {
        ColourArea page;
        EXPECT_TRUE(waitFor(
            process,
            [&] {
            // Written through the reference capture, so the caller gets the area measured by the
            // last grab. Later clicks aim at the centre of its box.
            page = colourArea(application().primaryScreen()->grabWindow(0).toImage(), window, qRgb(0x20, 0x40, 0xc0));
            return page.samples > 400;
            }))
            << "the page did not show\n"
            << m_output.toStdString();
        return page;
    }
    // Ctrl+, until the settings window shows, clicking the page first: the window may not
    // hold the keyboard focus of the display yet.
    std::optional<QRegularExpressionMatch> openSettings(QProcess& process, const ColourArea& page)
    {
        // Taken once, before the loop: if the window opens slowly after one attempt, the next
        // attempt's search still finds that line.
        const qsizetype from = mark();
        std::optional<QRegularExpressionMatch> opened;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            EXPECT_TRUE(xtestClick(page.box.center().x(), page.box.center().y()));
            EXPECT_TRUE(xtestChord("Control_L", "comma"));
            opened = logged(process, "The settings window shows Cookies: ", from, 5);
        }
        // The Passwords row serves as the sign that the section list has been logged.
        return opened ? logged(process, "Settings section Passwords at (\\d+),(\\d+)", from) : std::nullopt;
    }
};

TEST_F(BundleUsage, TheFirstWindowSendsOneBatchAndTheSwitchTurnsStatisticsOff)
{
    // The receiver and the pages are declared before the process, so they are destroyed after it
    // and keep answering for as long as it lives.
    UsageReceiver receiver;
    ColourPages pages;
    plenix::host::testing::writeFramesShowing(m_root / "library", {pages.address(qRgb(0x20, 0x40, 0xc0))});
    QProcess process;
    startWith(process, receiver.url().toString());
    grabBoard(process, "usage-e2e-board", 1);
    const std::optional<QRect> window = browserWindow();
    ASSERT_TRUE(window.has_value());
    const ColourArea page = showPage(process, *window);

    // The start while key sends at once; else the first press in the window does.
    for (int attempt = 0; attempt < 6 && receiver.requests().isEmpty(); ++attempt) {
        // Each round gives the bundle 2.5 seconds before looking again, and clicks only if nothing
        // has come. Six rounds take about 15 seconds, and the wait below allows 20 more for a
        // batch set off by the last click.
        pause(process, 2500);
        if (receiver.requests().isEmpty()) {
            ASSERT_TRUE(xtestClick(page.box.center().x(), page.box.center().y()));
        }
    }
    ASSERT_TRUE(waitFor(
        process, [&] { return !receiver.requests().isEmpty(); }, std::chrono::seconds(20)))
        << m_output.toStdString();
    const ReceivedRequest sent = receiver.requests().front();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/batch/");
    const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
    EXPECT_EQ(body.value("api_key").toString(), "testkey");
    const QJsonArray batch = body.value("batch").toArray();
    // Asserted rather than expected, because the lines below index both elements.
    ASSERT_EQ(batch.size(), 2) << sent.body.toStdString();
    EXPECT_EQ(batch[0].toObject().value("event").toString(), "plenix_first_opened");
    EXPECT_EQ(batch[1].toObject().value("event").toString(), "plenix_active_day");
    EXPECT_EQ(batch[0].toObject().value("uuid"),
        batch[0].toObject().value("properties").toObject().value("distinct_id"));

    // The service said Ok: the ledger is delivered and the first open acknowledged.
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        // Read once per poll, so both conditions judge the same copy of the ledger. While there is
        // no ledger, "pending" is undefined, which does not equal an empty array, and the wait
        // goes on.
        const QJsonObject stored = ledger();
        return stored.value("pending") == QJsonArray() && stored.value("firstAcknowledged").toBool();
        },
        std::chrono::seconds(20)))
        << m_output.toStdString();

    // Later presses that day send nothing.
    for (int press = 0; press < 3; ++press) {
        ASSERT_TRUE(xtestClick(page.box.center().x() + press * 5, page.box.center().y()));
        // Shift alone is a key press that types nothing into the page.
        ASSERT_TRUE(xtestKeys({"Shift_L"}));
    }
    // Leaves time for a late batch to arrive, so that the exact count below would catch it.
    pause(process, 3000);
    EXPECT_EQ(receiver.requests().size(), 1);

    // Ctrl+, lists "Usage Stats"; its switch is on, and turning it off writes the choice.
    const auto passwords = openSettings(process, page);
    ASSERT_TRUE(passwords) << m_output.toStdString();
    qsizetype from = mark();
    // Searched from the start of the log, since the row may have been logged while the settings
    // opened, before the mark just taken. The searches after the click use that mark.
    const auto usageRow = logged(process, "Settings section Usage Stats at (\\d+),(\\d+)", 0);
    ASSERT_TRUE(usageRow) << m_output.toStdString();
    ASSERT_TRUE(xtestClick(point(*usageRow, 1).x(), point(*usageRow, 1).y()));
    ASSERT_TRUE(logged(process, "The settings window shows Usage Stats: ", from)) << m_output.toStdString();
    const auto on = logged(process, "Settings usage switch Share basic usage stats on at (\\d+),(\\d+)", from);
    ASSERT_TRUE(on) << m_output.toStdString();
    // The window is cut to the screen's geometry, since the grab holds nothing beyond it.
    application()
        .primaryScreen()
        ->grabWindow(0)
        .toImage()
        .copy(window->intersected(application().primaryScreen()->geometry()))
        .save(PLENIX_ARTIFACTS_DIR "/usage-e2e-on.png");
    // A new mark, so only an "off" line logged after this click counts.
    from = mark();
    ASSERT_TRUE(xtestClick(point(*on, 1).x(), point(*on, 1).y()));
    ASSERT_TRUE(logged(process, "Settings usage switch Share basic usage stats off at ", from))
        << m_output.toStdString();
    ASSERT_TRUE(waitFor(
        process, [&] { return ledger().value("choice").toString() == "disabled"; }, std::chrono::seconds(20)));
    application()
        .primaryScreen()
        ->grabWindow(0)
        .toImage()
        .copy(window->intersected(application().primaryScreen()->geometry()))
        .save(PLENIX_ARTIFACTS_DIR "/usage-e2e-off.png");
    // Still the one batch: turning the switch off sends nothing itself.
    EXPECT_EQ(receiver.requests().size(), 1);
    stop(process);
}

TEST_F(BundleUsage, AsShippedNothingIsKeptSentOrShown)
{
    UsageReceiver receiver;
    ColourPages pages;
    plenix::host::testing::writeFramesShowing(m_root / "library", {pages.address(qRgb(0x20, 0x40, 0xc0))});
    QProcess process;
    startWith(process, std::nullopt);
    grabBoard(process, "usage-shipped-board", 1);
    const std::optional<QRect> window = browserWindow();
    ASSERT_TRUE(window.has_value());
    const ColourArea page = showPage(process, *window);
    const qsizetype from = mark();
    // Must succeed before the absence check means anything: it shows that the section list was
    // logged, so a missing "Usage Stats" line is not just a window that never opened.
    ASSERT_TRUE(openSettings(process, page)) << m_output.toStdString();
    // Gives a late section line time to reach the log before its absence is checked.
    pause(process, 1500);
    EXPECT_FALSE(m_output.mid(from).contains("Settings section Usage Stats")) << m_output.toStdString();
    EXPECT_FALSE(ledgerFile().has_value());
    EXPECT_TRUE(receiver.requests().isEmpty());
    stop(process);
}

} // namespace
