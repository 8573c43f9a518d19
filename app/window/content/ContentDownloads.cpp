#include "app/window/content/ContentDownloads.h"

#include "app/downloads/control/DownloadFileFlight.h"
#include "app/downloads/control/DownloadsButton.h"
#include "app/downloads/panel/DownloadShelf.h"
#include "app/uikit/ChromeButton.h"
#include "platform/Log.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <QWidget>

namespace plenix::window::content {

namespace {

    const platform::Log& downloadsLog()
    {
        static const platform::Log log("local.plenix.browser", "Host");
        return log;
    }

    // The window's focused line edit as Escape may clear it: only the panel's own search field is.
    class FocusedField final : public downloads::DownloadsSearchText {
    public:
        FocusedField(QLineEdit* field, QPointer<QWidget>& composing) : m_field(field), m_composing(composing) { }
        bool isSearchField() const override { return m_field->objectName() == QLatin1String("downloads.search"); }
        bool cancelComposition() override
        {
            if (m_composing != m_field)
                return false;
            m_composing = nullptr;
            QGuiApplication::inputMethod()->reset();
            return true;
        }
        bool isEmpty() const override { return m_field->text().isEmpty(); }
        void clear() override
        {
            m_field->selectAll();
            m_field->backspace();
        }

    private:
        QLineEdit* m_field;
        QPointer<QWidget>& m_composing;
    };

    bool modalOver(const QWidget* content)
    {
        if (QApplication::activeModalWidget())
            return true;
        // A window-modal dialog is the window's attached sheet.
        for (const QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->windowModality() == Qt::WindowModal && widget->parentWidget()
                && widget->parentWidget()->window() == content->window())
                return true;
        return false;
    }

} // namespace

ContentDownloads::ContentDownloads(QWidget* content) : QObject(content), m_content(content)
{
    qApp->installEventFilter(this);
    const auto changed = [this] { showOrHide(); };
    m_observations.push_back(m_presentation.phase.subscribe([this] {
        phaseChanged();
        showOrHide();
    }));
    m_observations.push_back(m_presentation.hovering.subscribe(changed));
    m_observations.push_back(m_presentation.buttonFocused.subscribe(changed));
}

// The shelf may already be gone with its window model: it is not touched here.
ContentDownloads::~ContentDownloads() = default;

void ContentDownloads::refresh(downloads::DownloadShelf* shelf, const std::optional<themes::ResolvedTheme>& theme, bool reduced)
{
    if (!shelf || !theme)
        return;
    if (m_button) {
        m_button->setTheme(*theme);
        m_flight->setTheme(*theme);
        return;
    }
    m_shelf = shelf;
    m_button = new downloads::DownloadsButton(m_presentation, shelf, *theme, reduced, m_content);
    m_flight = new downloads::DownloadFileFlight(m_content);
    m_flight->setTheme(*theme);
    m_flight->setReduced(reduced);
    m_flight->setShelf(shelf);
    const auto changed = [this] { showOrHide(); };
    m_observations.push_back(shelf->activeCount.subscribe(changed));
    m_observations.push_back(shelf->receipt.subscribe(changed));
    m_observations.push_back(shelf->showingCompletion.subscribe(changed));
    m_observations.push_back(shelf->bytes.subscribe([this] { logValue(); }));
    m_observations.push_back(shelf->receipt.subscribe([this] { logReceipt(); }));
    m_observations.push_back(shelf->showingCompletion.subscribe([this] {
        if (m_shelf->showingCompletion.peek())
            downloadsLog().debug("The downloads button shows its completion mark");
    }));
    downloadsLog().debug("The window shows its downloads button");
    if (m_whole.isValid())
        place(m_whole, m_onPlenix);
}

void ContentDownloads::place(const QRect& whole, bool onPlenix)
{
    m_whole = whole;
    m_onPlenix = onPlenix;
    if (!m_button)
        return;
    const QRect square(onPlenix ? plenixLeft : focusLeft, whole.height() - bottom - side, side, side);
    const bool moved = m_button->square() != square;
    m_button->placeSquare(square);
    // In the content's coordinates, where outside clicks are tested.
    m_presentation.bounds.button = QRectF(square);
    m_flight->setGeometry(whole);
    showOrHide();
    if (moved && m_button->isVisible())
        downloadsLog().debug("The downloads button is at " + std::to_string(square.x()) + "," + std::to_string(square.y()) + " "
            + std::to_string(square.width()) + "x" + std::to_string(square.height()));
}

void ContentDownloads::showOrHide()
{
    if (!m_button || !m_shelf)
        return;
    const bool visible = m_presentation.isVisible(m_onPlenix, false, m_shelf->holdsReceiver());
    m_button->setButtonVisible(visible);
    // Only a button on screen gets a flying tile.
    m_shelf->mounted = visible && m_whole.isValid();
    if (visible) {
        m_button->raise();
        m_flight->raise();
        m_flight->setTarget(QRectF(m_button->square()).center());
    } else {
        m_flight->setTarget(std::nullopt);
        if (const auto& item = m_shelf->receiptItem())
            m_shelf->retireReceipt(item);
    }
}

void ContentDownloads::logValue()
{
    if (!m_button || !m_shelf)
        return;
    const std::string value = downloads::downloadsButtonValue(m_presentation.phase.peek(), m_shelf->status());
    if (value == m_loggedValue)
        return;
    m_loggedValue = value;
    const auto fraction = m_button->fraction();
    downloadsLog().debug("The downloads button reads \"" + value + "\" and fills "
        + (fraction ? std::to_string(int(*fraction * 100)) + "%" : std::string("nothing")));
}

void ContentDownloads::logReceipt()
{
    const auto& receipt = m_shelf->receipt.peek().value;
    if (const auto* flight = std::get_if<downloads::DownloadReceipt::Flight>(&receipt)) {
        const QPoint target = m_button ? QRectF(m_button->square()).center().toPoint() : QPoint();
        downloadsLog().debug("A downloaded file flies from "
            + (flight->origin ? std::to_string(int(std::lround(flight->origin->x))) + "," + std::to_string(int(std::lround(flight->origin->y)))
                              : std::string("nowhere"))
            + " into the downloads button at " + std::to_string(target.x()) + "," + std::to_string(target.y()));
    } else if (std::holds_alternative<downloads::DownloadReceipt::CatchArrow>(receipt)) {
        downloadsLog().debug("The downloads button catches the file");
    }
}

bool ContentDownloads::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the application passes here: the cheap test first.
    const QEvent::Type type = event->type();
    if (type != QEvent::InputMethod && type != QEvent::KeyPress && type != QEvent::MouseButtonPress
        && type != QEvent::WindowDeactivate)
        return false;
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != m_content->window())
        return false;
    using Phase = downloads::DownloadsPresentation::Phase;
    switch (type) {
    case QEvent::InputMethod: {
        const auto* input = static_cast<QInputMethodEvent*>(event);
        m_composing = input->preeditString().isEmpty() ? nullptr : static_cast<QWidget*>(watched);
        return false;
    }
    case QEvent::KeyPress:
        // Every widget of the window sees the press on its way up: the focused one answers.
        if (watched != QApplication::focusWidget() && QApplication::focusWidget())
            return false;
        return routeKey(*static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress: {
        // A press that no widget takes travels up through its parents: it is tested once.
        auto* press = static_cast<QMouseEvent*>(event);
        if (m_presentation.phase.peek() != Phase::open || press->timestamp() == m_lastPress)
            return false;
        m_lastPress = press->timestamp();
        if (m_presentation.bounds.isOutside(*press, m_content))
            m_presentation.phase.set(Phase::closed);
        return false;
    }
    case QEvent::WindowDeactivate:
        if (watched == m_content->window() && m_presentation.phase.peek() != Phase::closed)
            m_presentation.phase.set(Phase::closed);
        return false;
    default:
        return false;
    }
}

bool ContentDownloads::routeKey(QKeyEvent& key)
{
    using Phase = downloads::DownloadsPresentation::Phase;
    if (!m_button || m_presentation.phase.peek() != Phase::open)
        return false;
    const Qt::KeyboardModifiers held = key.modifiers() & ~Qt::KeypadModifier;
    if ((key.key() == Qt::Key_Down || key.key() == Qt::Key_Up) && held == Qt::NoModifier && !modalOver(m_content)
        && !m_composing) {
        return m_presentation.navigateResult && m_presentation.navigateResult(key.key() == Qt::Key_Down ? 1 : -1);
    }
    if (key.key() != Qt::Key_Escape)
        return false;
    downloads::DownloadsEscapeKey escape;
    escape.shift = held & Qt::ShiftModifier;
    escape.control = held & Qt::ControlModifier;
    escape.alt = held & Qt::AltModifier;
    escape.meta = held & Qt::MetaModifier;
    escape.autoRepeat = key.isAutoRepeat();
    escape.modal = modalOver(m_content);
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    std::optional<FocusedField> focused;
    if (field)
        focused.emplace(field, m_composing);
    const bool searchFocused = field && field->objectName() == QLatin1String("downloads.search");
    return m_presentation.handleEscape(escape, focused ? &*focused : nullptr, searchFocused);
}

void ContentDownloads::focusButton() { m_presentation.focusButton(); }

void ContentDownloads::close() { m_presentation.phase.set(downloads::DownloadsPresentation::Phase::closed); }

void ContentDownloads::phaseChanged()
{
    using Phase = downloads::DownloadsPresentation::Phase;
    if (m_presentation.phase.peek() != Phase::returningFocus)
        return;
    // One turn later, still returning: the button takes the keyboard focus and the panel is closed.
    QTimer::singleShot(0, this, [this] {
        if (m_presentation.phase.peek() != Phase::returningFocus)
            return;
        if (m_button)
            m_button->button()->setFocus(Qt::OtherFocusReason);
        m_presentation.buttonFocused.set(true);
        m_presentation.phase.set(Phase::closed);
    });
}

} // namespace plenix::window::content
