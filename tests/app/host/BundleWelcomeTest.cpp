// The alpha welcome through the real launcher: in the test form a profile without the sign-up
// marker opens "Plenix Browser", the typed address goes to a sign-up service on 127.0.0.1, and
// after the receipt the launcher starts again into the browser; with the marker, or as shipped,
// the browser starts at once and nothing is sent.
#include "BundleSession.h"

#include "app/services/LoopbackService.h"
#include "support/XTestInput.h"

#include <QRegularExpression>

#include <fstream>

namespace {

using namespace plenix::testing;
using plenix::services::testing::ThreadedLoopbackService;

QByteArray accepted()
{
    const QByteArray body = R"({"accepted":true})";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

// The viewable top-level window of that name, from the display's own list.
std::optional<QRect> namedWindow(const QString& name)
{
    QProcess list;
    list.start("xwininfo", {"-root", "-children"});
    list.waitForFinished(10000);
    const QRegularExpression line(R"re(^\s+(0x[0-9a-f]+) "([^"]*)".*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s)re");
    for (const QString& row : QString::fromUtf8(list.readAllStandardOutput()).split('\n')) {
        const auto match = line.match(row);
        if (!match.hasMatch() || match.captured(2) != name)
            continue;
        QProcess info;
        info.start("xwininfo", {"-id", match.captured(1)});
        info.waitForFinished(10000);
        if (QString::fromUtf8(info.readAllStandardOutput()).contains("IsViewable"))
            return QRect(match.captured(5).toInt(), match.captured(6).toInt(), match.captured(3).toInt(),
                match.captured(4).toInt());
    }
    return std::nullopt;
}

class BundleWelcome : public BundleWindow {
protected:
    void startWith(QProcess& process, const std::optional<QUrl>& signup)
    {
        auto environment = testBundleEnvironment(m_root);
        environment.insert("PLENIX_LIBRARY_PATH", QString::fromStdString((m_root / "library").string()));
        environment.insert("PLENIX_TELEMETRY_DIR", QString::fromStdString((m_root / "telemetry").string()));
        environment.insert("PLENIX_TEST_MODE", "1");
        if (signup)
            environment.insert("PLENIX_TEST_ALPHA_SIGNUP_URL", signup->toString());
        ASSERT_TRUE(startTestBundle(process, m_launcher, m_root, environment));
    }
    fs::path marker() const { return m_root / "profile" / "Plenix Alpha Signup v1"; }
    bool browserStarted() const { return m_output.contains("The application host started"); }
};

TEST_F(BundleWelcome, ASignupInTheWelcomeStartsTheBrowserWithTheSameArguments)
{
    ThreadedLoopbackService service;
    service.setResponse(accepted());
    QProcess process;
    startWith(process, service.url(QStringLiteral("/exec")));

    std::optional<QRect> welcome;
    ASSERT_TRUE(waitFor(process, [&] { return (welcome = namedWindow("Plenix Browser")).has_value(); }))
        << m_output.toStdString();
    EXPECT_FALSE(browserStarted());
    QImage shown;
    ASSERT_TRUE(waitFor(process, [&] {
        shown = application().primaryScreen()->grabWindow(0).toImage().copy(*welcome);
        // The dialog's title is drawn: dark text on the light dialog.
        int dark = 0;
        for (int x = 0; x < shown.width(); ++x)
            dark += qGray(shown.pixel(x, 26)) < 100 ? 1 : 0;
        return dark > 20;
    }));
    shown.save(PLENIX_ARTIFACTS_DIR "/bundle-welcome.png");

    // The address field: click it, type with blanks around, and Return.
    const QPoint field(welcome->x() + welcome->width() / 2, welcome->y() + 182);
    ASSERT_TRUE(xtestClick(field.x(), field.y()));
    ASSERT_TRUE(xtestType(" Me@Example.com "));
    ASSERT_TRUE(xtestKeys({"Return"}));
    ASSERT_TRUE(waitFor(
        process, [&] { return !service.requests().isEmpty(); }, std::chrono::seconds(30)))
        << m_output.toStdString();
    EXPECT_EQ(service.requests().front().body, R"({"email":"Me@Example.com"})");

    // The receipt writes the marker and the launcher, started again, starts the browser.
    ASSERT_TRUE(waitFor(process, [&] { return browserStarted(); })) << m_output.toStdString();
    EXPECT_TRUE(fs::is_regular_file(marker()));
    EXPECT_EQ(fs::file_size(marker()), 0u);
    EXPECT_TRUE(fs::exists(m_root / "profile")) << "the same --user-data-dir";
    EXPECT_FALSE(namedWindow("Plenix Browser").has_value()) << "the welcome is gone";
    grabBoard(process, "bundle-welcome-browser", 0);
    EXPECT_EQ(service.requests().size(), 1);
    stop(process);
}

TEST_F(BundleWelcome, QuittingTheWelcomeStartsNothing)
{
    ThreadedLoopbackService service;
    QProcess process;
    startWith(process, service.url(QStringLiteral("/exec")));
    std::optional<QRect> welcome;
    ASSERT_TRUE(waitFor(process, [&] { return (welcome = namedWindow("Plenix Browser")).has_value(); }))
        << m_output.toStdString();
    // "Quit" is the first action, left of "Join the alpha", in the dialog's bottom row.
    const QPoint quit(welcome->x() + welcome->width() - 156, welcome->y() + welcome->height() - 32);
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        (void)xtestClick(quit.x(), quit.y());
        return process.waitForFinished(1000);
        },
        std::chrono::seconds(30)))
        << m_output.toStdString();
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_FALSE(browserStarted());
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(BundleWelcome, WithTheMarkerOrAsShippedTheBrowserStartsAndNothingIsSent)
{
    ThreadedLoopbackService service;
    for (const bool signedUp : {true, false}) {
        SCOPED_TRACE(signedUp ? "signed up" : "as shipped");
        m_output.clear();
        fs::create_directories(m_root / "profile");
        if (signedUp)
            std::ofstream(marker()).close();
        QProcess process;
        startWith(process, signedUp ? std::optional(service.url(QStringLiteral("/exec"))) : std::nullopt);
        grabBoard(process, signedUp ? "bundle-welcome-signed-up" : "bundle-welcome-shipped", 0);
        EXPECT_FALSE(namedWindow("Plenix Browser").has_value());
        stop(process);
        EXPECT_TRUE(service.requests().isEmpty());
        fs::remove(marker());
    }
}

} // namespace
