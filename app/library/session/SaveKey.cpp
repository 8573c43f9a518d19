/*
 * Hashes a save key from the kind it holds and that kind's fields, so keys that compare equal hash
 * alike.
 */
#include "app/library/session/SaveKey.h"

#include <type_traits>

std::size_t std::hash<plenix::library::SaveKey>::operator()(const plenix::library::SaveKey& key) const noexcept
{
    using namespace plenix::library;
    // Starting from the variant index separates a Record from a Branch with the same numbers; a
    // Bookmarks key has no field to mix in, so its hash is its index, 4.
    std::size_t seed = key.value.index();
    const auto combine = [&seed](
                             std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); };
    std::visit(
        [&](const auto& payload) {
        using Case = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Case, SaveKey::Record>) {
            combine(std::hash<Uuid> {}(payload.id));
            combine(std::hash<std::uint64_t> {}(payload.epoch));
        } else if constexpr (std::is_same_v<Case, SaveKey::Branch>) {
            combine(std::hash<std::uint64_t> {}(payload.value));
        } else if constexpr (std::is_same_v<Case, SaveKey::Theme>) {
            combine(std::hash<Identity<PlenixTag>> {}(payload.plenix));
        } else if constexpr (std::is_same_v<Case, SaveKey::Favicon>) {
            combine(std::hash<std::string> {}(payload.address));
        }
        },
        key.value);
    return seed;
}
