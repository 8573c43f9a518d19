#pragma once

// The command bar on screen over a browser window: a full-window layer that closes the bar when
// clicked, and in its middle the panel with the input, the rows area, the error line and the
// footer. It owns no model: it reads and drives the window's panel presentation and the session
// that shows, and hands a chosen intent up through `submit`. Main thread only.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "app/commandbar/panel/BrowserPanelPresentation.h"
#include "app/commandbar/panel/CommandBarResultArtwork.h"
#include "app/library/observation/Observation.h"
#include "app/uikit/ThemeQt.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace plenix::uikit {
class ChromeActionButton;
class ChromeSurfaceView;
class ChromeTextField;
} // namespace plenix::uikit

namespace plenix::commandbar {

class CommandBarPreview;
class CommandBarRows;

// Speaks short texts to assistive technologies. Qt has no announcement call, so the text goes
// on a hidden label that raises an alert; what was said is kept for whoever asks.
class Announcer final : public QLabel {
    Q_OBJECT
public:
    explicit Announcer(QWidget* parent);
    // Nothing is said while no assistive technology listens.
    void announce(const QString& text);
    const std::vector<QString>& announced() const { return m_announced; }
    // Whether a screen reader listens; the accessibility bridge's state unless told otherwise.
    void setListening(std::function<bool()> listening) { m_listening = std::move(listening); }

private:
    std::vector<QString> m_announced;
    std::function<bool()> m_listening;
};

// The Return-key glyph of the footer's key cap, drawn as a template in one colour.
class ReturnKeyCap final : public QWidget {
    Q_OBJECT
public:
    explicit ReturnKeyCap(QWidget* parent);
    void setColors(const QColor& glyph, const QColor& backing);
    QColor glyphColor() const { return m_glyph; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_glyph;
    QColor m_backing;
};

class CommandBarHost final : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 52;
    static constexpr double cornerRadius = 20;
    static constexpr double closedScale = 0.98;

    // The panel's size in a window of `window`: 8 points from each edge up to 720 × 450, and never
    // lower than the two bars.
    static QSize panelSize(QSize window);

    // `presentation` outlives the host.
    CommandBarHost(BrowserPanelPresentation& presentation, themes::ResolvedTheme theme, bool reduced,
        std::function<void()> dismiss, std::function<void(const CommandBarIntent&, std::int64_t)> submit,
        QWidget* parent = nullptr);
    ~CommandBarHost() override;

    void setTheme(themes::ResolvedTheme theme);
    void setReduced(bool reduced) { m_reduced = reduced; }
    // Where the rows' icons come from: the window's favicons; none show placeholders.
    void setArtworkLookups(ArtworkLookups lookups);
    // Where the rows of a row id are brought into view; the rows view sets it.
    void setScrollTo(std::function<void(const CommandBarResult::ID&)> scroll) { m_scrollTo = std::move(scroll); }

    QWidget* panel() const { return m_panel; }
    uikit::ChromeTextField* input() const { return m_input; }
    // The rows column and the preview card's place; the rows view and the preview fill them.
    QWidget* rowsArea() const { return m_rows; }
    QWidget* previewArea() const { return m_preview; }
    CommandBarRows* rowsView() const { return m_rowsView; }
    CommandBarPreview* previewCard() const { return m_previewCard; }
    QLabel* emptyState() const { return m_empty; }
    QLabel* unavailable() const { return m_unavailable; }
    QLabel* submissionError() const { return m_error; }
    uikit::ChromeActionButton* enterButton() const { return m_enter; }
    ReturnKeyCap* keyCap() const { return m_keyCap; }
    Announcer& announcer() const { return *m_announcer; }
    // The panel's opacity and scale as drawn now.
    double shownOpacity() const;
    double shownScale() const;
    bool takesHits() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void layoutPanel();
    void layoutRows();
    void restyle();
    void refresh();
    void watchSession();
    void phaseChanged();
    void generationChanged();
    void errorChanged();
    void logRows();
    void logPreview();
    void revealIfOpening();
    bool arrowKey(QKeyEvent* key);
    void escape();
    void activate(const std::optional<CommandBarResult::ID>& id, std::int64_t generation);
    void scrollTo(const CommandBarResult::ID& id);
    void animateTo(double progress, std::optional<PanelAnimator::Motion> motion);

    BrowserPanelPresentation& m_presentation;
    themes::ResolvedTheme m_theme;
    bool m_reduced = false;
    std::function<void()> m_dismiss;
    std::function<void(const CommandBarIntent&, std::int64_t)> m_submit;
    std::function<void(const CommandBarResult::ID&)> m_scrollTo;

    QWidget* m_panel = nullptr;
    uikit::ChromeSurfaceView* m_surface = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    uikit::ChromeTextField* m_input = nullptr;
    QWidget* m_inputRule = nullptr;
    QWidget* m_rowsArea = nullptr;
    QWidget* m_rows = nullptr;
    CommandBarRows* m_rowsView = nullptr;
    CommandBarPreview* m_previewCard = nullptr;
    std::string m_loggedPreview;
    std::string m_loggedRows;
    QWidget* m_divider = nullptr;
    QWidget* m_preview = nullptr;
    QLabel* m_empty = nullptr;
    QLabel* m_unavailable = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_footer = nullptr;
    QWidget* m_footerRule = nullptr;
    uikit::ChromeActionButton* m_enter = nullptr;
    ReturnKeyCap* m_keyCap = nullptr;
    Announcer* m_announcer = nullptr;

    // Progress of the panel from closed (0) to shown (1); while it moves, a picture of the panel
    // is drawn scaled in its place.
    double m_progress = 0;
    QVariantAnimation* m_motion = nullptr;
    QPixmap m_snapshot;
    bool m_split = false;
    std::int64_t m_shownGeneration = -1;
    library::ObservationToken m_sessionWatch;
    bool m_refreshPosted = false;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace plenix::commandbar
