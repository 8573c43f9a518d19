#pragma once

// The bookmarks dock of a live browser window: the dock view over the window model's dock
// session, its library session and tab model, and the window content's rules. The window's
// content owns one and asks it for the dock view once its plenix area is built.

#include "app/bookmarks/dock/BookmarksDock.h"
#include "app/window/BrowserModel.h"
#include "app/window/content/DockStoredCovers.h"

#include <memory>

namespace plenix::library {
class PlenixLibrarySession;
}

namespace plenix::frames {
class FrameNavigationSession;
}

namespace plenix::window::content {

class BrowserContent;
class ContentBridge;

class ContentBookmarksDock final : public bookmarks::dock::BookmarksDockModels {
public:
    // All of them outlive the dock; `session` is the model's dock session.
    ContentBookmarksDock(BrowserModel& model, bookmarks::BookmarksDockSession& session,
        library::PlenixLibrarySession& library, frames::FrameNavigationSession* tabs, BrowserContent& content,
        ContentBridge& bridge, bookmarks::BookmarkDragSpace drag);

    bookmarks::dock::BookmarksDock* makeDock(QWidget* parent);

    bookmarks::BookmarksDockSession& session() override { return m_session; }
    bool canActivate() const override;
    bool canEdit() const override;
    std::optional<library::PlenixIdentity> selectedPlenix() const override;
    std::vector<library::FrameNavigationFixture> tabs(const library::PlenixIdentity& plenix) const override;
    bool isPrivate() const override { return m_model.isPrivate(); }
    bool reduceMotion() const override;
    std::optional<themes::ResolvedTheme> theme() const override;
    std::weak_ptr<platform::UndoManager> undoManager() const override { return m_model.undoManager(); }
    void openOnOverview(const bookmarks::BookmarkFixture& bookmark, const library::PlenixIdentity& plenix,
        bool reducedMotion) override;
    void focusPlenixView() override;

    bool focusMode() const override { return m_model.focusedWebpage.get() != nullptr; }
    uikit::ChromeContentArtworkSource bookmarkIcon(const bookmarks::BookmarkFixture& bookmark) const override;
    std::shared_ptr<bookmarks::SavedFrameArtwork> bookmarkArtwork(
        const library::FrameNavigationFixture& tab) const override
    {
        return m_model.artwork().bookmarkArtwork(tab);
    }
    std::weak_ptr<library::SavedFaviconCache> favicons() const override;
    bool dragActive() const override { return m_drag.session && m_drag.session->isActive(); }
    bookmarks::BookmarkDragSpace dragSpace() const override { return m_drag; }
    bookmarks::BookmarkAdditionPresentation* feedback() const override
    {
        return m_model.windowFeedback().presentation();
    }
    bookmarks::dock::BookmarksDock* dock() const { return m_dock; }
    void tileMade(bookmarks::BookmarkDockEntry& tile) override
    {
        if (madeTile)
            madeTile(tile);
    }
    void cancelPreview() override
    {
        if (previewCancel)
            previewCancel();
    }

    // The window's hover preview: hung on each new tile, closed before the dock acts.
    std::function<void(bookmarks::BookmarkDockEntry&)> madeTile;
    std::function<void()> previewCancel;

private:
    BrowserModel& m_model;
    bookmarks::BookmarksDockSession& m_session;
    std::weak_ptr<library::PlenixLibrarySession> m_library;
    library::PlenixLibrarySession* m_libraryObject;
    frames::FrameNavigationSession* m_tabs;
    BrowserContent& m_content;
    ContentBridge& m_bridge;
    QPointer<bookmarks::dock::BookmarksDock> m_dock;
    bookmarks::BookmarkDragSpace m_drag;
    mutable DockStoredCovers m_storedCovers;
};

} // namespace plenix::window::content
