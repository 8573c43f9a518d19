/*
 * Keeps two maps that mirror each other, so a plenix can be found by its handle and a handle by
 * its plenix. Changes go through bind and unbind, which must update both maps together.
 */
#include "app/library/session/PlenixHandles.h"

namespace plenix::library {

std::optional<std::uint64_t> PlenixHandles::handle(const Identity<PlenixTag>& plenix) const
{
    const auto found = m_handles.find(plenix);
    return found == m_handles.end() ? std::nullopt : std::optional<std::uint64_t>(found->second);
}

std::optional<Identity<PlenixTag>> PlenixHandles::plenix(std::uint64_t handle) const
{
    const auto found = m_plenixes.find(handle);
    return found == m_plenixes.end() ? std::nullopt : std::optional<Identity<PlenixTag>>(found->second);
}

std::uint64_t PlenixHandles::bindNext(const Identity<PlenixTag>& plenix)
{
    const auto handle = take();
    bind(plenix, handle);
    return handle;
}

void PlenixHandles::bind(const Identity<PlenixTag>& plenix, std::uint64_t handle)
{
    // Drops the reverse entry of the old handle: a plenix moved from 3 to 5 would otherwise still
    // be found under 3.
    if (const auto held = m_handles.find(plenix); held != m_handles.end() && held->second != handle)
        m_plenixes.erase(held->second);
    m_handles.insert_or_assign(plenix, handle);
    m_plenixes.insert_or_assign(handle, plenix);
}

void PlenixHandles::unbind(const Identity<PlenixTag>& plenix)
{
    const auto found = m_handles.find(plenix);
    if (found == m_handles.end())
        return;
    m_plenixes.erase(found->second);
    m_handles.erase(found);
}

} // namespace plenix::library
