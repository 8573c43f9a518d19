#pragma once

// The 36-point bar across the top of the window while a page is focused: the page's favicon
// and title, the address controls revealed by hover, keyboard focus in them, revealed window
// buttons or a running screen reader, then back, forward, "Return to Plenix", reload or stop and
// the frame's actions menu. While the page loads the title shimmers and a loading backdrop
// lies behind the bar. Main thread only.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QPointer>
#include <QWidget>

#include "app/plenixes/themes/ThemeResolver.h"
#include "app/uikit/ChromeButton.h"
#include "app/window/BrowserModel.h"
#include "app/window/WindowCommands.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QVariantAnimation;

namespace plenix::uikit {
class ChromeContentArtwork;
} // namespace plenix::uikit

namespace plenix::frames {

class FocusLoadingBackground;
class WebFrameShimmer;

// What the window content gives the header.
struct FocusedPageHeaderActions {
    std::function<void()> copyURL;
    std::function<void()> editLocation;
    std::function<void()> inspect;
    // The window's commands that show the bookmarks dock, the tab rail and the downloads, as
    // the window content publishes them; none where the window has no such command.
    std::function<std::optional<window::FrameNavigationAction>()> showBookmarks;
    std::function<std::optional<window::FrameNavigationAction>()> showTabs;
    std::function<std::optional<window::FrameNavigationAction>()> showDownloads;
    // For the actions menu's tidy item.
    std::function<bool()> allowsBranchEditing;
    std::function<void(const library::FrameIdentity& root)> tidyBranch;
    // The sharing badge of the focused frame, before back; none leaves its place empty.
    std::function<QWidget*(const library::FrameTarget& target, QWidget* parent)> captureControl;
};

// The title drawn into a picture whose alpha the shimmer band cuts into: a solid mask with the
// band's resting black at 0.288 taken out where it passes.
QImage shimmeredTitle(const QImage& title, const QImage& shimmer);

class FocusedPageHeader;

// The header's title button, whose accessible element offers the window's show commands.
class FocusTitleButton final : public uikit::ChromeButton {
    Q_OBJECT
public:
    FocusTitleButton(Configuration configuration, QWidget* label, FocusedPageHeader* header);
    FocusedPageHeader* header() const { return m_header; }

private:
    FocusedPageHeader* m_header;
};

class FocusedPageHeader final : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 36;

    FocusedPageHeader(window::BrowserModel& model, std::shared_ptr<window::FramePresentation> frame,
        themes::ResolvedTheme theme, bool reduced, FocusedPageHeaderActions actions, QWidget* parent = nullptr);
    ~FocusedPageHeader() override;

    const std::shared_ptr<window::FramePresentation>& frame() const { return m_frame; }
    void setTheme(themes::ResolvedTheme theme);
    void setReduced(bool reduced);
    // The width the revealed window buttons take at the leading edge; 0 while they are hidden.
    void setWindowControlsWidth(double width);
    // A screen reader is running: the address controls stay revealed.
    void setVoiceOver(bool running);

    bool revealed() const;
    bool loading() const;
    // Where the row's content begins now: 12 points past the window buttons' width.
    double contentLeading() const;
    FocusLoadingBackground* backdrop() const { return m_backdrop; }
    bool titleShimmers() const;
    QWidget* captureControl() const { return m_capture; }
    QLabel* plainTitle() const { return m_plainTitle; }
    uikit::ChromeButton* button(const QString& identifier) const;
    // What the title button offers assistive technologies: the show commands that exist and
    // are enabled, in order.
    std::vector<QString> accessibilityActions() const;
    void performAccessibilityAction(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    uikit::ChromeButton* iconButton(const QString& title, const QString& asset, const QString& identifier,
        const QString& help, std::function<void()> action);
    void navigate(window::WebNavigationAction action);
    void openActions();
    void refresh();
    void layoutRow();

    std::weak_ptr<window::BrowserModel> m_model;
    std::shared_ptr<window::FramePresentation> m_frame;
    themes::ResolvedTheme m_theme;
    bool m_reduced = false;
    FocusedPageHeaderActions m_actions;
    double m_windowControlsWidth = 0;
    double m_shownLeading = 0;
    bool m_voiceOver = false;
    bool m_hovering = false;
    QPointer<QVariantAnimation> m_leadingMotion;

    uikit::ChromeContentArtwork* m_favicon = nullptr;
    QLabel* m_plainTitle = nullptr;
    uikit::ChromeButton* m_copy = nullptr;
    FocusTitleButton* m_title = nullptr;
    QLabel* m_titleLabel = nullptr;
    uikit::ChromeButton* m_back = nullptr;
    uikit::ChromeButton* m_forward = nullptr;
    uikit::ChromeButton* m_return = nullptr;
    uikit::ChromeButton* m_load = nullptr;
    QWidget* m_divider = nullptr;
    uikit::ChromeButton* m_actionsButton = nullptr;
    QWidget* m_capture = nullptr;
    FocusLoadingBackground* m_backdrop = nullptr;
    WebFrameShimmer* m_shimmer = nullptr;
    std::vector<library::ObservationToken> m_observations;
    std::weak_ptr<library::FrameNavigationState> m_watchedNavigation;
    std::vector<library::ObservationToken> m_navigationObservations;
};

} // namespace plenix::frames
