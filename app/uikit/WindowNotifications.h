#pragma once

// What a window tells the views inside it about itself: it stopped being key, a sheet begins
// on it, it is closing; and menu tracking anywhere in the application, which a view weighs
// against its window being key. The window's root content posts them; the views below it find
// their window's notifications through the view environment. Main thread only.

#include <QObject>

#include "app/uikit/ViewEnvironment.h"

#include <vector>

namespace plenix::uikit {

class WindowNotifications final : public QObject {
    Q_OBJECT
public:
    explicit WindowNotifications(QObject* parent = nullptr);

    void postResignKey() { emit didResignKey(); }
    void postSheetBegins() { emit willBeginSheet(); }
    void postWillClose() { emit willClose(); }
    // A menu showing or hiding anywhere. Submenus open inside one tracking session, so only the
    // first to show begins it and the last to go ends it.
    void menuShown(QObject* menu);
    void menuHidden(QObject* menu);
    bool menuTracking() const { return !m_menus.empty(); }

signals:
    void didResignKey();
    void willBeginSheet();
    void willClose();
    void menuDidBeginTracking();
    void menuDidEndTracking();

private:
    void forget(QObject* menu);

    std::vector<QObject*> m_menus;
};

// The notifications of the window a view is in; none outside a window's content.
struct WindowNotificationsKey {
    using Value = WindowNotifications*;
    static constexpr const char* name = "WindowNotificationsKey";
    static Value defaultValue() { return nullptr; }
};

} // namespace plenix::uikit
