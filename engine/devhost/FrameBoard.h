#pragma once

#include "native/bridge/WindowlessPageView.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

namespace plenix::engine::devhost {

// The development host's board of its one windowless page: the page's caption over the page's
// last frame. It stands where the plenix view will draw windowless pages.
class FrameBoard final : public QWidget, public native::WindowlessPageView {
public:
    static constexpr int captionHeight = 28;

    explicit FrameBoard(QWidget* parent = nullptr);

    // Reads the frame the page just rendered; called inside `paint`, with the page's context current.
    std::function<QImage()> readFrame;
    // The page's area changed size, in points.
    std::function<void(QSize)> pageResized;

    void setCaption(const QString& caption);
    const QString& caption() const { return m_caption; }
    int paints() const { return m_paints; }
    int rejectedPaints() const { return m_rejected; }

    native::PageViewSize pageSizeFor(std::uint64_t pageID) override;
    double pageBackingScaleFor(std::uint64_t pageID) override;
    void paint(const native::WindowlessPaint& paint, native::PaintElement element, std::uint64_t pageID) override;
    void rejectSoftwarePaint(std::uint64_t pageID) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_frame;
    QString m_caption;
    int m_paints = 0;
    int m_rejected = 0;
};

} // namespace plenix::engine::devhost
