#pragma once

#include "engine/devhost/PageInput.h"
#include "native/bridge/WindowlessPageView.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QKeyEvent;

namespace plenix::engine::devhost {

class BoardSurface;

// The development host's board of its one windowless page: the page's caption over a GL surface
// whose renderer draws the page's paints. It hands the user's pointer and keys to the page in page
// pixels.
class FrameBoard final : public QWidget, public native::WindowlessPageView {
public:
    static constexpr int captionHeight = 28;

    explicit FrameBoard(QWidget* parent = nullptr);

    // The page's area changed size, in points.
    std::function<void(QSize)> pageResized;

    // Where input goes; null `sink` once the page is gone.
    void setPageInput(PageInputSink* sink, std::function<void(QKeyEvent&)> keys, std::function<void()> focus);
    // A pinch over the page: its start at a page point, then each magnification step and the end.
    std::function<void(QPointF)> pinchBegan;
    std::function<void(double magnification, bool ended)> pinchChanged;
    // Where the page is drawn on the board.
    PageGeometry pageGeometry() const;

    void setCaption(const QString& caption);
    const QString& caption() const { return m_caption; }
    // PLENIX_FAULT in test mode: "skip" makes the first press on the page skip the next eight paints.
    void setFault(std::string fault);
    // Copy records go to "gpu-events.csv" in `folder`.
    void startTelemetry(const std::string& folder);
    BoardSurface& surface() const { return *m_surface; }

    native::PageViewSize pageSizeFor(std::uint64_t pageID) override;
    double pageBackingScaleFor(std::uint64_t pageID) override;
    void paint(const native::WindowlessPaint& paint, native::PaintElement element, std::uint64_t pageID) override;
    void rejectSoftwarePaint(std::uint64_t pageID) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void click(QMouseEvent& event, bool up, int clickCount);

    std::unique_ptr<PagePointer> m_pointer;
    std::function<void(QKeyEvent&)> m_keys;
    std::function<void()> m_focus;
    bool m_pinching = false;
    BoardSurface* m_surface = nullptr;
    QString m_caption;
};

} // namespace plenix::engine::devhost
