#pragma once

// The bundle with a test download folder of its own, showing one wide frame of a loopback page
// that is one teal link.

#include "BundleCommandBar.h"
#include "BundleWideFrame.h"

namespace plenix::testing {

class BundleDownloadWindow : public BundleCommandBar {
protected:
    static constexpr QRgb teal = qRgb(0, 0x80, 0x80);

    // `more` is added to the bundle's environment.
    void open(QProcess& process, const std::string& address, const QList<std::pair<QString, QString>>& more = {})
    {
        m_downloads = m_root / "downloads";
        fs::create_directories(m_downloads);
        writeWideFrame(m_root / "library", address);
        QList<std::pair<QString, QString>> environment {{"PLENIX_TEST_MODE", "1"},
            {"PLENIX_TEST_DOWNLOAD_FOLDER", QString::fromStdString(m_downloads.string())},
            {"XDG_CACHE_HOME", QString::fromStdString((m_root / "cache").string())}};
        environment.append(more);
        start(process, environment);
        ASSERT_TRUE(logged(process, " with 1 frames")) << m_output.toStdString();
        const auto shown = waitForColour(process, teal);
        ASSERT_TRUE(shown) << m_output.toStdString();
        m_link = shown->box.center();
    }

    fs::path m_downloads;
    QPoint m_link;
};

} // namespace plenix::testing
