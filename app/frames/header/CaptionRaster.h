#pragma once

// A frame's caption (icon, title, domain) as one three-row raster with its glyph cuts, measured
// and drawn from the same text layouts so that every cut falls between drawn glyphs. The renderer
// draws and truncates it inside the header.

#include "app/frames/header/HeaderControl.h"
#include "app/plenixes/themes/Theme.h"
#include "app/uikit/ChromeContentArtworkSource.h"
#include "renderer/capi/plenix.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QPainter;
class QTextLayout;

namespace plenix::themes {
struct ResolvedTheme;
}

namespace plenix::frames {

struct CaptionArtwork {
    QString title;
    QString domain;
    uikit::ChromeContentArtworkSource icon;
    themes::SRGB idleInk;
    themes::SRGB titleInk;
    themes::SRGB suffixInk;
    double scale = 1;

    friend bool operator==(const CaptionArtwork&, const CaptionArtwork&) = default;
};

// The artwork of a frame's caption in a theme, at a display scale.
CaptionArtwork captionArtwork(const window::FramePresentation& frame, const themes::ResolvedTheme& theme, double scale);
CaptionArtwork captionArtwork(QString title, QString domain, uikit::ChromeContentArtworkSource icon,
    const themes::ResolvedTheme& theme, double scale);

// Rasters for the renderer are made at a scale of 1 to 2.
double rasterScale(double scale);

inline constexpr double captionWidthCap = 983;
inline constexpr int captionClusterCap = 1024;
// Titles come from the web: before the cluster cap the text is cut to this many UTF-16 units so
// endless combining marks cannot stall shaping.
inline constexpr int captionUnitCap = 4096;
inline constexpr std::size_t captionCutCap = 1025;
inline constexpr double ellipsisWidth = 16;

// One measured line of text: its layout, width in points and glyph cuts.
class CaptionLine {
public:
    CaptionLine(const QString& text, double pixelSize, QFont::Weight weight);
    ~CaptionLine();
    CaptionLine(CaptionLine&&) noexcept;

    const QString& text() const { return m_text; }
    const QFont& font() const { return m_font; }
    double width() const { return m_width; }
    const std::vector<float>& cuts() const { return m_cuts; }
    // Draws the text cut to `width`, then "…" in the 16-point cell after it, centred in a row
    // of `rowHeight` from `origin`.
    void draw(QPainter& painter, QPointF origin, double rowHeight) const;

private:
    QString m_text;
    QFont m_font;
    std::unique_ptr<QTextLayout> m_layout;
    std::unique_ptr<QTextLayout> m_ellipsis;
    double m_width = 0;
    std::vector<float> m_cuts;
};

// The text of a line as kept: at most 4,096 UTF-16 units at a cluster boundary, then at most
// 1,024 clusters.
QString keptCaptionText(const QString& text);

struct CaptionRaster {
    QImage image;
    double scale = 1;
    PlenixCaptionMetrics metrics {};
    std::vector<std::uint8_t> cuts; // 32-bit floats, native order
    double idleWidth = 0;
    double naturalWidth = 0;
};

// None when no image could be made.
std::optional<CaptionRaster> renderCaption(const CaptionArtwork& artwork);

// What a caption is sent through: the window's bridge in the app, a recorder in tests. No image
// clears the frame's caption.
using CaptionSink = std::function<void(const QImage* image, double scale, const PlenixCaptionMetrics& metrics,
    std::span<const std::uint8_t> cuts, std::uint64_t plenix, std::uint64_t frame)>;

// One header's caption: a new raster only when the artwork changed by value.
class CaptionUpload {
public:
    CaptionUpload(FrameTarget target, CaptionSink sink);

    // Whether a raster was made and sent.
    bool update(const CaptionArtwork& artwork);
    // Removes the frame's caption from the renderer.
    void clear();

    double idleWidth() const { return m_idleWidth; }
    double naturalWidth() const { return m_naturalWidth; }

private:
    FrameTarget m_target;
    CaptionSink m_sink;
    std::optional<CaptionArtwork> m_last;
    double m_idleWidth = 0;
    double m_naturalWidth = 0;
};

} // namespace plenix::frames
