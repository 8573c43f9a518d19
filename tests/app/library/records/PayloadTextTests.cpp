// Payload text is written straight from the records; these check it against the text of the
// records' JSON values, dumped as payloads always were: the same bytes for every record kind
// and every awkward value, and the same error for every record that cannot be written,
// whether the text is a fresh one or written over an earlier record's.

#include "app/library/records/FrameRecord.h"
#include "app/library/records/HistoryEntry.h"
#include "app/library/records/PlenixRecord.h"
#include "app/library/records/SavedBookmark.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace plenix::library {
namespace {

using Text = Expected<std::string, EncodingError>;

// The payload as the JSON value of the record prints it.
template <class T>
Text treeText(const T& record)
{
    // The reference path: build the whole JSON tree first, then print it. An error found while
    // building is returned here, before printing can complain about bad text.
    auto value = encodeRecordJSON(record);
    if (!value)
        return failure(std::move(value).error());
    try {
        return value->dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        // The dump does not say which field held the bad text, so the path is empty. The direct
        // writer must give this same path and message, since describe compares both.
        return failure(EncodingError {"", "The record holds text that is not valid UTF-8."});
    }
}

// The payload written into one buffer that every earlier case wrote into too: nothing an
// earlier text left there, longer or failed half-way, may show.
template <class T>
Text reusedText(const T& record)
{
    // Static inside a template, so there is one buffer for each record type T, kept for the whole
    // run. Frames follow frames in it, but a bookmark never follows a frame.
    static std::string buffer;
    if (auto written = encodeRecordInto(record, buffer); !written)
        return failure(std::move(written).error());
    // Returns a copy, so a stored outcome keeps its text when a later case overwrites the buffer.
    return buffer;
}

// Holds texts and errors but not the record, so results for different record types can share one
// array.
struct Outcome {
    Text written;
    Text tree;
    Text reused;
};

// Runs the three ways of writing on the same record. Every case passes through here, so it also
// leaves its text, or a half-written failure, in the shared buffer for the next record of its
// type.
template <class T>
Outcome outcome(const T& record)
{
    return Outcome {encodeRecord(record), treeText(record), reusedText(record)};
}

// Turns success and failure into one string, so a single comparison covers the payload, or the
// error's path and message, and a mismatch prints both sides readably.
std::string describe(const Text& text)
{
    return text ? *text : "error at '" + text.error().path + "': " + text.error().message;
}

// The tree's text is the expected side both times; the fresh and the reused text are not compared
// with each other directly.
void expectSame(const Outcome& result)
{
    EXPECT_EQ(describe(result.written), describe(result.tree));
    EXPECT_EQ(describe(result.reused), describe(result.tree));
}

// Zero bytes except the first and the last. 0xAB puts letters into the printed id, so its letter
// case is tested too, and the last byte tells ids apart.
Identity<FrameTag> frameId(std::uint8_t last)
{
    Uuid::Bytes bytes {};
    bytes[0] = 0xAB;
    bytes[15] = last;
    return Identity<FrameTag>(Uuid(bytes));
}

// The base that other frames vary. The identities other than id keep their defaults, and no
// optional field is set.
FrameRecord webFrame()
{
    FrameRecord frame;
    frame.id = frameId(1);
    frame.name = "Example";
    frame.content = FrameContent::webpage("https://example.com/");
    frame.placement = Placement {10.5, -20, 800, 600, 3};
    return frame;
}

// Applies the change to a fresh frame each time, so cases cannot affect one another and a case
// states just what is special about it.
FrameRecord framed(auto change)
{
    FrameRecord frame = webFrame();
    change(frame);
    return frame;
}

MediaSource mediaSource(std::optional<RemoteResource> remote)
{
    return MediaSource {Identity<AssetTag>(), MediaKind::pdf, "paper.pdf", "/home/u/paper.pdf", std::move(remote)};
}

// JSON numbers have no form for these, so a record holding one must be refused. The random records
// further down use them too.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The outcome is computed while the table is being built; the loop at the end of the test just
// compares.
struct Row {
    std::string_view name;
    Outcome result;
    // Part of the written text, where the case is about one value's form; empty for a failure.
    std::string_view holds = {};
};

TEST(RecordsPayloadWriting, EveryKindAndAwkwardValueWritesAsItsJSONValuePrints)
{
    // The name is a std::string so that embedded zero bytes survive. The inner lambda holds it by
    // reference, which is fine because framed calls it before returning.
    const auto named = [](std::string name) { return framed([&](FrameRecord& f) { f.name = name; }); };
    const auto placed = [](double x) { return framed([&](FrameRecord& f) { f.placement.x = x; }); };
    // The expected fragments matter where the two writers could agree on a wrong form: they pin
    // the actual text, not just equality. Rows that fail to encode must leave the fragment out.
    const Row rows[] = {
        // Every record kind.
        {"frame identity", outcome(frameId(9))},
        {"plenix identity", outcome(Identity<PlenixTag>())},
        {"history identity", outcome(Identity<HistoryTag>())},
        {"artifact identity", outcome(Identity<ArtifactTag>())},
        {"asset identity", outcome(Identity<AssetTag>())},
        {"camera", outcome(CameraRecord {-1.25, 3, 0.5}), R"({"scale":0.5,"x":-1.25,"y":3.0})"},
        {"plenix without emoji", outcome(PlenixRecord {Identity<PlenixTag>(), "Work", false, {}, std::nullopt})},
        {"plenix with emoji", outcome(PlenixRecord {Identity<PlenixTag>(), "Work", true, {1, 2, 3}, "🚀"})},
        {"bookmark", outcome(SavedBookmark {Uuid::random(), "https://a.test/", "A"})},
        {"remote resource", outcome(RemoteResource {"https://a.test/x", "https://b.test/y", frameId(2)})},
        {"remote resource without frame", outcome(RemoteResource {"https://a.test/x", "https://b.test/y", {}})},
        {"media kind", outcome(MediaKind::video), R"("video")"},
        {"media source", outcome(mediaSource(RemoteResource {"o", "f", {}}))},
        {"media source, local", outcome(mediaSource(std::nullopt))},
        {"blank content", outcome(FrameContent::blank()), R"({"blank":{}})"},
        {"web content", outcome(FrameContent::webpage("https://a.test/"))},
        {"media content", outcome(FrameContent::media(mediaSource(std::nullopt)))},
        {"interrupted import", outcome(FrameContent::interruptedImport("a.mov", "/tmp/a.mov"))},
        {"no restoration", outcome(ViewerRestoration::none()), R"({"none":{}})"},
        {"pdf restoration", outcome(ViewerRestoration::pdf(-3, 0.25, 2)),
            R"({"pdf":{"offset":0.25,"page":-3,"zoom":2.0}})"},
        {"image restoration", outcome(ViewerRestoration::image(1.5, 10, -4)),
            R"({"image":{"x":10.0,"y":-4.0,"zoom":1.5}})"},
        {"image restoration without centre", outcome(ViewerRestoration::image(1, {}, {})), R"({"image":{"zoom":1.0}})"},
        {"image restoration, x only", outcome(ViewerRestoration::image(1, 7, {})), R"({"image":{"x":7.0,"zoom":1.0}})"},
        {"video restoration", outcome(ViewerRestoration::video(61.5, 0, true)),
            R"({"video":{"muted":true,"seconds":61.5,"volume":0.0}})"},
        {"caption", outcome(SavedPageCaption {"https://a.test/", "Title"})},
        {"placement", outcome(Placement {1, 2, 3, 4, 5}), R"({"height":4.0,"stacking":5,"width":3.0,"x":1.0,"y":2.0})"},
        {"minimal frame", outcome(webFrame())},
        {"frame with every optional", outcome(framed([](FrameRecord& f) {
             // Sets all five optional fields, with keepsBranchTidy present but false, so a writer
             // that mistook false for absent would differ from the tree.
             f.historyEntry = Identity<HistoryTag>();
             f.webpageCaption = SavedPageCaption {"https://example.com/", "Example"};
             f.sizedImageAsset = Identity<AssetTag>();
             f.archivedAt = Date {789.5};
             f.keepsBranchTidy = false;
             f.restoration = ViewerRestoration::video(1, 1, false);
         }))},
        {"media frame", outcome(framed([](FrameRecord& f) {
             // The deepest nesting of the table: a frame holding content, a media source, a remote
             // resource and finally a source frame.
             f.content = FrameContent::media(mediaSource(RemoteResource {"o", "f", frameId(3)}));
         }))},
        {"history entry",
            outcome(HistoryEntry {Identity<HistoryTag>(), frameId(4), Identity<ArtifactTag>(), "Title",
                FrameContent::webpage("https://a.test/"), ViewerRestoration::none(), 12, true})},
        {"history entry, not reloadable unknown",
            outcome(HistoryEntry {Identity<HistoryTag>(), frameId(4), Identity<ArtifactTag>(), "",
                FrameContent::blank(), ViewerRestoration::pdf(0, 0, 1), -7, {}})},
        // Awkward text.
        {"empty text", outcome(named("")), R"("name":"")"},
        {"quote and backslash", outcome(named("a\"b\\c")), R"("name":"a\"b\\c")"},
        {"named escapes", outcome(named("\b\t\n\f\r")), R"("name":"\b\t\n\f\r")"},
        {"other control characters", outcome(named(std::string("\x00\x01\x1f\x0b", 4))),
            R"("name":"\u0000\u0001\u001f\u000b")"},
        {"delete is not escaped", outcome(named("\x7f")), "\"name\":\"\x7f\""},
        {"slash is not escaped", outcome(named("a/b")), R"("name":"a/b")"},
        {"two, three and four byte characters", outcome(named("é€𝄞")), "\"name\":\"é€𝄞\""},
        {"last code point", outcome(named("\xf4\x8f\xbf\xbf"))},
        {"lone continuation byte", outcome(named("a\x80"))},
        {"truncated sequence at the end", outcome(named("a\xe2\x82"))},
        {"overlong slash", outcome(named("\xc0\xaf"))},
        {"overlong three bytes", outcome(named("\xe0\x80\xaf"))},
        {"surrogate", outcome(named("\xed\xa0\x80"))},
        {"past the last code point", outcome(named("\xf4\x90\x80\x80"))},
        {"invalid lead byte", outcome(named("\xff"))},
        {"invalid text in the address",
            outcome(framed([](FrameRecord& f) { f.content = FrameContent::webpage("\xfe"); }))},
        {"invalid text in a caption", outcome(framed([](FrameRecord& f) {
             f.webpageCaption = SavedPageCaption {"a", "\xc3"};
         }))},
        // Awkward numbers.
        {"whole double", outcome(placed(2)), R"("x":2.0)"},
        {"negative zero", outcome(placed(-0.0)), R"("x":-0.0)"},
        {"tenth", outcome(placed(0.1)), R"("x":0.1)"},
        {"small fraction", outcome(placed(0.0001)), R"("x":0.0001)"},
        {"smaller fraction", outcome(placed(0.00001)), R"("x":1e-05)"},
        {"smallest subnormal", outcome(placed(std::numeric_limits<double>::denorm_min())), R"("x":5e-324)"},
        {"largest double", outcome(placed(-std::numeric_limits<double>::max())), R"("x":-1.7976931348623157e+308)"},
        {"fifteen digits", outcome(placed(123456789012345.0)), R"("x":123456789012345.0)"},
        {"sixteen digits", outcome(placed(1234567890123456.0)), R"("x":1.234567890123456e+15)"},
        {"largest fifteen-digit whole", outcome(placed(-999999999999999.0)), R"("x":-999999999999999.0)"},
        {"smallest sixteen-digit whole", outcome(placed(1e15)), R"("x":1e+15)"},
        {"a third", outcome(placed(1.0 / 3))},
        {"a date", outcome(framed([](FrameRecord& f) { f.archivedAt = Date {-978307200.125}; }))},
        {"largest stacking", outcome(framed([](FrameRecord& f) { f.placement.stacking = UINT64_MAX; })),
            R"("stacking":18446744073709551615)"},
        {"smallest page", outcome(ViewerRestoration::pdf(INT64_MIN, 0, 1)), R"("page":-9223372036854775808)"},
        {"largest order",
            outcome(HistoryEntry {Identity<HistoryTag>(), frameId(1), Identity<ArtifactTag>(), "",
                FrameContent::blank(), ViewerRestoration::none(), INT64_MAX, {}}),
            R"("order":9223372036854775807)"},
        // Values that cannot be written: the same error.
        {"nan in the placement", outcome(placed(nan))},
        {"infinite date", outcome(framed([](FrameRecord& f) { f.archivedAt = Date {-infinity}; }))},
        {"nan zoom", outcome(ViewerRestoration::image(nan, 1, 1))},
        {"infinite centre", outcome(ViewerRestoration::image(1, {}, infinity))},
        {"media kind naming no case", outcome(framed([](FrameRecord& f) {
             // The cast gives a value that is none of the named kinds, so there is no text to
             // write for it and the error has to come from several levels down.
             auto source = mediaSource(std::nullopt);
             source.kind = static_cast<MediaKind>(9);
             f.content = FrameContent::media(source);
         }))},
        // The first failure in the fields' order names the error, bad text or not.
        {"two bad numbers", outcome(framed([](FrameRecord& f) {
             // Two fields are bad at once, so both writers must stop at the same one for the
             // reported paths to match.
             f.archivedAt = Date {nan};
             f.placement.width = infinity;
         }))},
        {"bad text before a bad number", outcome(framed([](FrameRecord& f) {
             // Here one failure is bad UTF-8 and the other a number without a JSON form. The tree
             // reports the two at different stages, building and printing, so a direct writer that
             // met them in one pass could easily name the wrong one.
             f.name = "\xff";
             f.archivedAt = Date {nan};
         }))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expectSame(row.result);
        if (!row.holds.empty()) {
            // Has to be fatal, because the next line reads the text of the result.
            ASSERT_TRUE(row.result.written.has_value());
            EXPECT_NE(row.result.written->find(row.holds), std::string::npos) << *row.result.written;
        }
    }
}

// Random records of every kind, with text and numbers drawn to hit escapes, multi-byte and
// broken sequences, every double form and the integers' ends, written both ways.
class RandomRecords {
public:
    // A fixed seed repeats the same records with the same standard library, so a failing round can
    // be run again.
    explicit RandomRecords(std::uint64_t seed)
        : random_(seed)
    {
    }

    // draw(100) gives 0 to 99, so chance(50) is true for the fifty values 0 to 49, chance(0) never
    // and chance(100) always.
    bool chance(int percent) { return int(draw(100)) < percent; }
    std::uint64_t draw(std::uint64_t below)
    {
        // The distribution includes its upper end, hence the minus one. The bound must be at least
        // 1, since 0 - 1 would wrap to the largest value.
        return std::uniform_int_distribution<std::uint64_t>(0, below - 1)(random_);
    }
    std::uint64_t bits() { return random_(); }

    std::string text()
    {
        std::string text;
        // Counts pieces, not bytes: up to 11 pieces, each adding one to four bytes. Zero gives the
        // empty text.
        const auto length = draw(12);
        for (std::uint64_t index = 0; index < length; ++index) {
            switch (draw(8)) {
            case 0:
                // Covers 0x00 to 0x1F, the characters that JSON must escape.
                text.push_back(char(draw(0x20)));
                break;
            case 1:
                // Four characters: quote, backslash, slash and delete. The first two need escaping
                // and the last two do not; the index stops short of the literal's terminating
                // zero.
                text.push_back("\"\\/\x7f"[draw(4)]);
                break;
            case 2:
                appendCodePoint(text, 0x80 + std::uint32_t(draw(0x800 - 0x80)));
                break;
            case 3: {
                std::uint32_t point = 0x800 + std::uint32_t(draw(0x10000 - 0x800));
                // Surrogates have no valid UTF-8 form. Moving them down by 0x800 maps
                // 0xD800..0xDFFF onto 0xD000..0xD7FF, so this case stays valid three-byte text.
                if (point >= 0xD800 && point <= 0xDFFF)
                    point -= 0x800;
                appendCodePoint(text, point);
                break;
            }
            case 4:
                // Runs from 0x10000 to 0x10FFFF, the whole four-byte range.
                appendCodePoint(text, 0x10000 + std::uint32_t(draw(0x110000 - 0x10000)));
                break;
            case 5:
                // Now and then a byte that may break the text.
                if (chance(10))
                    text.push_back(char(0x80 + draw(0x80)));
                else
                    text.push_back('a');
                break;
            default:
                // Printable ASCII from 0x20 to 0x7E. Two of the eight draws land here, which gives
                // ordinary text between the awkward pieces.
                text.push_back(char(0x20 + draw(0x5f)));
            }
        }
        return text;
    }

    double number()
    {
        switch (draw(8)) {
        case 0:
            // Any bit pattern at all, so subnormals, huge values, infinities and NaNs can turn up.
            return std::bit_cast<double>(bits());
        case 1:
            // Shifting by 0 to 63 bits varies the size, so whole numbers of many lengths appear,
            // on both sides of the switch to exponent form at 1e15.
            return double(std::int64_t(bits()) >> draw(64));
        case 2:
            return chance(50) ? 0.0 : -0.0;
        case 3: {
            const double specials[] = {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                std::numeric_limits<double>::max(), 1e15, 1e16, 1e-4, 1e-5, 0.1, 1.0 / 3, 2.5};
            return (chance(50) ? -1 : 1) * specials[draw(std::size(specials))];
        }
        case 4:
            // Non-finite values are kept to 3 percent here, because a single one makes the whole
            // record unwritable and a frame draws several numbers.
            return chance(3) ? (chance(50) ? nan : -infinity) : 1.5;
        default:
            // The shift keeps 53 bits, as many as a double holds exactly. Subtracting 2^51 lets
            // the sign vary, and ldexp scales by 2^-60 to 2^19, giving fractions with many digits.
            return std::ldexp(double(std::int64_t(bits() >> 11)) - double(1LL << 51), int(draw(80)) - 60);
        }
    }

    // Mixes full-range values, which reach towards both ends of the type, with small ones from
    // -1000 to 999.
    std::int64_t integer() { return chance(30) ? std::int64_t(bits()) : std::int64_t(draw(2000)) - 1000; }
    std::uint64_t unsignedInteger() { return chance(30) ? bits() : draw(2000); }
    Uuid uuid()
    {
        Uuid::Bytes bytes;
        // Fills all sixteen bytes at random without setting version or variant bits; writing does
        // not depend on them.
        for (auto& byte : bytes)
            byte = std::uint8_t(bits());
        return Uuid(bytes);
    }
    template <class Tag>
    Identity<Tag> identity()
    {
        return Identity<Tag>(uuid());
    }
    template <class T>
    std::optional<T> maybe(T value)
    {
        // The value is an argument, so its random draws have already been taken when the coin is
        // tossed, whether it is kept or not.
        return chance(50) ? std::optional<T>(std::move(value)) : std::nullopt;
    }

    MediaSource media()
    {
        // Kinds 0 to 2 are drawn normally; 5 is put in 2 percent of the time as a kind that cannot
        // be written. The values in braces are evaluated from left to right, so the draws have a
        // fixed order.
        MediaSource source {identity<AssetTag>(), static_cast<MediaKind>(chance(2) ? 5 : draw(3)), text(), text(), {}};
        if (chance(50))
            source.remote = RemoteResource {text(), text(), maybe(identity<FrameTag>())};
        return source;
    }

    FrameContent content()
    {
        switch (draw(4)) {
        case 0:
            return FrameContent::blank();
        case 1:
            return FrameContent::webpage(text());
        case 2:
            return FrameContent::media(media());
        default:
            return FrameContent::interruptedImport(text(), text());
        }
    }

    ViewerRestoration restoration()
    {
        switch (draw(4)) {
        case 0:
            return ViewerRestoration::none();
        case 1:
            return ViewerRestoration::pdf(integer(), number(), number());
        case 2: {
            // Function arguments may be evaluated in any order, so drawing zoom and x into locals
            // first fixes which draw becomes which value.
            const double zoom = number();
            auto x = maybe(number());
            return ViewerRestoration::image(zoom, x, maybe(number()));
        }
        default: {
            // Locals again fix the order of the draws: seconds, then volume, then muted.
            const double seconds = number();
            const double volume = number();
            return ViewerRestoration::video(seconds, volume, chance(50));
        }
        }
    }

    // Each optional field is present about half the time, independently of the others, so many
    // combinations of keys occur. The numbers and texts may be unwritable, and a frame has so many
    // of them that refusals are common.
    FrameRecord frame()
    {
        FrameRecord frame;
        frame.id = identity<FrameTag>();
        frame.plenix = identity<PlenixTag>();
        frame.artifact = identity<ArtifactTag>();
        frame.name = text();
        frame.content = content();
        frame.placement = Placement {number(), number(), number(), number(), unsignedInteger()};
        frame.restoration = restoration();
        frame.historyEntry = maybe(identity<HistoryTag>());
        if (chance(50))
            frame.webpageCaption = SavedPageCaption {text(), text()};
        frame.sizedImageAsset = maybe(identity<AssetTag>());
        frame.archivedAt = maybe(Date {number()});
        frame.keepsBranchTidy = maybe(chance(50));
        return frame;
    }

    HistoryEntry entry()
    {
        HistoryEntry entry;
        entry.id = identity<HistoryTag>();
        entry.frame = identity<FrameTag>();
        entry.artifact = identity<ArtifactTag>();
        entry.title = text();
        entry.content = content();
        entry.restoration = restoration();
        // Can reach the far ends of the signed range, unlike the frame's stacking, which is drawn
        // unsigned.
        entry.order = integer();
        entry.reloadable = maybe(chance(50));
        return entry;
    }

    PlenixRecord plenix()
    {
        return PlenixRecord {identity<PlenixTag>(), text(), chance(50), CameraRecord {number(), number(), number()},
            maybe(text())};
    }

    // Has no numbers, so broken text is what can make a bookmark fail.
    SavedBookmark bookmark() { return SavedBookmark {uuid(), text(), text()}; }

private:
    // Encodes by hand, with a lead byte and then six bits per continuation byte. Callers pass 0x80
    // or more and no surrogates; smaller values would give an overlong form. U+20AC becomes E2 82
    // AC: 0xE0 | 0x2, 0x80 | 0x02, 0x80 | 0x2C.
    static void appendCodePoint(std::string& text, std::uint32_t point)
    {
        if (point < 0x800) {
            text.push_back(char(0xC0 | (point >> 6)));
        } else if (point < 0x10000) {
            text.push_back(char(0xE0 | (point >> 12)));
            text.push_back(char(0x80 | ((point >> 6) & 0x3F)));
        } else {
            text.push_back(char(0xF0 | (point >> 18)));
            text.push_back(char(0x80 | ((point >> 12) & 0x3F)));
            text.push_back(char(0x80 | ((point >> 6) & 0x3F)));
        }
        // The lowest six bits end the sequence in all three lengths, so the branches above leave
        // this byte out.
        text.push_back(char(0x80 | (point & 0x3F)));
    }

    // Every draw advances this one state, so adding, removing or reordering a draw changes all the
    // records made after it.
    std::mt19937_64 random_;
};

TEST(RecordsPayloadWriting, RandomRecordsWriteAsTheirJSONValuesPrint)
{
    RandomRecords random(0x5eed'0097);
    std::size_t written = 0;
    std::size_t refused = 0;
    for (int round = 0; round < 4000; ++round) {
        SCOPED_TRACE(round);
        // Elements in braces are evaluated in order, so the four records of a round are always
        // drawn in the same sequence.
        const Outcome results[] = {outcome(random.frame()), outcome(random.entry()), outcome(random.plenix()),
            outcome(random.bookmark())};
        for (const Outcome& result : results) {
            expectSame(result);
            (result.tree ? written : refused) += 1;
        }
        // Stops after the first bad round: one mismatch is enough to work from, and thousands of
        // further ones would bury it.
        if (::testing::Test::HasFailure())
            break;
    }
    // Both sides of the comparison were reached often.
    EXPECT_GT(written, 2000u);
    // There are 16000 outcomes in a full run. If a change to the generator made nearly all of them
    // valid or nearly all of them broken, one of these two checks would fail even though every
    // comparison still matched.
    EXPECT_GT(refused, 2000u);
}

} // namespace
} // namespace plenix::library
