#pragma once

// The focused page's own pinch zoom for an embedded page: each gesture step is added up in
// natural-log units and applied as one relative magnification through the page's pinch
// methods; pinching out below the page's unzoomed scale never shrinks it but accumulates an
// undershoot, and an undershoot of 0.2 at the unzoomed scale completes the pinch, which
// returns to the plenix. Main thread only; the page's settle reply may come from any thread.

#include "native/view/FocusPagePinch.h"

#include <QPointF>

#include <cstdint>
#include <functional>
#include <memory>

namespace plenix::view {

// The page's pinch methods, as the embedded page object offers them.
struct PinchablePage {
    // Whether the page is still there.
    std::function<bool()> exists;
    // The page's current scale; 0: it cannot pinch now.
    std::function<double(QPointF point)> beginPinchAt;
    // Magnifies by a relative factor at the point; `settled` receives the resulting scale once.
    std::function<void(double factor, QPointF point, std::function<void(double scale)> settled)> magnifyBy;
    std::function<void(QPointF point)> endPinchAt;
};

class EmbeddedFocusPagePinch final : public FocusPagePinch {
public:
    // `post` runs a step on the main thread later; settle replies go through it.
    EmbeddedFocusPagePinch(PinchablePage page, std::function<void(std::function<void()>)> post);
    ~EmbeddedFocusPagePinch() override;

    void beginEmbedded(std::uint64_t page, QPointF point, std::function<void()> completion) override;
    void update(double magnification, bool ended) override;
    void cancel() override;
    bool pageExists() const override;

    bool active() const;
    double scale() const;
    double pendingLog() const;
    double undershoot() const;
    bool magnifying() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace plenix::view
