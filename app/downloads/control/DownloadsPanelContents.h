#pragma once

// The inside of the downloads panel: the search field over the download folder, a divider, the
// row naming a folder the user chose, the rows of the window's transfers and the folder's files,
// and the status block of a folder that is loading, empty, unmatched or unavailable. It sizes
// the folder area from the window height, freezes it while a search runs, holds the rows still
// while one is pressed, keeps the keyboard selection within the results and announces result
// counts once they stay put for 0.3 s. Without a shelf it holds only the field and the divider.
// Main thread only.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/downloads/control/DownloadsPanelRules.h"
#include "app/downloads/control/DownloadsPresentation.h"
#include "app/downloads/files/DownloadFileValues.h"
#include "app/downloads/panel/DownloadRowSnapshot.h"
#include "app/library/observation/Observation.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace plenix::uikit {
class ChromeActionButton;
class ChromeSpringAnimation;
class ChromeTextField;
} // namespace plenix::uikit

namespace plenix::downloads {

class DownloadRows;
class DownloadShelf;

class DownloadsPanelContents : public QWidget {
    Q_OBJECT
public:
    static constexpr double padding = 4;
    static constexpr double spacing = 6;
    static constexpr std::chrono::milliseconds announcementDelay {300};

    struct Callbacks {
        std::function<void(const SavedDownloadFile&)> openFile;
        std::function<void(const SavedDownloadFile&)> reveal;
        // "Choose folder…" and "Change…".
        std::function<void()> chooseFolder;
        std::function<void(const QString&)> announce;
        // Whether a screen reader listens.
        std::function<bool()> voiceOver;
    };

    DownloadsPanelContents(DownloadsPresentation& presentation, DownloadShelf* shelf, themes::ResolvedTheme theme,
        bool reduced, Callbacks callbacks, QWidget* parent = nullptr);
    ~DownloadsPanelContents() override;

    void setWindowHeight(double height);
    void setTheme(const themes::ResolvedTheme& theme);
    void setReduced(bool reduced);

    // The panel opened or closed: the selection, the held rows and the frozen height go.
    void reset();
    // Down (+1) and Up (−1) across the search results; true when the key was used.
    bool moveResult(int step);
    void focusSearch();
    // The field's clear action.
    void clearSearch();

    uikit::ChromeTextField* searchField() const { return m_search; }
    DownloadRows* rows() const { return m_rows; }
    QWidget* statusBlock() const;
    QLabel* locationLabel() const { return m_location; }
    uikit::ChromeActionButton* changeButton() const { return m_change; }
    uikit::ChromeActionButton* chooseButton() const;

    DownloadsStatusBlock status() const { return m_statusKind; }
    std::optional<double> searchHeight() const { return m_searchHeight; }
    std::optional<platform::Uuid> selectedResult() const;
    // The folder area as laid out now.
    const DownloadsFolderHeights& heights() const { return m_heights; }
    double folderHeight() const;
    // The text the next announcement will say, while its wait runs.
    const std::optional<std::string>& announcement() const { return m_announcement; }

    QSize sizeHint() const override;

signals:
    // The contents' height changed: the panel is to be laid out again.
    void contentChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const DownloadRowSnapshot& displayed() const;
    bool searching() const;
    double contentHeight() const;
    void queryChanged();
    void folderChanged();
    void validateSelection();
    void refreshLocation();
    void refreshStatus();
    void refreshAnnouncement();
    void relayout();
    void moveViewport();
    uikit::ChromeActionButton* folderButton(const QString& title, const QString& identifier, QWidget* parent);

    DownloadsPresentation& m_presentation;
    DownloadShelf* m_shelf;
    themes::ResolvedTheme m_theme;
    bool m_reduced;
    Callbacks m_callbacks;
    double m_windowHeight = 0;

    uikit::ChromeTextField* m_search;
    QWidget* m_divider;
    QWidget* m_locationRow = nullptr;
    QLabel* m_location = nullptr;
    uikit::ChromeActionButton* m_change = nullptr;
    QWidget* m_viewport = nullptr;
    DownloadRows* m_rows = nullptr;
    QPointer<QWidget> m_status;
    QPointer<uikit::ChromeActionButton> m_choose;
    DownloadsStatusBlock m_statusKind = DownloadsStatusBlock::none;
    bool m_statusMatches = false;

    std::optional<double> m_searchHeight;
    std::optional<DownloadRowSnapshot> m_heldRows;
    DownloadsFolderHeights m_heights;
    // The folder area's height as drawn now; below 0 until first laid out.
    double m_shownViewport = -1;
    QPointer<uikit::ChromeSpringAnimation> m_viewportMotion;
    std::string m_shownQuery;
    std::optional<std::string> m_announcement;
    QTimer m_announcementWait;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::downloads
