#pragma once

// The link preview joined to one live window: the window's content decides when it watches a
// page and when it opens (through `ContentQuickLook`); this hosts the preview page over the
// window's content, hands Escape and the editing keys to the page and closes or keeps the
// preview when asked.

#include "app/host/QuickLookBrowsing.h"
#include "app/host/QuickLookPreview.h"
#include "app/library/observation/Observation.h"
#include "app/window/content/WindowQuickLook.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace plenix::native {
class BrowserBridge;
}

namespace plenix::library {
class PreviewKeeps;
}

namespace plenix::host {

// What the window gives its preview.
struct QuickLookWindowServices {
    native::BrowserBridge* bridge = nullptr;
    // The frame shown in focus mode, if any.
    std::function<std::optional<library::FrameTarget>()> focusedWebpage;
    std::weak_ptr<library::PreviewKeeps> keeps;
    std::function<void(const std::string&)> notice;
    // The window's notices, which the panel shows above itself.
    bookmarks::BookmarkAdditionPresentation* feedback = nullptr;
    // The panel came up (true) or went.
    std::function<void(bool)> panelShown;
    // A private window's preview: its page's address and title never reach the log.
    bool privateWindow = false;
};

class QuickLookWindow final : public QObject,
                              public window::content::ContentQuickLook,
                              private QuickLookBridge,
                              private QuickLookKeeper {
    Q_OBJECT
public:
    // Lives as long as `content`, over which the preview shows.
    static QuickLookWindow* attach(QWidget* content, std::shared_ptr<QuickLookBrowsing> browsing,
        QuickLookWindowServices services);
    ~QuickLookWindow() override;

    QuickLookBrowsing& browsing() const { return *m_browsing; }
    QuickLookPreview& panel() const { return *m_panel; }
    bool panelShown() const;
    // The Escape now arriving goes to the preview's page; otherwise the window dismisses the
    // preview with it.
    bool escapeToPage() const { return m_escapeToPage; }

    // ContentQuickLook
    bool hasPage() const override { return m_browsing->adapter() != nullptr; }
    void watch(const std::optional<library::FrameTarget>& source, std::function<void(QRectF)> open) override;
    void open(const library::FrameTarget& source, const std::optional<QRectF>& origin, Dismiss dismiss) override;
    void close() override { m_browsing->close(); }
    void retire() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QuickLookWindow(QWidget* content, std::shared_ptr<QuickLookBrowsing> browsing, QuickLookWindowServices services);

    // QuickLookBridge
    std::shared_ptr<PlenixChromiumPage> activePage(const library::FrameTarget& target) const override;
    std::uint64_t documentGeneration(std::uint64_t pageID) const override;
    std::int64_t reservePreview(std::uint64_t& id) override;
    void releasePreview(std::uint64_t id) override;
    bool adoptPreview(const std::shared_ptr<PlenixChromiumPage>& page, std::uint64_t previewID,
        std::uint64_t sourcePage, std::uint64_t document, const library::FrameTarget& into) override;
    // QuickLookKeeper
    std::optional<library::FrameTarget> focusedWebpage() const override;
    bool hasLibrary() const override;
    void keepPreview(const library::FrameTarget& from, const std::string& address, Transfer transfer,
        Kept completion) override;
    void inputNotice(const std::string& text) override;

    void begin(const library::FrameTarget& source, std::optional<QRectF> origin);
    void ended(std::optional<host::KeptTab> kept);
    // Hides the panel; `ended` runs the preview's end and the window's dismissal once it is hidden.
    void dismissPanel(bool ended);
    void update();
    void settled(bool shown);

    QPointer<QWidget> m_content;
    std::shared_ptr<QuickLookBrowsing> m_browsing;
    QuickLookWindowServices m_services;
    KeyStamps m_keys;
    Dismiss m_dismiss;
    // What runs once the panel is hidden after the preview ended.
    std::function<void()> m_afterPanel;
    bool m_open = false;
    bool m_loggedReady = false;
    bool m_escapeToPage = false;

    QuickLookPresentation* m_presentation = nullptr;
    QuickLookPreview* m_panel = nullptr;
};

} // namespace plenix::host
