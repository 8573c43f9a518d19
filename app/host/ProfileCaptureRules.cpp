/*
 * Adapts the shared capture rules store to the host's interface: opening, saving and lookups go to
 * the store, and its answers come back as host types.
 */
#include "app/host/ProfileCaptureRules.h"

#include "app/capture/CaptureSiteRules.h"
#include "app/capture/ChromiumRulesContext.h"
#include "platform/Log.h"
#include "platform/qt/MainQueue.h"

namespace plenix::host {

namespace {

const platform::Log& rulesLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

CaptureSetting settingOf(capture::CaptureRule rule)
{
    switch (rule) {
    case capture::CaptureRule::ask:
        return CaptureSetting::ask;
    case capture::CaptureRule::allow:
        return CaptureSetting::allow;
    case capture::CaptureRule::block:
        return CaptureSetting::block;
    }
    // Reached only by a value outside the three enumerators, which then asks instead of granting
    // or refusing.
    return CaptureSetting::ask;
}

} // namespace

ProfileCaptureRules::ProfileCaptureRules()
    : m_store(std::make_shared<capture::CaptureSiteRules>(platform::MainQueue::executor()))
{
}

ProfileCaptureRules::~ProfileCaptureRules() = default;

void ProfileCaptureRules::open(const std::shared_ptr<sdk::ChromiumContext>& context, const std::filesystem::path& file,
    std::function<void(std::optional<std::string> error)> done)
{
    auto fileURL = file.empty() ? std::nullopt : std::optional(file);
    // The answer holds the notice slot itself and not this object, so it can still write there
    // after the object is destroyed.
    m_store->open(capture::chromiumRulesContext(context), std::move(fileURL),
        [told = m_notice, file, done = std::move(done)](std::optional<capture::CaptureRulesNotice> notice) {
        if (notice) {
            *told = capture::noticeText(*notice);
            rulesLog().debug("The capture rules file " + file.string() + " could not be read: " + **told);
        }
        // Success is reported even after a notice, so an unreadable file does not stop the
        // opening.
        done(std::nullopt);
    });
}

std::shared_ptr<HostTask> ProfileCaptureRules::tail() const
{
    const auto& save = m_store->tail();
    // Null means that there is no save to wait for.
    if (!save)
        return nullptr;
    auto task = std::make_shared<HostTask>();
    // The task completes whether the save succeeded or not; it marks the end of the wait, not the
    // result.
    save->whenDone([task](bool) { task->complete(); });
    return task;
}

std::optional<CaptureSiteSettings> ProfileCaptureRules::effective(const std::string& origin) const
{
    const auto& rules = m_store->effective();
    // An origin without an entry gives nullopt, which differs from an entry whose rules are both
    // ask.
    const auto found = rules.find(origin);
    if (found == rules.end())
        return std::nullopt;
    return CaptureSiteSettings {settingOf(found->second.camera), settingOf(found->second.microphone)};
}

} // namespace plenix::host
