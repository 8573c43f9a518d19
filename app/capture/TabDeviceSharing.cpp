/*
 * Keeps the live sessions in a map by board and frame, next to a list in starting order and
 * running device counts; started(), changed() and ended() update these together before they report
 * the result, so a listener that reads back finds the new state. The open popover is remembered as
 * a session plus the name of the control it was opened from, and ending that session closes it.
 */
#include "app/capture/TabDeviceSharing.h"

#include <algorithm>
#include <charconv>

namespace plenix::capture {

// Each number must fill its whole side of the first colon: "12:5" gives 12 and 5, while "12:", "
// 12:5", "12:5:1" and a number too large for 64 bits give none.
std::optional<SharingTarget> sharingTarget(const std::string& target)
{
    const auto colon = target.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    SharingTarget parsed;
    const char* begin = target.data();
    const char* end = begin + target.size();
    const auto board = std::from_chars(begin, begin + colon, parsed.plenix);
    const auto frame = std::from_chars(begin + colon + 1, end, parsed.frame);
    if (board.ec != std::errc() || board.ptr != begin + colon || frame.ec != std::errc() || frame.ptr != end)
        return std::nullopt;
    return parsed;
}

std::shared_ptr<TabSharingSession> TabDeviceSharing::session(SharingTarget target) const
{
    const auto board = m_live.find(target.plenix);
    if (board == m_live.end())
        return nullptr;
    const auto frame = board->second.find(target.frame);
    return frame == board->second.end() ? nullptr : frame->second;
}

std::shared_ptr<TabSharingSession> TabDeviceSharing::session(const std::string& target) const
{
    const auto parsed = sharingTarget(target);
    return parsed ? session(*parsed) : nullptr;
}

bool TabDeviceSharing::sharesOnBoard(std::uint64_t plenix) const
{
    return m_live.contains(plenix);
}

bool TabDeviceSharing::isRegistered(const std::shared_ptr<Session>& session) const
{
    // The same pointer must be stored under the session's own target, so the target must not
    // change while the session is registered.
    return session && session == this->session(session->target);
}

// A session with both devices passes both tests and counts once as a camera and once as a
// microphone.
void TabDeviceSharing::count(CaptureDevices devices, int by)
{
    if (devices != CaptureDevices::microphone)
        m_summary.cameras += by;
    if (devices != CaptureDevices::camera)
        m_summary.microphones += by;
}

void TabDeviceSharing::started(const std::shared_ptr<Session>& session)
{
    const auto target = session ? sharingTarget(session->target) : std::nullopt;
    if (!target)
        return;
    if (const auto registered = this->session(*target)) {
        if (registered == session)
            return;
        // The replaced session ends in full, signals included, before the new one is entered, so
        // listeners see the frame empty in between.
        ended(registered);
    }
    m_sessions.push_back(session);
    ++m_summary.tabs;
    count(session->devices, 1);
    // Asked before the insertion below, which creates the board's entry.
    const bool newBoard = !m_live.contains(target->plenix);
    m_live[target->plenix][target->frame] = session;
    emit frameChanged(target->plenix, target->frame);
    if (newBoard)
        emit boardChanged(target->plenix);
    emit sessionsChanged();
    emit summaryChanged();
}

void TabDeviceSharing::changed(const std::shared_ptr<Session>& session, CaptureDevices devices)
{
    if (!session || session->devices == devices || !isRegistered(session))
        return;
    // The old devices are taken out while the session still holds them: from camera to both,
    // cameras go 1, 0, 1 and microphones 0, 1.
    count(session->devices, -1);
    count(devices, 1);
    session->devices = devices;
    emit summaryChanged();
    emit sessionChanged(session.get());
}

void TabDeviceSharing::ended(const std::shared_ptr<Session>& session)
{
    if (!isRegistered(session))
        return;
    // isRegistered() has parsed this same text, so there is a value to take.
    const auto target = *sharingTarget(session->target);
    session->active = false;
    std::erase(m_sessions, session);
    --m_summary.tabs;
    count(session->devices, -1);
    // Done while the frame can still be looked up: a badge takes the keyboard back from its
    // closing popover, then hands it to the rail when frameChanged follows.
    if (m_controls == session)
        closeControls();
    auto& board = m_live[target.plenix];
    // sharesOnBoard() asks only whether the board has an entry, so the entry must go with its last
    // frame.
    const bool lastOfBoard = board.size() == 1;
    if (lastOfBoard)
        m_live.erase(target.plenix);
    else
        board.erase(target.frame);
    emit frameChanged(target.plenix, target.frame);
    if (lastOfBoard)
        emit boardChanged(target.plenix);
    emit sessionsChanged();
    emit summaryChanged();
    emit sessionChanged(session.get());
}

void TabDeviceSharing::retitled(const std::shared_ptr<Session>& session, const std::string& title)
{
    if (!session || session->title == title)
        return;
    session->title = title;
    // The title is stored on an unregistered session too, but announced only for a registered one.
    if (isRegistered(session))
        emit sessionChanged(session.get());
}

void TabDeviceSharing::stop(const std::shared_ptr<Session>& session)
{
    if (!isRegistered(session))
        return;
    if (const auto owner = session->owner.lock())
        owner->stopSharing(session);
}

// The same session at the same control closes the popover. Any other pair takes it over directly,
// with a single controlsChanged and no closed state in between.
void TabDeviceSharing::toggle(const std::shared_ptr<Session>& session, const std::string& control)
{
    if (!isRegistered(session))
        return;
    if (presented(session, control)) {
        closeControls();
        return;
    }
    m_anchor = control;
    m_controls = session;
    emit controlsChanged();
}

std::shared_ptr<TabSharingSession> TabDeviceSharing::presented(const std::shared_ptr<Session>& session,
    const std::string& control) const
{
    return session && m_controls == session && m_anchor == control ? session : nullptr;
}

void TabDeviceSharing::dismiss()
{
    closeControls();
}

void TabDeviceSharing::closeControls()
{
    // With nothing open there is no signal, so a listener may call dismiss() again without
    // starting a loop.
    if (!m_controls && !m_anchor)
        return;
    m_controls.reset();
    m_anchor.reset();
    emit controlsChanged();
}

} // namespace plenix::capture
