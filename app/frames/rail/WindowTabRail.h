#pragma once

// The tab rail of a live browser window: the rail's logic, its rows' models and its view over
// the window model, the window's library session and its tab model. The window's content owns
// one and asks it for the rail view once its plenix area is built.

#include "app/frames/rail/FrameNavigationBar.h"
#include "app/frames/rail/LibraryTabRail.h"
#include "app/window/BrowserModel.h"

#include <memory>

namespace plenix::frames::rail {

// The window model as the rail reads it. The models that come later (drags, flights, sharing,
// hover preview) answer as absent.
class BrowserTabRailWindow final : public TabRailWindow {
public:
    explicit BrowserTabRailWindow(window::BrowserModel& model) : m_model(model) { }
    std::optional<FrameTarget> focusedWebpage() const override;
    bool selectFocusedTab(const FrameNavigationFixture& tab, const Identity<PlenixTag>& plenix) override;
    bool quitting() const override { return m_model.quitting(); }
    Added addBookmark(const FrameNavigationFixture& tab, const library::Uuid& identity) override;
    std::vector<std::string> bookmarkAddresses() const override;
    // The rail's bookmark command hands its addition to the window's feedback, which flies it.
    void setAdditionRequest(const BookmarkAdditionRequest& request) override;
    // The bookmarked tab stays listed until its artwork takes off from its row.
    std::optional<RetainedSource> flightSource() const override;
    void cancelPreview() override
    {
        if (previewCancel)
            previewCancel();
    }

    // Closes the window's hover preview before the rail changes what is on screen.
    std::function<void()> previewCancel;

private:
    window::BrowserModel& m_model;
    std::shared_ptr<const bookmarks::BookmarkAddition> m_added;
};

class WindowTabRail {
public:
    // All three outlive the rail.
    WindowTabRail(window::BrowserModel& model, library::PlenixLibrarySession& session, FrameNavigationSession& tabs);
    ~WindowTabRail();
    WindowTabRail(const WindowTabRail&) = delete;
    WindowTabRail& operator=(const WindowTabRail&) = delete;

    FrameNavigationBar* makeBar(QWidget* parent);
    TabRail& rail() { return m_rail; }
    // Told of every row the rail makes, before it shows.
    void setRowMade(std::function<void(FrameNavigationEntry&)> made) { m_rows.madeRow = std::move(made); }
    // The window's hover preview: dismissed before a row selects, cancelled before the rail
    // archives, reopens or bookmarks.
    void setPreview(std::function<void()> dismiss, std::function<void()> cancel)
    {
        m_rows.previewDismiss = std::move(dismiss);
        m_window.previewCancel = std::move(cancel);
    }

private:
    window::BrowserModel& m_model;
    std::weak_ptr<library::PlenixLibrarySession> m_session;
    FrameNavigationSession& m_tabs;
    BrowserTabRailWindow m_window;
    LibraryTabRail m_library;
    LibraryTabRow m_rows;
    TabRail m_rail;
};

} // namespace plenix::frames::rail
