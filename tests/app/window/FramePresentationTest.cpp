/*
 * Checks how a frame's observable fields follow browser events, new descriptions and installed
 * records, and how captions, copy address, navigation actions, loading phase and favicon are
 * derived from those fields. Most tests are tables in which each row prepares a new
 * FramePresentation and compares the outcome. The helpers build events and descriptions with the
 * ids 3 and 1, which match the frame {3, 1} that the tests create. showPage writes the state
 * directly instead of going through receive, so fields such as draft and firstPage keep their
 * initial values until an event touches them. Fields are read with peek and written with set, as
 * the presentation's observers would see them.
 */
#include "app/window/FramePresentation.h"

#include "app/window/ShortcutLabel.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace plenix::window {
namespace {

using Kind = native::BrowserEventKind;

// Makes an event for the frame {3, 1}. The page and the generation are left to the caller because
// they decide whether receive accepts the event. There is no parameter for progress, so the rows
// that need it set it afterwards.
native::BrowserEvent event(Kind kind, std::uint64_t page, std::uint64_t generation, std::string value = {},
    bool success = false)
{
    native::BrowserEvent made;
    made.setKind(kind);
    made.plenixID = 3;
    made.frameID = 1;
    made.pageID = page;
    made.generation = generation;
    made.value = std::move(value);
    made.success = success;
    return made;
}

// Makes the description that the constructor and update take. Its defaults are a web page of 1280
// by 800, so a test names just the value it changes.
native::BrowserFrameInfo info(bool webpage = true, double width = 1280, double height = 800)
{
    native::BrowserFrameInfo made;
    made.plenixID = 3;
    made.frameID = 1;
    made.webpage = webpage;
    made.width = width;
    made.height = height;
    made.name = "Webpage";
    return made;
}

// The state is one observable value, so a single member cannot be set by itself. This copies the
// value, changes the copy and sets it back as a whole, which leaves the other members as they
// were.
void editState(FramePresentation& frame, const std::function<void(BrowserState&)>& change)
{
    auto next = frame.state.peek();
    change(next);
    frame.state.set(std::move(next));
}

// A frame showing page 9 of generation `generation`, loaded and ready.
void showPage(FramePresentation& frame, std::uint64_t generation)
{
    editState(frame, [&](BrowserState& state) {
        state.placement.page = PageInstanceID {9};
        state.generation = generation;
        state.address = "https://page.test/";
        state.load = LoadState::loaded();
        state.ready = true;
    });
}

// The fields `receive` writes, compared as one value.
struct Fields {
    std::uint64_t page = 0;
    std::uint64_t generation = 0;
    LoadState load;
    std::string address;
    bool ready = false;
    std::optional<std::uint64_t> firstPage;
    bool awaitingDocumentPixels = false;
    bool pixelsReady = false;
    bool previewReady = false;
    bool viewportUpdating = false;
    std::optional<double> progress;
    std::string lifecycle;
    std::optional<std::string> notice;
    std::optional<std::string> documentAddress;
    std::string draft;
    std::uint64_t releasedPage = 0;
    std::optional<std::string> pageTitle;
    std::optional<std::string> captionAddress;
    std::optional<std::string> displayedDomain;
    // Reduced to whether there is an icon source at all. A pending source counts as available, and
    // the image itself is not compared.
    bool liveFaviconAvailable = false;
    bool faviconWaiting = false;
    bool closing = false;
    friend bool operator==(const Fields&, const Fields&) = default;
};

// The initialisers go by position and must follow the order of the members in Fields. Many
// neighbours are bool, so two swapped values would still compile and compare the wrong fields.
Fields fields(const FramePresentation& frame)
{
    const auto& state = frame.state.peek();
    return Fields {state.placement.page.rawValue, state.generation, state.load, state.address, state.ready,
        frame.firstPage.peek(), frame.awaitingDocumentPixels.peek(), frame.pixelsReady.peek(),
        frame.previewReady.peek(), frame.viewportUpdating.peek(), frame.progress.peek(), frame.lifecycle.peek(),
        frame.notice.peek(), frame.documentAddress.peek(), frame.draft.peek(), frame.releasedPage.peek(),
        frame.pageTitle.peek(), frame.captionAddress.peek(), frame.displayedDomain.peek(),
        !frame.liveFavicon.peek().is<ChromeContentArtworkSource::Unavailable>(), frame.faviconWaiting.peek(),
        frame.closing.peek()};
}

// GoogleTest finds this function by its name and argument type and uses it to print both sides of
// a failed comparison. A missing value is printed as 0, -1 or "-", so "progress -1" means none,
// while "first 0" may be either none or zero.
void PrintTo(const Fields& f, std::ostream* out)
{
    *out << "page " << f.page << " gen " << f.generation << " load " << f.load.value.index() << " address '"
         << f.address << "' ready " << f.ready << " first " << f.firstPage.value_or(0) << " awaiting "
         << f.awaitingDocumentPixels << " pixels " << f.pixelsReady << " preview " << f.previewReady << " resizing "
         << f.viewportUpdating << " progress " << f.progress.value_or(-1) << " lifecycle '" << f.lifecycle
         << "' notice '" << f.notice.value_or("-") << "' document '" << f.documentAddress.value_or("-") << "' draft '"
         << f.draft << "' released " << f.releasedPage << " title " << f.pageTitle.has_value() << " caption "
         << f.captionAddress.has_value() << " domain " << f.displayedDomain.has_value() << " favicon "
         << f.liveFaviconAvailable << " waiting " << f.faviconWaiting << " closing " << f.closing;
}

TEST(FramePresentationReceive, StateAndEventGiveTheFields)
{
    using Prepare = std::function<void(FramePresentation&)>;
    using Expect = std::function<void(Fields&)>;
    // The expectation is a change, not a full result. A field that a row does not mention must
    // keep its value, so each row also checks that the event has no other effect on Fields.
    struct Row {
        const char* name;
        Prepare prepare;
        native::BrowserEvent event;
        Expect expect; // turns the fields before the event into the fields after it
    };
    // Three starting points shared by the rows: a frame without a page, a frame showing page 9 at
    // generation 6, and the same with pixels and half of the progress, to show that these get
    // dropped.
    const Prepare fresh = [](FramePresentation&) {};
    const Prepare live = [](FramePresentation& f) { showPage(f, 6); };
    const Prepare livePixels = [](FramePresentation& f) {
        showPage(f, 6);
        f.pixelsReady.set(true);
        f.progress.set(0.5);
    };
    const Row rows[] =
        {
            {"a created page is adopted", fresh, event(Kind::created, 9, 0),
                [](Fields& f) {
        // A created event makes its page the frame's page and also its first page. The page is
        // ready at once, while the load only starts.
        f.page = 9;
        f.firstPage = 9;
        f.load = LoadState::starting();
        f.ready = true;
             }},
            {"a created page replaces the frame's page", livePixels, event(Kind::created, 12, 0),
                [](Fields& f) {
        // Page 12 takes the place of page 9. The generation drops from 6 to 0, because generations
        // count per page and the old number means nothing for the new one. Pixels and progress
        // belonged to the old page and go; the address stays.
        f.page = 12;
        f.firstPage = 12;
        f.generation = 0;
        f.load = LoadState::starting();
        f.pixelsReady = false;
        f.progress.reset();
        f.draft = "https://page.test/";
             }},
              {"activation of a frame without a page adopts it",
                  [](FramePresentation& f) {
        // Generation 5 is left over while the frame has no page. The event's generation 0 is lower
        // but still accepted, because a frame without a page adopts the one that reports loading.
        editState(f, [](BrowserState& s) { s.generation = 5; });
        f.pixelsReady.set(true);
               },
                  event(Kind::loading, 9, 0),
                  [](Fields& f) {
        // Compared with the created event, adoption through loading leaves ready false and sets
        // the load to loading, not starting.
        f.page = 9;
        f.firstPage = 9;
        f.generation = 0;
        f.load = LoadState::loading();
        f.pixelsReady = false;
              }},
              {"activation of the frame's own page only loads", live, event(Kind::loading, 9, 6),
                  [](Fields& f) {
        // The page is already the frame's own, so nothing is adopted: firstPage stays unset and
        // the generation stays 6.
        f.load = LoadState::loading();
        f.draft = "https://page.test/";
               }},
        {"another page's event changes nothing", live, event(Kind::addressChanged, 8, 7, "https://other.test/"),
            [](Fields&) {}},
        {"an older generation changes nothing", live, event(Kind::navigationStarted, 9, 5, "https://old.test/"),
            [](Fields&) {}},
        {"a placeholder navigation moves only the generation", live,
            event(Kind::navigationStarted, 9, 7, "about:blank#plenix-media-0"), [](Fields& f) { f.generation = 7; }},
        {"a placeholder address moves only the generation", live,
            event(Kind::addressChanged, 9, 8, "about:blank#plenix-x"), [](Fields& f) { f.generation = 8; }},
        {"a navigation waits for its pixels",
            [](FramePresentation& f) {
        // Pixels, lifecycle and notice are filled in beforehand, since the row is about values of
        // the old document that must not survive into the next.
        showPage(f, 6);
        f.pixelsReady.set(true);
        f.lifecycle.set("Retained");
        f.notice.set("old");
         },
            event(Kind::navigationStarted, 9, 7, "https://next.test/"),
            [](Fields& f) {
        // Generation 7 is newer than 6, so this is a new document: the old pixels no longer count
        // and the wait for new ones begins. documentAddress is left alone; the address event in a
        // later row sets it.
        f.generation = 7;
        f.address = "https://next.test/";
        f.draft = "https://next.test/";
        f.load = LoadState::loading();
        f.awaitingDocumentPixels = true;
        f.pixelsReady = false;
        f.lifecycle.clear();
        f.notice.reset();
        }},
        {"a blank page leaves an empty draft", live, event(Kind::navigationStarted, 9, 7, "about:blank"),
            [](Fields& f) {
        // Plain about:blank is taken as an address, unlike the two rows before, where about:blank
        // with a fragment moves the generation alone. The draft stays empty, so the address field
        // does not show about:blank to the user.
        f.generation = 7;
        f.address = "about:blank";
        f.load = LoadState::loading();
        f.awaitingDocumentPixels = true;
         }},
        {"an address is the document's", live, event(Kind::addressChanged, 9, 6, "https://moved.test/"),
            [](Fields& f) {
        // An address event at the same generation moves the address, the document's address and
        // the draft together, but starts no load and no wait for pixels.
        f.address = "https://moved.test/";
        f.documentAddress = "https://moved.test/";
        f.draft = "https://moved.test/";
         }},
        {"the draft is left while editing",
            [](FramePresentation& f) {
        showPage(f, 6);
        // Editing alone protects the draft, even when the user has not changed it yet. The address
        // fields still follow the page.
        f.editing.set(true);
         },
            event(Kind::addressChanged, 9, 6, "https://moved.test/"),
            [](Fields& f) {
        f.address = "https://moved.test/";
        f.documentAddress = "https://moved.test/";
        }},
        {"the draft is left once the user changed it",
            [](FramePresentation& f) {
        showPage(f, 6);
        f.draft.set("typed");
        // The second protection is independent of the first: here editing is false, and the
        // changed draft is kept because it is marked dirty.
        f.draftDirty.set(true);
         },
            event(Kind::addressChanged, 9, 6, "https://moved.test/"),
            [](Fields& f) {
        f.address = "https://moved.test/";
        f.documentAddress = "https://moved.test/";
        }},
        {"a failure ends the wait for pixels",
            [](FramePresentation& f) {
        showPage(f, 6);
        f.awaitingDocumentPixels.set(true);
        f.progress.set(0.3);
         },
            event(Kind::loadFailed, 9, 6, "offline"),
            [](Fields& f) {
        // The event's value is the failure message. No pixels will come for the failed document,
        // so the wait ends and the progress of 0.3 goes too.
        f.load = LoadState::failed("offline");
        f.awaitingDocumentPixels = false;
        f.progress.reset();
        f.draft = "https://page.test/";
        }},
        {"a notice is stored", live, event(Kind::notice, 9, 6, "Blocked"), [](Fields& f) { f.notice = "Blocked"; }},
        {"Resumed is stored as Retained", live, event(Kind::lifecycleState, 9, 6, "Resumed"),
            [](Fields& f) { f.lifecycle = "Retained"; }},
        {"another lifecycle word is stored as it is", live, event(Kind::lifecycleState, 9, 6, "Frozen"),
            [](Fields& f) { f.lifecycle = "Frozen"; }},
        {"a released page leaves its caption",
            [](FramePresentation& f) {
        // Everything that describes the live page is filled in, so that the expectation below can
        // show which of it goes with the page.
        showPage(f, 6);
        f.content.set(library::FrameContent::webpage("https://page.test/"));
        f.documentAddress.set("https://page.test/");
        f.pageTitle.set("Title");
        f.captionAddress.set("https://page.test/");
        f.displayedDomain.set("page.test");
        f.liveFavicon.set(ChromeContentArtworkSource::pending());
        f.faviconWaiting.set(true);
        f.pixelsReady.set(true);
        editState(f, [](BrowserState& s) { s.canGoBack = true; });
         },
            event(Kind::pageReleased, 9, 6),
            [](Fields& f) {
        // The number 9 moves from page to releasedPage, and generation and address stay as they
        // were. previewDocument relies on this to name the document after its page has gone.
        f.releasedPage = 9;
        f.page = 0;
        f.load = LoadState::unloaded();
        f.ready = false;
        f.documentAddress.reset();
        f.pageTitle.reset();
        f.captionAddress.reset();
        f.displayedDomain.reset();
        f.liveFaviconAvailable = false;
        f.faviconWaiting = false;
        f.pixelsReady = false;
        }},
        {"a preview image is ready", live, event(Kind::preview, 9, 6, "preview", true),
            [](Fields& f) { f.previewReady = true; }},
        {"presented pixels end the resize and the wait",
            [](FramePresentation& f) {
        // Both flags are set by hand: one for a resize in progress, one for a new document. A
        // single successful "pixels" event has to end both waits.
        showPage(f, 6);
        f.viewportUpdating.set(true);
        f.awaitingDocumentPixels.set(true);
         },
            event(Kind::preview, 9, 6, "pixels", true),
            [](Fields& f) {
        f.pixelsReady = true;
        f.viewportUpdating = false;
        f.awaitingDocumentPixels = false;
        }},
        {"failed pixels clear only the pixels",
            [](FramePresentation& f) {
        showPage(f, 6);
        // With success false the event takes the pixels away but leaves the resize waiting,
        // because only presented pixels can end it.
        f.viewportUpdating.set(true);
        f.pixelsReady.set(true);
         },
            event(Kind::preview, 9, 6, "pixels", false), [](Fields& f) { f.pixelsReady = false; }},
        {"a failed preview image is not ready",
            [](FramePresentation& f) {
        showPage(f, 6);
        // The event's value chooses the flag: "preview" concerns the preview image and "pixels"
        // the live page. A failed preview image therefore leaves pixelsReady true.
        f.previewReady.set(true);
        f.pixelsReady.set(true);
         },
            event(Kind::preview, 9, 6, "preview", false), [](Fields& f) { f.previewReady = false; }},
        {"a discarded page unloads", livePixels, event(Kind::discarded, 9, 6),
            [](Fields& f) {
        // A discarded page keeps its number 9 and its generation, unlike a released one. The frame
        // can no longer show it, so it is unloaded and not ready.
        f.pixelsReady = false;
        f.progress.reset();
        f.load = LoadState::unloaded();
        f.ready = false;
         }},
        {"progress of the loading document",
            [](FramePresentation& f) {
        showPage(f, 6);
        // Progress counts only while the document loads, and showPage leaves it loaded, so this
        // row first puts the load back.
        editState(f, [](BrowserState& s) { s.load = LoadState::loading(); });
         },
            [] {
        // A lambda called on the spot, since the row needs an event with one more member set than
        // the helper offers.
        auto made = event(Kind::progress, 9, 6);
        made.progress = 0.4;
        return made;
        }(),
        [](Fields& f) { f.progress = 0.4; }},
        {"progress of a loaded document is dropped", live,
            [] {
        // The same event as in the row before, but the page is already loaded. A late report must
        // not bring the progress back.
        auto made = event(Kind::progress, 9, 6);
        made.progress = 0.4;
        return made;
         }(),
            [](Fields&) {}},
        {"a waiting page is queued", fresh, event(Kind::waiting, 0, 0, "memory"),
            [](Fields& f) { f.load = LoadState::waiting("memory"); }},
        {"a refused close keeps the page",
            [](FramePresentation& f) {
        showPage(f, 6);
        // The frame was about to close and the page refused. Closing is taken back and the event's
        // value becomes the notice, while page and load stay untouched.
        f.closing.set(true);
         },
            event(Kind::closeRefused, 9, 6, "Stay"),
            [](Fields& f) {
        f.closing = false;
        f.notice = "Stay";
        }},
        {"a requested address", live, event(Kind::addressRequested, 9, 6, "https://asked.test/"),
            [](Fields& f) { f.address = "https://asked.test/"; }},
        {"a closed page loses its favicon",
            [](FramePresentation& f) {
        showPage(f, 6);
        f.liveFavicon.set(ChromeContentArtworkSource::pending());
         },
            event(Kind::closed, 9, 6),
            [](Fields& f) {
        // A closed event marks the load as closing and not as unloaded, and the page number stays
        // 9. In this table it is the release that sets the number to 0.
        f.liveFaviconAvailable = false;
        f.load = LoadState::closing();
        f.draft = "https://page.test/";
        }},
        {"a kind outside the table", live, event(Kind::renderingStatus, 9, 6, "x"), [](Fields&) {}},
        {"a kind above the table", live, event(Kind::committedWithinDocument, 9, 6, "x"), [](Fields&) {}},
        {"a removed frame hears nothing",
            [](FramePresentation& f) {
        // An earlier row shows that a created event replaces the page of a live frame, so it is a
        // strong test for a removed one: even this must change nothing.
        showPage(f, 6);
        f.removed.set(true);
         },
            event(Kind::created, 12, 0), [](Fields&) {}},
        };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FramePresentation frame({3, 1}, info());
        row.prepare(frame);
        // The order matters: the snapshot is taken after the preparation and before the event.
        // Taken earlier it would blame the event for what the preparation did; taken later it
        // would compare the result with itself.
        Fields expected = fields(frame);
        row.expect(expected);
        frame.receive(row.event);
        EXPECT_EQ(fields(frame), expected);
    }
}

TEST(FramePresentationReceive, ANewerDocumentIsANewArtifact)
{
    FramePresentation frame({3, 1}, info());
    showPage(frame, 6);
    const auto first = frame.state.peek().placement.artifact;
    // Another navigation at generation 6 is still the same document, so the artifact is kept.
    // Generation 7 below is newer and gets a new one.
    frame.receive(event(Kind::navigationStarted, 9, 6, "https://same.test/"));
    EXPECT_EQ(frame.state.peek().placement.artifact, first);
    frame.receive(event(Kind::navigationStarted, 9, 7, "https://next.test/"));
    EXPECT_NE(frame.state.peek().placement.artifact, first);
}

TEST(FramePresentationReceive, ANewFrameStartsEmptyWithAFreshArtifact)
{
    FramePresentation one({3, 1}, info());
    // The second frame has the same description and differs just in its number, so unequal
    // artifacts cannot come from different input.
    FramePresentation two({3, 2}, info());
    EXPECT_EQ(one.state.peek().load, LoadState::empty());
    EXPECT_EQ(one.state.peek().address, "");
    EXPECT_EQ(one.state.peek().placement.plenix.rawValue, 3u);
    EXPECT_EQ(one.state.peek().placement.frame.rawValue, 1u);
    EXPECT_NE(one.state.peek().placement.artifact, two.state.peek().placement.artifact);
}

TEST(FramePresentationUpdate, AResizeOfAReadyPageWaitsForItsPixels)
{
    FramePresentation frame({3, 1}, info());
    // Gives the frame its size before a page is shown, so the next call with 1280 by 800 is a
    // repetition and not a first resize.
    frame.update(info(true, 1280, 800));
    showPage(frame, 6);
    frame.pixelsReady.set(true);
    frame.update(info(true, 1280, 800));
    EXPECT_TRUE(frame.pixelsReady.peek());
    EXPECT_FALSE(frame.viewportUpdating.peek());

    // A change of one side is enough. The pixels on hand were made for a width of 1280, so they
    // are dropped until the page has drawn at 900.
    frame.update(info(true, 900, 800));
    EXPECT_FALSE(frame.pixelsReady.peek());
    EXPECT_TRUE(frame.viewportUpdating.peek());
    EXPECT_EQ(frame.width.peek(), 900);
    // A failed attempt does not end the resize; the successful event after it does. Ending the
    // wait early would present a frame without pixels of the right size.
    frame.receive(event(Kind::preview, 9, 6, "pixels", false));
    EXPECT_TRUE(frame.viewportUpdating.peek());
    frame.receive(event(Kind::preview, 9, 6, "pixels", true));
    EXPECT_FALSE(frame.viewportUpdating.peek());
    EXPECT_TRUE(frame.pixelsReady.peek());

    // A page that is not ready has no pixels to lose.
    FramePresentation idle({3, 2}, info());
    idle.update(info(true, 500, 500));
    EXPECT_FALSE(idle.viewportUpdating.peek());
}

TEST(FramePresentationUpdate, TheFaviconFollowsTheDescription)
{
    FramePresentation frame({3, 1}, info());
    // One description is changed step by step and passed again, so each update starts from the
    // result of the one before.
    auto described = info();
    described.faviconWaiting = true;
    frame.update(described);
    EXPECT_TRUE(frame.liveFavicon.peek().is<ChromeContentArtworkSource::Pending>());
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    described.favicon = icon;
    // The description still says that an icon is awaited, but it now holds an image. The image has
    // to win over the waiting flag.
    frame.update(described);
    EXPECT_EQ(frame.liveFavicon.peek(), ChromeContentArtworkSource::site(icon));
    // A null image together with no waiting means that the page has no icon, so the one shown
    // before must go and not linger.
    described.favicon = QImage();
    described.faviconWaiting = false;
    frame.update(described);
    EXPECT_TRUE(frame.liveFavicon.peek().is<ChromeContentArtworkSource::Unavailable>());
}

TEST(FramePresentationObservation, RepeatedInputNotifiesNobody)
{
    FramePresentation frame({3, 1}, info());
    auto described = info();
    described.pageTitle = "Title";
    described.captionDomain = "page.test";
    // Brings the frame to its settled state before anyone subscribes, so these first changes are
    // not counted.
    frame.update(described);
    frame.receive(event(Kind::created, 9, 0));
    frame.receive(event(Kind::navigationStarted, 9, 1, "https://page.test/"));
    // The same record is installed twice. Its artifact is therefore equal both times; a second
    // record could bring another artifact and would then be a real change.
    library::FrameRecord record;
    record.content = library::FrameContent::webpage("https://page.test/");
    frame.install(record);

    int notified = 0;
    // The tokens are kept until the end of the test. They are declared after the counter and the
    // frame and so are destroyed before both, while the callbacks still have a valid counter.
    std::vector<library::ObservationToken> tokens;
    for (const library::ObservableBase* field : std::initializer_list<const library::ObservableBase*> {&frame.state,
             &frame.name, &frame.pageTitle, &frame.displayedDomain, &frame.liveFavicon, &frame.content, &frame.webpage,
             &frame.width, &frame.draft, &frame.awaitingDocumentPixels, &frame.pixelsReady, &frame.progress,
             &frame.lifecycle, &frame.notice, &frame.firstPage})
        tokens.push_back(field->subscribe([&] { ++notified; }));
    // Repeats the description, the navigation and the record with equal values. Had a setter
    // notified without comparing first, the counter would no longer be 0.
    frame.update(described);
    frame.receive(event(Kind::navigationStarted, 9, 1, "https://page.test/"));
    frame.install(record);
    EXPECT_EQ(notified, 0);
    // Proves that the subscriptions work at all: one field really changes and exactly one call
    // arrives. Without this the zero above could also come from observers that were never
    // attached.
    frame.receive(event(Kind::lifecycleState, 9, 1, "Frozen"));
    EXPECT_EQ(notified, 1);
}

TEST(FramePresentationInstall, TheRecordSetsAddressContentAndDraft)
{
    struct Row {
        const char* name;
        library::FrameContent content;
        std::string address;
        bool webpage;
    };
    library::MediaSource remote;
    remote.kind = library::MediaKind::image;
    // The two addresses differ so that the row shows which one is used: install puts the final
    // address into the state, whereas copyAddress further down gives the original one.
    remote.remote = library::RemoteResource {"https://first.test/a.png", "https://final.test/a.png", std::nullopt};
    library::MediaSource local;
    // Has no remote address, so installing it must leave the address and the draft empty.
    local.kind = library::MediaKind::pdf;
    const Row rows[] = {
        {"web page", library::FrameContent::webpage("https://saved.test/"), "https://saved.test/", true},
        {"remote image", library::FrameContent::media(remote), "https://final.test/a.png", false},
        {"local PDF", library::FrameContent::media(local), "", false},
        {"blank", library::FrameContent::blank(), "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FramePresentation frame({3, 1}, info());
        // Set before the install to see whether it survives. A web page record keeps the live
        // document's address; a media or blank record clears it, since the frame no longer shows
        // that document.
        frame.documentAddress.set("https://live.test/");
        library::FrameRecord record;
        record.content = row.content;
        // Each row gets a saved caption, also those that are no web page, because install stores
        // it as it stands in the record.
        record.webpageCaption = library::SavedPageCaption {"https://saved.test/", "Saved"};
        frame.install(record);
        EXPECT_EQ(frame.content.peek(), std::optional(row.content));
        EXPECT_EQ(frame.savedCaption.peek(), record.webpageCaption);
        EXPECT_EQ(frame.state.peek().placement.artifact, record.artifact);
        EXPECT_EQ(frame.state.peek().address, row.address);
        EXPECT_EQ(frame.draft.peek(), row.address);
        EXPECT_EQ(frame.webpage.peek(), row.webpage);
        EXPECT_EQ(frame.documentAddress.peek().has_value(), row.webpage);
    }
    // The rows above had an untouched draft, which follows the record's address. Here the user has
    // typed, so the record must not overwrite the text.
    FramePresentation typed({3, 1}, info());
    typed.draft.set("typed");
    typed.draftDirty.set(true);
    library::FrameRecord record;
    record.content = library::FrameContent::webpage("https://saved.test/");
    typed.install(record);
    EXPECT_EQ(typed.draft.peek(), "typed");
}

// ------------------------------------------------------------------------------ derived values

library::MediaSource imageSource(std::optional<library::RemoteResource> remote)
{
    // Makes an image source with a file name and, if given, a remote address. Passing nullopt
    // stands for a local file, which has neither an address to copy nor a domain to show.
    library::MediaSource source;
    source.kind = library::MediaKind::image;
    source.originalName = "photo.png";
    source.remote = std::move(remote);
    return source;
}

// The hosts differ and the first has capital letters. A result of Img.Test thus shows both that
// the original address was used and that its spelling was kept.
const library::RemoteResource remoteImage {"https://Img.Test/first.png", "https://cdn.test/final.png", std::nullopt};

// The address to copy is that of the live document, or the saved one when there is no document.
// Placeholder, blank and error pages have none, and a frame on its way out gives none whatever it
// holds.
TEST(FramePresentationDerived, CopyAddress)
{
    using Prepare = std::function<void(FramePresentation&)>;
    struct Row {
        const char* name;
        Prepare prepare;
        std::optional<std::string> expected;
    };
    const Row rows[] =
        {
            {"the document address", [](FramePresentation& f) { f.documentAddress.set("https://doc.test/"); },
                "https://doc.test/"},
            {"the saved address without a document",
                [](FramePresentation& f) { f.content.set(library::FrameContent::webpage("https://saved.test/")); },
                "https://saved.test/"},
            {"a placeholder document",
                [](FramePresentation& f) {
        f.content.set(library::FrameContent::webpage("https://saved.test/"));
        // The saved address must not step in here. A document is present, though only a
        // placeholder, and copying the saved address would give one that the frame is not showing.
        f.documentAddress.set("about:blank#plenix-new");
             },
                std::nullopt},
            {"the blank page", [](FramePresentation& f) { f.documentAddress.set("about:blank"); }, std::nullopt},
            {"an error page", [](FramePresentation& f) { f.documentAddress.set("chrome-error://chromewebdata/"); },
                std::nullopt},
            {"a closing frame",
                [](FramePresentation& f) {
        f.documentAddress.set("https://doc.test/");
        f.closing.set(true);
             },
                std::nullopt},
              {"a closing page",
                  [](FramePresentation& f) {
        f.documentAddress.set("https://doc.test/");
        // Closing can be told by the frame's own flag, as in the row before, or by the load state.
        // Either one is enough to refuse the copy.
        editState(f, [](BrowserState& s) { s.load = LoadState::closing(); });
               },
                  std::nullopt},
        {"a removed frame",
            [](FramePresentation& f) {
        f.documentAddress.set("https://doc.test/");
        f.removed.set(true);
         },
            std::nullopt},
        {"an image frame copies its original address",
            [](FramePresentation& f) { f.content.set(library::FrameContent::media(imageSource(remoteImage))); },
            "https://Img.Test/first.png"},
        {"a local image has none",
            [](FramePresentation& f) { f.content.set(library::FrameContent::media(imageSource(std::nullopt))); },
            std::nullopt},
        {"a PDF that is no web page has none",
            [](FramePresentation& f) {
        // The source has a remote address and the frame even has a document address, yet the
        // result is none: unlike an image, a PDF that is no web page offers neither.
        auto pdf = imageSource(remoteImage);
        pdf.kind = library::MediaKind::pdf;
        f.content.set(library::FrameContent::media(pdf));
        f.webpage.set(false);
        f.documentAddress.set("https://doc.test/");
         },
            std::nullopt},
        };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FramePresentation frame({3, 1}, info());
        row.prepare(frame);
        EXPECT_EQ(frame.copyAddress(), row.expected);
    }
}

TEST(FramePresentationDerived, CaptionTitleAndDomain)
{
    using Prepare = std::function<void(FramePresentation&)>;
    struct Row {
        const char* name;
        Prepare prepare;
        std::string title;
        std::string domain;
    };
    const Row rows[] =
        {
            {"the page title",
                [](FramePresentation& f) {
        f.pageTitle.set("News");
        f.documentAddress.set("https://news.test/a");
             },
                "News", "news.test"},
            {"the displayed domain wins over the address's host",
                [](FramePresentation& f) {
        f.captionAddress.set("https://www.news.test/");
        f.displayedDomain.set("news.test");
             },
                "https://www.news.test/", "news.test"},
              {"the saved caption for the same address",
                  [](FramePresentation& f) {
        // The saved title may be used because its address equals the caption's address exactly. It
        // would otherwise label a different page.
        f.captionAddress.set("https://saved.test/");
        f.savedCaption.set(library::SavedPageCaption {"https://saved.test/", "Saved title"});
               },
                  "Saved title", "saved.test"},
        {"a saved caption of another address",
            [](FramePresentation& f) {
        // The same site but another path, so the saved title is passed over and the address itself
        // becomes the title.
        f.captionAddress.set("https://saved.test/next");
        f.savedCaption.set(library::SavedPageCaption {"https://saved.test/", "Saved title"});
         },
            "https://saved.test/next", "saved.test"},
        {"a blank saved caption title",
            [](FramePresentation& f) {
        f.captionAddress.set("https://saved.test/");
        // A saved title of about:blank counts as no title, although the addresses match, and the
        // address is shown instead.
        f.savedCaption.set(library::SavedPageCaption {"https://saved.test/", "about:blank"});
         },
            "https://saved.test/", "saved.test"},
        {"a placeholder address shows the tab title",
            [](FramePresentation& f) {
        // A placeholder address is not fit to be shown, so the frame's name becomes the title and
        // the domain stays empty.
        f.name.set("Notes");
        f.documentAddress.set("about:blank#plenix-new");
         },
            "Notes", ""},
        {"no name and no content: the state's address",
            [](FramePresentation& f) { editState(f, [](BrowserState& s) { s.address = "https://state.test/"; }); },
            "https://state.test/", "state.test"},
        {"no name with content: a new tab",
            [](FramePresentation& f) {
        // With content installed the title becomes "New Tab" and not the state's address, as in
        // the row before. The domain is still derived from that address.
        f.content.set(library::FrameContent::blank());
        f.webpage.set(false);
        editState(f, [](BrowserState& s) { s.address = "https://state.test/"; });
         },
            "New Tab", "state.test"},
        {"an image frame: its name and its original host",
            [](FramePresentation& f) {
        // For an image the name and the host of the original address count. The displayed domain
        // set below belongs to a web page and is ignored, and the host keeps its capitals.
        f.content.set(library::FrameContent::media(imageSource(remoteImage)));
        f.name.set("Holiday");
        f.displayedDomain.set("ignored.test");
         },
            "Holiday", "Img.Test"},
        {"an unnamed local image: its file name and no domain",
            [](FramePresentation& f) {
        f.content.set(library::FrameContent::media(imageSource(std::nullopt)));
        // An empty name leads to the file name of the source. There is no remote address, hence no
        // domain.
        f.name.set("");
         },
            "photo.png", ""},
        };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto described = info();
        // A frame called "Webpage" is treated as having no name. The rows about a missing name
        // leave this value in place and expect it not to turn up in the title.
        described.name = "Webpage";
        FramePresentation frame({3, 1}, described);
        row.prepare(frame);
        EXPECT_EQ(frame.captionTitle(), row.title);
        EXPECT_EQ(frame.captionDomain(), row.domain);
    }
}

TEST(FramePresentationDerived, LoadActionAndSupports)
{
    struct Row {
        const char* name;
        // Receives the navigation state in every row, but the frame sees it only where shared is
        // true.
        std::function<void(FramePresentation&, library::FrameNavigationState&)> prepare;
        bool shared; // the frame holds the navigation state
        WebNavigationAction loadAction;
        bool back, forward, reload, stop;
    };
    const Row rows[] =
        {
            {"a loaded page", [](FramePresentation&, library::FrameNavigationState&) {}, false,
                WebNavigationAction::reload, false, false, true, false},
            {"a loading page stops",
                [](FramePresentation& f, library::FrameNavigationState&) {
        // Stop takes the place of reload: while a page loads, the action is stop and reload is not
        // supported.
        editState(f, [](BrowserState& s) { s.load = LoadState::loading(); });
             },
                false, WebNavigationAction::stop, false, false, false, true},
            {"the page's own history without a navigation state",
                [](FramePresentation& f,
                    library::FrameNavigationState&) { editState(f, [](BrowserState& s) { s.canGoBack = true; }); },
                false, WebNavigationAction::reload, true, false, true, false},
            {"the navigation state's history wins",
                [](FramePresentation& f, library::FrameNavigationState& n) {
        // The page reports that it can go back, yet back is expected to be false. An attached
        // navigation state replaces the page's own history and is not merged with it.
        editState(f, [](BrowserState& s) { s.canGoBack = true; });
        n.canForward.set(true);
             },
                true, WebNavigationAction::reload, false, true, true, false},
              {"an acquisition stops though the page is loaded",
                  [](FramePresentation&, library::FrameNavigationState& n) { n.acquiring.set(true); }, true,
                  WebNavigationAction::stop, false, false, false, true},
              {"an empty address cannot reload",
                  [](FramePresentation& f,
                      library::FrameNavigationState&) { editState(f, [](BrowserState& s) { s.address.clear(); }); },
                  false, WebNavigationAction::reload, false, false, false, false},
              {"an image frame reloads without an address",
                  [](FramePresentation& f, library::FrameNavigationState&) {
        // The row before shows that a page with an empty address cannot reload. An image frame is
        // reloaded from its content, so the empty address does not matter.
        f.content.set(library::FrameContent::media(imageSource(std::nullopt)));
        f.webpage.set(false);
        editState(f, [](BrowserState& s) { s.address.clear(); });
               },
                  false, WebNavigationAction::reload, false, false, true, false},
        {"a closing frame supports nothing",
            [](FramePresentation& f, library::FrameNavigationState& n) {
        // Closing overrules the history, which would allow going back. loadAction still says
        // reload, so a caller has to ask supports before it offers the action.
        f.closing.set(true);
        n.canBack.set(true);
         },
            true, WebNavigationAction::reload, false, false, false, false},
        {"a blank frame is not navigable",
            [](FramePresentation& f, library::FrameNavigationState&) {
        // The address and the loaded state from showPage are still there, so what rules out a
        // reload here is the blank content and not a missing address.
        f.content.set(library::FrameContent::blank());
        f.webpage.set(false);
         },
            false, WebNavigationAction::reload, false, false, false, false},
        };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FramePresentation frame({3, 1}, info());
        // Each row starts from a loaded page with an address, which supports reload and nothing
        // else. The rows change just what they test.
        showPage(frame, 1);
        auto navigation = std::make_shared<library::FrameNavigationState>();
        if (row.shared)
            frame.navigation.set(navigation);
        row.prepare(frame, *navigation);
        EXPECT_EQ(frame.loadAction(), row.loadAction);
        EXPECT_EQ(frame.supports(WebNavigationAction::back), row.back);
        EXPECT_EQ(frame.supports(WebNavigationAction::forward), row.forward);
        EXPECT_EQ(frame.supports(WebNavigationAction::reload), row.reload);
        EXPECT_EQ(frame.supports(WebNavigationAction::stop), row.stop);
    }
}

TEST(FramePresentationDerived, LoadingStatusAndPendingLoad)
{
    using Load = FramePresentation::PendingLoad;
    // showsStatus and phase are separate results. A load may be pending without the status being
    // shown, as in the row with pixels ready while loading.
    struct Row {
        const char* name;
        LoadState load;
        bool awaiting, pixels, webpage, closing;
        bool showsStatus;
        std::optional<Load::Phase> phase;
    };
    // The first three phases follow the load state. Once the page is loaded, a phase remains only
    // while the document's first pixels are awaited and not there; a failure, a closing frame or
    // content that is no web page ends it in any state.
    const Row rows[] = {
        {"queued", LoadState::waiting("memory"), false, false, true, false, true, Load::Queued {"memory"}},
        {"opening", LoadState::starting(), false, false, true, false, true, Load::Opening {}},
        {"navigating", LoadState::loading(), false, false, true, false, true, Load::Navigating {}},
        {"waiting for the first pixels", LoadState::loaded(), true, false, true, false, true, Load::Display {}},
        {"shown", LoadState::loaded(), false, false, true, false, false, std::nullopt},
        {"pixels ready", LoadState::loaded(), true, true, true, false, false, std::nullopt},
        {"pixels ready while loading", LoadState::loading(), false, true, true, false, false, Load::Navigating {}},
        {"failed", LoadState::failed("x"), true, false, true, false, false, std::nullopt},
        {"not a web page", LoadState::loading(), false, false, false, false, false, std::nullopt},
        {"closing", LoadState::loading(), false, false, true, true, false, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FramePresentation frame({3, 1}, info(row.webpage));
        showPage(frame, 4);
        // Has to come after showPage, which sets the load to loaded and would overwrite the row's
        // value.
        editState(frame, [&](BrowserState& s) { s.load = row.load; });
        frame.awaitingDocumentPixels.set(row.awaiting);
        frame.pixelsReady.set(row.pixels);
        frame.closing.set(row.closing);
        EXPECT_EQ(frame.showsLoadingStatus(), row.showsStatus);
        const auto pending = frame.pendingLoad();
        // Must be fatal: the comparison below reads the row's phase, which exists only if both
        // sides agree that a load is pending.
        ASSERT_EQ(pending.has_value(), row.phase.has_value());
        if (pending) {
            // A pending load names its frame, page and generation as well as the phase. Page 9 and
            // generation 4 come from showPage, so the same phase of a later document compares
            // unequal.
            EXPECT_EQ(*pending, (Load {{3, 1}, 9, 4, *row.phase}));
        }
    }
    // Two queued phases differ by their message.
    EXPECT_NE(Load::Phase {Load::Queued {"a"}}, Load::Phase {Load::Queued {"b"}});
}

TEST(FramePresentationDerived, RecoveryMessageAndPreviewDocument)
{
    FramePresentation frame({3, 1}, info());
    const library::FrameIdentity identity;
    // A frame with no failure has no message, and without a page now or before there is no
    // document to preview.
    EXPECT_EQ(frame.recoveryMessage(), std::nullopt);
    EXPECT_EQ(frame.previewDocument(identity), std::nullopt);

    auto navigation = std::make_shared<library::FrameNavigationState>();
    // This error belongs to the navigation state and is reported although the page itself did not
    // fail.
    navigation->error.set("Couldn’t download the file.");
    frame.navigation.set(navigation);
    EXPECT_EQ(frame.recoveryMessage(), "Couldn’t download the file.");
    showPage(frame, 4);
    // Now both errors exist, and the page's own failure is the one reported.
    editState(frame, [](BrowserState& s) { s.load = LoadState::failed("offline"); });
    EXPECT_EQ(frame.recoveryMessage(), "offline");

    EXPECT_EQ(frame.previewDocument(identity), (commandbar::CommandBarVisit::Document {identity, 9, 4}));
    // After the release the current page is 0, but the document is still named by page 9 and
    // generation 4, so a preview taken earlier can still be matched to it.
    frame.receive(event(Kind::pageReleased, 9, 4));
    EXPECT_EQ(frame.previewDocument(identity), (commandbar::CommandBarVisit::Document {identity, 9, 4}));
    EXPECT_EQ(frame.state.peek().placement.page.rawValue, 0u);
}

TEST(FramePresentationDerived, FaviconOfImageLiveAndSavedIcons)
{
    // A cache that knows one address and answers nullopt for others. It shows that the frame looks
    // the saved icon up by its caption address.
    struct Cache final : library::SavedFaviconCache {
        QImage icon;
        std::optional<QImage> favicon(std::string_view address) const override
        {
            return address == "https://saved.test/" ? std::optional(icon) : std::nullopt;
        }
    };
    auto cache = std::make_shared<Cache>();
    cache->icon = QImage(4, 4, QImage::Format_ARGB32);
    // The sizes 4 by 4 and 8 by 8 keep the saved and the live icon apart in the comparisons below.
    QImage live(8, 8, QImage::Format_ARGB32);

    FramePresentation frame({3, 1}, info());
    EXPECT_EQ(frame.favicon(), ChromeContentArtworkSource::unavailable());
    // The address alone would give nothing; the saved icon appears once the cache is attached as
    // well.
    frame.captionAddress.set("https://saved.test/");
    frame.savedFavicons.set(SavedFaviconsReference {cache});
    EXPECT_EQ(frame.favicon(), ChromeContentArtworkSource::site(cache->icon));
    // The caption address and the cache stay in place, so this shows that a live icon wins over a
    // saved one.
    frame.liveFavicon.set(ChromeContentArtworkSource::site(live));
    EXPECT_EQ(frame.favicon(), ChromeContentArtworkSource::site(live));
    // A favicon still awaited is not verified: the saved one shows meanwhile.
    frame.faviconWaiting.set(true);
    EXPECT_EQ(frame.favicon(), ChromeContentArtworkSource::site(cache->icon));
    // The frame still has a live icon, a saved one and the waiting flag. Image content overrides
    // them all with the fixed image symbol.
    frame.content.set(library::FrameContent::media(imageSource(std::nullopt)));
    EXPECT_EQ(frame.favicon(), ChromeContentArtworkSource::image());
}

TEST(WebNavigationActionTest, RawValuesAndHelp)
{
    // The raw values run from 0 to 3. The first number beyond them is refused with nullopt and not
    // turned into an invalid enumerator.
    EXPECT_EQ(webNavigationAction(0), WebNavigationAction::back);
    EXPECT_EQ(webNavigationAction(3), WebNavigationAction::stop);
    EXPECT_EQ(webNavigationAction(4), std::nullopt);
    EXPECT_EQ(help(WebNavigationAction::back), "Back");
    EXPECT_EQ(help(WebNavigationAction::forward), "Forward");
    EXPECT_EQ(help(WebNavigationAction::stop), "Stop");
    // Reload is the one help text that names its key; back and forward have shortcuts too but show
    // just their title.
    EXPECT_EQ(help(WebNavigationAction::reload), "Reload (Ctrl+R)");
}

TEST(ShortcutLabelTest, ModifiersInQtOrderAndTheKeyAsShown)
{
    struct Row {
        QKeyCombination shortcut;
        std::string label;
    };
    // The second row passes the modifiers in the reverse of the order shown, so the label's order
    // cannot come from the input. A key without modifiers gets no plus sign.
    const Row rows[] = {
        {Qt::CTRL | Qt::Key_R, "Ctrl+R"},
        {Qt::SHIFT | Qt::ALT | Qt::CTRL | Qt::META | Qt::Key_K, "Meta+Ctrl+Alt+Shift+K"},
        {Qt::CTRL | Qt::Key_Minus, "Ctrl+\u2212"},
        {Qt::CTRL | Qt::Key_BracketLeft, "Ctrl+["},
        // Every key name is upper-cased, not only letters.
        {QKeyCombination(Qt::Key_Escape), "ESC"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(displayLabel(row.shortcut), row.label);
}

} // namespace
} // namespace plenix::window
