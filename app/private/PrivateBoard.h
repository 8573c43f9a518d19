#pragma once

// The board of a private window: the regular window's model and content made over the private
// controller's pages, with the model's in-memory library session, as the controller drives it.
// Every page of the board comes from the controller; nothing of it is written to the library.

#include "app/host/RegularWindowParts.h"
#include "app/private/IncognitoBrowsing.h"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace plenix::library {
class PlenixLibrarySession;
}

namespace plenix::platform {
class UndoManager;
}

namespace plenix::window {
class BrowserModel;
}

namespace plenix::window::content {
class BrowserWindowContent;
}

namespace plenix::host {
class WindowLinkDestination;
}

namespace plenix::incognito {

// What the host's window parts make for a private board.
struct PrivateBoardParts {
    // The model with its bridge as the host reads it; it owns the model.
    std::shared_ptr<host::RegularWindowModel> routes;
    std::shared_ptr<window::BrowserModel> model;
    // The model's library session (in memory); none when it has none.
    library::PlenixLibrarySession* session = nullptr;
    // The window content over the model; the window takes it.
    window::content::BrowserWindowContent* content = nullptr;
    // The window's link preview over the content; none without one.
    std::shared_ptr<host::LinkPreview> preview;
    // The model's undo manager, which the window answers undo from.
    std::shared_ptr<platform::UndoManager> undo;
};

// Makes the board's parts with `pages` as the bridge's page factory and the window's pill over
// `links`; none when the model could not be made.
using PrivateBoardMaker = std::function<std::optional<PrivateBoardParts>(host::PlenixEmbeddedPageFactory& pages,
    const std::shared_ptr<host::WindowLinkDestination>& links)>;

class PrivateBoard final : public PrivateWindowModel {
public:
    explicit PrivateBoard(PrivateBoardParts parts);
    ~PrivateBoard() override;

    const PrivateBoardParts& parts() const { return m_parts; }
    window::BrowserModel& model() const { return *m_parts.model; }
    host::RegularWindowModel& routes() const { return *m_parts.routes; }
    // The adapter of the webpage the window shows now: the frame in focus, else the selected one.
    std::shared_ptr<host::PlenixChromiumPage> activePage() const;
    // Closes the tab the window shows (in focus, else selected); with none left, false.
    bool closeShownTab();
    // The frame the window shows now, as "plenix:frame".
    std::optional<std::string> shownFrame() const { return m_parts.routes->currentFrame(); }

    void setPagesDidClose(std::function<void()> closed) override { m_pagesDidClose = std::move(closed); }
    void setPlenixEmptied(std::function<void()> emptied) override;
    std::size_t frameCount() const override;
    void closeAllPages(std::function<void(bool allClosed)> done) override;
    void detachPageFactory() override;
    void clearUndo() override;
    void finishContent(std::function<void()> done) override;
    void inputNotice(platform::Uuid id, const std::string& text) override;

private:
    PrivateBoardParts m_parts;
    std::function<void()> m_pagesDidClose;
    bool m_closed = false;
};

} // namespace plenix::incognito
