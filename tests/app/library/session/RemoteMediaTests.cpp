// Remote media a page offers: admission, the staging file, the asset and viewer made of the
// finished file, the committed entry's installation, and the clean-up of acquisitions that end
// otherwise, over a real library in a temporary folder and a fake bridge and viewer.

#include "app/library/session/RemoteMedia.h"
#include "app/library/session/SessionMedia.h"

#include "SceneFixtures.h"

#include <fstream>

namespace plenix::library {
namespace {

using namespace testing;

// A viewer that answers inside the call: openAndWait runs its callback before it returns, and
// finishClose does the same, so the tests wait for the store and the window but not for the
// viewer.
class PreparedViewer final : public MediaRuntime {
public:
    explicit PreparedViewer(FrameTarget where)
        : m_where(where)
    {
    }
    FrameTarget target() const override { return m_where; }
    ViewerRestoration restoration() const override { return ViewerRestoration::none(); }
    void openAndWait(const std::filesystem::path& file,
        std::function<void(Expected<void, LibraryFailure>)> done) override
    {
        // The path is noted before the outcome is chosen, so it is there to check after a failed
        // opening too.
        opened = file;
        if (failure)
            done(std::unexpected(LibraryFailure {*failure}));
        else
            done({});
    }
    void close() override { ++closes; }
    void finishClose(std::function<void()> done) override { done(); }

    // When set, opening answers with this message; it has to be set before openAndWait is called.
    std::optional<std::string> failure;
    std::optional<std::filesystem::path> opened;
    int closes = 0;

private:
    FrameTarget m_where;
};

// The last part of the path becomes the title of the history entry, "a.pdf", and the whole address
// is what a committed PDF is matched by.
const std::string address = "http://127.0.0.1:8000/papers/a.pdf";
// Nine header bytes, line break included, and 200 fillers make 209, the size that candidate()
// announces by default. Change one and the other has to follow.
const std::string pdfBytes = "%PDF-1.4\n" + std::string(200, 'd');

// A regular window over a real library whose selected plenix holds one web page frame.
struct Acquisitions {
    // Declared first and so destroyed last: the pointers below lead into it, and the media object
    // was made from its window's session.
    std::unique_ptr<Opened> opened;
    PlenixLibrarySession* session = nullptr;
    FakeBridge* bridge = nullptr;
    std::shared_ptr<SessionMedia> media;
    FrameTarget target;
    // Keeps a share in each viewer the session asked for, so a test can tell that none was made or
    // compare the installed one by pointer.
    std::vector<std::shared_ptr<PreparedViewer>> viewers;
    std::optional<std::string> viewerFailure;

    explicit Acquisitions(const std::string& name)
    {
        // The library starts with one plenix, marked as selected, and one frame in it; the name
        // passed in keeps the tests' folders apart.
        opened = std::make_unique<Opened>(name, [](const std::filesystem::path& root) {
            FixtureFile file(root);
            file.plenix(plenixB, plenixPayload(plenixB, "Papers", true));
            file.frame(frame1, plenixB, framePayload(frame1, plenixB, 1, false));
        });
        EXPECT_TRUE(opened->select(plenixId(plenixB)));
        session = &opened->session();
        bridge = &opened->bridge();
        SessionMediaHost host;
        host.main = &opened->main;
        // The lambda holds this, so the object has to stay where it is. It can be neither copied,
        // because of the unique_ptr, nor moved, because it declares a destructor.
        host.makeViewer = [this](const FrameTarget& where, const FrameRecord&, const MediaSource&) {
            auto viewer = std::make_shared<PreparedViewer>(where);
            viewer->failure = viewerFailure;
            viewers.push_back(viewer);
            return viewer;
        };
        media = SessionMedia::make(opened->window->session, std::move(host));
        // The session gets a bare pointer and no share in the media object, which is why the
        // destructor has to take it back.
        session->setFrameWork(media.get());
        // The record id is fixed by the fixture but the frame target is given out on opening, so
        // the target is found by searching the held records for that id.
        for (const auto& [where, record] : heldFrames(*session).records)
            if (record.id.text() == frame1)
                target = where;
    }
    // The body runs before the members are destroyed, so the session lets go of the frame work
    // while the media object still exists.
    ~Acquisitions() { session->setFrameWork(nullptr); }

    RemoteMedia& remote() { return *media->remote(); }
    FrameNavigationState& state() { return session->navigation(target); }
    // The text a page would send. The committedPDF key is left out altogether unless a value is
    // given, so a missing mark can be told from a false one.
    static std::string candidate(const std::string& token, const std::string& kind = "pdf", std::int64_t bytes = 209,
        std::optional<bool> committedPDF = std::nullopt, const std::string& url = address)
    {
        nlohmann::json message {{"kind", "candidate"}, {"token", token}, {"bytes", bytes}, {"mediaKind", kind},
            {"original", url}, {"url", url}};
        if (committedPDF)
            message["committedPDF"] = *committedPDF;
        return message.dump();
    }
    void offer(const std::string& token, const std::string& kind = "pdf",
        std::optional<bool> committedPDF = std::nullopt, const std::string& url = address)
    {
        remote().message("candidate", candidate(token, kind, 209, committedPDF, url), target);
    }
    void say(const std::string& kind, nlohmann::json message) { remote().message(kind, message.dump(), target); }
    // Counts by prefix, so the prefix must reach far enough: "media commit" alone would also count
    // "media commitExisting".
    std::size_t sent(const std::string& prefix) const
    {
        return std::size_t(
            std::ranges::count_if(bridge->events, [&](const std::string& event) { return event.starts_with(prefix); }));
    }
    // The staging path the "accept" for the token named, once it was sent.
    std::optional<std::filesystem::path> accepted(const std::string& token)
    {
        const std::string prefix = "media accept " + std::to_string(target.frame) + " [" + token + "] [";
        for (const auto& event : bridge->events)
            if (event.starts_with(prefix))
                return event.substr(prefix.size(), event.size() - prefix.size() - 1);
        return std::nullopt;
    }
    // The page offers, the store admits, the page writes the file and reports it complete.
    std::shared_ptr<RemoteAcquisition> download(const std::string& token)
    {
        offer(token);
        EXPECT_TRUE(pumpUntil(opened->main, [&] { return accepted(token).has_value(); }));
        // The stream is a temporary that closes at the end of the statement, so the bytes are in
        // the file before the page reports it complete.
        std::ofstream(*accepted(token), std::ios::binary) << pdfBytes;
        say("acquired", {{"kind", "acquired"}, {"token", token}});
        return session->acquisitions().find(token);
    }
};

TEST(RemoteMediaTest, CandidatesBeyondTheCapacityAreDeclinedAndMalformedOnesGetNoAnswer)
{
    // Two limits are tried: two acquisitions at once, and four media owners counting acquisitions
    // and open viewers together. One acquisition with three viewers makes four and is declined;
    // with two viewers it makes three and is admitted.
    struct Row {
        const char* name;
        std::size_t registered; // acquisitions already registered
        std::size_t viewers;    // media viewers already open
        std::string message;
        bool declined;
        bool capacityText;
    };
    // Audio and the two messages without a numeric size end in silence: no decline is sent, no
    // error is shown and nothing is registered.
    const Row rows[] = {
        {"a third with two registered", 2, 0, Acquisitions::candidate("third"), true, true},
        {"four media owners", 1, 3, Acquisitions::candidate("fifth"), true, true},
        {"three owners still admit", 1, 2, Acquisitions::candidate("fourth"), false, false},
        {"audio", 0, 0, Acquisitions::candidate("audio", "audio"), false, false},
        {"no size", 0, 0, R"({"kind":"candidate","token":"t","mediaKind":"pdf","original":"a","url":"a"})", false,
            false},
        {"a size that is text", 0, 0,
            R"({"kind":"candidate","token":"t","bytes":"9","mediaKind":"pdf","original":"a","url":"a"})", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's index, found by pointer difference, gives each row a library folder of its
        // own.
        Acquisitions acquisitions(std::string("remote-admission-") + std::to_string(&row - rows));
        auto& session = *acquisitions.session;
        // These belong to frames of another first number, 99, and the viewers below to 98, so they
        // use up capacity without touching the frame that makes the offer.
        for (std::size_t i = 0; i < row.registered; ++i)
            session.acquisitions().admit("held-" + std::to_string(i),
                std::make_shared<RemoteAcquisition>("held-" + std::to_string(i), FrameTarget {99, i + 1},
                    Identity<FrameTag>(), 0, 1, MediaKind::pdf, RemoteResource {}, std::nullopt, 0));
        std::unordered_map<FrameTarget, std::shared_ptr<MediaRuntime>> open;
        for (std::size_t i = 0; i < row.viewers; ++i)
            open[FrameTarget {98, i + 1}] = std::make_shared<PreparedViewer>(FrameTarget {98, i + 1});
        session.media.set(std::move(open));
        const auto before = session.acquisitions().count();
        acquisitions.remote().message("candidate", row.message, acquisitions.target);
        // Checked without running the main loop: a decline is sent within the message call itself.
        EXPECT_EQ(acquisitions.sent("media decline"), row.declined ? 1u : 0u);
        EXPECT_EQ(acquisitions.state().error.peek(),
            row.capacityText ? std::optional(std::string(RemoteMedia::capacityText)) : std::nullopt);
        // Derived from the message text: admission needs a kind other than audio and the exact
        // text "bytes":209, which neither the missing size nor the quoted "9" contains.
        const bool admitted = !row.declined && row.message.find("\"audio\"") == std::string::npos
            && row.message.find("\"bytes\":209") != std::string::npos;
        EXPECT_EQ(session.acquisitions().count(), before + (admitted ? 1 : 0));
        EXPECT_EQ(acquisitions.state().acquiring.peek(), admitted);
        // The store's admission answers before the window goes.
        if (admitted) {
            // The token can be written out because just one row of the table, the one named
            // "fourth", is admitted.
            EXPECT_TRUE(
                pumpUntil(acquisitions.opened->main, [&] { return acquisitions.accepted("fourth").has_value(); }));
        }
        session.media.set({});
        session.acquisitions().clear();
    }
}

// The whole road in order: offer, accept with a staging path, file written, "acquired", asset and
// viewer prepared, commit sent, and the viewer installed once the history selects the committed
// entry.
TEST(RemoteMediaTest, AFinishedDownloadBecomesAnAssetWhoseViewerTheCommittedEntryInstalls)
{
    Acquisitions acquisitions("remote-road");
    auto& session = *acquisitions.session;
    acquisitions.offer("road");
    // The frame shows itself busy as soon as the offer is made, before the store has answered with
    // a staging path.
    EXPECT_TRUE(acquisitions.state().acquiring.peek());
    EXPECT_EQ(acquisitions.state().pendingToken, "road");
    ASSERT_TRUE(pumpUntil(acquisitions.opened->main, [&] { return acquisitions.accepted("road").has_value(); }));
    const auto staging = *acquisitions.accepted("road");
    EXPECT_EQ(staging.parent_path().filename(), "RemoteStaging");

    // Progress of another token changes nothing; the frame's own without a fraction is 0.
    acquisitions.say("progress", {{"kind", "progress"}, {"token", "road"}, {"fraction", 0.5}});
    EXPECT_EQ(acquisitions.state().progress.peek(), 0.5);
    acquisitions.say("progress", {{"kind", "progress"}, {"token", "other"}, {"fraction", 0.9}});
    EXPECT_EQ(acquisitions.state().progress.peek(), 0.5);
    acquisitions.say("progress", {{"kind", "progress"}, {"token", "road"}});
    EXPECT_EQ(acquisitions.state().progress.peek(), 0.0);

    std::ofstream(staging, std::ios::binary) << pdfBytes;
    acquisitions.say("acquired", {{"kind", "acquired"}, {"token", "road"}});
    // Ends in the opening bracket of the entry id, so the wait can match before the id is known
    // and the full event can be checked afterwards.
    const std::string commitPrefix = "media commit " + std::to_string(acquisitions.target.frame) + " [road] [";
    ASSERT_TRUE(pumpUntil(acquisitions.opened->main, [&] { return acquisitions.sent(commitPrefix) == 1; }))
        << session.navigation(acquisitions.target).error.peek().value_or("");
    const auto acquisition = session.acquisitions().find("road");
    // The event spells the entry id in capitals, so the id's text is raised before comparing. The
    // parameter is unsigned because toupper is undefined for negative char values.
    const std::string upper = [&] {
        std::string text = acquisition->entry.text();
        std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        return text;
    }();
    EXPECT_EQ(acquisitions.sent(commitPrefix + upper + "]"), 1u);
    ASSERT_EQ(acquisitions.viewers.size(), 1u);
    ASSERT_TRUE(acquisitions.viewers[0]->opened);
    // The viewer is given the finished file under RemoteCache and not the staging path the page
    // wrote to.
    EXPECT_EQ(acquisitions.viewers[0]->opened->parent_path().filename(), "RemoteCache");
    // The lease on the asset has passed to the viewer by the time the commit is sent, so from here
    // the viewer answers for its release.
    EXPECT_TRUE(acquisitions.viewers[0]->ownsAssetLease);
    // A copy, because complete() removes the prepared entry and its id is needed again below.
    const HistoryEntry entry = acquisitions.state().prepared.at(acquisition->entry);
    EXPECT_EQ(entry.title, "a.pdf");

    // A history selecting another entry leaves it waiting; the prepared entry installs it.
    HistoryEntry other = entry;
    // Everything but the id is equal, which shows that the prepared viewer is matched by entry id
    // and not by content.
    other.id = Identity<HistoryTag>();
    EXPECT_FALSE(acquisitions.remote().complete(acquisitions.target, other));
    // The applied history has already pointed the record at the entry's medium.
    heldFrames(session).records.at(acquisitions.target).content = entry.content;
    ASSERT_TRUE(acquisitions.remote().complete(acquisitions.target, entry));
    ASSERT_EQ(session.media.peek().count(acquisitions.target), 1u);
    // The very viewer prepared before the commit is installed; no second one is made.
    EXPECT_EQ(session.media.peek().at(acquisitions.target), acquisitions.viewers[0]);
    EXPECT_FALSE(acquisitions.state().pendingToken);
    EXPECT_FALSE(acquisitions.state().acquiring.peek());
    EXPECT_FALSE(acquisitions.state().prepared.contains(entry.id));
    EXPECT_EQ(session.acquisitions().find("road"), nullptr);
    const auto& record = heldFrames(session).records.at(acquisitions.target);
    // The save queue lists the one asset under the frame's record key, so the asset is tied to the
    // record that now needs it.
    const auto kept = session.saveQueue().durabilityAssets().find(session.recordKey(record.id.rawValue));
    ASSERT_NE(kept, session.saveQueue().durabilityAssets().end());
    EXPECT_EQ(kept->second.size(), 1u);
}

TEST(RemoteMediaTest, ACommittedPDFReplacesTheEntryShowingItsAddressAndAReloadEntryIsUsedOnce)
{
    Acquisitions acquisitions("remote-replace");
    // The entry shows the same address that offer() uses by default, which is what lets the "same"
    // candidate below replace it.
    const HistoryEntry shown {Identity<HistoryTag>(),
        heldFrames(*acquisitions.session).records.at(acquisitions.target).id, Identity<ArtifactTag>(), "A paper",
        FrameContent::webpage(address), ViewerRestoration::none(), 0, std::nullopt};
    acquisitions.state().history = FrameHistory({shown}, shown.id);

    // Another address than the selected entry's: declined without a word.
    acquisitions.offer("elsewhere", "pdf", true, "http://127.0.0.1:8000/other.pdf");
    // The mark claims that the PDF is what the selected entry shows. When the addresses differ the
    // claim fails and nothing is registered.
    EXPECT_EQ(acquisitions.sent("media decline"), 1u);
    EXPECT_FALSE(acquisitions.state().error.peek());
    EXPECT_TRUE(acquisitions.session->acquisitions().empty());

    acquisitions.offer("same", "pdf", true);
    const auto replacing = acquisitions.session->acquisitions().find("same");
    EXPECT_TRUE(replacing->replaces);
    // Replacing reuses the id of the entry on show instead of a new one, and the page is then told
    // "commitExisting" in place of "commit".
    EXPECT_EQ(replacing->entry, shown.id);
    ASSERT_TRUE(pumpUntil(acquisitions.opened->main, [&] { return acquisitions.accepted("same").has_value(); }));
    std::ofstream(*acquisitions.accepted("same"), std::ios::binary) << pdfBytes;
    acquisitions.say("acquired", {{"kind", "acquired"}, {"token", "same"}});
    ASSERT_TRUE(pumpUntil(acquisitions.opened->main, [&] { return acquisitions.sent("media commitExisting") == 1; }));

    // A set reload entry is taken even without the mark, and cleared.
    acquisitions.session->acquisitions().clear();
    acquisitions.state().reloadEntry = shown;
    acquisitions.offer("reload", "image");
    EXPECT_TRUE(acquisitions.session->acquisitions().find("reload")->replaces);
    // Cleared when the offer takes it, so a later download cannot replace the same entry by
    // accident.
    EXPECT_FALSE(acquisitions.state().reloadEntry);
}

TEST(RemoteMediaTest, AnAcquisitionThatEndsOtherwiseIsCleanedUpOnceAndLeavesNothingHeld)
{
    // "acquired" after a cancel starts nothing.
    {
        Acquisitions acquisitions("remote-cancelled");
        acquisitions.offer("late");
        ASSERT_TRUE(pumpUntil(acquisitions.opened->main, [&] { return acquisitions.accepted("late").has_value(); }));
        // Cancelling does not unregister the acquisition: it stays findable until the page reports
        // "canceled", and the "acquired" in between is ignored.
        ASSERT_TRUE(acquisitions.remote().cancel("late", false));
        acquisitions.say("acquired", {{"kind", "acquired"}, {"token", "late"}});
        EXPECT_FALSE(acquisitions.session->acquisitions().find("late")->nativeFinished);
        // The page's report ends it: the staged file is withdrawn and the frame idle again.
        acquisitions.say("canceled", {{"kind", "canceled"}, {"token", "late"}});
        ASSERT_TRUE(pumpUntil(acquisitions.opened->main, [&] { return acquisitions.session->acquisitions().empty(); }));
        EXPECT_FALSE(acquisitions.state().acquiring.peek());
        EXPECT_FALSE(std::filesystem::exists(*acquisitions.accepted("late")));
    }
    // The frame replaced while the store finished the file: lease released, "cancel", cleaned.
    {
        Acquisitions acquisitions("remote-replaced");
        const auto acquisition = acquisitions.download("moved");
        // The target stays the same but now holds another record, so only a comparison of record
        // ids can notice the change. It is made before the main loop runs again.
        heldFrames(*acquisitions.session).records.at(acquisitions.target).id = Identity<FrameTag>();
        ASSERT_TRUE(pumpUntil(acquisitions.opened->main, [&] { return acquisitions.session->acquisitions().empty(); }));
        EXPECT_EQ(acquisitions.sent("media cancel " + std::to_string(acquisitions.target.frame) + " [moved]"), 1u);
        // No viewer was made, so the frame is checked again before the asset gets one.
        EXPECT_TRUE(acquisitions.viewers.empty());
        EXPECT_EQ(acquisitions.state().error.peek(), std::string(RemoteMedia::canceledText));
        const auto asset = acquisition->ticket->asset;
        bool released = false;
        // The count is read on the store's side and answered on the main loop, so the asset is
        // captured by value. A count other than 0 leaves released false and the wait fails.
        acquisitions.session->store()->async([asset](LibraryStore& library) { return library.leaseCount(asset); },
            acquisitions.opened->main, [&](std::int64_t leases) { released = leases == 0; });
        EXPECT_TRUE(pumpUntil(acquisitions.opened->main, [&] { return released; }));
    }
    // A refused withdrawal shows the store's message and stays registered; two triggers start
    // one clean-up; maintenance cleans it once the store can; a newer token of the frame stays.
    {
        Acquisitions acquisitions("remote-refused");
        acquisitions.offer("stuck");
        ASSERT_TRUE(pumpUntil(acquisitions.opened->main, [&] { return acquisitions.accepted("stuck").has_value(); }));
        const auto staging = *acquisitions.accepted("stuck");
        // A folder with something in it where the staged file was: removing it fails.
        std::filesystem::create_directories(staging / "held");
        const auto acquisition = acquisitions.session->acquisitions().find("stuck");
        // Stands for a later offer of the same frame: the clean-up of "stuck" must compare tokens
        // before it resets the frame's state.
        acquisitions.state().pendingToken = "newer";
        acquisitions.say("canceled", {{"kind", "canceled"}, {"token", "stuck"}});
        // The second trigger comes while the clean-up started by the message is still waiting for
        // the store.
        acquisitions.remote().finishAcquisitionCleanup(acquisition);
        ASSERT_TRUE(pumpUntil(acquisitions.opened->main,
            [&] { return acquisitions.session->cleanupError.peek().has_value(); }));
        // The flag has to drop after a failure, or the retry by maintain() would take the clean-up
        // for one still running.
        EXPECT_FALSE(acquisition->cleaning);
        EXPECT_TRUE(acquisitions.session->acquisitions().find("stuck") != nullptr);
        std::filesystem::remove_all(staging);
        acquisitions.remote().maintain();
        ASSERT_TRUE(pumpUntil(acquisitions.opened->main, [&] { return acquisitions.session->acquisitions().empty(); }));
        EXPECT_EQ(acquisitions.state().pendingToken, "newer");
        // The frame stays busy, because that state now belongs to "newer" and not to the
        // acquisition just cleaned up.
        EXPECT_TRUE(acquisitions.state().acquiring.peek());
    }
}

} // namespace
} // namespace plenix::library
