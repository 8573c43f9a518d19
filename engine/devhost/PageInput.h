#pragma once

#include <QPointF>
#include <QSizeF>
#include <Qt>

#include <cstdint>
#include <functional>
#include <optional>

namespace plenix::engine::devhost {

// The engine's mouse record: page pixels and the engine's event flags.
struct EngineMouseEvent {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t modifiers = 0;
    friend bool operator==(const EngineMouseEvent&, const EngineMouseEvent&) = default;
};

// The engine's event flags. Qt reports no Caps Lock state with an event, so that bit stays clear.
namespace engine_flag {
constexpr std::uint32_t capsLock = 1u << 0;
constexpr std::uint32_t shift = 1u << 1;
constexpr std::uint32_t control = 1u << 2;
constexpr std::uint32_t alt = 1u << 3;
constexpr std::uint32_t leftButton = 1u << 4;
constexpr std::uint32_t middleButton = 1u << 5;
constexpr std::uint32_t rightButton = 1u << 6;
constexpr std::uint32_t command = 1u << 7;
constexpr std::uint32_t keyPad = 1u << 9;
constexpr std::uint32_t repeat = 1u << 13;
} // namespace engine_flag

// The engine's button numbers.
enum class EngineButton : std::int64_t { left = 0, middle = 1, right = 2 };

std::uint32_t engineModifiers(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, bool autoRepeat = false);
Qt::KeyboardModifiers qtModifiers(std::uint32_t flags);
Qt::MouseButtons qtButtons(std::uint32_t flags);
std::optional<EngineButton> engineButton(Qt::MouseButton button);
Qt::MouseButton qtButton(EngineButton button);

// Where a page is drawn in its view and where the engine's popup is: view points.
struct PageGeometry {
    QSizeF viewSize;
    // The page's own size, in page pixels.
    QSizeF pageSize;
    // The page's origin in the view and the view points per page pixel.
    QPointF placement;
    double scale = 1;
    bool popupVisible = false;
    // The popup as shown, in page pixels; its size in device pixels.
    QPointF popupOrigin;
    QSizeF popupSize;
    // Where the engine placed its popup in the page.
    QPointF popupOriginalOrigin;
    double backingScale = 1;
};

struct PagePoint {
    QPoint pixel;
    // Inside the view and the page.
    bool inside = false;
};

// The page pixel under `point` (view points), or none. Outside the page or the view only with
// `allowOutside`, unclamped. A point on the popup is shifted to where the engine placed it.
std::optional<PagePoint> mapToPage(const PageGeometry& geometry, QPointF point, bool allowOutside);

// What a windowless page accepts as input, in the engine's terms.
class PageInputSink {
public:
    virtual ~PageInputSink();
    virtual void sendMouseClick(const EngineMouseEvent& event, EngineButton button, bool up, int clickCount) = 0;
    virtual void sendMouseMove(const EngineMouseEvent& event, bool leave) = 0;
    virtual void sendMouseWheel(const EngineMouseEvent& event, int deltaX, int deltaY) = 0;
    virtual void sendCaptureLost() = 0;
};

// A view's pointer over its one page: which buttons the page saw pressed, so that a page that
// got a press always gets its release, even beyond its edge.
class PagePointer {
public:
    PagePointer(std::function<PageGeometry()> geometry, PageInputSink& sink);

    // Whether the event reached the page.
    bool click(QPointF point, Qt::MouseButton button, bool up, int clickCount, Qt::KeyboardModifiers modifiers,
        Qt::MouseButtons buttons);
    void move(QPointF point, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
    void exited(QPointF point, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
    void wheel(QPointF point, QPoint delta, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
    // The view lost the pointer's grab.
    void captureLost();
    bool anyPressed() const { return m_pressed != 0; }

private:
    std::function<PageGeometry()> m_geometry;
    PageInputSink& m_sink;
    std::uint64_t m_pressed = 0;
};

// Moves over the pages of a manual plenix: the page under the pointer changes, the old one hears
// it left before the new one hears the move.
class PlenixPointer {
public:
    // Maps a point into the page `pageID`, or none when it has no engine browser.
    using Mapping = std::function<std::optional<QPoint>(std::uint64_t pageID, QPointF point)>;
    using SinkOf = std::function<PageInputSink*(std::uint64_t pageID)>;
    PlenixPointer(Mapping mapping, SinkOf sinks);

    // `pageID` is the page under the pointer, 0 for none.
    void move(std::uint64_t pageID, QPointF point, std::uint32_t modifiers);
    // The pointer rests on a resize grip or left the view with no button pressed.
    void leave(QPointF point, std::uint32_t modifiers);
    std::uint64_t pointerPageID() const { return m_pointerPageID; }

private:
    void sendMove(std::uint64_t pageID, QPointF point, std::uint32_t modifiers, bool leave);

    Mapping m_mapping;
    SinkOf m_sinks;
    std::uint64_t m_pointerPageID = 0;
};

} // namespace plenix::engine::devhost
