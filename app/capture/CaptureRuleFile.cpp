/*
 * Loads and stores the capture rules through a thin layer of file calls, with the rule logic
 * running on an actor's state and the answers sent to the replyOn executor. A successful decode
 * fills the state's persisted map, and each write is computed from that map rather than from the
 * disk, so the read belongs before the first write. The file calls turn system failures into text;
 * from write, rename and remove, an empty optional means success.
 */
#include "app/capture/CaptureRuleFile.h"

#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace plenix::capture {

// Keeps three outcomes apart: the text, an empty optional when there is no file, and an error.
// Merging the last two would make an unreadable file look like a profile without rules.
std::expected<std::optional<std::string>, std::string> CaptureFiles::read(const std::filesystem::path& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return std::optional<std::string>();
    // On POSIX systems a directory can open as a stream and fail at the first read, so it is
    // refused here with a clear reason.
    if (std::filesystem::is_directory(status))
        return std::unexpected(path.string() + ": " + std::strerror(EISDIR));
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::unexpected(path.string() + ": " + std::strerror(errno));
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad())
        return std::unexpected(path.string() + ": the read failed");
    return std::optional<std::string>(content.str());
}

std::optional<std::string> CaptureFiles::write(const std::filesystem::path& path, std::string_view contents)
{
    if (const auto written = platform::writeFileAtomically(path, contents, 0644); !written)
        return written.error().pathFirst();
    return std::nullopt;
}

std::optional<std::string> CaptureFiles::rename(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (error)
        return from.string() + ": " + error.message();
    return std::nullopt;
}

std::optional<std::string> CaptureFiles::remove(const std::filesystem::path& path)
{
    std::error_code error;
    // A missing file gives a false result with no error set, so it counts as success.
    std::filesystem::remove(path, error);
    if (error)
        return path.string() + ": " + error.message();
    return std::nullopt;
}

std::shared_ptr<CaptureFiles> CaptureFiles::system()
{
    static const auto files = std::make_shared<CaptureFiles>();
    return files;
}

// m_url takes its copy before the actor's state moves url away, which holds because m_url is
// declared ahead of m_actor.
CaptureRuleFile::CaptureRuleFile(std::filesystem::path url, std::shared_ptr<CaptureFiles> files,
    platform::Executor& replyOn)
    : m_url(url)
    , m_replyOn(replyOn)
    , m_actor("local.plenix.capture-rules", std::make_unique<State>(State {std::move(url), std::move(files), {}}))
{
}

std::filesystem::path CaptureRuleFile::setAsideURL() const
{
    auto aside = m_url;
    // += appends without a separator: rules.json becomes rules.json.unreadable in the same
    // directory.
    aside += ".unreadable";
    return aside;
}

void CaptureRuleFile::read(std::function<void(std::expected<CaptureRuleMap, CaptureRuleFileError>)> reply)
{
    m_actor.async(
        [](State& state) -> std::expected<CaptureRuleMap, CaptureRuleFileError> {
            const auto content = state.files->read(state.url);
            if (!content)
                return std::unexpected(CaptureRuleFileError {CaptureRuleFileError::Kind::unreadable, content.error()});
            // A profile without the file has no rules yet.
            if (!*content)
                return CaptureRuleMap();
            auto decoded = decodeCaptureRules(**content);
            if (!decoded)
                return std::unexpected(CaptureRuleFileError {CaptureRuleFileError::Kind::malformed,
                    state.url.string() + ": " + decoded.error().detail});
            // Copied first, since the next line moves the map into the reply. A failed read leaves
            // persisted as it was.
            state.persisted = *decoded;
            return std::move(*decoded);
        },
        m_replyOn, std::move(reply));
}

void CaptureRuleFile::setAside(std::function<void(std::optional<std::string>)> reply)
{
    m_actor.async([aside = setAsideURL()](State& state) { return state.files->rename(state.url, aside); }, m_replyOn,
        std::move(reply));
}

void CaptureRuleFile::write(SiteDeviceRules rules, std::string origin, std::function<void(CaptureRuleWrite)> reply)
{
    m_actor.async([rules, origin = std::move(origin)](State& state) { return writeOn(state, rules, origin); },
        m_replyOn, std::move(reply));
}

CaptureRuleWrite CaptureRuleFile::writeOn(State& state, const SiteDeviceRules& rules, const std::string& origin)
{
    // The edit goes into a copy, so a write that merely fails leaves persisted unchanged.
    CaptureRuleMap next = state.persisted;
    if (rules.isAsk())
        next.erase(origin);
    else
        next[origin] = rules;
    if (!state.files->write(state.url, encodeCaptureRules(next))) {
        state.persisted = std::move(next);
        return CaptureRuleWrite::written;
    }
    // A restriction that could not be written must not leave the old grant on disk for the next
    // start: removing the file needs no free space, and every site then asks again.
    const auto stored = state.persisted.find(origin);
    // With camera Allow stored, an edit to Block sets this; an edit that keeps that Allow and adds
    // a microphone Block does not, and the old file stays.
    bool withdrawsAllow = false;
    if (stored != state.persisted.end())
        for (const CaptureInput input : allCaptureInputs)
            withdrawsAllow |= stored->second[input] == CaptureRule::allow && rules[input] != CaptureRule::allow;
    // The second test is true when the removal failed too: persisted then keeps the old rules and
    // the answer is failed.
    if (!withdrawsAllow || state.files->remove(state.url))
        return CaptureRuleWrite::failed;
    // What the disk should hold from now on: every later write rewrites it, never the Allow.
    state.persisted = std::move(next);
    return CaptureRuleWrite::failedAndRemoved;
}

} // namespace plenix::capture
