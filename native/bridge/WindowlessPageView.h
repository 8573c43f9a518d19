#pragma once

#include <cstdint>

namespace plenix::native {

// A frame the engine rendered off screen: a GL texture of the contexts shared with the plenix
// view, valid only during the call that hands it over.
struct WindowlessPaint {
    std::uint32_t texture = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// What an engine page reports it painted. Numbers are the engine's.
enum class PaintElement : std::int32_t {
    view = 0,
    popup = 1,
};

struct PageViewSize {
    double width = 0;
    double height = 0;
};

// The plenix view's side of drawing windowless pages, each named by its page id. The page client
// answers the engine from here and forwards its frames here.
class WindowlessPageView {
public:
    virtual ~WindowlessPageView();

    // In view points; the engine gets them truncated.
    virtual PageViewSize pageSizeFor(std::uint64_t pageID) = 0;
    // Positive while the page exists.
    virtual double pageBackingScaleFor(std::uint64_t pageID) = 0;
    // Uses the texture before returning.
    virtual void paint(const WindowlessPaint& paint, PaintElement element, std::uint64_t pageID) = 0;
    // Software frames are never drawn; the view reports the failure.
    virtual void rejectSoftwarePaint(std::uint64_t pageID) = 0;
};

} // namespace plenix::native
