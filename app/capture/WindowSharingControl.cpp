/*
 * Shows the window's sharing button, with the devices in use and the number of tabs, and the list
 * of sharing tabs that opens from it. The registry's summary signal redraws the button; its
 * session signals rebuild the rows while the list exists. The rows' buttons act only on sessions
 * the window still calls current, and a row goes only when the registry drops its session. Opening
 * and closing the list run summaryChanged() again, so that method must bear being entered while it
 * is already running.
 */
#include "app/capture/WindowSharingControl.h"

#include "app/capture/CaptureDeviceIcons.h"
#include "app/capture/CaptureViewParts.h"
#include "app/capture/CapturePopover.h"
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ChromeButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <utility>

namespace plenix::capture {

// Judged from the window's totals, not from one tab: a tab with the camera and another with the
// microphone together give cameraAndMicrophone.
std::optional<CaptureDevices> WindowSharingControl::kindOf(const TabDeviceSharing::Summary& summary)
{
    if (summary.cameras > 0 && summary.microphones > 0)
        return CaptureDevices::cameraAndMicrophone;
    if (summary.cameras > 0)
        return CaptureDevices::camera;
    if (summary.microphones > 0)
        return CaptureDevices::microphone;
    return std::nullopt;
}

QString WindowSharingControl::title(const TabDeviceSharing::Summary& summary)
{
    const auto kind = kindOf(summary);
    if (!kind)
        return {};
    const int tabs = summary.tabs;
    // With several tabs the two devices may belong to different ones, so the wording turns to
    // "or": one tab gives "1 tab using camera and microphone", two give "2 tabs using camera or
    // microphone".
    QString words = *kind == CaptureDevices::microphone ? QStringLiteral("microphone")
        : *kind == CaptureDevices::camera               ? QStringLiteral("camera")
        : tabs == 1                                     ? QStringLiteral("camera and microphone")
                                                        : QStringLiteral("camera or microphone");
    return (tabs == 1 ? QStringLiteral("1 tab using ") : QString::number(tabs) + QStringLiteral(" tabs using "))
        + words;
}

int WindowSharingControl::buttonWidth(const TabDeviceSharing::Summary& summary)
{
    const auto kind = kindOf(summary);
    if (!kind)
        return 0;
    // The extra 24 holds the count, shown from two tabs up: three tabs with cameras only give 32 +
    // 24 = 56.
    return (*kind == CaptureDevices::cameraAndMicrophone ? 40 : 32) + (summary.tabs > 1 ? 24 : 0);
}

WindowSharingControl::WindowSharingControl(TabDeviceSharing& sharing, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_sharing(sharing)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("window.sharingControlView"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    uikit::ChromeButton::Configuration configuration;
    configuration.identifier = QStringLiteral("window.sharing");
    configuration.variant = uikit::ChromeButtonVariant::ghost;
    configuration.size = uikit::ChromeButtonSize::large;
    m_button = new uikit::ChromeButton(configuration, nullptr, this);
    m_button->setObjectName(configuration.identifier);
    layout->addWidget(m_button);
    connect(&sharing, &TabDeviceSharing::summaryChanged, this, &WindowSharingControl::summaryChanged);
    // The registry sends this before summaryChanged, so when the last tab ends the list is first
    // emptied here and then closed there.
    connect(&sharing, &TabDeviceSharing::sessionsChanged, this, [this] {
        if (m_list)
            fillList();
    });
    // A new title, other devices or a lost active flag rebuilds all rows, as single rows are not
    // patched.
    connect(&sharing, &TabDeviceSharing::sessionChanged, this, [this] {
        if (m_list)
            fillList();
    });
    m_lastTabs = sharing.summary().tabs;
    summaryChanged();
}

WindowSharingControl::~WindowSharingControl()
{
    // open() stores a CapturePopover in this pointer, which the cast relies on.
    if (auto* popover = static_cast<CapturePopover*>(m_popover.data()))
        popover->closeByAnchor();
}

void WindowSharingControl::summaryChanged()
{
    const auto& summary = m_sharing.summary();
    const auto kind = kindOf(summary);
    // Closing the list reads the summary again: the change is taken once.
    const int before = std::exchange(m_lastTabs, summary.tabs);
    setAttribute(Qt::WA_TransparentForMouseEvents, !kind);
    if (kind) {
        uikit::ChromeButton::Configuration configuration = m_button->configuration();
        configuration.title = title(summary);
        configuration.width = buttonWidth(summary);
        // This is why open() and close() call summaryChanged(): the button's pressed look follows
        // the list.
        configuration.isPresented = isOpen();
        configuration.artworkHoverEnabled = true;
        configuration.showsHelp = true;
        configuration.focusOnActivation = true;
        configuration.action = [this] { toggle(); };
        m_button->setConfiguration(configuration);
        auto* label = new QWidget;
        auto* row = new QHBoxLayout(label);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        row->addWidget(new CaptureDeviceIcons(*kind, 16, label));
        // The same threshold as in buttonWidth(), which reserves the room for this number; the two
        // must change together.
        if (summary.tabs >= 2) {
            auto* count = new QLabel(QString::number(summary.tabs), label);
            count->setObjectName(QStringLiteral("window.sharing.count"));
            QFont digits = count->font();
            digits.setStyleHint(QFont::Monospace);
            count->setFont(digits);
            row->addWidget(count);
        }
        m_button->setLabel(label);
        m_button->setFixedWidth(buttonWidth(summary));
    }
    setVisible(kind.has_value());
    // The last tab stopped: the list goes, the keyboard returns to the board, and it is said.
    if (before >= 1 && summary.tabs == 0) {
        if (isOpen()) {
            // No focus is restored to the button, which has just been hidden. With one tab ending,
            // this pass saw before as 1; the pass that close() starts sees 0 and skips this block.
            close(false);
            if (m_actions.returnFocus)
                m_actions.returnFocus();
        }
        if (m_actions.announce)
            m_actions.announce(QStringLiteral("Sharing ended"));
    }
    updateGeometry();
    adjustSize();
}

void WindowSharingControl::toggle()
{
    // Without tabs there is nothing to list, and the action can still be held by a button
    // configured earlier.
    if (m_sharing.summary().tabs <= 0)
        return;
    // One sharing popover in the window: a tab's closes.
    m_sharing.dismiss();
    if (isOpen())
        close(true);
    else
        open();
}

// Builds the popover with an empty scroll area and lets fillList() add the rows, so the first
// filling and later updates share one path.
void WindowSharingControl::open()
{
    QWidget* inWindow = window();
    const QPointer<WindowSharingControl> self(this);
    // A popover that closes by itself does not come through close(), so its callback does the same
    // clearing and redraws the button.
    auto* popover = new CapturePopover(inWindow, [self] {
        if (self) {
            self->m_popover = nullptr;
            self->m_list = nullptr;
            self->summaryChanged();
        }
    });
    popover->setObjectName(QStringLiteral("window.sharingPopover"));
    auto* list = new QWidget(popover);
    list->setObjectName(QStringLiteral("window.sharingList"));
    list->setFixedWidth(listWidth);
    auto* stack = new QVBoxLayout(list);
    stack->setSpacing(10);
    auto* header = new QLabel(QStringLiteral("Tabs sharing devices"), list);
    QFont headline = header->font();
    headline.setWeight(QFont::DemiBold);
    header->setFont(headline);
    stack->addWidget(header);
    auto* scroll = new QScrollArea(list);
    scroll->setObjectName(QStringLiteral("window.sharing.scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stack->addWidget(scroll);
    popover->layout()->addWidget(list);
    // Both pointers must be set before fillList(), which finds the scroll area through m_list and
    // sizes and places m_popover.
    m_popover = popover;
    m_list = list;
    // Focus memory from an earlier opening would otherwise send the keyboard to that row.
    m_lastFocus.reset();
    m_listedIds.clear();
    // Filled while still hidden, so fillList() does not emit listShown; it is emitted once at the
    // end, after the keyboard has its place.
    fillList();
    popover->raise();
    popover->show();
    summaryChanged();
    // The keyboard starts on the first row's "Go to tab".
    if (!m_sharing.sessions().empty())
        if (auto* first =
                list->findChild<QWidget*>(QStringLiteral("window.sharing.go.%1").arg(m_sharing.sessions().front()->id)))
            first->setFocus(Qt::OtherFocusReason);
    emit listShown(list);
}

void WindowSharingControl::close(bool restoreFocus)
{
    if (auto* popover = static_cast<CapturePopover*>(m_popover.data()))
        popover->closeByAnchor();
    // Cleared before summaryChanged(), which asks isOpen() for the button's look.
    m_popover = nullptr;
    m_list = nullptr;
    summaryChanged();
    // With no tabs left the button is hidden and cannot take the keyboard.
    if (restoreFocus && m_sharing.summary().tabs > 0)
        m_button->setFocus(Qt::OtherFocusReason);
}

// Rebuilds all rows from the registry, then resizes and moves the popover. As the old widgets are
// lost, the keyboard's place is remembered as a session id and found again by object name.
void WindowSharingControl::fillList()
{
    auto* scroll = m_list ? m_list->findChild<QScrollArea*>(QStringLiteral("window.sharing.scroll")) : nullptr;
    if (!scroll)
        return;
    // Where the keyboard was, to put it on the row that takes a removed row's place.
    if (QWidget* focus = QApplication::focusWidget(); focus && m_list->isAncestorOf(focus)) {
        // The id is read back from the name: "window.sharing.stop.42" gives 42. Either button of a
        // row records the same id.
        const QString name = focus->objectName();
        for (const char* prefix : {"window.sharing.go.", "window.sharing.stop."})
            if (name.startsWith(QLatin1String(prefix)))
                m_lastFocus = name.mid(qsizetype(std::strlen(prefix))).toULongLong();
    }
    // Kept as m_listedIds at the end, so the next rebuild can tell where a removed row stood.
    std::vector<std::uint64_t> ids;
    for (const auto& session : m_sharing.sessions())
        ids.push_back(session->id);

    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const auto& session : m_sharing.sessions()) {
        auto* row = new QWidget(rows);
        row->setObjectName(QStringLiteral("window.sharing.row.%1").arg(session->id));
        // Disabling the row disables its two buttons with it.
        row->setEnabled(session->active);
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 7, 0, 7);
        lines->setSpacing(5);
        auto* name = new QLabel(QString::fromStdString(session->title), row);
        QFont headline = name->font();
        headline.setWeight(QFont::DemiBold);
        name->setFont(headline);
        name->setWordWrap(true);
        lines->addWidget(name);
        auto* origin = subheadlineLabel(QString::fromStdString(session->origin), row);
        origin->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(origin);
        auto* use = new QHBoxLayout;
        use->setSpacing(5);
        use->addWidget(new CaptureDeviceIcons(session->devices, 14, row));
        use->addWidget(subheadlineLabel(inUseText(session->devices), row), 1);
        lines->addLayout(use);
        auto* buttons = new QHBoxLayout;
        using Variant = uikit::ChromeActionButtonStyle::Variant;
        auto* goButton = new uikit::ChromeActionButton(QStringLiteral("Go to tab"), {Variant::secondary, {}}, row);
        goButton->setObjectName(QStringLiteral("window.sharing.go.%1").arg(session->id));
        goButton->setFocusPolicy(Qt::StrongFocus);
        auto* stopButton =
            new uikit::ChromeActionButton(QStringLiteral("Stop sharing for this tab"), {Variant::destructive, {}}, row);
        stopButton->setObjectName(QStringLiteral("window.sharing.stop.%1").arg(session->id));
        stopButton->setFocusPolicy(Qt::StrongFocus);
        // The buttons do not keep an ended session alive; a click on one whose session has been
        // freed does nothing.
        const std::weak_ptr<Session> weak = session;
        connect(goButton, &QAbstractButton::clicked, this, [this, weak] {
            if (const auto shown = weak.lock())
                go(shown);
        });
        connect(stopButton, &QAbstractButton::clicked, this, [this, weak] {
            if (const auto shown = weak.lock())
                stop(shown);
        });
        buttons->addWidget(goButton);
        buttons->addWidget(stopButton);
        buttons->addStretch(1);
        lines->addLayout(buttons);
        column->addWidget(row);
        if (session != m_sharing.sessions().back()) {
            column->addWidget(dividerLine(rows));
        }
    }
    column->addStretch(1);
    // QScrollArea deletes the widget it held before, with its rows and buttons, so from here on
    // rows may only be found by name in the new list.
    scroll->setWidget(rows);
    m_rows = rows;
    // Short lists shrink the popover, long ones scroll.
    rows->adjustSize();
    // Item 0 is the header label, which open() adds first; putting another item before it would
    // make this height wrong.
    const int header = m_list->layout()->itemAt(0)->widget()->sizeHint().height() + m_list->layout()->spacing();
    const QMargins margins = m_list->layout()->contentsMargins();
    // Rows 200 tall, a header of 20 with spacing 10 and margins of 9 above and below give 200 + 30
    // + 18 = 248.
    const int wanted = rows->sizeHint().height() + header + margins.top() + margins.bottom();
    m_list->setFixedHeight(std::min(wanted, listMaximumHeight));
    if (m_popover) {
        // A list that changed its height must be placed again, as its bottom edge, not its top,
        // belongs at the control.
        m_popover->adjustSize();
        // Above the control, its trailing edge at the control's, kept inside the window.
        QWidget* inWindow = m_popover->parentWidget();
        // For a control 100 wide and a popover 320 wide and 200 tall, this maps the point (-220,
        // -200) from the control into the window.
        QPoint at = mapTo(inWindow, QPoint(width() - m_popover->width(), -m_popover->height()));
        const QRect room = inWindow->rect();
        // If the popover is larger than the window, std::max keeps the upper limit from falling
        // below the lower one, and the popover starts at the left or top edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - m_popover->width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - m_popover->height())));
        m_popover->move(at);
    }

    // A removed row hands the keyboard to the row now at its place, or to the last.
    if (m_lastFocus && !ids.empty() && std::find(ids.begin(), ids.end(), *m_lastFocus) == ids.end()) {
        const auto was = std::find(m_listedIds.begin(), m_listedIds.end(), *m_lastFocus);
        // With rows 4, 7, 9 and the keyboard on 7, removing 7 gives place 1, which is now 9.
        // Removing 9 instead gives place 2, cut to the last index 1, which is 7. An id that was
        // not listed before falls to the first row.
        const std::size_t place = was == m_listedIds.end() ? 0 : std::size_t(was - m_listedIds.begin());
        const std::uint64_t next = ids[std::min(place, ids.size() - 1)];
        if (auto* button = m_list->findChild<QWidget*>(QStringLiteral("window.sharing.go.%1").arg(next))) {
            button->setFocus(Qt::OtherFocusReason);
            // The next rebuild starts from the row that now has the keyboard, not from the removed
            // one.
            m_lastFocus = next;
        }
    } else if (m_lastFocus) {
        // The focused button went with the old rows, so the keyboard goes to the same session's
        // new row, on "Go to tab" even if it was on the stop button.
        if (auto* button = m_list->findChild<QWidget*>(QStringLiteral("window.sharing.go.%1").arg(*m_lastFocus)))
            button->setFocus(Qt::OtherFocusReason);
    }
    // Replaced only now, as the search above needs the order of the previous list.
    m_listedIds = std::move(ids);
    if (m_popover && m_popover->isVisible())
        emit listShown(m_list);
}

void WindowSharingControl::go(const std::shared_ptr<Session>& session)
{
    // The list can still offer a session that has been replaced; without an isCurrent callback
    // nothing counts as current and the click is dropped.
    if (!m_actions.isCurrent || !m_actions.isCurrent(session))
        return;
    // The keyboard follows the tab, not back to the button.
    close(false);
    if (m_actions.go)
        m_actions.go(session);
}

void WindowSharingControl::stop(const std::shared_ptr<Session>& session)
{
    // The same check as in go(), here before the registry, which in turn ignores a session that is
    // no longer registered.
    if (!m_actions.isCurrent || !m_actions.isCurrent(session))
        return;
    // The row stays until the page reports its capture ended.
    m_sharing.stop(session);
}

} // namespace plenix::capture
