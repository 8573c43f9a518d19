#pragma once

// A loopback page that asks for the camera as it loads, in the real bundle with the engine's
// fake capture devices, and the profile's camera and microphone rules file written by the test.

#include "BundleCommandBar.h"
#include "BundleWideFrame.h"

#include <fstream>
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

inline const char* rulesFileName = "Plenix Capture Permissions.json";

inline std::string readAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class BundleCamera : public BundleCommandBar {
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
        waitFor(process, [&] {
            const QImage screen = grabScreen();
            for (const QRgb colour : {granted, refused, failed})
                if (colourArea(screen, area, colour).fillsBox()) {
                    answer = colour;
                    m_screen = screen;
                    m_area = area;
                    return true;
                }
            return false;
        }, std::chrono::seconds(40));
        return answer;
    }
    QRect m_area;
};

} // namespace plenix::testing
