/*
 * Builds and drives one dock tile: a button whose label paints the bookmark's artwork, the dot
 * below it, the fading placeholder and the context menu. New inputs and observed model changes
 * both end in refresh(), which reads the models again, reconfigures the button and then looks
 * after placeholder, focus and favicon. Command context and focus requests wait until the entry is
 * shown, and showEvent() then forces both. The context menu and the accessibility actions are made
 * from the list that contextMenuItems() returns. Observation and favicon callbacks test m_alive
 * before they touch the entry.
 */
#include "app/bookmarks/dock/BookmarkDockEntry.h"
#include "app/uikit/RiderAccessibilityAction.h"

#include "app/uikit/ChromeArtworkArrival.h"

#include "app/uikit/AccessibleFactory.h"
#include "app/uikit/ChromeContentArtwork.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

namespace plenix::bookmarks {
namespace {

// These titles also serve as the names of the accessibility actions, and
// performAccessibilityAction() finds a command by its title, so they must stay different from one
// another.
const QString earlierTitle = QStringLiteral("Move Bookmark Earlier");
const QString laterTitle = QStringLiteral("Move Bookmark Later");
const QString removeTitle = QStringLiteral("Remove Bookmark");

// The tile's label: the artwork drawn at the label's size, so that it grows with the hover.
class TileLabel : public QWidget {
public:
    explicit TileLabel(QWidget* parent = nullptr)
        : QWidget(parent)
        , m_artwork(uikit::ChromeContentArtworkSource::unavailable(), uikit::ChromeContentArtworkSize::prominent)
    {
        // The label covers the button it belongs to; without this it would take the presses and
        // hovers meant for the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    uikit::ChromeContentArtwork& artwork() { return m_artwork; }
    QSize sizeHint() const override { return {BookmarkDockEntry::tileSide, BookmarkDockEntry::tileSide}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Drawing is in units of the unscaled tile. A label grown to 44 points gives 44 / 40 =
        // 1.1, so artwork laid out for 40 points fills it.
        painter.scale(width() / double(BookmarkDockEntry::tileSide), height() / double(BookmarkDockEntry::tileSide));
        // The artwork is created without a parent and reaches the screen through this render.
        // Leaving out DrawWindowBackground keeps the ground behind it transparent.
        m_artwork.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }

private:
    uikit::ChromeContentArtwork m_artwork;
};

// The pointer and the keyboard reach the tile; the entry around it adds the overlays.
class BookmarkTile : public uikit::ChromeButton {
    Q_OBJECT
public:
    BookmarkTile(BookmarkDockEntry* entry, QWidget* label)
        : uikit::ChromeButton(Configuration {}, label, entry)
        , m_entry(entry)
    {
    }
    BookmarkDockEntry* entry() const { return m_entry; }

private:
    BookmarkDockEntry* m_entry;
};

// The tile to assistive technology: the chrome button's title and value, its press, and the
// entry's named actions.
QAccessibleInterface* tileAccessibility(const QString& className, QObject* object)
{
    // Qt asks a factory by class name, for many kinds of object. Null leaves the others to their
    // own factories, and the match is what makes the static_cast below valid.
    if (className != QLatin1String(BookmarkTile::staticMetaObject.className()))
        return nullptr;
    auto* tile = static_cast<BookmarkTile*>(object);
    return uikit::chromeButtonAccessible(tile,
        {
            .actionNames =
                [tile] {
        // The names are gathered at each call, so they follow the commands that are enabled at
        // that moment.
        return QStringList {QAccessibleActionInterface::pressAction()} << tile->entry()->accessibilityActionNames();
            },
            .performAction =
                [tile](const QString& name) {
        if (name == QAccessibleActionInterface::pressAction())
            tile->click();
        else
            tile->entry()->performAccessibilityAction(name);
            },
    });
}

} // namespace

// The label, tile, artwork and arrival must all exist before refresh(), which uses them without
// null checks. The entry is not shown yet, so this first refresh() leaves the command context and
// the focus alone.
BookmarkDockEntry::BookmarkDockEntry(BookmarkDockEntryInputs inputs, BookmarkEntryModels& models, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_models(models)
{
    uikit::installAccessibleFactory(tileAccessibility);
    auto* label = new TileLabel;
    m_label = label;
    m_artwork = &label->artwork();
    m_tile = new BookmarkTile(this, label);
    m_tile->setGeometry(0, 0, tileSide, tileSide);
    m_arrival = new uikit::ChromeArtworkArrival(m_tile, uikit::ChromeContentArtworkSize::prominent);
    m_tile->installEventFilter(this);
    connect(m_tile, &uikit::ChromeButton::focusChanged, this, [this](bool focused) {
        // No report for the value the entry starts with.
        if (focused == m_focused)
            return;
        m_focused = focused;
        if (m_inputs.focusChanged)
            m_inputs.focusChanged(focused);
    });
    setFixedSize(sizeHint());
    refresh();
}

// Child widgets are deleted by QWidget's destructor, after m_inputs and the other members are
// gone. The cleared flag stops observation and favicon callbacks, and the disconnect stops a focus
// report that would read those members.
BookmarkDockEntry::~BookmarkDockEntry()
{
    *m_alive = false;
    // The tile loses its focus as it goes: no report from a tile being torn down.
    disconnect(m_tile, nullptr, this, nullptr);
}

// The height is 40 + 5 + 3 = 48. The dot spans 43.5 to 46.5, so it fits with a little room to
// spare.
QSize BookmarkDockEntry::sizeHint() const
{
    // Room below the tile for the open dot.
    return {tileSide, tileSide + static_cast<int>(openDotCentreBelow) + openDotSide};
}

uikit::ChromeButton* BookmarkDockEntry::tile() const
{
    return m_tile;
}

QString BookmarkDockEntry::identifier(const BookmarkFixture::ID& id)
{
    return QLatin1String(bookmarkTilePrefix) + QString::fromStdString(id.rawValue);
}

void BookmarkDockEntry::setInputs(BookmarkDockEntryInputs inputs)
{
    // Compared before the move below replaces the old address. Going from one address to an empty
    // one and back therefore asks the cache again, where loadFavicon() would otherwise still
    // remember the first request.
    if (inputs.bookmark.savedURL != m_inputs.bookmark.savedURL)
        m_faviconAddress.reset();
    m_inputs = std::move(inputs);
    refresh();
}

bool BookmarkDockEntry::interactionAllowed() const
{
    // While an addition arrives, dragActive() is not read, so refresh() subscribes to nothing
    // through it. The end of the arrival comes as new inputs, which refresh the tile anyway.
    return !m_inputs.isArriving && !m_models.dragActive();
}

bool BookmarkDockEntry::artworkHidden() const
{
    return m_inputs.isArriving || m_inputs.isDragging;
}

bool BookmarkDockEntry::showsOpenDot() const
{
    return m_inputs.isOpen && !m_inputs.isArriving && !m_inputs.isDragging;
}

QString BookmarkDockEntry::openStatus() const
{
    return m_inputs.isOpen ? QStringLiteral("Open in current plenix") : QStringLiteral("Not open in current plenix");
}

bool BookmarkDockEntry::focusWanted() const
{
    // An empty requestedFocus equals no ID, so without a request from the dock this is false.
    return uikit::isEnabled(this) && m_inputs.requestedFocus == m_inputs.bookmark.id;
}

bool BookmarkDockEntry::hoverEntryAllowed() const
{
    return !m_models.additionHoldsHover(m_inputs.bookmark.id);
}

QRectF BookmarkDockEntry::openDotRect() const
{
    // With the present constants the centre is (20, 45) and the rectangle starts at (18.5, 43.5),
    // 3 points on a side.
    const QPointF centre(tileSide / 2.0, tileSide + openDotCentreBelow);
    return {centre.x() - openDotSide / 2.0, centre.y() - openDotSide / 2.0, double(openDotSide), double(openDotSide)};
}

QColor BookmarkDockEntry::openDotColour() const
{
    if (m_inputs.theme)
        return uikit::toQColor(uikit::roleColor(m_inputs.theme->shell, themes::ThemeRole::iconSecondary));
    return palette().color(QPalette::PlaceholderText);
}

double BookmarkDockEntry::placeholderOpacity() const
{
    return m_placeholderFade ? m_placeholderFade->opacity() : 0;
}

std::vector<BookmarkDockEntry::MenuItem> BookmarkDockEntry::contextMenuItems() const
{
    // Each command checks its action again when it runs: it may have become unavailable.
    const auto item = [](const QString& title, const window::FrameNavigationAction& action) {
        // The item holds a copy of the action, so an open menu keeps working after setInputs()
        // replaces m_inputs. The test against the live models is in the callbacks that
        // BookmarksDock builds, which check their gate when they run.
        return MenuItem {title, action.isEnabled, false, [action] {
                             if (action.isEnabled && action.perform)
                                 action.perform();
                         }};
    };
    std::vector<MenuItem> items;
    for (const auto direction : {BookmarkMoveDirection::earlier, BookmarkMoveDirection::later}) {
        if (direction == BookmarkMoveDirection::later)
            items.push_back(item(laterTitle, m_inputs.actions.later));
        else
            items.push_back(item(earlierTitle, m_inputs.actions.earlier));
    }
    // The separator has no title and an empty function. Calling that function would throw, so each
    // user of the list tests `separator` first.
    items.push_back({{}, false, true, {}});
    items.push_back(item(removeTitle, m_inputs.actions.remove));
    return items;
}

QMenu* BookmarkDockEntry::makeContextMenu(QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    for (const auto& item : contextMenuItems()) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.title);
        action->setEnabled(item.enabled);
        // The function is copied into the connection because the item list is a temporary that
        // ends with the loop. With the menu as context, the connection ends when the menu does.
        QObject::connect(action, &QAction::triggered, menu, item.run);
    }
    return menu;
}

QStringList BookmarkDockEntry::accessibilityActionNames() const
{
    QStringList names;
    for (const auto& item : contextMenuItems())
        if (!item.separator && item.enabled)
            names << item.title;
    return names << uikit::RiderAccessibilityAction::names(m_tile);
}

void BookmarkDockEntry::performAccessibilityAction(const QString& name)
{
    // Actions that ride on the tile are asked first. Otherwise the title picks the command; a
    // disabled one still matches but its function does nothing, and an unknown name falls through
    // without effect.
    if (uikit::RiderAccessibilityAction::perform(m_tile, name))
        return;
    for (const auto& item : contextMenuItems())
        if (!item.separator && item.title == name)
            return item.run();
}

void BookmarkDockEntry::restoreFocus()
{
    // The dock is not shown in focus mode, so a tile there could not take the keyboard itself; the
    // edge bar is asked instead.
    if (m_models.focusMode())
        m_models.requestEdgeBarFocus(m_inputs.bookmark.id);
    else
        m_tile->setFocus(Qt::OtherFocusReason);
}

void BookmarkDockEntry::refresh()
{
    // Each evaluation subscribes to exactly what it read.
    m_observations.clear();
    // Model reads that should wake the tile belong between this scope and the loop below, because
    // accessed() is walked once, before the rest of the function runs.
    library::ObservationScope scope;
    const auto icon = m_models.bookmarkIcon(m_inputs.bookmark);
    const bool allowed = interactionAllowed();
    const bool focusMode = m_models.focusMode();
    // The refresh is queued, not run inside the callback: refresh() clears m_observations and
    // would drop the very subscription that is calling it. A queued call is also discarded by Qt
    // if the entry is destroyed first.
    for (const auto* property : scope.accessed())
        m_observations.push_back(property->subscribe([this, alive = std::weak_ptr<bool>(m_alive)] {
            if (const auto live = alive.lock(); live && *live)
                QMetaObject::invokeMethod(
                    this, [this] { refresh(); }, Qt::QueuedConnection);
        }));
    // Directly connected slots see the new inputs here, but the button still has its previous
    // configuration.
    emit evaluated();

    uikit::ChromeButton::Configuration c;
    c.title = QString::fromStdString(m_inputs.bookmark.title);
    c.identifier = identifier(m_inputs.bookmark.id);
    c.variant = uikit::ChromeButtonVariant::artwork;
    c.size = uikit::ChromeButtonSize::extraLarge;
    c.artworkHoverEnabled = allowed;
    c.showsHelp = false;
    c.tooltipEnabled = true;
    c.accessibilityStatus = openStatus();
    // On the board overview activation takes the keyboard first; in focus mode it does not.
    c.focusOnActivation = !focusMode;
    // The callback is looked up at the moment of the click, so it is the one from the latest
    // inputs.
    c.action = [this] {
        if (m_inputs.activate)
            m_inputs.activate();
    };
    m_tile->setConfiguration(std::move(c));
    // A press takes no focus: a focused tile is scrolled into view, which would move it from under
    // the release. Activation gives the focus instead.
    if (m_tile->focusPolicy() != Qt::NoFocus)
        m_tile->setFocusPolicy(Qt::TabFocus);
    m_artwork->setSource(icon);
    m_artwork->setTheme(m_inputs.theme);
    // TileLabel paints the artwork by rendering it, so a changed source or theme shows once the
    // label itself repaints.
    m_label->update();
    // Never animated: the artwork vanishes and returns at once.
    m_label->setVisible(!artworkHidden());
    m_arrival->setTheme(m_inputs.theme);
    m_arrival->setReduced(m_inputs.reduceMotion);
    m_arrival->setRequest(m_inputs.arrival);
    showPlaceholder(m_inputs.isDragging);
    update();
    // Before the first show, and while hidden, both steps are left to showEvent().
    if (m_shown) {
        refreshCommandContext(false);
        requestFocusIfWanted(false);
    }
    // A finished load calls refresh() and so comes back here; the address remembered in
    // m_faviconAddress keeps that from becoming a loop.
    loadFavicon();
}

// Moves the placeholder towards fully shown or fully hidden, with at most one fade at a time. If a
// drag ends while the opacity is 0.4, the running fade is replaced by one from 0.4 to 0, so
// nothing jumps.
void BookmarkDockEntry::showPlaceholder(bool shown)
{
    // A placeholder that is still fading out is used again instead of a second one being built
    // over it.
    if (shown && !m_placeholder) {
        uikit::ChromeButton::Configuration c;
        c.title = QStringLiteral("Move bookmark");
        c.identifier = QLatin1String(movePlaceholderIdentifier);
        c.variant = uikit::ChromeButtonVariant::ghost;
        c.size = uikit::ChromeButtonSize::extraLarge;
        c.isPresented = true;
        c.artworkHoverEnabled = true;
        c.isPreview = true;
        c.showsHelp = true;
        c.focusOnActivation = true;
        m_placeholder = new uikit::ChromeButton(std::move(c), nullptr, this);
        // The placeholder lies over the tile, and mouse events have to go on reaching the tile
        // beneath it.
        m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_placeholder->setFocusPolicy(Qt::NoFocus);
        m_placeholder->setGeometry(m_tile->geometry());
        m_placeholderFade = new QGraphicsOpacityEffect(m_placeholder);
        m_placeholderFade->setOpacity(0);
        // The placeholder owns the effect from here on, so m_placeholderFade must be cleared
        // whenever the placeholder goes.
        m_placeholder->setGraphicsEffect(m_placeholderFade);
        m_placeholder->show();
    }
    if (!m_placeholder)
        return;
    const double target = shown ? 1 : 0;
    // refresh() calls this on each evaluation; a fade already heading for the same end is left to
    // run instead of starting over.
    if (m_fade && m_fade->endValue().toDouble() == target)
        return;
    if (!m_fade && m_placeholderFade->opacity() == target)
        return;
    // Deleting a running animation emits no finished signal, so the clean-up below does not run
    // for a fade that was replaced.
    delete m_fade;
    m_fade = new QVariantAnimation(this);
    uikit::ChromeMotion::emphasis().apply(*m_fade);
    m_fade->setStartValue(m_placeholderFade->opacity());
    m_fade->setEndValue(target);
    QPointer<QGraphicsOpacityEffect> fade = m_placeholderFade;
    connect(m_fade, &QVariantAnimation::valueChanged, this, [fade](const QVariant& value) {
        if (fade)
            fade->setOpacity(value.toDouble());
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this, target] {
        // The animation is the sender of this signal, so it is deleted later and not inside its
        // own emission.
        m_fade->deleteLater();
        m_fade = nullptr;
        // Gone once faded out.
        if (target == 0 && m_placeholder) {
            m_placeholder->deleteLater();
            m_placeholder = nullptr;
            m_placeholderFade = nullptr;
        }
    });
    // Nothing after this may use m_fade: an animation of zero length finishes inside start(), and
    // the handler above has then already cleared the pointer.
    m_fade->start();
}

// Replaces the actions inside the shared context, so holders of the pointer see the new ones.
// Functions cannot be compared, so availability and reduced motion stand for a change. With both
// equal the earlier actions stay, which works because the dock's callbacks look their bookmark up
// by ID when they run.
void BookmarkDockEntry::refreshCommandContext(bool force)
{
    const CommandInputs current {m_inputs.actions.availability(), m_inputs.reduceMotion};
    if (!force && m_lastCommandInputs == current)
        return;
    m_lastCommandInputs = current;
    m_context->actions = m_inputs.actions;
}

// Acts when the wish changes, not while it lasts. A request that stays in the inputs over many
// refreshes therefore does not pull the keyboard back after the user has moved on.
void BookmarkDockEntry::requestFocusIfWanted(bool force)
{
    const bool wanted = focusWanted();
    if (!force && m_lastFocusWanted == wanted)
        return;
    m_lastFocusWanted = wanted;
    // A newer run cancels the one before it.
    const auto generation = ++m_focusGeneration;
    // The generation was raised before this return, so withdrawing a request also cancels a timer
    // that is still pending.
    if (!wanted)
        return;
    // One yield of the main thread, then the focus, unless withdrawn meanwhile.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != m_focusGeneration || !focusWanted())
            return;
        m_tile->setFocus(Qt::OtherFocusReason);
    });
}

void BookmarkDockEntry::loadFavicon()
{
    const std::string& address = m_inputs.bookmark.savedURL;
    if (address.empty() || m_faviconAddress == address)
        return;
    // Noted before the cache is asked, because an answer runs refresh(), which calls this method
    // again.
    m_faviconAddress = address;
    const auto cache = m_models.favicons().lock();
    if (!cache)
        return;
    std::weak_ptr<bool> alive = m_alive;
    // The address is captured by value; m_inputs may hold another one by the time the answer
    // comes, and the callback has to compare the two.
    cache->prepare({address}, [this, alive, address] {
        const auto live = alive.lock();
        // A late answer for an address the tile no longer shows is dropped.
        if (!live || !*live || m_inputs.bookmark.savedURL != address)
            return;
        refresh();
    });
}

void BookmarkDockEntry::paintEvent(QPaintEvent*)
{
    if (!showsOpenDot())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(openDotColour());
    painter.drawEllipse(openDotRect());
}

void BookmarkDockEntry::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // Forced, because refreshes made while hidden skipped this step. Equal availability would
    // otherwise leave the context with actions from before the entry was hidden.
    refreshCommandContext(true);
    requestFocusIfWanted(true);
}

void BookmarkDockEntry::hideEvent(QHideEvent* event)
{
    // Leaving the view tree cancels a pending focus request.
    ++m_focusGeneration;
    m_lastFocusWanted.reset();
    m_shown = false;
    QWidget::hideEvent(event);
}

void BookmarkDockEntry::changeEvent(QEvent* event)
{
    // focusWanted() depends on the enabled state. Disabling withdraws a pending request, and
    // enabling honours one that is still in the inputs.
    if (event->type() == QEvent::EnabledChange && m_shown)
        requestFocusIfWanted(false);
    QWidget::changeEvent(event);
}

bool BookmarkDockEntry::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tile && event->type() == QEvent::ContextMenu) {
        QMenu* menu = makeContextMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // popup() returns at once, unlike exec(), so the menu has to outlive this call and deletes
        // itself when it closes.
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace plenix::bookmarks

#include "BookmarkDockEntry.moc"
