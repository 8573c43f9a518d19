#pragma once

// One stored frame on a loopback page whose top-left corner is a green link to a red page that
// counts in its title and asks before it is left; focus mode on it, a held press on the link
// until its preview shows ready, and clicks on the preview's buttons by their logged places.

#include "BundleFocusEntry.h"
#include "BundleWideFrame.h"
#include "StoredPlenix.h"

#include <atomic>

namespace plenix::testing {

constexpr QRgb pageColour = qRgb(0, 0, 0xff);
constexpr QRgb linkColour = qRgb(0, 0xc0, 0);
constexpr QRgb nextColour = qRgb(0xff, 0, 0);

class BundleLinkPage : public BundleFocusEntry {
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
        // The released press did not follow the link in the source page: it shows blue through
        // the panel's scrim, which darkens it a little.
        const QImage screen = grabScreen();
        save(screen, m_area, "bundle-link-preview-veiled");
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

    // Keeps the preview by one of its buttons: the page becomes a second stored frame, joined
    // to its source by the one connector.
    void keepWith(QProcess& process, const char* button)
    {
        ASSERT_TRUE(clickButton(button)) << m_output.toStdString();
        ASSERT_TRUE(waitFor(process, [&] { return m_output.contains("The link preview is kept as a frame"); }, std::chrono::seconds(15)))
            << m_output.toStdString();
        const fs::path library = m_root / "library";
        EXPECT_TRUE(waitFor(process, [&] { return storedFrames(library) == 2; })) << m_output.toStdString();
        EXPECT_EQ(storedText(library, "SELECT count(*) FROM frame_connectors"), "1");
        const std::string kept = storedText(library,
            "SELECT CAST(payload AS TEXT) FROM frames WHERE id IN (SELECT child FROM frame_connectors)");
        EXPECT_NE(kept.find(m_site->url("/next")), std::string::npos) << kept;
    }

    std::unique_ptr<ThreadedSite> m_site;
    std::atomic<int> m_pageRequests {0};
    std::atomic<int> m_nextRequests {0};
};

} // namespace plenix::testing
