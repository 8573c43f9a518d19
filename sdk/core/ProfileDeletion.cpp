// Asking the framework to check or schedule the deletion of a stored profile.

#include "sdk/core/ChromiumRuntime.h"

#include "platform/MainThread.h"

#include <memory>

namespace plenix::sdk {
namespace {

// The pending reply of one call, handed to the framework as user data; the
// framework side owns it until the reply.
struct ProfileDeleteRequest {
    bool preflight;
    ChromiumCompletion<void> continuation;
    platform::Executor* mainExecutor;
};

// May run on any thread: it only hands the outcome to the main thread.
void profileDeleteCallback(void* userData, QVKProfileDeleteStatus status, const char* message)
{
    if (userData == nullptr)
        return;
    std::unique_ptr<ProfileDeleteRequest> request(static_cast<ProfileDeleteRequest*>(userData));
    const QVKProfileDeleteStatus success =
        request->preflight ? QVKProfileDeleteStatusPreflightPassed : QVKProfileDeleteStatusScheduled;
    std::expected<void, ChromiumError> outcome;
    if (status != success)
        outcome = std::unexpected(
            ChromiumError::operationFailed(message != nullptr ? message : "Chromium could not delete the profile."));
    request->mainExecutor->post([continuation = std::move(request->continuation), outcome] { continuation(outcome); });
}

} // namespace

void ChromiumRuntime::preflightProfileDeletion(std::string_view key, ChromiumCompletion<void> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_isReady || m_api.profile_deletion_preflight == nullptr)
        return completion(std::unexpected(ChromiumError::notReady()));
    profileDeletion(key, true, m_api.profile_deletion_preflight, std::move(completion));
}

void ChromiumRuntime::scheduleProfileDeletion(std::string_view key, ChromiumCompletion<void> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_isReady || m_api.schedule_profile_deletion == nullptr)
        return completion(std::unexpected(ChromiumError::notReady()));
    profileDeletion(key, false, m_api.schedule_profile_deletion, std::move(completion));
}

void ChromiumRuntime::profileDeletion(std::string_view key, bool preflight, ProfileDeletionInvoke invoke,
    ChromiumCompletion<void> completion)
{
    if (key.find('\0') != std::string_view::npos)
        return completion(
            std::unexpected(ChromiumError::operationFailed("Chromium profile keys cannot contain NUL bytes.")));
    const std::string text(key);
    auto request = std::make_unique<ProfileDeleteRequest>(
        ProfileDeleteRequest {preflight, std::move(completion), &m_mainExecutor});
    invoke(text.c_str(), request.release(), &profileDeleteCallback);
}

} // namespace plenix::sdk
