#pragma once

// The tile of one bookmark in the dock: a 40-point artwork button that opens the bookmark, a dot
// below it while the bookmark's page is open in the current plenix, the artwork hidden while the
// bookmark is dragged or an addition arrives at it (with a "Move bookmark" placeholder in the
// slot of a dragged one), the move and remove commands in its context menu, as accessibility
// actions and for the bookmark menu commands, and its keyboard focus reported to the dock and
// taken when the dock asks. It changes no model itself: it calls what it is given.

// moc stops at <concepts> unless a Qt header comes first.
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include "app/bookmarks/BookmarkEntries.h"
#include "app/library/observation/Observation.h"
#include "app/library/session/SavedFaviconCache.h"
#include "app/plenixes/themes/ThemeResolver.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeContentArtworkSource.h"
#include "app/window/WindowCommands.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace plenix::uikit {
class ChromeContentArtwork;
class ChromeArtworkArrival;
} // namespace plenix::uikit

namespace plenix::bookmarks {

// One bookmark's commands.
struct BookmarkActions {
    window::FrameNavigationAction earlier;
    window::FrameNavigationAction later;
    window::FrameNavigationAction remove;

    struct Availability {
        bool earlier = false;
        bool later = false;
        bool remove = false;
        friend bool operator==(const Availability&, const Availability&) = default;
    };
    Availability availability() const { return {earlier.isEnabled, later.isEnabled, remove.isEnabled}; }
};

// What the bookmark menu commands act on: the actions of the bookmark whose tile holds focus.
struct BookmarkCommandContext {
    std::optional<BookmarkActions> actions;
};

// The window's models as one tile reads them.
class BookmarkEntryModels {
public:
    virtual ~BookmarkEntryModels() = default;
    // The focused webpage of focus mode is set.
    virtual bool focusMode() const = 0;
    virtual bool dragActive() const { return false; }
    // An addition of this bookmark that came by direct or drag transfer and was added or found
    // a duplicate: it keeps a pointer already over the tile from opening the hover preview.
    virtual bool additionHoldsHover(const BookmarkFixture::ID&) const { return false; }
    virtual uikit::ChromeContentArtworkSource bookmarkIcon(const BookmarkFixture& bookmark) const = 0;
    virtual std::weak_ptr<library::SavedFaviconCache> favicons() const { return {}; }
    // Moves keyboard focus to the bookmark through focus mode's bookmarks edge bar.
    virtual void requestEdgeBarFocus(const BookmarkFixture::ID&) { }
};

struct BookmarkDockEntryInputs {
    BookmarkFixture bookmark;
    bool isOpen = false;
    bool isArriving = false;
    bool isDragging = false;
    // The landed addition of this bookmark, which plays its arrival once.
    std::optional<QUuid> arrival;
    BookmarkActions actions;
    bool reduceMotion = false;
    std::optional<BookmarkFixture::ID> requestedFocus;
    std::optional<themes::ResolvedTheme> theme;
    std::function<void(bool)> focusChanged;
    std::function<void()> activate;
};

class BookmarkDockEntry : public QWidget {
    Q_OBJECT
public:
    // What a change of must reach the command context.
    struct CommandInputs {
        BookmarkActions::Availability availability;
        bool reduceMotion = false;
        friend bool operator==(const CommandInputs&, const CommandInputs&) = default;
    };

    BookmarkDockEntry(BookmarkDockEntryInputs inputs, BookmarkEntryModels& models, QWidget* parent = nullptr);
    ~BookmarkDockEntry() override;

    // The dock hands new inputs whenever they change.
    void setInputs(BookmarkDockEntryInputs inputs);
    const BookmarkDockEntryInputs& inputs() const { return m_inputs; }
    void refresh();

    static QString identifier(const BookmarkFixture::ID& id);
    static constexpr int tileSide = 40;
    // The dot's centre lies 5 points below the tile.
    static constexpr double openDotCentreBelow = 5;
    static constexpr int openDotSide = 3;

    uikit::ChromeButton* tile() const;
    // Present only while the bookmark is dragged, and while it fades out.
    uikit::ChromeButton* placeholder() const { return m_placeholder; }
    double placeholderOpacity() const;
    uikit::ChromeContentArtwork* artwork() const { return m_artwork; }
    uikit::ChromeArtworkArrival* arrival() const { return m_arrival; }
    bool artworkShown() const { return m_label->isVisible(); }

    bool interactionAllowed() const;
    bool artworkHidden() const;
    bool showsOpenDot() const;
    QRectF openDotRect() const;
    QColor openDotColour() const;
    QString openStatus() const;
    bool focusWanted() const;
    bool hoverEntryAllowed() const;
    bool tileFocused() const { return m_focused; }

    struct MenuItem {
        QString title;
        bool enabled = false;
        bool separator = false;
        std::function<void()> run;
    };
    std::vector<MenuItem> contextMenuItems() const;
    QMenu* makeContextMenu(QWidget* parent) const;
    QStringList accessibilityActionNames() const;
    void performAccessibilityAction(const QString& name);

    // Published for the bookmark menu commands while the tile holds focus.
    const std::shared_ptr<BookmarkCommandContext>& commandContext() const { return m_context; }
    // The hover preview's restore of focus when it is dismissed holding focus.
    void restoreFocus();

    QSize sizeHint() const override;

signals:
    // Each evaluation, after new inputs or an observed change: what rides on the tile looks again.
    void evaluated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void showPlaceholder(bool shown);
    void requestFocusIfWanted(bool force);
    void refreshCommandContext(bool force);
    void loadFavicon();

    BookmarkDockEntryInputs m_inputs;
    BookmarkEntryModels& m_models;
    uikit::ChromeButton* m_tile = nullptr;
    QWidget* m_label = nullptr;
    uikit::ChromeContentArtwork* m_artwork = nullptr;
    uikit::ChromeArtworkArrival* m_arrival = nullptr;
    uikit::ChromeButton* m_placeholder = nullptr;
    QGraphicsOpacityEffect* m_placeholderFade = nullptr;
    QVariantAnimation* m_fade = nullptr;
    bool m_focused = false;
    bool m_shown = false;
    std::optional<bool> m_lastFocusWanted;
    std::uint64_t m_focusGeneration = 0;
    std::optional<CommandInputs> m_lastCommandInputs;
    std::shared_ptr<BookmarkCommandContext> m_context = std::make_shared<BookmarkCommandContext>();
    std::vector<library::ObservationToken> m_observations;
    std::optional<std::string> m_faviconAddress;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

inline constexpr const char* bookmarkTilePrefix = "bookmark.open.";
inline constexpr const char* movePlaceholderIdentifier = "bookmark.move.gap";

} // namespace plenix::bookmarks
