// Profile contexts over QtWebEngine profiles, their resolvers, and profile deletion.

#include "engine/framework/Engine.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

#include <algorithm>
#include <map>
#include <unordered_set>

namespace plenix::engine {

namespace {

// Entries are weak: the contexts own the shares, and a share dies with its last owner. An expired
// entry stays in the map until profileFor fills it again, so a lookup has to test the pointer and
// not just the key.
std::map<std::pair<std::string, std::string>, std::weak_ptr<ProfileShare>>& shares()
{
    static std::map<std::pair<std::string, std::string>, std::weak_ptr<ProfileShare>> all;
    return all;
}

// Handles given to the client and not yet released. They are looked up by address alone, so a
// released handle is turned away without being read.
std::unordered_set<QVKContext*>& liveContexts()
{
    static std::unordered_set<QVKContext*> all;
    return all;
}

// The empty key is the regular profile. The prefix keeps the other keys apart from it: a key
// "Default" gives "Profile-Default", not the regular folder.
QString storageName(const std::string& profileKey)
{
    return profileKey.empty() ? QStringLiteral("Default")
                              : QStringLiteral("Profile-") + QString::fromStdString(profileKey);
}

// Empty when the engine has no user data directory. Callers must test for that: profileFor then
// sets no paths, and deletion replies with status 4.
QString profileDirectory(const std::string& profileKey)
{
    const QString root = userDataDirectory();
    if (root.isEmpty())
        return {};
    return QDir(root).filePath(storageName(profileKey));
}

// User agents for the browser identities the client may pick per address.
QByteArray userAgentFor(int32_t identity)
{
    switch (identity) {
    case 1:
        return "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/108.0.0.0 "
               "Mobile Safari/537.36";
    case 2:
        return "Mozilla/5.0 (Linux; Android 14; Pixel Tablet) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/108.0.0.0 "
               "Safari/537.36";
    case 3:
        return "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
               "Version/17.0 Mobile/15E148 Safari/604.1";
    case 4:
        return "Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 "
               "Mobile/15E148 Safari/604.1";
    // Empty means no override: the interceptor then leaves the request's own user agent in place.
    default:
        return {};
    }
}

// Asks the profile's identity resolver for each top-level navigation and serves it with that
// identity's user agent. Runs on the main thread.
class IdentityInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    // The profile, and so this interceptor, may outlive the share by a turn
    // of the event loop, hence the weak link.
    IdentityInterceptor(std::weak_ptr<ProfileShare> share, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , m_share(std::move(share))
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        // Holding the share for the whole call keeps the context list alive while the resolver
        // runs.
        const auto share = m_share.lock();
        if (!share)
            return;
        if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            return;
        // The first context with a resolver decides for the whole profile. The return at the end
        // of the loop body applies even when its answer brings no override, so later contexts are
        // not asked.
        for (QVKContext* context : share->contexts) {
            if (!context->identityResolver)
                continue;
            const QByteArray url = info.requestUrl().toString(QUrl::FullyEncoded).toUtf8();
            const QByteArray agent =
                userAgentFor(context->identityResolver(context->identityUserData, url.constData()));
            if (!agent.isEmpty())
                info.setHttpHeader("User-Agent", agent);
            return;
        }
    }

private:
    std::weak_ptr<ProfileShare> m_share;
};

// Only takes the context off its share's list, keeping the order of the rest, which decides whose
// resolver is asked first. Freeing the context is left to the caller.
void unregister(QVKContext* context)
{
    auto& list = context->share->contexts;
    list.erase(std::remove(list.begin(), list.end(), context), list.end());
}

} // namespace

// The key becomes part of a folder name, so it must not lead out of the user data directory: "a/b"
// and "a..b" are refused, "a.b" passes. The empty key passes too, as it names the regular profile;
// deletion has to refuse it separately.
bool isAcceptableProfileKey(const std::string& key)
{
    if (key.find('/') != std::string::npos || key.find('\\') != std::string::npos)
        return false;
    if (key.find("..") != std::string::npos)
        return false;
    return std::none_of(key.begin(), key.end(), [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be -61 and count as a control
        // character. The cast keeps names beyond ASCII acceptable.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

ProfileShare::~ProfileShare()
{
    // Pages of the profile are deleted later from the event loop; the
    // profile goes after them.
    if (profile)
        profile->deleteLater();
}

// Contexts with the same pair of keys get the same share, and so one QtWebEngine profile. The map
// keeps only a weak link, so the caller must hold the returned pointer or the share goes at once.
std::shared_ptr<ProfileShare> profileFor(const std::string& profileKey, const std::string& isolationKey)
{
    auto& all = shares();
    const auto key = std::make_pair(profileKey, isolationKey);
    // A miss leaves an empty weak pointer under the key, which profileInUse reads as expired.
    if (auto found = all[key].lock())
        return found;
    auto share = std::make_shared<ProfileShare>();
    share->profileKey = profileKey;
    share->isolationKey = isolationKey;
    if (isolationKey.empty()) {
        share->profile = new QWebEngineProfile(storageName(profileKey));
        if (const QString directory = profileDirectory(profileKey); !directory.isEmpty()) {
            share->profile->setPersistentStoragePath(directory);
            share->profile->setCachePath(QDir(directory).filePath(QStringLiteral("Cache")));
        }
    } else {
        // A private window's profile keeps nothing on disk.
        share->profile = new QWebEngineProfile();
    }
    // The share converts to a weak pointer here, so the interceptor does not keep its own
    // profile's share alive. As a child of the profile it is deleted with it.
    share->profile->setUrlRequestInterceptor(new IdentityInterceptor(share, share->profile));
    mirrorCookies(share);
    loadExtensions(*share);
    QObject::connect(share->profile, &QWebEngineProfile::downloadRequested, share->profile,
        [](QWebEngineDownloadRequest* download) {
        // Both see every request. takeDownload passes over save-page requests and those no longer
        // in the requested state, so it can follow on the same object.
        takeSavePageDownload(download);
        takeDownload(download);
    });
    all[key] = share;
    return share;
}

QString profileFolder(const ProfileShare& share)
{
    return share.isPrivate() ? QString() : profileDirectory(share.profileKey);
}

// Deletes the profiles at once instead of through the event loop. Their pages must be gone by
// then, since QtWebEngine needs a profile to outlive its pages. The pointer is cleared because
// contexts may still hold the share, whose destructor would otherwise schedule a second deletion.
void destroyProfiles()
{
    for (auto& [key, weak] : shares()) {
        if (auto share = weak.lock()) {
            delete share->profile;
            share->profile = nullptr;
        }
    }
    shares().clear();
}

namespace {

// Each call makes a new handle, even for keys already open; such handles differ but refer to one
// share. The share's list holds plain pointers, so a context must be unregistered before it is
// freed.
QVKContext* openContext(const std::string& profileKey, const std::string& isolationKey)
{
    auto* context = new QVKContext {profileFor(profileKey, isolationKey)};
    context->share->contexts.push_back(context);
    liveContexts().insert(context);
    return context;
}

} // namespace

// The process's own regular and private contexts, kept for its whole life.
QVKContext* default_context()
{
    static QVKContext* regular = openContext("", "");
    return regular;
}

QVKContext* private_context()
{
    // The non-empty isolation key is what makes this profile off the record. It also gives it a
    // share apart from the regular one, though both use the empty profile key.
    static QVKContext* offTheRecord = openContext("", "private");
    return offTheRecord;
}

void context_open(const char* profile_key_utf8, const char* isolation_key_utf8, void* user_data, QVKContextReply reply)
{
    if (!reply)
        return;
    // Copied before posting, because the caller's strings need not live until the task runs.
    const std::string profileKey = profile_key_utf8 ? profile_key_utf8 : "";
    const std::string isolationKey = isolation_key_utf8 ? isolation_key_utf8 : "";
    postToMain([=] {
        if (!client()) {
            reply(user_data, nullptr, "The engine is not running.");
            return;
        }
        if (!isAcceptableProfileKey(profileKey)) {
            reply(user_data, nullptr, "The profile key is not a valid profile name.");
            return;
        }
        reply(user_data, openContext(profileKey, isolationKey), nullptr);
    });
}

QVKContext* liveContext(QVKContext* context)
{
    return liveContexts().contains(context) ? context : nullptr;
}

// A null, unknown or already released handle stops at the erase. Unregistering comes before the
// delete because it reaches the list through the context's own share, and deleting the context may
// drop the last reference to that share.
void context_release(QVKContext* context)
{
    if (!liveContexts().erase(context))
        return;
    unregister(context);
    delete context;
}

uint8_t context_reset_permission(QVKContext* context, const char* origin_utf8, uint32_t kinds)
{
    if (!liveContext(context) || !origin_utf8 || kinds == 0)
        return 0;
    // Decisions are asked afresh every time, so nothing is remembered to forget.
    return 1;
}

void context_set_permission_resolver(QVKContext* context, void* user_data, QVKPermissionResolver resolver)
{
    if (!liveContext(context))
        return;
    // Clearing the resolver drops its user data as well, so no pointer to the client's object is
    // left behind.
    context->permissionUserData = resolver ? user_data : nullptr;
    context->permissionResolver = resolver;
}

void extension_observe(QVKContext* context, void* user_data, QVKExtensionObserver observer)
{
    if (!liveContext(context))
        return;
    context->extensionUserData = observer ? user_data : nullptr;
    context->extensionObserver = observer;
}

void context_set_identity_resolver(QVKContext* context, void* user_data, QVKIdentityResolver resolver)
{
    if (!liveContext(context))
        return;
    context->identityUserData = resolver ? user_data : nullptr;
    context->identityResolver = resolver;
}

// The earliest opened context that has a resolver answers for all contexts of the share. Without
// any resolver the answer is 0.
int32_t askPermission(const ProfileShare& share, uint32_t kinds, const QByteArray& requestingOrigin,
    const QByteArray& embeddingOrigin)
{
    for (QVKContext* context : share.contexts) {
        if (context->permissionResolver)
            return context->permissionResolver(context->permissionUserData, kinds, requestingOrigin.constData(),
                embeddingOrigin.constData());
    }
    return 0;
}

namespace {

enum class DeletionStep { preflight, schedule };

// The engine closes a released profile's stores on its own threads and may still write their
// last files after the profile's last page went, so a removal that meets a folder still in use
// is tried again for a while before it is reported as failed.
constexpr int removalAttempts = 30;
// The first attempt comes without a delay, so 30 attempts have 29 waits between them: failure is
// reported after about 2.9 seconds plus the time the removals take.
constexpr int removalRetryMilliseconds = 100;

// Compares the profile key alone, so a private share opened under the same key also blocks the
// deletion.
bool profileInUse(const std::string& key)
{
    for (const auto& [keys, weak] : shares()) {
        if (keys.first == key && !weak.expired())
            return true;
    }
    return false;
}

void removeProfileFolder(const std::string& key, const QString& directory, int attemptsLeft, void* user_data,
    QVKStatusReply reply)
{
    // A retry must not take the folder from under a profile opened again meanwhile.
    if (profileInUse(key)) {
        reply(user_data, 3, "The profile is in use.");
        return;
    }
    QDir stored(directory);
    // A folder that never existed counts as removed. A failed removal may already have deleted
    // part of the content; the next attempt goes on with what is left.
    if (!stored.exists() || stored.removeRecursively()) {
        reply(user_data, QVKProfileDeleteStatusScheduled, nullptr);
        return;
    }
    if (attemptsLeft <= 1) {
        reply(user_data, 5, "The profile folder could not be removed.");
        return;
    }
    // The key and directory are copied into the timer's task. The user data is only passed along,
    // so it must stay valid until the reply, which comes once, after the last attempt.
    QTimer::singleShot(removalRetryMilliseconds,
        [=] { removeProfileFolder(key, directory, attemptsLeft - 1, user_data, reply); });
}

// Both steps run the same checks in the same order on the main thread, and the first that fails
// gives the status. Preflight reserves nothing: a profile may be opened after it passed, so
// scheduling checks everything again.
void profileDeletion(const char* profile_key_utf8, void* user_data, QVKStatusReply reply, DeletionStep step)
{
    if (!reply)
        return;
    const std::string key = profile_key_utf8 ? profile_key_utf8 : "";
    postToMain([=] {
        if (key.empty()) {
            reply(user_data, 1, "The regular profile cannot be deleted.");
            return;
        }
        if (!isAcceptableProfileKey(key)) {
            reply(user_data, 2, "The profile key is not a valid profile name.");
            return;
        }
        if (profileInUse(key)) {
            reply(user_data, 3, "The profile is in use.");
            return;
        }
        const QString directory = profileDirectory(key);
        if (directory.isEmpty()) {
            reply(user_data, 4, "The engine was started without a profile directory.");
            return;
        }
        if (step == DeletionStep::preflight) {
            reply(user_data, QVKProfileDeleteStatusPreflightPassed, nullptr);
            return;
        }
        removeProfileFolder(key, directory, removalAttempts, user_data, reply);
    });
}

} // namespace

void profile_deletion_preflight(const char* profile_key_utf8, void* user_data, QVKStatusReply reply)
{
    profileDeletion(profile_key_utf8, user_data, reply, DeletionStep::preflight);
}

void schedule_profile_deletion(const char* profile_key_utf8, void* user_data, QVKStatusReply reply)
{
    profileDeletion(profile_key_utf8, user_data, reply, DeletionStep::schedule);
}

// The profile's own folder, where its capture rules live; answered before
// returning, and with nothing for a private profile, which keeps nothing on disk.
void capture_profile_path(QVKContext* context, void* user_data, QVKCaptureProfilePathReply reply)
{
    if (!reply)
        return;
    // Owns the bytes behind the pointer given to the reply, so that pointer is good only during
    // the call.
    QByteArray path;
    if (liveContext(context) && context->share->isolationKey.empty())
        path = QFile::encodeName(profileDirectory(context->share->profileKey));
    reply(user_data, path.isEmpty() ? nullptr : path.constData());
}

} // namespace plenix::engine
