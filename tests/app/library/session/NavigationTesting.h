/*
 * Sets up a window around a real library session, so that tests can push browser events or
 * submissions in and read what came out. The session's effects end in logs kept by the fake
 * bridge, the feed, the tabs and FakeFrameWork, and its saves in the pending queue.
 * NavigatingWindow passes the fakes in while the session is built, then attaches the store and the
 * frame work, and starts maintenance last. Its destructor stops maintenance while the timers and
 * the executor still exist.
 */
#pragma once

// A regular window showing the plenix "Work" (handle 3) with "Other" (handle 4) resident,
// a store whose commits the test answers, and stand-ins for the command bar's submission
// and the window's media work.

#include "tests/app/library/session/FakeSaveStore.h"
#include "tests/app/library/session/SessionTesting.h"

#include "platform/Clock.h"
#include "platform/Timers.h"

namespace plenix::library::testing {

// Reads typed text the way the command bar does, closely enough for the session's tests: a
// dotted host gains https and a path; a search goes to the endpoint's `q`.
inline std::expected<commandbar::CommandBarSubmission, commandbar::SubmissionRefusal>
fakeSubmission(const commandbar::CommandBarTarget& target, const commandbar::CommandBarIntent& intent,
    const std::optional<BookmarkFixture>& bookmark, std::string_view endpoint)
{
    using Intent = commandbar::CommandBarIntent;
    using Refusal = commandbar::SubmissionRefusal;
    using Submission = commandbar::CommandBarSubmission;
    // The limit counts bytes, not characters, and is applied to the text as typed, before
    // trimming.
    const auto tooLong = [](const std::string& text) {
        return text.size() > PlenixLibrarySession::maximumAddressBytes;
    };
    if (const auto* open = std::get_if<Intent::OpenURL>(&intent.value)) {
        if (tooLong(open->address))
            return std::unexpected(Refusal::tooLong);
        auto text = PlenixCreation::trimmedName(open->address);
        // A host needs a dot, and a blank left inside after trimming means the text is not an
        // address. "example" and "a b.test" are both refused.
        if (text.find('.') == std::string::npos || text.find(' ') != std::string::npos)
            return std::unexpected(Refusal::invalidAddress);
        if (!text.starts_with("http://") && !text.starts_with("https://"))
            text = "https://" + text;
        if (text.find('/', text.find("://") + 3) == std::string::npos)
            text += "/";
        return Submission {target, text};
    }
    if (const auto* search = std::get_if<Intent::SearchOnGoogle>(&intent.value)) {
        if (PlenixCreation::trimmedName(search->words).empty())
            return std::unexpected(Refusal::noSearchTerm);
        // Blanks and plus signs are the two characters escaped, so "a b+c" becomes "a%20b%2Bc".
        // Trimming serves just the test for emptiness, so outer blanks are escaped too.
        std::string query;
        for (const char c : search->words)
            query += c == ' ' ? std::string("%20") : c == '+' ? std::string("%2B") : std::string(1, c);
        return Submission {target, std::string(endpoint) + "?q=" + query};
    }
    if (std::holds_alternative<Intent::OpenBookmark>(intent.value)) {
        if (!bookmark)
            return std::unexpected(Refusal::bookmarkChanged);
        return Submission {target, bookmark->savedURL};
    }
    if (const auto* revisit = std::get_if<Intent::Revisit>(&intent.value))
        return Submission {target, revisit->visit.address};
    return std::unexpected(Refusal::notAnAddress);
}

// Records what the session asks for and does none of it. Two methods give answers the test
// controls: running() through busyPolls, and cancelAcquisition() through downloads and committing.
class FakeFrameWork final : public SessionFrameWork {
public:
    void stop(const FrameTarget& target) override { stopped.push_back(target); }
    bool running(std::uint64_t plenix) override
    {
        asked.push_back(plenix);
        // Answers true for the next busyPolls questions and then false, so 2 gives true, true,
        // false. The first comparison keeps the counter from dropping below zero.
        return busyPolls > 0 && busyPolls-- > 0;
    }
    void forget(const FrameTarget& target) override { forgotten.push_back(target); }
    void forgetArtwork(const Identity<PlenixTag>& plenix) override { artwork.push_back(plenix); }
    void acquisitionMessage(const std::string& kind, const std::string&, const FrameTarget& target) override
    {
        calls.push_back("acquisition " + kind + " " + std::to_string(target.frame));
    }
    void unloadMedia(const FrameTarget& target) override
    {
        calls.push_back("unload media " + std::to_string(target.frame));
    }
    void activateMedia(const FrameTarget& target, bool focus) override
    {
        calls.push_back("activate media " + std::to_string(target.frame) + (focus ? " focus" : ""));
    }
    bool cancelAcquisition(const std::string& token, bool onlyCommitting) override
    {
        calls.push_back("cancel download " + token + (onlyCommitting ? " committing" : ""));
        // A token succeeds when it is in downloads and, if just committing ones are wanted, in
        // committing as well. The request is logged even when the answer is false.
        return downloads.contains(token) && (!onlyCommitting || committing.contains(token));
    }
    void reloadMedia(const FrameTarget& target) override
    {
        calls.push_back("reload media " + std::to_string(target.frame));
    }
    void persistFavicon(const FrameRecord&, const FrameTarget& target) override
    {
        calls.push_back("persist favicon " + std::to_string(target.frame));
    }
    void installFavicon(const FaviconRaster&, const BookmarkIconUpdate&, const std::string& address) override
    {
        calls.push_back("install favicon " + address);
    }
    void forgetPrivateImage(const Identity<AssetTag>&) override { calls.push_back("forget private image"); }
    void abandonArchiveArtwork(const Identity<FrameTag>&) override { calls.push_back("abandon artwork"); }

    std::vector<FrameTarget> stopped, forgotten;
    std::vector<std::uint64_t> asked;
    std::vector<Identity<PlenixTag>> artwork;
    // One list for several kinds of call, so a test can check their order as well as their
    // presence.
    std::vector<std::string> calls;
    std::set<std::string> downloads, committing;
    int busyPolls = 0;
};

inline FrameContent imageContent()
{
    MediaSource source;
    source.kind = MediaKind::image;
    source.originalName = "photo.png";
    return FrameContent::media(source);
}

struct NavigatingWindow {
    // The order of these members matters. The timers are built on the clock and the windows on the
    // executor, and since members are destroyed in reverse, the window goes before all of them.
    platform::ManualExecutor main;
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    RegularWindowLibrary windows {main};
    std::unique_ptr<Window> window;
    std::shared_ptr<FakeSaveStore> store = std::make_shared<FakeSaveStore>();
    FakeFrameWork work;
    Identity<PlenixTag> shown, other;

    // `adjust` changes the parameters after the fakes are set.
    explicit NavigatingWindow(bool regular = true,
        const std::function<void(PlenixLibrarySessionParameters&)>& adjust = {})
    {
        // Without the shared windows library the window is a private one, and no save store is
        // attached to it below.
        window = std::make_unique<Window>(regular ? &windows : nullptr, nullptr, "/library/root",
            [&adjust](PlenixLibrarySessionParameters& parameters) {
            parameters.makeSubmission = fakeSubmission;
            parameters.normalizeAddress = [](std::string_view text) -> std::optional<std::string> {
                std::string address(text);
                if (!address.starts_with("http"))
                    return std::nullopt;
                if (address.find('/', address.find("://") + 3) == std::string::npos)
                    address += "/";
                return address;
            };
            if (adjust)
                adjust(parameters);
        });
        auto& s = session();
        if (regular)
            s.saveQueue().setStore(store);
        s.ready.set(true);
        s.setFrameWork(&work);
        shown = scene("Work", 3);
        other = scene("Other", 4);
        // The handles must be registered and a plenix selected before maintenance starts, so that
        // its first run meets a complete session.
        s.selected.set(shown);
        s.startMaintenance(timers, main);
    }
    ~NavigatingWindow() { session().stopMaintenance(); }
    PlenixLibrarySession& session() { return *window->session; }
    FakeBridge& bridge() { return window->bridge; }
    FakeFeed& feed() { return *window->feed; }

    Identity<PlenixTag> scene(const std::string& name, std::uint64_t handle)
    {
        return residentScene(session(), name, handle);
    }
    // A loaded frame with the content given.
    FrameRecord frame(FrameTarget target, FrameContent content, const std::string& name = "A frame")
    {
        FrameRecord record;
        record.plenix = session().plenixHandles().plenix(target.plenix).value();
        record.name = name;
        record.content = std::move(content);
        // The two maps are inverse to each other, from target to record and from id to target.
        // They have to be written together, or lookups by id and by target would disagree.
        heldFrames(session()).records.insert_or_assign(target, record);
        heldFrames(session()).frameTargets.insert_or_assign(record.id, target);
        return record;
    }
};

} // namespace plenix::library::testing
