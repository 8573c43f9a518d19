#pragma once

#include "engine/windowless/PageBrowser.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QQuickWebEngineProfile;
class QQuickItem;
class QQuickWidget;
class QObject;

namespace plenix::engine::devhost {

// A windowed development page: a QML WebEngineView in a QQuickWidget. Its DevTools channel
// refuses every command until the host has a real one.
class QuickPage final : public windowless::PageBrowser {
public:
    struct Closing {
        // The engine agreed to close; the answer is whether the client took the view out itself.
        std::function<bool()> doClose;
        std::function<void()> beforeClose;
    };

    // Null, with `error` set, when QML could not make the view.
    static std::shared_ptr<QuickPage> create(QQuickWebEngineProfile& profile, const std::string& address,
        std::string& error);
    ~QuickPage() override;

    void setClosing(Closing closing) { m_closing = std::move(closing); }
    // The QML view, for its signals; null once closed.
    QQuickItem* item() const;

    windowless::DevToolsChannel& devTools() override;
    std::string mainFrameAddress() const override;
    void loadMainFrame(const std::string& address) override;
    void closeBrowser(windowless::CloseMode mode) override;
    void setAccessibilityEnabled(bool enabled) override;
    void showIn(QWidget& host) override;
    void removeFromHost() override;
    void reload() override;
    void goBack() override;
    void goForward() override;
    void stopLoad() override;

private:
    QuickPage() = default;
    void finishClose();

    std::unique_ptr<windowless::DevToolsChannel> m_channel;
    QPointer<QQuickWidget> m_widget;
    QPointer<QObject> m_view;
    Closing m_closing;
    bool m_closed = false;
};

} // namespace plenix::engine::devhost
