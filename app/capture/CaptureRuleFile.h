#pragma once

// The rules file, owned by an actor of its own: only it reads, writes, sets aside or removes the
// file, on its serial queue, and each answer comes back on the store's executor.

#include "app/capture/CaptureRules.h"
#include "platform/Actor.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::capture {

// The file system calls of the rules file, each answering as the system did. Tests put their own
// in to fail any one of them over a real file.
class CaptureFiles {
public:
    virtual ~CaptureFiles() = default;
    // The whole content; none when there is no file; else why it could not be read.
    [[nodiscard]] virtual std::expected<std::optional<std::string>, std::string> read(
        const std::filesystem::path& path);
    // Replaces the file atomically; none when written, else why not.
    [[nodiscard]] virtual std::optional<std::string> write(const std::filesystem::path& path,
        std::string_view contents);
    [[nodiscard]] virtual std::optional<std::string> rename(const std::filesystem::path& from,
        const std::filesystem::path& to);
    // A file already gone is removed.
    [[nodiscard]] virtual std::optional<std::string> remove(const std::filesystem::path& path);

    static std::shared_ptr<CaptureFiles> system();
};

// Why the file's content could not be taken.
struct CaptureRuleFileError {
    enum class Kind { unreadable, malformed };
    Kind kind = Kind::unreadable;
    std::string detail;
};

// What a write left on disk.
enum class CaptureRuleWrite {
    written,
    failed,
    // The write failed over a stored Allow that this edit withdraws, so the file was removed
    // rather than left granting; the intended content is what the next write rewrites.
    failedAndRemoved,
};

class CaptureRuleFile {
public:
    CaptureRuleFile(std::filesystem::path url, std::shared_ptr<CaptureFiles> files, platform::Executor& replyOn);

    const std::filesystem::path& url() const { return m_url; }
    // Where an unreadable file is put aside, its bytes kept.
    std::filesystem::path setAsideURL() const;

    void read(std::function<void(std::expected<CaptureRuleMap, CaptureRuleFileError>)> reply);
    void setAside(std::function<void(std::optional<std::string> error)> reply);
    void write(SiteDeviceRules rules, std::string origin, std::function<void(CaptureRuleWrite)> reply);

private:
    struct State {
        std::filesystem::path url;
        std::shared_ptr<CaptureFiles> files;
        // The content last read or written successfully.
        CaptureRuleMap persisted;
    };
    static CaptureRuleWrite writeOn(State& state, const SiteDeviceRules& rules, const std::string& origin);

    std::filesystem::path m_url;
    platform::Executor& m_replyOn;
    platform::Actor<State> m_actor;
};

} // namespace plenix::capture
