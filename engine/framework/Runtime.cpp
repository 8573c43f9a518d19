// The runtime: build identity, the one client table, readiness, quit and stop.

#include "engine/framework/Engine.h"

#include <QApplication>
#include <QDir>
#include <QFileOpenEvent>
#include <QObject>
#include <QTimer>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <cstring>
#include <vector>

namespace plenix::engine {

namespace {

struct RuntimeState {
    QVKClientV13 table {};
    bool hasClient = false;
    bool quitPending = false;
    bool stopped = false;
};

RuntimeState& state()
{
    static RuntimeState runtime;
    return runtime;
}

void runStop()
{
    auto& runtime = state();
    if (runtime.stopped)
        return;
    runtime.stopped = true;
    if (runtime.hasClient && runtime.table.runtime_will_stop)
        runtime.table.runtime_will_stop(runtime.table.user_data);
    // Whatever the client left open goes now: QtWebEngine wants its pages and
    // profiles gone before the application object.
    destroyDevToolsSessions();
    destroyDownloads();
    destroyPages();
    destroyProfiles();
}

// Positional arguments are addresses to open, as a browser takes them.
std::vector<QByteArray> launchURLs()
{
    std::vector<QByteArray> urls;
    const QStringList arguments = QCoreApplication::arguments();
    bool positionalOnly = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!positionalOnly && argument == QLatin1String("--")) {
            positionalOnly = true;
            continue;
        }
        if (!positionalOnly && argument.startsWith(QLatin1Char('-')))
            continue;
        const QUrl url = QUrl::fromUserInput(argument, QDir::currentPath(), QUrl::AssumeLocalFile);
        if (url.isValid())
            urls.push_back(url.toString(QUrl::FullyEncoded).toUtf8());
    }
    return urls;
}

void sendOpenURLs(const std::vector<QByteArray>& urls)
{
    const auto* table = client();
    if (!table || !table->app_open_urls || urls.empty())
        return;
    std::vector<const char*> texts;
    for (const auto& url : urls)
        texts.push_back(url.constData());
    table->app_open_urls(table->user_data, texts.data(), texts.size());
}

// Turns the application's own quit and open-file events into the client's
// quit and open-URL events; the client decides, then asks for the real quit.
class ApplicationEvents final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != qApp || !client() || state().stopped)
            return false;
        if (event->type() == QEvent::Quit) {
            if (const auto* table = client(); table->app_quit_requested) {
                table->app_quit_requested(table->user_data, 0);
                return true;
            }
            return false;
        }
        // Qt announces its own activations with a window already active; one
        // without is the host passing on a second launch, which is a reopen.
        if (event->type() == QEvent::ApplicationActivate && !QApplication::activeWindow()) {
            if (const auto* table = client(); table->app_reopen)
                table->app_reopen(table->user_data);
            return false;
        }
        if (event->type() == QEvent::FileOpen) {
            const auto* open = static_cast<QFileOpenEvent*>(event);
            sendOpenURLs({open->url().toString(QUrl::FullyEncoded).toUtf8()});
            return true;
        }
        return false;
    }
};

void startRuntime()
{
    auto* events = new ApplicationEvents(qApp);
    qApp->installEventFilter(events);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { runStop(); });
    postToMain([] {
        const auto* table = client();
        if (!table || state().stopped)
            return;
        if (table->runtime_ui_ready)
            table->runtime_ui_ready(table->user_data);
        if (state().stopped)
            return;
        if (table->runtime_ready)
            table->runtime_ready(table->user_data);
        if (!state().stopped)
            sendOpenURLs(launchURLs());
    });
}

} // namespace

const QVKClientV13* client()
{
    return state().hasClient ? &state().table : nullptr;
}

void postToMain(std::function<void()> callback)
{
    QTimer::singleShot(0, qApp, std::move(callback));
}

QString userDataDirectory()
{
    static const QString directory = [] {
        QString found;
        const QString prefix = QStringLiteral("--user-data-dir=");
        for (const QString& argument : QCoreApplication::arguments()) {
            if (argument == QLatin1String("--"))
                break;
            if (argument.startsWith(prefix))
                found = argument.mid(prefix.size());
        }
        return found;
    }();
    return directory;
}

uint8_t get_runtime_info(QVKRuntimeInfoV1* info)
{
    if (!info || info->struct_size < sizeof(QVKRuntimeInfoV1))
        return 0;
    static const std::string revision = std::string("QtWebEngine ") + qWebEngineVersion();
    info->abi_version = QVK_ABI_VERSION;
    info->chromium_version_utf8 = qWebEngineChromiumVersion();
    info->chromium_revision_utf8 = revision.c_str();
    return 1;
}

int32_t set_client(const QVKClientV13* table)
{
    auto& runtime = state();
    // One client per process, and it must run inside the application it drives.
    if (!table || !qobject_cast<QApplication*>(QCoreApplication::instance()) || runtime.hasClient || runtime.stopped)
        return -1;
    if (table->abi_version != QVK_ABI_VERSION || table->struct_size < QVK_CLIENT_V13_SIZE)
        return -1;
    std::memcpy(&runtime.table, table, sizeof runtime.table);
    runtime.hasClient = true;
    startRuntime();
    return 0;
}

void request_quit(uint8_t)
{
    auto& runtime = state();
    if (runtime.stopped || !qApp)
        return;
    // The quit runs from the event loop, so cancel_quit in the same turn withdraws it.
    runtime.quitPending = true;
    postToMain([] {
        if (!state().quitPending)
            return;
        state().quitPending = false;
        runStop();
        QCoreApplication::exit(0);
    });
}

void cancel_quit()
{
    state().quitPending = false;
}

} // namespace plenix::engine
