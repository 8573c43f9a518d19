/*
 * Draws one small rounded-square picture from a source value, through a free function that works
 * with a caller's painter and a widget that wraps it. A draw first asks for a one-colour glyph,
 * then for a picture, and paints nothing when the source yields neither. Pictures named by
 * favicons and covers are looked up in the assets again on each paint. The widget therefore keeps
 * only the source, size, theme and ink, and its setters store a value and schedule a repaint.
 */
#include "app/uikit/ChromeContentArtwork.h"

#include "app/uikit/ChromeTemplateImage.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ChromeSurfaceView.h"

#include <QPainter>
#include <QPainterPath>

namespace plenix::uikit {

namespace {

using Source = ChromeContentArtworkSource;

// Tries the bare name first, then .svg, then .png, and keeps the first that loads. For "star" that
// means :/assets/star, :/assets/star.svg and :/assets/star.png. If none loads, the image stays
// null and the draw skips it.
QImage asset(const QString& name)
{
    QImage image;
    for (const char* suffix : {"", ".svg", ".png"})
        if (image.isNull())
            image = QImage(QStringLiteral(":/assets/") + name + QLatin1String(suffix));
    return image;
}

// The two glyphs drawn in one colour.
std::optional<QString> glyph(const Source& source)
{
    if (source.is<Source::Image>())
        return QStringLiteral(":/assets/DownloadsImage.svg");
    if (source.is<Source::Unavailable>())
        return QStringLiteral(":/assets/ContentUnavailable.svg");
    // A pending source ends up here too and has no picture either, so it draws nothing at all.
    return std::nullopt;
}

} // namespace

ChromeContentArtworkMetrics ChromeContentArtworkMetrics::of(ChromeContentArtworkSize size)
{
    switch (size) {
    case ChromeContentArtworkSize::caption:
        return {16, 3};
    case ChromeContentArtworkSize::recent:
        return {18, 4};
    case ChromeContentArtworkSize::compact:
        return {20, 4};
    case ChromeContentArtworkSize::prominent:
        return {40, 10};
    }
    // Reached only by a value outside the enum, which gets the measures of the recent size.
    return {18, 4};
}

QRectF contentArtworkPictureRect(const Source& source, QSizeF picture, const QRectF& square)
{
    if (picture.isEmpty())
        return square;
    const bool fill = source.is<Source::Cover>();
    // A 200 by 100 picture in a square of 40 becomes 80 by 40 as a cover, reaching 20 past the
    // left and right edges. From any other source it becomes 40 by 20, with 10 left free above and
    // below.
    const QSizeF scaled = picture.scaled(square.size(), fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    QRectF at(QPointF(), scaled);
    at.moveCenter(square.center());
    return at;
}

double contentArtworkOpacity(const Source& source, bool enabled, const themes::ResolvedTheme* theme)
{
    if (enabled || !theme || !(source.is<Source::Favicon>() || source.is<Source::Cover>()))
        return 1;
    return theme->iconButton.disabledIcon.alpha;
}

QImage contentArtworkPicture(const Source& source)
{
    if (const auto* favicon = std::get_if<Source::Favicon>(&source.value))
        return asset(favicon->name);
    if (const auto* cover = std::get_if<Source::Cover>(&source.value))
        return asset(cover->name);
    if (const auto* site = std::get_if<Source::Site>(&source.value))
        return site->image;
    return {};
}

void drawContentArtwork(QPainter& painter, const Source& source, ChromeContentArtworkSize size, const QRectF& rect,
    const QColor& ink, bool enabled, const themes::ResolvedTheme* theme)
{
    const ChromeContentArtworkMetrics metrics = ChromeContentArtworkMetrics::of(size);
    // The side comes from the size alone: a larger rect only adds room around the square, and a
    // smaller one does not shrink it.
    QRectF square(0, 0, metrics.side, metrics.side);
    square.moveCenter(rect.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(square, metrics.radius, metrics.radius);
    // The clip rounds the corners of every source alike and crops what a cover has beyond the
    // square. It holds until restore(), which also brings back the caller's opacity and render
    // hints.
    painter.setClipPath(clip);
    if (const auto path = glyph(source)) {
        drawTemplateImage(painter, *path, square, ink);
    } else if (const QImage picture = contentArtworkPicture(source); !picture.isNull()) {
        // Multiplied, not set, so a fade the caller already put on the painter still counts.
        painter.setOpacity(painter.opacity() * contentArtworkOpacity(source, enabled, theme));
        painter.drawImage(contentArtworkPictureRect(source, QSizeF(picture.size()), square), picture);
    }
    painter.restore();
}

ChromeContentArtwork::ChromeContentArtwork(Source source, ChromeContentArtworkSize size, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(source))
    , m_size(size)
{
    const double side = ChromeContentArtworkMetrics::of(size).side;
    setFixedSize(static_cast<int>(side), static_cast<int>(side));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromAccessibility(this);
}

void ChromeContentArtwork::setSource(Source source)
{
    if (source == m_source)
        return;
    m_source = std::move(source);
    update();
}

void ChromeContentArtwork::setTheme(std::optional<themes::ResolvedTheme> theme)
{
    m_theme = std::move(theme);
    update();
}

void ChromeContentArtwork::setInk(const QColor& ink)
{
    m_ink = ink;
    update();
}

void ChromeContentArtwork::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The enabled state is read at paint time; QWidget repaints itself when that state changes, so
    // it needs no setter here.
    drawContentArtwork(painter, m_source, m_size, QRectF(rect()), m_ink, isEnabled(), m_theme ? &*m_theme : nullptr);
}

} // namespace plenix::uikit
