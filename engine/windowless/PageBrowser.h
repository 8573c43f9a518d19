#pragma once

#include "engine/windowless/DevToolsChannel.h"

class QWidget;

namespace plenix::engine::windowless {

enum class CloseMode {
    // The page's unload handlers may still keep it.
    polite,
    forced,
};

// The engine's browser of one development page, as its page client drives it.
class PageBrowser : public WindowlessBrowser {
public:
    ~PageBrowser() override;

    // Asks the engine to close the browser; the client hears of it through its close handlers.
    virtual void closeBrowser(CloseMode mode) = 0;
    virtual void setAccessibilityEnabled(bool enabled) = 0;
    // Windowed pages: the engine's view fills `host` and follows its size.
    virtual void showIn(QWidget& host) = 0;
    virtual void removeFromHost() = 0;
    // Asks the engine to paint the view again.
    virtual void invalidate() { }
    // A hidden page is not rendered; a resumed one is shown again.
    virtual void setHidden(bool) { }
    // The main frame's reload, history steps and stop.
    virtual void reload() { }
    virtual void goBack() { }
    virtual void goForward() { }
    virtual void stopLoad() { }
};

} // namespace plenix::engine::windowless
