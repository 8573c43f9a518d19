#pragma once

// The host's camera and microphone rules of one profile: the capture rules store, opened with
// the profile's rules file (or in memory for private windows), as the host and its windows use it.

#include "app/host/HostServices.h"

#include <memory>
#include <optional>
#include <string>

namespace plenix::capture {
class CaptureSiteRules;
} // namespace plenix::capture

namespace plenix::host {

class ProfileCaptureRules final : public CaptureSiteRules {
public:
    ProfileCaptureRules();
    ~ProfileCaptureRules() override;

    // An empty `file` opens the store in memory. A rules file that cannot be read never fails
    // the profile: the store opens without its rules and keeps the notice to show once.
    void open(const std::shared_ptr<sdk::ChromiumContext>& context, const std::filesystem::path& file,
        std::function<void(std::optional<std::string> error)> done) override;
    std::shared_ptr<HostTask> tail() const override;
    std::optional<CaptureSiteSettings> effective(const std::string& origin) const override;
    std::optional<std::string> openingNotice() const override { return *m_notice; }

    const std::shared_ptr<capture::CaptureSiteRules>& store() const { return m_store; }

private:
    std::shared_ptr<capture::CaptureSiteRules> m_store;
    // Shared with the opening's answer, which may come after this object went.
    std::shared_ptr<std::optional<std::string>> m_notice = std::make_shared<std::optional<std::string>>();
};

} // namespace plenix::host
