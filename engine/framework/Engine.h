#pragma once

// The engine stand-in: the QVK framework over QtWebEngine. Every export in
// qvk_abi.h forwards to the function of its member name in this namespace;
// Exports.cpp generates the 99 forwarding definitions from the one list.

#include "sdk/loader/qvk_abi.h"

#include <QNetworkCookie>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>
#include <functional>
#include <string>
#include <vector>

class QWebEngineDownloadRequest;
class QWebEngineProfile;
class QWebEngineUrlRequestInfo;
class QWebEngineView;

namespace plenix::engine {

#define QVK_ENGINE_DECLARE(index, member, export_name, result, parameters, arguments) result member parameters;
QVK_EXPORTS(QVK_ENGINE_DECLARE)
#undef QVK_ENGINE_DECLARE

class EnginePage;
struct ProfileShare;
struct ExtensionSet;

// The registered client table, or null before QVKSetClient accepted one.
const QVKClientV13* client();

// Runs `callback` later from the event loop, never inside the caller's frame,
// so client code that calls back into the engine meets no half-done state.
void postToMain(std::function<void()> callback);

// The profile directory root the process was started with (--user-data-dir=),
// empty when none was given.
QString userDataDirectory();

// A profile key is a single folder name: the empty key is the regular
// profile; keys with path separators, "..", or control characters are refused.
bool isAcceptableProfileKey(const std::string& key);

// A QtWebEngine profile shared by every context and page opened under one
// pair of keys; it lives while any of them does.
struct ProfileShare {
    std::string profileKey;
    std::string isolationKey;
    QWebEngineProfile* profile = nullptr;
    // Open context handles of this profile, in opening order; the first with
    // a resolver answers.
    std::vector<QVKContext*> contexts;
    // The cookie store has no getter, so its changes are mirrored here.
    std::vector<QNetworkCookie> cookies;
    // Installed extensions and the request rules they bring.
    std::shared_ptr<ExtensionSet> extensions;
    bool isPrivate() const { return !isolationKey.empty(); }
    ~ProfileShare();
};
std::shared_ptr<ProfileShare> profileFor(const std::string& profileKey, const std::string& isolationKey);
// Deletes every profile still alive; pages must be gone first.
void destroyProfiles();
// The profile's own folder; empty for a private profile or without a root.
QString profileFolder(const ProfileShare& share);

// Text replies, answered from the event loop: a value (null counts as ""),
// or an error text.
void replyText(void* user_data, QVKTextReply reply, QByteArray value);
void replyError(void* user_data, QVKTextReply reply, QByteArray error);
// The share of an open, regular context; null, with the failure answered
// (`privateText` for a private one), otherwise.
ProfileShare* regularShare(QVKContext* context, const char* privateText, void* user_data, QVKTextReply reply);

// Starts mirroring the profile's cookie store into share.cookies.
void mirrorCookies(const std::shared_ptr<ProfileShare>& share);
// The host a cookie was set for: its domain without the leading dot, in lower case.
QString cookieHost(const QNetworkCookie& cookie);
// The site a cookie counts under: the registrable domain of its host.
QString cookieSite(const QNetworkCookie& cookie);
// Reads the profile's installed extensions back from its folder.
void loadExtensions(ProfileShare& share);
// Whether an enabled extension's rules block this request.
bool blockedByExtensions(const ProfileShare& share, const QWebEngineUrlRequestInfo& info);
class EnginePage;
// The page's own interceptor: blocks what the profile's extensions' rules block and counts it
// for the page's current document. The page owns it.
void installRuleInterceptor(const std::shared_ptr<ProfileShare>& share, EnginePage* page);

// Live context handles; null for a released or foreign pointer.
QVKContext* liveContext(QVKContext* context);
// The answer of the profile's first open context with a permission resolver:
// 1 allow, 2 deny, 0 ask (also when no context answers).
// Whether `document` is still the current document of a live page.
uint8_t captureDocumentIsCurrent(QVKPage* page, uint64_t document);
int32_t askPermission(const ProfileShare& share, uint32_t kinds, const QByteArray& requestingOrigin,
    const QByteArray& embeddingOrigin);
// Hands a save-page download to the archive request waiting for it.
void takeSavePageDownload(QWebEngineDownloadRequest* download);
// Takes any other download a page started and hands it to the client.
void takeDownload(QWebEngineDownloadRequest* download);
// Starts remembering the time of each page's last left click, which downloads report.
void watchDownloadInput();
// Cancels every download still held and removes its staging folder, at stop.
void destroyDownloads();

// Request kinds the engine hands out, as its request handles record them.
enum RequestKind : int {
    requestJavaScriptDialog,
    requestHTTPAuth,
    requestFileChooser,
    requestExternalProtocol,
    requestClientCertificate,
    requestMediaPermission,
};

// Withdraws every request a page still has open; the client hears each.
void withdrawRequestsOf(std::uint64_t pageSerial);

// Live page handles, so that a stale or foreign pointer is never used.
QVKPage* livePage(QVKPage* page);
// Every open page of the profile.
void forEachPageOf(const ProfileShare& share, const std::function<void(EnginePage&)>& visit);
// Closes and forgets every page at stop, without callbacks.
void destroyPages();
// The same for DevTools sessions, which go before the pages they inspect.
void destroyDevToolsSessions();

} // namespace plenix::engine

// The framework's context handle: one per successful QVKContextOpen. Its
// resolvers answer for every page of its profile while it is open.
struct QVKContext {
    std::shared_ptr<plenix::engine::ProfileShare> share;
    void* permissionUserData = nullptr;
    QVKPermissionResolver permissionResolver = nullptr;
    void* identityUserData = nullptr;
    QVKIdentityResolver identityResolver = nullptr;
    // Told whenever the profile's installed extensions change.
    void* extensionUserData = nullptr;
    QVKExtensionObserver extensionObserver = nullptr;
};

// A request the engine waits on the client for. Handed out with its
// callback and freed once answered or withdrawn; answers name it by handle.
struct QVKRequest {
    std::uint64_t id = 0;
    int kind = 0;
    // The page that asked, by serial, so its release withdraws the request.
    std::uint64_t pageSerial = 0;
    // The engine's side of the answer: whether the client accepted, and
    // its texts (prompt text, credentials, paths or the chosen choice id).
    std::function<void(bool accepted, QStringList values)> answer;
};

// The framework's page handle. It outlives the page's view until the client
// releases it, so late calls on a closed page are answered, not crashed.
struct QVKPage {
    std::uint64_t serial = 0;
    std::shared_ptr<plenix::engine::ProfileShare> share;
    QPointer<QWebEngineView> view;
    QPointer<plenix::engine::EnginePage> page;
    std::string hostWindowID;
    bool closeRequested = false;
    bool closed = false;
};
