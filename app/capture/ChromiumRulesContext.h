#pragma once

// The store's view of a runtime profile context, held weakly: once the context has gone the
// store's notices go nowhere.

#include "app/capture/CaptureSiteRules.h"

#include <memory>

namespace plenix::sdk {
class ChromiumContext;
} // namespace plenix::sdk

namespace plenix::capture {

std::shared_ptr<CaptureRulesContext> chromiumRulesContext(const std::shared_ptr<sdk::ChromiumContext>& context);

} // namespace plenix::capture
