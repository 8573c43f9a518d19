/*
 * Defines the DevTools interfaces' virtual destructors out of line, which anchors their vtables in
 * one translation unit.
 */
#include "engine/windowless/DevToolsChannel.h"

namespace plenix::engine::windowless {

DevToolsObserver::~DevToolsObserver() = default;
DevToolsRegistration::~DevToolsRegistration() = default;
DevToolsChannel::~DevToolsChannel() = default;
WindowlessBrowser::~WindowlessBrowser() = default;

} // namespace plenix::engine::windowless
