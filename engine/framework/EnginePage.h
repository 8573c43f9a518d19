#pragma once

#include "engine/framework/Engine.h"
#include "engine/framework/ViewPixels.h"

#include <QByteArray>
#include <QEventLoop>
#include <QPointer>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineHistoryItem>
#include <QWebEnginePage>

#include <chrono>
#include <map>
#include <optional>

#include <cstdint>

class QAuthenticator;
class QWebEngineHistory;

namespace plenix::engine {

// One framework page: QtWebEngine's page with the engine's answers to what
// it asks, reporting its state to the client. It knows its handle only by
// serial number, so a released handle is never touched.
class EnginePage final : public QWebEnginePage {
public:
    EnginePage(std::uint64_t serial, QWebEngineProfile* profile, QObject* parent);

    std::uint64_t serial() const { return m_serial; }
    // The live handle of this page, or null once released.
    QVKPage* handle() const;
    // Capture kinds the page holds live tracks of: 1 microphone, 2 camera, 4 display.
    uint32_t capturing() const { return m_capturing; }
    // Stops the page's tracks of those kinds; false when it captures none of them.
    bool stopCapture(uint32_t kinds);
    // Capture kinds granted to the current document, and its number.
    uint32_t visitGranted() const { return m_visitGranted; }
    uint64_t captureDocument() const { return m_captureDocument; }
    void noteGranted(uint32_t kinds) { m_visitGranted |= kinds; }
    void forgetGranted(uint32_t kinds) { m_visitGranted &= ~kinds; }
    // A mouse or key press reached the page's view: the page counts as activated by the user for
    // the next few seconds, as the engine's own user activation does.
    void noteInput() { m_lastInput = std::chrono::steady_clock::now(); }
    bool hasRecentInput() const
    {
        return m_lastInput && std::chrono::steady_clock::now() - *m_lastInput < std::chrono::seconds(5);
    }

    // A dialog's answer: accepted, the prompt text, and every text given.
    struct DialogAnswer {
        bool accepted = false;
        QString text;
        QStringList values;
    };
    using DialogAsk = std::function<void(std::function<void(DialogAnswer)> answer)>;
    // Waits in a nested event loop for the answer to a question the page asks
    // synchronously. The loop also ends when the handle is released, and then
    // the refusal stands; the page itself is deleted only after the loop.
    DialogAnswer waitForAnswer(const DialogAsk& ask);
    // Called at release: deletes the page and its view now, or after its
    // dialog loop when one runs.
    void retire();

    // Sends one state record from the event loop, however many changes came.
    void scheduleState();
    bool isCrashed() const { return m_terminationStatus >= 0; }
    bool isDocumentReady() const { return m_documentReady; }
    // What the page's view shows, and whether the current document has painted yet.
    ViewPixels& pixels() { return m_pixels; }

    // Link watching: while watched, the link the client offers (the one the user held for a
    // preview) is kept as a pending link, numbered from 1, for another page to load. Plain
    // clicks navigate as ever. The offer arrives as the page's dynamic property
    // `offeredLinkProperty`, since the client reaches this page only as a QWebEnginePage.
    static constexpr const char* offeredLinkProperty = "plenixOfferedLink";
    void setWatchingLinks(bool watch) { m_watchingLinks = watch; }
    // The latest pending link, taken out with the page it came from; empty when there is none.
    struct PendingLink {
        QUrl url;
        QUrl referrer;
    };
    PendingLink takePendingLink();
    void cancelPendingLink(std::uint64_t number);
    // The link the user drags out of the page, named by the client's token until the drag ends.
    // It arrives as `draggedLinkProperty`: a list of the token and the address; anything else
    // ends it.
    static constexpr const char* draggedLinkProperty = "plenixDraggedLink";
    // Empty unless `token` names the link dragged now.
    PendingLink draggedLink(std::uint64_t token) const;
    bool isProtected = false;
    // The time of the last left press or release given to the page's view (seconds), and the
    // ticket its next download carries after a restart.
    double lastInputTime = 0;
    std::uint64_t restartTicket = 0;
    // Requests the extensions' rules blocked since the current document's request.
    int blockedRequests = 0;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    bool event(QEvent* event) override;

protected:
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& message, const QString& defaultValue,
        QString* result) override;
    // Only the capture watch's reports are read; everything else is dropped.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
        const QStringList& acceptedMimeTypes) override;

private:
    // Hands the client one request and waits in the dialog loop for its
    // answer; a request the page outlives no more is withdrawn.
    using RequestAnswer = std::function<void(bool accepted, QStringList values)>;
    using SendRequest = std::function<bool(QVKRequest* request)>;
    DialogAnswer askClient(int kind, const SendRequest& send);
    DialogAnswer askDialog(QVKJavaScriptDialogKind kind, const QUrl& origin, const QString& message,
        const QString& defaultText);
    void authenticate(const QUrl& requestURL, QAuthenticator* authenticator, bool isProxy);
    void raiseExternalProtocol(const QUrl& url, bool userGesture);
    void selectCertificate(QWebEngineClientCertificateSelection selection);
    void sendState();
    void openPopup(QWebEngineNewWindowRequest& request);
    void answerPermission(const QUrl& origin, Feature feature);
    // Asks the client about a capture feature; false when it cannot be asked.
    bool askMediaPermission(const QUrl& origin, Feature feature, uint32_t kinds);

    std::uint64_t m_serial;
    int m_dialogDepth = 0;
    void installCaptureWatch();
    // The capture script saw getUserMedia for `kinds` rejected with the error's name.
    void captureFailed(uint32_t kinds, const QString& error);
    // Kinds of the document's last failed capture that a new request retries, and the visit's
    // grant when it failed.
    uint32_t m_recoveryRetryKinds = 0;
    uint32_t m_recoverySiteChoice = 0;
    QString m_captureToken;
    uint32_t m_capturing = 0;
    uint32_t m_visitGranted = 0;
    uint64_t m_captureDocument = 1;
    std::optional<std::chrono::steady_clock::time_point> m_lastInput;
    bool m_retired = false;
    QPointer<QEventLoop> m_dialogLoop;
    bool m_stateScheduled = false;
    bool m_documentReady = false;
    ViewPixels m_pixels {*this};
    // A navigation runs: the first one of a page has no address to show until its response
    // arrives, and still loads.
    bool m_loadRunning = false;
    int m_progress = 0;
    int32_t m_terminationStatus = -1;
    int64_t m_navigationID = 0;
    int32_t m_errorCode = 0;
    QByteArray m_errorURL;
    QByteArray m_errorDescription;
    QByteArray m_hoveredLink;
    bool m_hasHoveredLink = false;
    QByteArray m_faviconPNG;
    int m_pendingPrompts = 0;
    std::map<QString, int> m_authenticationAttempts;
    bool m_watchingLinks = false;
    std::map<std::uint64_t, PendingLink> m_pendingLinks;
    std::uint64_t m_draggedToken = 0;
    PendingLink m_draggedLink;
    std::uint64_t m_nextLink = 1;
    std::uint64_t m_lastCanceledLink = 0;
    QByteArray m_pendingLinkHost;
};

// The history item an entry id names in the list as it is now, or none. An id is the entry's
// place (first 1) with a tag of the whole list: QtWebEngine gives its items no identity, so a
// list that changed since the app read it (forward entries replaced, say) answers its old ids
// with nothing instead of with another entry now at that place.
std::optional<QWebEngineHistoryItem> historyEntry(const QWebEngineHistory& history, int32_t id);

// Answers `reply` with a PNG of the page's view, scaled down to `largestSide` pixels on its longer
// side when it is larger; a view that shows no painted frame is answered with an error.
void captureViewportPNG(QVKPage* page, void* user_data, QVKBytesReply reply, std::optional<int> largestSide);

} // namespace plenix::engine
