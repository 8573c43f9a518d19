#pragma once

// Loopback pages that ask for the camera as they load or when clicked, in the real bundle with
// the engine's fake capture devices, and the profile's camera and microphone rules file written
// and read by the test.

#include "BundleBarMenus.h"
#include "BundleWideFrame.h"

#include "support/XTestInput.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <fstream>
#include <functional>
#include <sstream>

namespace plenix::testing {

inline constexpr QRgb waiting = qRgb(0x80, 0x80, 0x80);
inline constexpr QRgb granted = qRgb(0, 0xc0, 0);
inline constexpr QRgb refused = qRgb(0xff, 0, 0);
inline constexpr QRgb failed = qRgb(0, 0, 0xff);

// Asks for the camera as soon as it loads: green with a live track, red when refused, blue on
// any other failure.
inline const QByteArray cameraPage = R"(<html><body style="margin:0;height:100vh;background:#808080"><script>
navigator.mediaDevices.getUserMedia({video: true}).then(stream => {
  document.body.style.background = stream.getVideoTracks()[0].readyState === "live" ? "#00c000" : "#0000ff";
}, error => {
  document.body.style.background = error.name === "NotAllowedError" ? "#ff0000" : "#0000ff";
});
</script></body></html>)";

// Orange until clicked; then asks for the camera: green with a live track, red when refused.
inline constexpr QRgb unasked = qRgb(0xc0, 0x80, 0);
inline const QByteArray clickCameraPage = R"(<html><body style="margin:0;height:100vh;background:#c08000"><script>
let asked = false;
document.addEventListener("mousedown", () => {
  if (asked) return;
  asked = true;
  navigator.mediaDevices.getUserMedia({video: true}).then(stream => {
    document.body.style.background = stream.getVideoTracks()[0].readyState === "live" ? "#00c000" : "#0000ff";
  }, error => {
    document.body.style.background = error.name === "NotAllowedError" ? "#ff0000" : "#0000ff";
  });
});
</script></body></html>)";

// The click page that also watches its camera: purple once the track has ended.
inline constexpr QRgb ended = qRgb(0x80, 0, 0x80);
inline const QByteArray watchedCameraPage =
    QByteArray(clickCameraPage)
        .replace("document.body.style.background = stream.getVideoTracks()[0].readyState === \"live\" ? \"#00c000\" : "
                 "\"#0000ff\";",
            "const track = stream.getVideoTracks()[0];\n"
            "    document.body.style.background = track.readyState === \"live\" ? \"#00c000\" : \"#0000ff\";\n"
            "    setInterval(() => { if (track.readyState === \"ended\") document.body.style.background = \"#800080\"; "
            "}, 100);");

inline const QString questionOpen = QStringLiteral("A camera or microphone question is open for ");

inline const char* rulesFileName = "Plenix Capture Permissions.json";

inline std::string readAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Where `output` last placed `what` ("<what> is at x,y wxh").
inline std::optional<QRect> loggedPlace(const QString& output, const QString& what)
{
    const QRegularExpression placed(QRegularExpression::escape(what) + R"re( is at (-?\d+),(-?\d+) (\d+)x(\d+))re");
    std::optional<QRect> found;
    for (auto match = placed.globalMatch(output); match.hasNext();) {
        const auto next = match.next();
        found = QRect(next.captured(1).toInt(), next.captured(2).toInt(), next.captured(3).toInt(),
            next.captured(4).toInt());
    }
    return found;
}

class BundleCamera : public BundleBarMenus {
protected:
    fs::path profile() const { return m_root / "profile" / "Default"; }
    void writeRules(const std::string& text) const
    {
        fs::create_directories(profile());
        std::ofstream(profile() / rulesFileName, std::ios::binary) << text;
    }
    // Starts the bundle with the engine's fake capture devices on the page, and answers the
    // colour the page settles on (after it left its waiting grey).
    QRgb cameraAnswer(QProcess& process, LoopbackPages& pages)
    {
        writeWideFrame(m_root / "library", pages.address("/camera"));
        start(process, {{"QTWEBENGINE_CHROMIUM_FLAGS", "--use-fake-device-for-media-stream"}});
        std::optional<QRect> shown;
        if (!waitFor(process, [&] { return (shown = browserWindow()).has_value(); }))
            return waiting;
        const QRect area = shown->intersected(application().primaryScreen()->geometry());
        QRgb answer = waiting;
        waitFor(
            process,
            [&] {
            const QImage screen = grabScreen();
            for (const QRgb colour : {granted, refused, failed})
                if (pageShows(screen, area, colour)) {
                    answer = colour;
                    m_screen = screen;
                    m_area = area;
                    return true;
                }
            return false;
            },
            std::chrono::seconds(40));
        return answer;
    }
    QRect m_area;

    // The page fills its frame body in `colour`, but where the window's camera notice, if one
    // was shown, hangs over it.
    bool pageShows(const QImage& screen, const QRect& area, QRgb colour) const
    {
        const auto seen = colourArea(screen, area, colour);
        auto notice = placeOf(QStringLiteral("The camera or microphone notice"));
        if (!notice || seen.box.isEmpty())
            return seen.fillsBox();
        // With the popover's frame around the notice, and only where the page is.
        const QRect over = notice->adjusted(-12, -12, 12, 12).intersected(seen.box);
        if (over.contains(seen.box))
            return false;
        QImage masked = screen.convertToFormat(QImage::Format_RGB32);
        for (int y = over.top(); y <= over.bottom(); ++y)
            for (int x = over.left(); x <= over.right(); ++x)
                masked.setPixel(x, y, colour);
        return colourArea(masked, area, colour).fillsBox();
    }

    struct Shown {
        QRect area;
        ColourArea page;
    };
    // The site of the pages, as "127.0.0.1:<port>".
    std::string m_site;

    // Starts the bundle on the page at "/camera", with `switches` in its environment, and waits
    // until it is drawn in `colour`.
    std::optional<Shown> open(QProcess& process, LoopbackPages& pages, QRgb colour = unasked,
        QList<std::pair<QString, QString>> switches = {})
    {
        m_site = pages.address("/");
        m_site = m_site.substr(m_site.find("//") + 2);
        m_site.pop_back();
        writeWideFrame(m_root / "library", pages.address("/camera"));
        switches.append(
            std::pair<QString, QString>("QTWEBENGINE_CHROMIUM_FLAGS", "--use-fake-device-for-media-stream"));
        start(process, switches);
        std::optional<QRect> window;
        if (!waitFor(process, [&] { return (window = browserWindow()).has_value(); }))
            return std::nullopt;
        Shown shown {window->intersected(application().primaryScreen()->geometry()), {}};
        if (!waitFor(
                process, [&] { return (shown.page = colourArea(grabScreen(), shown.area, colour)).fillsBox(); },
                std::chrono::seconds(40)))
            return std::nullopt;
        return shown;
    }

    // Chooses the frame at its header, then clicks the page until `until` holds (the first
    // click may only bring the frame into focus).
    bool clickPageUntil(QProcess& process, const Shown& shown, const std::function<bool()>& until)
    {
        xtestClick(headerBand(shown.page).x(), headerBand(shown.page).y());
        QElapsedTimer sinceClick;
        return waitFor(
            process,
            [&] {
            if (until())
                return true;
            if (!sinceClick.isValid() || sinceClick.elapsed() > 3000) {
                xtestClick(shown.page.box.center().x(), shown.page.box.center().y());
                sinceClick.restart();
            }
            return false;
            },
            std::chrono::seconds(30));
    }

    // Chooses the frame at its header, then runs the Tab menu's "Camera and microphone…"; the
    // menu lists the frame's items once the window has taken the frame as its current one.
    bool openSiteControls(QProcess& process, const Shown& shown)
    {
        const QString item = QStringLiteral("Camera and microphone\u2026");
        for (int attempt = 0; attempt < 3; ++attempt) {
            xtestClick(headerBand(shown.page).x(), headerBand(shown.page).y());
            if (!openTabMenu(process, shown.area))
                return false;
            if (!loggedBarMenu(m_output, QStringLiteral("Tab")).contains(item)) {
                strokes({{"Escape"}});
                strokes({{"Escape"}});
                continue;
            }
            return highlightInBar(process, QStringLiteral("Tab"), item)
                && settleHighlight(process, QStringLiteral("Tab"), item, QStringLiteral("Name and Size\u2026"))
                && strokes({{"Return"}});
        }
        return false;
    }

    // Where the window last logged `what`.
    std::optional<QRect> placeOf(const QString& what) const { return loggedPlace(m_output, what); }
    // The rules file without its white space.
    std::string rulesText() const
    {
        std::string text = readAll(profile() / rulesFileName);
        std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
        return text;
    }
};

} // namespace plenix::testing
