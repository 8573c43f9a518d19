#pragma once

// The bundle tests of a held link: one stored frame on a loopback page ("/page", blue) whose
// top-left corner is a green link to "/next", a page each test writes itself. The fixture opens
// the window on it, holds the link in focus mode until its preview shows, and clicks the
// preview's buttons by the places the host logs.

#include "BundleFocusEntry.h"

#include <atomic>
#include <functional>

namespace plenix::testing {

inline constexpr QRgb linkPageColour = qRgb(0, 0, 0xff);
inline constexpr QRgb linkColour = qRgb(0, 0xc0, 0);

// Presses the pointer on the green link in `area` and holds it until `opened` says the preview
// opened. Under load the page may still settle into place as the press comes; the user presses
// again, as a user would. False when no link shows or no press opened it.
inline bool holdLinkUntil(const QRect& area, const std::function<bool()>& opened)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A panel that just closed may still veil the page as it fades, and a page entering
        // focus mode still grows into place: the link is pressed where two screens show it whole.
        ColourArea link = colourArea(grabScreen(), area, linkColour);
        QRect before;
        for (int wait = 0; wait < 50 && !(link.fillsBox() && link.box == before); ++wait) {
            QThread::msleep(100);
            before = link.box;
            link = colourArea(grabScreen(), area, linkColour);
        }
        if (!link.fillsBox())
            return false;
        const QPoint grip = link.box.center();
        if (!xtestMove(grip.x(), grip.y()))
            return false;
        QThread::msleep(200);
        if (!xtestPointer(grip.x(), grip.y(), 1))
            return false;
        const bool done = opened();
        if (!xtestPointer(grip.x(), grip.y(), 0))
            return false;
        if (done)
            return true;
    }
    return false;
}

class BundleHeldLink : public BundleFocusEntry {
protected:
    // Serves the link page and, at "/next", a page with `nextHtml` as its whole document.
    void serve(QByteArray nextHtml)
    {
        m_site = std::make_unique<ThreadedSite>(
            [this, nextHtml](QTcpSocket* socket, const QByteArray& path, const QByteArray&) {
            if (path == "/page") {
                ++m_pageRequests;
                LoopbackHttp::respond(socket, "text/html",
                    "<html><head><title>Links</title></head><body style='margin:0;height:100vh;background:#0000ff'>"
                    "<a href='/next' style='position:absolute;left:0;top:0;width:160px;height:120px;display:block;"
                    "background:#00c000'></a></body></html>");
            } else if (path == "/next") {
                ++m_nextRequests;
                LoopbackHttp::respond(socket, "text/html", nextHtml);
            } else {
                LoopbackHttp::notFound(socket);
            }
        });
    }

    // Starts on the link page and waits until it shows in its frame, with its header logged.
    void openOnTheLinkPage(QProcess& process) { openWideFrame(process, m_site->url("/page"), "Links", linkColour); }

    // Holds the pointer pressed on the link until the `opening`th preview shows "/next" in
    // `nextColour`, over a third of the window.
    void holdTheLink(QProcess& process, int opening, QRgb nextColour)
    {
        ASSERT_TRUE(holdLinkUntil(m_area, [&] {
            return waitFor(
                process, [&] { return m_output.count("A held link opens its preview") == opening; },
                std::chrono::seconds(5));
        })) << m_output.toStdString();
        const QString ready = "The link preview shows " + QString::fromStdString(m_site->url("/next"));
        ASSERT_TRUE(waitFor(
            process, [&] { return m_output.count(ready) == opening; }, std::chrono::seconds(30)))
            << m_output.toStdString();
        ASSERT_TRUE(waitFor(process, [&] {
            return colourArea(grabScreen(), m_area, nextColour).box.width() > m_window.width() / 3;
        })) << m_output.toStdString();
        // The released press did not follow the link in the source page: it shows blue through
        // the panel's scrim, which darkens it a little.
        const QImage screen = grabScreen();
        const QRgb veiled = screen.pixel(m_area.left() + 40, m_area.bottom() - 30);
        EXPECT_TRUE(qBlue(veiled) > 150 && qRed(veiled) < 80 && qGreen(veiled) < 80) << std::hex << veiled;
        EXPECT_TRUE(colourArea(screen, m_area, veiled).box.width() > m_window.width() / 2);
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

} // namespace plenix::testing
