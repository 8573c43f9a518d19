/*
 * Lets a test drive MainPlenixChromiumHost without real windows. FakeDesktop is the factory: it
 * hands the host regular window hosts, private sessions and private windows, whose answers come
 * from public fields the test sets. FakeRoutes holds what both kinds of window share. The windows,
 * their links and the desktop write to a Trace held by reference, so the order of events across
 * objects can be compared, and that Trace has to outlive them. FakeSharing keeps its own trace,
 * and several smaller fakes just count or store calls. A closed window calls back into its owner,
 * so a whole quit can run through the fakes.
 */
#pragma once

// Fakes of the application host's neighbours: window hosts, private windows, the desktop and
// the capture rules. Each records what it was asked in one shared trace.

#include "app/host/HostServices.h"
#include "app/host/MainPlenix.h"
#include "sdk/core/ChromiumDownload.h"
#include "sdk/core/ChromiumPage.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace plenix::host::testing {

using Trace = std::vector<std::string>;

struct FakeLink final : AcceptedLink {
    FakeLink(Trace& trace, std::string name)
        : trace(trace)
        , name(std::move(name))
    {
    }
    // A link named "link 7" leaves "link 7 finished", so a test can see whether and when an
    // accepted link was finished.
    void finish() override { trace.push_back(name + " finished"); }
    Trace& trace;
    std::string name;
};

// Calls done before open returns, so a test needs no event loop for it. Set openError beforehand
// to have the opening report that text.
struct FakeRules final : CaptureSiteRules {
    void open(const std::shared_ptr<sdk::ChromiumContext>&, const std::filesystem::path& path,
        std::function<void(std::optional<std::string>)> done) override
    {
        openedFile = path;
        done(openError);
    }
    // Null until the test sets a task, which stands for no save under way.
    std::shared_ptr<HostTask> tail() const override { return pendingSave; }
    // A site without an entry gives nullopt and not default settings, so a test can tell an
    // unknown site from a configured one.
    std::optional<CaptureSiteSettings> effective(const std::string& origin) const override
    {
        const auto found = sites.find(origin);
        return found == sites.end() ? std::nullopt : std::optional(found->second);
    }
    std::filesystem::path openedFile;
    std::optional<std::string> openError;
    std::shared_ptr<HostTask> pendingSave;
    std::map<std::string, CaptureSiteSettings> sites;
};

// The monitor counts as installed from the first call on, and the counter shows a second
// installation as 2, which a flag would hide.
struct FakeAdapter final : CaptureAdapter {
    void setRetryDocument(std::shared_ptr<ChromiumCaptureDocument> document) override { retry = std::move(document); }
    bool hasRejoinInputMonitor() const override { return monitors > 0; }
    void installRejoinInputMonitor() override { ++monitors; }
    std::shared_ptr<ChromiumCaptureDocument> retry;
    int monitors = 0;
};

struct FakeSharing final : TabDeviceSharing {
    void started(const std::shared_ptr<TabSharingSession>& session) override
    {
        sessions.push_back(session);
        trace.push_back("started");
    }
    // Writes the devices into the session itself. The list holds the same shared object, so a test
    // reads the new devices there too.
    void changed(const std::shared_ptr<TabSharingSession>& session, CaptureDevices devices) override
    {
        session->devices = devices;
        trace.push_back("changed");
    }
    // The session stays in the list, which holds everything that was started and not just what is
    // still running.
    void ended(const std::shared_ptr<TabSharingSession>&) override { trace.push_back("ended"); }
    std::vector<std::shared_ptr<TabSharingSession>> sessions;
    std::vector<std::string> trace;
};

struct FakePermission final : CapturePermission {
    // Keeps the target's frame and nothing of the request, which gets no answer from here.
    void receive(const std::shared_ptr<ChromiumMediaPermissionRequest>&, const CaptureTarget& target) override
    {
        received.push_back(target.frame);
    }
    bool hasPendingRequest() const override { return pending; }
    bool showsSitePanel() const override { return sitePanel; }
    const CaptureSiteRules& rules() const override { return siteRules; }
    std::uint64_t recoverySequence() const override { return sequence; }
    void recover(CaptureRecovery made, std::weak_ptr<CaptureAdapter> page, std::function<bool()>) override
    {
        // The id is read before the recovery is moved into its field below; after the move its
        // contents could no longer be relied on. recoverySequence then reports the latest
        // recovery's id, and 0 before the first.
        sequence = made.id;
        recoveryPage = std::move(page);
        recovery = std::move(made);
    }
    // Counts the call and leaves pending as the test set it, so hasPendingRequest doesn't change
    // by itself.
    void cancel() override { ++cancelled; }
    void checkRecoveryDocument(const PagePointer&) override { ++recoveryChecks; }
    void invalidate(const PagePointer&) override { ++invalidated; }
    TabDeviceSharing& sharing() override { return tabSharing; }
    FakeSharing tabSharing;
    std::vector<std::string> received;
    int recoveryChecks = 0;
    int invalidated = 0;
    int cancelled = 0;
    bool pending = false;
    bool sitePanel = false;
    FakeRules siteRules;
    std::uint64_t sequence = 0;
    std::optional<CaptureRecovery> recovery;
    // Weak, so the fake doesn't keep a page's adapter alive and a test can watch it go.
    std::weak_ptr<CaptureAdapter> recoveryPage;
};

struct FakePreview final : LinkPreviewBrowsing {
    void failed(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

// What both kinds of window answer, from fields the test sets.
template <class Base>
struct FakeRoutes : Base {
    FakeRoutes(Trace& trace, std::string name)
        : trace(trace)
        , name(std::move(name))
    {
    }
    QWidget* window() const override { return widget; }
    bool permitsPopup(const sdk::ChromiumPopupRequest&) override
    {
        // Recorded before the answer, so a refused popup shows in the trace as well.
        trace.push_back(name + " asked for a popup");
        return permits;
    }
    // True once adopt has placed the page, or when the test put it in the set. The set holds bare
    // addresses and keeps no page alive.
    bool hasAdapter(const PagePointer& page) const override { return placed.count(page.get()) != 0; }
    std::shared_ptr<AcceptedLink> acceptLink(std::uint64_t id, const PagePointer&, bool foreground) override
    {
        trace.push_back(name + " accepts link " + std::to_string(id) + (foreground ? " in front" : " behind"));
        // The request is traced even when it is refused with null. For a host named "window 1",
        // link 7 in the foreground gives "window 1 accepts link 7 in front", and the link later
        // reports as "link 7".
        return refusesLinks ? nullptr : std::make_shared<FakeLink>(trace, "link " + std::to_string(id));
    }
    // The accepted link is neither kept nor finished here; finishing it is left to the caller.
    void adopt(const PagePointer& page, const PagePointer&, const std::shared_ptr<AcceptedLink>&,
        bool foreground) override
    {
        placed.insert(page.get());
        trace.push_back(name + " adopts" + (foreground ? " in front" : " behind"));
    }
    std::optional<CaptureTarget> captureTarget(const PagePointer&) override { return target; }
    CapturePermission& capturePermission() override { return permission; }
    // Null for a page the test hasn't listed in previewed; the listed pages of one window share a
    // single preview and its messages.
    LinkPreviewBrowsing* previewBrowsing(const PagePointer& page) override
    {
        return previewed.count(page.get()) ? &preview : nullptr;
    }

    Trace& trace;
    std::string name;
    QWidget* widget = nullptr;
    bool permits = true;
    bool refusesLinks = false;
    std::set<const sdk::ChromiumPage*> placed;
    std::set<const sdk::ChromiumPage*> previewed;
    std::optional<CaptureTarget> target;
    FakePermission permission;
    FakePreview preview;
};

struct FakeRegularHost final : FakeRoutes<RegularPlenixHost> {
    FakeRegularHost(Trace& trace, std::string name, sdk::ChromiumUUID id, MainPlenixChromiumHost* owner = nullptr)
        : FakeRoutes(trace, std::move(name))
        , id(id)
        , owner(owner)
    {
    }
    sdk::ChromiumUUID windowID() const override { return id; }
    void start(QWidget*) override { trace.push_back(name + " started"); }
    // Like the real host after its window closed: leaves the host's windows and goes on.
    void closeRegularWindow() override
    {
        trace.push_back(name + " closed");
        // Without an owner the fake stands alone, and closing it leaves just the trace entry.
        if (!owner)
            return;
        // A refused close also ends a quit of all windows: the flag is cleared and the host stays
        // among the owner's windows, so no further window is asked from here.
        if (refusesClose) {
            owner->setQuittingAll(false);
            return;
        }
        // Holds this host through the erase. The map may have the last reference, and the object
        // would otherwise be destroyed while this method still reads owner.
        const auto keep = owner->regular()[id];
        owner->regular().erase(id);
        // The host has to be out of the map by now, so that the owner's next step counts the
        // windows that are left: on to the next one during a quit, otherwise the check for an
        // empty application.
        if (owner->quittingAll())
            owner->closeNextWindow();
        else
            owner->finishIfEmpty();
    }
    void stop() override { trace.push_back(name + " stopped"); }
    void openSettings() override { trace.push_back(name + " opens its settings"); }
    void receive(const std::shared_ptr<sdk::ChromiumDownload>&, const PagePointer&) override
    {
        trace.push_back(name + " receives the download");
    }
    void chooseFile(const std::shared_ptr<ChromiumFileChooserRequest>&) override
    {
        trace.push_back(name + " chooses a file");
    }
    void presentDialog(const std::shared_ptr<ChromiumJavaScriptDialogRequest>&) override
    {
        trace.push_back(name + " presents the dialog");
    }

    sdk::ChromiumUUID id;
    // Not owned, and may be null; it has to outlive the host when it is set.
    MainPlenixChromiumHost* owner;
    bool refusesClose = false;
};

struct FakeSession final : IncognitoSession {
    bool teardownUnderWay() const override { return tearingDown; }
    // Keeps order and duplicates, so a window joined twice shows up twice.
    void addMember(sdk::ChromiumUUID id) override { members.push_back(id); }
    void acquire() override { ++acquired; }
    bool tearingDown = false;
    std::vector<sdk::ChromiumUUID> members;
    int acquired = 0;
};

struct FakePrivateWindow final : FakeRoutes<IncognitoWindow> {
    FakePrivateWindow(Trace& trace, std::string name, sdk::ChromiumUUID id, MainPlenixChromiumHost* owner = nullptr)
        : FakeRoutes(trace, std::move(name))
        , id(id)
        , owner(owner)
    {
    }
    sdk::ChromiumUUID browsingID() const override { return id; }
    const std::shared_ptr<IncognitoSession>& session() const override { return inSession; }
    bool closingWindow() const override { return closing; }
    // Marks the window as closing and goes no further; the owner hears of it from close.
    void shouldClosePage() override
    {
        closing = true;
        trace.push_back(name + " starts its close");
    }
    void confirmWindowClose(std::function<void(bool)> done) override
    {
        trace.push_back(name + " asked to close");
        // Answers before returning, with the value the test set, so the caller gets its decision
        // inside its own call.
        done(mayClose);
    }
    void close() override
    {
        trace.push_back(name + " closed");
        // After the trace entry, so "closed" stands before anything the owner records in response.
        if (owner)
            owner->privateWindowWillClose(*this);
    }
    // Returns the same task on each call. The test holds it through the retirement field and
    // decides when the retirement ends.
    std::shared_ptr<HostTask> retire() override
    {
        trace.push_back(name + " retires");
        return retirement;
    }
    void captureFailed(const ChromiumCaptureDeviceFailure&) override { trace.push_back(name + " capture failed"); }
    void present(const std::shared_ptr<ChromiumJavaScriptDialogRequest>&) override
    {
        trace.push_back(name + " presents the dialog");
    }

    sdk::ChromiumUUID id;
    MainPlenixChromiumHost* owner;
    bool mayClose = true;
    bool closing = false;
    // Null until FakeDesktop hands the window out and sets the session it was asked to use.
    std::shared_ptr<IncognitoSession> inSession;
    std::shared_ptr<HostTask> retirement = std::make_shared<HostTask>();
};

struct FakeFeedback final : WindowFeedback {
    void inputNotice(sdk::ChromiumUUID, const std::string& text) override { notices.push_back(text); }
    std::vector<std::string> notices;
};

struct FakeDesktop final : HostDesktop {
    explicit FakeDesktop(Trace& trace)
        : trace(trace)
    {
    }
    QWidget* keyWindow() const override { return key; }
    bool hasModalWindow() const override { return modal; }
    bool keyWindowHasSheet() const override { return false; }
    bool keyWindowIsSheet() const override { return false; }
    WindowFeedback* keyWindowFeedback() const override { return &feedback; }
    std::vector<QWidget*> visibleBrowserWindows() const override { return visible; }
    bool keyWindowIsBrowserWindow() const override { return true; }
    std::shared_ptr<RegularPlenixHost> makeRegularHost(MainPlenixChromiumHost& owner) override
    {
        // A test's own factory takes over completely: the call uses up no number, and the default
        // id isn't built.
        if (makeRegular)
            return makeRegular(owner);
        const auto number = ++made;
        auto text = std::to_string(number);
        // Pads the number to the 12 digits of a UUID's last group, so the ids are distinct and
        // predictable: host 10 is "window 10" with an id ending in 000000000010.
        text = std::string(12 - text.size(), '0') + text;
        const auto id = sdk::ChromiumUUID::parse("00000000-0000-4000-8000-" + text);
        return std::make_shared<FakeRegularHost>(trace, "window " + std::to_string(number), *id, &owner);
    }
    std::shared_ptr<CaptureSiteRules> makeCaptureRules() override { return std::make_shared<FakeRules>(); }
    std::shared_ptr<IncognitoSession> makePrivateSession(const std::string& profileKey,
        std::shared_ptr<CaptureSiteRules> rules) override
    {
        // The entry tells whether rules came along: key "p" gives private session over "p",
        // followed by with rules when the pointer isn't null.
        trace.push_back("private session over \"" + profileKey + "\"" + (rules ? " with rules" : ""));
        return std::make_shared<FakeSession>();
    }
    std::shared_ptr<IncognitoWindow> makePrivateWindow(MainPlenixChromiumHost&,
        const std::shared_ptr<IncognitoSession>& session, const std::shared_ptr<CaptureSiteRules>&, QWidget*) override
    {
        // The session is set before the window is handed over, so the host can ask for it at once.
        if (nextPrivate)
            nextPrivate->inSession = session;
        // Each prepared window is handed out once. The field is null afterwards, so a further
        // request gets null, as a failed creation, until the test sets another window.
        return std::exchange(nextPrivate, nullptr);
    }

    Trace& trace;
    bool modal = false;
    QWidget* key = nullptr;
    std::vector<QWidget*> visible;
    int made = 0;
    std::shared_ptr<FakePrivateWindow> nextPrivate;
    // Mutable because keyWindowFeedback is const but has to return a pointer through which notices
    // are recorded.
    mutable FakeFeedback feedback;
    // Makes the regular window hosts in place of the recording fakes.
    std::function<std::shared_ptr<RegularPlenixHost>(MainPlenixChromiumHost&)> makeRegular;
};

} // namespace plenix::host::testing
