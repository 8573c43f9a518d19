#pragma once

// The real parts of a regular window: the window model over the native bridge and plenix view,
// shown through the browser window content. Subsystems this build does not have yet answer with
// their plain refusal (no download admitted, no dialog shown, no file chosen, no preview page),
// so the host behaves as it does when a part declines.

#include "app/host/MainPlenix.h"
#include "app/host/RegularWindowParts.h"
#include "app/private/PrivateProfileSession.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace plenix::host {

// The folder a profile keeps its capture data in, as the framework reports it.
std::optional<std::filesystem::path> captureDirectoryOf(const sdk::ChromiumContext& context);

// Makes the parts of every regular window of the process, over the regular profile's capture
// rules (a store of their own, unopened, when none are given); each window's bridge reports
// `privateContexts` (a count of their own when none is given).
std::shared_ptr<RegularWindowParts> makeBrowserWindowParts(std::shared_ptr<CaptureSiteRules> rules = nullptr,
    std::shared_ptr<incognito::PrivateContextCount> privateContexts = nullptr);

// The application host's neighbours over the real desktop and window parts.
HostNeighbours browserNeighbours();

} // namespace plenix::host
