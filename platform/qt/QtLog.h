#pragma once

namespace plenix::platform {

// Routes every Log through QLoggingCategory, one category per subsystem and category pair
// named "subsystem.category", so QT_LOGGING_RULES can turn them on and off
// ("local.plenix.browser.Activity.debug=true" shows the activity signposts). Debug lines,
// and with them signposts, are off unless a rule enables them.
void installQtLogSink();

} // namespace plenix::platform
