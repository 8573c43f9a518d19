#pragma once

// The opening of a plenix's scene: the saved frames read and placed on the board with their
// histories, the connectors drawn, the camera, tabs and favicons restored, and the theme read,
// until the plenix is resident and its handle is answered. A scene that fails part-way is
// taken down again. It reaches its session only through SceneOpeningHost. Main thread only.

#include "app/library/changes/FrameConnector.h"
#include "app/library/navigation/FrameNavigationState.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/records/HistoryEntry.h"
#include "app/library/records/Identity.h"
#include "app/library/records/LibraryRefusal.h"
#include "app/library/records/PlenixRecord.h"
#include "app/library/session/FrameGraph.h"
#include "app/library/session/PlenixHandles.h"
#include "app/library/session/ResidentScenes.h"
#include "app/library/session/SessionCollaborators.h"
#include "app/library/store/LibraryStore.h"
#include "app/plenixes/themes/ThemePreference.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plenix::library {

// What a scene opening asks of its session.
class SceneOpeningHost {
public:
    template <class Value>
    using Read = std::function<void(Expected<Value, StoreFailure>)>;

    virtual ~SceneOpeningHost() = default;
    // Held while a step runs; once expired, no step runs and nobody is answered.
    virtual std::weak_ptr<void> lifetime() = 0;
    virtual bool retired() const = 0;
    // Whether the session may open the plenix: not retired, its store open, the plenix in
    // its catalogue and owned by no other window.
    virtual bool mayOpen(const Identity<PlenixTag>& plenix) const = 0;
    // Takes and gives up the plenix in the shared library of the regular windows.
    virtual void claim(const Identity<PlenixTag>& plenix) = 0;
    virtual void release(const Identity<PlenixTag>& plenix) = 0;
    virtual bool resident(const Identity<PlenixTag>& plenix) const = 0;
    virtual std::size_t residentCount() const = 0;
    // Frees at most one resident scene holding nothing unsaved or in use.
    virtual bool evictCleanScene() = 0;
    virtual LibrarySessionBridge& bridge() = 0;
    virtual PlenixHandles& handles() = 0;
    virtual FrameGraph& frames() = 0;
    // The plenix's saved camera; none once it has left the catalogue.
    virtual std::optional<CameraRecord> camera(const Identity<PlenixTag>& plenix) const = 0;

    // The reads of the scene, answered on the main thread.
    virtual void readFrameCount(const Identity<PlenixTag>& plenix, Read<std::int64_t> done) = 0;
    virtual void readFrames(const Identity<PlenixTag>& plenix, Read<TolerantRecords<FrameRecord>> done) = 0;
    virtual void readHistory(const Identity<FrameTag>& frame, Read<std::vector<HistoryEntry>> done) = 0;
    virtual void readConnectors(const Identity<PlenixTag>& plenix, Read<std::vector<FrameConnector>> done) = 0;
    virtual void readTheme(const Identity<PlenixTag>& plenix, Read<themes::StoredThemePreference> done) = 0;

    // What the opened frames and connectors become in the session.
    virtual void reportSkippedFrames(const Identity<PlenixTag>& plenix, std::vector<SkippedRecord> skipped) = 0;
    virtual void updateTidyRoot(const FrameRecord& record) = 0;
    virtual void keepNavigation(const FrameTarget& target, std::shared_ptr<FrameNavigationState> state) = 0;
    // Draws a connector whose endpoints are loaded; false when the bridge refuses.
    virtual bool connectActiveEndpoints(const FrameConnector& connector) = 0;
    virtual void retainConnector(const FrameConnector& connector) = 0;
    // The tabs and saved favicons of the opened frames.
    virtual void installFrames(const std::vector<FrameRecord>& frames, const Identity<PlenixTag>& plenix) = 0;
    virtual void makeResident(const Identity<PlenixTag>& plenix) = 0;
    virtual bool hasTheme(const Identity<PlenixTag>& plenix) const = 0;
    virtual void keepTheme(const Identity<PlenixTag>& plenix, themes::StoredThemePreference theme) = 0;
    // Takes down a scene that failed part-way: its frames, its board and the window's view of it.
    virtual void discardScene(std::uint64_t handle) = 0;
};

class SceneOpening {
public:
    using Prepared = Expected<std::uint64_t, LibraryFailure>;
    static constexpr std::size_t maximumResidentScenes = ResidentScenes::maximum;
    // A scene that would bring the frame records beyond this many is refused.
    static constexpr std::size_t maximumFrameRecords = 32768;

    explicit SceneOpening(SceneOpeningHost& host)
        : m_host(host)
    {
    }

    // Makes the plenix resident and answers its handle; does not select it.
    void prepare(const Identity<PlenixTag>& plenix, std::function<void(Prepared)> completion);

private:
    struct Preparation;
    using Step = std::shared_ptr<Preparation>;
    void loadFrames(const Step& preparation);
    void loadHistory(const Step& preparation, std::size_t position);
    void restoreConnectors(const Step& preparation);
    // Whether every connector was drawn; a failed one has failed the preparation.
    bool drawConnectors(const Step& preparation, const std::vector<FrameConnector>& connectors);
    void finish(const Step& preparation);
    void fail(const Step& preparation, LibraryFailure failed, bool undo);

    SceneOpeningHost& m_host;
};

} // namespace plenix::library
