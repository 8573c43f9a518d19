#pragma once

#include "app/library/records/Expected.h"
#include "app/library/records/Identity.h"
#include "app/library/records/LibraryFailure.h"
#include "app/library/records/PlenixRecord.h"
#include "app/plenixes/themes/ThemePreference.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace plenix::library {

// Answers whether a symbol is one of the emoji catalogue; the catalogue itself belongs to
// plenix creation, which hands its lookup in.
using EmojiCatalogLookup = std::function<bool(std::string_view symbol)>;

// The draft of a new plenix while the creation sheet edits it.
struct PlenixCreation {
    static constexpr std::size_t maximumNameCharacters = 256;

    static constexpr std::string_view invalidNameMessage = describe(LibraryRefusal::invalidPlenixName);
    static constexpr std::string_view unsupportedChoiceMessage = describe(LibraryRefusal::unsupportedPlenixChoice);

    Identity<PlenixTag> id;
    std::string name; // as typed, untrimmed
    std::string emoji;
    themes::ThemePreference theme;

    // Trimmed of white space and line breaks, the name is 1 to 256 user-perceived
    // characters (extended grapheme clusters).
    static bool validName(std::string_view name);
    // The name without white space and line breaks at either end.
    static std::string trimmedName(std::string_view name);

    // The record the draft becomes: the trimmed name, open, at the origin with scale 1.
    // The theme is saved apart, as its own change.
    Expected<PlenixRecord, LibraryFailure> record(const EmojiCatalogLookup& catalogue) const;

    friend bool operator==(const PlenixCreation&, const PlenixCreation&) = default;
};

// The plenix that exists while the creation sheet is open.
struct TemporaryPlenix {
    Identity<PlenixTag> origin; // where cancelling returns to
    PlenixCreation draft;

    friend bool operator==(const TemporaryPlenix&, const TemporaryPlenix&) = default;
};

} // namespace plenix::library
