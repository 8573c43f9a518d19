// Payloads that must not read, and records that must not be written. A record reads
// whole or not at all; failures are typed errors, never exceptions.

#include "app/library/records/FrameRecord.h"
#include "app/library/records/PlenixRecord.h"
#include "app/library/records/SavedBookmark.h"

#include "app/library/records/JSONCoding.h"
#include "app/library/records/RecordTesting.h"
#include "tests/support/Int64Bounds.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <limits>

namespace plenix::library {
namespace {

using json = nlohmann::json;
using Kind = DecodingError::Kind;

// Expected when an object that stands for one of several cases holds no known case or more than
// one. Tests compare the whole text, so a change of wording in the decoder has to be made here
// too.
constexpr std::string_view oneCaseMessage = "Invalid number of keys found, expected one.";

// A web frame that reads as it stands; its seven top-level keys are all required, as the rows that
// erase them one at a time show. Each call parses a new value, so a test can change its copy
// without affecting another.
json minimalFrame()
{
    return json::parse(R"({"artifact":{"rawValue":"7C9E6679-7425-40DE-944B-E07FC1F90AE7"},)"
                       R"("content":{"webpage":{"_0":"https://example.com/"}},)"
                       R"("id":{"rawValue":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},"name":"Example",)"
                       R"("placement":{"height":600.0,"stacking":3,"width":800.0,"x":10.5,"y":-20.0},)"
                       R"("plenix":{"rawValue":"0F8FAD5B-D9CB-469F-A165-70867728950E"},"restoration":{"none":{}}})");
}

// Gives the whole content object, with "media" as its single case. Rows assign it to replace the
// webpage, or take its "media" member to put a second case beside the webpage.
json mediaContent()
{
    return json::parse(R"({"media":{"_0":{"asset":{"rawValue":"16FD2706-8BAF-433B-82EB-8C7FADA847DA"},)"
                       R"("kind":"image","originalName":"cat.png","originalPath":"/cat.png",)"
                       R"("remote":{"finalURL":"https://a.b/cat.png","originalURL":"https://a.b/c"}}}})");
}

// One way to spoil a readable frame, with the error it must cause.
struct FrameRow {
    std::string_view name;
    // Edits a fresh minimal frame in place. It should introduce one fault only, because decoding
    // reports a single error and a second fault could hide the one under test.
    std::function<void(json&)> change;
    Kind kind;
    // Left empty when only the kind matters; the test then skips the comparison of the text.
    std::string_view message = {};
};

TEST(RecordsFramePayload, MalformedPayloadsFailWhole)
{
    // An absent key gives keyNotFound, null gives valueNotFound, and the wrong JSON type gives
    // typeMismatch. A value of the right type that cannot be used gives dataCorrupted: stacking
    // 1.5 is a number but not a whole one, and page 9223372036854775808 is one above the largest
    // signed 64-bit integer. Optional keys are checked as well, so a bad archivedAt fails the
    // frame instead of being dropped. In the braces, nlohmann turns a list of pairs that start
    // with a string into an object, so {{"page", 1}, {"offset", 0}} becomes {"page":1,"offset":0}.
    const FrameRow rows[] = {
        {"no id", [](json& f) { f.erase("id"); }, Kind::keyNotFound},
        {"no plenix", [](json& f) { f.erase("plenix"); }, Kind::keyNotFound},
        {"no artifact", [](json& f) { f.erase("artifact"); }, Kind::keyNotFound},
        {"no name", [](json& f) { f.erase("name"); }, Kind::keyNotFound},
        {"no content", [](json& f) { f.erase("content"); }, Kind::keyNotFound},
        {"no placement", [](json& f) { f.erase("placement"); }, Kind::keyNotFound},
        {"no restoration on a web frame", [](json& f) { f.erase("restoration"); }, Kind::keyNotFound},
        {"null name", [](json& f) { f["name"] = nullptr; }, Kind::valueNotFound},
        {"null placement", [](json& f) { f["placement"] = nullptr; }, Kind::valueNotFound},
        {"name is a number", [](json& f) { f["name"] = 7; }, Kind::typeMismatch},
        {"id is bare text", [](json& f) { f["id"] = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8"; }, Kind::typeMismatch},
        {"artifact is no UUID", [](json& f) { f["artifact"]["rawValue"] = "7C9E6679"; }, Kind::dataCorrupted},
        {"history entry is malformed", [](json& f) { f["historyEntry"] = json::object(); }, Kind::keyNotFound},
        {"stacking -1", [](json& f) { f["placement"]["stacking"] = -1; }, Kind::dataCorrupted},
        {"stacking 1.5", [](json& f) { f["placement"]["stacking"] = 1.5; }, Kind::dataCorrupted},
        {"stacking 2^64", [](json& f) { f["placement"]["stacking"] = 18446744073709551616.0; }, Kind::dataCorrupted},
        {"stacking as text", [](json& f) { f["placement"]["stacking"] = "3"; }, Kind::typeMismatch},
        {"placement without height", [](json& f) { f["placement"].erase("height"); }, Kind::keyNotFound},
        {"x as text", [](json& f) { f["placement"]["x"] = "10"; }, Kind::typeMismatch},
        {"keepsBranchTidy as text", [](json& f) { f["keepsBranchTidy"] = "true"; }, Kind::typeMismatch},
        {"keepsBranchTidy as a number", [](json& f) { f["keepsBranchTidy"] = 1; }, Kind::typeMismatch},
        {"archivedAt as text", [](json& f) { f["archivedAt"] = "yesterday"; }, Kind::typeMismatch},
        {"caption without title", [](json& f) { f["webpageCaption"] = {{"address", "https://a.b/"}}; },
         Kind::keyNotFound},
        {"caption without address", [](json& f) { f["webpageCaption"] = {{"title", "T"}}; }, Kind::keyNotFound},
        // Content.
        {"content with two cases", [](json& f) { f["content"]["media"] = mediaContent()["media"]; },
         Kind::typeMismatch, oneCaseMessage},
        {"content blank and webpage", [](json& f) { f["content"]["blank"] = json::object(); }, Kind::typeMismatch,
         oneCaseMessage},
        {"empty content", [](json& f) { f["content"] = json::object(); }, Kind::typeMismatch, oneCaseMessage},
        {"content names no case", [](json& f) { f["content"] = {{"audio", {{"_0", "x"}}}}; }, Kind::typeMismatch,
         oneCaseMessage},
        {"content is text", [](json& f) { f["content"] = "webpage"; }, Kind::typeMismatch},
        {"webpage without its address", [](json& f) { f["content"]["webpage"] = json::object(); }, Kind::keyNotFound},
        {"webpage address is a number", [](json& f) { f["content"]["webpage"]["_0"] = 1; }, Kind::typeMismatch},
        {"webpage value is text", [](json& f) { f["content"]["webpage"] = "https://a.b/"; }, Kind::typeMismatch},
        {"blank value is not an object", [](json& f) { f["content"] = {{"blank", true}}; }, Kind::typeMismatch},
        {"blank value is null", [](json& f) { f["content"] = {{"blank", nullptr}}; }, Kind::valueNotFound},
        {"interrupted import without source",
         [](json& f) { f["content"] = {{"interruptedImport", {{"name", "a.pdf"}}}}; }, Kind::keyNotFound},
        {"media kind Image", [](json& f) { f["content"] = mediaContent(); f["content"]["media"]["_0"]["kind"] = "Image"; },
         Kind::dataCorrupted},
        {"media kind audio", [](json& f) { f["content"] = mediaContent(); f["content"]["media"]["_0"]["kind"] = "audio"; },
         Kind::dataCorrupted},
        {"media source without asset", [](json& f) { f["content"] = mediaContent(); f["content"]["media"]["_0"].erase("asset"); },
         Kind::keyNotFound},
        {"media source without original path",
         [](json& f) { f["content"] = mediaContent(); f["content"]["media"]["_0"].erase("originalPath"); },
         Kind::keyNotFound},
        {"remote resource without final address",
         [](json& f) { f["content"] = mediaContent(); f["content"]["media"]["_0"]["remote"].erase("finalURL"); },
         Kind::keyNotFound},
        {"remote source frame malformed",
         [](json& f) { f["content"] = mediaContent(); f["content"]["media"]["_0"]["remote"]["sourceFrame"] = {{"rawValue", 1}}; },
         Kind::typeMismatch},
        // Restoration.
        {"restoration none and pdf",
         [](json& f) { f["restoration"]["pdf"] = {{"page", 0}, {"offset", 0}, {"zoom", 1}}; }, Kind::typeMismatch,
         oneCaseMessage},
        {"restoration names no case", [](json& f) { f["restoration"] = {{"audio", json::object()}}; },
         Kind::typeMismatch, oneCaseMessage},
        {"pdf page 1.5", [](json& f) { f["restoration"] = {{"pdf", {{"page", 1.5}, {"offset", 0}, {"zoom", 1}}}}; },
         Kind::dataCorrupted},
        {"pdf page beyond 64 bits",
         [](json& f) { f["restoration"] = {{"pdf", {{"page", 9223372036854775808ULL}, {"offset", 0}, {"zoom", 1}}}}; },
         Kind::dataCorrupted},
        {"pdf without zoom", [](json& f) { f["restoration"] = {{"pdf", {{"page", 1}, {"offset", 0}}}}; },
         Kind::keyNotFound},
        {"pdf zoom null", [](json& f) { f["restoration"] = {{"pdf", {{"page", 1}, {"offset", 0}, {"zoom", nullptr}}}}; },
         Kind::valueNotFound},
        {"image without zoom", [](json& f) { f["restoration"] = {{"image", {{"x", 1}}}}; }, Kind::keyNotFound},
        {"image x as text", [](json& f) { f["restoration"] = {{"image", {{"zoom", 1}, {"x", "1"}}}}; },
         Kind::typeMismatch},
        {"video without muted", [](json& f) { f["restoration"] = {{"video", {{"seconds", 1}, {"volume", 1}}}}; },
         Kind::keyNotFound},
        {"video muted as a number",
         [](json& f) { f["restoration"] = {{"video", {{"seconds", 1}, {"volume", 1}, {"muted", 0}}}}; },
         Kind::typeMismatch},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name));
        // Built anew for each row, so that changes do not pile up.
        json payload = minimalFrame();
        row.change(payload);
        // Goes through text and not the json value, so the parser takes part as it would for a
        // stored payload.
        const auto decoded = decodeRecord<FrameRecord>(payload.dump());
        // Ends the test at the first row that decodes, because there is no error to inspect after
        // that.
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().kind, row.kind) << decoded.error().description();
        if (!row.message.empty()) {
            EXPECT_EQ(decoded.error().message, row.message);
        }
        // Even where the exact words are not fixed, an error must say something.
        EXPECT_FALSE(decoded.error().message.empty());
    }
}

// The path lists the keys from the root down, joined by dots. The "_0" that wraps a case's unnamed
// value is a key like the others and appears in it.
TEST(RecordsFramePayload, ErrorNamesThePathOfTheFailingValue)
{
    json payload = minimalFrame();
    payload["content"] = mediaContent();
    payload["content"]["media"]["_0"]["kind"] = "audio";
    const auto decoded = decodeRecord<FrameRecord>(payload.dump());
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().path, "content.media._0.kind");
}

TEST(RecordsPayloadText, TextThatIsNoRecordFailsAsCorruptData)
{
    // None of these texts has the keys of a frame, yet the expected kind is dataCorrupted and not
    // keyNotFound, because parsing fails before any key is looked up. The parser is strict:
    // trailing commas, comments and text after the object are refused. 1e400 is well-formed JSON
    // but exceeds the largest double, about 1.8e308, and counts as corrupt too.
    const std::string_view rows[] = {
        "",
        "{",
        "not json",
        R"({"name":"a",})",
        "{} trailing",
        "\xFF\xFE{}",
        "{\"name\":\"\xC3\x28\"}", // invalid UTF-8 inside a string
        "/* comment */ {}",
        R"({"x":1e400})",
    };
    for (const auto payload : rows) {
        SCOPED_TRACE(std::string(payload));
        const auto decoded = decodeRecord<FrameRecord>(payload);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().kind, Kind::dataCorrupted);
    }
    // These parse as JSON but are not objects. The fault lies in the shape and not in the text, so
    // the kind must differ from the one above.
    for (const std::string_view payload : {"[]", "42", "null", R"("frame")"}) {
        const auto decoded = decodeRecord<FrameRecord>(payload);
        ASSERT_FALSE(decoded) << payload;
        EXPECT_NE(decoded.error().kind, Kind::dataCorrupted) << payload;
    }
}

TEST(RecordsPlenixPayload, MissingRequiredKeysFail)
{
    const std::string id = R"("id":{"rawValue":"0F8FAD5B-D9CB-469F-A165-70867728950E"})";
    const std::string camera = R"("camera":{"scale":1,"x":0,"y":0})";
    // The payloads are put together from shared pieces, so each lacks one key or has one value of
    // the wrong type. A missing scale inside the camera fails the whole record just as a missing
    // camera does.
    const std::pair<std::string, Kind> rows[] = {
        {"{" + id + R"(,"name":"A",)" + camera + "}", Kind::keyNotFound},                     // no open
        {"{" + id + R"(,"name":"A","open":true})", Kind::keyNotFound},                        // no camera
        {"{" + id + R"(,"name":"A","open":true,"camera":{"x":0,"y":0}})", Kind::keyNotFound}, // no scale
        {"{" + id + R"(,"open":true,)" + camera + "}", Kind::keyNotFound},                    // no name
        {"{" + id + R"(,"name":"A","open":"yes",)" + camera + "}", Kind::typeMismatch},
        {"{" + id + R"(,"name":"A","open":true,"emoji":5,)" + camera + "}", Kind::typeMismatch},
    };
    for (const auto& [payload, kind] : rows) {
        const auto decoded = decodeRecord<PlenixRecord>(payload);
        ASSERT_FALSE(decoded) << payload;
        EXPECT_EQ(decoded.error().kind, kind) << payload;
    }
}

TEST(RecordsBookmarkPayload, MissingTitleOrIdentityObjectIdFails)
{
    // A bookmark's id is bare UUID text, while a frame's id is an object with "rawValue". The
    // forms are not interchangeable: the object form is a type mismatch here, and text too short
    // to be a UUID is corrupt data.
    const std::pair<std::string_view, Kind> rows[] = {
        {R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","address":"https://a.b/"})", Kind::keyNotFound},
        {R"({"id":{"rawValue":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},"address":"https://a.b/","title":""})",
            Kind::typeMismatch},
        {R"({"id":"6BA7B810","address":"https://a.b/","title":""})", Kind::dataCorrupted},
        {R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","title":""})", Kind::keyNotFound},
    };
    for (const auto& [payload, kind] : rows) {
        const auto decoded = decodeRecord<SavedBookmark>(payload);
        ASSERT_FALSE(decoded) << payload;
        EXPECT_EQ(decoded.error().kind, kind) << payload;
    }
}

// JSON has no way to write NaN or infinity, and nlohmann would put null in their place. A required
// number saved that way could not be read again, so encoding has to fail before anything is
// written.
TEST(RecordsEncoding, NonFiniteRealsRefuseTheWholeRecord)
{
    const auto base = decodeRecord<FrameRecord>(minimalFrame().dump());
    ASSERT_TRUE(base);
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // The first member is both the trace label and the path the error must name. The lambdas hold
    // the two constants by reference, which works because they are called within this function.
    const std::pair<std::string_view, std::function<void(FrameRecord&)>> rows[] = {
        {"placement.x", [&](FrameRecord& r) { r.placement.x = nan; }},
        {"placement.width", [&](FrameRecord& r) { r.placement.width = infinity; }},
        {"placement.height", [&](FrameRecord& r) { r.placement.height = -infinity; }},
        {"restoration.pdf.offset", [&](FrameRecord& r) { r.restoration = ViewerRestoration::pdf(0, nan, 1); }},
        {"restoration.image.y", [&](FrameRecord& r) { r.restoration = ViewerRestoration::image(1, 0.0, infinity); }},
        {"restoration.video.volume", [&](FrameRecord& r) { r.restoration = ViewerRestoration::video(1, nan, false); }},
        {"archivedAt", [&](FrameRecord& r) { r.archivedAt = Date {nan}; }},
    };
    for (const auto& [path, change] : rows) {
        SCOPED_TRACE(std::string(path));
        // Each change is made to a copy, so the record decoded above stays finite and the changed
        // value is the only cause of a refusal.
        FrameRecord record = *base;
        change(record);
        const auto encoded = encodeRecord(record);
        ASSERT_FALSE(encoded);
        EXPECT_EQ(encoded.error().path, path);
        // The JSON form of the encoder must refuse the record as well, not just the one used
        // above.
        EXPECT_FALSE(encodeRecordJSON(record));
    }

    // The same rule for another record type: the scale is the only value here that is not finite.
    PlenixRecord plenix {.name = "A", .camera = {.x = 0, .y = 0, .scale = nan}};
    EXPECT_FALSE(encodeRecord(plenix));
    plenix.camera.scale = 0; // reading does not validate the camera, and writing takes any finite value
    EXPECT_TRUE(encodeRecord(plenix));
}

TEST(RecordsEncoding, TextThatIsNotUTF8IsRefused)
{
    auto record = decodeRecord<FrameRecord>(minimalFrame().dump());
    ASSERT_TRUE(record);
    // 0xC3 opens a two-byte UTF-8 sequence and needs a byte from 0x80 to 0xBF after it, but 0x28
    // is an opening parenthesis. By default nlohmann throws when it writes such text; here the
    // refusal must come back as a failed result.
    record->name = "bad \xC3\x28 name";
    EXPECT_FALSE(encodeRecord(*record));
}

// Calls the integer codec directly with an empty path, so no record's own rules, such as the one
// against negative stacking, can affect the outcome.
TEST(RecordIntegers, TheLastValueInsideTheRangeReadsAndTheFirstOutsideIsRefused)
{
    for (const auto& bound : plenix::testing::int64Bounds()) {
        SCOPED_TRACE(bound.text);
        // Above 9223372036854775807 nlohmann stores a whole number as unsigned while it fits 64
        // bits. A plain cast would turn 9223372036854775808 into the lowest negative value, so the
        // range has to be tested before converting.
        const auto decoded = coding::Codec<std::int64_t>::decode(json::parse(bound.text), coding::Path {});
        // A bound without a value lies outside the range and must be refused. Stopping on a
        // mismatch keeps the branches below from reading a value or an error that is not there.
        ASSERT_EQ(decoded.has_value(), bound.value.has_value());
        if (bound.value) {
            EXPECT_EQ(*decoded, *bound.value);
        } else {
            EXPECT_EQ(decoded.error().kind, Kind::dataCorrupted);
        }
    }
}

} // namespace
} // namespace plenix::library
