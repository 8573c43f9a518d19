#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace plenix::platform {

enum class LogLevel {
    debug,
    info,
    notice,
    error,
    fault,
};

// A log named by a subsystem and a category ("local.plenix.browser" / "Activity"). Cheap to
// copy; logs with the same pair share one registration. Plain C++, so the renderer can log
// without Qt. Nothing secret is ever written to a log.
class Log {
public:
    // Registered once per pair and kept for the life of the process.
    struct Category {
        std::string subsystem;
        std::string category;
        std::string name; // "subsystem.category", the name logging rules match
        // Whatever the installed sink keeps per category (a QLoggingCategory).
        mutable std::atomic<void*> backend = nullptr;
    };

    Log(std::string_view subsystem, std::string_view category);

    const Category& category() const { return *m_category; }
    const std::string& name() const { return m_category->name; }

    bool isEnabled(LogLevel level) const;
    void write(LogLevel level, std::string_view message) const;

    void debug(std::string_view message) const { write(LogLevel::debug, message); }
    void info(std::string_view message) const { write(LogLevel::info, message); }
    void notice(std::string_view message) const { write(LogLevel::notice, message); }
    void error(std::string_view message) const { write(LogLevel::error, message); }
    void fault(std::string_view message) const { write(LogLevel::fault, message); }

private:
    const Category* m_category;
};

// Where log lines go. Without an installed sink, info and above go to the standard error.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual bool isEnabled(const Log::Category& category, LogLevel level) = 0;
    virtual void write(const Log::Category& category, LogLevel level, std::string_view message) = 0;
};

// Installs `sink` for the whole process (not owned; it must outlive its use). None restores
// the standard error.
void setLogSink(LogSink* sink);

struct SignpostID {
    std::uint64_t value = 0;

    // For intervals of one name that never overlap.
    static constexpr SignpostID exclusive() { return {0xEEEEB0B5B2B2EEEEull}; }
    friend bool operator==(SignpostID, SignpostID) = default;
};

// What beginInterval hands to endInterval.
struct SignpostIntervalState {
    std::string name;
    SignpostID id;
    std::chrono::steady_clock::time_point begin;
    bool active = false;
};

// Signposts over a log: named events and begin/end intervals, written at the debug level so
// they cost one check while that level is off.
class Signposter {
public:
    explicit Signposter(Log log)
        : m_log(std::move(log))
    {
    }

    bool isEnabled() const { return m_log.isEnabled(LogLevel::debug); }
    // A fresh identifier, unique in the process.
    SignpostID makeSignpostID() const;

    void emitEvent(std::string_view name, std::string_view message = {}, SignpostID id = SignpostID::exclusive()) const;
    SignpostIntervalState beginInterval(std::string_view name, SignpostID id = SignpostID::exclusive(),
        std::string_view message = {}) const;
    void endInterval(const SignpostIntervalState& state, std::string_view message = {}) const;

    const Log& log() const { return m_log; }

private:
    Log m_log;
};

} // namespace plenix::platform
