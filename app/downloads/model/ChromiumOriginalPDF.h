#pragma once

// A regular window's offer of the original of a PDF a page shows to the window's library. The
// offer goes out once as a "candidate"; when the library accepts it with a path of its own, the
// bytes are copied there block by block through a staging file, with a "progress" message per
// tenth, then "acquired"; a copy that fails says "failed" and every copy that does not complete
// ends with "canceled". A copy that runs longer than a minute is given up. Main thread only; the
// file work runs on the staging file's own queue.

#include "app/downloads/model/ChromiumPDFSource.h"
#include "platform/Actor.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plenix::downloads {

// The file an original-PDF copy writes: created new (never over an existing file, never
// through a link), only for this user, written in order, closed once.
class PDFStagingFile {
public:
    // An errno; a write with no open file reports EBADF.
    using Result = std::expected<void, int>;
    using Done = std::function<void(Result)>;

    explicit PDFStagingFile(platform::Executor& replyOn);

    void open(std::string path, Done done);
    void write(PDFBytes bytes, Done done);
    // Closes the file; a close error is reported.
    void finish(Done done);
    // Closes the file if one is open, ignoring a close error.
    void close(std::function<void()> done);

private:
    struct File {
        int descriptor = -1;
        ~File();
    };
    platform::Executor& m_replyOn;
    platform::Actor<File> m_actor;
};

class ChromiumOriginalPDF : public std::enable_shared_from_this<ChromiumOriginalPDF> {
public:
    static constexpr const char* couldNotSaveText = "The original PDF could not be saved.";
    static constexpr const char* tookTooLongText = "The original PDF took too long to save.";
    static constexpr std::chrono::seconds timeLimit {60};

    // A message name and its payload object; the page adds "kind" and sends it on.
    using Emit = std::function<void(const std::string& name, nlohmann::json payload)>;

    struct Context {
        platform::TimerService& timers;
        platform::Executor& main;
    };

    // Held by the page; a running copy keeps it alive until the copy ends.
    [[nodiscard]] static std::shared_ptr<ChromiumOriginalPDF> make(std::string token, std::string original,
        std::shared_ptr<const ChromiumPDFSource> source, Emit emit, Context context);

    virtual ~ChromiumOriginalPDF() = default;

    virtual const std::string& token() const { return m_token; }
    const std::string& original() const { return m_original; }
    bool offered() const { return m_offered; }
    bool canceled() const { return m_canceled; }
    bool copying() const { return m_copy != nullptr; }

    // Sends "candidate" the first time only.
    virtual void offer();
    // Copies the document to `path`, where no file may exist yet; ignored while a copy runs or
    // once cancelled.
    virtual void accept(const std::string& path);
    // Effective once: stops a running copy (which then reports its own end), or says "canceled"
    // for an offered candidate.
    virtual void cancel();

protected:
    // For stand-ins in tests of the page that relays the library's commands.
    explicit ChromiumOriginalPDF(std::string token)
        : m_token(std::move(token))
    {
    }

private:
    struct Copy;
    ChromiumOriginalPDF(std::string token, std::string original, std::shared_ptr<const ChromiumPDFSource> source,
        Emit emit, Context context);

    void readNext(const std::shared_ptr<Copy>& copy);
    void received(const std::shared_ptr<Copy>& copy, PDFBytes bytes);
    void complete(const std::shared_ptr<Copy>& copy);
    void fail(const std::shared_ptr<Copy>& copy);
    void ended(const std::shared_ptr<Copy>& copy);
    void send(const std::string& name, nlohmann::json payload = nlohmann::json::object());

    std::string m_token;
    std::string m_original;
    std::shared_ptr<const ChromiumPDFSource> m_source;
    Emit m_emit;
    std::optional<Context> m_context;
    bool m_offered = false;
    bool m_canceled = false;
    std::shared_ptr<Copy> m_copy;
};

} // namespace plenix::downloads
