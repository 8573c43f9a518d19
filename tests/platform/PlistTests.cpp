/*
 * Feeds property list text to parsePlist and checks either the value tree or the error that comes
 * back. Small builders make the input documents and the expected values, and two parameterized
 * suites run them as tables, one for input that must parse and one for input that must fail.
 * Separate tests cover what a table row cannot express: NaN, every cut-off prefix of a document,
 * error positions and key lookup.
 */
#include "platform/qt/Plist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace plenix::platform {
namespace {

const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

std::string doc(const std::string& body)
{
    return header + "<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

PlistValue str(std::string s)
{
    return PlistValue {std::move(s)};
}
// The parameter type turns a plain literal such as 42 into a 64-bit integer before the value is
// built, so the expected kind does not hang on the literal's own type.
PlistValue integer(std::int64_t v)
{
    return PlistValue {v};
}
// Takes a double, so real(1000) expects a real and not an integer, even though the literal has no
// fraction.
PlistValue real(double v)
{
    return PlistValue {v};
}
PlistValue boolean(bool v)
{
    return PlistValue {v};
}
// Seconds count from 1970-01-01T00:00:00Z and are negative before it, so the last second of 1969
// is -1.
PlistValue date(std::int64_t seconds)
{
    return PlistValue {PlistDate {seconds}};
}
// Copies the characters one by one into bytes, so "Hello" gives five bytes and no terminating NUL.
PlistValue data(std::string bytes)
{
    return PlistValue {PlistData {std::vector<std::uint8_t>(bytes.begin(), bytes.end())}};
}
PlistValue array(PlistArray items)
{
    return PlistValue {std::move(items)};
}
PlistValue dict(PlistDict entries)
{
    return PlistValue {std::move(entries)};
}

// Writes open depth times, then inner, then close depth times. With depth 2 and array tags it
// gives two opening tags followed by two closing tags. open may hold more than a tag: the deep
// dict row puts a key in it, so that each dict is the value of the one around it.
std::string nested(int depth, const std::string& open, const std::string& close, const std::string& inner = "")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

// The empty innermost array is already level one, so the loop wraps it depth - 1 times; 256 levels
// take 255 rounds. A depth below 1 still gives one array.
PlistValue nestedArrays(int depth)
{
    PlistValue value = array({});
    for (int i = 1; i < depth; ++i)
        value = array({value});
    return value;
}

// Rows are named in words; test names may hold only letters, digits and underscores.
std::string testName(std::string name)
{
    // "month 13" becomes "month_13". Names that differ only in punctuation or spaces would become
    // equal, and gtest rejects duplicates within a suite. The cast is needed because isalnum is
    // undefined for negative char values, which bytes outside ASCII can have.
    for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// One document that must parse, with the value it must give. The name labels the row in output
// and, through testName, becomes part of the test's name.
struct WellFormed {
    const char* name;
    std::string input;
    PlistValue expected;
};

// gtest finds this overload through the row's namespace and prints the name; without it, a failure
// would show the raw bytes of the struct.
void PrintTo(const WellFormed& row, std::ostream* out)
{
    *out << row.name;
}

class PlistWellFormed : public ::testing::TestWithParam<WellFormed> { };

TEST_P(PlistWellFormed, Parses)
{
    const auto& row = GetParam();
    const auto result = parsePlist(row.input);
    // Must be an ASSERT: the next check dereferences result, which holds no value after a parse
    // error.
    ASSERT_TRUE(result.has_value()) << result.error().message << " at " << result.error().line << ":"
                                    << result.error().column;
    // Compares with == inside EXPECT_TRUE, so a mismatch is reported without gtest having to print
    // the whole value tree.
    EXPECT_TRUE(*result == row.expected);
}

// Numbers may have white space around them, while strings keep theirs. The integer rows sit on
// both 64-bit limits, one step inside the failing rows of the other table. The leap day row is
// 1709164800 seconds for midnight of 2024-02-29 plus 45296 for 12:34:56, which makes 1709210096. A
// repeated key overwrites the value but not the position: a=1, b=2, a=3 gives a=3, b=2. Dict
// entries are expected in file order, not sorted. Nesting of 256 levels is the deepest that
// parses.
INSTANTIATE_TEST_SUITE_P(Values, PlistWellFormed,
    ::testing::Values(WellFormed {"string", doc("<string>Plenix</string>"), str("Plenix")},
        WellFormed {"string with entities", doc("<string>&lt;a &amp; b&gt; &#233;</string>"), str("<a & b> é")},
        WellFormed {"empty string", doc("<string/>"), str("")},
        WellFormed {"string keeps its spaces", doc("<string>  two  words </string>"), str("  two  words ")},
        WellFormed {"string in CDATA", doc("<string><![CDATA[<not a tag>]]></string>"), str("<not a tag>")},
        WellFormed {"unicode string", doc("<string>ünï 😀</string>"), str("ünï 😀")},
        WellFormed {"integer", doc("<integer>42</integer>"), integer(42)},
        WellFormed {"negative integer", doc("<integer>-7</integer>"), integer(-7)},
        WellFormed {"integer with plus sign", doc("<integer>+5</integer>"), integer(5)},
        WellFormed {"integer with surrounding space", doc("<integer>\n  12 \n</integer>"), integer(12)},
        WellFormed {"largest integer", doc("<integer>9223372036854775807</integer>"), integer(INT64_MAX)},
        WellFormed {"smallest integer", doc("<integer>-9223372036854775808</integer>"), integer(INT64_MIN)},
        WellFormed {"real", doc("<real>1.5</real>"), real(1.5)},
        WellFormed {"negative real", doc("<real>-0.25</real>"), real(-0.25)},
        WellFormed {"real with exponent", doc("<real>1e3</real>"), real(1000)},
        WellFormed {"integral real", doc("<real>3</real>"), real(3)},
        WellFormed {"positive infinity", doc("<real>+infinity</real>"), real(HUGE_VAL)},
        WellFormed {"negative infinity", doc("<real>-infinity</real>"), real(-HUGE_VAL)},
        WellFormed {"true", doc("<true/>"), boolean(true)}, WellFormed {"false", doc("<false/>"), boolean(false)},
        WellFormed {"true written open and closed", doc("<true></true>"), boolean(true)},
        WellFormed {"date", doc("<date>2024-02-29T12:34:56Z</date>"), date(1709210096)},
        WellFormed {"date at the epoch", doc("<date>1970-01-01T00:00:00Z</date>"), date(0)},
        WellFormed {"date before the epoch", doc("<date>1969-12-31T23:59:59Z</date>"), date(-1)},
        WellFormed {"last date", doc("<date>9999-12-31T23:59:59Z</date>"), date(253402300799)},
        WellFormed {"data", doc("<data>SGVsbG8=</data>"), data("Hello")},
        WellFormed {"data wrapped over lines", doc("<data>\n\tSGVs\n\tbG8=\n</data>"), data("Hello")},
        WellFormed {"empty data", doc("<data></data>"), data("")},
        WellFormed {"empty array", doc("<array/>"), array({})},
        WellFormed {"mixed array", doc("<array><string>a</string><integer>1</integer><true/></array>"),
            array({str("a"), integer(1), boolean(true)})},
        WellFormed {"empty dict", doc("<dict/>"), dict({})},
        WellFormed {"dict keeps file order",
            doc("<dict><key>z</key><string>last letter</string><key>a</key><integer>1</integer></dict>"),
            dict({{"z", str("last letter")}, {"a", integer(1)}})},
        WellFormed {"nested values",
            doc("<dict><key>CFBundleIdentifier</key><string>local.plenix.browser</string>"
                "<key>list</key><array><dict><key>n</key><real>0.5</real></dict><array/></array></dict>"),
            dict({{"CFBundleIdentifier", str("local.plenix.browser")},
                {"list", array({dict({{"n", real(0.5)}}), array({})})}})},
        WellFormed {"duplicate key keeps its first place and last value",
            doc("<dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer>"
                "<key>a</key><integer>3</integer></dict>"),
            dict({{"a", integer(3)}, {"b", integer(2)}})},
        WellFormed {"empty key", doc("<dict><key/><string>x</string></dict>"), dict({{"", str("x")}})},
        WellFormed {"comments and processing instructions are skipped",
            doc("<!-- c --><dict><!-- c --><key>a</key><!-- c --><?pi x?><true/><!-- c --></dict><!-- c -->"),
            dict({{"a", boolean(true)}})},
        WellFormed {"no declaration and no DOCTYPE", "<plist><string>x</string></plist>", str("x")},
        WellFormed {"byte order mark", "\xEF\xBB\xBF<plist><true/></plist>", boolean(true)},
        WellFormed {"DOCTYPE with an internal subset",
            "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ELEMENT plist ANY>]><plist><false/></plist>", boolean(false)},
        WellFormed {"array root", doc("<array><integer>1</integer></array>"), array({integer(1)})},
        WellFormed {"nesting of 256 levels", doc(nested(256, "<array>", "</array>")), nestedArrays(256)}),
    [](const auto& info) { return testName(info.param.name); });

// One document that must be refused, with a part of the message expected. Rows leave the part
// empty where only the failure matters and not its wording.
struct Malformed {
    const char* name;
    std::string input;
    const char* messageContains; // empty: any message
};

void PrintTo(const Malformed& row, std::ostream* out)
{
    *out << row.name;
}

class PlistMalformed : public ::testing::TestWithParam<Malformed> { };

TEST_P(PlistMalformed, IsAClearError)
{
    const auto& row = GetParam();
    const auto result = parsePlist(row.input);
    // Stops the test if the input parsed, since reading error() from a result that holds a value
    // is undefined.
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().message.empty());
    // find returns 0 for an empty search text, so rows without an expected part pass here; the
    // check above still demands some message.
    EXPECT_NE(result.error().message.find(row.messageContains), std::string::npos) << result.error().message;
}

// Many rows sit just past a limit: integers one beyond either 64-bit end, 1e400 beyond the range
// of double, and 257 levels where 256 parse. Dates fail in two ways: a wrong shape, such as a
// missing Z or a signed month, is "not a date", while fields that fit the shape but name no real
// time, such as 2023-02-29 or hour 24, are "not a valid date". The NUL row passes its length of
// 20, as the string would otherwise end at the NUL. In the last row each entity multiplies the one
// before it, so short input would expand to megabytes.
INSTANTIATE_TEST_SUITE_P(Values, PlistMalformed,
    ::testing::Values(Malformed {"empty input", "", "<plist>"}, Malformed {"only whitespace", " \n\t", "<plist>"},
        Malformed {"not XML", "CFBundleIdentifier = local.plenix.browser;", "<plist>"},
        Malformed {"declaration only", header, "<plist>"},
        Malformed {"missing plist element", header + "<dict><key>a</key><true/></dict>", "root element is not <plist>"},
        Malformed {"empty plist", doc(""), "holds no value"},
        Malformed {"text instead of a value", doc("hello"), "holds no value"},
        Malformed {"text after the value", doc("<string>a</string>trailing"), "after its value"},
        Malformed {"second value", doc("<string>a</string><string>b</string>"), "more than one value"},
        Malformed {"element after the document", doc("<true/>") + "<plist><true/></plist>", ""},
        Malformed {"text after the document", doc("<true/>") + "junk", ""},
        Malformed {"unknown element", doc("<color>red</color>"), "unknown element <color>"},
        Malformed {"unknown element in an array", doc("<array><true/><nil/></array>"), "unknown element <nil>"},
        Malformed {"element inside a string", doc("<string>a<b/>c</string>"), ""},
        Malformed {"integer too large", doc("<integer>9223372036854775808</integer>"), "not a 64-bit integer"},
        Malformed {"integer too small", doc("<integer>-9223372036854775809</integer>"), "not a 64-bit integer"},
        Malformed {"integer with junk", doc("<integer>12abc</integer>"), "not a 64-bit integer"},
        Malformed {"empty integer", doc("<integer/>"), "not a 64-bit integer"},
        Malformed {"integer with two signs", doc("<integer>+-5</integer>"), "not a 64-bit integer"},
        Malformed {"fractional integer", doc("<integer>1.5</integer>"), "not a 64-bit integer"},
        Malformed {"real with junk", doc("<real>1.5x</real>"), "not a real number"},
        Malformed {"empty real", doc("<real></real>"), "not a real number"},
        Malformed {"real with a comma", doc("<real>1,5</real>"), "not a real number"},
        Malformed {"real out of range", doc("<real>1e400</real>"), "not a real number"},
        Malformed {"true with text", doc("<true>yes</true>"), "boolean element must be empty"},
        Malformed {"false with an element", doc("<false><true/></false>"), ""},
        Malformed {"date without a zone", doc("<date>2024-02-29T12:34:56</date>"), "not a date"},
        Malformed {"date with a space", doc("<date>2024-02-29 12:34:56Z</date>"), "not a date"},
        Malformed {"date that does not exist", doc("<date>2023-02-29T00:00:00Z</date>"), "not a valid date"},
        Malformed {"month 13", doc("<date>2024-13-01T00:00:00Z</date>"), "not a valid date"},
        Malformed {"hour 24", doc("<date>2024-01-01T24:00:00Z</date>"), "not a valid date"},
        Malformed {"signed date field", doc("<date>2024-+1-01T00:00:00Z</date>"), "not a date"},
        Malformed {"data with a bad character", doc("<data>SGV$bG8=</data>"), "not valid base64"},
        Malformed {"data with non-ASCII text", doc("<data>SGVsbG8é</data>"), "not valid base64"},
        Malformed {"dict value without a key", doc("<dict><string>a</string></dict>"), "does not start with <key>"},
        Malformed {"dict key without a value", doc("<dict><key>a</key></dict>"), "<key> a has no value"},
        Malformed {"dict with text", doc("<dict><key>a</key><true/>junk</dict>"), "<dict> holds text"},
        Malformed {"array with text", doc("<array><true/>junk</array>"), "<array> holds text"},
        Malformed {"key with an element", doc("<dict><key><true/></key><true/></dict>"), ""},
        Malformed {"unclosed element", doc("<array><true/>"), ""},
        Malformed {"mismatched tags", doc("<array><true/></dict>"), ""},
        Malformed {"undeclared entity", doc("<string>&nope;</string>"), ""},
        Malformed {"invalid character reference", doc("<string>&#0;</string>"), ""},
        Malformed {"NUL byte", doc(std::string("<string>a\0b</string>", 20)), ""},
        Malformed {"invalid UTF-8", doc("<string>\xC3\x28</string>"), ""},
        Malformed {"nesting of 257 levels", doc(nested(257, "<array>", "</array>")), "nesting is too deep"},
        Malformed {"very deep nesting", doc(nested(100000, "<dict><key>k</key>", "</dict>", "<true/>")),
            "nesting is too deep"},
        Malformed {"entity expansion bomb",
            "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a "
            "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
            "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
            "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e "
            "\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
            "<plist><string>&e;&e;&e;&e;&e;&e;&e;&e;</string></plist>",
            ""}),
    [](const auto& info) { return testName(info.param.name); });

// Kept out of the table because NaN is unequal even to itself, so comparing with an expected value
// could never succeed.
TEST(Plist, NotANumberIsAReal)
{
    const auto result = parsePlist(doc("<real>nan</real>"));
    ASSERT_TRUE(result.has_value());
    // real() returns a pointer that must be checked before the next line reads through it.
    ASSERT_NE(result->real(), nullptr);
    EXPECT_TRUE(std::isnan(*result->real()));
}

// Cuts one document at every byte, which places the end of input inside each kind of tag and value
// it holds, between elements and within the header.
TEST(Plist, EveryTruncationOfAFileIsAnError)
{
    const std::string full = doc("<dict><key>CFBundleIdentifier</key><string>local.plenix.browser</string>"
                                 "<key>n</key><array><integer>1</integer><real>2.5</real><true/>"
                                 "<date>2024-02-29T12:34:56Z</date><data>SGVsbG8=</data></array></dict>");
    // Proves the whole text parses first; otherwise the prefixes could all fail for a reason
    // unrelated to being cut.
    ASSERT_TRUE(parsePlist(full).has_value());
    // Points just past the closing tag. The newline after it is left out, because a document that
    // lacks only that newline is complete. The loop stays below end, so its longest prefix still
    // misses the final ">".
    const auto end = full.rfind("</plist>") + std::string("</plist>").size();
    for (std::size_t length = 0; length < end; ++length) {
        const auto result = parsePlist(std::string_view(full).substr(0, length));
        EXPECT_FALSE(result.has_value()) << "prefix of " << length << " bytes parsed";
    }
}

TEST(Plist, ErrorsSayWhereTheyAre)
{
    const auto result = parsePlist("<plist>\n<dict>\n<key>a</key>\n<integer>x</integer>\n</dict>\n</plist>");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().line, 4);
}

TEST(Plist, FindLooksUpDictionaryKeysOnly)
{
    const auto result = parsePlist(doc("<dict><key>PlenixDistribution</key><string>public</string></dict>"));
    ASSERT_TRUE(result.has_value());
    // Guards the dereference on the next line, since find returns null for a key that is absent.
    ASSERT_NE(result->find("PlenixDistribution"), nullptr);
    EXPECT_EQ(*result->find("PlenixDistribution")->string(), "public");
    EXPECT_EQ(result->find("CrProductDirName"), nullptr);
    // A value that is not a dict gives null as well, even when its own text equals the key.
    EXPECT_EQ(str("x").find("x"), nullptr);
}

} // namespace
} // namespace plenix::platform
