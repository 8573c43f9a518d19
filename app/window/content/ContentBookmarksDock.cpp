/*
 * Answers the bookmarks dock view's questions about its window and carries out its requests,
 * passing both on to the window model, library session, tab model, content and bridge. The library
 * is held weakly and locked afresh in each call that uses it, so once it is gone the answers
 * become empty values and opening a bookmark does nothing. makeDock has to run before the theme
 * and motion answers mean anything, since both are read from the dock widget itself.
 */
#include "app/window/content/ContentBookmarksDock.h"

#include "app/frames/tabs/FrameNavigationSession.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/uikit/ViewEnvironment.h"
#include "app/window/WindowCommands.h"
#include "app/window/content/BrowserContent.h"
#include "app/window/content/ContentServices.h"

namespace plenix::window::content {

// The weak pointers come from weak_from_this, so a shared pointer must already own the library
// here. Otherwise they start out empty and the dock behaves as if the library had closed.
ContentBookmarksDock::ContentBookmarksDock(BrowserModel& model, bookmarks::BookmarksDockSession& session,
    library::PlenixLibrarySession& library, frames::FrameNavigationSession* tabs, BrowserContent& content,
    ContentBridge& bridge, bookmarks::BookmarkDragSpace drag)
    : m_model(model)
    , m_session(session)
    , m_library(library.weak_from_this())
    , m_libraryObject(&library)
    , m_tabs(tabs)
    , m_content(content)
    , m_bridge(bridge)
    , m_drag(std::move(drag))
    , m_storedCovers(library.weak_from_this())
{
}

bookmarks::dock::BookmarksDock* ContentBookmarksDock::makeDock(QWidget* parent)
{
    // The dock is kept in a QPointer, which turns null when the widget is destroyed. theme and
    // reduceMotion then fall back instead of reading a dead widget.
    m_dock = new bookmarks::dock::BookmarksDock(*this, parent);
    return m_dock;
}

bool ContentBookmarksDock::canActivate() const
{
    // Judged on a snapshot requested for this call, so the answer follows the window's present
    // state.
    return canUseBookmarkDock(m_content.commandSnapshot());
}

bool ContentBookmarksDock::canEdit() const
{
    const auto library = m_library.lock();
    return library && library->canEdit();
}

std::optional<library::PlenixIdentity> ContentBookmarksDock::selectedPlenix() const
{
    const auto library = m_library.lock();
    if (!library)
        return std::nullopt;
    return library->selected.get();
}

std::vector<library::FrameNavigationFixture> ContentBookmarksDock::tabs(const library::PlenixIdentity& plenix) const
{
    // A window without a tab model and a library that has gone both give an empty list.
    if (!m_tabs || m_library.expired())
        return {};
    return m_tabs->entries(plenix, m_model.frameNavigationFixtures());
}

bool ContentBookmarksDock::reduceMotion() const
{
    return m_dock && uikit::accessibilityReduceMotion(m_dock);
}

std::optional<themes::ResolvedTheme> ContentBookmarksDock::theme() const
{
    return m_dock ? uikit::browserTheme(m_dock) : std::nullopt;
}

void ContentBookmarksDock::openOnOverview(const bookmarks::BookmarkFixture& bookmark,
    const library::PlenixIdentity& plenix, bool reducedMotion)
{
    const auto library = m_library.lock();
    if (!library)
        return;
    // The camera fits the opened frame clear of the chrome around the board.
    m_bridge.updateCameraFitInsets({102, 32, 50, 0});
    // The insets are set before this call so that a camera fit made while opening already uses
    // them. They equal what cameraFitInsets gives for a dock height of 58: 102 and 32, then 58 - 8
    // = 50, then 0.
    library->openBookmark(bookmark.plain(), plenix,
        library::PlenixLibrarySession::BookmarkPresentation {
            library::PlenixLibrarySession::BookmarkPresentation::Overview {reducedMotion}});
}

void ContentBookmarksDock::focusPlenixView()
{
    // Only a view that is in a window takes the keyboard.
    if (QWidget* view = m_bridge.hostView(); view && view->window() != view)
        view->setFocus(Qt::OtherFocusReason);
}

// Tries the sources in a fixed order and returns the first hit: the cache's distinct bookmark
// icon, the page's own icon, the cache's favicon, the page's cover, the stored cover, then a
// glyph. A source that is missing or empty falls through to the next, so without a library the
// page's artwork is still tried.
uikit::ChromeContentArtworkSource ContentBookmarksDock::bookmarkIcon(const bookmarks::BookmarkFixture& bookmark) const
{
    const auto library = m_library.lock();
    const auto cache = library ? library->favicons() : nullptr;
    if (cache)
        if (auto icon = cache->distinctBookmark(bookmark.savedURL))
            return uikit::ChromeContentArtworkSource::site(*icon);
    if (bookmark.pageArtwork)
        if (const auto& icon = bookmark.pageArtwork->bookmarkIcon.get())
            return uikit::ChromeContentArtworkSource::site(*icon);
    if (cache)
        if (auto icon = cache->favicon(bookmark.savedURL))
            return uikit::ChromeContentArtworkSource::site(*icon);
    // A page without an icon shows its cover: the one read from its page, else the stored one.
    if (bookmark.pageArtwork)
        if (const auto& cover = bookmark.pageArtwork->cover.get())
            return uikit::ChromeContentArtworkSource::site(*cover);
    // The lookup takes both the bookmark's id and its saved address. The store is a mutable member
    // so that this const method can call it.
    if (auto stored = m_storedCovers.cover(bookmark.id.rawValue, bookmark.savedURL))
        return uikit::ChromeContentArtworkSource::site(*stored);
    // The sample sets carry no pictures of their own: a picture kind draws the picture glyph,
    // the rest the unavailable one.
    if (std::holds_alternative<library::FrameNavigationArtworkKind::Image>(bookmark.artwork.value))
        return uikit::ChromeContentArtworkSource::image();
    return uikit::ChromeContentArtworkSource::unavailable();
}

std::weak_ptr<library::SavedFaviconCache> ContentBookmarksDock::favicons() const
{
    const auto library = m_library.lock();
    return library ? library->favicons() : nullptr;
}

} // namespace plenix::window::content
