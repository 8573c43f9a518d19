#pragma once

#include "native/bridge/PageClient.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QQuickItem;
class QQuickWebEngineProfile;
class QWebEngineDownloadRequest;

namespace plenix::engine::devhost {

// Feeds a page client from the signals of its QML WebEngineView. QtWebEngine Quick has no C++ view
// class: the view's QML handlers call the invokables below, while the signal's request is still
// open. Qt 6.4 has no main-frame-change signal and reports no HTTP method, so a form submission
// counts as not GET.
class QuickSignals final : public QObject {
    Q_OBJECT
public:
    // `backingScale` turns the view's CSS-pixel scroll position into device pixels.
    QuickSignals(std::weak_ptr<native::devhost::PageClient> client, std::function<double()> backingScale,
        QObject* parent = nullptr);
    ~QuickSignals() override;

    // Connects the view and its profile's downloads of this view.
    void watch(QQuickItem& view, QQuickWebEngineProfile& profile);
    // The script that reports a main-frame document at DocumentReady, in a world of its own.
    const QString& documentScript() const { return m_documentScript; }

    Q_INVOKABLE void navigationRequested(QObject* request);
    Q_INVOKABLE void loadingChanged(const QUrl& url, int status, int domain, int code, bool errorPage);
    Q_INVOKABLE void javaScriptDialogRequested(QObject* request);
    Q_INVOKABLE void contextMenuRequested(QObject* request);
    Q_INVOKABLE void newWindowRequested(QObject* request);
    Q_INVOKABLE void consoleMessage(const QString& message);
    Q_INVOKABLE void urlChanged(const QUrl& url);
    Q_INVOKABLE void titleChanged(const QString& title);
    Q_INVOKABLE void iconChanged(const QUrl& icon);
    Q_INVOKABLE void loadProgressChanged(int percent);
    Q_INVOKABLE void scrollPositionChanged(double x, double y, double zoomFactor);
    Q_INVOKABLE void renderProcessTerminated();
    Q_INVOKABLE void activeFocusChanged(bool focused);
    Q_INVOKABLE void downloadRequested(QObject* download);

private:
    void followDownload(QWebEngineDownloadRequest& download);
    // The view shows the DevTools marker the host loads before the page's address.
    bool onMarker() const;
    void commit(const std::string& address);

    QPointer<QQuickItem> m_view;
    std::weak_ptr<native::devhost::PageClient> m_client;
    std::function<double()> m_backingScale;
    // The document script's mark: the page cannot read it from its own world.
    QString m_token;
    QString m_documentScript;
    std::int32_t m_nextPopup = 1;
    // The engine commits a navigation before its document is ready or its load ends.
    bool m_committed = false;
};

// The QML of a development page's view: a WebEngineView whose handlers call `plenixSignals`.
const char* webEngineViewQml();

} // namespace plenix::engine::devhost
