// The scene opening on its own, with a host whose reads answer at once with what each case sets.

#include "app/library/session/SceneOpening.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plenix::library {
namespace {

class ScriptedBridge final : public LibrarySessionBridge {
public:
    native::BrowserSavedFrame savedFrame(std::uint64_t, std::uint64_t) override { return {}; }
    void bringWindowForward() override { }
    bool ensurePlenix(std::uint64_t) override { return makesScenes; }
    void reserveFrameIDs(std::uint64_t count, std::uint64_t stacking, std::uint64_t) override
    {
        reserved = {count, stacking};
    }
    bool restoreFrame(const FrameRecord& record, std::uint64_t frame, std::uint64_t) override
    {
        restored.push_back(frame);
        return !refused.contains(record.id);
    }
    void restoreCamera(const native::BrowserSavedCamera& camera, std::uint64_t) override
    {
        cameras.push_back(camera.x);
    }

    bool makesScenes = true;
    std::set<Identity<FrameTag>> refused;
    std::pair<std::uint64_t, std::uint64_t> reserved;
    std::vector<std::uint64_t> restored;
    std::vector<double> cameras;
};

template <class Value>
Expected<Value, StoreFailure> failedRead(std::string text)
{
    return failure(StoreFailure(LibraryFailure {std::move(text)}));
}

class ScriptedHost final : public SceneOpeningHost {
public:
    std::weak_ptr<void> lifetime() override { return alive; }
    bool retired() const override { return isRetired; }
    bool mayOpen(const Identity<PlenixTag>&) const override { return opens; }
    void claim(const Identity<PlenixTag>& plenix) override { claimed.push_back(plenix); }
    void release(const Identity<PlenixTag>& plenix) override { released.push_back(plenix); }
    bool resident(const Identity<PlenixTag>& plenix) const override { return residents.contains(plenix); }
    std::size_t residentCount() const override { return residents.size() + crowd; }
    bool evictCleanScene() override { return false; }
    LibrarySessionBridge& bridge() override { return scenes; }
    PlenixHandles& handles() override { return numbers; }
    FrameGraph& frames() override { return graph; }
    std::optional<CameraRecord> camera(const Identity<PlenixTag>&) const override { return savedCamera; }
    void readFrameCount(const Identity<PlenixTag>&, Read<std::int64_t> done) override
    {
        done(countRead ? *countRead : Expected<std::int64_t, StoreFailure>(std::int64_t(stored.records.size())));
    }
    void readFrames(const Identity<PlenixTag>&, Read<TolerantRecords<FrameRecord>> done) override { done(stored); }
    void readHistory(const Identity<FrameTag>& frame, Read<std::vector<HistoryEntry>> done) override
    {
        histories.push_back(frame);
        done(std::vector<HistoryEntry> {});
    }
    void readConnectors(const Identity<PlenixTag>&, Read<std::vector<FrameConnector>> done) override
    {
        done(connectors);
    }
    void readTheme(const Identity<PlenixTag>&, Read<themes::StoredThemePreference> done) override
    {
        done(themeRead ? *themeRead
                       : Expected<themes::StoredThemePreference, StoreFailure>(
                           themes::StoredThemePreference {themes::StoredThemePreference::Missing {}}));
    }
    void reportSkippedFrames(const Identity<PlenixTag>&, std::vector<SkippedRecord> skipped) override
    {
        skippedReports.push_back(skipped.size());
    }
    void updateTidyRoot(const FrameRecord&) override { }
    void keepNavigation(const FrameTarget& target, std::shared_ptr<FrameNavigationState>) override
    {
        navigations.push_back(target);
    }
    bool connectActiveEndpoints(const FrameConnector&) override { return drawsConnectors; }
    void retainConnector(const FrameConnector& connector) override { graph.retainConnector(connector); }
    void installFrames(const std::vector<FrameRecord>& frames, const Identity<PlenixTag>&) override
    {
        installed = frames.size();
    }
    void makeResident(const Identity<PlenixTag>& plenix) override { residents.insert(plenix); }
    bool hasTheme(const Identity<PlenixTag>&) const override { return false; }
    void keepTheme(const Identity<PlenixTag>&, themes::StoredThemePreference) override { ++themes; }
    void discardScene(std::uint64_t handle) override { discarded.push_back(handle); }

    std::shared_ptr<int> alive = std::make_shared<int>(0);
    bool isRetired = false;
    bool opens = true;
    bool drawsConnectors = true;
    std::size_t crowd = 0;
    ScriptedBridge scenes;
    PlenixHandles numbers;
    FrameGraph graph;
    std::optional<CameraRecord> savedCamera = CameraRecord {12, 0, 1.0};
    std::optional<Expected<std::int64_t, StoreFailure>> countRead;
    std::optional<Expected<themes::StoredThemePreference, StoreFailure>> themeRead;
    TolerantRecords<FrameRecord> stored;
    std::vector<FrameConnector> connectors;
    std::set<Identity<PlenixTag>> residents;
    std::vector<Identity<PlenixTag>> claimed, released;
    std::vector<Identity<FrameTag>> histories;
    std::vector<FrameTarget> navigations;
    std::vector<std::size_t> skippedReports;
    std::vector<std::uint64_t> discarded;
    std::size_t installed = 0;
    int themes = 0;
};

// A plenix of three saved frames, the second archived, and one row that did not decode.
struct Scene {
    Identity<PlenixTag> plenix;
    std::vector<FrameRecord> frames;
    Identity<FrameTag> undecoded;

    Scene()
    {
        for (int position = 0; position < 3; ++position) {
            FrameRecord record;
            record.plenix = plenix;
            record.placement.stacking = 4 + position;
            if (position == 1)
                record.archivedAt = Date {1};
            frames.push_back(record);
        }
    }

    void storeIn(ScriptedHost& host) const
    {
        host.stored.records = frames;
        host.stored.skipped.push_back(SkippedRecord {"frames", undecoded.text(), "unreadable", ""});
        host.connectors = {FrameConnector {plenix, frames[0].id, frames[1].id, 3},
            FrameConnector {plenix, frames[0].id, undecoded, 9}};
    }
};

std::optional<SceneOpening::Prepared> prepare(ScriptedHost& host, const Identity<PlenixTag>& plenix)
{
    SceneOpening opening {host};
    std::optional<SceneOpening::Prepared> answer;
    opening.prepare(plenix, [&](SceneOpening::Prepared prepared) { answer = std::move(prepared); });
    return answer;
}

TEST(SceneOpeningAlone, AnOpenedSceneHoldsItsFramesHistoriesAndConnectorsAndAnswersItsHandle)
{
    ScriptedHost host;
    const Scene scene;
    scene.storeIn(host);
    const auto answer = prepare(host, scene.plenix);
    ASSERT_TRUE(answer && answer->has_value());
    EXPECT_EQ(answer->value(), PlenixHandles::first);
    EXPECT_EQ(host.claimed, std::vector {scene.plenix});
    EXPECT_TRUE(host.residents.contains(scene.plenix));
    EXPECT_TRUE(host.released.empty());
    // Ids for three frames above the highest stacking; the archived one is not on the board.
    EXPECT_EQ(host.scenes.reserved, (std::pair<std::uint64_t, std::uint64_t> {3, 6}));
    EXPECT_EQ(host.scenes.restored, (std::vector<std::uint64_t> {1, 3}));
    EXPECT_EQ(host.histories.size(), 3u);
    EXPECT_EQ(host.navigations.size(), 3u);
    EXPECT_EQ(host.graph.records().size(), 3u);
    EXPECT_EQ(host.skippedReports, std::vector<std::size_t> {1});
    // The connector to the row that did not decode stays in the file, undrawn; its order counts.
    ASSERT_TRUE(host.graph.connectors().contains(scene.frames[1].id));
    EXPECT_EQ(host.graph.connectors().size(), 1u);
    EXPECT_EQ(host.scenes.cameras, std::vector<double> {12});
    EXPECT_EQ(host.installed, 3u);
    EXPECT_EQ(host.themes, 1);
    EXPECT_TRUE(host.discarded.empty());
}

// Each refusal answers once with its kind or the store's sentence; a scene that had frames on
// the board is taken down, and the plenix is given back.
TEST(SceneOpeningAlone, EachFailureAnswersOnceAndTakesDownWhatWasBuilt)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedHost&, const Scene&)> arrange;
        std::optional<LibraryRefusal> kind;
        std::string message;
        bool takenDown = false;
        bool claimed = true;
    };
    const std::vector<Case> cases {
        {"another window holds it", [](ScriptedHost& host, const Scene&) { host.opens = false; },
            LibraryRefusal::plenixInOtherWindow, "", false, false},
        {"too many scenes", [](ScriptedHost& host, const Scene&) { host.crowd = SceneOpening::maximumResidentScenes; },
            LibraryRefusal::sceneLimit},
        {"too many frames",
            [](ScriptedHost& host, const Scene&) {
        host.countRead = Expected<std::int64_t, StoreFailure>(std::int64_t(SceneOpening::maximumFrameRecords + 1));
         },
            LibraryRefusal::tabLimit},
        {"the count is unreadable",
            [](ScriptedHost& host, const Scene&) { host.countRead = failedRead<std::int64_t>("The disk failed."); },
            std::nullopt, "The disk failed."},
        {"the board refuses the scene", [](ScriptedHost& host, const Scene&) { host.scenes.makesScenes = false; },
            LibraryRefusal::sceneRefused},
        {"the window retires while reading", [](ScriptedHost& host, const Scene&) { host.isRetired = true; },
            LibraryRefusal::openingCancelled},
        {"a saved tab is refused",
            [](ScriptedHost& host, const Scene& scene) { host.scenes.refused.insert(scene.frames[2].id); },
            LibraryRefusal::savedTabUnrestored, "", true},
        {"a connector's frame is missing",
            [](ScriptedHost& host, const Scene& scene) {
        host.connectors.push_back(FrameConnector {scene.plenix, scene.frames[0].id, Identity<FrameTag> {}, 2});
         },
            LibraryRefusal::connectorsUnrestored, "", true},
        {"the board refuses a connector", [](ScriptedHost& host, const Scene&) { host.drawsConnectors = false; },
            LibraryRefusal::connectorsUnrestored, "", true},
        {"the plenix left the catalogue", [](ScriptedHost& host, const Scene&) { host.savedCamera.reset(); },
            LibraryRefusal::openingCancelled, "", true},
        {"the theme is unreadable",
            [](ScriptedHost& host, const Scene&) {
        host.themeRead = failedRead<themes::StoredThemePreference>("The theme could not be read.");
         },
            std::nullopt, "The theme could not be read."},
        };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedHost host;
        const Scene scene;
        scene.storeIn(host);
        test.arrange(host, scene);
        const auto answer = prepare(host, scene.plenix);
        ASSERT_TRUE(answer);
        ASSERT_FALSE(answer->has_value());
        if (test.kind)
            EXPECT_EQ(answer->error().kind, test.kind);
        else
            EXPECT_EQ(answer->error().message, test.message);
        EXPECT_EQ(host.discarded.size(), test.takenDown ? 1u : 0u);
        EXPECT_EQ(host.claimed.size(), test.claimed ? 1u : 0u);
        // A scene that never became resident gives its plenix back; a theme read does not.
        if (!host.residents.contains(scene.plenix)) {
            EXPECT_EQ(host.released.size(), test.claimed ? 1u : 0u);
        }
    }
}

TEST(SceneOpeningAlone, NothingAnswersOnceTheSessionHasGone)
{
    ScriptedHost host;
    const Scene scene;
    scene.storeIn(host);
    host.alive.reset();
    const auto answer = prepare(host, scene.plenix);
    EXPECT_FALSE(answer);
    EXPECT_TRUE(host.graph.records().empty());
}

} // namespace
} // namespace plenix::library
