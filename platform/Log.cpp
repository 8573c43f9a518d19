/*
 * Sends log lines to the installed sink, or to the standard error when there is none, and writes
 * signposts as debug lines along the same path. A Log holds only a pointer into a process-wide
 * registry of categories. Each write first asks the sink whether the level is enabled, and
 * signposts ask before they build their text. Nothing about an open interval is kept here: the
 * caller carries the state from beginInterval to endInterval.
 */
#include "platform/Log.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace plenix::platform {

namespace {

std::string_view levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return "debug";
    case LogLevel::info:
        return "info";
    case LogLevel::notice:
        return "notice";
    case LogLevel::error:
        return "error";
    case LogLevel::fault:
        return "fault";
    }
    return "info";
}

class StandardErrorSink final : public LogSink {
public:
    bool isEnabled(const Log::Category&, LogLevel level) override { return level >= LogLevel::info; }

    void write(const Log::Category& category, LogLevel level, std::string_view message) override
    {
        // Views need not be terminated, so their lengths are passed to fprintf as precisions.
        const auto kind = levelName(level);
        // One fprintf per line keeps lines from different threads whole.
        std::fprintf(stderr, "%s[%s] %.*s: %.*s\n", category.subsystem.c_str(), category.category.c_str(),
            static_cast<int>(kind.size()), kind.data(), static_cast<int>(message.size()), message.data());
    }
};

std::atomic<LogSink*> installedSink = nullptr;

LogSink& sink()
{
    // Pairs with the release store in setLogSink, so a thread that sees the new pointer also sees
    // the sink fully constructed.
    if (LogSink* installed = installedSink.load(std::memory_order_acquire))
        return *installed;
    // Never destroyed, so a log written during exit still has somewhere to go.
    static auto* standardError = new StandardErrorSink;
    return *standardError;
}

const Log::Category* registeredCategory(std::string_view subsystem, std::string_view category)
{
    // Never destroyed: logs may be written while other statics are torn down, and what the sink
    // keeps per category stays reachable.
    static auto* mutex = new std::mutex;
    static auto* categories = new std::map<std::pair<std::string, std::string>, std::unique_ptr<Log::Category>>;
    std::lock_guard lock(*mutex);
    auto key = std::make_pair(std::string(subsystem), std::string(category));
    // Adds an empty entry for a new pair, which is filled in below under the same lock. Entries
    // are never removed, so the returned pointer stays valid.
    auto& entry = (*categories)[key];
    if (!entry) {
        entry = std::make_unique<Log::Category>();
        entry->subsystem = key.first;
        entry->category = key.second;
        entry->name = key.first + "." + key.second;
    }
    return entry.get();
}

std::atomic<std::uint64_t> nextSignpostID = 1;

} // namespace

Log::Log(std::string_view subsystem, std::string_view category)
    : m_category(registeredCategory(subsystem, category))
{
}

bool Log::isEnabled(LogLevel level) const
{
    return sink().isEnabled(*m_category, level);
}

void Log::write(LogLevel level, std::string_view message) const
{
    // Fetched once, so the check and the write reach the same sink even if another is installed in
    // between.
    auto& target = sink();
    if (target.isEnabled(*m_category, level))
        target.write(*m_category, level, message);
}

void setLogSink(LogSink* sink)
{
    installedSink.store(sink, std::memory_order_release);
}

SignpostID Signposter::makeSignpostID() const
{
    return {nextSignpostID.fetch_add(1)};
}

namespace {

std::string signpostLine(std::string_view what, std::string_view name, SignpostID id, std::string_view message)
{
    std::string line;
    line.reserve(32 + name.size() + message.size());
    line.append("signpost ").append(what).append(" ").append(name);
    // The shared default identifier would not tell two intervals apart, so it is left out of the
    // line.
    if (id != SignpostID::exclusive())
        line.append(" id=").append(std::to_string(id.value));
    if (!message.empty())
        line.append(" ").append(message);
    return line;
}

} // namespace

void Signposter::emitEvent(std::string_view name, std::string_view message, SignpostID id) const
{
    if (isEnabled())
        m_log.debug(signpostLine("event", name, id, message));
}

SignpostIntervalState Signposter::beginInterval(std::string_view name, SignpostID id, std::string_view message) const
{
    // An interval begun while debug is off stays inactive. If the level is turned on before it
    // ends, no end line appears without its begin.
    if (!isEnabled())
        return {std::string(name), id, {}, false};
    m_log.debug(signpostLine("begin", name, id, message));
    // The clock is read after the begin line is written, so that write does not count towards the
    // duration.
    return {std::string(name), id, std::chrono::steady_clock::now(), true};
}

void Signposter::endInterval(const SignpostIntervalState& state, std::string_view message) const
{
    if (!state.active || !isEnabled())
        return;
    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - state.begin);
    char duration[48];
    std::snprintf(duration, sizeof duration, "duration=%.3fms", elapsed.count());
    std::string text(duration);
    if (!message.empty())
        text.append(" ").append(message);
    m_log.debug(signpostLine("end", state.name, state.id, text));
}

} // namespace plenix::platform
