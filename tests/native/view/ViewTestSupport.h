#pragma once

// The GUI tests of the plenix view run on the X display of the test run, in one
// QApplication that shares GL contexts as the web engine needs.

#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QImage>
#include <QRegion>
#include <QRgb>
#include <QString>

#include <functional>

namespace plenix::view::testing {

// True when the tests run on a display (they skip otherwise).
bool onDisplay();

// Pumps the event loop until `done` holds or the deadline passes; the engine and the GL
// widgets paint from the event loop, so their results can only be waited for. The loop sleeps
// between looks: a spinning wait that grabs the window starves the engine's processes.
using plenix::testing::waitFor;

inline bool near(QRgb pixel, QRgb colour, int tolerance = 12)
{
    return std::abs(qRed(pixel) - qRed(colour)) <= tolerance && std::abs(qGreen(pixel) - qGreen(colour)) <= tolerance
        && std::abs(qBlue(pixel) - qBlue(colour)) <= tolerance;
}

// The pixels of `image` of `colour` as a region.
QRegion pixelsOf(const QImage& image, QRgb colour);

void saveArtifact(const QImage& image, const QString& name);

} // namespace plenix::view::testing
