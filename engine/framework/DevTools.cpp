// DevTools sessions: QtWebEngine's developer tools page for an inspected
// page, in a view of its own that the client places.

#include "engine/framework/EnginePage.h"

#include <QWebEngineProfile>
#include <QWebEngineView>

#include <map>
#include <memory>

// The framework's DevTools session handle, valid until the client releases it.
struct QVKDevToolsSession {
    // Names the session in posted tasks. A later session may be allocated at a released one's
    // address, but serials are not handed out twice.
    std::uint64_t serial = 0;
    QPointer<QWebEngineView> view;
    QPointer<QWebEnginePage> inspected;
    bool closed = false;
};

namespace plenix::engine {

namespace {

// Owns the sessions: erasing an entry frees the session and ends its handle.
struct SessionTable {
    std::map<QVKDevToolsSession*, std::unique_ptr<QVKDevToolsSession>> live;
    std::uint64_t nextSerial = 1;
};

SessionTable& sessions()
{
    static SessionTable table;
    return table;
}

QVKDevToolsSession* liveSession(QVKDevToolsSession* session)
{
    return sessions().live.contains(session) ? session : nullptr;
}

// Closes the session once; the client hears it from the event loop.
void finishSession(QVKDevToolsSession* session)
{
    if (session->closed)
        return;
    // Set before the calls below, so that a close request arriving during them ends at the check
    // above.
    session->closed = true;
    // Null when the close comes from the inspected page's own destruction, as Qt clears such
    // pointers before it emits destroyed.
    if (session->inspected)
        session->inspected->setDevToolsPage(nullptr);
    if (session->view)
        session->view->hide();
    // The session may be released before the task runs. Its serial is then no longer found and the
    // client hears nothing.
    const auto serial = session->serial;
    postToMain([serial] {
        for (const auto& [handle, owned] : sessions().live) {
            if (owned->serial != serial)
                continue;
            if (const auto* table = client(); table && table->devtools_session_closed)
                table->devtools_session_closed(table->user_data, handle);
            // The callback may release the session and so change the map, which is why the loop
            // must not go on after it.
            return;
        }
    });
}

} // namespace

// Deleting a view takes its tools page along. This has to come before destroyProfiles, as those
// pages use the profiles.
void destroyDevToolsSessions()
{
    for (auto& [handle, session] : sessions().live)
        delete session->view.data();
    sessions().live.clear();
}

QVKDevToolsSession* page_open_devtools(QVKPage* page, const char*)
{
    auto* handle = livePage(page);
    if (!handle || handle->closed || !handle->page || !handle->share || !handle->share->profile)
        return nullptr;
    auto session = std::make_unique<QVKDevToolsSession>();
    session->serial = sessions().nextSerial++;
    // Hidden and parentless, like a page's view, until the client places it.
    auto* view = new QWebEngineView();
    // The view is the parent, so deleting the view is enough to free both.
    auto* tools = new QWebEnginePage(handle->share->profile, view);
    view->setPage(tools);
    handle->page->setDevToolsPage(tools);
    session->view = view;
    session->inspected = handle->page.data();
    auto* raw = session.get();
    // The tools close themselves when their page asks to, or their inspected page goes.
    QObject::connect(tools, &QWebEnginePage::windowCloseRequested, view, [raw] {
        if (liveSession(raw))
            finishSession(raw);
    });
    // The view is the context of both connections, so they end with it. A released session's view
    // lives until the event loop deletes it, hence the lookup before the pointer is used.
    QObject::connect(handle->page.data(), &QObject::destroyed, view, [raw] {
        if (liveSession(raw))
            finishSession(raw);
    });
    sessions().live[raw] = std::move(session);
    return raw;
}

void* devtools_session_view(QVKDevToolsSession* session)
{
    auto* live = liveSession(session);
    return live && !live->closed && live->view ? static_cast<QWidget*>(live->view.data()) : nullptr;
}

void devtools_session_focus(QVKDevToolsSession* session)
{
    if (auto* live = liveSession(session); live && !live->closed && live->view)
        live->view->setFocus(Qt::OtherFocusReason);
}

void devtools_session_set_visible(QVKDevToolsSession* session, uint8_t visible)
{
    if (auto* live = liveSession(session); live && !live->closed && live->view)
        live->view->setVisible(visible != 0);
}

// Returns 1 only to the call that closes the session. The handle and the hidden view remain until
// the release.
uint8_t devtools_session_close(QVKDevToolsSession* session)
{
    auto* live = liveSession(session);
    if (!live || live->closed)
        return 0;
    finishSession(live);
    return 1;
}

// An unknown or released handle counts as closed.
uint8_t devtools_session_is_closed(QVKDevToolsSession* session)
{
    auto* live = liveSession(session);
    return !live || live->closed ? 1 : 0;
}

// Releasing an open session detaches the tools without a closed callback. The view is deleted from
// the event loop, since the release may come inside one of its signals.
void devtools_session_release(QVKDevToolsSession* session)
{
    const auto found = sessions().live.find(session);
    if (found == sessions().live.end())
        return;
    if (found->second->inspected && !found->second->closed)
        found->second->inspected->setDevToolsPage(nullptr);
    if (found->second->view)
        found->second->view->deleteLater();
    sessions().live.erase(found);
}

} // namespace plenix::engine
