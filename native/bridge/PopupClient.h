#pragma once

#include "platform/Executor.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>

namespace plenix::native::devhost {

class PageClient;
class PageClientHost;

// What the engine holds for a popup a page opened: it reaches the child page's own client, and
// when the engine lets it go the bridge hears of it on the main queue, after the engine's call
// returned, so a popup whose browser never came is cleaned up.
class PopupClient final {
public:
    // `released` runs on `main` once this goes; `page` is the child's page side, kept as long as the
    // engine keeps this.
    PopupClient(std::shared_ptr<PageClient> client, std::function<void()> released, platform::Executor& main,
        std::shared_ptr<PageClientHost> page = nullptr);
    ~PopupClient();

    PopupClient(const PopupClient&) = delete;
    PopupClient& operator=(const PopupClient&) = delete;

    // Every handler of the popup is its page's client.
    PageClient& client() const { return *m_client; }
    // Only plenix pages draw off screen; a windowed popup gets no render handler.
    PageClient* renderHandler() const;

private:
    std::shared_ptr<PageClient> m_client;
    std::function<void()> m_released;
    platform::Executor& m_main;
    std::shared_ptr<PageClientHost> m_page;
};

// The answer to a page's favicon download: the image, or nothing for an HTTP error.
class FrameFaviconCallback final {
public:
    using Completion = std::function<void(std::optional<QImage> image)>;

    explicit FrameFaviconCallback(Completion completion)
        : m_completion(std::move(completion))
    {
    }

    // Status 0 (no HTTP, as for data: addresses) and negative codes count as success.
    void onDownloadImageFinished(std::int32_t status, const QImage& image) const;

private:
    Completion m_completion;
};

} // namespace plenix::native::devhost
