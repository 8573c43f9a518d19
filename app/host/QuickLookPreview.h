#pragma once

// The link preview panel over a browser window: a scrim that absorbs clicks, and the card that
// grows out of the held link — the identity row (favicon, title, domain), "Open in new Tab",
// "Full screen" and "Close", and the live page (or its failure, its exit picture or its loading
// layer). What it shows is a function of its presentation's phase and of the session; it never
// changes the phase itself except for the one reveal per generation. Main thread only.

// Qt's headers come first: moc reads the standard library's concepts header wrongly otherwise.
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "app/commandbar/panel/BrowserPanelPresentation.h"
#include "app/host/QuickLookBrowsing.h"
#include "app/host/QuickLookLayout.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace plenix::commandbar {
class Announcer;
}

namespace plenix::bookmarks {
class BookmarkAdditionPresentation;
class WindowFeedback;
} // namespace plenix::bookmarks

namespace plenix::uikit {
class ChromeButton;
}

namespace plenix::frames {
class FocusLoadingBackground;
}

namespace plenix::frames::zoom {
class WebFrameSurface;
}

namespace plenix::host {

// The phases of the window's quick look panel. Opening raises the generation at once; the
// reveal and the dismissal change the phase inside an animation of the chrome's motion.
class QuickLookPresentation final : public QObject {
    Q_OBJECT
public:
    using Motion = commandbar::PanelAnimator::Motion;
    explicit QuickLookPresentation(std::shared_ptr<commandbar::PanelAnimator> animator, QObject* parent = nullptr);

    QuickLookPhase phase() const { return m_phase; }
    std::int64_t generation() const { return m_generation; }
    // While `phaseChanged` is told: the motion that carries the change; none for one at once.
    const std::optional<Motion>& phaseMotion() const { return m_motion; }

    void open();
    // Opening becomes visible: by the quick look's own motion, or by emphasis when reduced.
    void reveal(bool reduced);
    // Closing, then hidden once its motion is over; `ended` runs then, unless a new opening came.
    void dismiss(bool reduced, std::function<void()> ended);

signals:
    void phaseChanged();
    void generationChanged();

private:
    void setPhase(QuickLookPhase phase, std::optional<Motion> motion);

    std::shared_ptr<commandbar::PanelAnimator> m_animator;
    QuickLookPhase m_phase = QuickLookPhase::hidden;
    std::optional<Motion> m_motion;
    std::int64_t m_generation = 0;
};

// The view that hosts the preview page: the page's unhandled keys come up to it.
class QuickLookHost final : public QWidget {
    Q_OBJECT
public:
    QuickLookHost(std::weak_ptr<QuickLookBrowsing> browsing,
        std::function<std::optional<double>(unsigned long)> stampOf, QWidget* parent);
    void layoutPage();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::weak_ptr<QuickLookBrowsing> m_browsing;
    std::function<std::optional<double>(unsigned long)> m_stampOf;
};

// "Quick Look, <title>, <domain>": the separator stays for an empty domain.
QString quickLookAnnouncement(const std::string& title, const std::string& domain);
// The identity row's accessible label: the title, and ", <domain>" only with a domain.
QString quickLookIdentityLabel(const std::string& title, const std::string& domain);

// What covers the page area, by the first rule that applies.
enum class QuickLookCover { failure, exitImage, loading, none };
QuickLookCover quickLookCover(bool failed, bool exitImage, bool ready);

class QuickLookPreview final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> dismiss;
        std::function<void()> openInNewTab;
        std::function<void()> fullScreen;
    };

    // Lies over the whole of `parent`, which offers it its area.
    QuickLookPreview(std::shared_ptr<QuickLookBrowsing> browsing, QuickLookPresentation& presentation, Actions actions,
        std::function<std::optional<double>(unsigned long)> stampOf, QWidget* parent);
    ~QuickLookPreview() override;

    // The session changed: its flags, its page or its texts.
    void refresh();
    // The window's notices, drawn above the panel; the model outlives the panel.
    void setFeedback(bookmarks::BookmarkAdditionPresentation* feedback);
    bookmarks::WindowFeedback* feedback() const { return m_feedback; }

    QuickLookLayout layout() const;
    // What is drawn now, between two phases while an animation runs.
    const QuickLookAppearance& appearance() const { return m_shown; }
    bool animating() const;
    bool reduced() const;
    QuickLookCover cover() const { return m_cover; }

    QuickLookHost* host() const { return m_host; }
    QWidget* card() const { return m_card; }
    uikit::ChromeButton* button(const QString& identifier) const;
    QWidget* identity() const { return m_identity; }
    commandbar::Announcer* announcer() const { return m_announcer; }
    // Told once the card rests at full size in the centre, and once it has gone.
    std::function<void(bool)> settled;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void phaseChanged();
    void startReveal();
    void placeCard();
    void showAppearance();
    void mountExitImage();
    themes::ResolvedTheme theme() const;

    std::shared_ptr<QuickLookBrowsing> m_browsing;
    QPointer<QuickLookPresentation> m_presentation;
    Actions m_actions;
    QuickLookAppearance m_shown;
    QuickLookAppearance m_from;
    QuickLookAppearance m_to;
    QVariantAnimation* m_motion = nullptr;
    // The card as a picture, drawn scaled and faded while it is not at rest at full size.
    QPixmap m_snapshot;
    bool m_settled = false;
    QuickLookCover m_cover = QuickLookCover::loading;
    const void* m_mountedExit = nullptr;
    std::shared_ptr<PlenixChromiumPage> m_watchedPage;
    std::uint64_t m_pageObserver = 0;
    bool m_refreshQueued = false;

    QWidget* m_card = nullptr;
    frames::zoom::WebFrameSurface* m_identitySurface = nullptr;
    QWidget* m_identity = nullptr;
    frames::FocusLoadingBackground* m_identityLoading = nullptr;
    frames::zoom::WebFrameSurface* m_actionsSurface = nullptr;
    QWidget* m_actionsRow = nullptr;
    uikit::ChromeButton* m_open = nullptr;
    uikit::ChromeButton* m_fullScreen = nullptr;
    uikit::ChromeButton* m_close = nullptr;
    QWidget* m_divider = nullptr;
    frames::zoom::WebFrameSurface* m_pageSurface = nullptr;
    QWidget* m_pageFrame = nullptr;
    QuickLookHost* m_host = nullptr;
    QWidget* m_coverView = nullptr;
    frames::FocusLoadingBackground* m_pageLoading = nullptr;
    commandbar::Announcer* m_announcer = nullptr;
    bookmarks::WindowFeedback* m_feedback = nullptr;
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};

} // namespace plenix::host
