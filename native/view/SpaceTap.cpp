/*
 * Prepares the entry when Space goes down and runs it when Space comes up, if the view still shows
 * the same plenix and selection.
 */
#include "native/view/SpaceTap.h"

#include <utility>

namespace plenix::view {

void SpaceTap::setAction(Action action)
{
    m_tap.reset();
    m_action = std::move(action);
}

void SpaceTap::press(bool autoRepeat)
{
    // An auto-repeated press drops the tap too, so Space held until it repeats enters nothing.
    m_tap.reset();
    if (autoRepeat || m_held)
        return;
    m_held = true;
    if (!m_action || !m_host.spaceTapAllowed())
        return;
    const std::uint64_t selected = m_host.spaceTapSelection();
    if (selected != 0 && !m_host.spaceTapIsPage(selected))
        return;
    // The pointed frame wins over the selection: with page 5 selected and 7 under the pointer, 7
    // is entered; with nothing under it, 5.
    std::uint64_t frame = m_host.spaceTapPointedFrame();
    if (frame == 0)
        frame = selected;
    if (frame == 0)
        return;
    const std::uint64_t plenix = m_host.spaceTapPlenix();
    if (std::function<void()> enter = m_action(plenix, frame))
        m_tap = Tap {plenix, frame, selected, std::move(enter)};
}

bool SpaceTap::release(bool autoRepeat)
{
    if (!m_held || autoRepeat)
        return false;
    m_held = false;
    // Taken out of the member first, so `enter` may cancel or press again without destroying
    // itself.
    if (std::optional<Tap> tap = std::exchange(m_tap, std::nullopt)) {
        if (m_action && m_host.spaceTapAllowed() && tap->plenix == m_host.spaceTapPlenix()
            && m_host.spaceTapSelection() == tap->selectedAtPress)
            tap->enter();
    }
    return true;
}

void SpaceTap::dropFor(std::uint64_t plenix, std::uint64_t frame)
{
    if (m_tap && m_tap->plenix == plenix && m_tap->frame == frame)
        m_tap.reset();
}

void SpaceTap::cancel()
{
    m_tap.reset();
    m_held = false;
}

} // namespace plenix::view
