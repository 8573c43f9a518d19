#pragma once

// Follows one frameless window for its buttons: full screen, sheets, menus, assistive
// technology, the pointer in the top strip and the mouse buttons, written into the window's
// coordinator. Also the top strip's own gestures: a double click fills the screen's available
// area and a second one gives the window back its exact previous geometry; a press-drag moves
// the window and a press on its border resizes it, through the window system.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "app/window/controls/WindowControlCoordinator.h"

#include <cstdint>
#include <memory>
#include <optional>

class QMouseEvent;

namespace plenix::window::controls {

class WindowControlTracking final : public QObject {
    Q_OBJECT
public:
    // The height of the band along the top of `strip` where the pointer counts as near the buttons.
    static constexpr int stripHeight = 40;
    // How near the window's edge a press resizes it.
    static constexpr int borderWidth = 4;

    // `strip` lies along the top of the window's content; its top-left is the strip's origin.
    WindowControlTracking(std::shared_ptr<WindowControlCoordinator> presentation, QWidget* strip);
    ~WindowControlTracking() override;

    void attach(QWidget* window);
    void detach();
    void refresh();
    // One refresh once no popup is open and no button is down.
    void refreshAfterTracking();
    bool containsPointer() const;
    int menuDepth() const { return m_menuDepth; }

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool windowInput(QEvent* event);
    void deferredRefresh(std::uint64_t generation, int delay);
    bool press(QMouseEvent& event);
    bool fillWindow(const QMouseEvent& event);
    bool inStrip(QPoint stripPoint) const;
    Qt::Edges border(QPoint windowPoint) const;
    bool ownsReceiver(QObject* watched) const;

    std::shared_ptr<WindowControlCoordinator> m_presentation;
    QPointer<QWidget> m_strip;
    QPointer<QWidget> m_window;
    int m_menuDepth = 0;
    bool m_pressing = false;
    bool m_pendingRefresh = false;
    std::uint64_t m_generation = 0;
    std::optional<QRect> m_restoreFrame;
    bool m_consumingFillPress = false;
    std::optional<QPoint> m_movePress;
};

} // namespace plenix::window::controls
