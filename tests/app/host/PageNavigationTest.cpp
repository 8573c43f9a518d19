// The page adapter's navigation, history snapshots, PDF keeping and site icons, over SDK pages of
// the recording framework.

#include "app/host/PlenixChromiumPage.h"
#include "app/commandbar/WebAddress.h"
#include "app/library/records/SiteIcons.h"
#include "sdk/core/ClientFixture.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AdapterFixture.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plenix::host {
namespace {

using qvk_fake::Export;
using Kind = native::BrowserEventKind;
using Bytes = std::vector<std::uint8_t>;
using json = nlohmann::json;

// The addresses made by historyDocument end in an index, so after commit(a) such a document names
// another page. Tests that need a published snapshot for this address write the history entry by
// hand.
constexpr const char* a = "http://a.test/";

// The image is encoded in memory, so the tests need no files. The outcome of save is not examined
// here: a format that Qt cannot write would give back an empty vector, which decodeFavicon treats
// as no picture.
Bytes png(const QImage& image, const char* format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(bytes.begin(), bytes.end());
}

// ARGB32 holds colour and alpha unmultiplied, so QColor(0, 0, 255, 128) reaches the PNG with its
// blue still at 255. The premultiplied values expected by the translucent check therefore come
// from the decoder and not from this helper.
QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A history document of the engine: `count` entries http://a.test/<i>, ids i + 1.
std::string historyDocument(int count, int current)
{
    // Starting from an explicit array keeps "entries" a JSON array when count is 0. A default json
    // value would be written as null.
    json entries = json::array();
    for (int i = 0; i < count; ++i)
        entries.push_back({{"id", i + 1}, {"url", "http://a.test/" + std::to_string(i)},
            {"title", "T" + std::to_string(i)}, {"canNavigate", true}});
    return json {{"schemaVersion", 1}, {"currentIndex", current}, {"entries", entries}}.dump();
}

// The engine's reader of a document these tests never read.
const ChromiumPDFSource::Read noRead = [](std::uint32_t, std::uint32_t, ChromiumPDFSource::Completion) {};

// Writes the calls it receives into the fixture's offerTrace instead of keeping a list of its own.
// Creation, offering and the final command thus stand in one sequence, and the order between them
// can be compared as one vector.
struct FakeOffer final : ChromiumOriginalPDF {
    FakeOffer(std::string token, std::vector<std::string>& trace)
        : ChromiumOriginalPDF(std::move(token))
        , m_trace(trace)
    {
    }
    void offer() override { m_trace.push_back("offer"); }
    void accept(const std::string& path) override { m_trace.push_back("accept " + path); }
    void cancel() override { m_trace.push_back("cancel"); }
    std::vector<std::string>& m_trace;
};

// Tests act as the engine through send, commit and answerHistory, and read the adapter's side from
// events and its getters. Nothing runs on the two manual queues until a helper drains them, so a
// test can stop between an engine answer and its effect.
class PageNavigation : public testing::AdapterFixture {
public:
    void SetUp() override
    {
        // The base has to run first, because the page handed to the adapter below comes from it.
        AdapterFixture::SetUp();
        PlenixPageParts parts;
        parts.captures = std::make_shared<ChromiumPreviewCaptures>();
        parts.decodeQueue = &decodes;
        parts.mainQueue = &mainQueue;
        // The factory keeps what the adapter hands to an offer: the token, which commands must
        // name again, and the message callback, which a test calls to speak as the offer. "made"
        // is traced here and "offer" by the object, so a trace of both shows that the offer was
        // created and then sent out.
        parts.makeOriginalPDF = [this](std::string token, std::string original,
                                    std::shared_ptr<const ChromiumPDFSource> source, PDFMessage message) {
            offerTrace.push_back("made " + original + " " + std::to_string(source->length()));
            madeEmit = std::move(message);
            auto offer = std::make_shared<FakeOffer>(token, offerTrace);
            offerToken = token;
            return offer;
        };
        adapter = PlenixChromiumPage::create(page, parts, false, nullptr);
        native::EmbeddedPageCallbacks callbacks;
        // Events are kept as pairs of kind and text in the order of arrival, so a test can compare
        // the whole list and thereby also prove that nothing else was sent.
        callbacks.event = [this](std::int64_t kind, const std::string& value) {
            events.emplace_back(static_cast<Kind>(kind), value);
        };
        adapter->bindPage(7, false, std::move(callbacks));
    }
    // Reports one page state. A missing icon stays a null pointer with size 0, and `resolved` sets
    // the flags of both icons together. The record only points into the arguments, which live
    // until the callback has returned.
    void send(const std::string& url, const std::optional<Bytes>& favicon = std::nullopt,
        const std::optional<Bytes>& bookmark = std::nullopt, std::uint64_t selection = 0, bool resolved = false)
    {
        QVKPageStateV5 record {};
        record.struct_size = sizeof record;
        record.url_utf8 = url.c_str();
        record.title_utf8 = "A";
        record.document_ready = 1;
        record.primary_dom_ready = 1;
        record.renderer_termination_status = -1;
        if (favicon) {
            record.favicon_png = favicon->data();
            record.favicon_png_size = favicon->size();
        }
        if (bookmark) {
            record.bookmark_icon_png = bookmark->data();
            record.bookmark_icon_png_size = bookmark->size();
        }
        record.site_icon_selection = selection;
        record.page_icon_resolved = resolved;
        record.bookmark_icon_resolved = resolved;
        client.page_state_changed(client.user_data, page->handle(), &record);
    }
    // A new document makes the adapter read the history. A test that goes on to answer reads must
    // answer this one too, or the next answerHistory would serve it in place of the intended read.
    void commit(const std::string& url)
    {
        client.page_primary_main_frame_committed(client.user_data, page->handle(), url.c_str());
    }
    // Answers the oldest unanswered history read.
    void answerHistory(const std::string& document)
    {
        auto& reads = qvk_fake::slot<Export::QVKPageCopyNavigationHistoryJSON>().calls;
        // An ASSERT inside a helper leaves only the helper, not the test. With no open read the
        // failure is recorded and the calling test carries on to its own checks.
        ASSERT_LT(answered, reads.size());
        const auto& call = reads[answered++];
        // The recorded call holds the engine's user data at 1 and its completion at 2. The closing
        // null is the error text, so this helper gives successful answers only.
        std::get<2>(call)(std::get<1>(call), reinterpret_cast<const std::uint8_t*>(document.data()),
            std::ptrdiff_t(document.size()), nullptr);
        // Work that the answer posted to the main queue has to run before the caller looks at
        // events.
        mainQueue.runUntilIdle();
    }
    // Counts the reads that were started, answered or not. Comparing the count before and after a
    // step shows whether the adapter asked again.
    std::size_t historyReads() const { return qvk_fake::slot<Export::QVKPageCopyNavigationHistoryJSON>().calls.size(); }
    // Collects the JSON of every page message, not just the histories: a PDF candidate or a
    // cancelled traversal would appear here too. Tests clear events first, so that a size of 1
    // means one message since then.
    std::vector<json> snapshots() const
    {
        std::vector<json> out;
        for (const auto& [kind, value] : events) {
            if (kind == Kind::pageMessage)
                out.push_back(json::parse(value));
        }
        return out;
    }
    std::vector<Kind> kinds() const
    {
        std::vector<Kind> out;
        for (const auto& event : events)
            out.push_back(event.first);
        return out;
    }
    // Runs the icon decodes and their results.
    void decode()
    {
        // Plus evaluates both sides, so both queues get a turn in each pass. If a decode posts its
        // result after the main queue had its turn, the sum is still above 0 and another pass
        // delivers it. The loop ends once neither queue had work.
        while (decodes.runUntilIdle() + mainQueue.runUntilIdle() > 0) { }
    }

    // Separate from mainQueue, so that a test can finish a decode and still hold back its result.
    platform::ManualExecutor decodes;
    std::vector<std::pair<Kind, std::string>> events;
    std::vector<std::string> offerTrace;
    // The callback of the latest offer. It is empty until the adapter has made one.
    PDFMessage madeEmit;
    std::string offerToken;
    // Index of the next read to answer. After two answers it is 2, and the third recorded read is
    // served next.
    std::size_t answered = 0;
};

// ------------------------------------------------------------------------------ addresses

TEST_F(PageNavigation, AddressesLoadInTheFormThatWasChecked)
{
    // The last two fields describe what follows an accepted address. For a refused one the loop
    // moves on before `awaiting` is read.
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> loaded; // none: refused
        bool awaiting;
    };
    const std::vector<Case> cases = {
        {"a web address", "http://a.test/x", "http://a.test/x", true},
        {"an upper-case scheme is cleaned", "HTTPS://a.test/x", "https://a.test/x", true},
        {"the blank page loads as it is", "about:blank", "about:blank", false},
        {"another scheme is refused", "ftp://a.test/", std::nullopt, false},
        {"no address at all", "not an address", std::nullopt, false},
        {"a scheme without a host", "http://", std::nullopt, false},
    };
    auto& loads = qvk_fake::slot<Export::QVKPageLoadURL>().calls;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh page and adapter for each case, because the blank-commit rule concerns the first
        // address an adapter loads. A reused adapter would already have had its first load.
        page = makePage(*context);
        adapter = PlenixChromiumPage::create(page, {}, false, nullptr);
        native::EmbeddedPageCallbacks callbacks;
        callbacks.event = [this](std::int64_t kind, const std::string& value) {
            events.emplace_back(static_cast<Kind>(kind), value);
        };
        adapter->bindPage(1, false, std::move(callbacks));
        // Both lists outlive a case. Emptying them after the binding leaves only what loadAddress
        // causes, so one load stays a count of 1 in later cases.
        events.clear();
        loads.clear();
        adapter->loadAddress(c.text);
        if (!c.loaded) {
            EXPECT_TRUE(loads.empty());
            EXPECT_EQ(events,
                (std::vector<std::pair<Kind, std::string>> {
                    {Kind::loadFailed, "Plenix could not open this page address."}}));
            continue;
        }
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(std::get<1>(loads[0]), c.loaded);
        EXPECT_TRUE(events.empty());
        // While the first web address loads, a blank commit is not its document.
        commit("about:blank");
        // For a web address the blank commit must stay silent, so events is empty and `awaiting`
        // is true. When about:blank itself was asked for, the same commit is the wanted document
        // and has to be reported.
        EXPECT_EQ(events.empty(), c.awaiting);
    }
}

TEST(WebAddress, NormalisedForms)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"a.test", "https://a.test"},
        {"a.test:8080/x?y#z", "https://a.test:8080/x?y#z"},
        {"HTTP://A.test/Path", "http://A.test/Path"},
        {"\n  http://a.test/ \t", "http://a.test/"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"http://a .test/", std::nullopt},
        // The user information is never kept: a login typed into an address is not stored.
        {"mailto:someone@a.test", "https://a.test"},
        {"file:///etc/passwd", std::nullopt},
        {"javascript://a.test/%0Aalert(1)", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(commandbar::WebAddress::normalized(text), expected) << text;
}

// ------------------------------------------------------------------------------ history

TEST_F(PageNavigation, HistorySnapshotsPublishAWindowAroundTheCurrentEntry)
{
    // `first` is the zero-based place in the engine's list where the published window begins, and
    // `currentIndex` counts from there. The ids start at 1, so a window from 172 opens with id
    // 173.
    struct Case {
        int count;
        int current;
        int first;
        int size;
        int currentIndex;
    };
    // The window holds at most 128 entries. With 300 entries at 250 it begins at 172, since 172 +
    // 128 reaches the end, and the current entry lands at 250 - 172 = 78. At 10 it cannot begin
    // before 0, so the index stays 10. A list of exactly 128 is published whole.
    const std::vector<Case> cases = {
        {300, 250, 172, 128, 78},
        {300, 10, 0, 128, 10},
        {300, 299, 172, 128, 127},
        {3, 1, 0, 3, 1},
        {128, 127, 0, 128, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " entries at " + std::to_string(c.current));
        // The committed address has to equal the current entry's address, otherwise the adapter
        // drops the answer as foreign and no snapshot appears.
        const std::string address = "http://a.test/" + std::to_string(c.current);
        events.clear();
        commit(address);
        answerHistory(historyDocument(c.count, c.current));
        const auto published = snapshots();
        ASSERT_EQ(published.size(), 1u);
        const json& snapshot = published[0];
        EXPECT_EQ(snapshot["kind"], "webHistory");
        ASSERT_EQ(snapshot["entries"].size(), std::size_t(c.size));
        EXPECT_EQ(snapshot["entries"][0]["id"], c.first + 1);
        EXPECT_EQ(snapshot["entries"][0]["url"], "http://a.test/" + std::to_string(c.first));
        EXPECT_EQ(snapshot["entries"][0]["title"], "T" + std::to_string(c.first));
        EXPECT_EQ(snapshot["currentIndex"], c.currentIndex);
        EXPECT_FALSE(snapshot.contains("initialAddress")) << "nothing was loaded through the adapter";
        EXPECT_FALSE(snapshot.contains("reloadable")) << "the page's activity is not known";
    }

    // Visits go to published entries only; a refused one is a window notice.
    auto& visits = qvk_fake::slot<Export::QVKPageGoToHistoryEntry>();
    // The last case left ids 1 to 128 published. Id 3 reaches the engine, while 4000 is dropped
    // without a call or a notice. With the result at 0 the engine itself refuses id 2, and only
    // that refusal produces the notice checked below.
    visits.result = 1;
    events.clear();
    adapter->visitHistoryEntry(3);
    adapter->visitHistoryEntry(4000);
    ASSERT_EQ(visits.calls.size(), 1u);
    EXPECT_EQ(std::get<1>(visits.calls[0]), 3);
    visits.result = 0;
    adapter->visitHistoryEntry(2);
    EXPECT_EQ(events,
        (std::vector<std::pair<Kind, std::string>> {
            {Kind::windowNotice, "This navigation history entry is no longer available."}}));
}

// Follows three reads in a row: one overtaken by a newer commit, one whose current entry is
// another page, and one that fits. Only the third may publish, so a wrong history never reaches
// the bridge in between.
TEST_F(PageNavigation, AStaleHistoryIsReadAgainAndAForeignOneIsDropped)
{
    commit(a);
    ASSERT_EQ(historyReads(), 1u);
    // The page navigates within its document while the read runs: the answer is stale.
    client.page_same_document_committed(client.user_data, page->handle(), "http://a.test/#b", 2);
    EXPECT_EQ(historyReads(), 1u) << "one read at a time";
    // This answer only ends the running read. The commit that came in meanwhile has been
    // remembered, and the repeat read starts now and not earlier.
    answerHistory(historyDocument(2, 0));
    EXPECT_EQ(historyReads(), 2u) << "read again for the newer history";
    EXPECT_TRUE(snapshots().empty());

    // The current entry is not the committed document: nothing is published.
    answerHistory(json {{"schemaVersion", 1}, {"currentIndex", 0},
        {"entries",
            json::array({{{"id", 1}, {"url", "http://elsewhere.test/"}, {"title", ""}, {"canNavigate", true}}})}}
                      .dump());
    EXPECT_TRUE(snapshots().empty());

    // The next commit reads again and publishes, with the page's reload answer.
    qvk_fake::slot<Export::QVKPlenixPageInspect>().result = QVKPlenixPageStatus {0, 1, 0, 1, 0, 0};
    // Loading through the adapter is what gives the snapshot its initialAddress. The commits
    // before it came from the engine alone.
    adapter->loadAddress("http://a.test/c");
    commit("http://a.test/c");
    answerHistory(json {{"schemaVersion", 1}, {"currentIndex", 0},
        {"entries", json::array({{{"id", 5}, {"url", "http://a.test/c"}, {"title", "C"}, {"canNavigate", true}}})}}
                      .dump());
    const auto published = snapshots();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0]["initialAddress"], "http://a.test/c");
    // A definite false differs from the missing key in the window test: there no page status was
    // known, here the inspect result set above supplies one.
    EXPECT_EQ(published[0]["reloadable"], false);
}

// The message is compared as raw text, so spacing and key order count as well as content. It is
// sent although no navigation is under way, and the engine is still told to stop once.
TEST_F(PageNavigation, StopSendsTheTraversalNoticeOfThirtyOneCharacters)
{
    adapter->stop();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, Kind::pageMessage);
    EXPECT_EQ(events[0].second, R"({"kind":"webTraversalCanceled"})");
    EXPECT_EQ(events[0].second.size(), 31u);
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPageStop>(), 1u);
}

// ------------------------------------------------------------------------------ leaving

struct LeaveQuestion final : ChromiumJavaScriptDialogRequest {
    explicit LeaveQuestion(PagePointer asking)
        : asking(std::move(asking))
    {
    }
    PagePointer page() const override { return asking; }
    Kind kind() const override { return Kind::beforeUnload; }
    // A leave question carries no text to return, so the argument is ignored and only the choice
    // is recorded.
    bool accept(const std::optional<std::string>&) override
    {
        answer = "left";
        return true;
    }
    bool cancel() override
    {
        answer = "stayed";
        return true;
    }
    PagePointer asking;
    // Stays empty as long as neither accept nor cancel was called. The withdrawn case relies on
    // this to show that the adapter gave no answer to a question the engine had taken back.
    std::string answer;
};

// Staying cancels the traversal that raised the question, so the bridge gets the notice. A
// withdrawn question sends the notice too and also calls cancelLeave, since the confirmation is
// still open. With no confirmation bound the adapter stays on its own and sends nothing.
TEST_F(PageNavigation, ALeaveQuestionIsAnsweredByTheBridgesConfirmation)
{
    struct Case {
        const char* name;
        bool confirmation;
        std::optional<bool> reply; // none: the engine withdraws the question instead
        std::string answer;
        bool traversalCanceled;
        bool leaveCancelled;
    };
    const std::vector<Case> cases = {
        {"left", true, true, "left", false, false},
        {"stayed", true, false, "stayed", true, false},
        {"withdrawn by the engine", true, std::nullopt, "", true, true},
        {"no confirmation bound", false, std::nullopt, "stayed", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::function<void(bool)> decide;
        bool leaveCancelled = false;
        native::EmbeddedPageCallbacks callbacks;
        callbacks.event = [this](std::int64_t kind, const std::string& value) {
            events.emplace_back(static_cast<Kind>(kind), value);
        };
        if (c.confirmation)
            callbacks.confirmLeave = [&decide](std::function<void(bool)> reply) { decide = std::move(reply); };
        callbacks.cancelLeave = [&leaveCancelled] { leaveCancelled = true; };
        // The callbacks refer to variables of this one case, so the adapter is bound anew each
        // time. Events are cleared afterwards to leave only what the question causes.
        adapter->bindPage(7, false, std::move(callbacks));
        events.clear();
        auto question = std::make_shared<LeaveQuestion>(page);
        adapter->confirm(question);
        if (c.reply) {
            // confirm must have handed over the reply function before it returned, because no
            // queue is run in between.
            ASSERT_TRUE(decide);
            decide(*c.reply);
        } else if (c.confirmation) {
            // The adapter installs onCancel on the question during confirm. Calling it plays the
            // engine withdrawing the question.
            ASSERT_TRUE(question->onCancel);
            question->onCancel();
        }
        EXPECT_EQ(question->answer, c.answer);
        using Events = std::vector<std::pair<Kind, std::string>>;
        const Events notice {{Kind::pageMessage, R"({"kind":"webTraversalCanceled"})"}};
        EXPECT_EQ(events, (c.traversalCanceled ? notice : Events {}));
        EXPECT_EQ(leaveCancelled, c.leaveCancelled);
    }
}

// ------------------------------------------------------------------------------ PDF keeping

TEST_F(PageNavigation, PDFCommandsAreRelayedByToken)
{
    struct Case {
        const char* name;
        std::string command;
        bool rightToken;
        std::string token; // used when not the right one
        std::vector<std::string> trace;
        bool offerKept;
    };
    // Accepting passes the path on and keeps the offer. Cancel takes the right token or an empty
    // one, while a different token is ignored. Decline drops the offer without calling it, so its
    // trace is empty just as for an unknown command; only offerKept tells the two apart.
    const std::vector<Case> cases = {
        {"accept", "accept", true, "", {"accept /tmp/a.pdf"}, true},
        {"accept with a wrong token", "accept", false, "other", {}, true},
        {"cancel", "cancel", true, "", {"cancel"}, false},
        {"cancel with an empty token", "cancel", false, "", {"cancel"}, false},
        {"cancel with a wrong token", "cancel", false, "other", {}, true},
        {"decline", "decline", true, "", {}, false},
        {"an unknown command", "print", true, "", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        commit(a);
        // The entry has the committed address, so this history is accepted before the PDF is
        // reported. That order lets the offer go out inside loadedPDF.
        answerHistory(json {{"schemaVersion", 1}, {"currentIndex", 0},
            {"entries", json::array({{{"id", 1}, {"url", a}, {"title", "A"}, {"canNavigate", true}}})}}
                          .dump());
        offerTrace.clear();
        adapter->clip()->loadedPDF(a, "http://a.test/original.pdf", 1234, noRead);
        ASSERT_EQ(offerTrace, (std::vector<std::string> {"made http://a.test/original.pdf 1234", "offer"}))
            << "the history already shows the document, so the offer goes out at once";
        offerTrace.clear();
        adapter->originalPDFCommand(c.command, c.rightToken ? offerToken : c.token, "/tmp/a.pdf");
        EXPECT_EQ(offerTrace, c.trace);
        offerTrace.clear();
        // A kept offer is cancelled by the next document.
        commit("http://a.test/next");
        // The next commit reveals whether the adapter still held the offer: a kept one traces
        // "cancel", a dropped one traces nothing.
        EXPECT_EQ(offerTrace, c.offerKept ? std::vector<std::string> {"cancel"} : std::vector<std::string> {});
        // Uses up the read started by the second commit, so that the next case's answer meets its
        // own read.
        answerHistory(historyDocument(1, 0));
    }
}

TEST_F(PageNavigation, ACommittedPDFIsPublishedWithTheHistory)
{
    commit(a);
    const std::string history = json {{"schemaVersion", 1}, {"currentIndex", 0},
        {"entries", json::array({{{"id", 1}, {"url", a}, {"title", "A"}, {"canNavigate", true}}})}}
                                    .dump();
    answerHistory(history);
    adapter->clip()->loadedPDF(a, a, 10, noRead);
    ASSERT_TRUE(madeEmit);
    events.clear();
    // The adapter folds the message name into the fields as "kind" and forwards the result as one
    // page message.
    madeEmit("candidate", json {{"token", "T"}, {"length", 10}});
    ASSERT_EQ(snapshots().size(), 1u);
    EXPECT_EQ(snapshots()[0], (json {{"kind", "candidate"}, {"token", "T"}, {"length", 10}}));
    events.clear();
    // The path arrives with a repeated webHistory message. No further engine read is answered
    // here, so the adapter builds it from the history it already holds.
    adapter->originalPDFCommand("commit", offerToken, "/kept/a.pdf");
    ASSERT_EQ(snapshots().size(), 1u);
    EXPECT_EQ(snapshots()[0]["kind"], "webHistory");
    EXPECT_EQ(snapshots()[0]["acquiredPDF"], "/kept/a.pdf");
}

// ------------------------------------------------------------------------------ site icons

TEST(FaviconDecode, RastersFollowTheIconFormat)
{
    struct Case {
        const char* name;
        Bytes data;
        int width; // 0: none
        int height;
    };
    // A PNG of exactly 1,048,576 bytes: a small picture followed by bytes the decoder ignores.
    Bytes exact = png(filled(4, 4, Qt::red));
    exact.resize(1'048'576, 0);
    Bytes over = exact;
    over.push_back(0);
    // 512 by 256 shrinks by a factor of 4 to 128 by 64, keeping its shape. The size limit applies
    // to the encoded bytes: 1,048,576 are accepted and one more is refused, although the picture
    // inside is only 4 by 4.
    const std::vector<Case> cases = {
        {"small", png(filled(16, 8, Qt::red)), 16, 8},
        {"large pictures are scaled to 128", png(filled(512, 256, Qt::red)), 128, 64},
        {"exactly the largest PNG", exact, 4, 4},
        {"one byte more", over, 0, 0},
        {"not a picture", Bytes {'n', 'o', 'p', 'e'}, 0, 0},
        {"nothing", Bytes {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto raster = decodeFavicon(c.data);
        if (c.width == 0) {
            EXPECT_EQ(raster, std::nullopt);
            continue;
        }
        ASSERT_TRUE(raster.has_value());
        ASSERT_TRUE(library::FaviconRaster::create(*raster).has_value());
        EXPECT_EQ((*raster)[0], c.width);
        EXPECT_EQ((*raster)[1], c.height);
        // A raster is a flat list of width, height and then four values for each pixel. For 16 by
        // 8 that makes 2 + 16 * 8 * 4 = 514, and the first pixel sits at positions 2 to 5.
        EXPECT_EQ(raster->size(), std::size_t(2 + c.width * c.height * 4));
        // Red, opaque, in R G B A byte order.
        EXPECT_EQ((std::vector<std::uint8_t>(raster->begin() + 2, raster->begin() + 6)), (Bytes {255, 0, 0, 255}));
        // Turning the raster back into an image checks that both directions agree on the channel
        // order.
        const QImage image = faviconImage(*raster);
        EXPECT_EQ(image.size(), QSize(c.width, c.height));
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
    }
    // Half-transparent blue keeps its alpha premultiplied.
    const auto translucent = decodeFavicon(png(filled(2, 2, QColor(0, 0, 255, 128))));
    ASSERT_TRUE(translucent.has_value());
    // Blue 255 times alpha 128 / 255 gives 128, and the alpha itself stays 128.
    EXPECT_EQ((std::vector<std::uint8_t>(translucent->begin() + 2, translucent->begin() + 6)),
        (Bytes {0, 0, 128, 128}));
}

// The selection number is taken over with the page state, but the rasters come later through the
// decode queue. faviconReady marks the moment when no known icon is still without its raster.
TEST_F(PageNavigation, IconsAreReadyOnlyWhenEveryKnownIconHasItsRaster)
{
    const Bytes favicon = png(filled(16, 16, Qt::red));
    const Bytes bookmark = png(filled(32, 32, Qt::blue));
    commit(a);
    answerHistory(historyDocument(1, 0));
    events.clear();

    // A selection with both icons: the page changes, the decode runs later.
    send(a, favicon, bookmark, 3, true);
    EXPECT_EQ(adapter->siteIconSelection(), 3u);
    EXPECT_EQ(adapter->displayFaviconRaster(), std::nullopt) << "decoded off the main thread";
    decode();
    const auto ready =
        std::find_if(events.begin(), events.end(), [](const auto& e) { return e.first == Kind::faviconReady; });
    ASSERT_NE(ready, events.end());
    EXPECT_EQ(ready->second, a);
    ASSERT_TRUE(adapter->displayFaviconRaster().has_value());
    EXPECT_EQ((*adapter->displayFaviconRaster())[0], 16);
    ASSERT_TRUE(adapter->displayBookmarkRaster().has_value());
    EXPECT_EQ((*adapter->displayBookmarkRaster())[0], 32);
    EXPECT_TRUE(adapter->bookmarkIconResolved());
    EXPECT_FALSE(adapter->faviconWaiting());
    EXPECT_EQ(adapter->displayFavicon().size(), QSize(16, 16));

    // A bookmark PNG that does not decode leaves its raster missing: icons are not ready.
    events.clear();
    // The page icon is unchanged and the new bookmark cannot be decoded. A missing bookmark raster
    // withholds the ready event without taking back the page icon.
    send(a, favicon, Bytes {'x'}, 4, true);
    decode();
    auto seen = kinds();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), Kind::faviconReady), 0);
    EXPECT_EQ(adapter->displayBookmarkRaster(), std::nullopt);
    EXPECT_TRUE(adapter->displayFaviconRaster().has_value()) << "the page icon stays published";

    // Icons changing again during a decode are decoded afresh before anything is published.
    events.clear();
    const Bytes green = png(filled(8, 8, Qt::green));
    send(a, png(filled(12, 12, Qt::red)), std::nullopt, 5, true);
    // Only the decode queue runs, so the red icon's result is waiting when the green one arrives.
    // On delivery it no longer matches the current icon and must lead to a new decode, which is
    // why exactly one ready event is expected.
    decodes.runUntilIdle();
    send(a, green, std::nullopt, 6, true);
    decode();
    ASSERT_TRUE(adapter->displayFaviconRaster().has_value());
    EXPECT_EQ((*adapter->displayFaviconRaster())[0], 8) << "the newer icon won";
    seen = kinds();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), Kind::faviconReady), 1);
}

TEST_F(PageNavigation, AnUnavailableIconClearsThePublishedOne)
{
    commit(a);
    answerHistory(historyDocument(1, 0));
    send(a, png(filled(16, 16, Qt::red)), std::nullopt, 1, true);
    decode();
    ASSERT_TRUE(adapter->displayFaviconRaster().has_value());
    events.clear();
    // A state without icon bytes is not yet proof that the page has no icon, so the published one
    // stays.
    send(a, std::nullopt, std::nullopt, 1, true);
    EXPECT_TRUE(adapter->displayFaviconRaster().has_value()) << "until the runtime says there is none";
    qvk_fake::slot<Export::QVKPlenixPageInspect>().result = QVKPlenixPageStatus {0, 0, 0, 0, 0, 1};
    // The record equals the one sent before. Only the inspect result differs, so that alone clears
    // the icon. No queue is run, which means the clearing happens within the callback.
    send(a, std::nullopt, std::nullopt, 1, true);
    EXPECT_EQ(adapter->displayFaviconRaster(), std::nullopt);
    EXPECT_TRUE(adapter->displayFavicon().isNull());
    EXPECT_EQ(events, (std::vector<std::pair<Kind, std::string>> {{Kind::iconChanged, ""}}));
}

} // namespace
} // namespace plenix::host
