#pragma once

#include "engine/windowless/DevToolsChannel.h"

#include <memory>
#include <string>

class QObject;
class QQmlEngine;
class QQuickWebEngineProfile;

namespace plenix::engine::devhost {

// A page's DevTools channel until the host has a real one: every command is refused.
class RefusingChannel final : public windowless::DevToolsChannel {
public:
    bool send(std::int32_t, std::string_view, std::string_view) override { return false; }
    std::unique_ptr<windowless::DevToolsRegistration> observe(std::weak_ptr<windowless::DevToolsObserver>) override;
};

// A QML WebEngineView of `engine` over `profile`, loading `address`; null with `error` set when QML
// could not make it. The caller owns the view.
QObject* createWebEngineView(QQmlEngine& engine, QQuickWebEngineProfile& profile, const std::string& address,
    std::string& error);

// Calls the view's method `name` ("reload", "goBack", "goForward", "stop"); nothing without a view.
void invokeViewMethod(QObject* view, const char* name);

} // namespace plenix::engine::devhost
