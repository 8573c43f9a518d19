/*
 * Builds the function the bridge calls to make a page from a session, a client and an address. A
 * client with a render handler gets a windowless page whose frames are passed on to it; otherwise
 * the page is windowed. In both cases the closing callbacks are set first, then a QuickSignals
 * parented to the QML item starts feeding the client. The callbacks hold the client weakly, so a
 * page does not keep its client alive.
 */
#include "engine/devhost/QuickPageMaker.h"

#include "engine/devhost/QuickEngine.h"
#include "engine/devhost/QuickPage.h"
#include "engine/devhost/QuickSignals.h"
#include "engine/devhost/WindowlessQuickPage.h"
#include "native/bridge/PageClient.h"

#include <QQuickItem>

namespace plenix::engine::devhost {

namespace {

// Before the plenix view gives the page its size the page renders at the bridge's first frame.
constexpr QSize unsizedPage(1280, 800);

// Both sides must be positive, or the whole rectangle is dropped: 800 by 0 gives 1280 by 800, not
// 800 by 800.
QSize pageSize(native::devhost::PageClient& client)
{
    const auto rect = client.viewRect();
    return rect.width > 0 && rect.height > 0 ? QSize(rect.width, rect.height) : unsizedPage;
}

// The engine's close reaches the client's close handlers.
QuickPage::Closing closingOf(const std::weak_ptr<native::devhost::PageClient>& weak)
{
    // With the client gone the answer is false, meaning nobody took the view out.
    return {[weak] {
        const auto owner = weak.lock();
        return owner && owner->doClose();
            },
        [weak] {
        if (const auto owner = weak.lock())
            owner->onBeforeClose();
    }};
}

} // namespace

native::EnginePageMaker quickPageMaker(std::optional<std::uint16_t> devToolsPort)
{
    return
        [devToolsPort](windowless::WebsiteSession& session, const std::shared_ptr<native::devhost::PageClient>& client,
            const std::string& address, std::string& error) -> std::shared_ptr<windowless::PageBrowser> {
            QQuickWebEngineProfile* profile = profileOf(&session);
            if (!profile || !client) {
                error = "the website session is not the development engine's";
                return nullptr;
            }
            const std::weak_ptr<native::devhost::PageClient> weak = client;
            // Asked anew at each use, so a changed factor is picked up. A missing client or a
            // factor of 0 gives 1.0.
            auto scale = [weak] {
                const auto owner = weak.lock();
                const float factor = owner ? owner->deviceScaleFactor() : 0.0f;
                return factor > 0 ? double(factor) : 1.0;
            };
            if (client->hasRenderHandler()) {
                auto page = WindowlessQuickPage::create(*profile, pageSize(*client), address, error, devToolsPort);
                if (!page)
                    return nullptr;
                // A plain pointer, because the callback is stored in the page itself: a shared one
                // would be a cycle that keeps the page alive.
                WindowlessQuickPage* made = page.get();
                page->frameRendered = [weak, made] {
                    if (const auto owner = weak.lock()) {
                        const QSize size = made->size();
                        owner->onAcceleratedPaint(native::PaintElement::view,
                            {made->texture(), size.width(), size.height()});
                    }
                };
                page->setClosing(closingOf(weak));
                // The signals go with the view.
                (new QuickSignals(client, scale, page->item()))->watch(*page->item(), *profile);
                return page;
            }
            auto page = QuickPage::create(*profile, address, error);
            if (!page)
                return nullptr;
            page->setClosing(closingOf(weak));
            (new QuickSignals(client, scale, page->item()))->watch(*page->item(), *profile);
            return page;
        };
}

} // namespace plenix::engine::devhost
