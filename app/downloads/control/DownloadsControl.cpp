/*
 * Decides when the downloads button is on screen, moves it together with its panel, and carries
 * out the panel's requests. Observed changes in the presentation and the shelf run showOrHide(),
 * which animates m_shown between 0 and 1; each step of that animation runs arrange(), which
 * positions the button and popover and publishes their bounds. The phase drives the rest:
 * setOpen() switches the folder listing and result navigation, and phaseChanged() moves the focus
 * one event loop turn later. Nothing is shown or arranged until place() has been called once.
 */
#include "app/downloads/control/DownloadsControl.h"

#include "app/downloads/control/DownloadFileFlight.h"
#include "app/downloads/control/DownloadsButton.h"
#include "app/downloads/panel/DownloadShelf.h"
#include "app/frames/zoom/WebFrameSurface.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/UtilityPopover.h"
#include "app/uikit/ViewEnvironment.h"

#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace plenix::downloads {

using Phase = DownloadsPresentation::Phase;

DownloadsControl::DownloadsControl(DownloadsPresentation& presentation, DownloadShelf* shelf,
    themes::ResolvedTheme theme, bool reduced, Callbacks callbacks, QWidget* content)
    : QObject(content)
    , m_presentation(presentation)
    , m_shelf(shelf)
    , m_theme(std::move(theme))
    , m_reduced(reduced)
    , m_callbacks(std::move(callbacks))
    , m_content(content)
{
    // The popover calls this to build its contents, so theme, reduced motion and window height are
    // read from the members at that moment, not as they were at construction. Later changes reach
    // existing contents through contents().
    m_popover = new uikit::UtilityPopover(
        [this](QWidget* parent) -> QWidget* {
            DownloadsPanelContents::Callbacks panel;
            panel.openFile = m_callbacks.openFile;
            panel.reveal = m_callbacks.reveal;
            panel.chooseFolder = [this] { chooseFolder(); };
            panel.announce = m_callbacks.announce;
            panel.voiceOver = m_callbacks.voiceOver;
            auto* contents =
                new DownloadsPanelContents(m_presentation, m_shelf, m_theme, m_reduced, std::move(panel), parent);
            contents->setWindowHeight(m_layout.windowHeight);
            // Queued, so arrange() runs after the contents have finished the change they report
            // and not in the middle of it.
            connect(contents, &DownloadsPanelContents::contentChanged, this, &DownloadsControl::arrange,
                Qt::QueuedConnection);
            return contents;
        },
        content);
    m_popover->setObjectName(QStringLiteral("downloads.popover"));
    m_button = new DownloadsButton(m_presentation, m_shelf, m_theme, m_reduced, content);
    // Qt runs the filter installed last first, so this one sees a key press before the filter
    // DownloadsButton installed on the same widget.
    m_button->button()->installEventFilter(this);
    m_button->button()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_button->button(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Built at the first request and reused afterwards.
        if (!m_menu) {
            m_menu = new QMenu(m_button->button());
            m_menu->setObjectName(QStringLiteral("downloads.menu"));
            m_menu->addAction(QStringLiteral("Choose folder…"), this, [this] { chooseFolder(); });
        }
        m_menu->popup(m_button->button()->mapToGlobal(at));
    });
    // The button and its card are separate widgets and a graphics effect serves only one widget,
    // so each gets its own. Both stay disabled except during a fade, which spares the detour
    // through an offscreen image.
    m_buttonFade = new QGraphicsOpacityEffect(m_button);
    m_buttonFade->setOpacity(1);
    m_buttonFade->setEnabled(false);
    m_button->setGraphicsEffect(m_buttonFade);
    m_surfaceFade = new QGraphicsOpacityEffect(m_button->surface());
    m_surfaceFade->setOpacity(1);
    m_surfaceFade->setEnabled(false);
    m_button->surface()->setGraphicsEffect(m_surfaceFade);
    // Hidden until the first place(), although m_mounted already starts as true.
    m_button->setButtonVisible(false);

    m_flight = new DownloadFileFlight(content);
    m_flight->setTheme(m_theme);
    m_flight->setReduced(m_reduced);
    m_flight->setShelf(m_shelf);

    const auto changed = [this] { showOrHide(); };
    // The open state is applied before the focus and visibility steps, so whatever they arrange
    // already sees the new m_open. A move between two phases that are both not open skips
    // setOpen() and leaves the contents as they are.
    m_observations.push_back(m_presentation.phase.subscribe([this] {
        const bool open = m_presentation.phase.peek() == Phase::open;
        if (open != m_open)
            setOpen(open);
        phaseChanged();
        showOrHide();
    }));
    m_observations.push_back(m_presentation.hovering.subscribe(changed));
    m_observations.push_back(m_presentation.buttonFocused.subscribe(changed));
    m_observations.push_back(m_presentation.accessibilityFocused.subscribe(changed));
    if (m_shelf) {
        m_observations.push_back(m_shelf->activeCount.subscribe(changed));
        m_observations.push_back(m_shelf->receipt.subscribe(changed));
        m_observations.push_back(m_shelf->showingCompletion.subscribe(changed));
    }
}

DownloadsControl::~DownloadsControl()
{
    // The presentation outlives the control: what it tells from here on reaches nobody.
    m_observations.clear();
    m_presentation.navigateResult = nullptr;
    // The shelf is not touched: it may already be gone with its window model.
    if (m_motion)
        m_motion->stop();
    // Each of these pointers is null if its object is already gone, and deleting null does
    // nothing.
    delete m_chooser.data();
    delete m_popover.data();
    delete m_button.data();
    delete m_flight.data();
    // With the widgets gone nothing would clear these flags any more, so the presentation is put
    // back to its resting state here.
    m_presentation.hovering.set(false);
    m_presentation.buttonFocused.set(false);
    m_presentation.accessibilityFocused.set(false);
    m_presentation.phase.set(Phase::closed);
}

DownloadsButton* DownloadsControl::button() const
{
    return m_button;
}
uikit::UtilityPopover* DownloadsControl::popover() const
{
    return m_popover;
}
DownloadFileFlight* DownloadsControl::flight() const
{
    return m_flight;
}
QFileDialog* DownloadsControl::folderChooser() const
{
    return m_chooser;
}
QMenu* DownloadsControl::contextMenu() const
{
    return m_menu;
}
QVariantAnimation* DownloadsControl::motion() const
{
    return m_motion;
}

DownloadsPanelContents* DownloadsControl::contents() const
{
    // Null when the popover is gone or holds no contents at the moment, so callers have to test
    // the result.
    return m_popover ? qobject_cast<DownloadsPanelContents*>(m_popover->content()) : nullptr;
}

void DownloadsControl::setTheme(const themes::ResolvedTheme& theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    m_button->setTheme(theme);
    m_flight->setTheme(theme);
    if (auto* shown = contents())
        shown->setTheme(theme);
    // The popover gets the new theme through the setState() call in arrange().
    arrange();
}

void DownloadsControl::setReduced(bool reduced)
{
    if (m_reduced == reduced)
        return;
    m_reduced = reduced;
    m_button->setReduced(reduced);
    m_flight->setReduced(reduced);
    if (auto* shown = contents())
        shown->setReduced(reduced);
    retireReceipt();
    // Both the offset and the opacity depend on m_reduced, so a control halfway through a
    // transition has to switch from slide to fade at once.
    arrange();
}

void DownloadsControl::place(QSize window, bool onPlenix, bool tabsVisible)
{
    const bool first = !m_placed;
    // The first placing is not a change, since no earlier layout exists. A different tabsVisible
    // alone does not count either: it affects visibility but is not part of m_layout.
    const bool changed = m_placed
        && (window.width() != m_layout.windowWidth || window.height() != m_layout.windowHeight
            || onPlenix != m_layout.onPlenix);
    m_placed = true;
    m_layout.windowWidth = window.width();
    m_layout.windowHeight = window.height();
    m_layout.onPlenix = onPlenix;
    m_tabsVisible = tabsVisible;
    // The flight's start and end points are stale.
    if (changed)
        retireReceipt();
    if (auto* shown = contents())
        shown->setWindowHeight(window.height());
    m_flight->setGeometry(QRect(QPoint(0, 0), window));
    // Sets m_visible to the opposite of what is wanted, so the early return in showOrHide() cannot
    // apply and the first placing always runs a transition. When the control is to be shown,
    // m_shown is already 1 and the animation goes from 1 to 1.
    if (first)
        m_visible = !m_presentation.isVisible(onPlenix, tabsVisible, m_shelf && m_shelf->holdsReceiver());
    showOrHide();
    // showOrHide() returns without arranging when the visibility stays the same, so a mere change
    // of size depends on this call.
    arrange();
}

void DownloadsControl::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    m_button->setEnabled(enabled);
    m_popover->setEnabled(enabled);
    // The command bar or the switcher taking over closes the panel without handing focus back.
    if (!enabled && m_presentation.phase.peek() != Phase::closed)
        m_presentation.phase.set(Phase::closed);
}

void DownloadsControl::windowChanged()
{
    retireReceipt();
}

void DownloadsControl::becameKey()
{
    if (m_shelf)
        m_shelf->folder().refresh();
}

// The distance shrinks as m_shown grows: with a hidden offset of -60, for instance, an m_shown of
// 0.25 gives -45 and 1 gives 0. Reduced motion keeps the control in its place, because arrange()
// fades it instead.
double DownloadsControl::offset() const
{
    return m_reduced ? 0 : (1 - m_shown) * m_layout.hiddenOffset();
}

void DownloadsControl::showOrHide()
{
    if (!m_placed)
        return;
    const bool visible =
        m_presentation.isVisible(m_layout.onPlenix, m_tabsVisible, m_shelf && m_shelf->holdsReceiver());
    if (m_shelf)
        m_shelf->mounted = visible;
    // Updated before the early return below, because the button's centre can move with the window
    // while the visibility stays the same.
    m_flight->setTarget(visible ? std::optional(m_layout.button().center()) : std::nullopt);
    // Without a visible button the receipt has nowhere to land, so a pending one is retired.
    if (!visible && m_shelf)
        if (const auto& item = m_shelf->receiptItem())
            m_shelf->retireReceipt(item);
    if (visible == m_visible)
        return;
    m_visible = visible;
    // Each change takes a token: only the last hide's end unmounts.
    const std::int64_t token = ++m_transition;
    // Mounting happens at the start of a show but unmounting only at the end of a hide, so the
    // button stays on screen while it moves out.
    if (visible)
        m_mounted = true;
    m_button->setButtonVisible(m_mounted);
    m_button->setAttribute(Qt::WA_TransparentForMouseEvents, !m_mounted);
    if (m_motion)
        m_motion->stop();
    auto* motion = new QVariantAnimation(this);
    m_motion = motion;
    // Starting from the current value lets a reversal continue from where it is: a hide
    // interrupted at 0.4 turns into a show from 0.4 to 1, without a jump.
    motion->setStartValue(m_shown);
    motion->setEndValue(visible ? 1.0 : 0.0);
    if (m_reduced)
        uikit::ChromeMotion::emphasis().apply(*motion);
    else
        uikit::ChromeMotion::camera().apply(*motion);
    connect(motion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toDouble();
        arrange();
    });
    connect(motion, &QVariantAnimation::finished, this, [this, motion, token, visible] {
        m_shown = visible ? 1 : 0;
        motion->deleteLater();
        // If a hide took token 5 and a show has since taken 6, the two differ and the button stays
        // mounted.
        if (!visible && m_transition == token) {
            m_mounted = false;
            m_button->setButtonVisible(false);
        }
        arrange();
    });
    motion->start();
    arrange();
}

void DownloadsControl::arrange()
{
    // The guarded button pointer can be null once the content has deleted its children.
    if (!m_placed || !m_button)
        return;
    const double dx = offset();
    const QRectF button = m_layout.button().translated(dx, 0);
    m_button->placeSquare(button.toRect());
    // Faded in place under reduced motion; slid otherwise.
    const bool fading = m_reduced && m_shown < 1;
    m_buttonFade->setEnabled(fading);
    m_surfaceFade->setEnabled(fading);
    m_buttonFade->setOpacity(m_reduced ? m_shown : 1);
    m_surfaceFade->setOpacity(m_reduced ? m_shown : 1);
    // In the content's coordinates, where outside presses are tested.
    m_presentation.bounds.button = m_mounted ? button : QRectF();

    const uikit::UtilityPopoverLayout layout = m_layout.popover();
    // The state is set before panelFrame() is read, so the position is worked out from the panel
    // as it is now.
    m_popover->setState(m_open, m_reduced, layout, m_theme);
    const QMarginsF extent = uikit::ChromeFloatingSurface::shadowExtent();
    const QRectF panel = m_popover->panelFrame();
    const double top = button.top() - DownloadsReceiverLayout::spacing - panel.height();
    // The popover widget is larger than its panel because of the shadow, so the margin is
    // subtracted to put the panel itself at the target. With the button's top at 700, a spacing of
    // 10 and a panel 300 high, top is 390; if the panel begins 20 below the widget's top, the
    // widget moves to 370.
    m_popover->move(int(std::lround(layout.leading() + dx - extent.left())), int(std::lround(top - panel.top())));
    m_presentation.bounds.panel = m_open ? QRectF(QPointF(layout.leading() + dx, top), panel.size()) : QRectF();
    if (m_mounted) {
        // The last one raised is on top: the panel covers the button, and a flying tile passes
        // over both.
        m_button->raise();
        m_popover->raise();
        m_flight->raise();
    }
    emit placed();
}

void DownloadsControl::setOpen(bool open)
{
    m_open = open;
    // The listing reads only while the panel shows it.
    if (m_shelf)
        m_shelf->folder().setVisible(open);
    // Set only while the panel is open. The contents are looked up at each call and not captured,
    // so the function stays valid if they are replaced, and it returns false when there are none.
    if (open)
        m_presentation.navigateResult = [this](int step) {
            auto* shown = contents();
            return shown && shown->moveResult(step);
        };
    else
        m_presentation.navigateResult = nullptr;
    if (auto* shown = contents())
        shown->reset();
    arrange();
}

void DownloadsControl::phaseChanged()
{
    const Phase phase = m_presentation.phase.peek();
    if (phase == Phase::closed)
        return;
    // One turn later, once the views of the new phase exist, and only if it still holds.
    QTimer::singleShot(0, this, [this, phase] {
        if (m_presentation.phase.peek() != phase)
            return;
        if (phase == Phase::open) {
            if (auto* shown = contents())
                shown->focusSearch();
            return;
        }
        // Reached in a phase that is neither open nor closed, where the focus goes back to the
        // button. The focus flag is set before the phase, so the showOrHide() started by closing
        // already sees the button as focused. Setting the phase runs phaseChanged() again, which
        // returns at once for closed.
        m_button->button()->setFocus(Qt::OtherFocusReason);
        m_presentation.buttonFocused.set(true);
        m_presentation.phase.set(Phase::closed);
    });
}

bool DownloadsControl::eventFilter(QObject* watched, QEvent* event)
{
    if (m_button && watched == m_button->button() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true consumes the key, so the button does not act on it a second time. While
        // the control is disabled, the key takes its normal way.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_enabled) {
            m_presentation.toggle();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void DownloadsControl::retireReceipt(bool animated)
{
    (void)animated; // the flight layer fades the tile it drops on its own
    if (m_shelf)
        if (const auto& item = m_shelf->receiptItem())
            m_shelf->retireReceipt(item);
}

void DownloadsControl::chooseFolder()
{
    // One chooser at a time: a second request while one is showing is ignored.
    if (m_chooser || !m_content)
        return;
    QWidget* window = m_content->window();
    // A window-modal directory dialog: the window's attached sheet while it shows.
    auto* dialog = new QFileDialog(window, QStringLiteral("Choose a download folder."));
    dialog->setObjectName(QStringLiteral("downloads.folderChooser"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Choose Folder"));
    dialog->setWindowModality(Qt::WindowModal);
    // Starts in the current download folder if there is one; otherwise the dialog keeps its own
    // default.
    if (m_shelf)
        if (const auto& location = m_shelf->folder().location())
            dialog->setDirectory(QString::fromStdString(location->url().string()));
    // The selection is read while the dialog still exists, and m_chooser is cleared before
    // folderChosen() runs, so a new chooser could be opened from there. The dialog is deleted
    // later because this runs inside its own signal.
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        const QStringList chosen = dialog->selectedFiles();
        m_chooser = nullptr;
        dialog->deleteLater();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            folderChosen(std::filesystem::path(chosen.front().toStdString()));
        else
            folderChosen(std::nullopt);
    });
    m_chooser = dialog;
    // open() returns at once; the result arrives through the finished handler above.
    dialog->open();
    emit folderChooserShown();
}

void DownloadsControl::folderChosen(std::optional<std::filesystem::path> folder)
{
    // A cancelled choice says nothing and changes nothing.
    if (!folder || !m_shelf)
        return;
    // The answer may come after the control is destroyed, so the callback holds a guarded pointer
    // and not a bare this.
    const QPointer<DownloadsControl> alive(this);
    m_shelf->folder().selected(*folder, [alive](DownloadResult<void> result) {
        // A result that tests true is a success and needs no notice.
        if (!alive || result)
            return;
        const auto notice = downloadsFolderChoiceNotice(result.error());
        // The error may have no notice text and the callback may be unset; in either case the
        // failure stays silent.
        if (notice && alive->m_callbacks.notice)
            alive->m_callbacks.notice(*notice);
    });
}

} // namespace plenix::downloads
