#pragma once

// The one view through which the chrome draws the small picture of a page, bookmark or tab: a
// square of one of four sizes with rounded corners, whatever the source, whether it has arrived
// and whether it can be had. Hidden from accessibility: whoever shows it carries the label.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QWidget>

#include "app/plenixes/themes/ThemeResolver.h"
#include "app/uikit/ChromeContentArtworkSource.h"

#include <optional>

class QPainter;

namespace plenix::uikit {

enum class ChromeContentArtworkSize { caption, recent, compact, prominent };

struct ChromeContentArtworkMetrics {
    double side;
    double radius;
    static ChromeContentArtworkMetrics of(ChromeContentArtworkSize size);
    friend bool operator==(const ChromeContentArtworkMetrics&, const ChromeContentArtworkMetrics&) = default;
};

// Where a picture of `picture` pixels lands in `square`: whole for fit sources (favicons, site
// icons, glyphs), covering it for covers, which the rounded clip then crops.
QRectF contentArtworkPictureRect(const ChromeContentArtworkSource& source, QSizeF picture, const QRectF& square);
// The opacity of the picture: favicons and covers fade as far as a disabled icon while disabled;
// without a theme, and for every other source, they stay opaque.
double contentArtworkOpacity(const ChromeContentArtworkSource& source, bool enabled,
    const themes::ResolvedTheme* theme);
// The picture of a source, as loaded from the application's assets; null for none.
QImage contentArtworkPicture(const ChromeContentArtworkSource& source);

// Draws the artwork in the square of `size` centred in `rect`; glyphs take `ink`.
void drawContentArtwork(QPainter& painter, const ChromeContentArtworkSource& source, ChromeContentArtworkSize size,
    const QRectF& rect, const QColor& ink, bool enabled = true, const themes::ResolvedTheme* theme = nullptr);

class ChromeContentArtwork final : public QWidget {
    Q_OBJECT
public:
    ChromeContentArtwork(ChromeContentArtworkSource source, ChromeContentArtworkSize size, QWidget* parent = nullptr);

    void setSource(ChromeContentArtworkSource source);
    void setTheme(std::optional<themes::ResolvedTheme> theme);
    void setInk(const QColor& ink);
    const ChromeContentArtworkSource& source() const { return m_source; }
    ChromeContentArtworkSize artworkSize() const { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChromeContentArtworkSource m_source;
    ChromeContentArtworkSize m_size;
    std::optional<themes::ResolvedTheme> m_theme;
    QColor m_ink = Qt::black;
};

} // namespace plenix::uikit
