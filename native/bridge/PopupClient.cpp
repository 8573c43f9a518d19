/*
 * Keeps a popup's client and page side alive until the engine lets go, then queues the release
 * callback; also turns a favicon download's status into an image or nothing.
 */
#include "native/bridge/PopupClient.h"

#include "native/bridge/PageClient.h"

namespace plenix::native::devhost {

// `main` is kept by reference and must outlive this object, whose destructor posts to it.
PopupClient::PopupClient(std::shared_ptr<PageClient> client, std::function<void()> released, platform::Executor& main,
    std::shared_ptr<PageClientHost> page)
    : m_client(std::move(client))
    , m_released(std::move(released))
    , m_main(main)
    , m_page(std::move(page))
{
}

PopupClient::~PopupClient()
{
    // Never into the bridge from inside the engine's call that dropped us.
    if (m_released)
        m_main.post([released = std::move(m_released)] { released(); });
}

PageClient* PopupClient::renderHandler() const
{
    return m_client->hasRenderHandler() ? m_client.get() : nullptr;
}

void FrameFaviconCallback::onDownloadImageFinished(std::int32_t status, const QImage& image) const
{
    if (!m_completion)
        return;
    // The image isn't checked: 304 passes on even a null one, while 404 gives nullopt.
    if (status <= 399)
        m_completion(image);
    else
        m_completion(std::nullopt);
}

} // namespace plenix::native::devhost
