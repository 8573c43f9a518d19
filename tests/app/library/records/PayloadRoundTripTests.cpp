// Payloads read, written and read again: the written text is the canonical form (sorted
// keys, compact, upper-case UUIDs, no null optionals, unknown keys gone), and writing
// what was read from it gives the same bytes.

#include "app/library/records/FrameContent.h"
#include "app/library/records/FrameMetadata.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/records/PlenixRecord.h"
#include "app/library/records/RemoteResource.h"
#include "app/library/records/SavedBookmark.h"
#include "app/library/records/ViewerRestoration.h"

#include "app/library/records/RecordTesting.h"

#include <nlohmann/json.hpp>

namespace plenix::library {
namespace {

using testing::expectRoundTrip;

// Checks the record payloads by table: a test lists named payloads beside the text they must be
// written back as, expectRows hands each pair to expectRoundTrip, and the checks after a table
// look at the decoded values themselves. A row whose payload equals its canonical text shows that
// this form is stable. A row where the two differ shows what reading drops or normalises, such as
// key order, the letter case of ids, nulls and unknown keys. The fixed ids and the two sample
// frame texts are shared between tests, so editing one changes inputs and expected outputs
// together.
struct Row {
    std::string_view name;
    std::string payload;
    std::string canonical;
};

// Works by joining adjacent string literals, so the argument must itself be a literal or a macro
// for one, never a variable. P(FRAME_ID) gives
// {"rawValue":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"}.
#define P(uuid) R"({"rawValue":")" uuid R"("})"
// The ids are in upper case because they stand in canonical texts as well as in payloads; rows
// that test lower-case input spell the id out by hand.
#define FRAME_ID "6BA7B810-9DAD-11D1-80B4-00C04FD430C8"
#define PLENIX_ID "0F8FAD5B-D9CB-469F-A165-70867728950E"
#define ARTIFACT_ID "7C9E6679-7425-40DE-944B-E07FC1F90AE7"
#define ASSET_ID "16FD2706-8BAF-433B-82EB-8C7FADA847DA"
#define HISTORY_ID "886313E1-3B8A-5372-9B90-0C9AEE199E5D"

// T cannot be deduced from the rows, so the caller names it. The trace adds the row's name to
// failures reported inside expectRoundTrip, which would otherwise all point at the same call.
template <class T>
void expectRows(const std::vector<Row>& rows)
{
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name));
        expectRoundTrip<T>(row.payload, row.canonical);
    }
}

// Camera numbers are written as reals even when the payload has whole numbers: "x":10 comes back
// as "x":10.0. Names and scales are not checked for sense, so an empty name and a scale of 0 or -2
// survive.
TEST(RecordsPlenixPayload, RoundTrips)
{
    const std::string canonical = R"({"camera":{"scale":1.5,"x":10.0,"y":-4.25},"emoji":"🌊","id":)" P(
        PLENIX_ID) R"(,"name":"Research","open":true})";
    // An absent emoji leaves no key behind. The "null emoji" row expects this same text, so null
    // and absent read as one value.
    const std::string withoutEmoji =
        R"({"camera":{"scale":1.0,"x":0.0,"y":0.0},"id":)" P(PLENIX_ID) R"(,"name":"Research","open":true})";
    expectRows<PlenixRecord>({
        {"canonical", canonical, canonical},
        {"reordered keys, lower-case id, extra key",
            R"({"open":true,"name":"Research","id":{"rawValue":"0f8fad5b-d9cb-469f-a165-70867728950e"},"tabs":[1],)"
            R"("camera":{"y":-4.25,"x":10,"scale":1.5,"zoom":9},"emoji":"🌊"})",
            canonical},
        {"no emoji", withoutEmoji, withoutEmoji},
        {"null emoji",
            R"({"camera":{"scale":1,"x":0,"y":0},"emoji":null,"id":)" P(PLENIX_ID) R"(,"name":"Research","open":true})",
            withoutEmoji},
        {"zero and negative scale read as stored",
            R"({"camera":{"scale":-2,"x":0,"y":0},"id":)" P(PLENIX_ID) R"(,"name":"","open":false})",
            R"({"camera":{"scale":-2.0,"x":0.0,"y":0.0},"id":)" P(PLENIX_ID) R"(,"name":"","open":false})"},
        {"zero scale", R"({"camera":{"scale":0.0,"x":0.0,"y":0.0},"id":)" P(PLENIX_ID) R"(,"name":"A","open":true})",
            R"({"camera":{"scale":0.0,"x":0.0,"y":0.0},"id":)" P(PLENIX_ID) R"(,"name":"A","open":true})"},
    });

    const auto record = decodeRecord<PlenixRecord>(canonical);
    // Ends the test on a failed read, since the lines below dereference the result.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->emoji, "🌊");
    EXPECT_EQ(record->camera, (CameraRecord {.x = 10, .y = -4.25, .scale = 1.5}));
    // A copy that differs in the emoji alone, so the inequalities below can come from no other
    // field. The first compares two present values, the second an absent one with a present one.
    PlenixRecord otherEmoji = *record;
    otherEmoji.emoji = "🌲";
    EXPECT_NE(otherEmoji, *record);
    otherEmoji.emoji.reset();
    EXPECT_NE(otherEmoji, *record);
}

TEST(RecordsPlenixPayload, NewPlenixCameraStartsAtOrigin)
{
    const CameraRecord camera;
    // The default scale has to be 1.0, not the zero that plain value initialisation would give.
    EXPECT_EQ(camera, (CameraRecord {.x = 0, .y = 0, .scale = 1.0}));
}

// A bookmark's id is a plain string, unlike the {"rawValue":...} object of the other records' ids,
// which is why the texts here use FRAME_ID without P.
TEST(RecordsBookmarkPayload, RoundTripsWithBareUuidId)
{
    const std::string canonical = R"({"address":"https://example.com/a?b=c","id":")" FRAME_ID R"(","title":"Example"})";
    expectRows<SavedBookmark>({
        {"canonical", canonical, canonical},
        {"lower-case id, extra key",
            R"({"title":"Example","address":"https://example.com/a?b=c","id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","x":1})",
            canonical},
        {"empty title", R"({"address":"http://a","id":")" FRAME_ID R"(","title":""})",
            R"({"address":"http://a","id":")" FRAME_ID R"(","title":""})"},
    });
}

TEST(RecordsRemoteResourcePayload, RoundTrips)
{
    const std::string full =
        R"({"finalURL":"https://cdn.example/x.pdf","originalURL":"https://example.com/x","sourceFrame":)" P(
            FRAME_ID) "}";
    // Expected for both the absent and the null source frame: the key disappears instead of being
    // written as null.
    const std::string bare = R"({"finalURL":"https://cdn.example/x.pdf","originalURL":"https://example.com/x"})";
    expectRows<RemoteResource>({
        {"with source frame", full, full},
        {"without source frame", bare, bare},
        {"null source frame",
            R"({"originalURL":"https://example.com/x","finalURL":"https://cdn.example/x.pdf","sourceFrame":null})",
            bare},
    });
    const auto withFrame = decodeRecord<RemoteResource>(full);
    const auto withoutFrame = decodeRecord<RemoteResource>(bare);
    ASSERT_TRUE(withFrame && withoutFrame);
    // The two texts differ in sourceFrame alone, so this fails if equality leaves that field out.
    EXPECT_NE(*withFrame, *withoutFrame);
}

// The content's case is given by the name of a key in the outer object. Keys that name no case are
// passed over, so "audio" beside "webpage" does no harm, and blank ignores whatever its inner
// object holds.
TEST(RecordsFrameContentPayload, RoundTripsEveryCase)
{
    // The inner keys are in sorted order too, since the canonical form sorts at every depth.
    const std::string media = R"({"media":{"_0":{"asset":)" P(
        ASSET_ID) R"(,"kind":"pdf","originalName":"paper.pdf","originalPath":"/home/u/paper.pdf"}}})";
    expectRows<FrameContent>({
        {"blank", R"({"blank":{}})", R"({"blank":{}})"},
        {"blank drops its inner keys", R"({"blank":{"_0":"x","y":2}})", R"({"blank":{}})"},
        {"webpage", R"({"webpage":{"_0":"https://example.com/"}})", R"({"webpage":{"_0":"https://example.com/"}})"},
        {"webpage with the empty address", R"({"webpage":{"_0":""}})", R"({"webpage":{"_0":""}})"},
        {"webpage beside a key that names no case", R"({"audio":{"_0":1},"webpage":{"_0":"https://a.b/"}})",
            R"({"webpage":{"_0":"https://a.b/"}})"},
        {"media", media, media},
        {"interrupted import", R"({"interruptedImport":{"name":"clip.mov","source":"/tmp/clip.mov"}})",
            R"({"interruptedImport":{"name":"clip.mov","source":"/tmp/clip.mov"}})"},
    });

    const auto content = decodeRecord<FrameContent>(R"({"webpage":{"_0":"https://example.com/"}})");
    ASSERT_TRUE(content);
    EXPECT_EQ(*content, FrameContent::webpage("https://example.com/"));
    // Addresses are compared as text: a missing trailing slash makes a different value, with no
    // URL normalisation.
    EXPECT_NE(*content, FrameContent::webpage("https://example.com"));
    // Different cases stay unequal even when the interrupted import has nothing but empty texts to
    // tell it apart from blank.
    EXPECT_NE(FrameContent::blank(), FrameContent::interruptedImport("", ""));
}

TEST(RecordsMediaSourcePayload, RoundTripsAndComparesEveryField)
{
    const std::string local =
        R"({"asset":)" P(ASSET_ID) R"(,"kind":"image","originalName":"cat.png","originalPath":"/home/u/cat.png"})";
    // The remote part is nested without a sourceFrame, so an absent optional inside a present
    // optional is covered as well.
    const std::string remote = R"({"asset":)" P(
        ASSET_ID) R"(,"kind":"video","originalName":"v.mp4","originalPath":"https://cdn.example/v.mp4",)"
                  R"("remote":{"finalURL":"https://cdn.example/v.mp4","originalURL":"https://example.com/v"}})";
    expectRows<MediaSource>({
        {"local", local, local},
        {"null remote",
            R"({"asset":)" P(
                ASSET_ID) R"(,"kind":"image","originalName":"cat.png","originalPath":"/home/u/cat.png","remote":null})",
            local},
        {"remote", remote, remote},
    });

    auto source = *decodeRecord<MediaSource>(local);
    EXPECT_FALSE(source.remote.has_value());
    // Changes the path and nothing else. The comparison goes through FrameContent::media, so it
    // also shows that content equality looks inside the media it holds.
    auto moved = source;
    moved.originalPath = "/home/u/other/cat.png";
    EXPECT_NE(FrameContent::media(source), FrameContent::media(moved));
}

// Matching is by exact text: another letter case, a trailing space, the empty text and an unlisted
// word all give nullopt, with no fallback kind.
TEST(RecordsMediaKind, ReadsOnlyItsExactTexts)
{
    EXPECT_EQ(mediaKindFromText("pdf"), MediaKind::pdf);
    EXPECT_EQ(mediaKindFromText("image"), MediaKind::image);
    EXPECT_EQ(mediaKindFromText("video"), MediaKind::video);
    for (const std::string_view other : {"PDF", "Image", "audio", "", "image "})
        EXPECT_EQ(mediaKindFromText(other), std::nullopt) << other;
    EXPECT_EQ(text(MediaKind::video), "video");
    // A media kind is a bare JSON string, not an object, so the quotes are part of the payload.
    expectRoundTrip<MediaKind>(R"("image")", R"("image")");
}

// Reading does not clamp: page -3, offset 2 and zoom 9 come back unchanged. The page is an integer
// and accepts 4.0 as 4, while the other numbers are reals, so zoom 1 is written as 1.0.
TEST(RecordsViewerRestorationPayload, RoundTripsEveryCase)
{
    expectRows<ViewerRestoration>({
        {"none", R"({"none":{}})", R"({"none":{}})"},
        {"pdf", R"({"pdf":{"page":2,"offset":0.5,"zoom":1}})", R"({"pdf":{"offset":0.5,"page":2,"zoom":1.0}})"},
        {"pdf out of range is stored as it is", R"({"pdf":{"page":-3,"offset":2,"zoom":9}})",
            R"({"pdf":{"offset":2.0,"page":-3,"zoom":9.0}})"},
        {"pdf page written as a whole real", R"({"pdf":{"page":4.0,"offset":0,"zoom":1}})",
            R"({"pdf":{"offset":0.0,"page":4,"zoom":1.0}})"},
        {"image without offsets", R"({"image":{"zoom":2}})", R"({"image":{"zoom":2.0}})"},
        {"image with null offsets", R"({"image":{"zoom":2,"x":null,"y":null}})", R"({"image":{"zoom":2.0}})"},
        {"image", R"({"image":{"zoom":0.75,"x":12.5,"y":0}})", R"({"image":{"x":12.5,"y":0.0,"zoom":0.75}})"},
        {"video", R"({"video":{"seconds":61.25,"volume":0.5,"muted":true}})",
            R"({"video":{"muted":true,"seconds":61.25,"volume":0.5}})"},
        {"case beside a key that names no case", R"({"none":{},"audio":{}})", R"({"none":{}})"},
    });

    const auto pdf = decodeRecord<ViewerRestoration>(R"({"pdf":{"page":2,"offset":0.5,"zoom":1}})");
    ASSERT_TRUE(pdf);
    EXPECT_EQ(*pdf, ViewerRestoration::pdf(2, 0.5, 1));
    // A missing centre is not the same as a centre at 0, 0, so the two must not be merged when the
    // record is read or compared.
    EXPECT_NE(ViewerRestoration::image(2, std::nullopt, std::nullopt), ViewerRestoration::image(2, 0.0, 0.0));
}

TEST(RecordsPlacementPayload, StackingTakesTheWholeUnsignedRange)
{
    expectRows<Placement>({
        {"largest stacking", R"({"x":1,"y":2,"width":3,"height":4,"stacking":18446744073709551615})",
            R"({"height":4.0,"stacking":18446744073709551615,"width":3.0,"x":1.0,"y":2.0})"},
        {"zero stacking, negative origin", R"({"x":-1e9,"y":-0.5,"width":0,"height":0,"stacking":0})",
            R"({"height":0.0,"stacking":0,"width":0.0,"x":-1000000000.0,"y":-0.5})"},
        {"stacking written as a whole real", R"({"x":0,"y":0,"width":1,"height":1,"stacking":7.0})",
            R"({"height":1.0,"stacking":7,"width":1.0,"x":0.0,"y":0.0})"},
    });
}

// Already canonical, since tests expect this exact text back: keys sorted, placement numbers as
// reals, stacking as a whole number. None of the five optional frame keys appears.
const std::string minimalFrame =
    R"({"artifact":)" P(ARTIFACT_ID) R"(,"content":{"webpage":{"_0":"https://example.com/"}},"id":)" P(
        FRAME_ID) R"(,"name":"Example","placement":{"height":600.0,"stacking":3,"width":800.0,"x":10.5,"y":-20.0},"plenix":)" P(PLENIX_ID) R"(,"restoration":{"none":{}}})";

// Holds all twelve frame keys, with the nested optionals filled in too: a remote with its source
// frame, and an image restoration with both offsets. A new optional field needs a place here in
// sorted order.
const std::string fullFrame =
    R"({"archivedAt":789000000.25,"artifact":)" P(ARTIFACT_ID) R"(,"content":{"media":{"_0":{"asset":)" P(ASSET_ID) R"(,"kind":"image","originalName":"cat.png","originalPath":"https://cdn.example/cat.png","remote":{"finalURL":"https://cdn.example/cat.png","originalURL":"https://example.com/cat","sourceFrame":)" P(
        FRAME_ID) R"(}}}},"historyEntry":)" P(HISTORY_ID) R"(,"id":)" P(FRAME_ID) R"(,"keepsBranchTidy":true,"name":"cat.png","placement":{"height":240.0,"stacking":18446744073709551615,"width":320.0,"x":0.0,"y":0.0},"plenix":)" P(PLENIX_ID) R"(,"restoration":{"image":{"x":0.0,"y":4.5,"zoom":2.0}},"sizedImageAsset":)" P(ASSET_ID) R"(,"webpageCaption":{"address":"https://example.com/cat","title":"A cat"}})";

TEST(RecordsFramePayload, RoundTrips)
{
    // Inserts the key just before "name", where it sorts between "id" and "name", so the result is
    // itself canonical. The search includes the quotes, so it stops at the whole key.
    const std::string tidyFalse = minimalFrame.substr(0, minimalFrame.find(R"("name")")) + R"("keepsBranchTidy":false,)"
        + minimalFrame.substr(minimalFrame.find(R"("name")"));
    // The same frame as minimalFrame in another shape: keys out of order, a lower-case id, whole
    // numbers for reals, five null optionals and two unknown keys. All of that has to vanish on
    // writing.
    const std::string withNulls =
        R"({"id":{"rawValue":"6ba7b810-9dad-11d1-80b4-00c04fd430c8"},"plenix":)" P(PLENIX_ID) R"(,"artifact":)" P(
            ARTIFACT_ID) R"(,"name":"Example","content":{"webpage":{"_0":"https://example.com/"}},)"
                         R"("placement":{"x":10.5,"y":-20,"width":800,"height":600,"stacking":3},"restoration":{"none":{}},)"
                         R"("historyEntry":null,"webpageCaption":null,"sizedImageAsset":null,"archivedAt":null,"keepsBranchTidy":null,)"
                         R"("thumbnail":"gone","version":2})";
    expectRows<FrameRecord>({
        {"only the seven always-present keys", minimalFrame, minimalFrame},
        {"every field", fullFrame, fullFrame},
        {"keepsBranchTidy false is written back", tidyFalse, tidyFalse},
        {"null optionals and unknown keys are dropped", withNulls, minimalFrame},
    });

    const auto minimal = decodeRecord<FrameRecord>(minimalFrame);
    ASSERT_TRUE(minimal);
    // For keepsBranchTidy this tests presence, not the stored bool; a stored false would count as
    // present and fail here.
    EXPECT_FALSE(minimal->historyEntry || minimal->webpageCaption || minimal->sizedImageAsset || minimal->archivedAt
        || minimal->keepsBranchTidy);
    EXPECT_EQ(minimal->restoration, ViewerRestoration::none());
    EXPECT_EQ(minimal->placement, (Placement {.x = 10.5, .y = -20, .width = 800, .height = 600, .stacking = 3}));
    const auto tidy = decodeRecord<FrameRecord>(tidyFalse);
    ASSERT_TRUE(tidy);
    // Comparing an optional with false holds for a stored false and fails for an empty optional,
    // so a dropped key is caught.
    EXPECT_EQ(tidy->keepsBranchTidy, false);
    EXPECT_NE(*tidy, *minimal); // false and absent are different values, though neither is a tidy root

    const auto full = decodeRecord<FrameRecord>(fullFrame);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->archivedAt, Date {789000000.25});
    auto unarchived = *full;
    unarchived.archivedAt.reset();
    EXPECT_NE(unarchived, *full);
    auto otherMoment = *full;
    // A quarter of a second later than the stored date. Both values are exact in a double, so the
    // inequality does not depend on rounding.
    otherMoment.archivedAt = Date {789000000.5};
    EXPECT_NE(otherMoment, *full);
}

TEST(RecordsFramePayload, KeyOrderCarriesNoMeaning)
{
    // The same members written in reverse key order.
    const nlohmann::json object = nlohmann::json::parse(fullFrame);
    std::vector<std::string> members;
    // The parsed object iterates in sorted key order, so putting each member at the front reverses
    // it. Dumping the key through json adds its quotes and escapes. Nested objects keep their
    // sorted order; the top level alone is reversed.
    for (const auto& [key, value] : object.items())
        members.insert(members.begin(), nlohmann::json(key).dump() + ":" + value.dump());
    std::string reversed = "{";
    for (const auto& member : members)
        reversed += (reversed.size() > 1 ? "," : "") + member;
    reversed += "}";
    // Guards the test itself: if the reversal did nothing, the comparison below would pass without
    // showing anything.
    ASSERT_NE(reversed, fullFrame);

    const auto a = decodeRecord<FrameRecord>(reversed);
    const auto b = decodeRecord<FrameRecord>(fullFrame);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
}

TEST(RecordsFramePayload, BuiltRecordWritesTheDocumentedForm)
{
    // Leaves the optional fields unset and must still give minimalFrame byte for byte, which ties
    // the writer to the documented text without going through the reader.
    const FrameRecord record {
        .id = Identity<FrameTag>(*Uuid::parse(FRAME_ID)),
        .plenix = Identity<PlenixTag>(*Uuid::parse(PLENIX_ID)),
        .artifact = Identity<ArtifactTag>(*Uuid::parse(ARTIFACT_ID)),
        .name = "Example",
        .content = FrameContent::webpage("https://example.com/"),
        .placement = {.x = 10.5, .y = -20, .width = 800, .height = 600, .stacking = 3},
        .restoration = ViewerRestoration::none(),
    };
    const auto encoded = encodeRecord(record);
    ASSERT_TRUE(encoded) << encoded.error().description();
    EXPECT_EQ(*encoded, minimalFrame);
}

// Metadata is a narrower view of the same payload, so the fields both types share must decode to
// equal values.
TEST(RecordsFrameMetadataPayload, ReadsTheDescriptiveFields)
{
    // Every frame payload reads as metadata too.
    for (const std::string& payload : {minimalFrame, fullFrame}) {
        const auto metadata = decodeRecord<SavedFrameMetadata>(payload);
        const auto record = decodeRecord<FrameRecord>(payload);
        ASSERT_TRUE(metadata && record);
        EXPECT_EQ(metadata->id, record->id);
        EXPECT_EQ(metadata->plenix, record->plenix);
        EXPECT_EQ(metadata->artifact, record->artifact);
        EXPECT_EQ(metadata->name, record->name);
        EXPECT_EQ(metadata->content, record->content);
        EXPECT_EQ(metadata->webpageCaption, record->webpageCaption);
        EXPECT_EQ(metadata->archivedAt, record->archivedAt);
    }

    // Geometry and viewer state are not read: a payload without them, or with malformed
    // ones, is still metadata but no frame record.
    nlohmann::json payload = nlohmann::json::parse(fullFrame);
    // Three changes at once: a required key removed, and two values given the wrong type. Metadata
    // must ignore them all, while a frame record must refuse the result.
    payload.erase("placement");
    payload["restoration"] = "broken";
    payload["keepsBranchTidy"] = "yes";
    EXPECT_TRUE(decodeRecord<SavedFrameMetadata>(payload.dump()));
    EXPECT_FALSE(decodeRecord<FrameRecord>(payload.dump()));
}

} // namespace
} // namespace plenix::library

namespace plenix::library {
namespace {

// Unix time 978307200 is 11323 days of 86400 seconds, from the start of 1970 to the start of 2001,
// and maps to 0.
TEST(RecordsDate, CountsSecondsFromTheStartOf2001)
{
    using namespace std::chrono;
    EXPECT_EQ(Date::fromTimePoint(system_clock::time_point(seconds(978307200))), Date {0});
    // 978307201500 ms less 978307200000 ms leaves 1500 ms, so the fraction must survive as 1.5
    // instead of being cut to whole seconds.
    EXPECT_EQ(Date::fromTimePoint(system_clock::time_point(milliseconds(978307201500))), Date {1.5});
    // A default time point is the start of 1970, so dates before 2001 come out negative.
    EXPECT_EQ(Date::fromTimePoint(system_clock::time_point {}), Date {-978307200.0});
}

} // namespace
} // namespace plenix::library
