#pragma once

// The view's table of live pages, keyed by the page id the lifecycle registry allocates:
// a page is bound to its frame and configured in the renderer when prepared, follows its
// documents, and is retired and unbound when removed. Main thread only.

#include "native/view/NativePageState.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace plenix::view {

class EmbeddedPage;
class EmbeddedSceneDisplay;

// The page operations of the renderer.
class PageRenderer {
public:
    virtual ~PageRenderer() = default;
    virtual bool configurePage(std::uint64_t page, const PlenixConfiguration& configuration, bool ownsPopup) = 0;
    virtual void retirePage(std::uint64_t page) = 0;
    virtual void invalidatePage(std::uint64_t page, bool producerChanged) = 0;
    virtual void beginDocument(std::uint64_t page, std::uint64_t document, bool newDocument) = 0;
    virtual bool pageProgress(std::uint64_t page, std::uint64_t document, double progress) = 0;
    virtual bool hasPreview(const PlenixScene* scene, std::uint64_t frame) = 0;
    virtual bool pageComposed(std::uint64_t page) = 0;
};

struct PageTableHost {
    std::function<PlenixScene*(std::uint64_t plenix)> sceneForPlenix;
    // None while the view has no renderer.
    std::function<PageRenderer*()> renderer;
    // The view's configuration, which the current page's settings are copied into.
    PlenixConfiguration* configuration = nullptr;
    std::function<double()> backingScale;
    std::function<bool()> manualFrames;
    std::function<bool()> closing;
    std::function<std::uint64_t()> focusFrame;
    std::function<void()> scheduleScene;
    std::function<void()> requestRender;
    // Drops the frame's web preview when its page shows a new document.
    std::function<void(std::uint64_t frame, std::uint64_t plenix)> discardWebPreview;
    EmbeddedSceneDisplay* display = nullptr;
};

class PageTable {
public:
    explicit PageTable(PageTableHost host)
        : m_host(std::move(host))
    {
    }

    // Answers whether a record was made and the frame bound to the page.
    bool preparePage(std::uint64_t page, std::uint64_t plenix, std::uint64_t frame);
    void attachEmbeddedPage(const std::shared_ptr<EmbeddedPage>& object, std::uint64_t page);
    void setLoadingProgress(double progress, std::uint64_t page, std::uint64_t document);
    // A new document in the page.
    void invalidatePage(std::uint64_t page, std::uint64_t document, std::string_view address,
        std::string_view restoring);
    void pageProducerChanged(std::uint64_t page);
    // 0 for none.
    void selectPage(std::uint64_t page);
    // Answers whether the page can be shown without waiting.
    bool prepareVisiblePage(std::uint64_t page);
    void markPagePreviewDirty(std::uint64_t page);
    bool canKeepFocusedDocument(std::uint64_t page);
    // Answers whether it was the current page.
    bool removePage(std::uint64_t page);

    std::uint64_t pageID() const { return m_pageID; }
    std::map<std::uint64_t, NativePageState>& pages() { return m_pages; }
    const NativePageState* record(std::uint64_t page) const;

    // Each page's generations start at its id × this, so that those of different pages never meet.
    static constexpr std::uint64_t generationSpan = 1'000'000;

private:
    NativePageState* find(std::uint64_t page);
    PageRenderer* renderer() const { return m_host.renderer ? m_host.renderer() : nullptr; }
    void scheduleAndRender();

    PageTableHost m_host;
    std::map<std::uint64_t, NativePageState> m_pages;
    std::uint64_t m_pageID = 0;
};

} // namespace plenix::view
