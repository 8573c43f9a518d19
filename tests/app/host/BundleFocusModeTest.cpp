// Focus mode in the real bundle: one frame on a loopback page written by SQL; its header's
// "Enter Focus Mode" control clicked through XTest. The page tells the loopback server the
// size it lays itself out at; the focused page header's place comes from the host's log and
// the page's place from the screen.

#include "BundleFocusEntry.h"
#include "BundleWideFrame.h"

#include <QMutex>
#include <QRegularExpression>

namespace plenix::testing {
namespace {

constexpr QRgb teal = qRgb(0, 0x80, 0x80);

// A teal page at /page that reports innerWidth, innerHeight and devicePixelRatio to /size on
// load and on every resize; the reports are kept in arrival order.
class SizeReportingPage {
public:
    SizeReportingPage()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
            m_http =
                std::make_unique<LoopbackHttp>([this](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
                    if (path == "/page") {
                        LoopbackHttp::respond(socket, "text/html",
                            "<html><body style='margin:0;height:100vh;background:#008080'><script>"
                            "function report() { fetch('/size?' + innerWidth + 'x' + innerHeight + '@' + "
                            "devicePixelRatio); }"
                            "addEventListener('load', report); addEventListener('resize', report);"
                            "</script></body></html>");
                    } else if (path.startsWith("/size?")) {
                        {
                            QMutexLocker lock(&m_mutex);
                            m_reports.push_back(QString::fromLatin1(path.mid(6)));
                        }
                        LoopbackHttp::respond(socket, "text/plain", "ok");
                    } else {
                        LoopbackHttp::notFound(socket);
                    }
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~SizeReportingPage()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_http.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    std::string address() const { return m_http->url("/page"); }
    // The last size the page reported, none before its first report.
    std::optional<QSize> lastSize() const
    {
        QMutexLocker lock(&m_mutex);
        if (m_reports.isEmpty())
            return std::nullopt;
        const QStringList parts = m_reports.back().section(QLatin1Char('@'), 0, 0).split(QLatin1Char('x'));
        return parts.size() == 2 ? std::optional<QSize>(QSize(parts[0].toInt(), parts[1].toInt())) : std::nullopt;
    }
    QStringList reports() const
    {
        QMutexLocker lock(&m_mutex);
        return m_reports;
    }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<LoopbackHttp> m_http;
    mutable QMutex m_mutex;
    QStringList m_reports;
};

// Gives F18 a key code when the test display's keymap has none: the last code without symbols.
bool mapF18()
{
    return withXTest([](Display* display) {
        KeySym f18 = XStringToKeysym("F18");
        if (XKeysymToKeycode(display, f18) != 0)
            return true;
        int first = 0;
        int last = 0;
        XDisplayKeycodes(display, &first, &last);
        int perCode = 0;
        KeySym* symbols = XGetKeyboardMapping(display, KeyCode(first), last - first + 1, &perCode);
        KeyCode unused = 0;
        for (int code = last; code >= first && unused == 0; --code) {
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                empty = empty && symbols[(code - first) * perCode + i] == NoSymbol;
            if (empty)
                unused = KeyCode(code);
        }
        XFree(symbols);
        if (unused == 0)
            return false;
        XChangeKeyboardMapping(display, unused, 1, &f18, 1);
        return true;
    });
}

class BundleFocusMode : public BundleFocusEntry {
protected:
    // Starts the bundle on the page and waits until the page shows in its frame.
    void open(QProcess& process, SizeReportingPage& page) { openWideFrame(process, page.address(), "Focus", teal); }
    // Enters focus mode from the header and waits until the page fills the view below the
    // focused page header; that header's place on the screen.
    std::optional<QRect> enterFocusMode(QProcess& process, SizeReportingPage& page, QSize onBoard)
    {
        if (!clickEnterFocusMode(process))
            return std::nullopt;
        if (!waitFor(process, [&] {
                const auto header = loggedRect(m_output, "The focused page header is");
                return header && header->height() == 36;
            }))
            return std::nullopt;
        const QRect header = loggedRect(m_output, "The focused page header is")->translated(origin());
        const bool filled = waitFor(process, [&] {
            const ColourArea shown = colourArea(grabScreen(), m_area, teal);
            const auto size = page.lastSize();
            return shown.fillsBox() && shown.box.width() >= header.width() - 2 && size
                && size->width() > onBoard.width();
        });
        return filled ? std::optional<QRect>(header) : std::nullopt;
    }
    // The page's last reported devicePixelRatio, 0 before any report.
    static double lastRatio(const SizeReportingPage& page)
    {
        const QStringList reports = page.reports();
        return reports.isEmpty() ? 0 : reports.back().section(QLatin1Char('@'), 1, 1).toDouble();
    }
};

TEST_F(BundleFocusMode, EnterFocusModeFillsTheViewBelowTheHeaderAndShiftEscapeReturns)
{
    SizeReportingPage page;
    QProcess process;
    open(process, page);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor(process, [&] { return page.lastSize().has_value(); })) << m_output.toStdString();
    const QSize onBoard = *page.lastSize();

    // The header's control travels into focus mode: the focused page header is placed 36 high.
    ASSERT_TRUE(clickEnterFocusMode(process)) << m_output.toStdString();
    ASSERT_TRUE(waitFor(process, [&] {
        const auto header = loggedRect(m_output, "The focused page header is");
        return header && header->height() == 36;
    })) << m_output.toStdString();
    const QRect header = loggedRect(m_output, "The focused page header is")->translated(origin());

    // Once the travel lands, the page fills the view below the header and lays itself out at
    // that size: floor(w) × floor(h − 36).
    ColourArea shown;
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        shown = colourArea(grabScreen(), m_area, teal);
        const auto size = page.lastSize();
        return shown.fillsBox() && shown.box.width() >= header.width() - 2 && size && size->width() > onBoard.width()
            && std::abs(size->width() - shown.box.width()) <= 1 && std::abs(size->height() - shown.box.height()) <= 1;
        }))
        << m_output.toStdString() << " reports " << page.reports().join(' ').toStdString();
    EXPECT_NEAR(shown.box.top(), header.bottom() + 1, 1) << "the page starts below the header";
    EXPECT_EQ(page.lastSize()->width(), header.width()) << page.reports().join(' ').toStdString();
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-focus-mode-focused");

    // The pointer at the leading edge, where the rail stands centred in the height, reveals the
    // rail over the page; back in the page's middle it hides again.
    ASSERT_TRUE(xtestMove(shown.box.center().x(), shown.box.center().y()));
    QThread::msleep(200);
    // Under load a move can come while the bar still settles; the pointer moves again, as a
    // user's would, and every wait is bounded.
    const auto movedUntil = [&](QPoint at, const QString& line) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!xtestMove(at.x() + attempt * 3, at.y() + attempt * 3))
                return false;
            if (waitFor(
                    process, [&] { return m_output.contains(line); }, std::chrono::seconds(8)))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(
        movedUntil(QPoint(m_window.left() + 4, m_window.center().y()), "The tab rail is revealed in focus mode"))
        << m_output.toStdString();
    QThread::msleep(400);
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-focus-mode-rail");
    EXPECT_TRUE(movedUntil(shown.box.center(), "The tab rail is hidden in focus mode")) << m_output.toStdString();

    // Shift+Escape returns to the plenix: the header goes and the page is its frame's size again.
    ASSERT_TRUE(strokes({{"Escape", "Shift_L"}}));
    EXPECT_TRUE(waitFor(
        process, [&] { return m_output.contains("The focused page header is hidden"); }, std::chrono::seconds(20)))
        << m_output.toStdString();
    EXPECT_TRUE(waitFor(
        process,
        [&] {
        shown = colourArea(grabScreen(), m_area, teal);
        return shown.fillsBox() && shown.box.width() < header.width() / 2 && page.lastSize() == onBoard;
        }))
        << m_output.toStdString() << " reports " << page.reports().join(' ').toStdString();
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-focus-mode-returned");
    stop(process);
}

TEST_F(BundleFocusMode, TheTestPinchScriptZoomsTheFocusedPageThenPinchesBackToThePlenix)
{
    qputenv("PLENIX_TEST_MODE", "1");
    qputenv("PLENIX_TEST_PINCH_SEQUENCE", "begin,0.5,end|begin,-0.5,end");
    SizeReportingPage page;
    QProcess process;
    open(process, page);
    qunsetenv("PLENIX_TEST_MODE");
    qunsetenv("PLENIX_TEST_PINCH_SEQUENCE");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor(process, [&] { return page.lastSize().has_value(); })) << m_output.toStdString();
    const QSize onBoard = *page.lastSize();
    const double unzoomed = lastRatio(page);
    ASSERT_GT(unzoomed, 0);
    const std::optional<QRect> header = enterFocusMode(process, page, onBoard);
    ASSERT_TRUE(header) << m_output.toStdString() << " reports " << page.reports().join(' ').toStdString();

    // The first F18 pinches in over the page: the engine's pinch is the page's zoom.
    ASSERT_TRUE(xtestMove(header->center().x(), header->bottom() + 200));
    ASSERT_TRUE(mapF18());
    // The window learns of the new keymap before the key arrives.
    QThread::msleep(500);
    ASSERT_TRUE(strokes({{"F18"}}));
    EXPECT_TRUE(waitFor(
        process, [&] { return lastRatio(page) > unzoomed * 1.2; }, std::chrono::seconds(30)))
        << m_output.toStdString() << " reports " << page.reports().join(' ').toStdString();
    save(grabScreen(), m_area.adjusted(0, -windowMenuBarHeight, 0, 0), "bundle-focus-mode-pinched");

    // The second pinches out past the unzoomed scale: back to the plenix.
    ASSERT_TRUE(strokes({{"F18"}}));
    EXPECT_TRUE(waitFor(
        process, [&] { return m_output.contains("The focused page header is hidden"); }, std::chrono::seconds(30)))
        << m_output.toStdString() << " reports " << page.reports().join(' ').toStdString();
    EXPECT_TRUE(waitFor(
        process, [&] { return std::abs(lastRatio(page) - unzoomed) < 0.01; }, std::chrono::seconds(30)))
        << page.reports().join(' ').toStdString();
    stop(process);
}

} // namespace
} // namespace plenix::testing
