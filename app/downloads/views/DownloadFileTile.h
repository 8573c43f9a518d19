#pragma once

// The square tile that stands for a file's kind: a shaded rounded square in the theme's tile
// colours with "PDF", an image glyph or a file glyph in its ink, centred in a 32-point frame.
// Drawn by each transfer row and by the tile that flies into the downloads button. Hidden from
// assistive technologies: the row's name says what the file is.

#include "app/downloads/panel/DownloadTransfer.h"
#include "app/uikit/ThemeQt.h"

#include <QWidget>

class QPainter;

namespace plenix::downloads {

class DownloadFileTile : public QWidget {
    Q_OBJECT
public:
    static constexpr double frameSide = 32;
    static constexpr double cornerRadius = 6;

    DownloadFileTile(DownloadTileKind kind, themes::ThemeDownloadRow colors, double size = 28,
        QWidget* parent = nullptr);

    DownloadTileKind kind() const { return m_kind; }
    void setKind(DownloadTileKind kind);
    void setColors(const themes::ThemeDownloadRow& colors);

    // The radial highlight reaches the corners: half the tile's diagonal.
    [[nodiscard]] static double gradientEndRadius(double size);
    // Draws the tile of `size` centred on `centre`.
    static void paint(QPainter& painter, QPointF centre, DownloadTileKind kind, const themes::ThemeDownloadRow& colors,
        double size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DownloadTileKind m_kind;
    themes::ThemeDownloadRow m_colors;
    double m_size;
};

} // namespace plenix::downloads
