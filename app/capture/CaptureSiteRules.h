#pragma once

// The store of a profile's camera and microphone decisions per site. It answers the runtime's
// permission questions for its context, tells the runtime when a site's rules change, and saves
// every edit in order, one after another, through the rules file's actor. A restriction takes
// effect at once; a grant only once it is saved. Main thread only.

#include "app/capture/CaptureRuleFile.h"
#include "app/capture/CaptureRules.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::platform {
class Executor;
} // namespace plenix::platform

namespace plenix::capture {

// The runtime's answer to a permission question; raw values are the engine's.
enum class CapturePermissionSetting : std::int32_t { ask = 0, allow = 1, deny = 2 };

// The profile context the store answers for, as the store needs it. Held by the store; the
// context behind it may go first, after which it does nothing.
class CaptureRulesContext {
public:
    using Resolver = std::function<CapturePermissionSetting(std::uint32_t kinds, const std::string& requestingOrigin,
        const std::string& embeddingOrigin)>;
    virtual ~CaptureRulesContext() = default;
    // The same profile context answers the same identity.
    virtual const void* identity() const = 0;
    virtual bool isPrivate() const = 0;
    virtual void setPermissionResolver(Resolver resolver) = 0;
    virtual void captureRulesChanged(const std::string& origin, std::uint32_t changed, std::uint32_t revoked) = 0;
};

// One save in the chain: finishes once with whether the edit was saved and is still the newest
// edit of all its devices.
class CaptureSaveTask {
public:
    void whenDone(std::function<void(bool)> waiter);
    void finish(bool result);
    bool isDone() const { return m_result.has_value(); }
    std::optional<bool> result() const { return m_result; }

private:
    std::vector<std::function<void(bool)>> m_waiters;
    std::optional<bool> m_result;
};

// Why the rules file was not taken when the store opened; the store opened all the same.
enum class CaptureRulesNotice {
    // The file was put aside under its ".unreadable" name and a new one is kept.
    setAside,
    // The file could not even be put aside: it is left alone and choices last until quitting.
    keptInMemory,
};
const char* noticeText(CaptureRulesNotice notice);

using CaptureFailures = std::map<std::string, std::map<CaptureInput, CaptureRule>>;

class CaptureSiteRules final : public QObject, public std::enable_shared_from_this<CaptureSiteRules> {
    Q_OBJECT
public:
    struct Edit {
        std::string origin;
        std::uint32_t kinds = 0;
        CaptureRule rule = CaptureRule::ask;
        bool operator==(const Edit&) const = default;
    };

    // `replyOn` is the main thread's executor; `files` the file system calls of the rules file.
    explicit CaptureSiteRules(platform::Executor& replyOn,
        std::shared_ptr<CaptureFiles> files = CaptureFiles::system());
    ~CaptureSiteRules() override;

    // Binds the store to `context` and, with a file, loads it. A file that cannot be read or
    // taken loses nothing (it is put aside, or left alone) and the store opens without its
    // rules; `done` tells which. Opening again with the same context does nothing.
    void open(std::shared_ptr<CaptureRulesContext> context, std::optional<std::filesystem::path> fileURL,
        std::function<void(std::optional<CaptureRulesNotice>)> done);

    SiteDeviceRules rules(const std::string& origin) const;
    const CaptureRuleMap& effective() const { return m_effective; }
    const CaptureRuleMap& saved() const { return m_saved; }
    const CaptureFailures& failures() const { return m_failures; }
    bool saving() const { return m_saving; }
    const std::shared_ptr<CaptureSaveTask>& tail() const { return m_tail; }
    bool hasFile() const { return m_file != nullptr; }

    std::shared_ptr<CaptureSaveTask> change(const Edit& edit);
    // The edits that retry the origin's failed saves: Ask, then Allow, then Block.
    std::vector<Edit> failedEdits(const std::string& origin) const;

    // What the resolver installed on the context answers.
    CapturePermissionSetting resolve(std::uint32_t kinds, const std::string& requestingOrigin,
        const std::string& embeddingOrigin) const;

signals:
    void effectiveChanged();
    void savedChanged();
    void failuresChanged();
    void savingChanged(bool saving);

private:
    struct Save {
        std::string origin;
        std::uint32_t kinds = 0;
        CaptureRule rule = CaptureRule::ask;
        std::vector<CaptureInput> devices;
        std::uint64_t revision = 0;
    };
    void bind(std::shared_ptr<CaptureRulesContext> context);
    void run(const Save& save, const std::shared_ptr<CaptureSaveTask>& task);
    void finish(const Save& save, bool saved, const std::shared_ptr<CaptureSaveTask>& task);
    void setEffective(CaptureRuleMap effective);
    void setSaved(CaptureRuleMap saved);
    void setFailures(CaptureFailures failures);
    void setSaving(bool saving);
    void tellRuntime(const std::string& origin, std::uint32_t changed, std::uint32_t revoked);

    platform::Executor& m_replyOn;
    std::shared_ptr<CaptureFiles> m_files;
    CaptureRuleMap m_effective;
    CaptureRuleMap m_saved;
    CaptureFailures m_failures;
    bool m_saving = false;
    std::shared_ptr<CaptureSaveTask> m_tail;
    std::uint64_t m_revision = 0;
    std::map<std::string, std::map<CaptureInput, std::uint64_t>> m_latest;
    std::shared_ptr<CaptureRulesContext> m_context;
    std::unique_ptr<CaptureRuleFile> m_file;
};

} // namespace plenix::capture
