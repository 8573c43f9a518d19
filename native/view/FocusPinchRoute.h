#pragma once

// Which pinch sequence in focus mode zooms the focused page itself, and the page pinches made
// for it, one per live page.

#include "native/view/FocusPagePinch.h"
#include "native/view/WheelInput.h"

#include <QPointF>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace plenix::view {

// What the focus pinch asks of its view.
class FocusPinchHost {
public:
    virtual ~FocusPinchHost() = default;
    virtual bool inFocusMode() const = 0;
    // Nothing else holds the pointer or the keyboard: a page pinch may run.
    virtual bool focusPinchFree() const = 0;
    struct Start {
        std::uint64_t page = 0;
        // In the page's presentation view.
        QPointF point;
    };
    // The focused page whose shown part is under the pinch's start; none elsewhere.
    virtual std::optional<Start> focusPinchStart(const MagnifyRecord& pinch) const = 0;
    virtual std::uint64_t focusPinchCurrentPage() const = 0;
    // The page is still in the page table.
    virtual bool focusPinchPageListed(std::uint64_t page) const = 0;
};

class FocusPinchRoute {
public:
    // Who a magnify sequence went to: none yet, nobody (focus mode, not the page), the page, or
    // nobody until it ends (the page's pinch ended or was cancelled).
    static constexpr std::int32_t noOwner = 0;
    static constexpr std::int32_t focusOwner = 1;
    static constexpr std::int32_t pageOwner = 2;
    static constexpr std::int32_t swallowed = 3;

    explicit FocusPinchRoute(FocusPinchHost& host)
        : m_host(host)
    {
    }

    FocusPinchRoute(const FocusPinchRoute&) = delete;
    FocusPinchRoute& operator=(const FocusPinchRoute&) = delete;

    // Whether the pinch step was taken for the page (or swallowed).
    bool route(const MagnifyRecord& pinch);
    void cancel();
    // The action a page's completed pinch runs; none disables the page pinch.
    void setReturnAction(std::function<void()> action);
    void setMaker(FocusPagePinchMaker maker) { m_maker = std::move(maker); }
    bool permits() const;

    std::int32_t owner() const { return m_owner; }
    std::uint64_t page() const { return m_page; }
    std::size_t pinches() const { return m_pinches.size(); }

private:
    bool begin(const MagnifyRecord& pinch);

    FocusPinchHost& m_host;
    std::int32_t m_owner = noOwner;
    std::uint64_t m_page = 0;
    std::function<void()> m_returnAction;
    FocusPagePinchMaker m_maker;
    std::map<std::uint64_t, std::unique_ptr<FocusPagePinch>> m_pinches;
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};

} // namespace plenix::view
