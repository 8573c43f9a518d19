/*
 * Runs the commands of a window model and checks what they hand on to the bridge and session
 * doubles. A typical test prepares frames, a selection or a focus in a TestWindow, runs a command
 * and compares the logged calls in order, together with state the model keeps itself, such as the
 * explicit frame, notices and request counters. take() returns the calls logged so far and starts
 * a new list, so calling it just before a command keeps the preparation out of the comparison.
 * Targets are written {plenix, frame}, and {3, 1} appears in the log as 3:1.
 */
#include "app/window/WindowFakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace plenix::window::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds the content of a media frame. A remote one gets two different addresses, origin and
// final, so that a test can tell which of them a reload goes to; the table below expects the
// origin.
library::FrameContent media(library::MediaKind kind, bool remote)
{
    library::MediaSource source;
    source.kind = kind;
    if (remote)
        source.remote = library::RemoteResource {"https://origin.test/file", "https://final.test/file", std::nullopt};
    return library::FrameContent {library::FrameContent::Media {source}};
}

// Each row runs in a window of its own, so nothing carries over from the row before. The call
// lists are compared in full and in order, so an additional call fails a row just as a missing one
// does.
TEST(BrowserModelCommands, CommandCodeTable)
{
    struct Row {
        const char* name;
        std::uint32_t code;
        // When true, the bridge call ends in "keep" instead of "move", and the calls that make the
        // frame the explicit target are left out: cancelling the reveal, setting the active medium
        // and noting the interaction.
        bool preservingFocus;
        library::FrameContent content;
        std::function<void(TestWindow&)> setUp;
        std::vector<std::string> calls;
        // True where going back or reloading moves the focus to the frame. Stop, cancel load and
        // keep running leave it false, although their bridge calls say "move".
        bool explicitFrame;
        // Is 1 for the declined back step and the plain page reload, which go to the bridge with a
        // moving focus. It stays 0 where the session does the work, as with saved history, and
        // where the focus is kept.
        std::uint64_t activations;
    };
    const auto page = library::FrameContent::webpage("https://page.test/");
    const auto none = [](TestWindow&) {};
    // Back and forward are offered to the session first, as -1 or 1, and reach the bridge only if
    // it declines. A local image, or a remote one without a current history entry, is reloaded in
    // place through reloadImage. With an entry, remote media is navigated to its origin address
    // again and the entry is then noted for the reload. Stop cancels a running download instead of
    // going to the bridge.
    const Row rows[] =
        {
            {"back through saved history", 0, false, page, [](TestWindow& w) { w.session->traverses = true; },
                {"session.traverseHistory -1 1", "bridge.cancelPendingReveal", "session.setActiveMedia",
                    "session.noteInteraction"},
                true, 0},
            {"forward through saved history keeping focus", 1, true, page,
                [](TestWindow& w) { w.session->traverses = true; }, {"session.traverseHistory 1 1"}, false, 0},
            {"back declined by the session", 0, false, page, none,
                {"session.traverseHistory -1 1", "bridge.frameCommand 0 3:1 page 8 gen 2 move",
                    "bridge.cancelPendingReveal", "session.setActiveMedia", "session.noteInteraction"},
                true, 1},
            {"reload", 2, false, page, none,
                {"bridge.frameCommand 2 3:1 page 8 gen 2 move", "bridge.cancelPendingReveal", "session.setActiveMedia",
                    "session.noteInteraction"},
                true, 1},
            {"reload keeping focus", 2, true, page, none, {"bridge.frameCommand 2 3:1 page 8 gen 2 keep"}, false, 0},
            {"reload of a local image", 2, false, media(library::MediaKind::image, false), none,
                {"session.reloadImage 1"}, false, 0},
            {"reload of a remote image without history", 2, false, media(library::MediaKind::image, true), none,
                {"session.reloadImage 1"}, false, 0},
            {"reload of a remote image with history", 2, false, media(library::MediaKind::image, true),
                [](TestWindow& w) { w.session->currentEntry = library::HistoryIdentity {}; },
                {"bridge.cancelPendingReveal", "session.setActiveMedia", "session.noteInteraction",
                    "session.navigate https://origin.test/file 1", "session.setReloadEntry"},
                true, 0},
            {"reload of a remote video", 2, false, media(library::MediaKind::video, true),
                [](TestWindow& w) { w.session->currentEntry = library::HistoryIdentity {}; },
                {"bridge.cancelPendingReveal", "session.setActiveMedia", "session.noteInteraction",
                    "session.navigate https://origin.test/file 1", "session.setReloadEntry"},
                true, 0},
            {"stop during a download", 3, false, page, [](TestWindow& w) { w.session->isAcquiring = true; },
                {"session.cancelAcquisition 1"}, false, 0},
            {"stop", 3, false, page, none, {"bridge.frameCommand 3 3:1 page 8 gen 2 move"}, false, 0},
            {"cancel load", 4, false, page, none, {"bridge.frameCommand 4 3:1 page 8 gen 2 move"}, false, 0},
            {"keep running", 6, false, page, none, {"bridge.frameCommand 6 3:1 page 8 gen 2 move"}, false, 0},
            {"retry presentation", 8, true, page, none, {"bridge.frameCommand 8 3:1 page 8 gen 2 keep"}, false, 0},
            {"removed frame", 2, false, page,
                [](TestWindow& w) {
        // A frame marked as removed is still in the map, so the command itself has to check the
        // mark; no call may go out.
        w.model->frames().at({3, 1})->removed.set(true);
             },
                {}, false, 0},
            {"closing frame", 2, false, page,
                [](TestWindow& w) {
        // The same holds for a frame that is closing: the reload is dropped without a call.
        w.model->frames().at({3, 1})->closing.set(true);
             },
                {}, false, 0},
              };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestWindow window;
        auto frame = window.frame(1, row.content);
        // Page 8 and generation 2 come back as "page 8 gen 2" in the expected bridge calls, which
        // shows that a command names the page and generation the frame had when it was given.
        frame->state.mutate([&](BrowserState& s) { s.placement.page = PageInstanceID {8}; });
        frame->state.mutate([&](BrowserState& s) { s.generation = 2; });
        row.setUp(window);
        // Empties the log after the row's own preparation, so the next take holds the command's
        // calls alone.
        window.take();
        window.model->command(row.code, *frame, row.preservingFocus);
        EXPECT_EQ(window.take(), row.calls);
        EXPECT_EQ(window.model->explicitFrame().has_value(), row.explicitFrame);
        EXPECT_EQ(frame->activationRequest.peek(), row.activations);
    }
}

TEST(BrowserModelCommands, MenuReloadKeepsTheFocusAndDropsTheReveal)
{
    TestWindow window;
    auto frame = window.webpage(1);
    window.model->reloadFromMenu({3, 1});
    // No frame {3, 9} exists in this window, so this call must leave nothing in the log; the
    // single entry below belongs to the first.
    window.model->reloadFromMenu({3, 9});
    EXPECT_THAT(window.take(), ElementsAre("bridge.frameCommand 2 3:1 page 0 gen 0 keep"));
    EXPECT_FALSE(window.model->explicitFrame().has_value());
    EXPECT_EQ(frame->activationRequest.peek(), 0u);
}

TEST(BrowserModelCommands, ReloadOfARemoteMediumRemembersTheCurrentEntry)
{
    TestWindow window;
    auto frame = window.frame(1, media(library::MediaKind::video, true));
    const library::HistoryIdentity entry;
    window.session->currentEntry = entry;
    window.model->command(BrowserModel::commandReload, *frame, true);
    // The logged setReloadEntry call does not say which entry it was given, so the table above
    // cannot tell. Here the stored value is compared with the entry that was current before the
    // command.
    EXPECT_EQ(window.session->reloadEntry, std::optional(entry));
}

TEST(BrowserModelCommands, TypedAddressTable)
{
    struct Row {
        const char* name;
        std::string text;
        bool ready;
        LoadState load;
        bool sent;
        // Appears when the page could navigate but the text is no address. The closing row shows
        // that the page's state is checked first: "two words" is no address there either, yet no
        // notice is set.
        std::optional<std::string> notice;
    };
    const Row rows[] = {
        {"host name", "example.test", true, LoadState::loaded(), true, std::nullopt},
        {"web address", "https://a.test/", true, LoadState::loaded(), true, std::nullopt},
        {"blank", "", true, LoadState::loaded(), false, std::string(BrowserModel::addressNotice)},
        {"inner spaces", "two words", true, LoadState::loaded(), false, std::string(BrowserModel::addressNotice)},
        {"page not ready", "example.test", false, LoadState::loaded(), false, std::nullopt},
        {"page closing", "two words", true, LoadState::closing(), false, std::nullopt},
    };
    for (bool plenixMode : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (plenixMode ? " plenix" : " single"));
            TestWindow window(true, plenixMode);
            // The selected frame turns up as "3:4" at the end of the bridge call in plenix mode. A
            // single-page window sends the address without a target, even though the same
            // selection is set.
            window.model->selection.set(FrameSelection {{3, 4}, true, false, "", 1, 1});
            window.model->state.mutate([&](BrowserState& state) {
                state.ready = row.ready;
                state.load = row.load;
            });
            EXPECT_EQ(window.model->navigate(row.text), row.sent);
            EXPECT_EQ(window.model->state.peek().notice, row.notice);
            const auto calls = window.take();
            if (row.sent) {
                const std::string address = row.text.starts_with("https") ? row.text : "https://" + row.text + "/";
                EXPECT_THAT(calls, ElementsAre("bridge.navigate " + address + (plenixMode ? " 3:4" : "")));
            } else {
                EXPECT_THAT(calls, IsEmpty());
            }
        }
    }
    TestWindow window;
    window.model->state.mutate([](BrowserState& state) { state.ready = true; });
    // A target passed in goes to the bridge as it is, although this window has no selection set
    // and no frame 9 was added to it.
    EXPECT_TRUE(window.model->navigate("example.test", FrameTarget {3, 9}));
    EXPECT_THAT(window.take(), ElementsAre("bridge.navigate https://example.test/ 3:9"));
}

TEST(BrowserModelCommands, TypedAddressInTheLifecycleDemonstrationNeedsNoReadyPage)
{
    TestWindow window(false, false);
    // The ready flag is left alone here. The demonstration flag is enough for the address to be
    // accepted, where the table above refuses one for a page that is not ready.
    window.bridge->demo = true;
    EXPECT_TRUE(window.model->navigate("example.test"));
}

TEST(BrowserModelCommands, AddressToCopy)
{
    struct Row {
        const char* name;
        std::function<void(TestWindow&)> change;
        bool copies;
    };
    // The later rows break one condition each: the frame's plenix must be the one shown, and its
    // record must exist, not be archived and still belong to the window's plenix.
    const Row rows[] =
        {
            {"saved webpage", [](TestWindow&) {}, true},
            {"another plenix shown", [](TestWindow& w) { w.model->activePlenix.set(4); }, false},
            {"archived record",
                [](TestWindow& w) {
        w.session->records.at({3, 1}).archivedAt = library::Date {};
             },
                false},
            {"record of another plenix",
                [](TestWindow& w) {
        w.session->records.at({3, 1}).plenix = library::PlenixIdentity {};
             },
                false},
              {"no record",
                  [](TestWindow& w) {
        w.session->records.erase({3, 1});
               },
                  false},
        };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestWindow window;
        window.webpage(1, "https://copy.test/");
        // Has to follow the creation of the frame: two of the changes reach its record through
        // at(), which throws if the key is missing.
        row.change(window);
        EXPECT_EQ(window.model->copyAddress({3, 1}).has_value(), row.copies);
        if (row.copies) {
            EXPECT_EQ(*window.model->copyAddress({3, 1}), "https://copy.test/");
        }
    }
}

TEST(BrowserModelCommands, CopyShortcutPrefersFocusThenTheHoveredHeader)
{
    TestWindow window;
    auto selected = window.webpage(1, "https://selected.test/");
    auto hovered = window.webpage(2, "https://hovered.test/");
    window.model->selection.set(FrameSelection {{3, 1}, true, false, "", 1, 1});
    EXPECT_EQ(window.model->copyURLShortcutTarget(), std::optional(FrameTarget {3, 1}));
    window.model->hoveredHeader.set(FrameTarget {3, 2});
    // The selection still points at {3, 1}, so this shows that a hovered header outranks it.
    // Focusing the first page below brings {3, 1} back over the hover.
    EXPECT_EQ(window.model->copyURLShortcutTarget(), std::optional(FrameTarget {3, 2}));
    window.model->focusedWebpage.set(selected);
    EXPECT_EQ(window.model->copyURLShortcutTarget(), std::optional(FrameTarget {3, 1}));
    auto blank = window.webpage(3, "about:blank");
    window.model->focusedWebpage.set(blank);
    // A focused blank page has no address to copy. The answer is then nothing at all, not the
    // hovered or the selected frame, although both are still set.
    EXPECT_EQ(window.model->copyURLShortcutTarget(), std::nullopt);
}

TEST(BrowserModelCommands, LocationToEdit)
{
    TestWindow window;
    window.webpage(1, "https://edit.test/");
    const auto location = window.model->location({3, 1});
    ASSERT_TRUE(location.has_value());
    EXPECT_EQ(location->address, "https://edit.test/");
    EXPECT_EQ(location->frame, window.session->records.at({3, 1}).id);
    EXPECT_EQ(location->plenix, window.plenix);
    window.frame(2, media(library::MediaKind::video, false));
    // A media frame has no address to edit, so it gives no location even though it exists in the
    // session.
    EXPECT_FALSE(window.model->location({3, 2}).has_value());

    // Without a session there is no record to supply the frame and plenix identities, so a frame
    // that the bridge knows still has no location.
    TestWindow withoutSession(false, false);
    withoutSession.bridge->addFrame({1, 1});
    withoutSession.model->presentation({1, 1});
    EXPECT_FALSE(withoutSession.model->location({1, 1}).has_value());
}

TEST(BrowserModelCommands, RenameAndResizeRefreshThePresentation)
{
    TestWindow window;
    auto frame = window.webpage(1);
    window.model->renameFrame("Notes", {3, 1});
    window.model->resizeFrame(640, 480, {3, 1});
    // The test sends no change from the bridge, so the commands have to refresh the presentation
    // themselves for the new name and width to show here.
    EXPECT_EQ(frame->name.peek(), "Notes");
    EXPECT_EQ(frame->width.peek(), 640);
    // The resize entry does not include the size, which is why the width is also checked on the
    // frame.
    EXPECT_THAT(window.take(), ElementsAre("bridge.renameFrame 3:1 Notes", "bridge.resizeFrame 3:1"));
}

TEST(BrowserModelCommands, ReleaseGoesToTheFrameAsItWasWhenAsked)
{
    TestWindow window;
    auto frame = window.webpage(1);
    frame->state.mutate([&](BrowserState& s) { s.placement.page = PageInstanceID {8}; });
    frame->state.mutate([&](BrowserState& s) { s.generation = 2; });
    // No release has been asked for yet, so in a window with frames this does nothing.
    window.model->releasePage();
    EXPECT_THAT(window.take(), IsEmpty());

    window.model->requestRelease(*frame);
    EXPECT_TRUE(window.model->showsReleaseConfirmation.peek());
    // Moves the frame on between the question and the answer. The command below still says
    // generation 2, so confirming releases what was asked about and not whatever the frame has
    // loaded since.
    frame->state.mutate([&](BrowserState& s) { s.generation = 3; });
    window.model->releasePage();
    EXPECT_THAT(window.take(), ElementsAre("bridge.frameCommand 5 3:1 page 8 gen 2 keep"));
    EXPECT_FALSE(window.model->releaseTarget().has_value());

    window.model->requestRelease(*frame);
    // If the frame goes away before the answer, nothing is sent and the request is dropped, so it
    // cannot apply to a later frame.
    frame->removed.set(true);
    window.model->releasePage();
    EXPECT_THAT(window.take(), IsEmpty());
    EXPECT_FALSE(window.model->releaseTarget().has_value());

    // A single-page window has no frame to choose, so the release goes to the bridge at once,
    // without a request before it.
    TestWindow single(false, false);
    single.model->releasePage();
    EXPECT_THAT(single.take(), ElementsAre("bridge.releasePage"));
}

TEST(BrowserModelCommands, RecoverableFrameAndRetry)
{
    TestWindow window;
    auto first = window.webpage(1);
    auto second = window.webpage(2);
    native::BrowserFrameAnchor one;
    one.plenixID = 3;
    one.frameID = 1;
    one.bounds = QRectF(0, 0, 400, 300);
    native::BrowserFrameAnchor two = one;
    two.frameID = 2;
    // Both frames now have a place in the window, but neither has failed, so there is nothing to
    // recover.
    window.bridge->anchorsChanged({one, two});
    EXPECT_EQ(window.model->recoverableFrame(), nullptr);
    // The session's navigation state is the one the frame shows.
    window.session->navigationState({3, 2})->error.set("Couldn’t download the file.");
    EXPECT_EQ(window.model->recoverableFrame(), second);
    // The state is copied, changed and set as a whole. With both frames failing and none selected
    // or focused, the first is chosen; the selection made next tips it to the second.
    auto failed = first->state.peek();
    failed.load = LoadState::failed("offline");
    first->state.set(failed);
    EXPECT_EQ(window.model->recoverableFrame(), first);
    window.model->selection.set(FrameSelection {{3, 2}, true, false, "", 1, 1});
    EXPECT_EQ(window.model->recoverableFrame(), second);
    // A focused frame without a failure hides the others'.
    window.model->focusedWebpage.set(window.webpage(4));
    EXPECT_EQ(window.model->recoverableFrame(), nullptr);
    // A focused frame that has failed is chosen over the selected one, though the second is still
    // selected and failing too.
    window.model->focusedWebpage.set(first);
    EXPECT_EQ(window.model->recoverableFrame(), first);
    window.model->focusedWebpage.set(nullptr);

    window.take();
    // The frame is selected before the reload goes out and activated after the explicit target's
    // three calls, and the order is part of what is checked.
    window.model->retry(*first);
    EXPECT_THAT(window.take(),
        ElementsAre("bridge.selectFrame 3:1", "bridge.frameCommand 2 3:1 page 0 gen 0 move",
            "bridge.cancelPendingReveal", "session.setActiveMedia", "session.noteInteraction",
            "bridge.activateFrame 3:1"));
    // The frame belongs to plenix 3. With another one shown the retry is dropped, since it would
    // otherwise select a frame that is not in view.
    window.model->activePlenix.set(4);
    window.model->retry(*first);
    EXPECT_THAT(window.take(), IsEmpty());
}

TEST(BrowserModelCommands, AddressFocus)
{
    TestWindow single(false, false);
    single.model->focusAddress();
    // Focusing is a request counter that goes up by one, so a repeated request is a change too,
    // which a flag already set to true would not be.
    EXPECT_EQ(single.model->addressFocusRequest.peek(), 1u);

    TestWindow window;
    window.model->focusAddress();
    // With no frame selected there is no address field to focus, and the request becomes a focus
    // on the plenix itself.
    EXPECT_THAT(window.take(), ElementsAre("bridge.focusPlenix"));

    auto frame = window.webpage(1);
    window.model->selection.set(FrameSelection {{3, 1}, true, false, "", 1, 1});
    native::BrowserFrameAnchor mounted;
    mounted.plenixID = 3;
    mounted.frameID = 1;
    mounted.bounds = QRectF(0, 0, 400, 300);
    // The frame is mounted but not exposed. The request still goes to it, and it also becomes the
    // headers' context.
    mounted.exposed = false;
    window.bridge->anchorsChanged({mounted});
    window.take();
    window.model->focusAddress();
    EXPECT_EQ(frame->focusRequest.peek(), 1u);
    EXPECT_EQ(window.model->headers.context.peek(), frame);

    // Once exposed, the frame no longer serves as the headers' context, which goes back to null,
    // while its request counter rises to 2 as before.
    mounted.exposed = true;
    window.bridge->anchorsChanged({mounted});
    window.model->focusAddress();
    EXPECT_EQ(frame->focusRequest.peek(), 2u);
    EXPECT_EQ(window.model->headers.context.peek(), nullptr);
}

TEST(BrowserModelCommands, ExplicitTargetAndBrowsingFrame)
{
    TestWindow window;
    auto first = window.webpage(1);
    auto second = window.webpage(2);
    window.model->selection.set(FrameSelection {{3, 1}, true, false, "", 1, 1});
    EXPECT_EQ(window.model->browsingFrame(), first);
    // Puts the second frame ahead of the selected first one. Its three calls are the same ones the
    // command table expects when a command moves the focus.
    window.model->explicitTarget(*second);
    EXPECT_THAT(window.take(),
        ElementsAre("bridge.cancelPendingReveal", "session.setActiveMedia", "session.noteInteraction"));
    EXPECT_EQ(window.model->browsingFrame(), second);
    // A removed frame stops counting as the explicit target, and the choice falls back to the
    // selection.
    second->removed.set(true);
    EXPECT_EQ(window.model->browsingFrame(), first);
    // A focused page comes before the selection, which still names the first frame.
    window.model->focusedWebpage.set(second);
    EXPECT_EQ(window.model->browsingFrame(), second);
}

} // namespace
} // namespace plenix::window::testing
