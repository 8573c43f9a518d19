#pragma once

// A browser window's feedback as its island shows it: the window's notices go to its feedback
// model, which the island in the window content draws.

#include "app/bookmarks/BookmarkAddition.h"
#include "app/window/WindowServices.h"

#include <memory>

namespace plenix::window {

class IslandFeedback final : public WindowFeedback {
public:
    explicit IslandFeedback(std::shared_ptr<bookmarks::FeedbackDownloadFiles> downloadFiles = nullptr,
        bookmarks::FeedbackWorkspace workspace = {});

    void inputNotice(const std::string& text, const library::Uuid& id) override;
    void presentLinkNotice(const std::string& text, const library::Uuid& id) override;
    void presentOpenedTab(const library::FrameIdentity& frame, std::optional<std::int64_t> order) override;
    void dismissOpenedTab(const library::FrameIdentity& frame) override;
    void presentArchivedSource(const TabSource& source, const library::Uuid& id) override;
    void copiedURL(const library::Uuid& id) override;
    void branchBlocked(const library::Uuid& id, const library::FrameIdentity& frame, const std::string& name,
        std::uint64_t epoch) override;
    void branchTidied(const library::Uuid& id) override;
    std::shared_ptr<library::BranchUndoOffer> makeBranchOffer(const std::shared_ptr<platform::UndoManager>& undo,
        const std::function<void()>& registration) override;
    void dismissTabFeedback() override;
    bool dismissInputNotice() override;
    bookmarks::BookmarkAdditionPresentation* presentation() override { return m_presentation.get(); }

private:
    // Shared so that undo offers can hold it weakly.
    std::shared_ptr<bookmarks::BookmarkAdditionPresentation> m_presentation;
};

} // namespace plenix::window
