#pragma once

// The one recipe of every transparent header control: a clear button over the renderer's drawn
// control, masked to where the frame is on screen, reporting hover and press to its header.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QAbstractButton>

#include "app/frames/header/HeaderControl.h"

#include <functional>
#include <optional>

namespace plenix::frames {

// What the recipe reads from and reports to the header it decorates.
struct HeaderButtonContext {
    std::optional<HeaderControl>* hovered = nullptr;
    std::optional<HeaderControl>* pressed = nullptr;
    // Shared by all headers of a window: the frame whose actions control is hovered.
    std::optional<FrameTarget>* hoveredActions = nullptr;
    // The control the overlay counts as holding keyboard focus.
    std::function<std::optional<HeaderControl>()> keyboardFocus;
    // Whether a web page holds text input.
    std::function<bool()> pageInputFocused;
    // Called after every hover or press change.
    std::function<void()> changed;
    bool revealed = false;
};

struct HeaderButtonSpec {
    HeaderControl control;
    QRectF bounds;               // in the header's coordinates
    QRectF headerBounds;         // the header's own rectangle
    std::vector<QRectF> exposed; // visible parts of the frame, in the header's coordinates
    bool offered = true;
    bool acceptsInput = true;
    bool fits = true;
    bool enabled = true;
    QString name; // accessible name
    QString identifierPrefix;
    QString help; // tooltip
    std::function<void()> activate;
};

class HeaderButton final : public QAbstractButton {
    Q_OBJECT
public:
    HeaderButton(HeaderButtonSpec spec, HeaderButtonContext context, QWidget* parent = nullptr);

    const HeaderControl& control() const { return m_spec.control; }
    const std::vector<QRectF>& regions() const { return m_regions; }
    bool usable() const { return m_spec.fits && m_spec.enabled; }
    // Whether assistive technology is told of the control.
    bool announced() const { return m_spec.fits && m_context.revealed; }

protected:
    void paintEvent(QPaintEvent*) override { }
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    void reportPressed(bool down);

    HeaderButtonSpec m_spec;
    HeaderButtonContext m_context;
    std::vector<QRectF> m_regions;
};

} // namespace plenix::frames
