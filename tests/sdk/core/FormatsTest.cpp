/*
 * Checks the decoders that turn the framework's JSON bytes into navigation history and connection
 * details, and the mapping of connection numbers and names to one enum. Tests start from a valid
 * document, change one part and compare the outcome. History is accepted or refused as a whole
 * with a single error text. Connection details have three error texts and one more outcome:
 * success without details, when the document says they are unavailable. Size limits are mostly
 * tested in pairs, the last size accepted and the first refused.
 */
#include "sdk/core/ChromiumFormats.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace plenix::sdk {
namespace {

using nlohmann::json;

// Copies the bytes untouched, so broken JSON and ill-formed UTF-8 reach the decoder. The overload
// below goes through dump(), which throws on ill-formed UTF-8.
std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}
std::vector<std::uint8_t> bytesOf(const json& document)
{
    return bytesOf(document.dump());
}

// The defaults make a valid entry, so a test names only the part it cares about.
json entry(int id, std::string url = "https://example.test/", std::string title = "Example")
{
    return {{"id", id}, {"url", url}, {"title", title}, {"canNavigate", true}};
}

// Ids run from 1 to entryCount, so none is 0 and none repeats. The index counts from 0 and is not
// checked here, so that rows can build bad ones: history(2, 3) points at id 3, history(3, 3) past
// the end.
json history(int currentIndex, int entryCount)
{
    json entries = json::array();
    for (int i = 1; i <= entryCount; ++i)
        entries.push_back(entry(i, "https://example.test/" + std::to_string(i)));
    return {{"schemaVersion", 1}, {"currentIndex", currentIndex}, {"entries", entries}};
}

const std::string invalidHistory = "Chromium returned invalid navigation history.";

TEST(SdkNavigationHistory, AcceptsAndRejectsWholeDocuments)
{
    // An index of 0 without entries is refused, but the one entry added here makes it valid. The
    // entry is then the only thing that can decide the result.
    auto withEntry = [](json entryValue) {
        json document = history(0, 0);
        document["entries"] = json::array({entryValue});
        return document;
    };
    auto without = [](json document, const char* key) {
        document.erase(key);
        return document;
    };
    json oddEntry = entry(1);
    oddEntry["extra"] = {{"ignored", true}};
    json nullTitle = entry(1);
    // Present but null, which is refused: a title has to be text.
    nullTitle["title"] = nullptr;
    json stringID = entry(1);
    stringID["id"] = "1";
    json fractionalID = entry(1);
    fractionalID["id"] = 1.5;
    json integralFloatID = entry(1);
    // Dumped as 2.0, so the decoder sees a float. A whole value is accepted, unlike the 1.5 above.
    integralFloatID["id"] = 2.0;
    json wideID = entry(1);
    // One more than 2147483647, the largest signed 32-bit value.
    wideID["id"] = 2147483648LL;

    struct Row {
        const char* name;
        std::string document;
        bool accepted;
    };
    // An index of -1 means no current entry and is accepted with or without entries; otherwise the
    // index must lie between 0 and the entry count minus 1. The float 9223372036854775808.0 is one
    // past the largest signed 64-bit value, so it has to be refused before it is converted to an
    // integer.
    const Row rows[] =
        {
            {"empty history with -1", history(-1, 0).dump(), true},
            {"-1 with three entries", history(-1, 3).dump(), true},
            {"current index in range", history(2, 3).dump(), true},
            {"512 entries", history(511, 512).dump(), true},
            {"513 entries", history(0, 513).dump(), false},
            {"current index 0 without entries", history(0, 0).dump(), false},
            {"current index past the end", history(3, 3).dump(), false},
            {"current index -2", history(-2, 3).dump(), false},
            {"schema 2",
                [] {
        json d = history(-1, 0);
        // The rest of the document stays valid, so the version alone causes the refusal.
        d["schemaVersion"] = 2;
        return d.dump();
             }(),
                false},
            {"no schema", without(history(-1, 0), "schemaVersion").dump(), false},
            {"no entries", without(history(-1, 0), "entries").dump(), false},
            {"id 0", withEntry(entry(0)).dump(), false},
            {"negative id", withEntry(entry(-4)).dump(), false},
            {"id wider than 32 bits", withEntry(wideID).dump(), false},
            {"id as text", withEntry(stringID).dump(), false},
            {"fractional id", withEntry(fractionalID).dump(), false},
            {"integral float id", withEntry(integralFloatID).dump(), true},
            {"unknown keys ignored", withEntry(oddEntry).dump(), true},
            {"null title", withEntry(nullTitle).dump(), false},
            {"url without scheme", withEntry(entry(1, "just/a/path")).dump(), false},
            {"url that does not parse", withEntry(entry(1, "https://a b.test/")).dump(), false},
            {"url of 65,536 bytes", withEntry(entry(1, "https://a.test/" + std::string(65536 - 15, 'x'))).dump(), true},
            {"url of 65,537 bytes", withEntry(entry(1, "https://a.test/" + std::string(65537 - 15, 'x'))).dump(),
                false},
            {"title of 4,096 bytes", withEntry(entry(1, "https://a.test/", std::string(4096, 't'))).dump(), true},
            {"title of 4,097 bytes", withEntry(entry(1, "https://a.test/", std::string(4097, 't'))).dump(), false},
            // 1,366 three-byte characters: 1,366 characters but 4,098 bytes.
            {"multi-byte title measured in bytes",
                withEntry(entry(
                              1, "https://a.test/",
                              [] {
        std::string title;
        // At three bytes each, 1,365 characters would take 4,095 bytes and still fit; one more
        // goes two bytes over the limit of 4,096.
        for (int i = 0; i < 1366; ++i)
            title += "\xE2\x82\xAC";
        return title;
                              }()))
                    .dump(),
                false},
              {"current index beyond 64 bits as a float",
                  R"({"schemaVersion":1,"currentIndex":9223372036854775808.0,"entries":[]})", false},
              {"schema as an integral float", R"({"schemaVersion":1.0,"currentIndex":-1,"entries":[]})", true},
              {"not JSON", "{\"schemaVersion\": 1,", false}, {"not an object", "[1, 2, 3]", false},
              {"ill-formed UTF-8 in a string",
                  std::string("{\"schemaVersion\":1,\"currentIndex\":-1,\"entries\":[],\"x\":\"\xC3\x28\"}"), false},
              };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // In the ill-formed UTF-8 row the bad bytes sit under the unknown key x. Unknown keys are
        // otherwise ignored, so the refusal applies to the text as a whole.
        const auto accepted = acceptNavigationHistory(bytesOf(row.document));
        EXPECT_EQ(accepted.has_value(), row.accepted);
        if (!accepted) {
            // The text is the same for every fault, so callers cannot tell from it what was wrong.
            EXPECT_EQ(accepted.error(), ChromiumError::operationFailed(invalidHistory));
        }
    }
}

TEST(SdkNavigationHistory, DuplicateIDsRejectTheHistory)
{
    json document = history(0, 2);
    // Changes the second id from 2 to 1. Both entries stay valid on their own; only the repeat is
    // at fault.
    document["entries"][1]["id"] = 1;
    EXPECT_FALSE(acceptNavigationHistory(bytesOf(document)).has_value());
}

TEST(SdkNavigationHistory, EntriesAndTheCurrentOneArriveUnchanged)
{
    json document = history(1, 2);
    // Id 7 differs from the position, so the check below shows that the current entry is found by
    // index, not by id.
    document["entries"][1] = {{"id", 7}, {"url", "https://b.test/x"}, {"title", "Bee"}, {"canNavigate", false}};
    const auto accepted = acceptNavigationHistory(bytesOf(document));
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->schemaVersion, 1);
    ASSERT_NE(accepted->currentEntry(), nullptr);
    EXPECT_EQ(*accepted->currentEntry(), (ChromiumNavigationHistory::Entry {7, "https://b.test/x", "Bee", false}));
    // Null although there are three entries, so callers have to check the pointer before they use
    // it.
    EXPECT_EQ(acceptNavigationHistory(bytesOf(history(-1, 3)))->currentEntry(), nullptr);
}

TEST(SdkNavigationHistory, OversizedDocumentsAreRejectedBeforeDecoding)
{
    // Valid JSON padded with whitespace to just past the limit.
    std::string document = history(-1, 0).dump();
    // Pads to exactly 4,194,304 bytes, which is 4 * 1024 * 1024 and still accepted. Whitespace
    // after the document is valid JSON, so with one more space only the size can cause the
    // refusal.
    std::string atLimit = document + std::string(4194304 - document.size(), ' ');
    EXPECT_TRUE(acceptNavigationHistory(bytesOf(atLimit)).has_value());
    EXPECT_FALSE(acceptNavigationHistory(bytesOf(atLimit + " ")).has_value());
}

// Leaves out both validity times, which are optional; tests add them where they matter.
json certificate(std::string subject = "CN=a.test", std::string issuer = "CN=Issuer")
{
    return {{"subject", subject}, {"issuer", issuer}};
}

json connectionDocument()
{
    // Every optional part is filled in, so a test can remove or change one and leave the rest
    // valid. Neighbouring mixed-content flags differ, so a mapping that is off by one field would
    // show.
    return {{"schemaVersion", 1}, {"available", true}, {"url", "https://a.test/"}, {"connection", "secure"},
        {"certificate", certificate()},
        {"certificateChain", json::array({certificate("CN=Intermediate"), certificate("CN=Root")})},
        {"certificateChainTruncated", true}, {"certificateErrorCodes", json::array({"ERR_CERT_DATE_INVALID"})},
        {"mixedContent",
            {{"displayed", true}, {"ran", false}, {"containedForm", true}, {"displayedWithCertificateErrors", false},
                {"ranWithCertificateErrors", true}}}};
}

TEST(SdkConnectionDetails, DecodesAndMapsADocument)
{
    json document = connectionDocument();
    // Zero is a real time, the start of the Unix epoch, and must not be taken for absent. The 1.5
    // below checks that fractions of a second survive.
    document["certificate"]["validFromUnixSeconds"] = 0;
    document["certificate"]["validUntilUnixSeconds"] = 1.5;
    // Null reads as absent, the same as the missing key checked on the second chain certificate.
    document["certificateChain"][0]["validFromUnixSeconds"] = nullptr;
    const auto accepted = acceptConnectionDetails(bytesOf(document));
    ASSERT_TRUE(accepted.has_value());
    // Two layers: the outer result tells whether decoding worked, the inner one whether there are
    // details.
    ASSERT_TRUE(accepted->has_value());
    const ChromiumConnectionDetails& details = **accepted;
    EXPECT_EQ(details.url, "https://a.test/");
    EXPECT_EQ(details.connection, ChromiumPageConnection::secure);
    ASSERT_TRUE(details.certificate.has_value());
    EXPECT_EQ(details.certificate->validFrom, ChromiumTime(std::chrono::duration<double>(0)));
    EXPECT_EQ(details.certificate->validUntil, ChromiumTime(std::chrono::duration<double>(1.5)));
    ASSERT_EQ(details.certificateChain.size(), 2u);
    EXPECT_EQ(details.certificateChain[0].subject, "CN=Intermediate");
    EXPECT_EQ(details.certificateChain[0].validFrom, std::nullopt);
    EXPECT_EQ(details.certificateChain[1].validUntil, std::nullopt);
    EXPECT_TRUE(details.certificateChainTruncated);
    EXPECT_EQ(details.certificateErrorCodes, (std::vector<std::string> {"ERR_CERT_DATE_INVALID"}));
    EXPECT_EQ(details.mixedContent, (ChromiumMixedContentDetails {true, false, true, false, true}));
}

TEST(SdkConnectionDetails, EachFaultHasItsOwnText)
{
    const std::string invalid = "Chromium returned invalid connection details.";
    const std::string unsupported = "Chromium returned unsupported connection details.";
    const std::string badChain = "Chromium returned invalid certificate-chain details.";
    // Each row changes its own new copy of the valid document, so rows do not affect each other.
    auto changed = [](auto change) {
        json document = connectionDocument();
        change(document);
        return document.dump();
    };
    auto chainOf = [](std::size_t count) {
        json chain = json::array();
        for (std::size_t i = 0; i < count; ++i)
            chain.push_back(certificate());
        return chain;
    };
    struct Row {
        const char* name;
        std::string document;
        std::optional<std::string> error; // none: accepted
        // Read only when no error is expected. False means that decoding succeeds but gives no
        // details.
        bool present = true;
    };
    // The chain may hold 16 certificates, and a subject or issuer in it may take 1,024 bytes. The
    // page's own certificate does not share that text limit: a subject of 5,000 bytes passes.
    // Mixed content and error codes are required, while the chain, its truncation flag and the
    // certificate may be missing or null.
    const Row rows[] = {
        {"valid", connectionDocument().dump(), std::nullopt},
        {"schema 2", changed([](json& d) { d["schemaVersion"] = 2; }), unsupported},
        {"unavailable", changed([](json& d) { d["available"] = false; }), std::nullopt, false},
        {"unavailable with a 17-element chain", changed([&](json& d) {
             // The chain is checked even when the details are unavailable, so this gives the chain
             // error and not an empty success.
             d["available"] = false;
             d["certificateChain"] = chainOf(17);
         }),
            badChain},
        {"16-element chain", changed([&](json& d) { d["certificateChain"] = chainOf(16); }), std::nullopt},
        {"17-element chain", changed([&](json& d) { d["certificateChain"] = chainOf(17); }), badChain},
        {"chain subject of 1,024 bytes",
            changed([](json& d) { d["certificateChain"][0]["subject"] = std::string(1024, 's'); }), std::nullopt},
        {"chain issuer of 1,025 bytes",
            changed([](json& d) { d["certificateChain"][1]["issuer"] = std::string(1025, 'i'); }), badChain},
        {"leaf subject of 5,000 bytes", changed([](json& d) { d["certificate"]["subject"] = std::string(5000, 's'); }),
            std::nullopt},
        {"no chain, no truncation flag, no certificate", changed([](json& d) {
             d.erase("certificateChain");
             d["certificateChainTruncated"] = nullptr;
             d["certificate"] = nullptr;
         }),
            std::nullopt},
        {"missing mixed content", changed([](json& d) { d.erase("mixedContent"); }), invalid},
        {"missing error codes", changed([](json& d) { d.erase("certificateErrorCodes"); }), invalid},
        {"certificate without issuer", changed([](json& d) { d["certificate"].erase("issuer"); }), invalid},
        {"validity as text", changed([](json& d) { d["certificate"]["validFromUnixSeconds"] = "0"; }), invalid},
        {"url that does not parse", changed([](json& d) { d["url"] = "not a url"; }), invalid},
        {"connection as a number", changed([](json& d) { d["connection"] = 2; }), invalid},
        {"not JSON", "{", invalid},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto accepted = acceptConnectionDetails(bytesOf(row.document));
        if (row.error) {
            // Stops here if decoding succeeded, because error() may not be read from a result that
            // holds a value.
            ASSERT_FALSE(accepted.has_value());
            EXPECT_EQ(accepted.error(), ChromiumError::operationFailed(*row.error));
        } else {
            ASSERT_TRUE(accepted.has_value());
            EXPECT_EQ(accepted->has_value(), row.present);
        }
    }
}

TEST(SdkConnectionDetails, AbsentCollectionsReadAsEmpty)
{
    json document = connectionDocument();
    document.erase("certificateChain");
    document.erase("certificateChainTruncated");
    // The first value() unwraps the decoding result and the second the optional details. Either
    // one throws when empty, which fails the test.
    const auto details = acceptConnectionDetails(bytesOf(document)).value().value();
    EXPECT_TRUE(details.certificateChain.empty());
    // A missing flag reads as false, so a missing chain is not reported as cut short.
    EXPECT_FALSE(details.certificateChainTruncated);
}

TEST(SdkConnection, NumbersAndStringsMapByOneTable)
{
    // The number 7 has no entry of its own and falls back to unknown, the same result as 0.
    const std::pair<QVKPageConnection, ChromiumPageConnection> numbers[] = {{0, ChromiumPageConnection::unknown},
        {1, ChromiumPageConnection::empty}, {2, ChromiumPageConnection::secure}, {3, ChromiumPageConnection::mixed},
        {4, ChromiumPageConnection::insecure}, {7, ChromiumPageConnection::unknown}};
    for (const auto& [value, connection] : numbers)
        EXPECT_EQ(chromiumPageConnection(value), connection) << value;
    EXPECT_EQ(chromiumPageConnection(std::string_view("insecure")), ChromiumPageConnection::insecure);
    // Names must match exactly: with a capital letter, "Secure" is unknown instead of secure.
    EXPECT_EQ(chromiumPageConnection(std::string_view("Secure")), ChromiumPageConnection::unknown);
    EXPECT_EQ(chromiumPageConnection(std::string_view("")), ChromiumPageConnection::unknown);
}

} // namespace
} // namespace plenix::sdk
