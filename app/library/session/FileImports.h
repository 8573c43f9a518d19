#pragma once

// Files dropped on the board from outside the window: each that is a medium the viewers show
// (a PDF, an image, an MP4 or QuickTime video) is checked by its decoder, copied into the
// library's assets and becomes a media frame on the shown plenix. One file at a time, in the
// order dropped; a file that fails shows its reason and the next one goes on. Main thread
// only, apart from the checks on the import queue and the copy on the store's.

#include "app/library/records/Expected.h"
#include "app/library/records/FrameContent.h"
#include "app/library/records/LibraryFailure.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "platform/Executor.h"
#include "platform/SerialQueue.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::library {

class FileImports final : public std::enable_shared_from_this<FileImports> {
public:
    static constexpr std::size_t maximumFiles = 64;
    static constexpr std::int64_t cleanedAssets = 16;
    static constexpr std::string_view privateText = describe(LibraryRefusal::privateImport);
    static constexpr std::string_view unplacedText = describe(LibraryRefusal::unplacedFile);

    // `main` is the session's main queue and outlives the imports.
    static std::shared_ptr<FileImports> make(const std::shared_ptr<PlenixLibrarySession>& session,
        platform::Executor& main);
    ~FileImports();

    // Queues the files; false (with the reason in the session's operation error where there is
    // one) when none can be taken: no files or more than 64, a private window, no shown plenix.
    bool importFiles(const std::vector<std::filesystem::path>& files);
    // Called once per file with the frame it became, or none when it failed.
    std::function<void(const std::filesystem::path&, std::optional<FrameTarget>)> imported;

    // What the file is, checked by the decoder of its kind; why it cannot be imported otherwise.
    static Expected<MediaKind, LibraryFailure> inspect(const std::filesystem::path& file);

private:
    FileImports(const std::shared_ptr<PlenixLibrarySession>& session, platform::Executor& main);
    void next();
    void copy(const std::filesystem::path& file, MediaKind kind);
    void place(const std::filesystem::path& file, const MediaSource& source);
    void finish(const std::filesystem::path& file, std::optional<FrameTarget> frame,
        std::optional<LibraryFailure> failure);

    std::weak_ptr<PlenixLibrarySession> m_session;
    platform::Executor& m_main;
    std::deque<std::filesystem::path> m_waiting;
    bool m_running = false;
    std::unique_ptr<platform::SerialQueue> m_work;
};

} // namespace plenix::library
