#pragma once

// The session's submission maker over the command bar's own check: the session's intents and
// targets are read as the command bar's, and a refusal becomes the failure the command bar
// shows under its input.

#include "app/library/session/SessionCollaborators.h"

namespace plenix::library {

[[nodiscard]] Expected<CommandBarSubmission, LibraryFailure> checkedCommandBarSubmission(const CommandBarTarget& target,
    const CommandBarIntent& intent, const std::optional<BookmarkFixture>& bookmark, const std::string& searchEndpoint);

} // namespace plenix::library
