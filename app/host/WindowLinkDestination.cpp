/*
 * Turns the pages' hovered-link reports into two published values, a destination and a hint point,
 * and draws them as two labels. A report made with the pointer over the page starts a 350 ms
 * timer; when it fires, the link is read again and published only if it is still the same. For a
 * web link outside a preview, an application-wide event filter then moves or clears the hint point
 * as keys and pointer change. The weakly held owner page says whose link is pending or shown, and
 * dismiss() ends all of it together. The views redraw both labels from the model at either change
 * signal.
 */
#include "app/host/WindowLinkDestination.h"

#include "platform/Log.h"
#include "platform/MainThread.h"
#include "sdk/core/ChromiumPage.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <chrono>

namespace plenix::host {

namespace {

using namespace std::chrono_literals;

// Leaves out the keypad and group-switch flags, which would otherwise spoil the test for Alt
// alone.
constexpr Qt::KeyboardModifiers fourModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

const platform::Log& viewsLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

// Compares the prefix with case. Other schemes, such as mailto:, still get the pill but no hint.
bool webAddress(const std::string& address)
{
    return address.starts_with("https://") || address.starts_with("http://");
}

// Hands every event on unchanged; it only tells its model of the kinds it follows.
class InputWatch final : public QObject {
public:
    // Installed on the application, because a key or mouse event goes to whichever object has the
    // focus or the pointer. One event can pass here several times on its way through the
    // receivers, so the callback must bear repeats.
    explicit InputWatch(std::function<void(QEvent*)> seen)
        : m_seen(std::move(seen))
    {
        qApp->installEventFilter(this);
    }
    ~InputWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            m_seen(event);
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void(QEvent*)> m_seen;
};

} // namespace

// Each missing reading is filled in by itself, so a caller can replace just one. A clock without
// timers gives way to the system clock. The result must be owned by a shared_ptr, since the timer
// and the event filter reach it through weak_from_this().
std::shared_ptr<WindowLinkDestination> WindowLinkDestination::make(uikit::ChromeClock clock, Readings readings)
{
    if (!readings.pointerOver)
        readings.pointerOver = [](const PlenixChromiumPage& page) { return page.hoveredPointInWindow(); };
    if (!readings.hoveredLink)
        readings.hoveredLink = [](const PlenixChromiumPage& page) { return page.page()->hoveredLink(); };
    if (!readings.modifiers)
        readings.modifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    if (!readings.buttons)
        readings.buttons = [] { return QGuiApplication::mouseButtons(); };
    return std::shared_ptr<WindowLinkDestination>(
        new WindowLinkDestination(clock.timers ? clock : uikit::ChromeClock::system(), std::move(readings)));
}

WindowLinkDestination::WindowLinkDestination(uikit::ChromeClock clock, Readings readings)
    : m_clock(clock)
    , m_readings(std::move(readings))
{
}

WindowLinkDestination::~WindowLinkDestination()
{
    removeMonitor();
}

// An empty address counts as no link, and so does a link reported while the pointer is not over
// the page.
void WindowLinkDestination::changed(const std::optional<std::string>& link, const PlenixChromiumPage& adapter,
    bool preview)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (link && !link->empty() && m_readings.pointerOver(adapter)) {
        // Cancels the previous dwell and hides what it showed, so each new link waits its full 350
        // ms. It must come before the owner is set, because dismiss() clears the owner.
        dismiss();
        m_owner = adapter.weak_from_this();
        const std::weak_ptr<WindowLinkDestination> weak = weak_from_this();
        m_dwell = m_clock.timers->after(350ms, *m_clock.executor, [weak, address = *link, preview] {
            if (const auto self = weak.lock())
                self->dwellEnded(address, preview);
        });
        return;
    }
    // Only the owner may clear the display: when page B has taken over, a late "no link" from page
    // A leaves B's link alone.
    if (m_owner.lock().get() == &adapter)
        dismiss();
}

void WindowLinkDestination::dwellEnded(const std::string& address, bool preview)
{
    const auto owner = m_owner.lock();
    if (!owner)
        return;
    // The pointer may have moved on during the dwell without a report. Nothing is visible yet, as
    // changed() dismissed first, so dropping the owner is enough.
    if (m_readings.hoveredLink(*owner) != address || !m_readings.pointerOver(*owner)) {
        m_owner.reset();
        return;
    }
    setVisible(Destination {address, preview});
    // The pill's value is already set here; only the hint is withheld. An address of exactly 16384
    // bytes still gets one.
    if (preview || !webAddress(address) || address.size() > longestHintAddress)
        return;
    // Alt may have been held since before the dwell ended, and then no key event would come to
    // show the hint, so the current state is read once.
    setHint(hintPoint(m_readings.modifiers(), *owner));
    const std::weak_ptr<WindowLinkDestination> weak = weak_from_this();
    // The model owns this filter, so the callback holds the model weakly. Once the owner page is
    // gone, events change nothing.
    m_monitor = std::make_unique<InputWatch>([weak](QEvent* event) {
        const auto self = weak.lock();
        const auto owner = self ? self->m_owner.lock() : nullptr;
        if (!owner)
            return;
        // Moves during the press find a button held and give no point either; a move after the
        // release can bring the hint back.
        if (event->type() == QEvent::MouseButtonPress) {
            self->setHint(std::nullopt);
            return;
        }
        // Modifier keys pressed or let go, and moves, with the modifiers they come with.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            Qt::KeyboardModifiers held = key->modifiers();
            // The flag of the key itself, which corrects the reported state. Alt pressed alone
            // arrives with no modifiers and becomes Alt, so the hint shows; Alt let go arrives
            // with Alt and becomes none, so it hides. Any other key gives NoModifier and leaves
            // the hint as it is.
            const auto flag = [&]() -> Qt::KeyboardModifiers {
                switch (key->key()) {
                case Qt::Key_Shift:
                    return Qt::ShiftModifier;
                case Qt::Key_Control:
                    return Qt::ControlModifier;
                case Qt::Key_Alt:
                    return Qt::AltModifier;
                case Qt::Key_Meta:
                    return Qt::MetaModifier;
                default:
                    return Qt::NoModifier;
                }
            }();
            if (flag == Qt::NoModifier)
                return;
            // X reports a modifier key's own event with the state from before it.
            held = event->type() == QEvent::KeyPress ? (held | flag) : (held & ~flag);
            self->setHint(self->hintPoint(held, *owner));
            return;
        }
        // Only moves get this far, since InputWatch passes on four kinds and the other three
        // returned above; the cast relies on that.
        self->setHint(self->hintPoint(static_cast<QMouseEvent*>(event)->modifiers(), *owner));
    });
}

// None means no hint. Alt with Shift, Control or Meta fails, as does any held mouse button or a
// pointer off the page.
std::optional<QPointF> WindowLinkDestination::hintPoint(Qt::KeyboardModifiers modifiers,
    const PlenixChromiumPage& page) const
{
    if ((modifiers & fourModifiers) != Qt::AltModifier || m_readings.buttons() != Qt::NoButton)
        return std::nullopt;
    return m_readings.pointerOver(page);
}

// With nothing pending or shown this emits no signal, because both setters skip equal values. That
// lets changed() call it for every new link.
void WindowLinkDestination::dismiss()
{
    m_dwell.cancel();
    removeMonitor();
    setHint(std::nullopt);
    m_owner.reset();
    setVisible(std::nullopt);
}

void WindowLinkDestination::dismiss(const PlenixChromiumPage& adapter)
{
    if (m_owner.lock().get() == &adapter)
        dismiss();
}

void WindowLinkDestination::removeMonitor()
{
    m_monitor.reset();
}

void WindowLinkDestination::setVisible(std::optional<Destination> destination)
{
    if (m_visible == destination)
        return;
    m_visible = std::move(destination);
    emit visibleChanged();
}

void WindowLinkDestination::setHint(std::optional<QPointF> point)
{
    if (m_hint == point)
        return;
    m_hint = point;
    emit hintChanged();
}

// For a pointer at (100, 50), a 150 by 24 label and an 800 by 600 area, the top is 50 + 16 + 6 =
// 72 and the left 100 - 75 = 25. At y = 580 the top would be 602 and the label would end past 592,
// so it goes above the pointer at 580 - 6 - 24 = 550.
QRectF WindowLinkDestination::hintPlacement(QPointF point, QSizeF label, QSizeF area)
{
    constexpr double inset = 8;
    constexpr double gap = 6;
    constexpr double anchorHeight = 16;
    const double width = std::min({label.width(), 320.0, std::max(0.0, area.width() - 2 * inset)});
    const double height = label.height();
    double top = point.y() + anchorHeight + gap;
    if (top + height > area.height() - inset)
        top = std::max(inset, point.y() - gap - height);
    double left = point.x() - width / 2;
    // The width leaves 8 on both sides, so in an area at least 16 wide the second bound cannot
    // undo the first. With x = 790 in the example above, 715 is pulled back to 800 - 8 - 150 =
    // 642.
    left = std::max(left, inset);
    left = std::min(left, area.width() - inset - width);
    return QRectF(left, top, width, height);
}

// ------------------------------------------------------------------------------ views

LinkDestinationViews::LinkDestinationViews(std::shared_ptr<WindowLinkDestination> model, QWidget* pillPlace,
    QWidget* hintArea, bool privateWindow)
    : QObject(hintArea)
    , m_model(std::move(model))
    , m_area(hintArea)
    , m_pillPlace(pillPlace)
    , m_private(privateWindow)
{
    const QString look =
        QStringLiteral("QLabel { background: rgba(40, 40, 40, 235); color: #f4f4f4; border-radius: %1px;"
                       " padding: 3px 9px; font-size: 12px; }");
    m_pill = new QLabel(hintArea);
    m_pill->setAccessibleName(QStringLiteral("webpage.linkDestination"));
    m_pill->setObjectName(QStringLiteral("webpage.linkDestination"));
    m_pill->setStyleSheet(look.arg(10));
    // Without this the label would take mouse events from the page beneath it, and with them the
    // hover it describes.
    m_pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pill->hide();
    m_hint = new QLabel(QStringLiteral("Open in Background Tab"), hintArea);
    m_hint->setAccessibleName(QStringLiteral("webpage.optionClickHint"));
    m_hint->setObjectName(QStringLiteral("webpage.optionClickHint"));
    m_hint->setStyleSheet(look.arg(6));
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->hide();
    // Leaving the window ends the display.
    hintArea->installEventFilter(this);
    connect(m_model.get(), &WindowLinkDestination::visibleChanged, this, &LinkDestinationViews::update);
    connect(m_model.get(), &WindowLinkDestination::hintChanged, this, &LinkDestinationViews::update);
}

bool LinkDestinationViews::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && event->type() == QEvent::WindowDeactivate)
        m_model->dismiss();
    return QObject::eventFilter(watched, event);
}

// The model runs on while the views are disabled, so enabling them shows whatever it holds at that
// moment.
void LinkDestinationViews::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    update();
}

void LinkDestinationViews::update()
{
    if (!m_area)
        return;
    const auto& shown = m_model->visible();
    // The window's pill shows only the links of the window's own pages.
    if (m_enabled && shown && !shown->inPreview) {
        const QString text = QString::fromStdString(shown->address);
        const QFontMetrics metrics(m_pill->font());
        // Cutting at the right keeps the scheme and host readable. 300 of text and 9 of padding on
        // each side come to 318, within the limit of 320 below.
        m_pill->setText(metrics.elidedText(text, Qt::ElideRight, 300));
        m_pill->setToolTip(QString());
        m_pill->adjustSize();
        m_pill->resize(std::min(m_pill->width(), 320), m_pill->height());
        // Right-aligned on its place among the trailing utilities, else in the area's corner.
        QPoint corner(m_area->width() - 12, m_area->height() - 12);
        if (m_pillPlace && m_pillPlace->isVisibleTo(m_pillPlace->window()))
            corner =
                m_area->mapFrom(m_pillPlace->window(),
                    m_pillPlace->mapTo(m_pillPlace->window(), QPoint(m_pillPlace->width(), m_pillPlace->height() / 2)))
                + QPoint(0, m_pill->height() / 2);
        // The corner is the pill's bottom right. In an 800 by 600 area without a visible place it
        // is (788, 588), so a 200 by 24 pill lands at (588, 564). With a place, half the pill's
        // height was added to the place's middle, which centres the pill on it.
        m_pill->move(corner - QPoint(m_pill->width(), m_pill->height()));
        m_pill->raise();
        // Hint moves also run this method, so the address is logged only when the pill appears or
        // its text changes.
        if (!m_pill->isVisible() || m_shownAddress != text) {
            m_shownAddress = text;
            viewsLog().debug(m_private ? std::string("The link destination shows a private link")
                                       : "The link destination shows \"" + shown->address + "\"");
        }
        m_pill->show();
    } else {
        m_shownAddress.clear();
        m_pill->hide();
    }
    const auto& point = m_model->optionHintPoint();
    if (m_enabled && point) {
        // Restores the natural size, which an earlier placement in a narrow area may have cut.
        m_hint->adjustSize();
        // The point is in the window's coordinates; the area starts below the window's menu bar.
        const QPointF inArea =
            QPointF(m_area->mapFrom(m_area->window(), point->toPoint())) + (*point - point->toPoint());
        // The mapping is done in whole pixels and the rounding is then undone: 10.6 is mapped as
        // 11 and gets -0.4 added.
        const QRectF at = WindowLinkDestination::hintPlacement(inArea, QSizeF(m_hint->size()), QSizeF(m_area->size()));
        m_hint->setGeometry(at.toRect());
        m_hint->raise();
        // Logs the hint's appearance, not every step as it follows the pointer.
        if (!m_hint->isVisible()) {
            const QPoint window = m_area->mapTo(m_area->window(), m_hint->pos());
            viewsLog().debug("The link hint shows at " + std::to_string(window.x()) + "," + std::to_string(window.y())
                + " for the pointer at " + std::to_string(int(point->x())) + "," + std::to_string(int(point->y())));
        }
        m_hint->show();
    } else {
        m_hint->hide();
    }
}

} // namespace plenix::host
