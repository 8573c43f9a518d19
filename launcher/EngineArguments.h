#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::launcher {

// Chromium's feature lists that the launcher merges into the engine's command line.
inline constexpr std::string_view disabledFeaturesPrefix = "--disable-features=";
inline constexpr std::string_view enabledFeaturesPrefix = "--enable-features=";
std::span<const std::string_view> disabledFeatures();
std::span<const std::string_view> enabledFeatures();

// Adds `features` to the last argument that begins with `prefix`, skipping those it already
// names, or appends a new switch when there is none.
void addFeatures(std::span<const std::string_view> features, std::string_view prefix, std::vector<std::string>& args);

// The engine's argument vector for the launcher's own (argument 0 first): the user's arguments
// unchanged, with "--no-startup-window" and the feature switches inserted before a literal "--".
std::vector<std::string> engineArguments(const std::vector<std::string>& arguments);

// Replaces the process with `executable` and `arguments`; returns only when execv fails.
void execArguments(const std::string& executable, const std::vector<std::string>& arguments);

} // namespace plenix::launcher
