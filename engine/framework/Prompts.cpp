// Requests a page waits on the client for: script dialogs, HTTP and proxy
// authentication, file choosers, external protocols and client
// certificates. QtWebEngine asks the first three synchronously, so the page
// waits in its guarded dialog loop; the others are answered whenever the
// client decides.

#include "engine/framework/EnginePage.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDynamicPropertyChangeEvent>
#include <QVariantList>
#include <QDir>
#include <QFileInfo>
#include <QSslCertificate>

#include <map>
#include <memory>

namespace plenix::engine {

namespace {

// Holds the open requests of every page. byID owns each record and idOf leads from the pointer a
// client holds back to its number, so an entry has to enter and leave both maps together.
struct RequestTable {
    std::map<std::uint64_t, std::unique_ptr<QVKRequest>> byID;
    std::map<QVKRequest*, std::uint64_t> idOf;
    // Numbers start at 1 and are not handed out again, so 0 can stand for "no request", as
    // askClient uses it.
    std::uint64_t nextID = 1;
};

RequestTable& requests()
{
    // One table shared by all pages, built on first use. It has no lock, so it must be used from a
    // single thread.
    static RequestTable table;
    return table;
}

// Files a new request under a fresh number and returns a pointer the table still owns. The pointer
// is good until the request is answered or withdrawn; `answer` then runs once, with the client's
// values or with a refusal and an empty list.
QVKRequest* openRequest(int kind, std::uint64_t pageSerial, std::function<void(bool, QStringList)> answer)
{
    auto& table = requests();
    auto request = std::make_unique<QVKRequest>();
    request->id = table.nextID++;
    request->kind = kind;
    request->pageSerial = pageSerial;
    request->answer = std::move(answer);
    auto* handle = request.get();
    table.idOf[handle] = request->id;
    table.byID[request->id] = std::move(request);
    return handle;
}

// Takes a live request of `kind` out of the table; null for anything else.
std::unique_ptr<QVKRequest> takeRequest(QVKRequest* handle, int kind)
{
    auto& table = requests();
    // The handle serves only as a key here and is not dereferenced, so one whose request has
    // already left the table yields null instead of a read of freed memory.
    const auto found = table.idOf.find(handle);
    if (found == table.idOf.end())
        return nullptr;
    const auto entry = table.byID.find(found->second);
    // A request of another kind stays in the table, so a resolve call of the wrong kind cannot use
    // it up.
    if (entry == table.byID.end() || entry->second->kind != kind)
        return nullptr;
    auto request = std::move(entry->second);
    table.byID.erase(entry);
    table.idOf.erase(found);
    return request;
}

bool isLiveRequest(std::uint64_t id)
{
    return requests().byID.contains(id);
}

// Common end of the resolve and cancel exports. Returns 1 when a live request of this kind was
// found and closed, whatever the answer was, and 0 when there was none.
uint8_t answerRequest(QVKRequest* handle, int kind, bool accepted, QStringList values)
{
    // The request leaves the table before its answer runs, so a second answer, even one given from
    // inside the callback, finds nothing and returns 0.
    auto request = takeRequest(handle, kind);
    if (!request)
        return 0;
    if (request->answer)
        request->answer(accepted, std::move(values));
    return 1;
}

// The client hears that a request it holds is gone; the engine's side gets
// the refusal.
void withdraw(std::uint64_t id)
{
    auto& table = requests();
    const auto entry = table.byID.find(id);
    if (entry == table.byID.end())
        return;
    // Ownership moves to this function: the client can no longer answer the request, but the
    // record stays alive until the cancelled callback below has returned.
    auto request = std::move(entry->second);
    table.byID.erase(entry);
    table.idOf.erase(request.get());
    // The engine's side is refused first, and this happens even when no client is set to be told.
    if (request->answer)
        request->answer(false, {});
    const auto* client = plenix::engine::client();
    if (!client)
        return;
    using Cancelled = void (*)(void*, QVKRequest*, uint64_t);
    // Stays null for a client that left out the callback of this kind; such a client is simply not
    // told.
    Cancelled cancelled = nullptr;
    switch (request->kind) {
    case requestJavaScriptDialog:
        cancelled = client->javascript_dialog_cancelled;
        break;
    case requestHTTPAuth:
        cancelled = client->http_auth_cancelled;
        break;
    case requestFileChooser:
        cancelled = client->file_chooser_cancelled;
        break;
    case requestExternalProtocol:
        cancelled = client->external_protocol_cancelled;
        break;
    case requestClientCertificate:
        cancelled = client->client_certificate_cancelled;
        break;
    case requestMediaPermission:
        cancelled = client->media_permission_cancelled;
        break;
    }
    if (cancelled)
        cancelled(client->user_data, request.get(), id);
}

QByteArray originOf(const QUrl& url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded)
        .toUtf8();
}

// The text QtWebEngine puts in the confirm that stands for a leave-page question.
bool isLeaveQuestion(const QString& message)
{
    // The comparison goes through the same translation lookup, so it also holds when a Qt
    // translation is installed. It is an exact match: the context and source text here must stay
    // equal to those QtWebEngine uses.
    return message
        == QCoreApplication::translate("QWebEnginePage",
            "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

// Schemes the engine loads itself; every other one belongs to an outside
// application, launched only once the user allows it.
bool isEngineScheme(const QString& scheme)
{
    static const QStringList schemes {"http", "https", "file", "about", "data", "blob", "javascript", "ws", "wss",
        "filesystem", "view-source", "chrome", "chrome-error", "chrome-extension", "devtools", "qrc"};
    // An address without a scheme stays with the engine. The list is in lower case, so the scheme
    // is lowered before the lookup.
    return scheme.isEmpty() || schemes.contains(scheme.toLower());
}

} // namespace

// Refuses everything a page still has open, both dialogs that wait and requests answered later.
void withdrawRequestsOf(std::uint64_t pageSerial)
{
    // The numbers are collected first because withdraw erases from the map being walked, and the
    // callbacks it runs may change the table too. A number that is gone by its turn is skipped by
    // withdraw.
    std::vector<std::uint64_t> open;
    for (const auto& [id, request] : requests().byID)
        if (request->pageSerial == pageSerial)
            open.push_back(id);
    for (const std::uint64_t id : open)
        withdraw(id);
}

// Asks the client and waits for the answer, for the engine calls that need their result on return.
// `send` fills and delivers the record and returns false if it could not. The answer comes through
// a resolve or cancel export, through withdraw, or through the refusal given here when `send`
// fails.
EnginePage::DialogAnswer EnginePage::askClient(int kind, const SendRequest& send)
{
    std::uint64_t id = 0;
    // Counted for the whole wait, with the state scheduled on both sides of it, so that the
    // published state can follow the prompt's opening and closing.
    ++m_pendingPrompts;
    scheduleState();
    const DialogAnswer answer = waitForAnswer([&](std::function<void(DialogAnswer)> reply) {
        auto* request = openRequest(kind, m_serial, [reply](bool accepted, QStringList values) {
            // The first value doubles as the answer's text; value(0) gives an empty string when a
            // refusal brings no values.
            reply(DialogAnswer {accepted, values.value(0), values});
        });
        // Read before `send` runs: the client may answer inside the callback, and that frees the
        // request.
        id = request->id;
        // No client to ask, or a record it cannot take: the refusal stands.
        if (!send(request))
            answerRequest(request, kind, false, {});
    });
    // Must balance the increment above on every way out of the wait, answered or not.
    --m_pendingPrompts;
    scheduleState();
    // The page went away while the client held the request.
    if (isLiveRequest(id))
        withdraw(id);
    return answer;
}

// Shared path of alert, confirm, prompt and the leave-page question. `origin` is the frame that
// asked, while url() gives the page around it.
EnginePage::DialogAnswer EnginePage::askDialog(QVKJavaScriptDialogKind kind, const QUrl& origin, const QString& message,
    const QString& defaultText)
{
    return askClient(requestJavaScriptDialog, [&](QVKRequest* request) {
        // Looked up at the time of sending; a closed page or a client without this callback makes
        // askClient refuse.
        auto* live = handle();
        const auto* table = client();
        if (!live || live->closed || !table || !table->javascript_dialog_requested)
            return false;
        // These arrays own the bytes the record points at, so the client can read its strings only
        // during the call and must copy what it wants to keep.
        const QByteArray requesting = originOf(origin);
        const QByteArray topLevel = originOf(url());
        const QByteArray text = message.toUtf8();
        const QByteArray initial = defaultText.toUtf8();
        QVKJavaScriptDialogRequestV1 record {};
        record.struct_size = sizeof record;
        record.request_id = request->id;
        record.kind = kind;
        record.requesting_origin_utf8 = requesting.constData();
        record.top_level_origin_utf8 = topLevel.constData();
        record.message_utf8 = text.constData();
        // Null tells the client that there is no text field; a prompt without a default gets an
        // empty string instead.
        record.default_prompt_utf8 = kind == QVKJavaScriptDialogKindPrompt ? initial.constData() : nullptr;
        table->javascript_dialog_requested(table->user_data, live, request, &record);
        return true;
    });
}

void EnginePage::javaScriptAlert(const QUrl& securityOrigin, const QString& message)
{
    askDialog(QVKJavaScriptDialogKindAlert, securityOrigin, message, {});
}

bool EnginePage::javaScriptConfirm(const QUrl& securityOrigin, const QString& message)
{
    // The engine asks its leave-page question through a confirm with a text of its own, whether
    // a close or a navigation asked; a confirm while a close is under way is one too.
    auto* live = handle();
    // Noted before the dialog opens, since closeRequested may change while the client decides.
    const bool unloading = live && live->closeRequested;
    const bool leaving = unloading || isLeaveQuestion(message);
    const bool accepted = askDialog(leaving ? QVKJavaScriptDialogKindBeforeUnload : QVKJavaScriptDialogKindConfirm,
        securityOrigin, message, {})
                              .accepted;
    // A refusal during a close calls the close off. A leave-page question from a navigation has no
    // close to undo and only returns false.
    if (unloading && !accepted) {
        // The handle is fetched again because the page may have been closed during the wait.
        live = handle();
        if (live && live->closeRequested && !live->closed) {
            live->closeRequested = false;
            // The notice is posted with a weak pointer, and handle and client are looked up anew
            // when it runs, because page or client may have gone by then.
            postToMain([self = QPointer<EnginePage>(this)] {
                auto* again = self ? self->handle() : nullptr;
                if (!again || again->closed)
                    return;
                if (const auto* table = client(); table && table->page_close_cancelled)
                    table->page_close_cancelled(table->user_data, again);
            });
        }
    }
    return accepted;
}

bool EnginePage::javaScriptPrompt(const QUrl& securityOrigin, const QString& message, const QString& defaultValue,
    QString* result)
{
    const auto answer = askDialog(QVKJavaScriptDialogKindPrompt, securityOrigin, message, defaultValue);
    // On a refusal `result` is left as the engine passed it.
    if (answer.accepted && result)
        *result = answer.text;
    return answer.accepted;
}

// Fills the engine's authenticator from the client's answer. Server and proxy challenges take the
// same path and differ only in is_proxy.
void EnginePage::authenticate(const QUrl& requestURL, QAuthenticator* authenticator, bool isProxy)
{
    const QString key = requestURL.host() + QChar('\n') + authenticator->realm();
    // Counts challenges for each pair of host and realm. The entry starts at 0, so the first
    // challenge reports first_attempt 1 and the next for the same pair, as after a wrong password,
    // reports 0. The newline keeps host and realm apart in the key.
    const bool firstAttempt = m_authenticationAttempts[key]++ == 0;
    const auto answer = askClient(requestHTTPAuth, [&](QVKRequest* request) {
        auto* live = handle();
        const auto* table = client();
        if (!live || live->closed || !table || !table->http_auth_requested)
            return false;
        const QByteArray address = requestURL.toString(QUrl::FullyEncoded).toUtf8();
        const QByteArray challenger = originOf(requestURL);
        const QByteArray topLevel = originOf(url());
        const QByteArray realm = authenticator->realm().toUtf8();
        QVKHTTPAuthRequestV1 record {};
        record.struct_size = sizeof record;
        record.request_id = request->id;
        record.request_url_utf8 = address.constData();
        record.challenger_origin_utf8 = challenger.constData();
        record.top_level_origin_utf8 = topLevel.constData();
        record.realm_utf8 = realm.constData();
        record.is_proxy = isProxy ? 1 : 0;
        record.first_attempt = firstAttempt ? 1 : 0;
        // A challenge for the address the page itself was asked to load counts as a navigation;
        // one for an image or script at another address does not.
        record.navigation = requestURL == requestedUrl() ? 1 : 0;
        record.primary_main_frame_navigation = record.navigation;
        table->http_auth_requested(table->user_data, live, request, &record);
        return true;
    });
    if (!answer.accepted) {
        // An unfilled authenticator cancels the request.
        *authenticator = QAuthenticator();
        return;
    }
    // The order is fixed by http_auth_resolve, which packs the user name first and the password
    // second.
    authenticator->setUser(answer.values.value(0));
    authenticator->setPassword(answer.values.value(1));
}

// Returns the chosen paths, or an empty list when the client refuses or cannot be asked. The
// suggested file names the engine passes are not handed on.
QStringList EnginePage::chooseFiles(FileSelectionMode mode, const QStringList&, const QStringList& acceptedMimeTypes)
{
    QVKFileChooserMode code = QVKFileChooserModeOpen;
    switch (mode) {
    case FileSelectOpen:
        code = QVKFileChooserModeOpen;
        break;
    case FileSelectOpenMultiple:
        code = QVKFileChooserModeOpenMultiple;
        break;
    case FileSelectUploadFolder:
        code = QVKFileChooserModeUploadFolder;
        break;
    case FileSelectSave:
        code = QVKFileChooserModeSave;
        break;
    }
    const auto answer = askClient(requestFileChooser, [&](QVKRequest* request) {
        auto* live = handle();
        const auto* table = client();
        if (!live || live->closed || !table || !table->file_chooser_requested)
            return false;
        const QByteArray topLevel = originOf(url());
        // `types` owns the bytes and typeTexts holds the pointers into them that make up the C
        // array; both have to outlive the callback.
        std::vector<QByteArray> types;
        for (const QString& type : acceptedMimeTypes)
            types.push_back(type.toUtf8());
        std::vector<const char*> typeTexts;
        for (const QByteArray& type : types)
            typeTexts.push_back(type.constData());
        QVKFileChooserRequestV1 record {};
        record.struct_size = sizeof record;
        record.request_id = request->id;
        record.mode = code;
        // The engine names no frame in this call, so the page's own origin is given for both
        // fields.
        record.requesting_origin_utf8 = topLevel.constData();
        record.top_level_origin_utf8 = topLevel.constData();
        // A chooser without type limits is sent as a null array with count 0.
        record.accepted_types_utf8 = typeTexts.empty() ? nullptr : typeTexts.data();
        record.accepted_type_count = typeTexts.size();
        table->file_chooser_requested(table->user_data, live, request, &record);
        return true;
    });
    return answer.accepted ? answer.values : QStringList();
}

// Returning false drops the navigation at once. For an outside scheme the question to the client
// goes on by itself, and its answer does not bring the navigation back.
bool EnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool)
{
    if (!isEngineScheme(url.scheme())) {
        raiseExternalProtocol(url, type == NavigationTypeLinkClicked);
        return false;
    }
    return true;
}

// Links reach the page as dynamic properties set on this object, and Qt reports each change here.
// A dragged link arrives as a list of token and address; an offered link as a plain address.
bool EnginePage::event(QEvent* event)
{
    if (event->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == draggedLinkProperty) {
        const QVariantList dragged = property(draggedLinkProperty).toList();
        // A list of another length, or an address that is not http or https, counts as no link.
        const QUrl address = dragged.size() == 2 ? dragged.at(1).toUrl() : QUrl();
        const bool web = address.isValid()
            && (address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https"));
        // Token 0 means that nothing is held, so an unusable drag also clears the link of the drag
        // before it. The page's address at this moment is stored as the referrer.
        m_draggedToken = web ? dragged.at(0).toULongLong() : 0;
        m_draggedLink = m_draggedToken != 0 ? PendingLink {address, url()} : PendingLink {};
        return true;
    }
    if (event->type() != QEvent::DynamicPropertyChange
        || static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() != offeredLinkProperty)
        return QWebEnginePage::event(event);
    // Clearing the property below raises this event again, now without a valid address, and that
    // second round ends here.
    const QUrl offered = property(offeredLinkProperty).toUrl();
    if (!offered.isValid())
        return true;
    // Cleared on each offer because Qt sends no change event when a property is set to the value
    // it already has; the same link offered twice would otherwise be missed.
    setProperty(offeredLinkProperty, QVariant());
    // Only a watched page keeps what it offers, and only web links.
    if (!m_watchingLinks || (offered.scheme() != QLatin1String("http") && offered.scheme() != QLatin1String("https")))
        return true;
    // Numbers only grow and the map is ordered by them, which is what lets takePendingLink find
    // the newest link at the end.
    const std::uint64_t number = m_nextLink++;
    m_pendingLinks[number] = PendingLink {offered, url()};
    m_pendingLinkHost = offered.host().toUtf8();
    scheduleState();
    return true;
}

// Gives the link only to the holder of the current token. It is not used up: the same token works
// until another drag replaces it, unlike a link from takePendingLink.
EnginePage::PendingLink EnginePage::draggedLink(std::uint64_t token) const
{
    return token != 0 && token == m_draggedToken ? m_draggedLink : PendingLink {};
}

EnginePage::PendingLink EnginePage::takePendingLink()
{
    if (m_pendingLinks.empty())
        return {};
    // The highest number is the newest offer. With links 3, 4 and 6 pending this takes 6 and
    // leaves 3 and 4 for later calls. The empty case has returned above, so there is an element to
    // step back to.
    auto last = std::prev(m_pendingLinks.end());
    const PendingLink url = last->second;
    m_pendingLinks.erase(last);
    scheduleState();
    return url;
}

void EnginePage::cancelPendingLink(std::uint64_t number)
{
    // A number already taken or cancelled changes nothing, so m_lastCanceledLink names only links
    // that were really pending.
    if (m_pendingLinks.erase(number) == 0)
        return;
    m_lastCanceledLink = number;
    scheduleState();
}

// Opens a request without waiting, since the navigation has already been refused.
// external_protocol_resolve or a withdrawal settles it later. Without a client to ask, nothing is
// launched.
void EnginePage::raiseExternalProtocol(const QUrl& target, bool userGesture)
{
    auto* live = handle();
    const auto* table = client();
    if (!live || live->closed || !table || !table->external_protocol_requested)
        return;
    // Launched only when the client allows it; a denial launches nothing.
    auto* request = openRequest(requestExternalProtocol, m_serial, [target](bool allowed, QStringList) {
        if (allowed)
            QDesktopServices::openUrl(target);
    });
    const QByteArray address = target.toString(QUrl::FullyEncoded).toUtf8();
    const QByteArray origin = originOf(url());
    QVKExternalProtocolRequestV1 record {};
    record.struct_size = sizeof record;
    record.request_id = request->id;
    record.target_url_utf8 = address.constData();
    record.requesting_origin_utf8 = origin.constData();
    record.top_level_origin_utf8 = origin.constData();
    record.user_gesture = userGesture ? 1 : 0;
    record.primary_main_frame = 1;
    table->external_protocol_requested(table->user_data, live, request, &record);
}

namespace {

// Whether a decision code grants a feature. QtWebEngine shares a whole
// screen for a display request, so the answer for a window alone is refused
// rather than widened; camera and microphone take no display answer.
bool grants(std::uint8_t code, QWebEnginePage::Feature feature)
{
    // Splits the features in two groups: screen capture, with or without sound, and all the rest.
    const bool display =
        feature == QWebEnginePage::DesktopVideoCapture || feature == QWebEnginePage::DesktopAudioVideoCapture;
    // Code 1 grants whatever was asked; 3 holds only for a display, 4 only for the microphone
    // alone, 5 and 6 for anything but a display. Code 4 for camera and microphone together is
    // therefore refused. Codes not listed, 0 among them, refuse.
    switch (code) {
    case 1:
        return true;
    case 3:
        return display;
    case 4:
        return feature == QWebEnginePage::MediaAudioCapture;
    case 5:
    case 6:
        return !display;
    default:
        return false;
    }
}

} // namespace

// Returns true once the client has been asked; the feature is then settled later by the callback.
// False means that no request was opened and no permission was set, so the caller still has to
// deal with the feature.
bool EnginePage::askMediaPermission(const QUrl& origin, Feature feature, uint32_t kinds)
{
    auto* live = handle();
    const auto* table = client();
    if (!live || live->closed || !table || !table->media_permission_requested)
        return false;
    QPointer<EnginePage> self(this);
    // The decision travels as text in the first value, and the accepted flag is ignored. A
    // withdrawal brings no values, which reads as code 0 and becomes a denial. The weak pointer
    // covers an answer that comes after the page is gone.
    auto* request =
        openRequest(requestMediaPermission, m_serial, [self, origin, feature, kinds](bool, QStringList values) {
            if (!self)
                return;
            const bool granted = grants(static_cast<std::uint8_t>(values.value(0).toUInt()), feature);
            // Only a real grant is noted; a code that does not fit the feature leaves the noted
            // kinds as they were.
            if (granted)
                self->noteGranted(kinds);
            self->setFeaturePermission(origin, feature, granted ? PermissionGrantedByUser : PermissionDeniedByUser);
        });
    const QByteArray requesting = originOf(origin);
    const QByteArray embedding = originOf(url());
    const QByteArray frameToken = QByteArray::number(static_cast<qulonglong>(m_captureDocument));
    QVKMediaPermissionRequestV1 record {};
    record.struct_size = sizeof record;
    record.request_id = request->id;
    record.kinds = kinds;
    record.requesting_origin_utf8 = requesting.constData();
    record.embedding_origin_utf8 = embedding.constData();
    record.frame_token_utf8 = frameToken.constData();
    record.user_gesture = hasRecentInput() ? 1 : 0;
    record.visit_granted_kinds = m_visitGranted;
    // Linux asks nothing of the user before a site uses a device.
    record.prepare_site_device = [](uint32_t, void* context, QVKDevicePrepared done) {
        if (done)
            done(context, 1);
    };
    record.capture_document = m_captureDocument;
    record.capture_document_current = &captureDocumentIsCurrent;
    record.recovery_site_choice = m_recoverySiteChoice;
    record.recovery_retry_kinds = m_recoveryRetryKinds;
    table->media_permission_requested(table->user_data, live, request, &record);
    return true;
}

// Returns 0 for a code above 7 and leaves the request open, so the client can still answer it.
// What a code from 0 to 7 grants is decided in grants().
uint8_t media_permission_resolve(QVKRequest* request, uint8_t decision)
{
    if (decision > 7)
        return 0;
    return answerRequest(request, requestMediaPermission, decision != 0, {QString::number(decision)});
}

// Offers the certificates to the client and returns before it has decided; the choice is made
// later through the captured selection.
void EnginePage::selectCertificate(QWebEngineClientCertificateSelection selection)
{
    auto* live = handle();
    const auto* table = client();
    const QList<QSslCertificate> certificates = selection.certificates();
    // The client takes between one and 64 choices.
    if (!live || live->closed || !table || !table->client_certificate_requested || certificates.isEmpty()) {
        selection.selectNone();
        return;
    }
    // With 80 certificates the first 64 are offered and choices_truncated is set; with 5 all of
    // them are, and it stays 0.
    const qsizetype offered = std::min<qsizetype>(certificates.size(), 64);
    // The selection and the full list are copied into the callback because they are needed after
    // this method has returned.
    auto* request = openRequest(requestClientCertificate, m_serial,
        [selection, certificates](bool accepted, QStringList values) mutable {
        bool ok = false;
        // Undoes the numbering from 1 used below: choice 3 is index 2. A missing or unreadable
        // value converts to 0 and gives -1, which the range check turns into no certificate.
        const qsizetype index = values.value(0).toLongLong(&ok) - 1;
        if (accepted && ok && index >= 0 && index < certificates.size())
            selection.select(certificates[index]);
        else
            selection.selectNone();
    });
    // Owns the three strings of each choice, which `choices` only points at, so it must live until
    // the callback returns.
    std::vector<QByteArray> texts;
    texts.reserve(static_cast<std::size_t>(offered) * 3);
    std::vector<QVKClientCertificateChoiceV1> choices(static_cast<std::size_t>(offered));
    for (qsizetype i = 0; i < offered; ++i) {
        const QSslCertificate& certificate = certificates[i];
        auto& choice = choices[static_cast<std::size_t>(i)];
        choice.struct_size = sizeof choice;
        // Numbered from 1 in list order. The callback above depends on this numbering, so both
        // have to change together.
        choice.choice_id = static_cast<std::uint64_t>(i + 1);
        texts.push_back(certificate.subjectDisplayName().toUtf8());
        choice.subject_utf8 = texts.back().constData();
        texts.push_back(certificate.issuerDisplayName().toUtf8());
        choice.issuer_utf8 = texts.back().constData();
        texts.push_back(certificate.serialNumber());
        choice.serial_utf8 = texts.back().constData();
        choice.valid_from_unix_seconds = certificate.effectiveDate().toSecsSinceEpoch();
        choice.valid_until_unix_seconds = certificate.expiryDate().toSecsSinceEpoch();
    }
    const QByteArray host = originOf(selection.host());
    const QByteArray topLevel = originOf(url());
    const QByteArray token = QByteArray::number(static_cast<qulonglong>(m_serial));
    QVKClientCertificateRequestV1 record {};
    record.struct_size = sizeof record;
    record.request_id = request->id;
    record.challenger_origin_utf8 = host.constData();
    record.top_level_origin_utf8 = topLevel.constData();
    record.visible_page_origin_utf8 = topLevel.constData();
    record.is_navigation = 1;
    // Raised to at least 1, so a page whose navigation number is still 0 does not report 0.
    record.navigation_id = std::max<int64_t>(m_navigationID, 1);
    record.primary_main_frame = 1;
    record.choices = choices.data();
    record.choice_count = choices.size();
    record.choices_truncated = certificates.size() > offered ? 1 : 0;
    table->client_certificate_requested(table->user_data, live, request, &record);
}

// --- Exports ---

uint8_t javascript_dialog_resolve(QVKRequest* request, uint8_t accept, const char* prompt_text_utf8)
{
    // The text is passed on for every kind of dialog, but only an accepted prompt uses it. Null
    // becomes an empty string.
    return answerRequest(request, requestJavaScriptDialog, accept != 0,
        {prompt_text_utf8 ? QString::fromUtf8(prompt_text_utf8) : QString()});
}

uint8_t http_auth_resolve(QVKRequest* request, const char* user_name_utf8, const char* password_utf8)
{
    // Null is turned down with the request left open; empty strings are a valid answer. To give
    // up, the client calls http_auth_cancel.
    if (!user_name_utf8 || !password_utf8)
        return 0;
    return answerRequest(request, requestHTTPAuth, true,
        {QString::fromUtf8(user_name_utf8), QString::fromUtf8(password_utf8)});
}

uint8_t http_auth_cancel(QVKRequest* request)
{
    return answerRequest(request, requestHTTPAuth, false, {});
}

// Closes the chooser with the given paths. Having no paths counts as cancelling and closes the
// request too.
uint8_t file_chooser_resolve(QVKRequest* request, const char* const* paths_utf8, size_t count)
{
    if (!paths_utf8 || count == 0)
        return answerRequest(request, requestFileChooser, false, {});
    QStringList paths;
    for (size_t i = 0; i < count; ++i) {
        // Only absolute paths of the local file system are taken.
        if (!paths_utf8[i] || !QDir::isAbsolutePath(QString::fromUtf8(paths_utf8[i])))
            return 0;
        paths.push_back(QString::fromUtf8(paths_utf8[i]));
    }
    return answerRequest(request, requestFileChooser, true, paths);
}

uint8_t external_protocol_resolve(QVKRequest* request, uint8_t allow)
{
    // Only exactly 1 allows the launch; any other value denies it and still closes the request.
    return answerRequest(request, requestExternalProtocol, allow == 1, {});
}

uint8_t client_certificate_select(QVKRequest* request, uint64_t choice_id)
{
    // The same limit of 64 as in selectCertificate. An id outside it leaves the request open,
    // while one within it but beyond the offered list, such as 10 out of 3, closes the request
    // with no certificate.
    if (choice_id < 1 || choice_id > 64)
        return 0;
    return answerRequest(request, requestClientCertificate, true, {QString::number(choice_id)});
}

uint8_t client_certificate_cancel(QVKRequest* request)
{
    // The callback in selectCertificate answers this with selectNone, so the engine goes on
    // without a certificate.
    return answerRequest(request, requestClientCertificate, false, {});
}

} // namespace plenix::engine
