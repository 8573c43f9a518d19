/*
 * Turns changes of the selected id into delayed scrolls: update() compares each selection with the
 * last one seen, and queues work stamped with a generation number. The work scrolls only if its
 * number is still current and the object still exists.
 */
#include "app/frames/rail/RevealSelectedTab.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace plenix::frames::rail {

MainYield queuedYield()
{
    return [](std::function<void()> work) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
    };
}

RevealSelectedTab::RevealSelectedTab(MainYield yield, std::function<void(const ID&)> scroll)
    : m_yield(yield ? std::move(yield) : queuedYield())
    , m_scroll(std::move(scroll))
    , m_alive(std::make_shared<RevealSelectedTab*>(this))
{
}

RevealSelectedTab::~RevealSelectedTab()
{
    *m_alive = nullptr;
}

void RevealSelectedTab::update(const std::optional<ID>& selection)
{
    if (!m_appeared) {
        m_appeared = true;
        m_seen = selection;
        return;
    }
    if (selection == m_seen)
        return;
    m_seen = selection;
    // The same request again keeps the reveal that is running for it.
    if (selection == m_requested)
        return;
    m_requested = selection;
    // The count goes up before the empty check so that clearing the selection also cancels a
    // queued reveal: selecting a tab queues generation 1, clearing makes it 2, and the queued work
    // stops.
    const std::uint64_t generation = ++m_generation;
    if (!selection)
        return;
    m_yield([alive = std::weak_ptr<RevealSelectedTab*>(m_alive), generation, id = *selection] {
        const auto self = alive.lock();
        if (!self || !*self || (*self)->m_generation != generation)
            return;
        if ((*self)->m_scroll)
            (*self)->m_scroll(id);
    });
}

} // namespace plenix::frames::rail
