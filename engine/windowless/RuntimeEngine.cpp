/*
 * Holds the out-of-line destructors that implementations of the session, engine and page browser
 * interfaces chain to.
 */
#include "engine/windowless/PageBrowser.h"
#include "engine/windowless/RuntimeEngine.h"

namespace plenix::engine::windowless {

WebsiteSession::~WebsiteSession() = default;
RuntimeEngine::~RuntimeEngine() = default;
PageBrowser::~PageBrowser() = default;

} // namespace plenix::engine::windowless
