/*
 * Runs declaresEncryption over a table of raw PDF fragments and compares each verdict with the
 * expected one. The rows that count have /Encrypt directly in the dictionary behind the trailer
 * keyword or in that of a /Type /XRef stream. The others put the same letters where they mean
 * nothing, or cut the input short.
 */
#include "app/library/media/PDFEncryption.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenix::library {
namespace {

TEST(PDFEncryption, CountsOnlyAnEncryptKeyOfATrailerOrCrossReferenceStream)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool encrypted;
    };
    // Input that ends inside a dictionary or string, and empty input, must give false.
    const std::vector<Case> cases {
        {"classic trailer", "xref\n0 1\ntrailer\n<< /Size 5 /Root 1 0 R /Encrypt 4 0 R >>\nstartxref\n9\n%%EOF", true},
        {"trailer without spaces", "trailer<</Root 1 0 R/Encrypt 4 0 R/ID[<ab><cd>]>>", true},
        {"cross-reference stream",
            "7 0 obj\n<< /Type /XRef /Size 8 /Encrypt 5 0 R /W [1 2 1] /Length 3 >>\nstream\n\x01\x02\x03\nendstream",
            true},
        {"plain trailer", "trailer\n<< /Size 5 /Root 1 0 R /ID [<00ff><00ff>] >>\nstartxref\n9\n%%EOF", false},
        {"EncryptMetadata is another name", "trailer << /EncryptMetadata false /Root 1 0 R >>", false},
        {"in a nested dictionary", "trailer << /Info << /Encrypt 3 0 R >> /Root 1 0 R >>", false},
        {"in a string", "trailer << /Title (/Encrypt 4 0 R) /Root 1 0 R >>", false},
        {"after the trailer ends", "trailer << /Root 1 0 R >> /Encrypt 4 0 R", false},
        {"in a page's text", "3 0 obj << /Length 20 >> stream\nBT (/Encrypt) Tj ET\nendstream", false},
        {"a word ending in trailer", "mytrailer << /Encrypt 4 0 R >>", false},
        {"an unclosed trailer", "trailer << /Root 1 0 R", false},
        {"an unclosed string", "trailer << /Title (open", false},
        {"nothing", "", false},
    };
    // EXPECT lets the loop go on after a failing row, and the streamed name tells which row it
    // was.
    for (const Case& c : cases)
        EXPECT_EQ(declaresEncryption(c.bytes), c.encrypted) << c.name;
}

} // namespace
} // namespace plenix::library
