/*
 * Keeps one record per live page and carries each change of it to the scene, the renderer and the
 * view's configuration through the host's callbacks. A page enters through preparePage, which
 * binds its frame, and leaves through removePage, which undoes that; the other methods look the
 * record up and do nothing useful for an unknown id. Changes of content raise the record's
 * viewport generation, and for the current page the same number is copied into the view's
 * configuration.
 */
#include "native/view/PageTable.h"

#include "native/view/EmbeddedSceneDisplay.h"

#include <cmath>

namespace plenix::view {

namespace {

bool startsWithBlank(std::string_view address)
{
    return address.starts_with("about:blank");
}

} // namespace

NativePageState* PageTable::find(std::uint64_t page)
{
    const auto found = m_pages.find(page);
    return found == m_pages.end() ? nullptr : &found->second;
}

const NativePageState* PageTable::record(std::uint64_t page) const
{
    const auto found = m_pages.find(page);
    return found == m_pages.end() ? nullptr : &found->second;
}

// The scene is scheduled before the render is requested; a callback the host left empty is
// skipped.
void PageTable::scheduleAndRender()
{
    if (m_host.scheduleScene)
        m_host.scheduleScene();
    if (m_host.requestRender)
        m_host.requestRender();
}

bool PageTable::preparePage(std::uint64_t page, std::uint64_t plenix, std::uint64_t frame)
{
    PlenixScene* scene = m_host.sceneForPlenix ? m_host.sceneForPlenix(plenix) : nullptr;
    PageRenderer* pages = renderer();
    // Page id 0 is refused because it stands for no page, and a frame that already has a page
    // bound is refused too, so one frame never gets two pages here.
    if (!scene || !pages || page == 0 || m_pages.contains(page) || plenix_scene_bound_page(scene, frame) != 0)
        return false;
    NativePageState state;
    state.plenix = plenix;
    state.frame = frame;
    const PlenixFrameBody body = plenix_scene_frame(scene, frame);
    state.logicalWidth = body.width;
    state.logicalHeight = body.height;
    // The record starts as a copy of the view's configuration, then gets its own page size, popup
    // size and generations.
    if (m_host.configuration)
        state.configuration = *m_host.configuration;
    const double scale = m_host.backingScale ? m_host.backingScale() : 1;
    // Rounded up so that a fraction of a point still gets its pixel: a body 300.5 wide at scale 2
    // becomes 601 pixels.
    state.configuration.page_pixels[0] = static_cast<std::uint32_t>(std::ceil(body.width * scale));
    state.configuration.page_pixels[1] = static_cast<std::uint32_t>(std::ceil(body.height * scale));
    state.configuration.popup_pixels[0] = 0;
    state.configuration.popup_pixels[1] = 0;
    // Page 3 starts at 3,000,000 and counts up from there.
    state.configuration.viewport_generation = page * generationSpan;
    state.configuration.popup_generation = page * generationSpan;
    // Binding comes before the renderer is configured, and the record is stored only after both
    // succeeded, so a refusal at either step leaves no record behind.
    if (!plenix_scene_bind(scene, frame, page))
        return false;
    if (!pages->configurePage(page, state.configuration, false)) {
        // The renderer refused the page: nothing of it stays bound.
        pages->retirePage(page);
        plenix_scene_unbind(scene, frame, page, 0);
        return false;
    }
    m_pages.emplace(page, std::move(state));
    scheduleAndRender();
    return true;
}

void PageTable::attachEmbeddedPage(const std::shared_ptr<EmbeddedPage>& object, std::uint64_t page)
{
    NativePageState* state = find(page);
    if (!state || !object)
        return;
    PlenixScene* scene = m_host.sceneForPlenix ? m_host.sceneForPlenix(state->plenix) : nullptr;
    // The object is linked to the record only once the scene accepted the attachment; the record
    // holds it weakly, so the caller has to keep it alive.
    if (!scene || !plenix_scene_attach_embedded(scene, state->frame, page))
        return;
    object->setLogicalPageSize(state->logicalWidth, state->logicalHeight);
    state->page = object;
    if (PageRenderer* pages = renderer())
        pages->beginDocument(page, 0, false);
    if (m_host.scheduleScene)
        m_host.scheduleScene();
}

void PageTable::setLoadingProgress(double progress, std::uint64_t page, std::uint64_t document)
{
    PageRenderer* pages = renderer();
    // A render is requested only when the renderer answers true for the progress it was given.
    if (pages && pages->pageProgress(page, document, progress) && m_host.requestRender)
        m_host.requestRender();
}

void PageTable::invalidatePage(std::uint64_t page, std::uint64_t document, std::string_view address,
    std::string_view restoring)
{
    NativePageState* state = find(page);
    // Only a repeat of both the document and the address is ignored; the same document at another
    // address goes on.
    if (!state || (state->document == document && state->address == address))
        return;
    // A restored page reaching the address it was restored to shows the same document.
    const bool newDocument = !startsWithBlank(address) && (state->loaded || address != restoring);
    // The new-document answer above reads the loaded flag, so it has to be worked out before the
    // flag is set below. On a page not yet loaded, reaching the restored address answers false;
    // once loaded, a further address that isn't blank answers true, even that same one.
    state->document = document;
    state->address = std::string(address);
    if (!startsWithBlank(address))
        state->loaded = true;
    // Raised before the configuration is copied or sent, so that the view and the renderer both
    // get the new number.
    ++state->configuration.viewport_generation;
    state->needsInvalidate = true;
    state->surfaceReadyPending = true;
    // Only a page whose embedded object is still alive has its capture mark cleared and its
    // display told to wait for pixels.
    if (!state->page.expired()) {
        state->captureInFlight = false;
        if (m_host.display)
            m_host.display->waitForPixels(page);
    }
    if (page == m_pageID && m_host.configuration)
        m_host.configuration->viewport_generation = state->configuration.viewport_generation;
    if (PageRenderer* pages = renderer()) {
        pages->configurePage(page, state->configuration, false);
        pages->invalidatePage(page, false);
        // The document is announced to the renderer only under manual frames, and the old web
        // preview is dropped only when the document counts as new.
        if (m_host.manualFrames && m_host.manualFrames()) {
            pages->beginDocument(page, document, newDocument);
            if (newDocument && m_host.discardWebPreview)
                m_host.discardWebPreview(state->frame, state->plenix);
        }
    }
    scheduleAndRender();
}

// Unlike invalidatePage, this keeps the document, address and loaded flag: the same content comes
// from another producer, which the true passed to the renderer's invalidatePage says.
void PageTable::pageProducerChanged(std::uint64_t page)
{
    NativePageState* state = find(page);
    PageRenderer* pages = renderer();
    if ((m_host.closing && m_host.closing()) || !state || !pages)
        return;
    ++state->configuration.viewport_generation;
    state->needsInvalidate = true;
    state->surfaceReadyPending = true;
    if (page == m_pageID && m_host.configuration)
        m_host.configuration->viewport_generation = state->configuration.viewport_generation;
    pages->configurePage(page, state->configuration, false);
    pages->invalidatePage(page, true);
    scheduleAndRender();
}

void PageTable::selectPage(std::uint64_t page)
{
    if (page == m_pageID)
        return;
    // The id becomes current even without a record; in that case the view's configuration stays as
    // it was and no scene is scheduled.
    m_pageID = page;
    const NativePageState* state = record(page);
    if (!state)
        return;
    if (PlenixConfiguration* view = m_host.configuration) {
        // The view keeps its drawable, colours, theme and output generation.
        const PlenixConfiguration& own = state->configuration;
        view->page_pixels[0] = own.page_pixels[0];
        view->page_pixels[1] = own.page_pixels[1];
        view->backing_scale = own.backing_scale;
        for (int i = 0; i < 3; ++i)
            view->placement[i] = own.placement[i];
        view->popup_origin[0] = own.popup_origin[0];
        view->popup_origin[1] = own.popup_origin[1];
        view->popup_pixels[0] = own.popup_pixels[0];
        view->popup_pixels[1] = own.popup_pixels[1];
        view->viewport_generation = own.viewport_generation;
        view->popup_generation = own.popup_generation;
    }
    if (m_host.scheduleScene)
        m_host.scheduleScene();
}

bool PageTable::prepareVisiblePage(std::uint64_t page)
{
    const NativePageState* state = record(page);
    PageRenderer* pages = renderer();
    if (!state || !pages)
        return false;
    // A page that was placed before needs no further check; otherwise a preview the renderer holds
    // for its frame is enough.
    if (state->placedGeneration != 0)
        return true;
    PlenixScene* scene = m_host.sceneForPlenix ? m_host.sceneForPlenix(state->plenix) : nullptr;
    return scene && pages->hasPreview(scene, state->frame);
}

void PageTable::markPagePreviewDirty(std::uint64_t page)
{
    NativePageState* state = find(page);
    if ((m_host.closing && m_host.closing()) || !state)
        return;
    // Only a page with a live embedded object moves to a new generation. The dirty generation is
    // read after that step, so going from 3,000,000 to 3,000,001 records 3,000,001.
    if (!state->page.expired())
        ++state->configuration.viewport_generation;
    state->previewDirty = true;
    state->dirtyGeneration = state->configuration.viewport_generation;
    state->needsInvalidate = true;
}

// True only when the focused frame belongs to the current page, that page has loaded an address
// that isn't blank, and the renderer has composed it.
bool PageTable::canKeepFocusedDocument(std::uint64_t page)
{
    const std::uint64_t focus = m_host.focusFrame ? m_host.focusFrame() : 0;
    const NativePageState* state = record(page);
    PageRenderer* pages = renderer();
    return focus != 0 && page == m_pageID && state && state->frame == focus && state->loaded && pages
        && pages->pageComposed(page);
}

bool PageTable::removePage(std::uint64_t page)
{
    const auto found = m_pages.find(page);
    if (found == m_pages.end())
        return false;
    NativePageState& state = found->second;
    if (!state.page.expired() && m_host.display)
        m_host.display->invalidatePlacements();
    // Remembered before selectPage(0) changes the current id, since the caller is told whether the
    // current page went.
    const bool current = page == m_pageID;
    if (current)
        selectPage(0);
    if (PlenixScene* scene = m_host.sceneForPlenix ? m_host.sceneForPlenix(state.plenix) : nullptr)
        plenix_scene_unbind(scene, state.frame, page, 0);
    if (m_host.display)
        m_host.display->embeddedService().erase(page);
    if (PageRenderer* pages = renderer())
        pages->retirePage(page);
    // Erased last because `state` refers into this entry and its plenix and frame are needed for
    // the unbinding above.
    m_pages.erase(found);
    scheduleAndRender();
    return current;
}

} // namespace plenix::view
