/*
 * Draws one row of the tab rail and keeps it in step with its inputs and the window's models.
 * Inputs arrive through the constructor or setInputs, and both end in refresh, which reads the
 * models, subscribes to what it read and pushes the result into the button's configuration, the
 * artwork and the mark. A change in a subscribed property queues another refresh. The context menu
 * and the accessibility actions both come from contextMenuItems, which asks the models afresh on
 * every call. Subscriptions, the favicon answer and the Tidy Branch command hold m_alive weakly
 * and do nothing once the destructor has cleared it.
 */
#include "app/frames/rail/FrameNavigationEntry.h"
#include "app/uikit/RiderAccessibilityAction.h"

#include "app/commandbar/UnreadTabs.h"
#include "app/frames/rail/UnreadTabMark.h"
#include "app/library/records/SavedBookmark.h"
#include "app/uikit/AccessibleFactory.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace plenix::frames::rail {
namespace {

using uikit::ChromeContentArtworkSource;

// The label: the artwork centred, the mark over its top-trailing corner moved (+6, −5).
class RowLabel : public QWidget {
public:
    explicit RowLabel(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        // The label covers the button, so without this it would take the clicks and hovers meant
        // for the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    static constexpr int side = 30;
    QSize sizeHint() const override { return {side, side}; }
    // Equal margins on both axes: (30 − 18) / 2 puts the artwork at (6, 6).
    static QPoint artworkOrigin() { return {(side - TabRowArtwork::side) / 2, (side - TabRowArtwork::side) / 2}; }
    static QPoint markOrigin()
    {
        const QPoint artwork = artworkOrigin();
        // With the artwork at (6, 6) this is x = 6 + 18 + 6 less the mark's side, so the mark's
        // right edge meets the label's at 30, and y = 1.
        return {artwork.x() + TabRowArtwork::side - UnreadTabMark::side + 6, artwork.y() - 5};
    }
};

// The fixture kinds of the test sets, drawn as named artwork.
struct FixtureArt {
    const char* name;
    QColor colour;
};
// A name other than the two samples falls through to the roadmap colour, so the painter gets a
// colour for unknown names too.
FixtureArt fixtureArt(const QString& name)
{
    if (name == QLatin1String("chat-sample"))
        return {"chat-sample", QColor(0x3b, 0x82, 0xf6)};
    if (name == QLatin1String("tracker-sample"))
        return {"tracker-sample", QColor(0x10, 0xb9, 0x81)};
    return {"roadmap", QColor(0xf5, 0x9e, 0x0b)};
}

// The row to assistive technology: one button with the tab's title, its state, and its
// named actions; gone while it flies.
QAccessibleInterface* entryAccessibility(const QString& className, QObject* object)
{
    // Qt offers a factory the class names up an object's inheritance chain; null for a foreign
    // name leaves that object to other factories.
    if (className != QLatin1String(FrameNavigationEntry::staticMetaObject.className()))
        return nullptr;
    // The name check above is what makes this cast valid: the object is a row or derives from one.
    auto* row = static_cast<FrameNavigationEntry*>(object);
    // The callbacks ask the row when they run, so the names and the hidden state follow later
    // refreshes. The "flying" property is the one refresh sets.
    return uikit::chromeButtonAccessible(row,
        {
            .actionNames = [row] { return row->accessibilityActionNames(); },
            .performAction = [row](const QString& name) { row->performAccessibilityAction(name); },
            .hidden = [row] { return row->property("flying").toBool(); },
        });
}

void installEntryAccessibility()
{
    uikit::installAccessibleFactory(entryAccessibility);
}

QString fromUtf8(std::string_view value)
{
    // The length is passed because a string_view need not end in a zero byte.
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

} // namespace

TabRowArtwork::TabRowArtwork(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    // Clicks on the picture have to reach the button underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// An equal source returns early, so a refresh that changes nothing causes no repaint.
void TabRowArtwork::setSource(ChromeContentArtworkSource source)
{
    if (source == m_source)
        return;
    m_source = std::move(source);
    update();
}

void TabRowArtwork::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // For a side of 18 the box runs from 0.5 to 17.5, which leaves half a pixel on each side for
    // the antialiased edge.
    const QRectF box(0.5, 0.5, side - 1, side - 1);
    // Taken from the palette at paint time, so the outlined pictures follow the widget's current
    // text colour.
    const QColor ink = palette().color(QPalette::WindowText);
    std::visit(
        [&](const auto& value) {
        using Case = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Case, ChromeContentArtworkSource::Site>) {
            // The image is stretched to fill the box; one that is not square loses its
            // proportions.
            painter.drawImage(box, value.image);
        } else if constexpr (std::is_same_v<Case, ChromeContentArtworkSource::Favicon>) {
            // A named favicon is a plain disc in its fixture colour, while a named cover below is
            // a rounded square.
            const FixtureArt art = fixtureArt(value.name);
            painter.setPen(Qt::NoPen);
            painter.setBrush(art.colour);
            painter.drawEllipse(box);
        } else if constexpr (std::is_same_v<Case, ChromeContentArtworkSource::Cover>) {
            const FixtureArt art = fixtureArt(value.name);
            painter.setPen(Qt::NoPen);
            painter.setBrush(art.colour);
            painter.drawRoundedRect(box, 3, 3);
        } else if constexpr (std::is_same_v<Case, ChromeContentArtworkSource::Image>) {
            // A picture: a frame with a hill and a sun.
            painter.setPen(QPen(ink, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(1, 2, -1, -2), 2, 2);
            QPainterPath hill;
            // With a side of 18 the path runs (3, 13), (8, 8), (15, 13). It is left open and
            // unfilled, so just the two slopes appear; the sun is a filled dot at (12, 6.5).
            hill.moveTo(3, side - 5);
            hill.lineTo(8, 8);
            hill.lineTo(side - 3, side - 5);
            painter.drawPath(hill);
            painter.setBrush(ink);
            painter.drawEllipse(QPointF(side - 6, 6.5), 1.5, 1.5);
        } else {
            // Whatever kind is not handled above, the unavailable one included, shows as an empty
            // dashed frame.
            QPen pen(ink, 1.5, Qt::DashLine);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
        }
        },
        m_source.value);
}

// The models are kept by reference and must outlive the row. The children are made before the
// first refresh because refresh writes to both of them.
FrameNavigationEntry::FrameNavigationEntry(FrameNavigationEntryInputs inputs, TabRowModels& models, QWidget* parent)
    : uikit::ChromeButton(Configuration {}, new RowLabel, parent)
    , m_inputs(std::move(inputs))
    , m_models(models)
{
    installEntryAccessibility();
    m_labelBox = label();
    // Artwork and mark are children of the label box, so refresh can hide the two together while
    // the tab is dragged.
    m_artwork = new TabRowArtwork(m_labelBox);
    m_artwork->move(RowLabel::artworkOrigin());
    m_mark = new UnreadTabMark(false, themes::ThemeRole::background, m_labelBox);
    m_mark->move(RowLabel::markOrigin());
    connect(this, &uikit::ChromeButton::focusChanged, this, [this](bool focused) {
        // A repeated signal with the same state is dropped, so reveal runs once for each gain of
        // focus and not again while the row keeps it.
        if (focused == m_focused)
            return;
        m_focused = focused;
        if (focused && !m_inputs.isPreview && m_inputs.reveal)
            m_inputs.reveal();
    });
    refresh();
}

// Clears m_alive first, so callbacks still held elsewhere find the row gone. Focus is then handed
// on just for a focused row that is still visible: one hidden earlier has already done so in
// hideEvent, and the visibility test prevents a second call.
FrameNavigationEntry::~FrameNavigationEntry()
{
    *m_alive = false;
    // A row the list deletes while it holds focus disappears without a hide event of its own.
    if (m_focused && isVisible() && !m_models.focusMode() && m_inputs.focusAfterRemoval)
        m_inputs.focusAfterRemoval();
}

void FrameNavigationEntry::setInputs(FrameNavigationEntryInputs inputs)
{
    // Compared before the move below, which overwrites the old address.
    const bool addressChanged = inputs.entry.webpageURL != m_inputs.entry.webpageURL;
    m_inputs = std::move(inputs);
    // Forgetting the asked address matters when a tab goes from address A to none and back to A:
    // loadFavicon would otherwise see A as already asked and skip it.
    if (addressChanged)
        m_faviconAddress.reset();
    refresh();
}

// Joins the prefix, the plenix text and the tab's raw value with a dot between the last two, as in
// "frame.select.P.T" for plenix P and tab T.
QString FrameNavigationEntry::identifier(const Identity<PlenixTag>& plenix, const ID& tab)
{
    return QLatin1String(rowIdentifierPrefix) + QString::fromStdString(plenix.text()) + QLatin1Char('.')
        + QString::fromStdString(tab.rawValue);
}

bool FrameNavigationEntry::isSelected() const
{
    return m_inputs.selection.selects(m_inputs.entry.id);
}

// A tab without a saved ID, or a window without a library or unread record, counts as read.
bool FrameNavigationEntry::isUnread() const
{
    if (!m_inputs.entry.savedID || !m_models.hasLibrary())
        return false;
    const auto* unread = m_models.unread();
    return unread && (*unread)[*m_inputs.entry.savedID];
}

// Picks the picture in a fixed order: the image kind first, then a favicon from the models for a
// saved tab, then the stand-alone picture of the entry's kind. A kind with no picture gives the
// unavailable frame.
ChromeContentArtworkSource FrameNavigationEntry::tabIcon() const
{
    const auto& entry = m_inputs.entry;
    // Tested before the favicon lookup, so an image tab keeps its picture even where the models
    // have a favicon for its address.
    if (std::holds_alternative<library::FrameNavigationArtworkKind::Image>(entry.artwork.value))
        return ChromeContentArtworkSource::image();
    if (entry.savedID)
        if (auto favicon = m_models.tabFavicon(*entry.savedID, entry.webpageURL))
            return *favicon;
    return std::visit(
        [](const auto& kind) -> ChromeContentArtworkSource {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, library::FrameNavigationArtworkKind::ChatSample>)
                return {ChromeContentArtworkSource::Favicon {QStringLiteral("chat-sample")}};
            else if constexpr (std::is_same_v<Kind, library::FrameNavigationArtworkKind::TrackerSample>)
                return {ChromeContentArtworkSource::Favicon {QStringLiteral("tracker-sample")}};
            else if constexpr (std::is_same_v<Kind, library::FrameNavigationArtworkKind::Roadmap>)
                return {ChromeContentArtworkSource::Cover {QStringLiteral("roadmap")}};
            else
                return ChromeContentArtworkSource::unavailable();
        },
        entry.artwork.value);
}

// A preview row is never usable, whatever its enabled state; the menu, dragging and archiving all
// depend on this.
bool FrameNavigationEntry::usable() const
{
    return !m_inputs.isPreview && uikit::isEnabled(this);
}

// Returns a command holding either a reason why it is disabled or a function to run, not both. The
// tests run from general to specific and the first that fails gives the reason.
window::TidyBranchCommand FrameNavigationEntry::tidyBranch() const
{
    const bool available = m_models.allowsBranchEditing() && usable();
    const auto& saved = m_inputs.entry.savedID;
    window::TidyBranchCommand command;
    std::optional<FrameTarget> target;
    if (!available)
        command.disabledReason = std::string(window::tidyReason::returnToPlenix);
    else if (!saved || !m_models.hasLibrary() || !(target = m_models.target(*saved)))
        command.disabledReason = std::string(window::tidyReason::selectOne);
    else if (!m_models.hasBranch(*saved))
        command.disabledReason = std::string(window::tidyReason::noDescendants);
    if (command.disabledReason)
        return command;
    // Checked again when it runs: the tab may have lost its frame or branch meanwhile.
    std::weak_ptr<bool> alive = m_alive;
    // The models are captured as a plain pointer, and the function touches it only after the alive
    // check, so it is not used once the row is gone.
    TabRowModels* models = &m_models;
    const Identity<FrameTag> root = *saved;
    const FrameTarget found = *target;
    // The target must equal the one found when the command was made, not merely exist. If the tab
    // has come to another target while the menu was open, nothing is tidied.
    command.perform = [alive, models, root, found] {
        const auto live = alive.lock();
        if (!live || !*live || !models->hasLibrary() || models->target(root) != found || !models->hasBranch(root))
            return;
        models->tidyBranch(root, found);
    };
    return command;
}

// A read tab gives no status of its own; an unread one states its selection along with the unread
// mark.
std::optional<QString> FrameNavigationEntry::accessibilityStatus() const
{
    if (!isUnread())
        return std::nullopt;
    return isSelected() ? QStringLiteral("Selected, Unread") : QStringLiteral("Not selected, Unread");
}

// Outside focus mode, a click moves focus to the row when the tab lacks a saved ID or an address;
// having both turns this off.
bool FrameNavigationEntry::focusOnActivation() const
{
    return !m_models.focusMode() && (!m_inputs.entry.savedID || !m_inputs.entry.webpageURL);
}

// Dragging needs an address that SavedBookmark accepts, since the row is dragged as a bookmark.
bool FrameNavigationEntry::hasDragSource() const
{
    return !m_models.focusMode() && usable() && m_inputs.entry.webpageURL
        && library::SavedBookmark::accepts(*m_inputs.entry.webpageURL);
}

// No preview opens from a preview row, while this tab is flying, or during any drag in the window.
bool FrameNavigationEntry::previewEnabled() const
{
    return !m_inputs.isPreview && !m_models.isFlying(additionSource()) && !m_models.dragActive();
}

// The title doubles as a key: the accessibility code below recognises the archive action by
// comparing names with it.
QString FrameNavigationEntry::archiveTitle() const
{
    return m_models.isPrivate() ? QStringLiteral("Close Tab") : QStringLiteral("Archive Tab");
}

// Builds the items in display order from the current state. Go to Source is left out when it
// cannot run, while the other actions stay listed and are disabled instead.
std::vector<FrameNavigationEntry::MenuItem> FrameNavigationEntry::contextMenuItems() const
{
    std::vector<MenuItem> items;
    const auto& saved = m_inputs.entry.savedID;
    if (usable() && saved && m_models.hasLibrary() && m_models.hasTabSource(*saved)) {
        TabRowModels* models = &m_models;
        const Identity<FrameTag> frame = *saved;
        items.push_back(
            {QStringLiteral("Go to Source"), true, {}, false, [models, frame] { models->goToSource(frame); }});
    }
    const auto tidy = tidyBranch();
    // A disabled command has no function, so the item's run stays empty and makeContextMenu
    // connects nothing to it.
    items.push_back({QStringLiteral("Tidy Branch"), tidy.enabled(),
        tidy.disabledReason ? fromUtf8(*tidy.disabledReason) : QString(), false, tidy.perform});
    items.push_back({{}, false, {}, true, {}});
    // Copied into the item, so an open menu still runs the action it was built with even if
    // setInputs replaces the row's inputs meanwhile.
    const auto bookmark = m_inputs.bookmark;
    items.push_back(
        {m_models.isPrivate() ? QStringLiteral("Bookmark for This Window") : QStringLiteral("Bookmark Page"),
            bookmark.isEnabled, {}, false, [bookmark] {
                if (bookmark.isEnabled && bookmark.perform)
                    bookmark.perform();
            }});
    const auto archive = m_inputs.archive;
    // Read once for both the item's enabled state and its function, so the two cannot disagree.
    const bool canArchive = usable();
    items.push_back({archiveTitle(), canArchive, {}, false, [archive, canArchive] {
                         if (canArchive && archive)
                             archive();
                     }});
    return items;
}

QMenu* FrameNavigationEntry::makeContextMenu(QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    // QMenu shows no action tooltips by default, and the disabled reasons are given as tooltips.
    menu->setToolTipsVisible(true);
    for (const auto& item : contextMenuItems()) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.title);
        action->setEnabled(item.enabled);
        if (!item.help.isEmpty())
            action->setToolTip(item.help);
        // The menu is the connection's context, so the function is disconnected when the menu is
        // destroyed.
        if (item.run)
            QObject::connect(action, &QAction::triggered, menu, item.run);
    }
    return menu;
}

// The archive title comes first, usable or not, then the runnable menu items, then the names from
// RiderAccessibilityAction. A usable private row with no source, no branch and an enabled bookmark
// gives "Close Tab", "Bookmark for This Window" and then those names.
QStringList FrameNavigationEntry::accessibilityActionNames() const
{
    QStringList names {archiveTitle()};
    for (const auto& item : contextMenuItems()) {
        if (item.title == QLatin1String("Go to Source"))
            names << item.title;
        else if (item.title == QLatin1String("Tidy Branch") && item.enabled)
            names << item.title;
        else if (!item.separator && item.enabled && item.title != archiveTitle()
            && item.title != QLatin1String("Tidy Branch"))
            names << item.title;
    }
    return names << uikit::RiderAccessibilityAction::names(this);
}

void FrameNavigationEntry::performAccessibilityAction(const QString& name)
{
    // Rider actions are tried first; a name handled there goes no further.
    if (uikit::RiderAccessibilityAction::perform(this, name))
        return;
    // Archiving is offered even on an unusable row, so usability is checked here, and the name is
    // used up either way.
    if (name == archiveTitle()) {
        if (usable() && m_inputs.archive)
            m_inputs.archive();
        return;
    }
    if (!accessibilityActionNames().contains(name))
        return;
    // The items are built anew, so an action that became disabled since its name was offered does
    // not run.
    for (const auto& item : contextMenuItems())
        if (item.title == name && item.enabled && item.run)
            return item.run();
}

bool FrameNavigationEntry::event(QEvent* event)
{
    // Before the focus chain takes it: Tab hands focus to the tab's sharing control.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Just the bare key counts: with Shift or another modifier the event goes to the base
        // class and the normal focus order.
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier && !m_inputs.isPreview
            && m_inputs.entry.savedID && m_models.hasLibrary()) {
            // Without a target that is being shared there is no sharing control to move to, and
            // Tab keeps its usual meaning.
            if (const auto target = m_models.target(*m_inputs.entry.savedID); target && m_models.sharing(*target)) {
                m_models.requestFocusRail(FocusTabControl::sharing(m_inputs.entry.id));
                event->accept();
                return true;
            }
        }
    }
    return uikit::ChromeButton::event(event);
}

void FrameNavigationEntry::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup returns at once, unlike exec, so the menu must delete itself on closing or each right
    // click would leave one behind as a child of the row.
    menu->popup(event->globalPos());
    event->accept();
}

// Covers a focused row that is hidden before it is deleted; the destructor covers one deleted
// while visible.
void FrameNavigationEntry::hideEvent(QHideEvent* event)
{
    if (m_focused && !m_models.focusMode() && m_inputs.focusAfterRemoval)
        m_inputs.focusAfterRemoval();
    uikit::ChromeButton::hideEvent(event);
}

void FrameNavigationEntry::loadFavicon()
{
    const auto& address = m_inputs.entry.webpageURL;
    if (!address || !m_models.hasLibrary() || address == m_faviconAddress)
        return;
    // Recorded before asking, because the answer calls refresh and refresh calls this again:
    // without the record that would ask the cache endlessly.
    m_faviconAddress = address;
    const auto cache = m_models.favicons().lock();
    if (!cache)
        return;
    std::weak_ptr<bool> alive = m_alive;
    // A copy, since m_inputs may hold another address by the time the answer comes.
    const std::string asked = *address;
    cache->prepare({asked}, [this, alive, asked] {
        const auto live = alive.lock();
        // A late answer for an address the row no longer shows is dropped.
        if (!live || !*live || m_inputs.entry.webpageURL != asked)
            return;
        refresh();
    });
}

void FrameNavigationEntry::refresh()
{
    // Each evaluation subscribes to exactly what it read.
    m_observations.clear();
    // Counts evaluations for the evaluations accessor; nothing in the row depends on it.
    ++m_evaluations;
    // The model reads between here and the loop below are the ones subscribed to. A value that
    // should wake the row when it changes has to be read in that stretch.
    library::ObservationScope scope;
    const bool unread = isUnread();
    const bool selected = isSelected();
    const auto icon = tabIcon();
    const auto status = accessibilityStatus();
    const bool flying = m_models.isFlying(additionSource());
    const bool dragged = m_models.isDragged(additionSource());
    for (const auto* property : scope.accessed())
        m_observations.push_back(property->subscribe([this, alive = std::weak_ptr<bool>(m_alive)] {
            if (const auto live = alive.lock(); live && *live)
                QMetaObject::invokeMethod(
                    this, [this] { refresh(); }, Qt::QueuedConnection);
        }));
    // Directly connected listeners run here, before the new configuration, artwork and mark are
    // applied below.
    emit evaluated();

    Configuration c;
    c.title = QString::fromStdString(m_inputs.entry.title);
    c.identifier = identifier(m_inputs.plenix, m_inputs.entry.id);
    c.variant = uikit::ChromeButtonVariant::ghost;
    c.size = uikit::ChromeButtonSize::large;
    c.artworkHoverEnabled = true;
    c.isSelected = selected;
    c.isPreview = m_inputs.isPreview;
    c.showsHelp = false;
    c.tooltipEnabled = true;
    c.accessibilityStatus = status;
    c.focusOnActivation = focusOnActivation();
    // Reads m_inputs at the click, so the newest select runs without the action being rebuilt. The
    // open preview is dismissed before the selection changes.
    c.action = [this] {
        if (m_inputs.isPreview)
            return;
        m_models.dismissPreview();
        if (m_inputs.select)
            m_inputs.select();
    };
    setConfiguration(std::move(c));
    m_artwork->setSource(icon);
    m_mark->setUnread(unread);
    // A dragged tab's artwork and a flying tab's row go at once, without a fade.
    m_labelBox->setVisible(!dragged);
    // Stored as a property for the accessibility callback, which hides the row from assistive
    // technology while this is true.
    setProperty("flying", flying);
    // Zero opacity instead of hiding: the row keeps its slot, and no hide event arrives to hand
    // the focus on.
    if (flying && !graphicsEffect()) {
        auto* hidden = new QGraphicsOpacityEffect(this);
        hidden->setOpacity(0);
        setGraphicsEffect(hidden);
    } else if (!flying && graphicsEffect()) {
        // Passing null deletes the installed effect, so a later flight creates a fresh one.
        setGraphicsEffect(nullptr);
    }
    // Comes after the row is drawn with what is known now; a later answer brings another refresh.
    loadFavicon();
}

} // namespace plenix::frames::rail
