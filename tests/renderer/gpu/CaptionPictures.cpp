/*
 * Paints test images with QPainter and returns their raw bytes beside the measurements that
 * describe them. Both builders take the same path: lay out in points, make a transparent image of
 * points times scale, scale the painter, paint, end the painter, then copy the pixels out row by
 * row. Caption widths are measured once in unscaled points, so the drawing, the cut positions and
 * the returned metrics agree. Nothing is kept between calls, but Qt's fonts need a running GUI
 * application.
 */
#include "CaptionPictures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plenix::renderer::testing {

namespace {

constexpr double rowHeight = 20;
constexpr double ellipsis = 16;
constexpr double textStart = 25;

std::vector<std::uint8_t> bgraOf(const QImage& image)
{
    // ARGB32 premultiplied is B, G, R, A in memory on little-endian machines.
    const QImage converted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The result has no padding between rows, so a row starts at y · width · 4. The copy goes line
    // by line because the image's own stride is not assumed to match.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(converted.width()) * converted.height() * 4);
    for (int y = 0; y < converted.height(); ++y)
        std::memcpy(&bytes[static_cast<std::size_t>(y) * converted.width() * 4], converted.constScanLine(y),
            static_cast<std::size_t>(converted.width()) * 4);
    return bytes;
}

QFont captionFont()
{
    // The pixel size is fixed, so the measured advances do not depend on the screen's DPI. At 12
    // units the text fits a 20-unit row, and the painter's scale enlarges it later.
    QFont font;
    font.setPixelSize(12);
    return font;
}

// Cut positions of a text: the advance before each character after the first.
std::vector<float> cutsOf(const QString& text, const QFontMetricsF& metrics)
{
    // A text of n characters gives n − 1 cuts, and an empty or one-character text gives none. The
    // full width is left out because the metrics carry it.
    std::vector<float> cuts;
    for (int i = 1; i < text.size(); ++i)
        cuts.push_back(static_cast<float>(metrics.horizontalAdvance(text.left(i))));
    return cuts;
}

void drawEllipsis(QPainter& painter, double x, double row)
{
    // Dots are centred at x + 3, x + 8 and x + 13 with radius 1.2, so they span x + 1.8 to x +
    // 14.2 and stay inside the 16 points kept for the ellipsis.
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(QPointF(x + 3 + 5 * i, row * rowHeight + rowHeight / 2 + 2), 1.2, 1.2);
}

} // namespace

CaptionPicture makeCaptionPicture(const QString& title, const QString& domain, const QString& suffix, double scale)
{
    const QFont font = captionFont();
    const QFontMetricsF metrics(font);
    const double titleWidth = metrics.horizontalAdvance(title);
    const double domainWidth = metrics.horizontalAdvance(domain);
    const double suffixWidth = metrics.horizontalAdvance(suffix);
    // The image is at most 2048 pixels wide: at scale 2 the limit is 1024 points. Below that limit
    // the widest row decides, with room for its ellipsis and 2 spare points.
    const double widthPoints = std::min(2048 / scale,
        std::ceil(std::max({textStart + titleWidth, textStart + domainWidth, suffixWidth}) + ellipsis + 2));

    QImage image(static_cast<int>(widthPoints * scale), static_cast<int>(3 * rowHeight * scale),
        QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // From here on coordinates are points. At scale 2 the same drawing code fills a picture 120
    // pixels high instead of 60.
    painter.scale(scale, scale);
    // Favicon: a rounded blue square with a white dot.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(66, 133, 244));
    painter.drawRoundedRect(QRectF(1, 3, 14, 14), 3, 3);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(8, 10), 3, 3);

    painter.setFont(font);
    // Centres ascent plus descent in the row. With an ascent of 11 and a descent of 3 the baseline
    // is at 14, and the text covers 3 to 17 of the 20 points.
    const double baseline = (rowHeight + metrics.ascent() - metrics.descent()) / 2;
    const struct {
        // Refers to the function's parameters, which outlive the array.
        const QString& text;
        double x;
        double width;
        QColor color;
    } rows[] = {
        {title, textStart, titleWidth, QColor(236, 238, 242)},
        {domain, textStart, domainWidth, QColor(255, 255, 255)},
        {suffix, 0, suffixWidth, QColor(160, 166, 176)},
    };
    for (int row = 0; row < 3; ++row) {
        painter.setPen(rows[row].color);
        painter.drawText(QPointF(rows[row].x, row * rowHeight + baseline), rows[row].text);
        painter.setPen(Qt::NoPen);
        painter.setBrush(rows[row].color);
        drawEllipsis(painter, rows[row].x + rows[row].width, row);
    }
    // Painting has to be finished before the image's pixels are read below.
    painter.end();

    CaptionPicture picture;
    picture.width = static_cast<std::uint32_t>(image.width());
    picture.height = static_cast<std::uint32_t>(image.height());
    picture.scale = scale;
    picture.bgra = bgraOf(image);
    const auto titleCuts = cutsOf(title, metrics);
    const auto domainCuts = cutsOf(domain, metrics);
    const auto suffixCuts = cutsOf(suffix, metrics);
    // The three rows' cuts lie end to end in the order title, domain, suffix. The metrics hold the
    // first two counts, so the suffix's cuts are whatever remains after them.
    picture.cuts = titleCuts;
    picture.cuts.insert(picture.cuts.end(), domainCuts.begin(), domainCuts.end());
    picture.cuts.insert(picture.cuts.end(), suffixCuts.begin(), suffixCuts.end());
    picture.metrics = PlenixCaptionMetrics {static_cast<float>(titleWidth), static_cast<float>(domainWidth),
        static_cast<float>(suffixWidth), static_cast<float>(textStart), static_cast<std::uint32_t>(titleCuts.size()),
        static_cast<std::uint32_t>(domainCuts.size())};
    return picture;
}

SkinPicture makeHeaderSkin(double scale)
{
    PlenixSkinMetrics m {};
    m.cell = 24;
    m.inset = 4;
    m.forward_x = 30;
    m.focus_x = 56;
    m.load_x = 82;
    m.actions_x = 108;
    m.strip_width = 136;
    m.backdrop_pad_x = 6;
    m.backdrop_pad_y = 2;
    m.backdrop_height = 32;
    m.copy_x = 4;
    m.identity_x = 32;
    m.identity_pad = 8;
    m.trailing = 4;
    m.identity_min = 40;

    // The strip with its overhang needs 136 + 12 = 148 points and seven cells need 168, so the
    // atlas is 168 wide. Its height is 32 for the backdrop plus three rows of 24, which makes 104.
    const double width = std::max(m.strip_width + 2 * m.backdrop_pad_x, 7 * m.cell);
    const double height = m.backdrop_height + 3 * m.cell;
    QImage image(static_cast<int>(width * scale), static_cast<int>(height * scale),
        QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 44, 52, 230));
    painter.drawRoundedRect(QRectF(0, 0, m.strip_width + 2 * m.backdrop_pad_x, m.backdrop_height), 10, 10);

    // Glyph columns: copy, back, forward, load idle, load busy, actions, focus; enabled row
    // bright, disabled row dim.
    for (int row = 0; row < 2; ++row) {
        const QColor ink = row == 0 ? QColor(240, 242, 246) : QColor(120, 124, 132);
        QPen pen(ink, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const double y = m.backdrop_height + row * m.cell;
        // Insets a 24-point cell by 7 on each side, leaving a 10-point box for the glyph, so the
        // 2-point pen stays clear of the neighbouring cells.
        const auto cell = [&](int column) { return QRectF(column * m.cell, y, m.cell, m.cell).adjusted(7, 7, -7, -7); };
        painter.drawRect(cell(0).adjusted(1, 1, -1, -1));
        QRectF r = cell(1);
        painter.drawPolyline(QPolygonF(
            {QPointF(r.right(), r.top()), QPointF(r.left(), r.center().y()), QPointF(r.right(), r.bottom())}));
        r = cell(2);
        painter.drawPolyline(
            QPolygonF({QPointF(r.left(), r.top()), QPointF(r.right(), r.center().y()), QPointF(r.left(), r.bottom())}));
        // Qt counts arc angles in sixteenths of a degree: the arc starts at 30° and sweeps 300°,
        // leaving a gap of 60°.
        painter.drawArc(cell(3), 30 * 16, 300 * 16);
        r = cell(4);
        painter.drawLine(r.topLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomLeft());
        r = cell(5);
        for (int i = 0; i < 3; ++i)
            painter.drawPoint(QPointF(r.left() + i * r.width() / 2, r.center().y()));
        painter.drawRect(cell(6));
    }
    // Backgrounds: disabled, hovered, pressed for the tools, then the same for copy and identity.
    const QColor backgrounds[] = {QColor(255, 255, 255, 20), QColor(255, 255, 255, 60), QColor(255, 255, 255, 110),
        QColor(255, 255, 255, 20), QColor(120, 170, 255, 70), QColor(120, 170, 255, 120)};
    painter.setPen(Qt::NoPen);
    for (int column = 0; column < 6; ++column) {
        painter.setBrush(backgrounds[column]);
        painter.drawRoundedRect(
            QRectF(column * m.cell, m.backdrop_height + 2 * m.cell, m.cell, m.cell).adjusted(1, 1, -1, -1), 6, 6);
    }
    painter.end();

    SkinPicture skin;
    skin.width = static_cast<std::uint32_t>(image.width());
    skin.height = static_cast<std::uint32_t>(image.height());
    skin.scale = scale;
    skin.bgra = bgraOf(image);
    skin.metrics = m;
    return skin;
}

} // namespace plenix::renderer::testing
