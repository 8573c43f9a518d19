#pragma once

// The island's place in a window's plenix area: it owns the window's swipe presentation and
// its settle motion, builds the island while the window shows one, centres it at the top of the
// area, and, when focus mode begins, drops it with its states at once while what is drawn leaves
// through the top edge (fades with reduced motion).

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "app/plenixes/island/PlenixIsland.h"
#include "app/plenixes/island/PlenixSwipePresentation.h"
#include "app/plenixes/island/PlenixSwipeTracking.h"

#include <functional>
#include <memory>

namespace plenix::library {
class PlenixLibrarySession;
}

namespace plenix::themes {
class ThemePresentation;
}

namespace plenix::island {

class PlenixIslandPlace final : public QObject {
    Q_OBJECT
public:
    // `place` is the window's container of the island, `host` the widget the container lies in
    // (what leaves is drawn there) and this object's parent. `reduceMotion` is read at each change.
    PlenixIslandPlace(QWidget* place, QWidget* host, std::function<bool()> reduceMotion);
    ~PlenixIslandPlace() override;

    PlenixSwipePresentation& swipe() const { return *m_swipe; }
    PlenixIsland* island() const { return m_island; }

    // Builds the island over `session` and the window's theme model, or takes it out when there
    // is none to show. Both outlive the island.
    void show(library::PlenixLibrarySession* session, themes::ThemePresentation* theme = nullptr,
        sheets::PlenixUnloadPrompt* unloadPrompt = nullptr);
    // The window's chrome-scroll callback, through which every island made from now on tracks
    // swipes over its capsule; borrowed, it outlives the place. None tracks nothing.
    void setChromeScrollHost(ChromeScrollHost* host) { m_scrollHost = host; }
    // Centres the island at the top of `area`, in the host's coordinates.
    void layout(const QRect& area);
    // Begins a swipe at the selected plenix and moves it by `fraction` of a plenix, unreleased;
    // once, and only while an island shows a selection, a turn after the call.
    void swipeOnceForTest(double fraction);

signals:
    // The island's size changed, or it came or went.
    void regionChanged();
    // The island's theme picker opened or closed, or the island went.
    void themePickerChanged();

private:
    void retire();

    QWidget* m_place;
    QWidget* m_host;
    std::function<bool()> m_reduceMotion;
    PlenixSwipeSettleAnimation* m_motion;
    std::unique_ptr<PlenixSwipePresentation> m_swipe;
    // Guarded: the place's container may go first and take the island with it.
    QPointer<PlenixIsland> m_island;
    library::PlenixLibrarySession* m_session = nullptr;
    ChromeScrollHost* m_scrollHost = nullptr;
    QPointer<QWidget> m_leaving;
    bool m_testSwipeDone = false;
    bool m_testSwipeQueued = false;
};

} // namespace plenix::island
