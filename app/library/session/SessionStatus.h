/*
 * Status texts are compile-time views of string literals, so showing one allocates nothing and the
 * text lasts as long as the program. Being inline, they can be included by many sources without
 * duplicate definitions.
 */
#pragma once

#include <string_view>

namespace plenix::library {

// The session's status texts.
namespace sessionStatus {
inline constexpr std::string_view opening = "Opening library…";
inline constexpr std::string_view unavailable = "Library unavailable";
inline constexpr std::string_view saving = "Saving…";
inline constexpr std::string_view saved = "Saved";
inline constexpr std::string_view unsaved = "Unsaved changes";
inline constexpr std::string_view backlog = "Saving backlog — new edits paused";
inline constexpr std::string_view delayed = "Saving delayed — new edits paused";
} // namespace sessionStatus

} // namespace plenix::library
