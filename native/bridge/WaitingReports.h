#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace plenix::native {

// What waiting reports ask of their bridge.
class WaitingReportsHost {
public:
    virtual ~WaitingReportsHost() = default;
    // The registry's reason why the frame has no page yet; 0 for none.
    virtual std::uint32_t waitingReason(std::uint64_t plenix, std::uint64_t frame) const = 0;
    // Whether the frame (key "plenix:frame") is told about at all now.
    virtual bool waitingReported(const std::string& key) const = 0;
    virtual void tellWaiting(std::uint32_t reason, std::uint64_t plenix, std::uint64_t frame) = 0;
};

// The waiting reasons told to the app, so that each change is told once: per frame when the app
// places frames itself, else for the target frame alone.
class WaitingReports {
public:
    explicit WaitingReports(WaitingReportsHost& host)
        : m_host(host)
    {
    }

    WaitingReports(const WaitingReports&) = delete;
    WaitingReports& operator=(const WaitingReports&) = delete;

    // The frame's load waits for `reason`, which the bridge has told.
    void frameWaits(const std::string& key, std::uint64_t plenix, std::uint64_t frame, std::uint32_t reason)
    {
        m_frames[key] = Frame {plenix, frame, reason};
    }
    void forget(const std::string& key) { m_frames.erase(key); }
    // Drops the waiting frames of the plenix, handing each to `each` first.
    void forgetPlenix(std::uint64_t plenix,
        const std::function<void(const std::string& key, std::uint64_t frame)>& each);
    // Tells every frame whose reason changed; a frame that waits no more is dropped.
    void reconcileFrames();

    // The target frame's reason, as told.
    std::uint32_t targetReason() const { return m_target; }
    void targetWaits(std::uint32_t reason) { m_target = reason; }
    void resetTarget() { m_target = 0; }
    // Tells the target frame's reason when it changed to another than none.
    void reconcileTarget(std::uint64_t plenix, std::uint64_t frame);

private:
    struct Frame {
        std::uint64_t plenix = 0;
        std::uint64_t frame = 0;
        std::uint32_t reason = 0;
    };

    WaitingReportsHost& m_host;
    std::map<std::string, Frame> m_frames;
    std::uint32_t m_target = 0;
};

} // namespace plenix::native
