#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace plenix::uikit {

// Draws the SVG resource at `path` as a template image: its 16 × 16 shape centred in `rect`,
// filled with `ink`. Nothing is drawn for a resource that does not load.
void drawTemplateImage(QPainter& painter, const QString& path, const QRectF& rect, const QColor& ink);

// A button's 16 × 16 label: the image at `path` drawn as a template in the button's text colour.
class TemplateGlyph final : public QWidget {
public:
    explicit TemplateGlyph(QString path, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path;
};

} // namespace plenix::uikit
