#pragma once

// The recent-tab switcher's panel: a transparent backdrop over the whole window whose press
// dismisses, and a tray holding the strip of cards, one per tab of the running gesture. The
// panel reads the session; a click on a card only moves its highlight, and releasing Ctrl
// chooses. Main thread only.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include "app/plenixes/themes/ThemeResolver.h"
#include "app/uikit/ChromeScrollMask.h"
#include "app/window/switcher/TabSwitcherSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plenix::commandbar {
class Announcer;
class BrowserPanelPresentation;
} // namespace plenix::commandbar

namespace plenix::uikit {
class ChromeContentArtwork;
} // namespace plenix::uikit

namespace plenix::window::switcher {

// The name a card and the announcements give a tab: its title, with its plenix's name when
// another tab of `among` on another plenix has the same title.
QString accessibleName(const VisitedTab& tab, const std::vector<VisitedTab>& among);
// The tray's width for `cards` cards in a window `windowWidth` wide.
double trayWidth(double windowWidth, std::size_t cards);
// "tabSwitcher.card." and the frame's UUID in upper case.
QString cardIdentifier(const library::FrameIdentity& frame);

// Where the covers' pictures come from: the window's previews. None shows placeholders.
class TabSwitcherCovers {
public:
    virtual ~TabSwitcherCovers() = default;
    virtual bool previewReady(const library::FrameIdentity& frame) = 0;
    // Answers once, on the main thread; a null image for none.
    virtual void cachedCover(const VisitedTab& tab, std::function<void(QImage)> done) = 0;
};

// A tab's picture: read only while `reading`, kept until the tab's preview is renewed; the
// placeholder artwork without one.
class TabSwitcherCover final : public QWidget {
    Q_OBJECT
public:
    // What the card keys its cover by: a change of any makes a fresh cover.
    struct Key {
        library::ArtifactIdentity artifact;
        std::optional<std::string> address;
        std::optional<commandbar::CommandBarVisit::Document> document;
        static Key of(const VisitedTab& tab) { return {tab.frame.artifact, tab.frame.address, tab.document}; }
        friend bool operator==(const Key&, const Key&) = default;
    };
    static constexpr QSize pictureSize {184, 128};
    static constexpr double radius = 12;

    TabSwitcherCover(const VisitedTab& tab, const themes::ResolvedTheme& theme, TabSwitcherCovers* covers,
        QWidget* parent);
    // Re-reads readiness and starts a new read when it changed.
    void setReading(bool reading);
    void refresh();
    const QImage& image() const { return m_image; }
    bool showsPlaceholder() const { return m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restart(std::optional<bool> readiness);

    VisitedTab m_tab;
    themes::ResolvedTheme m_theme;
    TabSwitcherCovers* m_covers;
    bool m_reading = false;
    QImage m_image;
    // The task's identity: none while not reading, else the readiness it was started for.
    std::optional<std::optional<bool>> m_task;
    std::shared_ptr<int> m_taskToken;
};

// One tab of the strip: the cover area and the title line; the ring that marks the highlighted
// card lies outside it and is drawn by the strip.
class TabSwitcherCard final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize size {192, 168};
    static constexpr double coverHeight = 136;
    static constexpr double coverRadius = 16;

    TabSwitcherCard(const VisitedTab& tab, const themes::ResolvedTheme& theme, TabSwitcherCovers* covers,
        QWidget* parent);
    const VisitedTab& tab() const { return m_tab; }
    // A tab keeps its card; a new artifact, address or document gives it a fresh cover.
    void setTab(const VisitedTab& tab);
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    void setReading(bool reading);
    TabSwitcherCover* cover() const { return m_cover; }
    double ringWidth() const { return m_selected ? 3 : 1; }
    QColor ringColor() const;
    // The accessibility value, as in "2 of 3".
    QString position;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void makeCover();

    VisitedTab m_tab;
    themes::ResolvedTheme m_theme;
    TabSwitcherCovers* m_covers;
    bool m_selected = false;
    bool m_reading = false;
    TabSwitcherCover* m_cover = nullptr;
    uikit::ChromeContentArtwork* m_favicon = nullptr;
};

// The strip of cards, scrolled so that the highlighted card shows whole, faded at the edges
// beyond which cards are hidden.
class TabSwitcherRow final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int sidePadding = 19;
    static constexpr int pitch = 208;
    static constexpr int height = 198;

    TabSwitcherRow(const themes::ResolvedTheme& theme, TabSwitcherCovers* covers,
        std::function<void(const library::FrameIdentity&)> select, QWidget* parent);
    void setCards(const std::vector<VisitedTab>& cards);
    void setHighlighted(const std::optional<library::FrameIdentity>& highlighted);
    void setReading(bool reading);
    void setRowWidth(double width);
    const std::vector<TabSwitcherCard*>& cards() const { return m_cards; }
    uikit::ChromeScrollEdges edges() const { return m_edges; }
    TabSwitcherCard* card(const library::FrameIdentity& frame) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void reveal();
    void trackEdges();

    themes::ResolvedTheme m_theme;
    TabSwitcherCovers* m_covers;
    std::function<void(const library::FrameIdentity&)> m_select;
    QWidget* m_strip;
    std::vector<TabSwitcherCard*> m_cards;
    std::optional<library::FrameIdentity> m_highlighted;
    bool m_reading = false;
    double m_width = 0;
    uikit::ChromeScrollEdges m_edges;
    uikit::ChromeScrollMask* m_mask;
};

// The panel in the window's panel slot.
class TabSwitcherPreview final : public QWidget {
    Q_OBJECT
public:
    static constexpr int trayHeight = 198;
    static constexpr double trayRadius = 26;

    TabSwitcherPreview(commandbar::BrowserPanelPresentation& presentation, const themes::ResolvedTheme& theme,
        bool reduced, std::function<void()> dismiss, TabSwitcherSession& session, TabSwitcherCovers* covers,
        QWidget* parent);
    ~TabSwitcherPreview() override;

    QWidget* tray() const { return m_tray; }
    TabSwitcherRow* row() const { return m_row; }
    commandbar::Announcer& announcer() const { return *m_announcer; }
    // Opening or visible.
    bool shown() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void gestureChanged();
    void phaseChanged();
    void generationChanged();
    void layoutTray();
    void announce();

    commandbar::BrowserPanelPresentation& m_presentation;
    themes::ResolvedTheme m_theme;
    bool m_reduced;
    std::function<void()> m_dismiss;
    TabSwitcherSession& m_session;
    TabSwitcherCovers* m_covers;
    QWidget* m_tray;
    TabSwitcherRow* m_row = nullptr;
    int m_rowInvocation = -1;
    commandbar::Announcer* m_announcer;
    std::optional<library::FrameIdentity> m_announced;
    library::ObservationToken m_watch;
    std::shared_ptr<int> m_focusTask;
};

} // namespace plenix::window::switcher
