/*
 * Paints the tile in layers inside one rounded clip: base colour, blurred inner shadow, radial
 * highlight, then the label or glyph. The widget stores kind, colours and size, and its paint
 * event hands them to the static paint(), which keeps no state and so can draw into another
 * widget's painter too. The shadow is made off screen on each paint: a hole is cut in an opaque
 * mask, the mask's alpha is blurred, and the result is tinted and drawn over the square.
 */
#include "app/downloads/views/DownloadFileTile.h"

#include "app/uikit/AccessibleFactory.h"
#include "app/uikit/ChromeTemplateImage.h"
#include "app/uikit/ChromeTypography.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <vector>

namespace plenix::downloads {

namespace {

// Qt asks by meta-object class name, so the string has to carry the namespace and follow a rename
// of either, or the tile no longer matches.
QAccessibleInterface* tileAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("plenix::downloads::DownloadFileTile") && object && object->isWidgetType())
        return uikit::hiddenAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// Three box passes over the alpha channel come close to a Gaussian of the given radius.
void blurAlpha(QImage& image, int radius)
{
    if (radius < 1)
        return;
    const int width = image.width();
    const int height = image.height();
    std::vector<int> alpha(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            alpha[std::size_t(y) * width + x] = qAlpha(image.pixel(x, y));
    // Each pass averages 2 × box + 1 pixels: radius 5 gives box 2 and a window of 5. The max keeps
    // radius 1, where the division gives 0, from leaving the image unblurred.
    const int box = std::max(1, radius / 2);
    std::vector<int> line;
    const auto pass = [&](bool horizontal) {
        const int count = horizontal ? width : height;
        const int lines = horizontal ? height : width;
        line.resize(count);
        for (int l = 0; l < lines; ++l) {
            const auto at = [&](int i) -> int& {
                return horizontal ? alpha[std::size_t(l) * width + i] : alpha[std::size_t(i) * width + l];
            };
            for (int i = 0; i < count; ++i) {
                int sum = 0;
                // Past either end the edge pixel is repeated, so the mask's opaque border does not
                // fade towards the edge of the image.
                for (int k = -box; k <= box; ++k)
                    sum += at(std::clamp(i + k, 0, count - 1));
                line[i] = sum / (2 * box + 1);
            }
            // Written back only once the whole line is averaged, because the sums still read the
            // source through at().
            for (int i = 0; i < count; ++i)
                at(i) = line[i];
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(0, 0, 0, alpha[std::size_t(y) * width + x]));
}

// The shadow colour where an inner shadow of the shape, moved by `dy`, falls.
void drawInsetShadow(QPainter& painter, const QRectF& square, const QColor& colour, int radius, double dy)
{
    // The margin leaves opaque mask around the hole for the blur to draw from. A square of 28 with
    // radius 5 gets a margin of 10 and an image of 48 by 48.
    const int margin = radius * 2;
    const QSize side(int(std::ceil(square.width())) + 2 * margin, int(std::ceil(square.height())) + 2 * margin);
    QImage shadow(side, QImage::Format_ARGB32);
    shadow.fill(Qt::black);
    {
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        QPainterPath hole;
        // With margin 10 and dy -6 the hole runs from 4 to 32 while the tile covers 10 to 38, so
        // the mask stays dark along the tile's lowest 6 pixels.
        hole.addRoundedRect(QRectF(margin, margin + dy, square.width(), square.height()),
            DownloadFileTile::cornerRadius, DownloadFileTile::cornerRadius);
        p.fillPath(hole, Qt::black);
    }
    blurAlpha(shadow, radius);
    QImage tinted(side, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter p(&tinted);
        p.fillRect(tinted.rect(), colour);
        // Keeps the colour in proportion to the mask's alpha.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, shadow);
    }
    painter.drawImage(square.topLeft() - QPointF(margin, margin), tinted);
}

} // namespace

DownloadFileTile::DownloadFileTile(DownloadTileKind kind, themes::ThemeDownloadRow colors, double size, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_colors(colors)
    , m_size(size)
{
    uikit::installAccessibleFactory(tileAccessible);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(int(frameSide), int(frameSide));
    setFocusPolicy(Qt::NoFocus);
}

void DownloadFileTile::setKind(DownloadTileKind kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    update();
}

void DownloadFileTile::setColors(const themes::ThemeDownloadRow& colors)
{
    if (m_colors == colors)
        return;
    m_colors = colors;
    update();
}

double DownloadFileTile::gradientEndRadius(double size)
{
    return std::hypot(size / 2, size / 2);
}

QSize DownloadFileTile::sizeHint() const
{
    return QSize(int(frameSide), int(frameSide));
}

void DownloadFileTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()).center(), m_kind, m_colors, m_size);
}

void DownloadFileTile::paint(QPainter& painter, QPointF centre, DownloadTileKind kind,
    const themes::ThemeDownloadRow& colors, double size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // In the 32-point frame the centre is 16, so a size of 28 covers 2 to 30.
    const QRectF square(centre.x() - size / 2, centre.y() - size / 2, size, size);
    QPainterPath shape;
    shape.addRoundedRect(square, cornerRadius, cornerRadius);
    // The shadow image is larger than the tile; the clip cuts off what falls outside the rounded
    // shape.
    painter.setClipPath(shape);
    painter.fillPath(shape, uikit::toQColor(colors.tileBase));
    drawInsetShadow(painter, square, uikit::toQColor(colors.tileShadow), 5, -6);
    QRadialGradient gradient(square.center(), gradientEndRadius(size));
    gradient.setColorAt(0, uikit::toQColor(colors.tileHighlight));
    gradient.setColorAt(1, uikit::toQColor(colors.tileEdge));
    painter.fillPath(shape, gradient);
    const QColor ink = uikit::toQColor(colors.tileInk);
    switch (kind) {
    case DownloadTileKind::pdf: {
        QFont font = uikit::ChromeTypography::downloadTileLabel();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.36);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(square, Qt::AlignCenter, QStringLiteral("PDF"));
        break;
    }
    case DownloadTileKind::image:
        uikit::drawTemplateImage(painter, QStringLiteral(":/assets/DownloadsImage.svg"),
            QRectF(centre.x() - 8, centre.y() - 8, 16, 16), ink);
        break;
    case DownloadTileKind::attachment:
        uikit::drawTemplateImage(painter, QStringLiteral(":/assets/downloads/DownloadsFile.svg"),
            QRectF(centre.x() - 8, centre.y() - 8, 16, 16), ink);
        break;
    }
    painter.restore();
}

} // namespace plenix::downloads
