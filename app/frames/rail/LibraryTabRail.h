#pragma once

// The window's library session as the tab rail and its rows read it. What the session cannot
// do yet answers as a library without it: no tab has a branch or a source.

#include "app/frames/rail/FrameNavigationEntry.h"
#include "app/frames/rail/TabRail.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/uikit/ChromeContentArtworkSource.h"

#include <memory>

namespace plenix::frames::rail {

class LibraryTabRail final : public TabRailLibrary {
public:
    explicit LibraryTabRail(std::weak_ptr<library::PlenixLibrarySession> session)
        : m_session(std::move(session))
    {
    }

    std::optional<Identity<PlenixTag>> selected() const override;
    bool canEdit() const override;
    std::optional<FrameTarget> frameTarget(const Identity<FrameTag>& frame) const override;
    std::optional<std::uint64_t> plenixHandle(const Identity<PlenixTag>& plenix) const override;
    std::optional<Identity<FrameTag>> record(const FrameTarget& target) const override;
    void cancelPendingBookmark() override;
    void fitTab(const FrameNavigationFixture& tab, const Identity<PlenixTag>& plenix, FitInsets insets,
        bool reduced) override;
    void setTabDestinations(const std::vector<FrameNavigationFixture>& entries,
        const Identity<PlenixTag>& plenix) override;
    std::uint64_t navigationRevision() const override;
    std::set<Identity<PlenixTag>> navigationItems() const override;

    // The rows' reads of the same session.
    const commandbar::UnreadTabs* unread() const;
    std::weak_ptr<library::SavedFaviconCache> favicons() const;
    std::optional<uikit::ChromeContentArtworkSource> savedFavicon(const std::optional<std::string>& address) const;

private:
    std::weak_ptr<library::PlenixLibrarySession> m_session;
};

// What a row reads of the window: the session's marks, targets and saved favicons; the
// window's focus mode and branch editing through the callbacks its host gives.
class LibraryTabRow final : public TabRowModels {
public:
    LibraryTabRow(std::weak_ptr<library::PlenixLibrarySession> session, std::function<bool()> focusMode,
        std::function<bool()> allowsBranchEditing)
        : m_library(session)
        , m_session(std::move(session))
        , m_focusMode(std::move(focusMode))
        , m_allowsBranchEditing(std::move(allowsBranchEditing))
    {
    }

    bool hasLibrary() const override { return !m_session.expired(); }
    bool focusMode() const override { return m_focusMode && m_focusMode(); }
    bool isPrivate() const override;
    bool allowsBranchEditing() const override { return m_allowsBranchEditing && m_allowsBranchEditing(); }
    const commandbar::UnreadTabs* unread() const override { return m_library.unread(); }
    std::optional<uikit::ChromeContentArtworkSource> tabFavicon(const Identity<FrameTag>&,
        const std::optional<std::string>& address) const override
    {
        return m_library.savedFavicon(address);
    }
    std::weak_ptr<library::SavedFaviconCache> favicons() const override { return m_library.favicons(); }
    std::optional<FrameTarget> target(const Identity<FrameTag>& frame) const override
    {
        return m_library.frameTarget(frame);
    }
    void rowMade(FrameNavigationEntry& row) override
    {
        if (madeRow)
            madeRow(row);
    }
    void dismissPreview() override
    {
        if (previewDismiss)
            previewDismiss();
    }
    bool sharing(const FrameTarget& target) const override { return frameSharing && frameSharing(target); }
    void requestFocusRail(FocusTabControl control) override
    {
        if (focusRequest)
            focusRequest(control);
    }

    std::function<void(FrameNavigationEntry&)> madeRow;
    // Whether the tab's frame shares a device, and the keyboard's move to a control of the rail.
    std::function<bool(const FrameTarget&)> frameSharing;
    std::function<void(const FocusTabControl&)> focusRequest;
    // The window's hover preview, closed before a row selects its tab.
    std::function<void()> previewDismiss;

private:
    LibraryTabRail m_library;
    std::weak_ptr<library::PlenixLibrarySession> m_session;
    std::function<bool()> m_focusMode;
    std::function<bool()> m_allowsBranchEditing;
};

} // namespace plenix::frames::rail
