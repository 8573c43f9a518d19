#pragma once

// The live pages of a plenix view as pointer routing, hit testing and accessibility ask
// about them: their records, the current page, what the last presentation shows in each
// frame and the widget each page's view is presented in. Main thread only.

#include "native/view/NativePageState.h"

#include <cstdint>
#include <map>

class QWidget;

namespace plenix::view {

class PageDirectory {
public:
    virtual ~PageDirectory() = default;
    virtual const NativePageState* record(std::uint64_t page) const = 0;
    virtual std::uint64_t currentPage() const = 0;
    // Frame → page of the last presentation.
    virtual const std::map<std::uint64_t, std::uint64_t>& displayedPages() const = 0;
    // The widget the page's view is presented in; none while it has none.
    virtual QWidget* presentationView(std::uint64_t page) const = 0;
    // Whether the view itself forwards pointer input to the page's engine browser; app-made
    // pages take their own events.
    virtual bool hasEngineBrowser(std::uint64_t /*page*/) const { return false; }
};

} // namespace plenix::view
