#pragma once

// The presentation bookkeeping of a root plenix view. A drawable is one frame of the GL
// widget, numbered by a frame counter; a frame is presented when the widget's frame is
// swapped. Frames drawn for an older output size, and frames older than one already shown,
// are never presented.

#include <cstdint>
#include <functional>

namespace plenix::view {

enum class Presented { yes, staleGeneration, outOfOrder, noWindow, refused };

class PresentationLayer {
public:
    // The render side hands a frame over for presentation; answers its sequence.
    std::uint64_t submit() { return ++m_submittedSequence; }

    // Main thread: presents the frame of `sequence` drawn for output `generation` when the
    // host still has a window, the generation is the one asked for and nothing newer was
    // shown. `display` places the page views for the frame and answers whether it did; only
    // then do the presented generation and displayed sequence move.
    Presented present(std::uint64_t sequence, std::uint64_t generation, bool hostHasWindow,
        const std::function<bool()>& display);

    void setRequestedGeneration(std::uint64_t generation) { m_requestedGeneration = generation; }

    std::uint64_t submittedSequence() const { return m_submittedSequence; }
    std::uint64_t displayedSequence() const { return m_displayedSequence; }
    std::uint64_t requestedGeneration() const { return m_requestedGeneration; }
    std::uint64_t presentedGeneration() const { return m_presentedGeneration; }

private:
    std::uint64_t m_submittedSequence = 0;
    std::uint64_t m_displayedSequence = 0;
    std::uint64_t m_requestedGeneration = 0;
    std::uint64_t m_presentedGeneration = 0;
};

} // namespace plenix::view
