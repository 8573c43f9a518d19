#pragma once

#include "engine/framework/Engine.h"

#include <QByteArray>
#include <QEventLoop>
#include <QPointer>
#include <QWebEnginePage>

#include <cstdint>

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

    // A dialog's answer: accepted, and the prompt text.
    struct DialogAnswer {
        bool accepted = false;
        QString text;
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

protected:
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& message, const QString& defaultValue,
                          QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }

private:
    void sendState();
    void openPopup(QWebEngineNewWindowRequest& request);
    void answerPermission(const QUrl& origin, Feature feature);

    std::uint64_t m_serial;
    int m_dialogDepth = 0;
    bool m_retired = false;
    QPointer<QEventLoop> m_dialogLoop;
    bool m_stateScheduled = false;
    bool m_documentReady = false;
    int m_progress = 0;
    int32_t m_terminationStatus = -1;
    int64_t m_navigationID = 0;
    int32_t m_errorCode = 0;
    QByteArray m_errorURL;
    QByteArray m_errorDescription;
    QByteArray m_hoveredLink;
    bool m_hasHoveredLink = false;
    QByteArray m_faviconPNG;
};

} // namespace plenix::engine
