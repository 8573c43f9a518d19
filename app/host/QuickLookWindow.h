#pragma once

// The link preview joined to one live window: it watches the focus-mode page for held links,
// opens the window's preview for them, hosts the preview page over the window's content, hands
// Escape and the editing keys to the page and closes or keeps the preview when asked.

#include "app/host/QuickLookBrowsing.h"
#include "app/host/QuickLookPreview.h"
#include "app/library/observation/Observation.h"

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
    // The frame shown in focus mode, if any, and a way to hear when it changes.
    std::function<std::optional<library::FrameTarget>()> focusedWebpage;
    std::function<library::ObservationToken(std::function<void()>)> observeFocus;
    std::weak_ptr<library::PreviewKeeps> keeps;
    std::function<void(const std::string&)> notice;
    // The window's notices, which the panel shows above itself.
    bookmarks::BookmarkAdditionPresentation* feedback = nullptr;
    // The panel came up (true) or went.
    std::function<void(bool)> panelShown;
};

class QuickLookWindow final : public QObject, private QuickLookBridge, private QuickLookKeeper {
    Q_OBJECT
public:
    // Lives as long as `content`, over which the preview shows.
    static QuickLookWindow* attach(QWidget* content, std::shared_ptr<QuickLookBrowsing> browsing, QuickLookWindowServices services);
    ~QuickLookWindow() override;

    QuickLookBrowsing& browsing() const { return *m_browsing; }
    QuickLookPreview& panel() const { return *m_panel; }
    bool panelShown() const;
    // The Escape now arriving goes to the preview's page; otherwise the window dismisses the
    // preview with it.
    bool escapeToPage() const { return m_escapeToPage; }
    // A preview of the focus-mode page's fixture, without a link; false when none can open.
    bool canPreviewFixture() const { return m_watched.has_value() && !m_open; }
    void previewFixture();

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

    void watchFocus();
    void openFor(QRectF origin);
    void begin(std::optional<QRectF> origin);
    void ended(std::optional<KeptTab> kept);
    void update();
    void settled(bool shown);

    QPointer<QWidget> m_content;
    std::shared_ptr<QuickLookBrowsing> m_browsing;
    QuickLookWindowServices m_services;
    KeyStamps m_keys;
    library::ObservationToken m_focusWatch;
    std::optional<library::FrameTarget> m_watched;
    bool m_open = false;
    bool m_loggedReady = false;
    bool m_escapeToPage = false;

    QuickLookPresentation* m_presentation = nullptr;
    QuickLookPreview* m_panel = nullptr;
};

} // namespace plenix::host
