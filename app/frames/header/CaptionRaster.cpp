/*
 * Draws a frame's caption into one image of three stacked rows: the icon and idle title, the
 * revealed title, then a slash and the domain. captionArtwork gathers the texts, icon and inks,
 * CaptionLine lays out and measures each text, and renderCaption paints them and packs widths and
 * cut positions beside the image. CaptionUpload remembers the artwork it was last given, so an
 * equal one is not drawn again, and passes each new raster to its sink.
 */
#include "app/frames/header/CaptionRaster.h"

#include "app/plenixes/themes/ThemeResolver.h"
#include "app/uikit/ThemeQt.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plenix::frames {
namespace {

// All measures here are device-independent; three rows make 60 units, or 120 pixels at scale 2.
constexpr double rowHeight = 20;
constexpr double iconSide = 16;
constexpr double iconSpacing = 9;
constexpr double titleStart = iconSide + iconSpacing; // 25
// Only reported in the metrics: inside the image the revealed title is drawn at titleStart, like
// the idle one.
constexpr double revealedTitleInset = 62;

QColor colour(const themes::SRGB& c)
{
    return uikit::toQColor(c);
}

// One unwrapped line, left-anchored whatever the text's direction, so an RTL title starts at
// x 0 like any other.
std::unique_ptr<QTextLayout> layoutLine(const QString& text, const QFont& font)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    // Keeps the shaped glyphs after layout, since the line is read for glyph positions and then
    // drawn.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        // Wide enough for any kept text; the text is left-anchored inside it.
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

void drawIcon(QPainter& painter, const uikit::ChromeContentArtworkSource& icon, const QColor& ink)
{
    // Centres the icon in the first row: (20 - 16) / 2 puts it at y 2 to 18.
    const QRectF cell(0, (rowHeight - iconSide) / 2, iconSide, iconSide);
    QPainterPath rounded;
    rounded.addRoundedRect(cell, 3, 3);
    // The rounded clip must not outlast the icon, or it would cut off the titles painted after it.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (const auto* site = std::get_if<uikit::ChromeContentArtworkSource::Site>(&icon.value);
        site && !site->image.isNull()) {
        painter.setClipPath(rounded);
        painter.drawImage(cell, site->image);
    } else {
        // No site icon: a faint rounded tile in the caption's ink.
        QColor faint = ink;
        faint.setAlphaF(ink.alphaF() * 0.25f);
        painter.fillPath(rounded, faint);
    }
    painter.restore();
}

} // namespace

double rasterScale(double scale)
{
    // clamp would hand NaN straight back, and the pixel size is computed from this value.
    // Otherwise 0.5 becomes 1, 1.5 stays and 3 becomes 2.
    if (std::isnan(scale))
        return 1;
    return std::clamp(scale, 1.0, 2.0);
}

CaptionArtwork captionArtwork(const window::FramePresentation& frame, const themes::ResolvedTheme& theme, double scale)
{
    return captionArtwork(QString::fromStdString(frame.captionTitle()), QString::fromStdString(frame.captionDomain()),
        frame.favicon(), theme, scale);
}

CaptionArtwork captionArtwork(QString title, QString domain, uikit::ChromeContentArtworkSource icon,
    const themes::ResolvedTheme& theme, double scale)
{
    CaptionArtwork artwork;
    artwork.title = std::move(title);
    artwork.domain = std::move(domain);
    artwork.icon = std::move(icon);
    artwork.idleInk = theme.webFrameCaptionInk();
    artwork.titleInk = theme.content[themes::ThemeRole::textPrimary].display;
    artwork.suffixInk = theme.content[themes::ThemeRole::textSecondary].display;
    // Clamped already here, so requests at scales 2.5 and 3 carry the same scale when
    // CaptionUpload compares artworks.
    artwork.scale = rasterScale(scale);
    return artwork;
}

// Shortens text under two limits, first UTF-16 units and then grapheme clusters, cutting only
// between clusters so that a surrogate pair or a combining accent is never split.
QString keptCaptionText(const QString& text)
{
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = text.size();
    if (end > captionUnitCap) {
        clusters.setPosition(captionUnitCap);
        // If the unit limit falls inside a cluster, the whole cluster is dropped by stepping back
        // to where it begins.
        end = clusters.isAtBoundary() ? captionUnitCap : clusters.toPreviousBoundary();
        if (end < 0)
            end = 0;
    }
    // The finder may have been moved to the unit limit above, so counting has to restart from the
    // beginning.
    clusters.toStart();
    int count = 0;
    qsizetype position = 0;
    while (position < end && count < captionClusterCap) {
        const qsizetype next = clusters.toNextBoundary();
        if (next < 0)
            break;
        position = std::min(next, end);
        ++count;
    }
    return text.left(position);
}

CaptionLine::CaptionLine(const QString& text, double pixelSize, QFont::Weight weight)
    : m_text(keptCaptionText(text))
    , m_font(QFontDatabase::systemFont(QFontDatabase::GeneralFont))
{
    // Point sizes of the design are device-independent pixels here.
    m_font.setPixelSize(int(pixelSize));
    m_font.setWeight(weight);
    m_layout = layoutLine(m_text, m_font);
    // Laid out apart from the text and not counted in m_width; whoever sizes a row must add
    // ellipsisWidth.
    m_ellipsis = layoutLine(QStringLiteral("\u2026"), m_font);
    if (m_layout->lineCount() == 0)
        return;
    const QTextLine line = m_layout->lineAt(0);
    // Rounded up so the last glyph is not clipped: 83.2 becomes 84, unless the cap is lower.
    m_width = std::min(std::ceil(line.naturalTextWidth()), captionWidthCap);
    // Collects the x where each glyph starts, as places where the text may be cut. The line's two
    // ends are left out, as is anything past the capped width.
    for (const QGlyphRun& run : m_layout->glyphRuns()) {
        for (const QPointF& origin : run.positions()) {
            if (origin.x() > 0 && origin.x() < m_width)
                m_cuts.push_back(float(origin.x()));
        }
    }
    // Glyph runs need not come in left-to-right order, for instance in mixed-direction text.
    // Sorting first also means the limit below drops the rightmost cuts.
    std::sort(m_cuts.begin(), m_cuts.end());
    if (m_cuts.size() > captionCutCap)
        m_cuts.resize(captionCutCap);
}

CaptionLine::~CaptionLine() = default;
CaptionLine::CaptionLine(CaptionLine&&) noexcept = default;

void CaptionLine::draw(QPainter& painter, QPointF origin, double height) const
{
    const auto drawCentred = [&](const QTextLayout& layout, QPointF at) {
        if (layout.lineCount() == 0)
            return;
        const double lineHeight = layout.lineAt(0).height();
        layout.draw(&painter, QPointF(at.x(), at.y() + (height - lineHeight) / 2));
    };
    painter.save();
    // Text wider than the cap is clipped here so it cannot run under the ellipsis, which starts
    // exactly at m_width. Intersecting keeps any clip the caller has set.
    painter.setClipRect(QRectF(origin.x(), origin.y(), m_width, height), Qt::IntersectClip);
    drawCentred(*m_layout, origin);
    painter.restore();
    painter.save();
    painter.setClipRect(QRectF(origin.x() + m_width, origin.y(), ellipsisWidth, height), Qt::IntersectClip);
    drawCentred(*m_ellipsis, QPointF(origin.x() + m_width, origin.y()));
    painter.restore();
}

std::optional<CaptionRaster> renderCaption(const CaptionArtwork& artwork)
{
    const double scale = rasterScale(artwork.scale);
    // The same title is laid out twice because size and weight differ between the two states, and
    // with them the width and the cuts.
    const CaptionLine idle(artwork.title, 14, QFont::Normal);
    const CaptionLine revealed(artwork.title, 13, QFont::Medium);
    const CaptionLine domain(artwork.domain, 13, QFont::Normal);
    const CaptionLine separator(QStringLiteral("/"), 13, QFont::Normal);
    // Leaves 4 units on each side of the slash: if it is 5 wide, it covers x 4 to 9 and the domain
    // starts at 13.
    const double domainStart = separator.width() + 8;
    // Without a domain the suffix counts as 0 wide, although the slash is still painted in the
    // third row.
    const double suffixWidth = artwork.domain.isEmpty() ? 0 : domain.width() + domainStart;

    // The image is as wide as its widest row, each with room for its ellipsis; the title rows also
    // hold the icon's 25 units.
    const double width = std::max({titleStart + idle.width() + ellipsisWidth,
        titleStart + revealed.width() + ellipsisWidth, domainStart + domain.width() + ellipsisWidth});
    const QSize pixels(int(std::lround(width * scale)), int(std::lround(3 * rowHeight * scale)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    // Lets the painting below use device-independent units whatever the scale.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block because it must be finished before the image is moved
        // into the raster.
        QPainter painter(&image);
        if (!painter.isActive())
            return std::nullopt;
        painter.setRenderHint(QPainter::TextAntialiasing);
        drawIcon(painter, artwork.icon, colour(artwork.idleInk));
        painter.setPen(colour(artwork.idleInk));
        idle.draw(painter, QPointF(titleStart, 0), rowHeight);
        painter.setPen(colour(artwork.titleInk));
        revealed.draw(painter, QPointF(titleStart, rowHeight), rowHeight);
        painter.setPen(colour(artwork.suffixInk));
        painter.setFont(separator.font());
        painter.drawText(QRectF(4, 2 * rowHeight, separator.width(), rowHeight), Qt::AlignCenter, QStringLiteral("/"));
        domain.draw(painter, QPointF(domainStart, 2 * rowHeight), rowHeight);
    }

    CaptionRaster raster;
    raster.image = std::move(image);
    raster.scale = scale;
    // The renderer's record names the fields by their first use; they carry, in order, the idle
    // title width, the revealed title width, the suffix width, the revealed title's inset, and
    // the cut counts of the idle and revealed titles.
    raster.metrics.title_width = float(idle.width());
    raster.metrics.domain_width = float(revealed.width());
    raster.metrics.suffix_width = float(suffixWidth);
    raster.metrics.domain_x = float(revealedTitleInset);
    raster.metrics.title_cuts = std::uint32_t(idle.cuts().size());
    raster.metrics.domain_cuts = std::uint32_t(revealed.cuts().size());

    // One list holds three sorted runs: idle title, revealed title, domain. With 3, 4 and 2 cuts
    // the metrics record 3 and 4, and the domain's begin at index 7. Title cuts count from the
    // title's own start, but the domain's are shifted by domainStart to count from the row's left
    // edge.
    std::vector<float> cuts = idle.cuts();
    cuts.insert(cuts.end(), revealed.cuts().begin(), revealed.cuts().end());
    const float shift = float(domainStart);
    for (const float cut : domain.cuts())
        cuts.push_back(cut + shift);
    // Sized in bytes, so those 9 cuts take 36.
    raster.cuts.resize(cuts.size() * sizeof(float));
    if (!cuts.empty())
        std::memcpy(raster.cuts.data(), cuts.data(), raster.cuts.size());

    // Both widths add 10 units to the text and leave out the icon and ellipsis. A revealed title
    // of 90 with a suffix of 53 gives a natural width of 153.
    raster.idleWidth = idle.width() + 10;
    raster.naturalWidth = revealed.width() + suffixWidth + 10;
    return raster;
}

CaptionUpload::CaptionUpload(FrameTarget target, CaptionSink sink)
    : m_target(target)
    , m_sink(std::move(sink))
{
}

// True means a new caption was drawn, passed to the sink if there is one, and the two widths now
// belong to it.
bool CaptionUpload::update(const CaptionArtwork& artwork)
{
    if (m_last == artwork)
        return false;
    m_last = artwork;
    const std::optional<CaptionRaster> raster = renderCaption(artwork);
    if (!raster)
        return false;
    // The image and cuts belong to this call's local raster, so the sink must take what it needs
    // before it returns.
    if (m_sink)
        m_sink(&raster->image, raster->scale, raster->metrics, raster->cuts, m_target.plenix, m_target.frame);
    m_idleWidth = raster->idleWidth;
    m_naturalWidth = raster->naturalWidth;
    return true;
}

void CaptionUpload::clear()
{
    // Forgetting the last artwork lets the same caption be drawn and sent again after a clear. The
    // sink is told by a null image, and the stored widths stay as they were.
    m_last.reset();
    if (m_sink)
        m_sink(nullptr, 1, PlenixCaptionMetrics {}, {}, m_target.plenix, m_target.frame);
}

} // namespace plenix::frames
