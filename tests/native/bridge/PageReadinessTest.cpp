/*
 * Checks PageReadiness, which notes for each page id whether it has a document, has painted and
 * has been told ready, and derives from these whether readiness may be reported now.
 */
#include "native/bridge/PageReadiness.h"

#include <gtest/gtest.h>

namespace plenix::native {
namespace {

TEST(PageReadinessTest, ReadinessIsToldOnceForADocumentOrAnEmbeddedPagesPixels)
{
    struct Case {
        const char* name;
        bool document;
        bool painted;
        bool embedded;
        bool ready;
        bool reportable;
    };
    // A document is enough for either kind of page, while pixels alone count just for an embedded
    // one. Once readiness was told, neither makes the page reportable again.
    const Case cases[] = {
        {"nothing yet", false, false, true, false, false},
        {"a document", true, false, false, false, true},
        {"pixels of an embedded page", false, true, true, false, true},
        {"pixels of a standalone page", false, true, false, false, false},
        {"already told", true, true, true, true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PageReadiness readiness;
        if (test.document)
            readiness.documentAvailable(4);
        if (test.painted)
            readiness.painted(4);
        if (test.ready)
            readiness.ready(4);
        EXPECT_EQ(readiness.canReport(4, test.embedded), test.reportable);
        EXPECT_FALSE(readiness.canReport(5, test.embedded)); // another page has nothing
    }
}

TEST(PageReadinessTest, ANewDocumentForgetsEverythingOfThePageOnly)
{
    PageReadiness readiness;
    // Page 5 gets the same marks, so a forget that clears too much would show.
    for (std::uint64_t page : {4u, 5u}) {
        readiness.documentAvailable(page);
        readiness.painted(page);
        readiness.ready(page);
    }
    readiness.forget(4);
    EXPECT_FALSE(readiness.hasDocument(4) || readiness.isPainted(4) || readiness.isReady(4));
    EXPECT_TRUE(readiness.hasDocument(5) && readiness.isPainted(5) && readiness.isReady(5));
    // Asked as an embedded page, where pixels alone would do, so leftover paint would be noticed.
    EXPECT_FALSE(readiness.canReport(4, true));
}

} // namespace
} // namespace plenix::native
