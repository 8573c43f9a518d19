/*
 * Replaces what surrounds a regular window host with recording objects, so that a test can drive
 * the host one step at a time and read back what it did. FakeParts is the hub: the host fetches
 * its blocker, dialogs, chooser, preview, downloads and settings from it, and makeModel wires a
 * FakeModel to the host's page factory and handlers. FakeOwner plays the application, holding
 * profile requests until answerProfile is called and logging closing steps in its trace. Apart
 * from those held requests, callbacks the fakes answer run inside the call that delivered them, so
 * effects can be checked straight afterwards. Public fields serve both as inputs set beforehand
 * and as counters read later.
 */
#pragma once

// Fakes of a regular window's parts and of the application host as its windows see it.

#include "app/host/RegularWindowHost.h"
#include "HostFakes.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace plenix::host::testing {

// Slot numbers come from a rising counter, so the first is 1 and a released number is not handed
// out again. Both kinds of release shrink the same held set, while previews and pages are logs
// that keep released slots too.
struct FakeBudget final : SharedPageBudget {
    std::expected<std::uint64_t, std::string> reserve(bool preview) override
    {
        // The refusal comes before the counter moves, so a full budget leaves next and held as
        // they were.
        if (full)
            return std::unexpected(std::string("Close a page before opening another."));
        const auto slot = ++next;
        held.insert(slot);
        (preview ? previews : pages).push_back(slot);
        return slot;
    }
    void releasePreview(std::uint64_t slot) override { held.erase(slot); }
    void releasePrivatePage(std::uint64_t slot) override { held.erase(slot); }
    bool keepPrivatePreview(std::uint64_t slot) override
    {
        // A slot can be kept only while it is held; keeping it records the number and leaves it in
        // held until a release.
        if (refusesKeeping || !held.contains(slot))
            return false;
        kept.push_back(slot);
        return true;
    }
    bool full = false;
    bool refusesKeeping = false;
    std::vector<std::uint64_t> kept;
    std::uint64_t next = 0;
    std::set<std::uint64_t> held;
    std::vector<std::uint64_t> previews;
    std::vector<std::uint64_t> pages;
};

struct FakeOwner final : RegularHostOwner {
    void openProfile(MainPlenixChromiumHost::ProfileCompletion done) override
    {
        // Nothing is answered here, which leaves the window in its opening state until the test
        // calls answerProfile.
        pendingProfile.push_back(std::move(done));
    }
    std::shared_ptr<sdk::ChromiumContext> profile() const override { return context; }
    std::shared_ptr<SharedPageBudget> budget() const override { return shared; }
    void installed(QWidget*, const std::shared_ptr<SharedPageBudget>& budget) override
    {
        ++installs;
        // The first window's budget sticks and later ones are ignored. Resetting shared in a test
        // makes the next window count as the first again.
        if (!shared)
            shared = budget;
    }
    bool quittingAll() const override { return quitting; }
    void setQuittingAll(bool value) override { quitting = value; }
    bool finishing() const override { return false; }
    void closeNextWindow() override { trace.push_back("close next window"); }
    void finishIfEmpty() override { trace.push_back("finish if empty"); }
    void remove(sdk::ChromiumUUID) override { trace.push_back("removed"); }
    std::string displayName() const override { return "Plenix Browser"; }
    std::shared_ptr<ChromiumPreviewCaptures> previewCaptures() const override { return captures; }
    std::shared_ptr<ChromiumPreviewCaptures> captures = std::make_shared<ChromiumPreviewCaptures>();

    // Answers the oldest profile request.
    void answerProfile(std::expected<std::shared_ptr<sdk::ChromiumContext>, sdk::ReadyWaitError> answer)
    {
        // A fatal assertion returns from this function, so front() is not reached on an empty
        // queue.
        ASSERT_FALSE(pendingProfile.empty());
        auto done = pendingProfile.front();
        // The completion is copied out and its entry erased before it runs, because it may ask for
        // the profile again and push onto this same vector.
        pendingProfile.erase(pendingProfile.begin());
        done(answer);
    }

    std::vector<MainPlenixChromiumHost::ProfileCompletion> pendingProfile;
    std::shared_ptr<sdk::ChromiumContext> context;
    std::shared_ptr<SharedPageBudget> shared;
    bool quitting = false;
    int installs = 0;
    Trace trace;
};

struct FakeModel final : RegularWindowModel {
    bool quitting() const override { return isQuitting; }
    bool libraryOpening() const override { return opensLibrary; }
    bool hasFocusedWebpage() const override { return focused; }
    std::optional<std::string> currentFrame() const override { return frame; }
    std::shared_ptr<PlenixChromiumPage> activePage(const std::string& id) const override
    {
        // An empty frame matches no id, and an active page that has since been destroyed yields
        // null through the weak pointer.
        return frame == id ? active.lock() : nullptr;
    }
    bool showsReleaseConfirmation() const override { return releaseConfirmation; }
    bool showsUnloadConfirmation() const override { return unloadConfirmation; }
    std::shared_ptr<AcceptedLink> acceptLink(std::uint64_t, std::uint64_t, bool) override { return nullptr; }
    bool adoptLink(const std::shared_ptr<PlenixChromiumPage>& page, std::uint64_t,
        const std::shared_ptr<AcceptedLink>&) override
    {
        if (refusesAdoption)
            return false;
        livePages.push_back(page);
        return true;
    }
    void presentLinkNotice(sdk::ChromiumUUID, const std::string& text) override { notices.push_back(text); }
    void inputNotice(sdk::ChromiumUUID, const std::string& text) override { notices.push_back(text); }
    // Like the real model: its pages close, then its session finishes.
    void quit() override
    {
        // The order matters: the quitting flag is up before pages go, the model's references are
        // dropped before the handler reports the pages closed, and the session finishes last. All
        // of it happens within the call, so a host's close can complete without an event loop.
        isQuitting = true;
        livePages.clear();
        handlers.embeddedPagesClosed();
        handlers.finishEmbeddedSession();
    }
    // The bridge's live page in a new frame.
    std::shared_ptr<PlenixChromiumPage> live()
    {
        // The request goes through the host's factory, so its rules on opening, closing and slots
        // apply; null means the host refused, and nothing is stored then.
        auto page = pages->makePage();
        if (page)
            livePages.push_back(page);
        return page;
    }

    // A borrowed pointer, set by makeModel, to the factory it was given; it must not be used after
    // that factory is gone.
    PlenixEmbeddedPageFactory* pages = nullptr;
    std::shared_ptr<SharedPageBudget> sharedBudget;
    // The budget offered through budgetOf; it differs from sharedBudget, which is the one passed
    // in and is null for a first window.
    std::shared_ptr<FakeBudget> ownBudget = std::make_shared<FakeBudget>();
    RegularWindowModelHandlers handlers;
    // These strong references keep the window's pages alive after a test drops its own, until quit
    // clears them.
    std::vector<std::shared_ptr<PlenixChromiumPage>> livePages;
    bool isQuitting = false;
    bool opensLibrary = false;
    bool focused = false;
    std::optional<std::string> frame;
    std::weak_ptr<PlenixChromiumPage> active;
    bool releaseConfirmation = false;
    bool unloadConfirmation = false;
    bool refusesAdoption = false;
    std::vector<std::string> notices;
};

struct FakeBlocker final : ContentBlocker {
    void installDefaultIfNeeded(const std::shared_ptr<sdk::ChromiumContext>&,
        std::function<void(std::optional<std::string>)> done) override
    {
        ++installs;
        // The answer arrives before this call returns; an empty failure means the filters were
        // installed.
        done(failure);
    }
    bool showsPanel() const override { return panel; }
    PagePointer page() const override { return current.lock(); }
    void invalidate(const PagePointer& forPage) override
    {
        ++invalidations;
        current = forPage;
    }
    int installs = 0;
    int invalidations = 0;
    std::weak_ptr<sdk::ChromiumPage> current;
    std::optional<std::string> failure;
    bool panel = false;
};

struct FakeTransfers final : RegularDownloads {
    bool admit(const std::shared_ptr<sdk::ChromiumDownload>&, const PagePointer&, QWidget*, std::optional<ClickReader>,
        SavedFeedback, std::function<void()>) override
    {
        // Attempts are counted before the answer is chosen, so a refused download still shows as
        // admitted == 1.
        ++admitted;
        return admits;
    }
    // Downloads agree at once, so they do not hold up a window's close.
    void prepareToClose(std::function<void(bool)> done) override { done(true); }
    void retireSession() override { ++retired; }
    void sourceChanged(const PagePointer&) override { ++sourceChanges; }
    void sourceClosed(const PagePointer&) override { ++sourceCloses; }
    int sourceChanges = 0;
    int sourceCloses = 0;
    bool admits = true;
    int admitted = 0;
    int retired = 0;
};

struct FakeDialogs final : PageDialogs {
    bool showsRequest() const override { return shown; }
    void present(const std::shared_ptr<ChromiumJavaScriptDialogRequest>&) override { ++presented; }
    void finish(bool) override { shown = false; }
    bool shown = false;
    int presented = 0;
};

struct FakeAttachments final : AttachmentPicker {
    bool holdsRequest() const override { return holds; }
    void present(const std::shared_ptr<ChromiumFileChooserRequest>&, QWidget*,
        std::function<bool(const PagePointer&)> test) override
    {
        ++presented;
        // The ownership test is stored without being run, so a test can call it later with pages
        // of its choice.
        owns = std::move(test);
    }
    std::shared_ptr<ChromiumFileChooserRequest> dismiss() override
    {
        holds = false;
        return nullptr;
    }
    bool holds = false;
    int presented = 0;
    std::function<bool(const PagePointer&)> owns;
};

struct FakeLinkPreview final : LinkPreview {
    PagePointer shownPage() const override { return shown; }
    bool closing() const override { return isClosing; }
    // Only the flag changes; shown stays set until the test clears it, which lets a test hold a
    // close at the preview's page.
    void closeForQuit() override { isClosing = true; }
    void retire() override { ++retired; }
    void setPageMaker(PageMaker given) override { maker = std::move(given); }
    PageMaker maker;
    PagePointer shown;
    bool isClosing = false;
    int retired = 0;
};

struct FakeSettings final : ProfileSettings {
    bool showsSection() const override { return section; }
    void selectCookies() override
    {
        section = true;
        ++selected;
    }
    void finishBeforeClosingProfile(std::function<void()> done) override { done(); }
    bool section = false;
    int selected = 0;
};

struct FakeParts final : RegularWindowParts {
    ContentBlocker& blocker() override { return contentBlocker; }
    std::shared_ptr<RegularDownloads> makeDownloads() override { return madeDownloads; }
    PageDialogs& dialogs() override { return pageDialogs; }
    AttachmentPicker& attachments() override { return chooser; }
    LinkPreview& quickLook() override { return preview; }
    CapturePermission& capturePermission() override { return permission; }
    std::shared_ptr<ProfileSettings> makeSettings(const std::shared_ptr<sdk::ChromiumContext>&) override
    {
        return settings;
    }
    std::shared_ptr<RegularWindowModel> makeModel(PlenixEmbeddedPageFactory& factory,
        const std::shared_ptr<SharedPageBudget>& budget, RegularWindowModelHandlers handlers,
        std::shared_ptr<downloads::DownloadShelf>) override
    {
        // A further call replaces model, so one FakeParts describes one window; tests with two
        // windows make two of them.
        model = std::make_shared<FakeModel>();
        model->pages = &factory;
        model->sharedBudget = budget;
        model->handlers = std::move(handlers);
        return model;
    }
    QWidget* makeContent(RegularWindowModel&) override
    {
        ++contentsMade;
        // The widget is made without a parent, so whoever receives it must take ownership.
        return new QWidget;
    }
    void attachSettings(QWidget* content, ProfileSettings&) override { settingsAttachedTo = content; }
    // The argument is ignored in favour of the model made last, so makeModel must have run first.
    std::shared_ptr<SharedPageBudget> budgetOf(const RegularWindowModel&) override { return model->ownBudget; }
    bool freeForPrompt(const QWidget&) const override { return free; }

    int contentsMade = 0;
    QWidget* settingsAttachedTo = nullptr;
    FakeBlocker contentBlocker;
    // Every window of these parts shares the one fake.
    std::shared_ptr<FakeTransfers> madeDownloads = std::make_shared<FakeTransfers>();
    // Members are initialised in declaration order, so this reference has to stay below
    // madeDownloads, whose object it names.
    FakeTransfers& downloads = *madeDownloads;
    FakeDialogs pageDialogs;
    FakeAttachments chooser;
    FakeLinkPreview preview;
    FakePermission permission;
    std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
    std::shared_ptr<FakeModel> model;
    bool free = true;
};

} // namespace plenix::host::testing
