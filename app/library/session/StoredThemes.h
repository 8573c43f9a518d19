#pragma once

// The themes a session has read or set for its plenixes, by plenix; a scene is shown only once
// its theme is here. They outlive the scene's eviction. Main thread only.

#include "app/library/records/Identity.h"
#include "app/plenixes/themes/ThemePreference.h"

#include <unordered_map>

namespace plenix::library {

class StoredThemes {
public:
    // The theme of a plenix whose stored theme is missing.
    [[nodiscard]] static themes::StoredThemePreference missing()
    {
        return themes::StoredThemePreference {themes::StoredThemePreference::Missing {}};
    }
    [[nodiscard]] bool holds(const Identity<PlenixTag>& plenix) const { return m_themes.contains(plenix); }
    // None when the plenix has no theme here.
    [[nodiscard]] const themes::StoredThemePreference* find(const Identity<PlenixTag>& plenix) const
    {
        const auto found = m_themes.find(plenix);
        return found == m_themes.end() ? nullptr : &found->second;
    }
    // The theme to show for the plenix: a missing one when it has none here.
    [[nodiscard]] themes::StoredThemePreference themeOf(const Identity<PlenixTag>& plenix) const
    {
        const auto* found = find(plenix);
        return found ? *found : missing();
    }
    void keep(const Identity<PlenixTag>& plenix, themes::StoredThemePreference theme)
    {
        m_themes.insert_or_assign(plenix, std::move(theme));
    }
    void forget(const Identity<PlenixTag>& plenix) { m_themes.erase(plenix); }

private:
    std::unordered_map<Identity<PlenixTag>, themes::StoredThemePreference> m_themes;
};

} // namespace plenix::library
