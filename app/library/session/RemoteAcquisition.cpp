/*
 * Keeps the session's remote fetches by token and answers questions about them: which one a token
 * means, whether a frame or plenix is being filled, and which cancelled ones await clean-up.
 * Ownership is shared with the running steps, so forgetting a token does not destroy an
 * acquisition a step still holds. The queries scan the map and read the current flags, so there is
 * no second index to keep in step.
 */
#include "app/library/session/RemoteAcquisition.h"

#include <algorithm>
#include <utility>

namespace plenix::library {

RemoteAcquisition::RemoteAcquisition(std::string token, FrameTarget target, Identity<FrameTag> frame,
    std::uint64_t page, std::int64_t bytes, MediaKind kind, RemoteResource source,
    const std::optional<HistoryEntry>& reloading, std::uint64_t interaction)
    : token(std::move(token))
    , target(target)
    , frame(frame)
    , page(page)
    , bytes(bytes)
    , kind(kind)
    , source(std::move(source))
    , entry(reloading ? reloading->id : Identity<HistoryTag>())
    , restoration(reloading ? reloading->restoration : ViewerRestoration::none())
    , replaces(reloading.has_value())
    , interaction(interaction)
{
}

void RemoteAcquisitions::admit(const std::string& token, std::shared_ptr<RemoteAcquisition> acquisition)
{
    m_byToken.insert_or_assign(token, std::move(acquisition));
}

void RemoteAcquisitions::forget(const std::shared_ptr<RemoteAcquisition>& acquisition)
{
    // Compares the pointer too: if a newer acquisition was admitted under the same token, a late
    // forget of the old one leaves it in place.
    if (const auto found = m_byToken.find(acquisition->token); found != m_byToken.end() && found->second == acquisition)
        m_byToken.erase(found);
}

std::shared_ptr<RemoteAcquisition> RemoteAcquisitions::find(const std::string& token) const
{
    const auto found = m_byToken.find(token);
    return found == m_byToken.end() ? nullptr : found->second;
}

bool RemoteAcquisitions::fills(const FrameTarget& target) const
{
    return std::ranges::any_of(m_byToken,
        [&](const auto& item) { return item.second && item.second->target == target; });
}

bool RemoteAcquisitions::fillsPlenix(std::uint64_t plenix) const
{
    return std::ranges::any_of(m_byToken,
        [plenix](const auto& item) { return item.second && item.second->target.plenix == plenix; });
}

std::vector<std::shared_ptr<RemoteAcquisition>> RemoteAcquisitions::ended() const
{
    // Copies the pointers out, so the caller can run clean-ups that erase from the map while it
    // walks the result.
    std::vector<std::shared_ptr<RemoteAcquisition>> ended;
    for (const auto& [token, acquisition] : m_byToken)
        if (acquisition && acquisition->canceled && acquisition->nativeFinished && !acquisition->cleaning)
            ended.push_back(acquisition);
    return ended;
}

} // namespace plenix::library
