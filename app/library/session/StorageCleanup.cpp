/*
 * Removes stored assets in batches, one run at a time, with m_running held from the first batch
 * through the pauses to the last reply.
 */
#include "app/library/session/StorageCleanup.h"

namespace plenix::library {

void StorageCleanup::tick()
{
    // Ticks are counted even during a run, so attempts fall on ticks 4, 8, 12 and so on.
    if (++m_ticks % 4 != 0)
        return;
    if (m_running || !m_host.cleanupStore())
        return;
    m_running = true;
    clean();
}

void StorageCleanup::clean()
{
    // The reply captures a bare this, so the lifetime is locked before any member is touched.
    m_host.cleanupStore()->cleanAssets(16, [weak = m_host.lifetime(), this](SaveQueueStore::CleanResult result) {
        const auto held = weak.lock();
        if (!held)
            return;
        if (!result) {
            m_host.showCleanupError("Storage cleanup will retry: " + result.error().description());
            m_running = false;
            return;
        }
        // A full batch: the next one after a short pause.
        if (*result && m_host.after(std::chrono::milliseconds(50), [this] { clean(); }))
            return;
        m_host.showCleanupError(std::nullopt);
        m_running = false;
    });
}

} // namespace plenix::library
