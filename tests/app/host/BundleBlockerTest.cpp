// The content blocker in the real bundle on a fresh profile: a loopback page on p.test asks for an
// image from a listed host and one from an unlisted host (the engine's proxy is the loopback
// server itself, so every ".test" name reaches 127.0.0.1), and the server counts what reaches it.
// Ctrl+Shift+E and the Tab menu reach the blocker; the host's log tells what its popup and panel
// show and where, the screen shows them.

#include "BundleBarMenus.h"
#include "BundleWideFrame.h"

#include <QFile>
#include <QRegularExpression>

namespace plenix::testing {
namespace {

// The page and its two images, counting requests by path.
class FilteredSite {
public:
    std::string page() const { return "http://p.test:" + std::to_string(m_site.port()) + "/page"; }
    QString proxy() const { return QStringLiteral("--proxy-server=127.0.0.1:%1").arg(m_site.port()); }
    std::string targets() const { return m_site.targets(); }
    int requests(const std::string& path) const { return m_site.requests(path); }

private:
    CountedSite m_site {[](QTcpSocket* socket, const QByteArray& path, quint16 port) {
        const QByteArray at = QByteArray::number(port);
        if (path == "/page")
            LoopbackHttp::respond(socket, "text/html",
                "<html><head><title>Filtered</title></head><body style='margin:0;height:100vh;background:#008080'>"
                "<img src='http://ads.test:"
                    + at
                    + "/listed.png'>"
                      "<img src='http://cdn.test:"
                    + at + "/unlisted.png'></body></html>");
        else if (path == "/listed.png" || path == "/unlisted.png")
            LoopbackHttp::respond(socket, "image/png", QByteArray());
        else
            LoopbackHttp::notFound(socket);
    }};
};

const QRgb teal = qRgb(0, 0x80, 0x80);

// Ctrl+Shift+E, both modifiers held around the key.
bool blockerChord()
{
    return withXTest([](Display* display) {
        const KeyCode control = XKeysymToKeycode(display, XStringToKeysym("Control_L"));
        const KeyCode shift = XKeysymToKeycode(display, XStringToKeysym("Shift_L"));
        const KeyCode e = XKeysymToKeycode(display, XStringToKeysym("e"));
        if (!control || !shift || !e)
            return false;
        for (const KeyCode down : {control, shift, e})
            XTestFakeKeyEvent(display, down, 1, CurrentTime);
        for (const KeyCode up : {e, shift, control})
            XTestFakeKeyEvent(display, up, 0, CurrentTime);
        XSync(display, 0);
        return true;
    });
}

QString fileText(const fs::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QRect loggedRect(const QRegularExpressionMatch& match, int first)
{
    return QRect(match.captured(first).toInt(), match.captured(first + 1).toInt(), match.captured(first + 2).toInt(),
        match.captured(first + 3).toInt());
}

class BundleBlocker : public BundleBarMenus {
protected:
    // The bundle on a fresh profile with one frame on the site's page; waits until the page shows
    // and the unlisted image has been asked for.
    void open(QProcess& process, const FilteredSite& site)
    {
        writeWideFrame(m_root / "library", site.page(), "Filters");
        start(process, {{"QTWEBENGINE_CHROMIUM_FLAGS", site.proxy()}});
        ASSERT_TRUE(logged(process, " with 1 frames")) << m_output.toStdString();
        std::optional<QRect> shown;
        ASSERT_TRUE(waitFor(process, [&] { return (shown = browserWindow()).has_value(); })) << m_output.toStdString();
        m_window = *shown;
        m_area = m_window.intersected(application().primaryScreen()->geometry());
        ASSERT_TRUE(waitFor(
            process, [&] { return (m_page = colourArea(grabScreen(), m_area, teal)).fillsBox(); },
            std::chrono::seconds(30)))
            << m_output.toStdString();
        ASSERT_TRUE(waitFor(
            process, [&] { return site.requests("/unlisted.png") > 0; }, std::chrono::seconds(20)))
            << site.targets() << m_output.toStdString();
        // The page selected by a click on it, so the blocker acts on it.
        ASSERT_TRUE(xtestClick(m_page.box.center().x(), m_page.box.center().y()));
        QThread::msleep(500);
    }

    // The last popup the blocker logged: where it is and what it reads.
    std::optional<std::pair<QRect, QString>> loggedPopup() const
    {
        static const QRegularExpression line(
            R"re(The content blocker's popup at (-?\d+),(-?\d+) (\d+)x(\d+) reads ([^\n]*))re");
        std::optional<std::pair<QRect, QString>> last;
        for (auto it = line.globalMatch(m_output); it.hasNext();) {
            const auto match = it.next();
            last = std::make_pair(loggedRect(match, 1), match.captured(5));
        }
        return last;
    }
    // The last panel the blocker logged: its texts, and the place of the button titled `button`.
    std::optional<std::pair<QString, QRect>> loggedPanel(const QString& button) const
    {
        const QString marker = QStringLiteral("The content blocker's panel reads ");
        const qsizetype at = m_output.lastIndexOf(marker);
        if (at < 0)
            return std::nullopt;
        const QString line = m_output.mid(at + marker.size()).section(QLatin1Char('\n'), 0, 0);
        const QRegularExpression place(
            QStringLiteral("\"%1\" at (-?\\d+),(-?\\d+) (\\d+)x(\\d+)").arg(QRegularExpression::escape(button)));
        const auto match = place.match(line);
        return std::make_pair(line, match.hasMatch() ? loggedRect(match, 1) : QRect());
    }

    // Ctrl+Shift+E on the page, chosen by a click on it, until the blocker logs a popup after
    // `from` in the output: under load the window may take the click or the keys late, and a
    // user would press again. Answers the popup, none when it never showed.
    std::optional<std::pair<QRect, QString>> showPopup(QProcess& process, qsizetype from)
    {
        const QString marker = QStringLiteral("The content blocker's popup at");
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0 && !xtestClick(m_page.box.center().x(), m_page.box.center().y()))
                return std::nullopt;
            if (!blockerChord())
                return std::nullopt;
            if (waitFor(
                    process, [&] { return m_output.indexOf(marker, from) >= 0; }, std::chrono::seconds(8)))
                return loggedPopup();
        }
        return std::nullopt;
    }
    // Reloads the page with Ctrl+R after a click on it until the unlisted image is asked for
    // again, as a user presses again when nothing happened.
    bool reload(QProcess& process, const FilteredSite& site)
    {
        const int before = site.requests("/unlisted.png");
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!xtestClick(m_page.box.center().x(), m_page.box.center().y()) || !strokes({{"r", "Control_L"}}))
                return false;
            if (waitFor(
                    process, [&] { return site.requests("/unlisted.png") > before; }, std::chrono::seconds(10)))
                return true;
        }
        return false;
    }

    QRect m_window;
    QRect m_area;
    ColourArea m_page;
};

TEST_F(BundleBlocker, TheFirstWindowInstallsThePackageAndItsRulesBlockTheListedHostOnly)
{
    FilteredSite site;
    QProcess process;
    open(process, site);
    if (HasFatalFailure())
        return;
    const fs::path extensions = m_root / "profile" / "Default" / "Plenix Extensions";
    EXPECT_TRUE(fs::exists(extensions / "uBlock Origin Lite" / "manifest.json"));
    EXPECT_TRUE(fs::exists(extensions / "uBlock Origin Lite" / "rules.json"));
    EXPECT_TRUE(fs::exists(extensions / ".ublock-origin-lite-default"));
    EXPECT_EQ(site.requests("/page"), 1);
    EXPECT_EQ(site.requests("/listed.png"), 0) << "the listed host never sees the request: " << site.targets();

    // Ctrl+Shift+E opens the package's popup under the frame's header with the page's count.
    const auto popup = showPopup(process, m_output.size());
    ASSERT_TRUE(popup.has_value()) << m_output.toStdString();
    EXPECT_EQ(popup->second, QStringLiteral("\"Plenix Filters\", \"1 request blocked on this page\""));
    EXPECT_TRUE(m_page.box.adjusted(-4, -4, 4, 4).contains(popup->first.topLeft()))
        << "the popup hangs from the top of the frame's page";
    QThread::msleep(300);
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-blocker-popup");
    EXPECT_TRUE(m_output.contains(QStringLiteral("The window performs \"webpage.blocker\" for its key")));
    ASSERT_TRUE(strokes({{"Escape"}}));
    stop(process);
}

TEST_F(BundleBlocker, EachDocumentCountsItsBlockedRequestsAfresh)
{
    FilteredSite site;
    QProcess process;
    open(process, site);
    if (HasFatalFailure())
        return;
    // After a reload the popup reads one again, not the two of both documents.
    ASSERT_TRUE(reload(process, site)) << site.targets() << m_output.toStdString();
    const auto popup = showPopup(process, m_output.size());
    ASSERT_TRUE(popup.has_value()) << m_output.toStdString();
    EXPECT_EQ(popup->second, QStringLiteral("\"Plenix Filters\", \"1 request blocked on this page\""));
    EXPECT_EQ(site.requests("/listed.png"), 0);
    ASSERT_TRUE(strokes({{"Escape"}}));
    stop(process);
}

TEST_F(BundleBlocker, ManageOpensThePanelWhoseSwitchLetsTheListedRequestThroughAfterAReload)
{
    FilteredSite site;
    QProcess process;
    open(process, site);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(site.requests("/listed.png"), 0);

    // "Manage Plenix Filters…" from the bar's Tab menu shows the panel on the installed package.
    ASSERT_TRUE(openTabMenu(process, m_window)) << m_output.toStdString();
    const QString listed = loggedBarMenu(m_output, QStringLiteral("Tab"));
    EXPECT_TRUE(listed.contains(QStringLiteral("\"Plenix Filters\", \"Manage Plenix Filters…\"")))
        << listed.toStdString();
    ASSERT_TRUE(highlightInBar(process, QStringLiteral("Tab"), QStringLiteral("Manage Plenix Filters…")))
        << m_output.toStdString();
    // Under load a late line of an earlier step can let the walk overshoot by one: Up brings it back.
    ASSERT_TRUE(settleHighlight(process, QStringLiteral("Tab"), QStringLiteral("Manage Plenix Filters…"),
        QStringLiteral("Camera and microphone…")))
        << m_output.toStdString();
    ASSERT_TRUE(strokes({{"Return"}}));
    const QString disable = QStringLiteral("Disable for this profile");
    std::optional<std::pair<QString, QRect>> panel;
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        panel = loggedPanel(disable);
        return panel && !panel->second.isEmpty();
        },
        std::chrono::seconds(20)))
        << m_output.toStdString();
    EXPECT_TRUE(panel->first.startsWith(QStringLiteral(
        "\"Plenix Filters\", \"Version 1.0 \u00B7 Publisher release\", \"Filtering is on for this profile.\"")))
        << panel->first.toStdString();
    QThread::msleep(300);
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-blocker-panel");

    // The switch turns filtering off and the panel goes; the reloaded page's request gets through.
    ASSERT_TRUE(xtestClick(panel->second.center().x(), panel->second.center().y()));
    const fs::path saved = m_root / "profile" / "Default" / "Extensions.json";
    EXPECT_TRUE(waitFor(
        process, [&] { return fileText(saved).contains("\"enabled\":false"); }, std::chrono::seconds(15)))
        << fileText(saved).toStdString() << m_output.toStdString();
    EXPECT_TRUE(waitFor(
        process, [&] { return colourArea(grabScreen(), m_area, teal).fillsBox(); }, std::chrono::seconds(10)))
        << "the panel has gone";
    ASSERT_TRUE(xtestClick(m_page.box.center().x(), m_page.box.center().y()));
    QThread::msleep(300);
    ASSERT_TRUE(strokes({{"r", "Control_L"}}));
    EXPECT_TRUE(waitFor(
        process, [&] { return site.requests("/listed.png") > 0; }, std::chrono::seconds(20)))
        << m_output.toStdString();
    EXPECT_EQ(site.requests("/page"), 2);
    stop(process);
}

} // namespace
} // namespace plenix::testing
