#pragma once

// The host's log of the window's camera and microphone views, and the screen place of a view as
// its lines give it ("x,y wxh"), for the bundle's tests.

#include "platform/Log.h"

#include <QWidget>

#include <string>

namespace plenix::host {

inline const platform::Log& captureLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

inline std::string placeText(const QWidget& widget)
{
    const QRect r(widget.mapToGlobal(QPoint(0, 0)), widget.size());
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
        + std::to_string(r.height());
}

} // namespace plenix::host
