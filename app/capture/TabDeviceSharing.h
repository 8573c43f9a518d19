#pragma once

// The window's registry of pages that capture the camera or the microphone: one session per
// frame, found by frame and by board, listed in the order they started, counted for the window's
// summary, and the one sharing popover open in the window. The page adapter is its only writer.
// Sessions are compared by identity: a replaced or ended session is stale even when its fields
// are equal. Main thread only.

#include "app/capture/CaptureRules.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::capture {

struct TabSharingSession;

// The page adapter that made a session; the user's stop goes through it.
class TabSharingOwner {
public:
    virtual ~TabSharingOwner() = default;
    virtual void stopSharing(const std::shared_ptr<TabSharingSession>& session) = 0;
};

struct TabSharingSession {
    // The capturing page's id.
    std::uint64_t id = 0;
    std::string origin;
    std::string title;
    // The frame the page is shown in, as "plenix:frame": the registry's key.
    std::string target;
    std::string site;
    bool active = false;
    CaptureDevices devices = CaptureDevices::camera;
    std::weak_ptr<TabSharingOwner> owner;
};

// A frame as the registry keys it: board handle and frame id.
struct SharingTarget {
    std::uint64_t plenix = 0;
    std::uint64_t frame = 0;
    auto operator<=>(const SharingTarget&) const = default;
};
// The board and frame of a "plenix:frame" text; none for any other text.
std::optional<SharingTarget> sharingTarget(const std::string& target);

class TabDeviceSharing : public QObject {
    Q_OBJECT
public:
    using Session = TabSharingSession;
    struct Summary {
        int tabs = 0;
        int cameras = 0;
        int microphones = 0;
        bool operator==(const Summary&) const = default;
    };

    // The page adapter's reports. Calls with a session that is not the registered session of
    // its frame are ignored, except that `started` registers it.
    virtual void started(const std::shared_ptr<Session>& session);
    virtual void changed(const std::shared_ptr<Session>& session, CaptureDevices devices);
    virtual void ended(const std::shared_ptr<Session>& session);
    // The page's display title changed; an equal text tells nobody.
    virtual void retitled(const std::shared_ptr<Session>& session, const std::string& title);

    // The user asks to stop a tab's sharing: the owner stops the page, and its next report ends
    // the session.
    void stop(const std::shared_ptr<Session>& session);
    void toggle(const std::shared_ptr<Session>& session, const std::string& control);
    std::shared_ptr<Session> presented(const std::shared_ptr<Session>& session, const std::string& control) const;
    void dismiss();

    std::shared_ptr<Session> session(SharingTarget target) const;
    std::shared_ptr<Session> session(const std::string& target) const;
    bool sharesOnBoard(std::uint64_t plenix) const;

    const std::vector<std::shared_ptr<Session>>& sessions() const { return m_sessions; }
    const Summary& summary() const { return m_summary; }
    const std::shared_ptr<Session>& controls() const { return m_controls; }

signals:
    // A frame gained or lost its session; told to that frame's readers only.
    void frameChanged(std::uint64_t plenix, std::uint64_t frame);
    // A board got its first session or lost its last.
    void boardChanged(std::uint64_t plenix);
    void sessionsChanged();
    void summaryChanged();
    void controlsChanged();
    // A session's devices, activity or title changed.
    void sessionChanged(const TabSharingSession* session);

private:
    bool isRegistered(const std::shared_ptr<Session>& session) const;
    void count(CaptureDevices devices, int by);
    void closeControls();

    std::map<std::uint64_t, std::map<std::uint64_t, std::shared_ptr<Session>>> m_live;
    std::vector<std::shared_ptr<Session>> m_sessions;
    Summary m_summary;
    std::shared_ptr<Session> m_controls;
    std::optional<std::string> m_anchor;
};

} // namespace plenix::capture
