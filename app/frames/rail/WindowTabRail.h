#pragma once

// The tab rail of a live browser window: the rail's logic, its rows' models and its view over
// the window model, the window's library session and its tab model. The window's content owns
// one and asks it for the rail view once its plenix area is built.

#include "app/frames/rail/FrameNavigationBar.h"
#include "app/frames/rail/LibraryTabRail.h"
#include "app/window/BrowserModel.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plenix::frames::rail {

// What the window's camera and microphone registry tells the rail once the window has one: which
// frames and boards share, the badge beside a tab's entry, and the focus edge bar's request that
// holds the bar while the keyboard moves between an entry and its badge.
struct RailSharing {
    std::function<bool(const FrameTarget&)> frame;
    std::function<bool(std::uint64_t plenix)> board;
    CaptureControlFactory controls;
    std::function<void(const std::string& control)> hold;
    std::function<void(const std::string& control)> release;
};

// The window model as the rail reads it. The models that come later (drags, flights, hover
// preview) answer as absent; sharing answers once the window gives its registry.
class BrowserTabRailWindow final : public TabRailWindow {
public:
    explicit BrowserTabRailWindow(window::BrowserModel& model)
        : m_model(model)
    {
    }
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
    bool sharing(const FrameTarget& target) const override
    {
        return m_sharing && m_sharing->frame && m_sharing->frame(target);
    }
    bool plenixSharing(std::uint64_t plenix) const override
    {
        return m_sharing && m_sharing->board && m_sharing->board(plenix);
    }
    void setSharing(const RailSharing* sharing) { m_sharing = sharing; }

    // Closes the window's hover preview before the rail changes what is on screen.
    std::function<void()> previewCancel;

private:
    window::BrowserModel& m_model;
    std::shared_ptr<const bookmarks::BookmarkAddition> m_added;
    const RailSharing* m_sharing = nullptr;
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

    // The window's registry reaches the rail; the rail made so far is rebuilt with it.
    void setSharing(RailSharing sharing);
    // The registry changed what the rail reads: it is read again on the next turn.
    void sharingChanged();
    // Moves the keyboard to a tab's entry, its badge or New Tab, while the edge bar's request
    // keeps the bar shown.
    void focusControl(const FocusTabControl& control);

private:
    window::BrowserModel& m_model;
    std::weak_ptr<library::PlenixLibrarySession> m_session;
    FrameNavigationSession& m_tabs;
    BrowserTabRailWindow m_window;
    LibraryTabRail m_library;
    LibraryTabRow m_rows;
    TabRail m_rail;
    RailSharing m_sharing;
    QPointer<FrameNavigationBar> m_bar;
    bool m_refreshing = false;
};

} // namespace plenix::frames::rail
