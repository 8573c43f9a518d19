#include "engine/windowless/RuntimeEngine.h"

namespace plenix::engine::windowless {

WebsiteSession::~WebsiteSession() = default;
RuntimeEngine::~RuntimeEngine() = default;

} // namespace plenix::engine::windowless
