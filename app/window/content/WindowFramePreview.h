#pragma once

// The hover preview of a live browser window: its one presentation, made on first use, the host
// over the plenix content view with the window's situation (previews only while the command bar
// is hidden, the library may be edited, no swipe runs, no unload question shows and no bookmark
// is dragged), and the triggers it hangs on tab rows and dock tiles. Main thread only.

// moc stops at <concepts> unless a Qt header comes first.
#include <QPointer>
#include <QWidget>

#include "app/frames/preview/FramePreviewCard.h"
#include "app/frames/preview/FramePreviewHost.h"
#include "app/frames/preview/FramePreviewPresentation.h"
#include "app/library/observation/Observation.h"

#include <memory>
#include <vector>

namespace plenix::library {
class PlenixLibrarySession;
}

namespace plenix::bookmarks {
class BookmarkDockEntry;
class BookmarkDragSession;
} // namespace plenix::bookmarks

namespace plenix::frames::rail {
class FrameNavigationEntry;
}

namespace plenix::window {
class BrowserModel;
}

namespace plenix::window::content {

class BrowserContent;
struct ContentWindow;

class WindowFramePreview final : public QObject {
    Q_OBJECT
public:
    // All of them outlive this; `session` may be none (no library: previews are off).
    WindowFramePreview(BrowserModel& model, library::PlenixLibrarySession* session, ContentWindow& window,
        BrowserContent& content, std::shared_ptr<bookmarks::BookmarkDragSession> drag);
    ~WindowFramePreview() override;

    frames::preview::FramePreviewPresentation& presentation();
    frames::preview::FramePreviewHost* host() const { return m_host; }
    // Previews are allowed in the plenix area now.
    bool enabled() const;

    void attachRow(frames::rail::FrameNavigationEntry& row);
    void attachTile(bookmarks::BookmarkDockEntry& tile);
    void setCardMaker(frames::preview::FramePreviewHost::CardMaker make);

    void cancel();
    void dismiss();

private:
    void watchSituation();
    void report();

    BrowserModel& m_model;
    library::PlenixLibrarySession* m_session;
    ContentWindow& m_window;
    BrowserContent& m_content;
    std::shared_ptr<bookmarks::BookmarkDragSession> m_drag;
    std::unique_ptr<frames::preview::FramePreviewPresentation> m_presentation;
    std::unique_ptr<frames::preview::FramePreviewModels> m_models;
    QPointer<frames::preview::FramePreviewHost> m_host;
    std::vector<library::ObservationToken> m_situation;
    std::vector<library::ObservationToken> m_observations;
    std::string m_reported;
};

} // namespace plenix::window::content
