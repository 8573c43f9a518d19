/*
 * Checks the values behind frame tabs without opening a session: what a tab entry derives from a
 * saved record, which name a preview shows, what going to a tab's source should do, and what a
 * remote acquisition starts with. Records are assembled by two small helpers and passed straight
 * to the code under test. The decisions are laid out as tables whose rows are independent of each
 * other, and most rows carry a name that is printed when they fail.
 */
#include "app/library/session/FrameTabEntry.h"
#include "app/library/session/RemoteAcquisition.h"

#include <gtest/gtest.h>

#include <cctype>

namespace plenix::library {
namespace {

FrameRecord webRecord(std::string name, std::string address, std::optional<SavedPageCaption> caption = std::nullopt)
{
    FrameRecord record;
    record.name = std::move(name);
    record.content = FrameContent::webpage(std::move(address));
    record.webpageCaption = std::move(caption);
    return record;
}

// The asset is left as its default identity, which differs from record to record, so tests read it
// back from the record.
FrameRecord mediaRecord(MediaKind kind)
{
    FrameRecord record;
    record.name = "Media";
    MediaSource source;
    source.kind = kind;
    record.content = FrameContent::media(source);
    return record;
}

TEST(FrameTabEntryTest, TabTitleFallsFromNameToAddressToNewTab)
{
    struct Row {
        std::string name;
        std::optional<std::string> address;
        std::string title;
    };
    // The name wins unless it is empty or exactly "Webpage". The match is case-sensitive and
    // nothing is trimmed, so "webpage" and " Notes " stay as they are. An empty address counts as
    // none and gives "New Tab".
    const Row rows[] = {
        {"Notes", "https://a.test/", "Notes"},
        {"Webpage", "https://a.test/", "https://a.test/"},
        {"Webpage", "", "New Tab"},
        {"Webpage", std::nullopt, "New Tab"},
        {"", "https://a.test/", "https://a.test/"},
        {"webpage", "https://a.test/", "webpage"},
        {" Notes ", "https://a.test/", " Notes "},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FrameNavigationFixture::tabTitle(row.name, row.address), row.title) << row.name;
}

TEST(FrameTabEntryTest, EntryOfASavedFrame)
{
    const auto record = webRecord("Webpage", "https://a.test/", SavedPageCaption {"https://a.test/", "Caption"});
    const FrameNavigationFixture entry(record);
    EXPECT_EQ(entry.id.rawValue, record.id.text());
    // The usual text of a UUID: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(entry.id.rawValue.size(), 36u);
    // The letters must be upper case. The cast is needed because islower is undefined for a
    // negative char.
    for (const char c : entry.id.rawValue)
        EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << entry.id.rawValue;
    // Building the id from the frame's identity gives the same value as the entry, so an entry can
    // be found without its record.
    EXPECT_EQ(entry.id, FrameNavigationFixture::ID::of(record.id));
    EXPECT_EQ(entry.savedID, record.id);
    // The two titles part ways here: the placeholder name gives way to the address in the tab,
    // while the bookmark takes the caption.
    EXPECT_EQ(entry.title, "https://a.test/");
    EXPECT_EQ(entry.bookmarkTitle, "Caption");
    EXPECT_EQ(entry.spatialSlot, std::nullopt);
    EXPECT_EQ(entry.webpageURL, "https://a.test/");
    EXPECT_EQ(entry.artwork, FrameNavigationArtworkKind {});

    struct Row {
        const char* name;
        std::optional<SavedPageCaption> caption;
        std::string bookmarkTitle;
    };
    // A caption counts when its address equals the record's to the letter, and then even an empty
    // title is used. In the other rows the bookmark falls back to the tab's own title, "Notes".
    const Row rows[] = {
        {"a caption of the exact address", SavedPageCaption {"https://a.test/", "Caption"}, "Caption"},
        {"an empty caption title is kept", SavedPageCaption {"https://a.test/", ""}, ""},
        {"a caption of another address", SavedPageCaption {"https://a.test/other", "Caption"}, "Notes"},
        {"a caption differing in case", SavedPageCaption {"https://A.test/", "Caption"}, "Notes"},
        {"no caption", std::nullopt, "Notes"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FrameNavigationFixture(webRecord("Notes", "https://a.test/", row.caption)).bookmarkTitle,
            row.bookmarkTitle)
            << row.name;
    // Without an address no caption gives the bookmark title.
    const FrameNavigationFixture blank(webRecord("Webpage", "", SavedPageCaption {"", "Caption"}));
    // An empty address is reported as no address, not as an empty string.
    EXPECT_EQ(blank.webpageURL, std::nullopt);
    // The caption's address matches, both being empty, but that is not enough. The title falls
    // from "Webpage" past the missing address to the last resort.
    EXPECT_EQ(blank.bookmarkTitle, "New Tab");
}

TEST(FrameTabEntryTest, ArtworkByContent)
{
    const auto image = mediaRecord(MediaKind::image);
    const auto asset = std::get<FrameContent::Media>(image.content.value).source.asset;
    EXPECT_EQ(FrameNavigationFixture(image).artwork,
        FrameNavigationArtworkKind {FrameNavigationArtworkKind::Image {asset}});
    // Compared with a fresh asset, so an artwork that knew it was an image but not which one would
    // fail.
    EXPECT_NE(FrameNavigationFixture(image).artwork,
        FrameNavigationArtworkKind {FrameNavigationArtworkKind::Image {Identity<AssetTag>()}});
    // Of the media kinds tried here, only an image brings artwork of its own. The others look like
    // a web page's default.
    for (const auto kind : {MediaKind::pdf, MediaKind::video})
        EXPECT_EQ(FrameNavigationFixture(mediaRecord(kind)).artwork, FrameNavigationArtworkKind {});
    FrameRecord blank;
    blank.content = FrameContent::blank();
    EXPECT_EQ(FrameNavigationFixture(blank).artwork, FrameNavigationArtworkKind {});
    EXPECT_EQ(FrameNavigationFixture(blank).webpageURL, std::nullopt);
}

TEST(FrameTabEntryTest, PreviewNameOfTheSourceFrame)
{
    struct Row {
        const char* name;
        FrameRecord record;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"the frame's name", webRecord("Notes", "https://ex.com/x"), "Notes"},
        {"trimmed", webRecord("  Notes\n", "https://ex.com/x"), "Notes"},
        {"the caption of the same address",
            webRecord("Notes", "https://ex.com/x", SavedPageCaption {"https://ex.com/x", " Caption "}), "Caption"},
        {"a caption of another address",
            webRecord("Notes", "https://ex.com/x", SavedPageCaption {"https://ex.com/y", "Caption"}), "Notes"},
        {"its own address gives the host as written", webRecord("HTTPS://Ex.COM/x", "HTTPS://Ex.COM/x"), "Ex.COM"},
        {"a name with :// gives the host", webRecord("see https://b.test", "https://ex.com/x"), "ex.com"},
        {"the placeholder name gives the host", webRecord("Webpage", "https://ex.com/x"), "ex.com"},
        {"blanks and line breaks give the host", webRecord(" \t\n\u00A0\u2028", "https://ex.com/x"), "ex.com"},
        {"an ftp address has none", webRecord("Webpage", "ftp://ex.com/x"), std::nullopt},
        {"an address without a host has none", webRecord("Webpage", "https:/x"), std::nullopt},
        {"an address that does not parse has none", webRecord("Webpage", "not an address"), std::nullopt},
        {"an empty address has none", webRecord("", ""), std::nullopt},
        {"media has none", mediaRecord(MediaKind::image), std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FrameNavigationFixture::previewName(row.record), row.expected) << row.name;
}

TEST(FrameTabEntryTest, GoToSourceDecision)
{
    using Action = TabSource::Action;
    const Identity<PlenixTag> plenix;
    // Its two frame identities are fresh, so an edge equals another only if it was copied from it.
    const FrameConnector edge {plenix, Identity<FrameTag>(), Identity<FrameTag>(), 1};
    const TabSource stored {7, edge, "Source", std::nullopt};
    const TabSource archived {7, edge, "Source", Date {100}};
    const TabSource archivedAgain {7, edge, "Renamed", Date {200}};
    auto otherEdge = edge;
    // The ends stay the same and just the opening order differs, which is already enough to make
    // it another edge.
    otherEdge.openingOrder = 2;
    struct Row {
        const char* name;
        // The source is what the tab remembered, while current is what the lookup finds now. The
        // number called in is the session asking, and recovering is true when an offer to reopen
        // is being taken up.
        TabSource source;
        std::uint64_t in;
        std::optional<Identity<PlenixTag>> selected;
        std::optional<TabSource> current;
        bool recovering;
        Action expected;
    };
    // A wrong session or selection retires the source, and a missing or changed one is
    // unavailable. A live current source is revealed whether or not a recovery is running. For an
    // archived one the date decides: an offer made at Date 100 reopens while the date is still
    // 100, even under a new name, but not once it is 200.
    const Row rows[] = {
        {"another session's source", stored, 8, plenix, stored, false, {TabSource::Retire {}}},
        {"no plenix selected", stored, 7, std::nullopt, stored, false, {TabSource::Retire {}}},
        {"another plenix selected", stored, 7, Identity<PlenixTag>(), stored, false, {TabSource::Retire {}}},
        {"the source frame is gone", stored, 7, plenix, std::nullopt, false, {TabSource::Unavailable {}}},
        {"the present source is another session's", stored, 7, plenix, TabSource {8, edge, "Source", std::nullopt},
            false, {TabSource::Unavailable {}}},
        {"the edge changed", stored, 7, plenix, TabSource {7, otherEdge, "Source", std::nullopt}, false,
            {TabSource::Unavailable {}}},
        {"a live source is revealed", stored, 7, plenix, stored, false, {TabSource::Reveal {}}},
        {"a live source is revealed while recovering", archived, 7, plenix, stored, true, {TabSource::Reveal {}}},
        {"an archived source is offered with its present value", stored, 7, plenix, archivedAgain, false,
            {TabSource::OfferReopen {archivedAgain}}},
        {"the offered archive reopens", archived, 7, plenix, TabSource {7, edge, "Renamed", Date {100}}, true,
            {TabSource::Reopen {}}},
        {"archived again since the offer", archived, 7, plenix, archivedAgain, true, {TabSource::Unavailable {}}},
        {"an offer without a date", stored, 7, plenix, archived, true, {TabSource::Unavailable {}}},
    };
    // Equality covers the payload as well, so OfferReopen has to carry the current value with its
    // new name and date, not the remembered one.
    for (const auto& row : rows)
        EXPECT_EQ(row.source.action(row.in, row.selected, row.current, row.recovering), row.expected) << row.name;
}

TEST(RemoteAcquisitionTest, AReloadKeepsItsEntryAndEveryAcquisitionIsANewDocument)
{
    const RemoteResource source {"https://a.test/p.pdf", "https://cdn.test/p.pdf", std::nullopt};
    // The empty entry argument is what makes this a first load instead of a reload.
    const RemoteAcquisition fresh("t1", {3, 1}, Identity<FrameTag>(), 9, 1024, MediaKind::pdf, source, std::nullopt, 4);
    EXPECT_FALSE(fresh.replaces);
    EXPECT_EQ(fresh.restoration, ViewerRestoration::none());
    EXPECT_EQ(fresh.token, "t1");
    EXPECT_EQ(fresh.bytes, 1024);
    EXPECT_EQ(fresh.interaction, 4u);
    // Construction starts no work: the handles for it are empty and the progress flags are down
    // until someone sets them.
    EXPECT_FALSE(fresh.ticket || fresh.task || fresh.durabilityLease);
    EXPECT_FALSE(fresh.canceled || fresh.nativeFinished || fresh.cleaning || fresh.committing);

    HistoryEntry reloading;
    // A position other than the default, so that taking it over can be told from starting with
    // none.
    reloading.restoration.value = ViewerRestoration::Pdf {3, 0.5, 1.25};
    // Differs from the first acquisition in its token, its frame identity and the entry to reload.
    const RemoteAcquisition reload("t2", {3, 1}, Identity<FrameTag>(), 9, 1024, MediaKind::pdf, source, reloading, 4);
    EXPECT_TRUE(reload.replaces);
    // The reload takes the identity and restoration of the existing entry, so it lands in the same
    // place in the history.
    EXPECT_EQ(reload.entry, reloading.id);
    EXPECT_EQ(reload.restoration, reloading.restoration);
    EXPECT_NE(fresh.entry, reload.entry);
    EXPECT_NE(fresh.artifact, reload.artifact);
    // The artifact is new both against the other acquisition and against the reloaded entry. A
    // reload keeps the entry but not the document identity.
    EXPECT_NE(reload.artifact, reloading.artifact);
}

} // namespace
} // namespace plenix::library
