#pragma once

#include "native/bridge/BridgeSettings.h"

#include <memory>
#include <optional>
#include <string>

namespace plenix::engine::windowless {
class PageBrowser;
}

namespace plenix::platform {
class Executor;
}

namespace plenix::native {

class BridgePageClientHost;
class BrowserHostView;
class BrowserPage;
class BrowserRuntime;

namespace devhost {
class PageClient;
}

// A bridge page's engine browser: the development page client that hears the engine on the
// page's behalf, and the browser the runtime's engine made for it. Main thread only.
class EnginePage {
public:
    // Null, with `error` said, when the runtime makes no pages or the engine refused this one.
    // `hostView` holds a windowed page's view; none for a plenix page.
    [[nodiscard]] static std::unique_ptr<EnginePage> open(std::weak_ptr<BrowserPage> page, BrowserRuntime& runtime,
        BrowserHostView* hostView, platform::Executor& main, bool remoteProbe, const std::string& address,
        std::string& error);
    ~EnginePage();

    EnginePage(const EnginePage&) = delete;
    EnginePage& operator=(const EnginePage&) = delete;

    const std::shared_ptr<devhost::PageClient>& client() const { return m_client; }
    // Hands the made browser to the client, which reports the page created (and may close it).
    void start();
    // The engine still has the browser: neither closed nor gone.
    bool hasBrowser() const;
    // The browser while the engine has not begun closing it; else none.
    engine::windowless::PageBrowser* browser() const;
    // The page's own navigation, counted once by the client.
    void load(const std::string& address);
    // The main frame's address; none without a browser or before the first commit.
    std::optional<std::string> address() const;
    // A polite close; the client completes the page's close once the engine closed the browser.
    void close();

private:
    EnginePage(std::shared_ptr<BridgePageClientHost> host, std::shared_ptr<devhost::PageClient> client,
        std::shared_ptr<engine::windowless::PageBrowser> browser);

    std::shared_ptr<BridgePageClientHost> m_host;
    std::shared_ptr<devhost::PageClient> m_client;
    std::shared_ptr<engine::windowless::PageBrowser> m_made;
};

} // namespace plenix::native
