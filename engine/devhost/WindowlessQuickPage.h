#pragma once

#include "engine/devhost/PageInput.h"
#include "engine/devhost/QuickPage.h"
#include "engine/windowless/PageBrowser.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QEvent;
class QKeyEvent;
class QQuickItem;
class QQuickWebEngineProfile;

namespace plenix::engine::devhost {

// A windowless development page: a QML WebEngineView in a QQuickWindow of its own that nobody
// shows, rendered by QQuickRenderControl into a texture of a context shared with every other
// (the application shares its contexts, so the plenix view can draw the texture). Input reaches it
// only as events handed in. With the engine's DevTools port the page's channel is the real one:
// the page loads its marker first and `address` once the channel found its target.
class WindowlessQuickPage final : public windowless::PageBrowser,
                                  public PageInputSink,
                                  public std::enable_shared_from_this<WindowlessQuickPage> {
public:
    // Null, with `error` set, when QML or GL could not make the page.
    static std::shared_ptr<WindowlessQuickPage> create(QQuickWebEngineProfile& profile, QSize size,
        const std::string& address, std::string& error, std::optional<std::uint16_t> devToolsPort = std::nullopt);
    ~WindowlessQuickPage() override;

    // The client's close handlers, run when the browser is closed; none leaves the close to the caller.
    void setClosing(QuickPage::Closing closing);
    // Runs after each frame was rendered into the texture.
    std::function<void()> frameRendered;

    // The GL texture holding the page's last frame, in the shared contexts.
    unsigned texture() const;
    QSize size() const;
    void resize(QSize size);
    // The last frame read back.
    QImage grab();
    // The QML view, for its signals; null once closed.
    QQuickItem* item() const;
    // Mouse, wheel and key events in page coordinates.
    void sendInput(QEvent& event);
    // Keys go to the page's focused element once the page has the focus.
    void sendKey(QKeyEvent& event);
    void focus();

    void sendMouseClick(const EngineMouseEvent& event, EngineButton button, bool up, int clickCount) override;
    void sendMouseMove(const EngineMouseEvent& event, bool leave) override;
    void sendMouseWheel(const EngineMouseEvent& event, int deltaX, int deltaY) override;
    void sendCaptureLost() override;

    windowless::DevToolsChannel& devTools() override;
    std::string mainFrameAddress() const override;
    void loadMainFrame(const std::string& address) override;
    void closeBrowser(windowless::CloseMode mode) override;
    void setAccessibilityEnabled(bool) override { }
    void invalidate() override;
    void setHidden(bool hidden) override;
    // Windowless pages are drawn by the plenix view, never placed in a host.
    void showIn(QWidget&) override { }
    void removeFromHost() override { }
    void reload() override;
    void goBack() override;
    void goForward() override;
    void stopLoad() override;

private:
    struct Parts;
    WindowlessQuickPage();
    void render();
    void loadOnceSettled(const std::string& address);

    std::unique_ptr<Parts> m_parts;
};

} // namespace plenix::engine::devhost
