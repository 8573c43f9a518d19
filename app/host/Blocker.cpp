/*
 * Finds the content blocker extension, opens its popup, turns it on or off, installs the bundled
 * copy and answers store install requests. Page operations pass through run, which raises the
 * working flag and turns the outcome into the next panel. Disk work goes to the blocker's file
 * queue and its result comes back on the main queue, where the state is kept. Page, panel,
 * operation and generation belong together: invalidate replaces the page, cancels the operation
 * and raises the generation, so late results are dropped. Extension calls need an attached
 * runtime, which invoke and installDefaultIfNeeded attach on demand.
 */
#include "app/host/Blocker.h"

#include "launcher/ProfileLocation.h"
#include "app/host/BlockerPanel.h"
#include "app/host/FrameBlockerAnchor.h"
#include "platform/MainThread.h"
#include "platform/Uuid.h"
#include "platform/qt/Bundle.h"
#include "platform/qt/MainQueue.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/core/ChromiumRuntime.h"

#include <QCoreApplication>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <system_error>

namespace plenix::host {

namespace fs = std::filesystem;

namespace {

// What the popup at the anchor shows, for the host's log.
void logPopup(QWidget* anchor)
{
    // The cast gives null for a null anchor as well as for a widget of another class, so nothing
    // is logged if the anchor was deleted while the popup was opening.
    auto* view = qobject_cast<PublisherPopupAnchorView*>(anchor);
    if (QWidget* popup = view ? view->popover() : nullptr)
        logBlocker("The content blocker's popup at " + screenPlace(*popup) + " reads " + labelTexts(*popup));
}

std::string unavailable(std::string_view text)
{
    return sdk::ChromiumError::unavailable(std::string(text)).description();
}

// The path with its symbolic links resolved, or none when it does not resolve.
std::optional<fs::path> resolved(const fs::path& path)
{
    std::error_code error;
    auto canonical = fs::canonical(path, error);
    if (error)
        return std::nullopt;
    return canonical;
}

// Links are not followed, so a dangling link still counts as present. A path that cannot be
// examined counts as absent.
bool present(const fs::path& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

} // namespace

// Returns none on success and a message on failure. The package is copied under a random name and
// then renamed, so a half-finished copy does not appear at the installed path. A copy already
// there is kept as it is, even if the package differs.
std::optional<std::string> copyRelease(const fs::path& package, const fs::path& installed)
{
    if (present(installed))
        return std::nullopt;
    std::error_code error;
    const fs::path parent = installed.parent_path();
    fs::create_directories(parent, error);
    if (error)
        return error.message();
    // A sibling of the target, so the rename stays within one directory and does not have to cross
    // file systems.
    const fs::path staging = parent / platform::Uuid::random().text();
    std::optional<std::string> failure;
    fs::copy(package, staging, fs::copy_options::recursive, error);
    if (error) {
        failure = error.message();
    } else if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, installed.c_str(), RENAME_NOREPLACE) != 0) {
        // Another installation finished first: its copy is the profile's.
        if (errno != EEXIST && errno != ENOTEMPTY)
            failure = std::strerror(errno);
    }
    std::error_code ignored;
    // After a successful rename the staging name is gone and this removes nothing; after a failed
    // copy or a lost race it clears the leftovers. The separate error code keeps a cleanup error
    // from replacing the real result.
    fs::remove_all(staging, ignored);
    return failure;
}

Blocker::Blocker(bool offersStoreInstall, std::optional<fs::path> package, std::optional<fs::path> installedPackage)
    : m_package(std::move(package))
    , m_installedPackage(std::move(installedPackage))
    , m_offersStoreInstall(offersStoreInstall)
    , m_files(std::make_unique<platform::SerialQueue>("local.plenix.blocker"))
{
}

// The callbacks rely on weak_from_this, which yields an empty pointer unless a shared_ptr owns the
// object, so ownership is set up here.
std::shared_ptr<Blocker> Blocker::create(bool offersStoreInstall, std::optional<fs::path> package,
    std::optional<fs::path> installedPackage)
{
    return std::shared_ptr<Blocker>(new Blocker(offersStoreInstall, std::move(package), std::move(installedPackage)));
}

// The package path is set when the Resources directory exists, without checking for the package
// itself. With no user data location the installed path stays empty, and both install routes then
// answer with an unavailable message.
std::shared_ptr<Blocker> Blocker::forMainBundle(bool offersStoreInstall)
{
    const platform::Bundle bundle = platform::Bundle::main();
    std::optional<fs::path> package;
    std::error_code error;
    if (fs::is_directory(bundle.contents() / "Resources", error))
        package = bundle.contents() / "Resources" / std::string(packageFolder);
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments())
        arguments.push_back(argument.toStdString());
    std::optional<fs::path> installed;
    if (const auto userData = launcher::ChromiumProfileLocation::userData(bundle, arguments))
        installed = *userData / std::string(profileCopy);
    return create(offersStoreInstall, std::move(package), std::move(installed));
}

void Blocker::attach(const std::shared_ptr<sdk::ChromiumRuntime>& runtime)
{
    PLENIX_ASSERT_MAIN_THREAD();
    m_runtime = runtime;
    if (!runtime)
        return;
    // The runtime has one callback of each kind: the blocker attached last hears every request.
    const std::weak_ptr<Blocker> weak = weak_from_this();
    // Held weakly because the runtime stores the callback: a strong pointer inside it would make
    // the runtime keep itself alive.
    const std::weak_ptr<sdk::ChromiumRuntime> weakRuntime = runtime;
    runtime->extensionInstallRequested = [weak, weakRuntime](const sdk::ChromiumExtensionInstallRequest& request) {
        if (const auto blocker = weak.lock())
            return blocker->receiveInstallRequest(request);
        // With the blocker gone the request is refused, so it is not left without an answer.
        if (const auto live = weakRuntime.lock())
            (void)live->resolveExtensionInstall(request.id, false);
    };
    runtime->extensionInstallCancelled = [weak](std::uint64_t id) {
        if (const auto blocker = weak.lock())
            blocker->receiveInstallWithdrawal(id);
    };
}

void Blocker::tell()
{
    if (changed)
        changed();
}

void Blocker::setPanel(std::optional<Panel> panel)
{
    m_panel = std::move(panel);
    tell();
}

// Runs work on the file queue and then done on the main queue. The work gets no access to the
// blocker and must carry copies of what it needs; done is skipped when the blocker has been
// destroyed meanwhile.
template <typename Result>
void Blocker::onFiles(std::function<Result()> work, std::function<void(Blocker&, Result)> done)
{
    const std::weak_ptr<Blocker> weak = weak_from_this();
    m_files->post([work = std::move(work), done = std::move(done), weak]() mutable {
        auto result = work();
        platform::MainQueue::post([result = std::move(result), done = std::move(done), weak]() mutable {
            if (const auto blocker = weak.lock())
                done(*blocker, std::move(result));
        });
    });
}

// Starts one operation for the current page. The call is ignored without a usable page or while
// another operation is working. The body must call finish on each path where the blocker still
// lives, since the working flag otherwise stays up until invalidate.
void Blocker::run(Body body)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const PagePointer page = m_page.lock();
    if (!page || page->isClosing() || page->isClosed() || m_working)
        return;
    // Remembered so that finish can tell whether it still applies: if the operation starts at
    // generation 3 and invalidate raises it to 4, the late outcome is dropped and the new page's
    // panel stays untouched.
    const std::uint64_t generation = m_generation;
    m_working = true;
    m_panel.reset();
    tell();
    // Shared between the blocker and the body, so that a cancellation set by invalidate is seen by
    // callbacks already under way.
    auto operation = std::make_shared<Operation>();
    m_operation = operation;
    const std::weak_ptr<Blocker> weak = weak_from_this();
    auto finish = [weak, generation](Outcome outcome) {
        const auto blocker = weak.lock();
        if (!blocker || blocker->m_generation != generation)
            return;
        // A panel in the outcome is shown, an empty one leaves nothing open, and an error becomes
        // a message panel.
        blocker->m_panel = outcome ? std::move(*outcome) : std::optional<Panel>(Message {outcome.error()});
        blocker->m_working = false;
        blocker->m_operation.reset();
        blocker->tell();
    };
    body(page, operation, std::move(finish));
}

void Blocker::invoke(Action action, const PagePointer& page, QWidget* anchor)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!page)
        return;
    // A page brings its own way to the runtime, so the blocker can be used without an earlier
    // attach.
    if (m_runtime.expired() && page->context())
        attach(page->context()->runtime().shared_from_this());
    // Changing pages ends the old page's operation and panel first. For the same page a running
    // operation goes on, and run then ignores this call.
    if (m_page.lock() != page)
        invalidate(page);
    m_toolbarAnchor = anchor;
    const std::weak_ptr<Blocker> weak = weak_from_this();
    // The extension lookup is asynchronous and the widget may be deleted before it ends; the
    // QPointer then turns null instead of dangling.
    run([weak, action, anchor = QPointer<QWidget>(anchor)](const PagePointer& page,
            const std::shared_ptr<Operation>& operation, Finish finish) {
        const auto self = weak.lock();
        if (!self)
            return;
        self->installedPublisher(page->context(), [weak, action, anchor, page, operation, finish](auto found) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (!found)
                return finish(std::unexpected(found.error()));
            // The generation check in run would drop the outcome anyway; leaving here also keeps
            // the popup from opening for a page that has been left.
            if (operation->cancelled)
                return finish(std::unexpected(std::string("The operation was cancelled.")));
            const auto& extension = *found;
            if (!extension)
                return finish(Panel {ChooseInstall {}});
            // Tested before the action, so a disabled extension leads to the same panel whether
            // the popup or the management entry was chosen.
            if (!extension->enabled)
                return finish(Panel {Installed {*extension, std::string(blockerText::filteringOff)}});
            if (action == Action::manageExtension)
                return finish(Panel {Installed {*extension, std::string(blockerText::filteringOn)}});
            const auto runtime = self->runtime();
            // Checked again here because the window may have lost activation, or the anchor its
            // life, during the lookup.
            if (!anchor || !anchor->window() || !anchor->window()->isActiveWindow() || !runtime)
                return finish(Panel {Message {std::string(blockerText::toolbarUnavailable)}});
            sdk::performExtensionAction(*runtime, extension->id, *page, anchor.data(),
                sdk::ChromiumExtensionSurface::action,
                [finish, anchor](std::expected<void, sdk::ChromiumExtensionFailure> shown) {
                if (!shown)
                    return finish(std::unexpected(sdk::description(shown.error())));
                logPopup(anchor.data());
                // The extension's own popup is now showing, so the blocker finishes without a
                // panel.
                finish(std::optional<Panel>());
            });
        });
    });
}

// Hands done an error when the lookup fails and an empty optional when the extension is simply not
// installed; callers treat the two differently. A missing runtime or context is reported before
// this method returns, a completed search later from the main queue.
void Blocker::installedPublisher(const std::shared_ptr<sdk::ChromiumContext>& context,
    std::function<void(std::expected<std::optional<sdk::ChromiumExtension>, std::string>)> done)
{
    const auto runtime = this->runtime();
    if (!runtime || !context)
        return done(std::unexpected(unavailable("The runtime is gone.")));
    // An unpacked extension may have been loaded from the profile's copy or straight from the
    // package, so both places are accepted.
    std::vector<fs::path> sources;
    for (const auto& source : {m_installedPackage, m_package})
        if (source)
            sources.push_back(*source);
    const std::weak_ptr<Blocker> weak = weak_from_this();
    sdk::installedExtensions(*runtime, *context,
        [weak, sources, done](std::expected<std::vector<sdk::ChromiumExtension>, sdk::ChromiumExtensionFailure> list) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (!list)
            return done(std::unexpected(sdk::description(list.error())));
        using Found = std::optional<sdk::ChromiumExtension>;
        // Matching resolves paths on disk, so it runs on the file queue with its own copies of the
        // list and the places.
        self->onFiles<Found>([list = std::move(*list), sources] { return publisher(list, extensionID, sources); },
            [done](Blocker&, Found found) { done(std::move(found)); });
    });
}

// Picks the blocker out of the installed extensions. A store installation is recognised by its
// identifier and wins over an unpacked one wherever it stands in the list; an unpacked one is
// recognised by its folder.
std::optional<sdk::ChromiumExtension> Blocker::publisher(const std::vector<sdk::ChromiumExtension>& list,
    std::string_view storeID, const std::vector<fs::path>& sources)
{
    for (const auto& extension : list)
        if (extension.id == storeID && extension.source == sdk::ChromiumExtensionSource::store)
            return extension;
    std::vector<fs::path> places;
    // Places that do not resolve drop out, so an absent profile copy cannot match.
    for (const fs::path& source : sources)
        if (auto place = resolved(source))
            places.push_back(std::move(*place));
    for (const auto& extension : list) {
        if (extension.source != sdk::ChromiumExtensionSource::unpacked || extension.path.empty())
            continue;
        const QUrl url(QString::fromStdString(extension.path));
        const fs::path path = url.isLocalFile() ? fs::path(url.toLocalFile().toStdString()) : fs::path(extension.path);
        // Both sides are resolved before comparing, so a folder reached through a symbolic link
        // still matches.
        const auto place = resolved(path);
        if (place && std::find(places.begin(), places.end(), *place) != places.end())
            return extension;
    }
    return std::nullopt;
}

// Copies the package into the profile, then has the runtime load it from there. Reports none on
// success and a message otherwise. The operation may be null, as in the default installation,
// which then cannot be cancelled.
void Blocker::installBundledRelease(const std::shared_ptr<sdk::ChromiumContext>& context,
    std::shared_ptr<Operation> operation, std::function<void(std::optional<std::string>)> done)
{
    if (!m_package || !m_installedPackage)
        return done(unavailable(blockerText::releaseUnavailable));
    onFiles<std::optional<std::string>>([package = *m_package,
                                            installed =
                                                *m_installedPackage] { return copyRelease(package, installed); },
        [context, operation, done](Blocker& self, std::optional<std::string> failure) {
        if (failure)
            return done(failure);
        // A cancellation during the copy leaves the files in the profile but does not load them; a
        // later installation finds them and skips the copying.
        if (operation && operation->cancelled)
            return done(std::string("The operation was cancelled."));
        const auto runtime = self.runtime();
        if (!runtime || !context)
            return done(unavailable("The runtime is gone."));
        const std::string url = QUrl::fromLocalFile(QString::fromStdString(self.m_installedPackage->string()))
                                    .toString(QUrl::FullyEncoded)
                                    .toStdString();
        sdk::installUnpackedExtension(*runtime, url, *context,
            [done](std::expected<std::string, sdk::ChromiumExtensionFailure> installed) {
            if (!installed)
                return done(sdk::description(installed.error()));
            done(std::nullopt);
        });
    });
}

// Installs the blocker once per profile, with a marker file as the memory. The marker is written
// when the extension is already there or has just been installed, so removing the extension later
// does not bring it back. A failure writes no marker, and the next call tries again. It bypasses
// run and therefore shows no panel and needs no page.
void Blocker::installDefaultIfNeeded(const std::shared_ptr<sdk::ChromiumContext>& context,
    std::function<void(std::optional<std::string>)> done)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_installedPackage)
        return done(unavailable(blockerText::profileUnavailable));
    if (context && m_runtime.expired())
        attach(context->runtime().shared_from_this());
    const fs::path marker = m_installedPackage->parent_path() / std::string(markerName);
    const auto writeMarker = [marker](Blocker& self, std::function<void(std::optional<std::string>)> done) {
        self.onFiles<std::optional<std::string>>(
            [marker]() -> std::optional<std::string> {
                std::error_code error;
                fs::create_directories(marker.parent_path(), error);
                if (error)
                    return error.message();
                // Written whole or not at all: a temporary file moved into place.
                const fs::path temporary =
                    marker.parent_path() / (std::string(markerName) + "." + platform::Uuid::random().text());
                {
                    // The marker stays empty because its presence alone is tested. The enclosing
                    // block closes the file before it is renamed.
                    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
                    if (!file)
                        return std::string(std::strerror(errno));
                }
                fs::rename(temporary, marker, error);
                if (error) {
                    std::error_code ignored;
                    fs::remove(temporary, ignored);
                    return error.message();
                }
                return std::nullopt;
            },
            [done](Blocker&, std::optional<std::string> failure) { done(failure); });
    };
    onFiles<bool>([marker] { return present(marker); },
        [context, done, writeMarker](Blocker& self, bool present) {
        if (present)
            return done(std::nullopt);
        const std::weak_ptr<Blocker> weak = self.weak_from_this();
        self.installedPublisher(context, [weak, context, done, writeMarker](auto found) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (!found)
                return done(found.error());
            if (*found)
                return writeMarker(*self, done);
            // The null operation means no cancellation; switching pages does not stop the default
            // installation.
            self->installBundledRelease(context, nullptr,
                [weak, done, writeMarker](std::optional<std::string> failure) {
                const auto self = weak.lock();
                if (!self)
                    return;
                if (failure)
                    return done(failure);
                writeMarker(*self, done);
            });
        });
    });
}

// Ends everything tied to the current page and makes forPage the current one. With a null page,
// run does nothing until invoke supplies another.
void Blocker::invalidate(const PagePointer& forPage)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The popup belongs to the old page, so it is dismissed while m_page still refers to that
    // page.
    if (const auto page = m_page.lock(); page)
        if (const auto runtime = this->runtime())
            sdk::dismissExtensionPopup(*runtime, *page);
    if (m_operation) {
        m_operation->cancelled = true;
        m_operation.reset();
    }
    // Makes the finish callback of an operation already started see a different generation and do
    // nothing, which is why the working flag can be lowered right away.
    ++m_generation;
    m_working = false;
    dismiss();
    m_page = forPage;
    tell();
}

// Closes the panel. For a store consent panel, closing counts as a refusal and is reported to the
// runtime.
void Blocker::dismiss()
{
    if (m_panel && std::holds_alternative<StoreConsent>(*m_panel)) {
        // Copied first, because clearing the panel destroys the request that holds it.
        const auto id = std::get<StoreConsent>(*m_panel).request.id;
        setPanel(std::nullopt);
        if (const auto runtime = this->runtime())
            (void)runtime->resolveExtensionInstall(id, false);
        return;
    }
    if (m_panel)
        setPanel(std::nullopt);
}

// Closes the panel before loading the store in the current page; a load that cannot start is shown
// as a message.
void Blocker::openStore()
{
    dismiss();
    if (const auto page = m_page.lock()) {
        if (const auto loaded = page->load(std::string(storeURL)); !loaded)
            setPanel(Message {loaded.error().description()});
    }
}

void Blocker::acceptStore()
{
    if (!m_panel || !std::holds_alternative<StoreConsent>(*m_panel))
        return;
    // A copy, since clearing the panel below would destroy the original.
    const auto request = std::get<StoreConsent>(*m_panel).request;
    const auto page = m_page.lock();
    // Consent counts for the page that made the request; after a page change or once the page is
    // gone, nothing is accepted.
    if (!page || page != request.page)
        return;
    setPanel(std::nullopt);
    const auto runtime = this->runtime();
    // The runtime's answer tells whether the request could still be accepted; if not, the user
    // learns that it has expired.
    if (!runtime || !runtime->resolveExtensionInstall(request.id, true))
        setPanel(Message {std::string(blockerText::requestExpired)});
}

// Without an options page the package has nothing to open once the panel is gone.
void Blocker::panelDidDismiss() { }

// Flips the state recorded in the given extension, not one queried anew: enabled asks for disabled
// and the reverse. Success leaves no panel open.
void Blocker::toggle(const sdk::ChromiumExtension& extension)
{
    const std::weak_ptr<Blocker> weak = weak_from_this();
    // The extension is captured by copy because run clears the panel, which may hold the object
    // the reference points to.
    run([weak, extension](const PagePointer& page, const std::shared_ptr<Operation>&, Finish finish) {
        const auto self = weak.lock();
        const auto runtime = self ? self->runtime() : nullptr;
        if (!runtime || !page->context())
            return finish(std::unexpected(unavailable("The runtime is gone.")));
        sdk::setExtension(*runtime, extension.id, !extension.enabled, *page->context(),
            [finish](std::expected<void, sdk::ChromiumExtensionFailure> set) {
            if (!set)
                return finish(std::unexpected(sdk::description(set.error())));
            finish(std::optional<Panel>());
        });
    });
}

// Works from the panel that offers the installation. As run clears that panel, a second call is
// ignored.
void Blocker::installRelease()
{
    if (!m_panel || !std::holds_alternative<ChooseInstall>(*m_panel))
        return;
    const std::weak_ptr<Blocker> weak = weak_from_this();
    run([weak](const PagePointer& page, const std::shared_ptr<Operation>& operation, Finish finish) {
        const auto self = weak.lock();
        if (!self)
            return;
        self->installBundledRelease(page->context(), operation, [finish](std::optional<std::string> failure) {
            if (failure)
                return finish(std::unexpected(*failure));
            finish(Panel {Message {std::string(blockerText::installed)}});
        });
    });
}

// Decides whether a store request may be put to the user. The consent panel appears here; the
// answer is given later by acceptStore or dismiss.
void Blocker::receiveInstallRequest(const sdk::ChromiumExtensionInstallRequest& request)
{
    const auto host = [](std::string_view address) {
        return QUrl(QString::fromUtf8(address.data(), address.size())).host();
    };
    const auto page = m_page.lock();
    // The panel and working checks keep a request from displacing what is shown or running. The
    // source must use https and share the store's host, while its path is not compared. A request
    // for host permissions passes if they can be withheld; one that asks for none passes either
    // way.
    const bool accepted = m_offersStoreInstall && page && page == request.page && !m_panel && !m_working
        && request.extensionID == extensionID && request.sourceURL
        && QUrl(QString::fromStdString(*request.sourceURL)).scheme() == QLatin1String("https")
        && host(*request.sourceURL) == host(storeURL)
        && !(request.requestsHostPermissions && !request.canWithholdHostPermissions);
    // Refused explicitly, so the runtime gets an answer for requests the user does not see.
    if (!accepted) {
        if (const auto runtime = this->runtime())
            (void)runtime->resolveExtensionInstall(request.id, false);
        return;
    }
    setPanel(StoreConsent {request});
}

// The identifiers are compared so that withdrawing one request does not close the consent panel of
// another. No answer is sent back, as the request has already been cancelled.
void Blocker::receiveInstallWithdrawal(std::uint64_t requestID)
{
    if (m_panel && std::holds_alternative<StoreConsent>(*m_panel)
        && std::get<StoreConsent>(*m_panel).request.id == requestID)
        setPanel(std::nullopt);
}

} // namespace plenix::host
