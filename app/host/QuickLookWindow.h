#pragma once

// The link preview joined to one live window: the window's content decides when it watches a
// page and when it opens (through `ContentQuickLook`); this hosts the preview page over the
// window's content, hands Escape and the editing keys to the page and closes or keeps the
// preview when asked.

#include "app/host/QuickLookBrowsing.h"
#include "app/library/observation/Observation.h"
#include "app/window/content/WindowQuickLook.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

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
    // The panel came up (true) or went.
    std::function<void(bool)> panelShown;
};

// The view that hosts the preview page: the page's unhandled keys come up to it.
class QuickLookHost final : public QWidget {
    Q_OBJECT
public:
    QuickLookHost(std::weak_ptr<QuickLookBrowsing> browsing, std::function<std::optional<double>(unsigned long)> stampOf,
                  QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class QuickLookWindow;
    void layoutPage();
    std::weak_ptr<QuickLookBrowsing> m_browsing;
    std::function<std::optional<double>(unsigned long)> m_stampOf;
};

class QuickLookWindow final : public QObject,
                              public window::content::ContentQuickLook,
                              private QuickLookBridge,
                              private QuickLookKeeper {
    Q_OBJECT
public:
    // Lives as long as `content`, over which the preview shows.
    static QuickLookWindow* attach(QWidget* content, std::shared_ptr<QuickLookBrowsing> browsing, QuickLookWindowServices services);
    ~QuickLookWindow() override;

    QuickLookBrowsing& browsing() const { return *m_browsing; }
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
    bool adoptPreview(const std::shared_ptr<PlenixChromiumPage>& page, std::uint64_t previewID, std::uint64_t sourcePage,
                      std::uint64_t document, const library::FrameTarget& into) override;
    // QuickLookKeeper
    std::optional<library::FrameTarget> focusedWebpage() const override;
    bool hasLibrary() const override;
    void keepPreview(const library::FrameTarget& from, const std::string& address, Transfer transfer, Kept completion) override;
    void inputNotice(const std::string& text) override;

    void ended(std::optional<host::KeptTab> kept);
    void update();
    void place();

    QPointer<QWidget> m_content;
    std::shared_ptr<QuickLookBrowsing> m_browsing;
    QuickLookWindowServices m_services;
    KeyStamps m_keys;
    Dismiss m_dismiss;
    bool m_open = false;
    bool m_loggedReady = false;
    bool m_escapeToPage = false;

    QWidget* m_panel = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_failure = nullptr;
    QPushButton* m_keep = nullptr;
    QPushButton* m_fullScreen = nullptr;
    QPushButton* m_close = nullptr;
    QuickLookHost* m_host = nullptr;
};

} // namespace plenix::host
