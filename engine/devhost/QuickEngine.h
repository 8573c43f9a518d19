#pragma once

#include "engine/windowless/RuntimeEngine.h"

#include <filesystem>

class QQuickWebEngineProfile;

namespace plenix::engine::devhost {

// The development host's engine: QtWebEngine Quick, with one website profile for every page.
class QuickEngine final : public windowless::RuntimeEngine {
public:
    bool helperProcessPresent() const override;
    std::unique_ptr<windowless::WebsiteSession> createWebsiteSession(
        const windowless::WebsiteProfileRequest& request) override;
};

// The engine's profile behind a session this engine made; null for any other.
QQuickWebEngineProfile* profileOf(windowless::WebsiteSession* session);

// Where the engine looks for its helper process.
std::filesystem::path helperProcessPath();

// Whether QML can import QtQuick and QtWebEngine: the pages are QML views.
bool quickModulesPresent();

} // namespace plenix::engine::devhost
