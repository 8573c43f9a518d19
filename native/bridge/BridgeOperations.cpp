// Plenix and frame operations: the bridge keeps its per-frame tables in step with the view and
// refuses work on frames and plenixes that are going away.

#include "native/bridge/BrowserBridge.h"

#include "native/bridge/BrowserPage.h"

#include <QString>

#include <algorithm>
#include <set>
#include <utility>

namespace plenix::native {

namespace {

// The limit counts UTF-16 units, as QString does, so a character outside the basic plane uses two
// of them.
constexpr qsizetype maxNameUnits = 256;

// The first 256 UTF-16 units of the trimmed name; a pair cut by the limit goes whole.
std::string limitedName(const std::string& name)
{
    // The length is passed explicitly, so a zero byte inside the name does not end it. Trimming
    // comes before measuring, so outer spaces do not use up the limit.
    QString trimmed = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).trimmed();
    if (trimmed.size() > maxNameUnits) {
        qsizetype units = maxNameUnits;
        // Index 255 is the last unit that would stay. If it holds the first half of a pair, the
        // cut moves to 255 units; if it holds the second half, the pair is complete and all 256
        // stay.
        if (trimmed.at(units - 1).isHighSurrogate())
            --units;
        trimmed.truncate(units);
    }
    return trimmed.toStdString();
}

} // namespace

void BrowserBridge::emitFrameEvent(BrowserEventKind kind, std::uint64_t plenix, std::uint64_t frame, std::string value)
{
    BrowserEvent event;
    event.setKind(kind);
    event.plenixID = plenix;
    event.frameID = frame;
    event.value = std::move(value);
    deliver(event);
}

void BrowserBridge::frameForgotten(const std::string& key)
{
    // Names, addresses and scroll positions are kept under the same key outside the page table, so
    // they have to be dropped together.
    m_texts.forget(key);
    m_scrolls.forgetFrame(key);
}

void BrowserBridge::renameFrame(std::uint64_t frame, std::uint64_t plenix, const std::string& name)
{
    const std::string key = frameKey(plenix, frame);
    // A frame without a positive width in the view takes no name, nor does one that is being
    // removed.
    if (!m_view || m_view->frameSize(frame, plenix).width() <= 0 || m_table.removing(key))
        return;
    std::string kept = limitedName(name);
    m_texts.setName(key, std::move(kept));
    emitFrameEvent(BrowserEventKind::captionPublished, plenix, frame);
}

void BrowserBridge::prioritizeHeader(std::uint64_t frame, std::uint64_t plenix)
{
    // This and the similar calls down to setCaptionImage pass straight to the view and do nothing
    // without one.
    if (m_view)
        m_view->prioritizeHeader(frame, plenix);
}

void BrowserBridge::chromeDrag(std::uint32_t phase, std::uint64_t frame, double x, double y, bool shift)
{
    if (m_view)
        m_view->chromeDrag(phase, frame, x, y, shift);
}

void BrowserBridge::setResizeInteractionEnabled(bool enabled, bool reducedMotion)
{
    if (m_view)
        m_view->setResizeInteractionEnabled(enabled, reducedMotion);
}

void BrowserBridge::setHeaderState(PlenixHeaderState state, std::uint64_t plenix, std::uint64_t frame)
{
    if (m_view)
        m_view->setHeaderState(state, plenix, frame);
}

void BrowserBridge::setHeaderSkin(const QImage& picture, double scale, PlenixSkinMetrics metrics)
{
    if (m_view)
        m_view->setHeaderSkin(picture, scale, metrics);
}

void BrowserBridge::setCaptionImage(const QImage* picture, double scale, PlenixCaptionMetrics metrics,
    std::span<const std::uint8_t> cuts, std::uint64_t plenix, std::uint64_t frame)
{
    if (m_view)
        m_view->setCaptionImage(picture, scale, metrics, cuts, plenix, frame);
}

std::optional<BrowserSavedFrame> BrowserBridge::fitImage(std::uint64_t frame, std::uint64_t plenix, double width,
    double height)
{
    // The view is asked to fit last, so a frame under removal is never resized.
    if (!m_view || m_table.removing(frameKey(plenix, frame)) || !m_view->fitImage(frame, plenix, width, height))
        return std::nullopt;
    // The geometry is read back after the fit, so the caller gets the size and place the view
    // settled on instead of the ones asked for. Frame 0 means there is no such geometry.
    const PlenixSavedGeometry at = m_view->geometryForFrame(frame, plenix);
    if (at.frame == 0)
        return std::nullopt;
    return BrowserSavedFrame {at.frame, at.stacking, at.x, at.y, at.width, at.height};
}

void BrowserBridge::resizeFrame(std::uint64_t frame, std::uint64_t plenix, double width, double height)
{
    if (!m_view || m_table.removing(frameKey(plenix, frame)))
        return;
    if (m_view->resizeFrame(frame, plenix, width, height))
        emitFrameEvent(BrowserEventKind::captionPublished, plenix, frame);
    else
        emitFrameEvent(BrowserEventKind::notice, plenix, frame,
            "Size unavailable. Use positive dimensions up to 4096 physical pixels per axis. The previous size is "
            "unchanged.");
}

bool BrowserBridge::resizeDrag(std::int32_t phase, std::uint64_t frame, double x, double y)
{
    if (!m_view)
        return false;
    // A drag names only its frame, so the plenix is the view's own. It is read once, before the
    // drag, and used for both the removal test and the event.
    const std::uint64_t plenix = m_view->plenixHandle();
    if (m_table.removing(frameKey(plenix, frame)))
        return false;
    const bool resized = m_view->resizeDrag(phase, frame, x, y);
    if (resized)
        emitFrameEvent(BrowserEventKind::captionPublished, plenix, frame);
    else
        emitFrameEvent(BrowserEventKind::notice, plenix, frame,
            "Size unavailable \u2014 the previous valid size is unchanged.");
    return resized;
}

void BrowserBridge::setContentKind(std::uint32_t kind, std::uint64_t plenix, std::uint64_t frame)
{
    if (!m_view)
        return;
    m_view->setContentKind(kind, plenix, frame);
    emitFrameEvent(BrowserEventKind::captionPublished, plenix, frame);
}

void BrowserBridge::switchPlenix(std::uint64_t plenix)
{
    if (!m_view)
        return;
    const std::uint64_t before = m_view->plenixHandle();
    // Focus presentation and policy suppressions are cleared before the view switches, going by
    // the request alone.
    if (plenix != before) {
        endFocusPresentation();
        m_table.clearPolicySuppressions();
    }
    m_view->switchPlenix(plenix);
    // A visit is counted only if the view's handle really changed. The registry is then given that
    // handle, not the requested one, so the two agree even if the view did not follow.
    if (m_view->plenixHandle() != before)
        m_visits.moved();
    if (m_registry)
        pages_select_plenix(m_registry.get(), m_view->plenixHandle(), lifecycleNow(), m_settings.backgroundIdleMs);
}

std::uint64_t BrowserBridge::createFrame(std::uint32_t kind, double inset, bool reducedMotion)
{
    if (!m_mode.manualFrames || m_quit.quitting() || !m_view)
        return 0;
    const std::uint64_t plenix = m_view->plenixHandle();
    // A plenix that is being deleted gets no new frames; 0 tells the caller that none was made.
    if (m_deletion.deletes(plenix))
        return 0;
    if (const std::uint64_t made = m_view->createFrame(kind, inset, reducedMotion); made != 0) {
        // The new frame becomes the target at once.
        selectPlenix(plenix, made);
        return made;
    }
    // No failure notice is sent while the view has overlay input.
    if (!m_view->overlayInput())
        emitTargetEvent(BrowserEventKind::notice, "Frame creation failed. Existing frames are unchanged.");
    return 0;
}

void BrowserBridge::removeFrame(std::uint64_t frame, std::uint64_t plenix)
{
    const std::string key = frameKey(plenix, frame);
    // A repeated request for a frame already under removal ends here, so its close is not started
    // twice.
    if (frame == 0 || !m_mode.manualFrames || m_quit.quitting() || m_table.removing(key))
        return;
    // The pending activation and the queued load go first, so neither can bring up a page in a
    // frame that is leaving.
    m_table.settleActivation(key);
    if (m_registry)
        pages_cancel_load(m_registry.get(), plenix, frame);
    // With no page bound there is no close to wait for, and the frame goes at once.
    if (!m_table.isBound(key)) {
        finishRemoving(frame, plenix);
        return;
    }
    m_table.claim(key);
    // Marked before the close is sent, so the effects already see the frame as leaving. If the
    // registry refuses the close, the mark lets serviceLifecycle send it again.
    m_table.markRemoving(key);
    if (m_registry) {
        if (pages_event(m_registry.get(), PageEventClose, m_table.boundID(key), 0, true, lifecycleNow())
            == PageStatusDone)
            effects();
    }
    emitFrameEvent(BrowserEventKind::captionPublished, plenix, frame);
}

void BrowserBridge::finishRemoving(std::uint64_t frame, std::uint64_t plenix)
{
    const std::string key = frameKey(plenix, frame);
    // The bridge's own entries are cleared before the view drops the frame, and the event comes
    // last, when nothing refers to the frame any more.
    m_waiting.forget(key);
    m_table.clearRemoval(key);
    m_table.forgetFrame(key);
    if (m_view)
        m_view->removeFrame(frame, plenix);
    emitFrameEvent(BrowserEventKind::frameRemoved, plenix, frame);
}

void BrowserBridge::preparePlenixDeletion(std::uint64_t plenix, std::function<void(bool)> completion)
{
    // A deletion needs the closes to itself: another deletion, a page already closing or an open
    // leave question refuses it. The completion then runs with false before this returns.
    if (!m_registry || m_quit.quitting() || m_deletion.active() || m_closes.closing() != 0
        || m_table.confirmationPage() != 0) {
        if (completion)
            completion(false);
        return;
    }
    m_deletion.begin(plenix, std::move(completion));
    m_table.clearPendingActivation();
    // Loads still waiting in this plenix are cancelled, so no new page appears while the existing
    // ones close.
    m_waiting.forgetPlenix(plenix, [&](const std::string& key, std::uint64_t frame) {
        pages_cancel_load(m_registry.get(), plenix, frame);
        m_table.clearAutomatic(key);
    });
    closeNextPlenixPage();
}

void BrowserBridge::closeNextPlenixPage()
{
    if (!m_deletion.waiting())
        return;
    // Each call starts at most one close and has to be called again for the next page. With two
    // pages, the first two calls close one each and the third finds none and completes with true.
    for (const auto& [pageID, live] : m_table.pages()) {
        if (live->plenixID != m_deletion.plenix())
            continue;
        if (pages_event(m_registry.get(), PageEventClose, pageID, 0, true, lifecycleNow()) == PageStatusDone) {
            effects();
            return;
        }
        // A refused close fails the whole deletion instead of moving on to another page.
        failPlenixDeletion();
        return;
    }
    m_deletion.complete(true);
}

void BrowserBridge::failPlenixDeletion()
{
    m_deletion.complete(false);
}

void BrowserBridge::endPlenixDeletion(std::uint64_t plenix)
{
    // A call for a plenix other than the one being deleted changes nothing.
    if (!m_deletion.deletes(plenix))
        return;
    m_deletion.end();
    failPlenixDeletion();
}

bool BrowserBridge::discardPlenix(std::uint64_t plenix)
{
    // A live page still belongs to its plenix's scene, which must stay for it.
    const bool hasPages = std::any_of(m_table.pages().begin(), m_table.pages().end(),
        [plenix](const auto& entry) { return entry.second && entry.second->plenixID == plenix; });
    // The view is asked to discard only once no live page is left, and the saved entries are kept
    // if it declines.
    if (!m_view || hasPages || !m_view->discardPlenix(plenix))
        return false;
    // The colon keeps plenix 1 from matching plenix 12.
    const std::string prefix = std::to_string(plenix) + ":";
    // A frame may have a text, a scroll position and a kept mark, and the set holds its key once.
    // Collecting the keys first also avoids changing the kept frames while they are being walked.
    std::set<std::string> keys;
    m_texts.framesStartingWith(prefix, keys);
    m_scrolls.framesStartingWith(prefix, keys);
    for (const std::string& key : m_table.keptFrames()) {
        if (key.starts_with(prefix))
            keys.insert(key);
    }
    for (const std::string& key : keys)
        m_table.forgetFrame(key);
    return true;
}

void BrowserBridge::plenixCommand(std::uint32_t command, bool reducedMotion)
{
    // The rebuild command is ignored while there is a registry. Other commands go to the view, or
    // to the target page when there is no view.
    if (command == rebuildDemonstration && m_registry)
        return;
    if (m_view)
        m_view->plenixCommand(command, reducedMotion);
    else if (const auto live = target())
        live->plenixCommand(command, reducedMotion);
}

PlenixSavedGeometry BrowserBridge::imageDropSlot(std::uint64_t frame, std::uint64_t plenix, QPointF at,
    QSizeF placementSize, bool reserve)
{
    // A plenix being deleted or a frame being removed offers no slot, so nothing can be reserved
    // in it; the caller gets a default geometry.
    if (!m_view || m_quit.quitting() || m_deletion.deletes(plenix) || m_table.removing(frameKey(plenix, frame)))
        return {};
    return m_view->imageDropSlot(frame, plenix, at, placementSize, reserve);
}

bool BrowserBridge::restoreFrame(const PlenixSavedGeometry& saved, std::uint64_t plenix, std::uint32_t kind,
    double inset, const std::string& name, const std::string& address)
{
    // Name and address are stored only after the view has accepted the frame, so a failed restore
    // leaves no entries behind.
    if (!m_view || !m_view->restoreFrame(saved, plenix, kind, inset))
        return false;
    const std::string key = frameKey(plenix, saved.frame);
    m_texts.restoreName(key, name);
    // An empty address is not stored, so createPage falls back to the initial URL if the frame has
    // no other.
    if (!address.empty())
        m_texts.setAddress(key, address);
    return true;
}

} // namespace plenix::native
