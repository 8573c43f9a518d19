#pragma once

// The window's own close, minimize and zoom buttons, standing in for the title bar's where the
// window has none of its manager's (the frameless form). A window that the window manager
// decorates gets no buttons here: its manager's stay, and the coordinator's `available` stays
// false. The view lays the buttons out, follows their enabled state, publishes their size and
// glyph frames and takes clicks only over its buttons while the controls are revealed.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "app/window/controls/WindowControlCoordinator.h"

#include <memory>
#include <vector>

class QMouseEvent;

namespace plenix::window::controls {

// A window-modal dialog of `window` is showing: the window's sheet.
bool hasAttachedSheet(const QWidget* window);

// One round button of the frameless window.
class WindowControlButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize frameSize {14, 16};
    WindowControlButton(WindowButton kind, QWidget* parent);
    WindowButton kind() const { return m_kind; }
    QSize sizeHint() const override { return frameSize; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    WindowButton m_kind;
};

// The buttons made for `window`, in the order close, minimize, zoom: three for a frameless
// window, none for one its manager decorates.
std::vector<WindowControlButton*> makeStandardWindowButtons(const QWidget* window, QWidget* parent);

class StandardWindowControls final : public QWidget {
    Q_OBJECT
public:
    // Spacing between the buttons: Linux windows have no buttons of their own to measure.
    static constexpr double spacing = 8;

    StandardWindowControls(std::shared_ptr<WindowControlCoordinator> presentation, QWidget* parent);
    ~StandardWindowControls() override;

    // Makes and lays out the buttons for `window` (none detaches).
    void install(QWidget* window);
    void detach();
    void setShowsButtons(bool shows);
    bool showsButtons() const { return m_showsButtons; }
    void updateFactoryVisibility();
    // Follows the window: enabled states, glyphs, hover, hit testing.
    void refreshNativeState();
    void refreshGlyphHover();
    // Every left press in the window that did not fill it: an Alt-press on zoom maximises.
    void preparePress(const QMouseEvent& event);
    void restoreZoomAction() { m_zoomPerformsZoom = false; }
    const std::vector<WindowControlButton*>& buttons() const { return m_buttons; }
    WindowControlButton* button(WindowButton kind) const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void zoomClicked();
    void updateHitTesting();

    std::shared_ptr<WindowControlCoordinator> m_presentation;
    QPointer<QWidget> m_window;
    std::vector<WindowControlButton*> m_buttons;
    bool m_showsButtons = false;
    bool m_zoomPerformsZoom = false;
};

} // namespace plenix::window::controls
