// The content blocker over the real engine in this process: the default installation into a
// profile folder under a temporary directory, the copy of the package, which installed extension
// counts as the package, the panel's states and the store request gate.

#include "app/host/Blocker.h"
#include "app/host/BlockerPanel.h"
#include "EngineFixture.h"
#include "EngineTestMain.h"
#include "engine/host/HostSwitches.h"
#include "platform/MainThread.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/core/ChromiumRuntime.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using plenix::host::Blocker;
using plenix::host::testing::engine;
using plenix::host::testing::hostWindow;
using plenix::host::testing::waitFor;

// The package the bundle ships, copied from the build's bundle.
fs::path shippedPackage()
{
    // The bundle's place comes from the build, and the package sits in its Resources folder as in
    // any macOS bundle.
    return fs::path(PLENIX_BUNDLE_DIR) / "Contents" / "Resources" / "uBlock Origin Lite";
}

// The profile copy lives under the engine's user-data root, so each case has a folder of its own.
fs::path caseFolder(const std::string& name)
{
    const fs::path folder = fs::path(plenix::host::testing::userDataRoot()) / "cases" / name;
    // A marker or copy left by an earlier run would change the outcome, so the folder always
    // starts empty.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::optional<std::string> installDefault(Blocker& blocker)
{
    // The outer optional tells whether the callback has run, the inner one carries the failure. An
    // answer without a failure is thus a set outer value holding nullopt, which must not be
    // confused with no answer yet.
    std::optional<std::optional<std::string>> done;
    blocker.installDefaultIfNeeded(engine().regular, [&](std::optional<std::string> failure) { done = failure; });
    EXPECT_TRUE(waitFor([&] { return done.has_value(); }));
    // A call that never answers comes back as a failure text, so it cannot pass for success, which
    // is nullopt.
    return done.value_or(std::string("never answered"));
}

std::vector<plenix::sdk::ChromiumExtension> installedList()
{
    std::optional<std::vector<plenix::sdk::ChromiumExtension>> list;
    plenix::sdk::installedExtensions(*engine().runtime, *engine().regular,
        [&](std::expected<std::vector<plenix::sdk::ChromiumExtension>, plenix::sdk::ChromiumExtensionFailure> result) {
        // Filled before the result is looked at, so a failed lookup ends the wait as well and
        // gives an empty list.
        list.emplace();
        if (result.has_value())
            *list = std::move(result.value());
    });
    EXPECT_TRUE(waitFor([&] { return list.has_value(); }));
    return list.value_or(std::vector<plenix::sdk::ChromiumExtension> {});
}

void removeAll()
{
    // The tests share one engine profile, so they clear it of what another has installed. The loop
    // walks a list fetched beforehand, which the removals do not alter, and waits for each removal
    // before starting the next.
    for (const auto& extension : installedList()) {
        bool removed = false;
        plenix::sdk::removeExtension(*engine().runtime, extension.id, *engine().regular, [&](auto) { removed = true; });
        EXPECT_TRUE(waitFor([&] { return removed; }));
    }
}

TEST(BlockerDefault, InstallsOnceThenOnlyLooksForTheMarker)
{
    // Without a running engine none of the steps below can work, so the test stops here and shows
    // the engine's own message.
    ASSERT_EQ(engine().failure, "");
    removeAll();
    const fs::path folder = caseFolder("default");
    const fs::path copy = folder / "Plenix Extensions" / "uBlock Origin Lite";
    // The marker lies beside the copy and not inside it, so it does not depend on the copied
    // package.
    const fs::path marker = folder / "Plenix Extensions" / ".ublock-origin-lite-default";
    auto blocker = Blocker::create(false, shippedPackage(), copy);

    EXPECT_EQ(installDefault(*blocker), std::nullopt);
    // Both files are checked to show that the package's content arrived and not just its folder.
    EXPECT_TRUE(fs::exists(copy / "manifest.json"));
    EXPECT_TRUE(fs::exists(copy / "rules.json"));
    EXPECT_TRUE(fs::exists(marker));
    const auto list = installedList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Plenix Filters");
    EXPECT_EQ(list[0].version, "1.0");
    // Nothing of the staging folders stays beside the copy.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder / "Plenix Extensions"))
        ++entries;
    // The two entries are the package copy and the marker.
    EXPECT_EQ(entries, 2);

    // Once the marker is there, a removed package stays removed.
    removeAll();
    // The second call reports success although the profile has no extension left: the marker alone
    // decides that there is nothing to do.
    EXPECT_EQ(installDefault(*blocker), std::nullopt);
    EXPECT_TRUE(installedList().empty());
}

TEST(BlockerDefault, MarksAProfileThatHasThePackageAlreadyWithoutCopying)
{
    ASSERT_EQ(engine().failure, "");
    removeAll();
    const fs::path folder = caseFolder("already");
    // The package is installed from the resources themselves, reached through a link.
    fs::create_directory_symlink(shippedPackage(), folder / "linked");
    bool installed = false;
    // The engine is given the path of the link, which differs as text from the resources folder.
    // The blocker has to see that both lead to the same place to count this package as its own.
    plenix::sdk::installUnpackedExtension(*engine().runtime, "file://" + (folder / "linked").string(),
        *engine().regular, [&](auto) { installed = true; });
    ASSERT_TRUE(waitFor([&] { return installed; }));
    const fs::path copy = folder / "Plenix Extensions" / "uBlock Origin Lite";
    auto blocker = Blocker::create(false, shippedPackage(), copy);
    EXPECT_EQ(installDefault(*blocker), std::nullopt);
    EXPECT_FALSE(fs::exists(copy)) << "the installed package is used, nothing is copied";
    // The marker is written even though nothing was copied, so later windows take the short way as
    // well.
    EXPECT_TRUE(fs::exists(folder / "Plenix Extensions" / ".ublock-origin-lite-default"));
    removeAll();
}

TEST(BlockerDefault, AFailedCopyLeavesNoMarkerSoTheNextWindowTriesAgain)
{
    ASSERT_EQ(engine().failure, "");
    removeAll();
    const fs::path folder = caseFolder("failing");
    const fs::path copy = folder / "Plenix Extensions" / "uBlock Origin Lite";
    struct Row {
        const char* name;
        // No value stands for a folder that could not be determined, which differs from a path
        // that does not exist, as in the last row.
        std::optional<fs::path> package;
        std::optional<fs::path> installed;
        // Left empty where any failure will do: for the missing package the exact text is not
        // pinned down.
        std::string failure;
    };
    const std::vector<Row> rows {
        {"no resources folder", std::nullopt, copy,
            "Chromium is unavailable: The bundled release or profile directory is unavailable."},
        {"no profile folder", shippedPackage(), std::nullopt,
            "Chromium is unavailable: The profile directory is unavailable."},
        {"package missing", folder / "missing", copy, ""},
    };
    for (const Row& row : rows) {
        auto blocker = Blocker::create(false, row.package, row.installed);
        const auto failure = installDefault(*blocker);
        // Here a value means failure, and nullopt would mean that the installation succeeded.
        ASSERT_TRUE(failure.has_value()) << row.name;
        if (!row.failure.empty()) {
            EXPECT_EQ(*failure, row.failure) << row.name;
        }
        // The marker would make the next call stop early, so a failed attempt must not leave one.
        // The rows share a folder, so each also relies on the row before having left nothing
        // behind.
        EXPECT_FALSE(fs::exists(folder / "Plenix Extensions" / ".ublock-origin-lite-default")) << row.name;
        EXPECT_FALSE(fs::exists(copy)) << row.name;
    }
}

TEST(BlockerCopy, AnExistingCopyIsKeptAndARacingCopyCountsAsDone)
{
    QTemporaryDir root;
    const fs::path installed = fs::path(root.path().toStdString()) / "profile" / "package";
    // The target exists before the call and holds a file that is not from the package, so
    // replacing or merging would show.
    fs::create_directories(installed);
    std::ofstream(installed / "mine.txt") << "kept";
    // An existing folder is reported as success, the same answer as for a finished copy.
    EXPECT_EQ(plenix::host::copyRelease(shippedPackage(), installed), std::nullopt);
    EXPECT_TRUE(fs::exists(installed / "mine.txt"));
    EXPECT_FALSE(fs::exists(installed / "manifest.json")) << "an existing copy is never replaced";

    // Not even the parent folder exists here, so copyRelease has to create it.
    const fs::path fresh = fs::path(root.path().toStdString()) / "fresh" / "package";
    EXPECT_EQ(plenix::host::copyRelease(shippedPackage(), fresh), std::nullopt);
    EXPECT_TRUE(fs::exists(fresh / "SOURCES.md"));
}

TEST(BlockerPublisher, OnlyTheStoreCopyOrAnUnpackedCopyFromItsOwnFoldersCounts)
{
    // Needs no engine: the folders are empty and the extensions are made by hand, because only the
    // choice among them is tested.
    QTemporaryDir root;
    const fs::path base(root.path().toStdString());
    fs::create_directories(base / "profile-copy");
    fs::create_directories(base / "resources");
    fs::create_directories(base / "elsewhere");
    fs::create_directory_symlink(base / "profile-copy", base / "link-to-copy");
    using Source = plenix::sdk::ChromiumExtensionSource;
    const auto extension = [](std::string id, Source source, fs::path path) {
        plenix::sdk::ChromiumExtension made;
        made.id = std::move(id);
        made.source = source;
        made.path = path.empty() ? std::string() : "file://" + path.string();
        return made;
    };
    const std::string store(Blocker::extensionID);
    struct Row {
        const char* name;
        plenix::sdk::ChromiumExtension extension;
        bool counts;
    };
    // A store copy is judged by its id, an unpacked one by its folder once links are resolved. So
    // the store id does not help a package unpacked elsewhere, while the id "other" is accepted in
    // either of the two folders. A policy copy is refused even inside them.
    const std::vector<Row> rows {
        {"store copy by id", extension(store, Source::store, {}), true},
        {"store id, unpacked elsewhere", extension(store, Source::unpacked, base / "elsewhere"), false},
        {"unpacked profile copy, any id", extension("other", Source::unpacked, base / "profile-copy"), true},
        {"unpacked through a link", extension("other", Source::unpacked, base / "link-to-copy"), true},
        {"unpacked resources folder", extension("other", Source::unpacked, base / "resources"), true},
        {"a policy copy in the folder", extension("other", Source::policy, base / "profile-copy"), false},
        {"another store extension", extension("other", Source::store, {}), false},
    };
    for (const Row& row : rows) {
        const auto found =
            Blocker::publisher({row.extension}, Blocker::extensionID, {base / "profile-copy", base / "resources"});
        EXPECT_EQ(found.has_value(), row.counts) << row.name;
    }
}

// A blocker on a real page, with the package installed from the shipped resources.
struct PageBlocker {
    std::shared_ptr<Blocker> blocker;
    std::shared_ptr<plenix::sdk::ChromiumPage> page;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Owned by the window as its child. The window must stay declared first, because this
    // initialiser uses it.
    QWidget* anchor = new QWidget(window.get());
};

PageBlocker pageBlocker(const std::string& name, bool store)
{
    // No extension is installed when the test gets its blocker, so the first lookup finds none.
    removeAll();
    const fs::path folder = caseFolder(name);
    PageBlocker made;
    made.blocker = Blocker::create(store, shippedPackage(), folder / "copy");
    // Gives the blocker the runtime before any test invokes an action.
    made.blocker->attach(engine().runtime);
    auto page = engine().regular->makePage(std::nullopt, hostWindow());
    EXPECT_TRUE(page.has_value());
    made.page = page ? *page : nullptr;
    // Waits until the page has finished loading. A page that could not be made fails here instead
    // of being followed as a null pointer.
    EXPECT_TRUE(waitFor([&] { return made.page && !made.page->isLoading(); }));
    return made;
}

template <typename Case>
bool holds(const Blocker& blocker)
{
    // False both when no panel is shown and when it shows another state, so the tests need not
    // check for a panel first.
    return blocker.panel() && std::holds_alternative<Case>(*blocker.panel());
}

TEST(BlockerPanelStates, ManageShowsChooseInstallThenInstalledAndTheSwitch)
{
    ASSERT_EQ(engine().failure, "");
    PageBlocker fixture = pageBlocker("panel", false);
    Blocker& blocker = *fixture.blocker;
    blocker.invoke(Blocker::Action::manageExtension, fixture.page, fixture.anchor);
    // Work begins inside invoke() itself, before any event has run; the answer comes later through
    // the event loop.
    EXPECT_TRUE(blocker.working());
    ASSERT_TRUE(waitFor([&] { return !blocker.working(); }));
    ASSERT_TRUE(holds<Blocker::ChooseInstall>(blocker));

    // The widget shows the blocker's state at the time it is built. The test calls rebuild() after
    // later changes before it reads the buttons again.
    plenix::host::BlockerPanel panel(fixture.blocker, nullptr);
    // Collects the titles in the order of the child buttons, so the comparisons fix both the
    // choice and the order.
    const auto buttons = [&] {
        QStringList titles;
        for (auto* button : panel.findChildren<QPushButton*>())
            titles << button->text();
        return titles;
    };
    EXPECT_EQ(buttons(), (QStringList {"Install publisher release", "Close"}));

    blocker.installRelease();
    // Waits for the end of the work and for a panel, since the outcome is to be shown as a
    // message.
    ASSERT_TRUE(waitFor([&] { return !blocker.working() && blocker.panel(); }));
    ASSERT_TRUE(holds<Blocker::Message>(blocker));
    EXPECT_EQ(std::get<Blocker::Message>(*blocker.panel()).text, "Plenix Filters is installed in this Plenix profile.");
    // Installing again from another state does nothing.
    blocker.installRelease();
    // The panel now shows a message and no longer the choice to install, so the second call must
    // not start work.
    EXPECT_FALSE(blocker.working());

    blocker.dismiss();
    // After the dismissal the lookup runs afresh and now finds the package, so the same action
    // leads to Installed instead of ChooseInstall.
    blocker.invoke(Blocker::Action::manageExtension, fixture.page, fixture.anchor);
    ASSERT_TRUE(waitFor([&] { return !blocker.working(); }));
    ASSERT_TRUE(holds<Blocker::Installed>(blocker));
    // A copy, because the switch below clears the panel while its extension is still needed as the
    // argument.
    const auto installed = std::get<Blocker::Installed>(*blocker.panel());
    EXPECT_EQ(installed.status, "Filtering is on for this profile.");
    panel.rebuild();
    EXPECT_EQ(buttons(), (QStringList {"Disable for this profile", "Close"}));
    const auto version = panel.findChild<QLabel*>("blocker.version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QString::fromUtf8("Version 1.0 \u00B7 Publisher release"));

    blocker.toggle(installed.extension);
    // The engine applies the switch asynchronously, so the result can only be read once the work
    // has ended.
    ASSERT_TRUE(waitFor([&] { return !blocker.working(); }));
    EXPECT_FALSE(blocker.panel()) << "a switch leaves no panel";
    // Both actions show the switched-off package.
    for (const auto action : {Blocker::Action::openPopup, Blocker::Action::manageExtension}) {
        blocker.invoke(action, fixture.page, fixture.anchor);
        ASSERT_TRUE(waitFor([&] { return !blocker.working(); }));
        ASSERT_TRUE(holds<Blocker::Installed>(blocker));
        EXPECT_EQ(std::get<Blocker::Installed>(*blocker.panel()).status, "Filtering is turned off for this profile.");
        panel.rebuild();
        EXPECT_EQ(buttons(), (QStringList {"Enable for this profile", "Close"}));
        // Closes the panel so that the second action starts from the same state as the first.
        blocker.dismiss();
    }
    removeAll();
}

TEST(BlockerPanelStates, InvalidateWhileWorkingDropsTheOutcome)
{
    ASSERT_EQ(engine().failure, "");
    PageBlocker fixture = pageBlocker("invalidate", false);
    Blocker& blocker = *fixture.blocker;
    blocker.invoke(Blocker::Action::manageExtension, fixture.page, fixture.anchor);
    // The rest of the test is about interrupting work, so it makes sense only while the lookup is
    // still running.
    ASSERT_TRUE(blocker.working());
    const auto before = blocker.generation();
    // The same page while working only takes the new anchor.
    QWidget other(fixture.window.get());
    blocker.invoke(Blocker::Action::manageExtension, fixture.page, &other);
    // An unchanged generation shows that the second invoke() did not restart the lookup but let
    // the running one go on.
    EXPECT_EQ(blocker.generation(), before);
    EXPECT_EQ(blocker.toolbarAnchor(), &other);
    blocker.invalidate(nullptr);
    // The work counts as ended at once, without waiting for the engine's answer.
    EXPECT_FALSE(blocker.working());
    EXPECT_EQ(blocker.page(), nullptr);
    // The lookup's answer arrives and is dropped.
    QEventLoop loop;
    // No condition can be awaited, since the expected result is that nothing changes. Half a
    // second gives the late answer time to arrive.
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(blocker.panel());
}

TEST(BlockerPanelStates, APrivatePageShowsTheEnginesRefusal)
{
    ASSERT_EQ(engine().failure, "");
    // The optional tells whether the answer came, and the expected inside it holds either the
    // context or an error.
    std::optional<std::expected<std::shared_ptr<plenix::sdk::ChromiumContext>, plenix::sdk::ReadyWaitError>> opened;
    engine().runtime->openContext("", std::string("private-blocker"), [&](auto result) { opened = std::move(result); });
    ASSERT_TRUE(waitFor([&] { return opened.has_value(); }));
    // Tests the inner result, which the wait above does not look at: an error would also have
    // ended that wait.
    ASSERT_TRUE(*opened);
    // The two stars unwrap the optional and the expected, and the arrow then follows the shared
    // pointer to the context.
    auto page = (**opened)->makePage(std::nullopt, hostWindow());
    ASSERT_TRUE(page);
    auto blocker = Blocker::create(false, shippedPackage(), caseFolder("private") / "copy");
    blocker->attach(engine().runtime);
    QWidget anchor;
    blocker->invoke(Blocker::Action::openPopup, *page, &anchor);
    ASSERT_TRUE(waitFor([&] { return !blocker->working(); }));
    // The refusal reaches the user as a message panel, not as an offer to install.
    ASSERT_TRUE(holds<Blocker::Message>(*blocker));
    EXPECT_EQ(std::get<Blocker::Message>(*blocker->panel()).text,
        "Extensions are unavailable in private Chromium contexts.");
}

TEST(BlockerStoreGate, EveryRequestIsDeniedUnlessAllGatesHold)
{
    ASSERT_EQ(engine().failure, "");
    PageBlocker fixture = pageBlocker("gate", true);
    // A second page in the same context, used by the first row as a page the blocker has not
    // adopted.
    auto other = engine().regular->makePage(std::nullopt, hostWindow());
    ASSERT_TRUE(other);
    // The blocker adopts the page through a reset, with nothing running.
    fixture.blocker->invalidate(fixture.page);
    // Builds a request that passes every gate, so a row that alters one field is denied for that
    // field alone.
    const auto good = [&] {
        plenix::sdk::ChromiumExtensionInstallRequest request;
        request.id = 7;
        request.page = fixture.page;
        request.extensionID = std::string(Blocker::extensionID);
        request.sourceURL = "https://chromewebstore.google.com/detail/x";
        request.title = "Add?";
        return request;
    };
    using Change = std::function<void(plenix::sdk::ChromiumExtensionInstallRequest&)>;
    struct Row {
        const char* name;
        Change change;
    };
    // Each row breaks one gate: the page, the extension id, the scheme, the presence of an
    // address, the host, and access to sites. The secure and the plain address differ in nothing
    // but the scheme.
    const std::vector<Row> rows {
        {"another page", [&](auto& r) { r.page = *other; }},
        {"another id", [](auto& r) { r.extensionID = "abcdefghijklmnopabcdefghijklmnop"; }},
        {"not https", [](auto& r) { r.sourceURL = "http://chromewebstore.google.com/detail/x"; }},
        {"no address", [](auto& r) { r.sourceURL.reset(); }},
        {"another host", [](auto& r) { r.sourceURL = "https://store.example/detail/x"; }},
        {"unwithholdable host access", [](auto& r) { r.requestsHostPermissions = true; }},
    };
    for (const Row& row : rows) {
        // A fresh request for each row, so that changes do not pile up.
        auto request = good();
        row.change(request);
        fixture.blocker->receiveInstallRequest(request);
        // A denied request shows nothing to the user, not even a message.
        EXPECT_FALSE(fixture.blocker->panel()) << row.name;
    }
    fixture.blocker->receiveInstallRequest(good());
    // The unaltered request does bring up the consent, which shows that the denials above came
    // from the changes.
    ASSERT_TRUE(holds<Blocker::StoreConsent>(*fixture.blocker));
    // A second request while the consent is shown is denied; a withdrawal of another id leaves it.
    auto second = good();
    second.id = 8;
    fixture.blocker->receiveInstallRequest(second);
    // The consent still belongs to request 7. Had request 8 replaced it, the user would be
    // agreeing to something other than what was first shown.
    EXPECT_EQ(std::get<Blocker::StoreConsent>(*fixture.blocker->panel()).request.id, 7u);
    // A withdrawal is matched by id: number 8 is not the one shown, so the consent stays.
    fixture.blocker->receiveInstallWithdrawal(8);
    EXPECT_TRUE(holds<Blocker::StoreConsent>(*fixture.blocker));
    // The request was made by the test and never came from the engine, so accepting it finds
    // nothing to accept and ends in the message about expiry.
    fixture.blocker->acceptStore();
    ASSERT_TRUE(holds<Blocker::Message>(*fixture.blocker)) << "the runtime never held request 7";
    EXPECT_EQ(std::get<Blocker::Message>(*fixture.blocker->panel()).text,
        "The installation request expired. Open the store listing to try again.");

    // Without the store offered, even a good request is denied.
    PageBlocker closed = pageBlocker("gate-closed", false);
    closed.blocker->invalidate(closed.page);
    auto request = good();
    // good() fills in the page of the first blocker. Without this line the request would be denied
    // for its page, and the closed store would not be tested.
    request.page = closed.page;
    closed.blocker->receiveInstallRequest(request);
    EXPECT_FALSE(closed.blocker->panel());
}

} // namespace

int main(int argc, char** argv)
{
    // The tests need the engine running in this process, so the program has its own main, which
    // leaves start and test run to the shared helper and returns its result as the exit code.
    return plenix::host::testing::runEngineTests(argc, argv);
}
