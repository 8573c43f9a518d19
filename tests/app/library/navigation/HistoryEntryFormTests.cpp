/*
 * Pins down the stored JSON form of a history entry and two neighbouring formats: the items in an
 * engine's history report and the placeholder addresses that stand for media entries. Entries are
 * encoded, decoded and encoded again, and a valid payload is altered one way at a time to show
 * which departures the reader accepts. The equality test supports the others, since a round trip
 * proves little if the comparison skips a field. The remaining tests read report items and
 * addresses directly, where unusable input gives an empty optional.
 */
#include "app/library/navigation/EngineHistoryEntry.h"
#include "app/library/navigation/HistoryAddresses.h"
#include "app/library/records/RecordCoding.h"

#include "NavigationTesting.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>

namespace plenix::library::testing {
namespace {

using nlohmann::json;

const Identity<FrameTag> frame;

// A failed encoding is recorded as a test failure and an empty object is parsed in its place, so
// the caller still gets valid JSON to look at.
json payloadOf(const HistoryEntry& entry)
{
    const auto text = encodeRecord(entry);
    EXPECT_TRUE(text.has_value());
    return json::parse(text.value_or("{}"));
}

TEST(NavigationHistoryEntryForm, RoundTripsEveryKindOfEntry)
{
    auto web = webEntry(frame, "https://a.test/path?q=1", 4, "Ä title");
    // The flag has three states, absent, true and false, and each must survive the round trip as
    // itself.
    auto reloadableWeb = web;
    reloadableWeb.reloadable = true;
    auto replayless = web;
    replayless.reloadable = false;
    auto media = mediaEntry(frame, 0);
    // std::get returns a reference here, so the assignment changes the entry itself and gives it a
    // remote source with differing original and final addresses.
    std::get<FrameContent::Media>(media.content.value).source.remote =
        RemoteResource {.originalURL = "https://a.test/x", .finalURL = "https://b.test/x.pdf", .sourceFrame = frame};
    auto video = mediaEntry(frame, 7, "clip.mp4");
    video.restoration = ViewerRestoration::video(12.5, 0.25, true);

    for (const auto& entry : {web, reloadableWeb, replayless, media, video}) {
        const auto text = encodeRecord(entry);
        ASSERT_TRUE(text.has_value()) << text.error().description();
        const auto back = decodeRecord<HistoryEntry>(*text);
        ASSERT_TRUE(back.has_value()) << *text << ": " << back.error().description();
        EXPECT_EQ(*back, entry) << *text;
        // Encoding the decoded entry must give the same text again, which catches a field that is
        // equal in memory but written differently. A failed encoding turns into an empty string
        // and so shows up as a mismatch.
        EXPECT_EQ(encodeRecord(*back).value_or(""), *text);
    }
}

TEST(NavigationHistoryEntryForm, WritesReloadableOnlyWhenPresent)
{
    auto entry = webEntry(frame, "https://a.test/", 0);
    const auto absent = payloadOf(entry);
    EXPECT_FALSE(absent.contains("reloadable"));
    // The seven keys are id, frame, artifact, title, content, restoration and order. An absent
    // flag adds no key at all, not even a null.
    EXPECT_EQ(absent.size(), 7u);
    EXPECT_EQ(absent.at("id"), json({{"rawValue", entry.id.text()}}));
    EXPECT_EQ(absent.at("order"), 0);

    entry.reloadable = false;
    const auto present = payloadOf(entry);
    // Stops the test here if the key is missing, because at() on the next line would throw.
    ASSERT_TRUE(present.contains("reloadable"));
    EXPECT_EQ(present.at("reloadable"), false);
    const auto back = decodeRecord<HistoryEntry>(present.dump());
    ASSERT_TRUE(back.has_value());
    // Compared with an optional that holds false, since a plain test for truth could not tell a
    // stored false from a missing value.
    EXPECT_EQ(back->reloadable, std::optional<bool>(false));
}

TEST(NavigationHistoryEntryForm, ReadsOnlyWellFormedPayloads)
{
    const auto entry = webEntry(frame, "https://a.test/", 2, "A");
    const json valid = payloadOf(entry);
    struct Row {
        const char* name;
        std::function<void(json&)> change;
        bool reads;
    };
    // The reader tolerates unknown keys and a null or missing reloadable, but the seven other keys
    // must be present and of the right type. Content and restoration name their case by key, so
    // two cases at once, or none that is known, fail to read.
    const std::vector<Row> rows {
        {"as written", [](json&) {}, true},
        {"an extra key", [](json& p) { p["colour"] = "red"; }, true},
        {"reloadable null", [](json& p) { p["reloadable"] = nullptr; }, true},
        {"reloadable true", [](json& p) { p["reloadable"] = true; }, true},
        {"without order", [](json& p) { p.erase("order"); }, false},
        {"without id", [](json& p) { p.erase("id"); }, false},
        {"without frame", [](json& p) { p.erase("frame"); }, false},
        {"without artifact", [](json& p) { p.erase("artifact"); }, false},
        {"without title", [](json& p) { p.erase("title"); }, false},
        {"without content", [](json& p) { p.erase("content"); }, false},
        {"without restoration", [](json& p) { p.erase("restoration"); }, false},
        {"title null", [](json& p) { p["title"] = nullptr; }, false},
        {"order as text", [](json& p) { p["order"] = "2"; }, false},
        {"order fractional", [](json& p) { p["order"] = 2.5; }, false},
        {"reloadable as text", [](json& p) { p["reloadable"] = "yes"; }, false},
        {"reloadable as number", [](json& p) { p["reloadable"] = 1; }, false},
        {"id as bare text", [](json& p) { p["id"] = p["id"]["rawValue"]; }, false},
        {"id not a UUID", [](json& p) { p["id"]["rawValue"] = "not-a-uuid"; }, false},
        {"content with two cases", [](json& p) { p["content"]["blank"] = json::object(); }, false},
        {"content with no known case",
            [](json& p) {
        p["content"] = {{"audio", json::object()}};
         },
            false},
        {"restoration with two cases",
            [](json& p) {
        p["restoration"]["video"] = {{"seconds", 1}, {"volume", 1}, {"muted", false}};
         },
            false},
        {"restoration empty", [](json& p) { p["restoration"] = json::object(); }, false},
        {"not an object", [](json& p) { p = json::array(); }, false},
        };
    for (const auto& row : rows) {
        // Each row alters its own copy, so changes don't add up from one row to the next.
        json payload = valid;
        row.change(payload);
        const auto read = decodeRecord<HistoryEntry>(payload.dump());
        EXPECT_EQ(read.has_value(), row.reads) << row.name;
        // Only the unaltered payload has to equal the original entry; the other readable rows may
        // differ from it, as with reloadable set to true. The name is wrapped in a string so that
        // text is compared, not pointers.
        if (read && std::string(row.name) == "as written") {
            EXPECT_EQ(*read, entry);
        }
    }
    // Text cut off in the middle can't be built by altering a json value, so it is passed in
    // directly.
    EXPECT_FALSE(decodeRecord<HistoryEntry>("{\"id\":").has_value());
}

TEST(NavigationHistoryEntryForm, PassesWriterErrorsOn)
{
    auto entry = mediaEntry(frame, 0);
    // JSON has no way to write NaN or infinity, so the encoder has to return an error for them.
    entry.restoration = ViewerRestoration::pdf(1, std::numeric_limits<double>::quiet_NaN(), 1);
    EXPECT_FALSE(encodeRecord(entry).has_value());
    entry.restoration = ViewerRestoration::image(std::numeric_limits<double>::infinity(), std::nullopt, 0);
    EXPECT_FALSE(encodeRecord(entry).has_value());
}

TEST(NavigationHistoryEntryForm, EqualityComparesAllEightFields)
{
    const auto base = webEntry(frame, "https://a.test/", 3, "A");
    struct Row {
        const char* name;
        std::function<void(HistoryEntry&)> change;
    };
    // Each row changes one field by as little as is useful: the title only in case, the address
    // only by its final slash, the order from 3 to 4. A looser comparison would miss some of
    // these.
    const std::vector<Row> rows {
        {"id", [](HistoryEntry& e) { e.id = {}; }},
        {"frame", [](HistoryEntry& e) { e.frame = {}; }},
        {"artifact", [](HistoryEntry& e) { e.artifact = {}; }},
        {"title", [](HistoryEntry& e) { e.title = "a"; }},
        {"content", [](HistoryEntry& e) { e.content = FrameContent::webpage("https://a.test"); }},
        {"restoration", [](HistoryEntry& e) { e.restoration = ViewerRestoration::video(0, 1, false); }},
        {"order", [](HistoryEntry& e) { e.order = 4; }},
        {"reloadable present", [](HistoryEntry& e) { e.reloadable = false; }},
    };
    EXPECT_EQ(base, base);
    for (const auto& row : rows) {
        auto changed = base;
        row.change(changed);
        EXPECT_NE(changed, base) << row.name;
    }
    // The base entry has no value for the flag, so the table shows only absent against present.
    // True against false needs its own check.
    auto withTrue = base;
    withTrue.reloadable = true;
    auto withFalse = base;
    withFalse.reloadable = false;
    EXPECT_NE(withTrue, withFalse);
}

TEST(NavigationEngineHistoryEntry, ReadsReportItems)
{
    struct Row {
        const char* item;
        std::optional<EngineHistoryEntry> expected;
    };
    // A title that is missing, null or not text counts as no title and the item is kept, while a
    // bad id or url rejects the whole item. Negative ids are valid. The id 18446744073709551615 is
    // 2^64 - 1, which doesn't fit a signed 64-bit integer, so it is refused and not wrapped to -1.
    const std::vector<Row> rows {
        {R"({"id":3,"url":"https://a.test/","title":"A"})", item(3, "https://a.test/", "A")},
        {R"({"id":3,"url":"https://a.test/"})", item(3, "https://a.test/")},
        {R"({"id":-9,"url":"about:blank","title":null})", item(-9, "about:blank")},
        {R"({"id":3,"url":"https://a.test/","title":7})", item(3, "https://a.test/")},
        {R"({"id":3,"url":"https://a.test/","extra":[1]})", item(3, "https://a.test/")},
        {R"({"url":"https://a.test/","title":"A"})", std::nullopt},
        {R"({"id":3,"title":"A"})", std::nullopt},
        {R"({"id":"3","url":"https://a.test/"})", std::nullopt},
        {R"({"id":3.5,"url":"https://a.test/"})", std::nullopt},
        {R"({"id":18446744073709551615,"url":"https://a.test/"})", std::nullopt},
        {R"({"id":3,"url":null})", std::nullopt},
        {R"([3,"https://a.test/"])", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(engineHistoryEntry(json::parse(row.item)), row.expected) << row.item;
}

TEST(NavigationPlaceholderAddresses, NameMediaEntriesOnlyByUuidText)
{
    const EntryId entry;
    const auto address = mediaPlaceholderAddress(entry);
    EXPECT_EQ(address, "about:blank#plenix-media-" + entry.text());
    // A UUID's text is 36 characters long: 32 hex digits and 4 hyphens.
    EXPECT_EQ(address.size(), mediaPlaceholderPrefix.size() + 36);
    EXPECT_EQ(mediaPlaceholderEntry(address), entry);

    std::string lower = address;
    // The address must still lead back to its entry when the hex digits change case. The lambda
    // takes an unsigned char because std::tolower is undefined for negative values other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(mediaPlaceholderEntry(lower), entry);

    // The whole address has to match: one character more or less, a missing UUID, or the same
    // fragment on another page gives no entry.
    for (const std::string& other : {std::string("about:blank#plenix-media-not-a-uuid"),
             std::string("about:blank#plenix-media-"), address + "x", address.substr(0, address.size() - 1),
             std::string("about:blank"), std::string("https://a.test/#plenix-media-") + entry.text()})
        EXPECT_EQ(mediaPlaceholderEntry(other), std::nullopt) << other;

    // Placeholders are the history host page and the media addresses. A bare about:blank, or one
    // with some other fragment, is not a placeholder.
    EXPECT_TRUE(isPlaceholderAddress("about:blank#plenix-history-host"));
    EXPECT_TRUE(isPlaceholderAddress(address));
    EXPECT_FALSE(isPlaceholderAddress("about:blank"));
    EXPECT_FALSE(isPlaceholderAddress("about:blank#other"));
}

} // namespace
} // namespace plenix::library::testing
