/*
 * Creates a QML WebEngineView from the shared QML text and calls its methods by name, and gives
 * the refusing DevTools channel its registration.
 */
#include "engine/devhost/QuickViews.h"

#include "engine/devhost/QuickSignals.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

namespace plenix::engine::devhost {

std::unique_ptr<windowless::DevToolsRegistration> RefusingChannel::observe(std::weak_ptr<windowless::DevToolsObserver>)
{
    // The observer is not kept, as this channel has nothing to report; the caller still gets an
    // object to hold rather than null.
    return std::make_unique<windowless::DevToolsRegistration>();
}

QObject* createWebEngineView(QQmlEngine& engine, QQuickWebEngineProfile& profile, const std::string& address,
    std::string& error)
{
    QQmlComponent component(&engine);
    component.setData(webEngineViewQml(), QUrl());
    // Creation is split in two so that properties can be set in between; completeCreate() must
    // follow to finish the view.
    QObject* view = component.beginCreate(engine.rootContext());
    if (!view) {
        error = component.errorString().toStdString();
        return nullptr;
    }
    // The profile is set before the view completes, so it never makes a default one.
    view->setProperty("profile", QVariant::fromValue(&profile));
    view->setProperty("url", QUrl(QString::fromStdString(address)));
    component.completeCreate();
    return view;
}

void invokeViewMethod(QObject* view, const char* name)
{
    // Accepts null, so callers can pass a view that is already gone.
    if (view)
        QMetaObject::invokeMethod(view, name);
}

} // namespace plenix::engine::devhost
