/*
 * Prepares the process for the GUI tests and implements the helpers they share. Main notes whether
 * DISPLAY is set, picks the Qt platform to match and sets the web engine's variables, all before
 * the application is made. Tests then ask onDisplay() and skip when there is no display.
 */
#include "ViewTestSupport.h"

#include "platform/MainThread.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace plenix::view::testing {

namespace {
// Written once by main before the tests run and only read after that.
bool displayPresent = false;
}

bool onDisplay()
{
    return displayPresent;
}

QRegion pixelsOf(const QImage& image, QRgb colour)
{
    QRegion region;
    // Rows are read as QRgb below, which holds only for a 32-bit format.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        int start = -1;
        // Runs one step past the last pixel so that a run touching the right edge is closed too;
        // the width is tested first, so that step reads no pixel. In a row 5 wide with pixels 3
        // and 4 matching, x = 5 adds a rectangle at 3 of width 2.
        for (int x = 0; x <= pixels.width(); ++x) {
            const bool inside = x < pixels.width() && near(row[x], colour);
            if (inside && start < 0)
                start = x;
            if (!inside && start >= 0) {
                region += QRect(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    return region;
}

void saveArtifact(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral(PLENIX_ARTIFACTS_DIR));
    image.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/%1.png").arg(name));
}

} // namespace plenix::view::testing

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    plenix::view::testing::displayPresent = std::getenv("DISPLAY") != nullptr;
    if (plenix::view::testing::displayPresent)
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    else
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The engine's sandbox refuses to start as root; users never run the tests as root.
    if (::geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    // The test display has no GPU; pages composite in software.
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    // Qt takes this attribute into account only if it is set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    plenix::platform::recordMainThread();
    return RUN_ALL_TESTS();
}
