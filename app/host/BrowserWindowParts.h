#pragma once

// The real parts of a regular window: the window model over the native bridge and plenix view,
// shown through the browser window content. Subsystems this build does not have yet answer with
// their plain refusal (no download admitted, no dialog shown, no file chosen, no preview page),
// so the host behaves as it does when a part declines.

#include "app/host/MainPlenix.h"
#include "app/host/RegularWindowParts.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace plenix::host {

// Camera and microphone rules that keep no file: every site is asked each time.
class SessionCaptureRules final : public CaptureSiteRules {
public:
    void open(const std::shared_ptr<sdk::ChromiumContext>&, const std::filesystem::path&,
              std::function<void(std::optional<std::string> error)> done) override
    {
        done(std::nullopt);
    }
    std::shared_ptr<HostTask> tail() const override { return nullptr; }
    std::optional<CaptureSiteSettings> effective(const std::string&) const override { return std::nullopt; }
};

// The folder a profile keeps its capture data in, as the framework reports it.
std::optional<std::filesystem::path> captureDirectoryOf(const sdk::ChromiumContext& context);

// Makes the parts of every regular window of the process.
std::shared_ptr<RegularWindowParts> makeBrowserWindowParts();

// The application host's neighbours over the real desktop and window parts.
HostNeighbours browserNeighbours();

} // namespace plenix::host
