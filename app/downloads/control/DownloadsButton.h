#pragma once

// The downloads button near the bottom-left corner of a regular window's content: a chrome
// button whose label is the shelf's receiver glyph, over a raised rounded card that fills with
// the running downloads' overall byte progress. Its accessibility value says whether the panel
// is expanded and what the shelf is doing; it draws no count or badge. Main thread only.

// A Qt header first: moc stops at <concepts> when it comes before any Qt header.
#include <QWidget>

#include "app/downloads/control/DownloadReceiverGlyph.h"
#include "app/downloads/control/DownloadsPresentation.h"
#include "app/downloads/panel/DownloadShelf.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace plenix::frames::zoom {
class WebFrameSurface;
}
namespace plenix::uikit {
class ChromeButton;
}

namespace plenix::downloads {

// received ÷ expected, capped at 1; none without a shelf, with a download of unknown size or
// with nothing expected.
[[nodiscard]] std::optional<double> downloadsButtonFraction(const DownloadShelf* shelf);
// "Expanded" while the panel is open, else "Collapsed"; then ", " and the shelf's status.
[[nodiscard]] std::string downloadsButtonValue(DownloadsPresentation::Phase phase,
    const std::optional<std::string>& status);

class DownloadsButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 36;
    static constexpr double cornerRadius = 12;

    DownloadsButton(DownloadsPresentation& presentation, DownloadShelf* shelf, themes::ResolvedTheme theme,
        bool reduced, QWidget* parent = nullptr);
    ~DownloadsButton() override;

    void setTheme(const themes::ResolvedTheme& theme);
    void setReduced(bool reduced);
    void setButtonVisible(bool visible);
    // Lays the button's 36-point square at `square` (parent coordinates), its card's shadows around it.
    void placeSquare(const QRect& square);
    QRect square() const;

    uikit::ChromeButton* button() const { return m_button; }
    DownloadReceiverGlyph* glyph() const { return m_glyph; }
    frames::zoom::WebFrameSurface* surface() const { return m_surface; }
    std::optional<double> fraction() const { return downloadsButtonFraction(m_shelf); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    DownloadsPresentation& m_presentation;
    DownloadShelf* m_shelf;
    themes::ResolvedTheme m_theme;
    bool m_reduced;
    frames::zoom::WebFrameSurface* m_surface;
    QPointer<QWidget> m_surfaceAlive;
    uikit::ChromeButton* m_button;
    DownloadReceiverGlyph* m_glyph;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::downloads
