#pragma once

// The plenix window's zoom strip: minus, the zoom percentage (which opens the zoom options),
// plus and "Fit", side by side on a raised card. Each button runs its command through the
// window's zoom actions and is disabled when the command is; the whole strip follows the window's
// zoom state.

#include "app/frames/zoom/model/PlenixZoomCommand.h"
#include "app/frames/zoom/WebFrameSurface.h"
#include "app/frames/zoom/ZoomOptions.h"
#include "app/library/observation/Observation.h"
#include "app/plenixes/themes/ThemeResolver.h"
#include "app/window/PlenixZoomActions.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace plenix::uikit {
class ChromeButton;
}

namespace plenix::frames::zoom {

// The percentage text: each digit in a cell of one advance, so the strip does not shift while
// the number changes.
class ZoomPercentLabel final : public QWidget {
public:
    static constexpr double tracking = -0.065;
    explicit ZoomPercentLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    void setColour(const QColor& colour);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;
    QString m_text;
    QColor m_colour;
};

class PlenixZoomControls final : public QWidget {
public:
    static constexpr int spacing = 2;
    static constexpr int inset = 2;
    static constexpr double cornerRadius = 12;
    static constexpr double percentWidth = 40;

    PlenixZoomControls(window::PlenixZoomActions actions, themes::ResolvedTheme theme, QWidget* parent);
    ~PlenixZoomControls() override;

    // Given again at each evaluation of the window content.
    void setActions(window::PlenixZoomActions actions);
    void setTheme(const themes::ResolvedTheme& theme);
    // Keeps the strip `margin` from the parent's leading and bottom edges.
    void place(const QRect& within, int margin);

    const window::PlenixZoomActions& actions() const { return m_actions; }
    uikit::ChromeButton* button(PlenixZoomCommand command) const;
    uikit::ChromeButton* percentButton() const { return m_percent; }
    ZoomOptions* options() const { return m_options; }
    WebFrameSurface* surface() const { return m_surface; }
    // "250%" at the scale 2.5.
    static QString percentText(std::int64_t percent);
    // The title and the key's display label: "Zoom In (Ctrl++)".
    static QString tooltip(PlenixZoomCommand command);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    uikit::ChromeButton* makeCommandButton(PlenixZoomCommand command, QWidget* label);
    void observe();
    void refresh();
    void presentOptions(bool shown);
    void followSurface();

    window::PlenixZoomActions m_actions;
    themes::ResolvedTheme m_theme;
    QPointer<WebFrameSurface> m_surface;
    uikit::ChromeButton* m_minus = nullptr;
    uikit::ChromeButton* m_percent = nullptr;
    uikit::ChromeButton* m_plus = nullptr;
    uikit::ChromeButton* m_fit = nullptr;
    ZoomPercentLabel* m_percentLabel = nullptr;
    QPointer<ZoomOptions> m_options;
    std::vector<library::ObservationToken> m_observations;
    QPoint m_loggedCentre;
};

} // namespace plenix::frames::zoom
