// The feedback popover end to end in the real bundle. In the test form reports go to an intake
// the test runs on 127.0.0.1: the button opens the popover, an address and a message are typed,
// a PNG the test put on the clipboard is pasted with Ctrl+V, "Send feedback" posts one report and
// the receipt shows; "Done" empties the form. Started as shipped, a send fails before any
// connection is made.

#include "BundleHostLog.h"
#include "BundleSession.h"

#include "app/services/LoopbackService.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>

namespace {

using namespace plenix::testing;
using plenix::services::testing::LoopbackService;
using plenix::services::testing::ReceivedRequest;
using Intake = plenix::services::testing::ThreadedLoopbackService;

const QRgb pageColour = qRgb(0x20, 0x40, 0xc0);

// Answers each report with a receipt naming it and its screenshots.
QByteArray receiptFor(const ReceivedRequest& request)
{
    const auto report = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
    nlohmann::json receipt {{"id", report.value("id", "")}, {"receivedAt", "2027-01-01T00:00:00.000Z"}};
    receipt["attachmentIds"] = nlohmann::json::array();
    if (report.contains("attachments"))
        for (const auto& attachment : report["attachments"])
            receipt["attachmentIds"].push_back(attachment.value("id", ""));
    const QByteArray body = QByteArray::fromStdString(receipt.dump());
    return "HTTP/1.1 201 Created\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

class BundleFeedback : public BundleWindow {
protected:
    void startWith(QProcess& process, const std::optional<QString>& intake)
    {
        auto environment = testBundleEnvironment(m_root);
        environment.insert("PLENIX_LIBRARY_PATH", QString::fromStdString((m_root / "library").string()));
        environment.insert("PLENIX_TELEMETRY_DIR", QString::fromStdString((m_root / "telemetry").string()));
        if (intake) {
            environment.insert("PLENIX_TEST_MODE", "1");
            environment.insert("PLENIX_TEST_FEEDBACK_URL", *intake);
        }
        // The page server needs the application, which the fixture's set-up makes.
        m_pages = std::make_unique<ColourPages>();
        plenix::host::testing::writeFramesShowing(m_root / "library", {m_pages->address(pageColour)});
        ASSERT_TRUE(startTestBundle(process, m_launcher, m_root, environment));
    }
    // A line of the host's log after `from` that matches, reading on meanwhile; the test's own
    // events run too, so the clipboard it owns answers the window.
    std::optional<QRegularExpressionMatch> logged(QProcess& process, const QString& pattern, qsizetype from,
        int seconds = 20)
    {
        const QRegularExpression expression(pattern);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (process.state() != QProcess::NotRunning && std::chrono::steady_clock::now() < deadline) {
            const auto match = expression.match(m_output.mid(from));
            if (match.hasMatch())
                return match;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            process.waitForReadyRead(50);
            m_output += QString::fromUtf8(process.readAll());
        }
        return std::nullopt;
    }
    qsizetype mark() const { return m_output.size(); }
    static QPoint point(const QRegularExpressionMatch& match, int first) { return capturedPoint(match, first); }

    // The board with its page, then the open popover's form: the point of each control.
    struct Form {
        QPoint button, email, message, send;
    };
    std::optional<Form> openForm(QProcess& process)
    {
        grabBoard(process, "feedback-e2e-board", 1);
        // The window may place the button before it has its final size: the last place inside it counts.
        const QRegularExpression closed("Feedback closed, ready, button at (\\d+),(\\d+)");
        std::optional<QPoint> placed;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (process.state() != QProcess::NotRunning && std::chrono::steady_clock::now() < deadline) {
            for (auto found = closed.globalMatch(m_output); found.hasNext();)
                placed = point(found.next(), 1);
            const auto window = browserWindow();
            if (placed && window && window->contains(*placed))
                break;
            placed.reset();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            process.waitForReadyRead(50);
            m_output += QString::fromUtf8(process.readAll());
        }
        EXPECT_TRUE(placed) << m_output.toStdString();
        if (!placed)
            return std::nullopt;
        const QPoint button = *placed;
        const QString open =
            "Feedback open, ready, button at \\d+,\\d+, email at (\\d+),(\\d+), message at (\\d+),(\\d+), "
            "send \"Send feedback\" disabled at (\\d+),(\\d+)";
        std::optional<QRegularExpressionMatch> form;
        // The first click may only give the window the display's focus.
        for (int attempt = 0; attempt < 3 && !form; ++attempt) {
            const qsizetype from = mark();
            EXPECT_TRUE(xtestClick(button.x(), button.y()));
            form = logged(process, open, from, 8);
        }
        EXPECT_TRUE(form) << m_output.toStdString();
        if (!form)
            return std::nullopt;
        return Form {button, point(*form, 1), point(*form, 3), point(*form, 5)};
    }
    // Types the address and the message; the send button is then enabled.
    QPoint fill(QProcess& process, const Form& form)
    {
        EXPECT_TRUE(xtestClick(form.email.x(), form.email.y()));
        EXPECT_TRUE(xtestType("me@example.com"));
        EXPECT_TRUE(xtestClick(form.message.x(), form.message.y()));
        const qsizetype from = mark();
        EXPECT_TRUE(xtestType("The board flickers."));
        const auto ready = logged(process, "send \"Send feedback\" at (\\d+),(\\d+)", from);
        EXPECT_TRUE(ready) << m_output.toStdString();
        return ready ? point(*ready, 1) : form.send;
    }
    // Waits until the dark plate of a primary button is drawn at `at` and the screen holds still,
    // then saves it.
    void saveScreenWithButtonAt(QProcess& process, QPoint at, const QString& name)
    {
        QImage last;
        auto since = std::chrono::steady_clock::now();
        EXPECT_TRUE(waitFor(
            process,
            [&] {
            const QImage screen = application().primaryScreen()->grabWindow(0).toImage();
            if (screen != last) {
                last = screen;
                since = std::chrono::steady_clock::now();
                return false;
            }
            return qGray(screen.pixel(at.x(), at.y() - 6)) < 90
                && std::chrono::steady_clock::now() - since > std::chrono::milliseconds(300);
            },
            std::chrono::seconds(15)))
            << "no primary button at " << at.x() << "," << at.y();
        saveScreen(name);
    }
    void saveScreen(const QString& name)
    {
        const auto window = browserWindow();
        const QImage screen = application().primaryScreen()->grabWindow(0).toImage();
        screen.copy(window ? window->adjusted(0, -windowMenuBarHeight, 0, 0) : screen.rect())
            .save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/%1.png").arg(name));
    }

    std::unique_ptr<ColourPages> m_pages;
};

TEST_F(BundleFeedback, APastedScreenshotIsSentAndTheReceiptShows)
{
    Intake intake;
    intake.setResponder(receiptFor);
    QProcess process;
    startWith(process, intake.url(QStringLiteral("/api/feedback")).toString());
    const auto form = openForm(process);
    ASSERT_TRUE(form.has_value());
    const QPoint send = fill(process, *form);

    // A PNG on the clipboard, pasted into the message.
    QImage shot(120, 80, QImage::Format_RGB32);
    shot.fill(qRgb(0xe0, 0x30, 0x30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    shot.save(&buffer, "PNG");
    auto* contents = new QMimeData;
    contents->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(contents);
    QCoreApplication::processEvents();
    qsizetype from = mark();
    ASSERT_TRUE(xtestChord("Control_L", "v"));
    ASSERT_TRUE(logged(process, "screenshots 1 \"Pasted screenshot 1\"", from)) << m_output.toStdString();
    saveScreen(QStringLiteral("feedback-e2e-form"));

    from = mark();
    ASSERT_TRUE(xtestClick(send.x(), send.y()));
    const auto receipt =
        logged(process, "Feedback open, sent, button at \\d+,\\d+, receipt \"([^\"]+)\", done at (\\d+),(\\d+)", from);
    ASSERT_TRUE(receipt) << m_output.toStdString();
    EXPECT_EQ(receipt->captured(1), QStringLiteral("We received your message and 1 screenshot."));
    saveScreenWithButtonAt(process, point(*receipt, 2), QStringLiteral("feedback-e2e-receipt"));

    const auto reports = intake.requests();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.front().path, "/api/feedback");
    const auto report = nlohmann::json::parse(reports.front().body.toStdString(), nullptr, false);
    EXPECT_EQ(report.value("email", ""), "me@example.com");
    EXPECT_EQ(report.value("message", ""), "The board flickers.");
    ASSERT_EQ(report["attachments"].size(), 1u);
    EXPECT_EQ(report["attachments"][0].value("name", ""), "Pasted screenshot 1");
    EXPECT_EQ(report["attachments"][0].value("contentType", ""), "image/png");

    // "Done" closes it; the next opening is an empty form.
    const QPoint done = point(*receipt, 2);
    from = mark();
    ASSERT_TRUE(xtestClick(done.x(), done.y()));
    ASSERT_TRUE(logged(process, "Feedback closed, sent", from)) << m_output.toStdString();
    from = mark();
    ASSERT_TRUE(xtestClick(form->button.x(), form->button.y()));
    ASSERT_TRUE(logged(process,
        "Feedback open, ready, .*send \"Send feedback\" disabled at \\d+,\\d+, screenshots 0, draft empty", from))
        << m_output.toStdString();
    stop(process);
}

TEST_F(BundleFeedback, AsShippedASendFailsBeforeAnyConnection)
{
    Intake intake;
    QProcess process;
    startWith(process, std::nullopt);
    const auto form = openForm(process);
    ASSERT_TRUE(form.has_value());
    const QPoint send = fill(process, *form);
    const qsizetype from = mark();
    ASSERT_TRUE(xtestClick(send.x(), send.y()));
    const auto failed = logged(process,
        "Feedback open, failed, .*send \"Retry\" at (\\d+),(\\d+).*failure \"Couldn’t send feedback\"", from);
    ASSERT_TRUE(failed) << m_output.toStdString();
    saveScreenWithButtonAt(process, point(*failed, 1), QStringLiteral("feedback-e2e-shipped-failure"));
    EXPECT_EQ(intake.connections(), 0);
    EXPECT_TRUE(intake.requests().isEmpty());
    stop(process);
}

} // namespace
