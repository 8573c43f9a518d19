#pragma once

#include <filesystem>
#include <memory>

namespace plenix::engine::windowless {

// How long a development profile lives. Stored nowhere: the numbers are the window model's.
enum class ProfileLifetime : long long {
    // A throw-away folder, deleted at shutdown.
    disposable = 0,
    // A kept folder.
    persistent = 1,
    // The folder holds only the root; websites get an off-the-record session.
    session = 2,
};

// What the website session of the host is made from.
struct WebsiteProfileRequest {
    std::filesystem::path root;
    ProfileLifetime lifetime = ProfileLifetime::disposable;
    // The engine keeps its stored secrets in a basic store instead of the user's keyring.
    bool mockKeychain = false;
};

// The website session every page of the host shares; dropping it releases the engine's profile.
class WebsiteSession {
public:
    virtual ~WebsiteSession();
};

// The engine the development runtime starts. The real one lives in the development executable
// (QtWebEngine Quick); tests hand in their own.
class RuntimeEngine {
public:
    virtual ~RuntimeEngine();

    // Whether the engine's helper process is where the engine looks for it.
    [[nodiscard]] virtual bool helperProcessPresent() const = 0;
    // Null when the engine refused the session.
    [[nodiscard]] virtual std::unique_ptr<WebsiteSession> createWebsiteSession(
        const WebsiteProfileRequest& request) = 0;
};

} // namespace plenix::engine::windowless
