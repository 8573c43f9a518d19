#pragma once

// Hosts an edge bar in a window: while the window shows a focused page and the bar is
// available, the bar is revealed only while something holds it. The pointer is read from the
// application's mouse moves over the window (a tracker over the bar's box and the passage
// below it), menus from their showing and hiding. Main thread only.

#include "app/frames/focus/FocusEdgeBar.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace plenix::frames {

class FocusEdgeBarHost final : public QObject {
public:
    struct Inputs {
        FocusBarEdge edge = FocusBarEdge::leading;
        std::function<bool()> onPlenix;
        std::function<bool()> available;
        // The tracker's box in the window's coordinates, its passage below included.
        std::function<QRect()> trackingBox;
        std::function<double()> passageBelow;
        std::function<void(bool revealed)> revealedChanged;
        // The control of the bar a widget is (its name), none for a widget outside the bar.
        std::function<std::optional<std::string>(const QWidget* widget)> control;
    };
    // `window` names the window whose moves count, looked up as they come.
    FocusEdgeBarHost(std::function<QWidget*()> window, Inputs inputs);
    ~FocusEdgeBarHost() override;

    // Reads the mode and the bar again; the content calls it when focus mode changes.
    void update();
    bool revealed() const { return m_revealed; }
    bool tracking() const { return m_tracking; }
    FocusEdgeBar<std::string>& bar() { return m_bar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void movePointer(std::optional<QPointF> windowPoint);
    void menuShown(QMenu* menu);
    void menuGone(QObject* menu);

    std::function<QWidget*()> m_window;
    Inputs m_inputs;
    FocusEdgeBar<std::string> m_bar;
    FocusEdgeTracker m_tracker;
    QRect m_box;
    bool m_tracking = false;
    bool m_revealed = true;
    // The menus the bar counts: only these count down, whether they hide or are deleted showing.
    std::vector<QObject*> m_countedMenus;
};

} // namespace plenix::frames
