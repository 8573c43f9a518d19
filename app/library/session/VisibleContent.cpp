#include "app/library/session/VisibleContent.h"

#include <algorithm>

namespace plenix::library {

namespace {

// What the bridge answers when a page's preparation is under way.
constexpr std::int64_t preparing = 1;

} // namespace

std::shared_ptr<VisibleContent> VisibleContent::make(VisibleContentHost host)
{
    return std::shared_ptr<VisibleContent>(new VisibleContent(std::move(host)));
}

VisibleContent::VisibleContent(VisibleContentHost host)
    : m_host(std::move(host))
    , m_demandChanged(m_host.clock ? m_host.clock->now() : platform::Instant{})
{
}

bool VisibleContent::webpage(const std::optional<FrameRecord>& record) const
{
    const auto* page = record ? std::get_if<FrameContent::Webpage>(&record->content.value) : nullptr;
    return page != nullptr && !page->address.empty();
}

void VisibleContent::report(std::uint64_t plenix, const std::vector<std::uint64_t>& frames)
{
    std::vector<FrameTarget> targets;
    targets.reserve(frames.size());
    for (const std::uint64_t frame : frames)
        targets.push_back({plenix, frame});
    const std::set<FrameTarget> visible(targets.begin(), targets.end());
    for (const FrameTarget& left : m_visible) {
        if (visible.contains(left))
            continue;
        if (m_preparation.contains(left) && m_host.bridge->automaticPreparationPending(left.frame, left.plenix))
            m_retiringWebPreparations.insert(left);
        m_host.bridge->cancelAutomaticPreparation(left.frame, left.plenix);
        m_preparation.erase(left);
    }
    // The same frames in another order are a new demand; the same list is not.
    if (targets != m_targets) {
        m_demandChanged = m_host.clock->now();
        m_cursor %= std::max<std::size_t>(1, targets.size());
        m_targets = std::move(targets);
    }
    m_visible = visible;
    if (m_servicing)
        return;
    m_servicing = true;
    m_host.mainQueue->post([weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->m_servicing = false;
            self->service();
        }
    });
}

void VisibleContent::service()
{
    if (m_host.serviceable && !m_host.serviceable())
        return;
    std::erase_if(m_retiringWebPreparations, [this](const FrameTarget& target) {
        return !m_host.bridge->automaticPreparationPending(target.frame, target.plenix);
    });
    const std::set<FrameTarget> snapshot = m_preparation;
    for (const FrameTarget& target : snapshot)
        if (!webpage(m_host.record(target)) || m_host.bridge->prepareVisibleFrame(target.frame, target.plenix) != preparing)
            m_preparation.erase(target);
    // While the user pans or zooms the demand keeps changing: nothing new starts.
    if (m_targets.empty() || m_host.clock->now() - m_demandChanged < settleDelay)
        return;
    walk();
    m_peakPreparations = std::max(m_peakPreparations, preparationsInFlight());
}

void VisibleContent::walk()
{
    const std::uint64_t selected = m_host.selectedPlenix ? m_host.selectedPlenix() : 0;
    const std::size_t count = std::min(m_targets.size(), examinedPerPass);
    for (std::size_t examined = 0; examined < count; ++examined) {
        if (preparationsInFlight() >= maximumPreparations)
            return;
        const std::size_t index = m_cursor % m_targets.size();
        const FrameTarget target = m_targets[index];
        m_cursor = index + 1;
        ++m_examined;
        if (target.plenix != selected || m_preparation.contains(target))
            continue;
        const std::optional<FrameRecord> record = m_host.record(target);
        // Only a web page with an address is prepared here.
        if (webpage(record) && m_host.bridge->prepareVisibleFrame(target.frame, target.plenix) == preparing)
            m_preparation.insert(target);
    }
}

} // namespace plenix::library
