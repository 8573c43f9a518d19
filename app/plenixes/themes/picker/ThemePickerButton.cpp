/*
 * Turns a press into a change of the owner's presentation state and makes the popover follow it.
 * The button keeps no open flag of its own: presentation() reads the owner's value,
 * setPresentation() writes it, and sync() then opens or closes the selector and considers a focus
 * return. While a popover is open, an application-wide event filter looks for presses outside it.
 * Keyboard focus comes back in a later turn of the event loop, once the selector has gone.
 */
#include "app/plenixes/themes/picker/ThemePickerButton.h"

#include "app/uikit/ChromeTemplateImage.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace plenix::themes {
namespace {

// The icon as a label: its colour is the palette's, which the chrome button sets.
class ThemePickerIcon final : public QWidget {
public:
    explicit ThemePickerIcon(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(16, 16);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QString());
    }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        ThemePickerButton::drawIcon(painter, QRectF(rect()), palette().color(QPalette::WindowText));
    }
};

} // namespace

ThemePickerButton::ThemePickerButton(Configuration configuration, QWidget* parent)
    : uikit::ChromeButton({}, icon(), parent)
{
    connect(this, &uikit::ChromeButton::focusChanged, this, [this](bool focused) {
        // Copies: the owner may give the button a new configuration from inside its callback.
        if (const auto focus = m_picker.focus)
            focus(focused);
        // Focus that arrives ends any wait to give it back.
        if (focused && presentation().returnsFocus) {
            ThemePickerPresentation next = presentation();
            next.returnsFocus = false;
            setPresentation(next);
        }
    });
    setPicker(std::move(configuration));
}

ThemePickerButton::~ThemePickerButton()
{
    // The selector is a child of the window and not of the button, so it has to be deleted here.
    // If the window destroyed it first, the QPointer is null and the delete does nothing.
    qApp->removeEventFilter(this);
    delete m_selector.data();
}

QWidget* ThemePickerButton::icon(QWidget* parent)
{
    return new ThemePickerIcon(parent);
}

void ThemePickerButton::drawIcon(QPainter& painter, const QRectF& rect, const QColor& ink)
{
    uikit::drawTemplateImage(painter, QStringLiteral(":/plenixes/themes/UtilityBroom.svg"), rect, ink);
}

ThemePickerPresentation ThemePickerButton::presentation() const
{
    if (const auto& read = m_picker.presentation)
        return read();
    return {};
}

void ThemePickerButton::setPresentation(ThemePickerPresentation next)
{
    // An unchanged value stops here, which ends the loop of callbacks that write the same state
    // again.
    if (next == presentation())
        return;
    // The copy keeps the function alive while it runs, since the owner may answer by calling
    // setPicker(), which replaces m_picker.
    if (const auto set = m_picker.setPresentation)
        set(next);
    sync();
}

void ThemePickerButton::setPicker(Configuration configuration)
{
    m_picker = std::move(configuration);
    uikit::ChromeButton::Configuration button;
    button.title = QStringLiteral("Theme");
    button.identifier = m_picker.identifier;
    button.variant = m_picker.variant;
    button.size = m_picker.size;
    button.artworkHoverEnabled = true;
    button.showsHelp = true;
    button.tooltip = m_picker.tooltip;
    button.tooltipEnabled = true;
    button.focusOnActivation = true;
    button.action = [this] {
        ThemePickerPresentation next = presentation();
        next.isPresented = !next.isPresented;
        setPresentation(next);
    };
    // Set before setConfiguration(), so that sync() finds the flag already right and does not
    // configure the button a second time.
    button.isPresented = presentation().isPresented;
    setConfiguration(std::move(button));
    sync();
}

void ThemePickerButton::sync()
{
    const ThemePickerPresentation shown = presentation();
    auto button = configuration();
    if (button.isPresented != shown.isPresented) {
        button.isPresented = shown.isPresented;
        setConfiguration(std::move(button));
    }
    if (shown.isPresented)
        openSelector();
    else
        closeSelector();
    scheduleFocusReturn();
}

void ThemePickerButton::openSelector()
{
    // A button without a parent is its own window, and there is then nothing to put the popover
    // in.
    QWidget* host = window();
    if (!host || host == this)
        return;
    ThemeSelector::Configuration configuration;
    configuration.owner = m_picker.theme;
    configuration.canSelect = m_picker.canSelectTheme;
    configuration.save = m_picker.saveTheme;
    // returnsFocus is set while the popover still counts as presented, so no focus moves yet; the
    // return starts when dismiss clears isPresented.
    configuration.willDismiss = [this] {
        ThemePickerPresentation next = presentation();
        next.returnsFocus = true;
        setPresentation(next);
    };
    configuration.dismiss = [this] {
        // The selector is in its own key handler: it goes once that has returned.
        QTimer::singleShot(0, this, [this] {
            ThemePickerPresentation next = presentation();
            next.isPresented = false;
            setPresentation(next);
        });
    };
    if (!m_selector) {
        m_selector = new ThemeSelector(std::move(configuration), host);
        qApp->installEventFilter(this);
    } else {
        m_selector->setConfiguration(std::move(configuration));
    }
    // Under the button, centred on it, kept 8 inside the window.
    const QPoint below = mapTo(host, QPoint(width() / 2, height() + 6));
    const QSize size = m_selector->size();
    // With a window 400 wide, a popover 200 wide and the button's centre at 380, 280 is cut to
    // 192. In a window 210 wide the upper bound would be 2; std::max lifts it to 8, because
    // std::clamp needs its bounds in order.
    const int left = std::clamp(below.x() - size.width() / 2, 8, std::max(8, host->width() - size.width() - 8));
    m_selector->move(left, below.y());
    m_selector->raise();
    m_selector->show();
}

void ThemePickerButton::closeSelector()
{
    if (!m_selector)
        return;
    qApp->removeEventFilter(this);
    m_selector->hide();
    // Deferred, as a handler of the selector may still be on the stack. Clearing the pointer at
    // once lets a reopening build a new selector.
    m_selector->deleteLater();
    m_selector = nullptr;
}

void ThemePickerButton::scheduleFocusReturn()
{
    const ThemePickerPresentation shown = presentation();
    const bool key = shown.returnsFocus && !shown.isPresented;
    // m_focusKey starts empty, so the first call differs from both true and false and gets
    // through.
    if (m_focusKey == key)
        return;
    m_focusKey = key;
    // A new key cancels the run of the old one.
    const std::uint64_t run = ++m_focusRun;
    if (!key)
        return;
    QTimer::singleShot(0, this, [this, run] {
        if (run != m_focusRun)
            return;
        // setFocus() on a button that already has focus causes no focus change, so the flag is
        // cleared by hand here.
        if (hasFocus()) {
            ThemePickerPresentation next = presentation();
            next.returnsFocus = false;
            setPresentation(next);
        } else {
            // The focus change clears returnsFocus.
            setFocus(Qt::OtherFocusReason);
        }
    });
}

// The press is not swallowed here, so it still reaches its target. A press on the button is left
// alone because closing now would make the button's action open the popover again.
bool ThemePickerButton::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && m_selector) {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        const auto inside = [&](const QWidget* widget) {
            return widget && widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(global));
        };
        // The button's own press toggles; any other press outside closes without giving focus back.
        if (!inside(m_selector) && !inside(this)) {
            ThemePickerPresentation next = presentation();
            next.isPresented = false;
            setPresentation(next);
        }
    }
    return uikit::ChromeButton::eventFilter(watched, event);
}

} // namespace plenix::themes
