#pragma once

// The downloads control of a regular window: the downloads button near the bottom-left corner of
// the window content, the panel that opens 10 points above it, and the layer the tile of a
// downloaded file flies through into the button. It lays them out from the window's size, slides
// them in from and out past the left edge (fades them in place under reduced motion), opens and
// closes the panel with its focus hand-offs, moves the keyboard selection across search results
// and lets the user choose the download folder. Without a shelf the panel holds only its search
// field. Main thread only.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QObject>
#include <QPointer>
#include <QRect>

#include "app/downloads/control/DownloadsPanelContents.h"
#include "app/downloads/control/DownloadsPanelRules.h"
#include "app/downloads/control/DownloadsPresentation.h"
#include "app/library/observation/Observation.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QGraphicsOpacityEffect;
class QMenu;
class QVariantAnimation;
class QWidget;

namespace plenix::uikit {
class UtilityPopover;
}

namespace plenix::downloads {

class DownloadFileFlight;
class DownloadShelf;
class DownloadsButton;

class DownloadsControl : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const SavedDownloadFile&)> openFile;
        std::function<void(const SavedDownloadFile&)> reveal;
        // Shows the text as a notice in the window's feedback island.
        std::function<void(const std::string&)> notice;
        std::function<void(const QString&)> announce;
        std::function<bool()> voiceOver;
    };

    // The views go into `content`, the window content over the plenix area.
    DownloadsControl(DownloadsPresentation& presentation, DownloadShelf* shelf, themes::ResolvedTheme theme,
        bool reduced, Callbacks callbacks, QWidget* content);
    ~DownloadsControl() override;

    void setTheme(const themes::ResolvedTheme& theme);
    void setReduced(bool reduced);
    // The content's size and mode; a change drops a flight under way.
    void place(QSize window, bool onPlenix, bool tabsVisible);
    // Downloads are enabled: the command bar and the tab switcher are not in use.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    // The window moved, was minimised or resized: a flight's ends are stale.
    void windowChanged();
    // The window became key: the folder is read again.
    void becameKey();
    // Presents the folder chooser over the window.
    void chooseFolder();

    DownloadsButton* button() const;
    uikit::UtilityPopover* popover() const;
    DownloadsPanelContents* contents() const;
    DownloadFileFlight* flight() const;
    QFileDialog* folderChooser() const;
    QMenu* contextMenu() const;

    const DownloadsReceiverLayout& layout() const { return m_layout; }
    bool visible() const { return m_visible; }
    bool mounted() const { return m_mounted; }
    // Where the slide or fade is now: 0 hidden, 1 shown.
    double shown() const { return m_shown; }
    // The horizontal offset the button and panel have now.
    double offset() const;
    std::int64_t transitions() const { return m_transition; }
    // The running show or hide, for tests to drive by time; null when still.
    QVariantAnimation* motion() const;

signals:
    // The button or the panel moved or changed size.
    void placed();
    void folderChooserShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showOrHide();
    void arrange();
    void phaseChanged();
    void setOpen(bool open);
    void retireReceipt(bool animated = true);
    void folderChosen(std::optional<std::filesystem::path> folder);

    DownloadsPresentation& m_presentation;
    DownloadShelf* m_shelf;
    themes::ResolvedTheme m_theme;
    bool m_reduced;
    Callbacks m_callbacks;
    QPointer<QWidget> m_content;
    QPointer<DownloadsButton> m_button;
    QPointer<uikit::UtilityPopover> m_popover;
    QPointer<DownloadFileFlight> m_flight;
    QPointer<QFileDialog> m_chooser;
    QPointer<QMenu> m_menu;
    QPointer<QGraphicsOpacityEffect> m_buttonFade;
    QPointer<QGraphicsOpacityEffect> m_surfaceFade;

    DownloadsReceiverLayout m_layout;
    bool m_placed = false;
    bool m_tabsVisible = false;
    bool m_enabled = true;
    bool m_visible = false;
    // The receiver starts shown and mounted: the first placing only hides it when it is not to show.
    bool m_mounted = true;
    bool m_open = false;
    double m_shown = 1;
    std::int64_t m_transition = 0;
    QPointer<QVariantAnimation> m_motion;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::downloads
