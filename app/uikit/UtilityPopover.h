#pragma once

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "app/uikit/ChromeFloatingSurface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QMouseEvent;
class QVariantAnimation;

namespace plenix::uikit {

// Where a utility popover goes: its width from the window's, its leading edge centred on its
// 36-point button where it can be, 16 points from either window edge.
struct UtilityPopoverLayout {
    static constexpr double buttonWidth = 36;
    static constexpr double maximumWidth = 320;
    static constexpr double margin = 16;

    double windowWidth = 0;
    double buttonLeading = 0;

    // min(max(windowWidth − 32, 1), 320); a width that is not a number gives 1.
    double width() const;
    double leading() const;
    // The button's centre as a fraction of the panel's width from its leading edge.
    double anchorX() const;
    // The scale of the closed panel: as wide as its button.
    double closedScale() const;
};

// The frames of the popover's button and of its open panel, in the window content's coordinates
// (origin top left), written by the owner's views as they measure.
class UtilityPopoverBounds {
public:
    QRectF button;
    QRectF panel;

    // Whether a press in `contentView` lies outside both the button and the panel, which closes
    // the popover. False without a content view, while the window has a sheet up or the
    // application a modal window. A point on a rectangle's right or bottom edge lies outside it.
    bool isOutside(const QMouseEvent& event, const QWidget* contentView) const;
    // Containment with the maximum edges outside (QRectF::contains counts them in).
    static bool contains(const QRectF& rect, QPointF point);
};

// The floating panel a small chrome button opens above itself. The owner keeps whether it is
// open and calls setState with every change; the popover grows out of the button (scaled about
// the anchor at its bottom edge, rising 10 points and fading in) and shrinks back, keeping its
// content built until the closing motion has ended. Under reduced motion it only fades, over
// 0.1 s. The content is built on the first opening.
class UtilityPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 14;
    static constexpr double rise = 10;

    using ContentBuilder = std::function<QWidget*(QWidget* parent)>;

    explicit UtilityPopover(ContentBuilder content, QWidget* parent = nullptr);
    ~UtilityPopover() override;

    void setState(bool open, bool reduced, UtilityPopoverLayout layout, themes::ResolvedTheme theme);

    bool isOpen() const { return m_open; }
    bool isRevealed() const { return m_revealed; }
    bool isRetained() const { return m_retained; }
    std::int64_t revision() const { return m_revision; }
    // Null until built, and again after a completed close.
    QWidget* content() const { return m_content; }

    // What the motion shows now.
    struct Presentation {
        double scale = 1;
        double offsetY = 0;
        double opacity = 0;
    };
    Presentation presentation() const;
    // The running open or close motion, for tests to drive by time; null when still.
    QVariantAnimation* motion() const { return m_motion.get(); }
    // The panel's frame in the popover's coordinates; the shadows paint around it.
    QRectF panelFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void change();
    void motionEnded(bool opening, std::int64_t token);
    void ensureContent();
    void layoutContent();
    void presentationChanged();

    ContentBuilder m_builder;
    bool m_open = false;
    bool m_reduced = false;
    UtilityPopoverLayout m_layout;
    std::optional<themes::ResolvedTheme> m_theme;
    bool m_started = false;

    bool m_revealed = false;
    bool m_retained = false;
    std::int64_t m_revision = 0;
    // 0 closed, 1 revealed; the motion drives it.
    double m_progress = 0;
    std::unique_ptr<QVariantAnimation> m_motion;
    QPointer<QWidget> m_content;
    // The content as last shown, drawn scaled while the panel moves.
    QPixmap m_snapshot;
};

} // namespace plenix::uikit
