#pragma once

// The per-window model of the window's own buttons: the views that make and follow the buttons
// write its flags, the reveal over the window's content reads them. Every observed field is
// written through a guarded setter that notifies (`changed`) only when the value differs; the
// two regions of the chrome are plain stores that wake nobody.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include "app/plenixes/island/PlenixIslandState.h"

#include <optional>
#include <vector>

namespace plenix::window::controls {

class StandardWindowControls;

// The window's buttons, in the order every walk over them takes.
enum class WindowButton : unsigned { close = 0, miniaturize = 1, zoom = 2 };

// One button's glyph as the reveal draws it.
struct WindowControlGlyph {
    WindowButton type = WindowButton::close;
    // The button's frame in the control area, from its top-left corner.
    QRectF frame;
    bool enabled = false;

    friend bool operator==(const WindowControlGlyph&, const WindowControlGlyph&) = default;

    // The glyph's shape in its own frame's coordinates: the design box centred in the frame,
    // unscaled. Alt held turns the zoom button's full-screen arrows into a plus.
    QPainterPath path(bool option) const;

    // The shapes in their 14 x 14 design box, built once for the process.
    static const QPainterPath& close();
    static const QPainterPath& minimize();
    static const QPainterPath& zoom();
    static const QPainterPath& fullscreen();
};

class WindowControlCoordinator final : public QObject {
    Q_OBJECT
public:
    static constexpr QSizeF defaultSize {80, 18};

    WindowControlCoordinator() = default;

    // Unobserved.
    StandardWindowControls* controls() const;
    void setControls(StandardWindowControls* controls);
    const std::optional<island::PlenixIslandWindowRegion>& islandRegion() const { return m_islandRegion; }
    void setIslandRegion(std::optional<island::PlenixIslandWindowRegion> region) { m_islandRegion = region; }
    const std::optional<QRectF>& feedbackActionRegion() const { return m_feedbackActionRegion; }
    void setFeedbackActionRegion(std::optional<QRectF> region) { m_feedbackActionRegion = region; }

    // Observed.
    QSizeF size() const { return m_size; }
    void setSize(QSizeF size);
    bool available() const { return m_available; }
    void setAvailable(bool value) { write(m_available, value); }
    bool systemManaged() const { return m_systemManaged; }
    void setSystemManaged(bool value) { write(m_systemManaged, value); }
    bool assistiveAccess() const { return m_assistiveAccess; }
    void setAssistiveAccess(bool value) { write(m_assistiveAccess, value); }
    bool pointerInside() const { return m_pointerInside; }
    void setPointerInside(bool value) { write(m_pointerInside, value); }
    bool interacting() const { return m_interacting; }
    void setInteracting(bool value) { write(m_interacting, value); }
    bool overControls() const { return m_overControls; }
    void setOverControls(bool value) { write(m_overControls, value); }
    bool optionHeld() const { return m_optionHeld; }
    void setOptionHeld(bool value) { write(m_optionHeld, value); }
    const std::vector<WindowControlGlyph>& glyphs() const { return m_glyphs; }
    void setGlyphs(std::vector<WindowControlGlyph> glyphs);

    // The window's manager draws its chrome: no buttons of ours, or full screen, or an assistive
    // technology running.
    bool usesSystemChrome() const { return !m_available || m_systemManaged || m_assistiveAccess; }

signals:
    void changed();

private:
    void write(bool& field, bool value);

    QPointer<StandardWindowControls> m_controls;
    std::optional<island::PlenixIslandWindowRegion> m_islandRegion;
    std::optional<QRectF> m_feedbackActionRegion;
    QSizeF m_size = defaultSize;
    bool m_available = false;
    bool m_systemManaged = false;
    bool m_assistiveAccess = false;
    bool m_pointerInside = false;
    bool m_interacting = false;
    bool m_overControls = false;
    bool m_optionHeld = false;
    std::vector<WindowControlGlyph> m_glyphs;
};

} // namespace plenix::window::controls
