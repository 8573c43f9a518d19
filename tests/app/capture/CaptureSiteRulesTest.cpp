// The camera and microphone rules store over a real rules file in a temp folder: what the file
// may hold, what the resolver answers, the order and outcome of saves, and a file that cannot be
// read, renamed, written or removed.

#include "CaptureFixture.h"

#include <nlohmann/json.hpp>

namespace plenix::capture::testing {
namespace {

using Rules = CaptureRuleMap;
// In this file a bare ask, allow or block is a CaptureRule, except where a test brings in the
// names of CapturePermissionSetting, which then hide these.
constexpr CaptureRule ask = CaptureRule::ask;
constexpr CaptureRule allow = CaptureRule::allow;
constexpr CaptureRule block = CaptureRule::block;

// Files are compared as parsed JSON, so member order and spacing don't matter. Text that isn't
// JSON gives a discarded value instead of an exception, so a broken file fails its comparison and
// the test goes on.
nlohmann::json parsed(const std::string& text)
{
    return nlohmann::json::parse(text, nullptr, false);
}

TEST_F(CaptureStore, ReadsWhatTheFileMayHoldAndSetsAsideAnythingElseWithItsBytes)
{
    struct Row {
        const char* name;
        const char* text;
        // An empty Rules is not the same as none: "{}" is a good file without sites, none is a
        // file that gets set aside.
        std::optional<Rules> read; // none: unreadable
    };
    // An "Ask" or null member reads as ask, an unknown member is skipped, and a site without
    // members keeps its entry. Spelling counts: "Allow" is a rule, "allow" is not, and one bad
    // value makes the whole file unreadable.
    const Row rows[] = {
        {"empty object", "{}", Rules {}},
        {"an Ask member keeps its entry", R"({"o":{"camera":"Ask"}})", Rules {{"o", {ask, ask}}}},
        {"null and extra members", R"({"o":{"camera":null,"microphone":"Block","extra":[1]}})",
            Rules {{"o", {ask, block}}}},
        {"both decisions", R"({"o":{"camera":"Allow","microphone":"Block"},"p":{}})",
            Rules {{"o", {allow, block}}, {"p", {}}}},
        {"lower-case allow", R"({"o":{"microphone":"allow"}})", std::nullopt},
        {"a number", R"({"o":{"camera":1}})", std::nullopt},
        {"an object", R"({"o":{"camera":{}}})", std::nullopt},
        {"a site that is no object", R"({"o":"Allow"})", std::nullopt},
        {"a top level that is no object", R"([{"o":{}}])", std::nullopt},
        {"truncated JSON", R"({"o":{"camera":"Allow")", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A set-aside file left by the row before would still be in the folder and could satisfy
        // this row's check of the kept bytes.
        fs::remove_all(folder);
        fs::create_directories(folder);
        writeFile(row.text);
        // Each row needs its own store and context, since opening a store again with the same
        // context reads nothing.
        const auto store = makeStore();
        const auto on = std::make_shared<RecordingContext>();
        const auto notice = open(store, on);
        ASSERT_TRUE(on->resolver) << "the resolver is installed whatever the file held";
        // True for a set-aside file too: its name is free again, so later changes can be written
        // there.
        EXPECT_TRUE(store->hasFile());
        if (row.read) {
            EXPECT_EQ(notice, std::nullopt);
            EXPECT_EQ(store->saved(), *row.read);
            EXPECT_EQ(store->effective(), *row.read);
            // Compared byte for byte, not parsed: a rewrite in the store's own form would drop the
            // null and extra members and still mean the same rules.
            EXPECT_EQ(readFile(file), row.text) << "the file is only read";
        } else {
            EXPECT_EQ(notice, CaptureRulesNotice::setAside);
            EXPECT_TRUE(store->saved().empty());
            EXPECT_FALSE(fs::exists(file));
            EXPECT_EQ(readFile(folder / "Plenix Capture Permissions.json.unreadable"), row.text) << "bytes kept";
            EXPECT_EQ(on->resolver(cameraKind, "o", "o"), CapturePermissionSetting::ask);
        }
    }
}

// An entry whose devices both ask holds no decision, yet an edit of another site must not drop it.
// Only an edit of the site itself that leaves both devices at ask takes it out.
TEST_F(CaptureStore, AnAskOnlySiteIsWrittenBackEmptyUntilItsOwnEditRemovesIt)
{
    writeFile(R"({"o":{"camera":"Ask"}})");
    const auto store = makeStore();
    open(store, context);
    EXPECT_TRUE(settle(store->change({other, cameraKind, block})));
    // Ask is written by leaving the member out, so {"camera":"Ask"} comes back as {}.
    EXPECT_EQ(parsed(readFile(file)), parsed(R"({"o":{},"https://meet.example":{"camera":"Block"}})"));
    // The kinds are bits, so one edit can set both devices in a single save.
    EXPECT_TRUE(settle(store->change({"o", cameraKind | microphoneKind, ask})));
    EXPECT_EQ(parsed(readFile(file)), parsed(R"({"https://meet.example":{"camera":"Block"}})"));
    EXPECT_FALSE(store->saved().contains("o"));
}

TEST_F(CaptureStore, TheResolverAnswersBySiteAndDeviceOnlyForTheSiteItself)
{
    writeFile(nlohmann::json {{site, {{"camera", "Allow"}, {"microphone", "Block"}}}}.dump());
    const auto regular = makeStore();
    open(regular, context);
    const auto privateContext = std::make_shared<RecordingContext>(true);
    const auto inMemory = makeStore();
    // Opened without the file: the microphone's Block on disk doesn't reach this store, which is
    // why its row below expects ask where the regular one expects deny.
    open(inMemory, privateContext, false);
    // Here allow is still the rule. From the using enum below on, ask and allow are the resolver's
    // answers.
    EXPECT_TRUE(settle(inMemory->change({site, cameraKind, allow})));

    struct Row {
        const char* name;
        std::uint32_t kinds;
        const char* embedding;
        CapturePermissionSetting regular;
        CapturePermissionSetting privately;
    };
    using enum CapturePermissionSetting;
    // Only a request for a single known device is settled by its rule. With camera Allow and
    // microphone Block, a request for both asks in the regular context and is denied in the
    // private one, and so is kind 4. A site embedded in another is denied even with its camera
    // allowed.
    const Row rows[] = {
        {"camera allowed", cameraKind, site, allow, allow},
        {"microphone blocked", microphoneKind, site, deny, ask},
        {"embedded from another site", cameraKind, other, deny, deny},
        {"camera with microphone", cameraKind | microphoneKind, site, ask, deny},
        {"another kind", 4, site, ask, deny},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(context->resolver(row.kinds, site, row.embedding), row.regular);
        EXPECT_EQ(privateContext->resolver(row.kinds, site, row.embedding), row.privately);
    }
    EXPECT_EQ(context->resolver(cameraKind, other, other), ask) << "a site without rules";
    // Neither opening took the file for unreadable, so the answers above come from its rules and
    // not from a fresh start.
    EXPECT_FALSE(fs::exists(folder / "Plenix Capture Permissions.json.unreadable"));
}

// No file is a normal first start, not a failure: there is no notice, every site asks, and the
// first change creates the file with just the device that was decided.
TEST_F(CaptureStore, AMissingFileAsksAndTheFirstSaveWritesIt)
{
    const auto store = makeStore();
    EXPECT_EQ(open(store, context), std::nullopt);
    EXPECT_EQ(context->resolver(cameraKind, site, site), CapturePermissionSetting::ask);
    EXPECT_TRUE(settle(store->change({site, microphoneKind, allow})));
    EXPECT_EQ(parsed(readFile(file)), parsed(R"({"http://127.0.0.1:8080":{"microphone":"Allow"}})"));
}

TEST_F(CaptureStore, ABlockHoldsAtOnceAndAnAllowOnlyOnceWritten)
{
    const auto store = makeStore();
    open(store, context);
    // Not settled yet, so the checks that follow see the time between the change and its write.
    const auto blocked = store->change({site, cameraKind, block});
    // rules() is what is in force and saved() is what the disk holds. A block moves the first at
    // once and the second only after the write.
    EXPECT_EQ(store->rules(site), (SiteDeviceRules {block, ask})) << "in force before the disk";
    EXPECT_TRUE(store->saved().empty());
    ASSERT_EQ(context->notices.size(), 1u);
    // A notice holds the site, the kinds that changed and the kinds revoked. The block revokes the
    // camera; the later allow reports the microphone as changed and 0 as revoked.
    EXPECT_EQ(context->notices[0], std::make_tuple(std::string(site), cameraKind, cameraKind));
    EXPECT_TRUE(settle(blocked));
    EXPECT_EQ(store->saved().at(site), (SiteDeviceRules {block, ask}));

    const auto allowed = store->change({site, microphoneKind, allow});
    EXPECT_EQ(store->rules(site).microphone, ask) << "a grant waits for its save";
    // The waiting grant isn't announced either; its notice comes with the finished save.
    EXPECT_EQ(context->notices.size(), 1u);
    EXPECT_TRUE(settle(allowed));
    EXPECT_EQ(store->rules(site), (SiteDeviceRules {block, allow}));
    EXPECT_EQ(context->notices.back(), std::make_tuple(std::string(site), microphoneKind, 0u));
    EXPECT_EQ(parsed(readFile(file)), parsed(R"({"http://127.0.0.1:8080":{"camera":"Block","microphone":"Allow"}})"));
}

TEST_F(CaptureStore, ABlockRightAfterAnAllowEndsBlockedEverywhereAndTheAllowNeverGrants)
{
    const auto store = makeStore();
    open(store, context);
    const auto allowed = store->change({site, cameraKind, allow});
    const auto blocked = store->change({site, cameraKind, block});
    bool savingBetween = false;
    // Runs as the allow finishes, the only moment that shows whether saving() stays true between
    // two queued edits. After settle(blocked) it would be false in any case.
    allowed->whenDone([&](bool) { savingBetween = store->saving(); });
    EXPECT_FALSE(settle(allowed)) << "superseded before it finished";
    EXPECT_TRUE(savingBetween) << "saving holds while a later edit is pending";
    EXPECT_TRUE(settle(blocked));
    EXPECT_FALSE(store->saving());
    // The queue keeps no finished save: with nothing pending its tail is null again.
    EXPECT_EQ(store->tail(), nullptr);
    EXPECT_EQ(store->rules(site).camera, block);
    EXPECT_EQ(store->saved().at(site).camera, block);
    EXPECT_EQ(parsed(readFile(file)), parsed(R"({"http://127.0.0.1:8080":{"camera":"Block"}})"));
    // A notice with 0 revoked would be a grant, so this catches an allow that was in force even
    // briefly before the block.
    for (const auto& [origin, changed, revoked] : context->notices)
        EXPECT_NE(revoked, 0u) << "no grant was ever told";
}

TEST_F(CaptureStore, FailedSavesComeBackAsRetriesInRuleOrderUntilASaveSucceeds)
{
    const auto store = makeStore();
    open(store, context);
    files->failWrite = true;
    EXPECT_FALSE(settle(store->change({site, cameraKind, block})));
    EXPECT_FALSE(settle(store->change({site, microphoneKind, allow})));
    // A failed save doesn't undo a restriction: the block stays in force with nothing on disk,
    // while the allow, which waits for its write, never takes effect.
    EXPECT_EQ(store->rules(site), (SiteDeviceRules {block, ask}))
        << "the restriction stays in force, the grant never came";
    EXPECT_TRUE(store->saved().empty());
    // The allow comes first although the block was made first and failed first: the list is sorted
    // by rule, not by time or device.
    const std::vector<CaptureSiteRules::Edit> retries {{site, microphoneKind, allow}, {site, cameraKind, block}};
    EXPECT_EQ(store->failedEdits(site), retries);
    EXPECT_TRUE(store->failedEdits(other).empty());

    files->failWrite = false;
    for (const auto& retry : store->failedEdits(site))
        EXPECT_TRUE(settle(store->change(retry)));
    // A retry is an ordinary change with the same edit, and its success is what clears the
    // failure.
    EXPECT_TRUE(store->failures().empty());
    EXPECT_EQ(store->rules(site), (SiteDeviceRules {block, allow}));
    EXPECT_EQ(parsed(readFile(file)), parsed(R"({"http://127.0.0.1:8080":{"camera":"Block","microphone":"Allow"}})"));
}

TEST_F(CaptureStore, AskForBothDevicesRemovesTheSiteEverywhere)
{
    writeFile(
        nlohmann::json {{site, {{"camera", "Allow"}, {"microphone", "Block"}}}, {other, {{"camera", "Block"}}}}.dump());
    const auto store = makeStore();
    open(store, context);
    EXPECT_TRUE(settle(store->change({site, cameraKind | microphoneKind, ask})));
    EXPECT_FALSE(store->effective().contains(site));
    EXPECT_FALSE(store->saved().contains(site));
    EXPECT_EQ(parsed(readFile(file)), parsed(R"({"https://meet.example":{"camera":"Block"}})"));
    // The microphone counts as revoked as well, though it goes from Block to Ask and not from a
    // grant.
    EXPECT_EQ(context->notices.back(),
        std::make_tuple(std::string(site), cameraKind | microphoneKind, cameraKind | microphoneKind));
}

TEST_F(CaptureStore, AFileThatCannotBeReadOrPutAsideCostsNothingAndIsNeverOverwritten)
{
    struct Row {
        const char* name;
        bool failRead;
        bool directory;
        bool failRename;
        CaptureRulesNotice notice;
    };
    const Row rows[] = {
        {"malformed", false, false, false, CaptureRulesNotice::setAside},
        {"unreadable", true, false, false, CaptureRulesNotice::setAside},
        {"a folder in its place", false, true, false, CaptureRulesNotice::setAside},
        {"read-only folder", false, false, true, CaptureRulesNotice::keptInMemory},
    };
    // Good JSON with a lower-case "allow", so the rule's spelling alone makes it unreadable.
    const std::string malformed = R"({"http://127.0.0.1:8080":{"camera":"allow"}})";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (row.directory)
            fs::create_directories(file);
        else
            writeFile(malformed);
        // The failures are set before the store opens and lifted right after, so the change below
        // meets a working disk and its result depends only on what opening found.
        files->failRead = row.failRead;
        files->failRename = row.failRename;
        const auto store = makeStore();
        const auto on = std::make_shared<RecordingContext>();
        EXPECT_EQ(open(store, on), row.notice);
        files->failRead = false;
        files->failRename = false;
        ASSERT_TRUE(on->resolver);
        // The change succeeds in every row. Where the old file couldn't be moved it is kept in
        // memory only, and still counts as saved.
        EXPECT_TRUE(settle(store->change({site, cameraKind, block})));
        EXPECT_EQ(store->saved().at(site).camera, block);
        const fs::path aside = folder / "Plenix Capture Permissions.json.unreadable";
        if (row.notice == CaptureRulesNotice::setAside) {
            // A folder in the file's place is moved aside as a folder; there are no bytes to
            // compare.
            EXPECT_TRUE(row.directory ? fs::is_directory(aside) : readFile(aside) == malformed);
            EXPECT_EQ(parsed(readFile(file)), parsed(R"({"http://127.0.0.1:8080":{"camera":"Block"}})"));
        } else {
            EXPECT_FALSE(store->hasFile());
            EXPECT_EQ(readFile(file), malformed) << "a file it could not read is left alone";
        }
    }
    // The texts differ in what happens to new choices: after setAside they are written again, with
    // keptInMemory they go when the program quits.
    EXPECT_STREQ(noticeText(CaptureRulesNotice::setAside),
        "Saved camera and microphone permissions couldn\u2019t be read, so every site will ask again.");
    EXPECT_STREQ(noticeText(CaptureRulesNotice::keptInMemory),
        "Saved camera and microphone permissions couldn\u2019t be read; new choices last until Plenix quits.");
}

TEST_F(CaptureStore, AFailedBlockOverAStoredAllowLeavesNoFileAndNeverWritesTheAllowAgain)
{
    writeFile(nlohmann::json {{site, {{"camera", "Allow"}}}, {other, {{"microphone", "Block"}}}}.dump());
    const auto store = makeStore();
    open(store, context);
    files->failWrite = true;
    EXPECT_FALSE(settle(store->change({site, cameraKind, block})));
    // The old file still says Allow, and the next start would grant the camera from it. As the
    // Block can't be written, the file is removed, along with the other site's rule in it.
    EXPECT_FALSE(fs::exists(file)) << "no file grants the camera any more";
    EXPECT_EQ(store->failedEdits(site), (std::vector<CaptureSiteRules::Edit> {{site, cameraKind, block}}));

    // A start now finds no file, and every site asks.
    const auto restarted = makeStore();
    // A second store over the same folder stands for the next start; it shares no memory with the
    // first.
    const auto fresh = std::make_shared<RecordingContext>();
    EXPECT_EQ(open(restarted, fresh), std::nullopt);
    EXPECT_EQ(fresh->resolver(cameraKind, site, site), CapturePermissionSetting::ask);

    // The next write, of any site, rewrites the intended content.
    files->failWrite = false;
    // Only the other site's camera is edited, yet the file gets all three rules: the Block that
    // failed, the microphone rule lost with the file, and the new Allow.
    EXPECT_TRUE(settle(store->change({other, cameraKind, allow})));
    EXPECT_EQ(parsed(readFile(file)),
        parsed(
            R"({"http://127.0.0.1:8080":{"camera":"Block"},"https://meet.example":{"camera":"Allow","microphone":"Block"}})"));
    EXPECT_EQ(store->rules(site).camera, block);
}

TEST_F(CaptureStore, AFolderThatCannotChangeAtAllKeepsTheFailureShown)
{
    writeFile(nlohmann::json {{site, {{"camera", "Allow"}}}}.dump());
    const auto store = makeStore();
    open(store, context);
    files->failWrite = true;
    files->failRemove = true;
    EXPECT_FALSE(settle(store->change({site, cameraKind, block})));
    // With writing and removing both failing, the old Allow stays on disk. saved() says so, while
    // rules() holds the Block for this run.
    EXPECT_EQ(parsed(readFile(file)), parsed(R"({"http://127.0.0.1:8080":{"camera":"Allow"}})"));
    EXPECT_EQ(store->saved().at(site).camera, allow);
    EXPECT_EQ(store->rules(site).camera, block) << "in force until quitting";
    // Failures are kept by site and then by device, with the rule that was wanted, not the one on
    // disk.
    EXPECT_EQ(store->failures().at(site).at(CaptureInput::camera), block);
}

TEST_F(CaptureStore, OpeningAgainWithTheSameContextReadsNothing)
{
    const auto store = makeStore();
    open(store, context);
    // Written after the first opening, so a second read would bring in this site and show in
    // effective().
    writeFile(R"({"o":{"camera":"Allow"}})");
    EXPECT_EQ(open(store, context), std::nullopt);
    EXPECT_TRUE(store->effective().empty());
}

} // namespace
} // namespace plenix::capture::testing
