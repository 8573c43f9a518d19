/*
 * Lays out and paints the band for the selected plenix and turns clicks, typing and focus changes
 * into changes of the shared PlenixIslandState. Data enters through update(), which stores the
 * inputs, rebuilds the preview rows, places the live controls and brings the emoji picker in line
 * with the state's emojiTarget. Swipe changes run update() again with the stored inputs. Handlers
 * change the state first and then call the changed action, so the island reads finished values.
 * During a swipe preview the live controls are hidden and paintEvent() draws rows with the same
 * measurements.
 */
#include "app/plenixes/island/PlenixIslandIdentity.h"

#include "app/plenixes/emoji/EmojiPicker.h"
#include "app/plenixes/island/PlenixIslandSelector.h"
#include "app/plenixes/themes/picker/ThemePickerButton.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeTemplateImage.h"
#include "app/uikit/ChromeTextField.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace plenix::island {
namespace {

// Without a resolved theme the colour comes from the widget's own palette, so the divider is still
// drawn.
QColor border(const std::optional<themes::ResolvedTheme>& theme, const QWidget* widget)
{
    return theme ? uikit::toQColor(theme->utilityControl.border) : widget->palette().color(QPalette::Mid);
}

QColor iconInk(const std::optional<themes::ResolvedTheme>& theme, const QWidget* widget)
{
    return theme ? uikit::toQColor(theme->iconButton.icon) : widget->palette().color(QPalette::WindowText);
}

} // namespace

PlenixIslandGlyph::PlenixIslandGlyph(QString name, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_ink(palette().color(QPalette::WindowText))
{
    // The glyph serves as a button's label; letting mouse events pass through leaves hover and
    // clicks to the button beneath it.
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PlenixIslandGlyph::setInk(QColor ink)
{
    // The band sets the ink at each live update, swipe steps included, so an unchanged colour must
    // not cost a repaint.
    if (ink == m_ink)
        return;
    m_ink = ink;
    update();
}

// Static, so the preview can paint the same image at any offset without creating a widget for it.
void PlenixIslandGlyph::draw(QPainter& painter, const QString& name, const QRectF& rect, const QColor& ink)
{
    uikit::drawTemplateImage(painter, QStringLiteral(":/plenixes/island/%1.svg").arg(name), rect, ink);
}

void PlenixIslandGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    draw(painter, m_name, QRectF(rect()), m_ink);
}

// Builds the controls once; update() only reconfigures and moves them. They share the parent
// m_live, so one visibility switch swaps the live row for the painted preview. m_theme is created
// inside m_live, which relies on m_live being declared before it.
PlenixIslandIdentity::PlenixIslandIdentity(PlenixIslandState& state, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_actions(std::move(actions))
    , m_live(new QWidget(this))
    , m_theme(new QWidget(m_live))
{
    setObjectName(QStringLiteral("plenix.identity"));
    uikit::ChromeButton::Configuration emoji;
    emoji.title = QStringLiteral("Change plenix emoji");
    emoji.identifier = QStringLiteral("plenix.identity.emoji");
    emoji.variant = uikit::ChromeButtonVariant::ghost;
    emoji.size = uikit::ChromeButtonSize::large;
    emoji.artworkHoverEnabled = true;
    emoji.tooltip = QStringLiteral("Click to change emoji");
    emoji.focusOnActivation = true;
    emoji.action = [this] { openEmoji(); };
    m_emoji = new uikit::ChromeButton(std::move(emoji),
        new uikit::ChromeEmoji(QString(), uikit::ChromeButtonSize::medium), m_live);
    // The island stays open while the emoji button holds focus.
    m_emoji->installEventFilter(this);

    uikit::ChromeTextField::Configuration name;
    name.title = QStringLiteral("Plenix name");
    name.identifier = QStringLiteral("plenix.identity.name");
    name.placeholder = QStringLiteral("Plenix name");
    name.type = uikit::ChromeTextFieldType::ghost;
    name.typography = uikit::ChromeTextFieldTypography::plenixName;
    name.tooltip = QStringLiteral("Click to rename");
    // The result of the rename is dropped on purpose: the island is told of the change whether or
    // not the rename went through.
    name.submit = [this] {
        (void)m_state.finishRename();
        if (m_actions.changed)
            m_actions.changed();
    };
    name.cancel = [this] { cancel(); };
    m_name = new uikit::ChromeTextField(std::move(name), m_live);
    // The island's focus state and rename draft follow the field.
    connect(m_name, &uikit::ChromeTextField::focusChanged, this, [this](bool focused) {
        // cancel() clears nameFocused before it takes focus away, so the flag already agrees here
        // and no second change is reported.
        if (m_state.nameFocused == focused)
            return;
        m_state.nameFocused = focused;
        // Reported from the event loop, once the focus change is complete. Moving from the name to
        // the emoji button first clears one flag and then sets the other; a report in between
        // would show neither control focused.
        if (m_actions.changed)
            QTimer::singleShot(0, this, [this] { m_actions.changed(); });
    });
    connect(m_name, &uikit::ChromeTextField::textEdited, this, [this](const QString& text) {
        m_state.setNameText(m_inputs.items, m_inputs.selectedIndex, text.toStdString());
    });

    // The theme slot holds the button the island's actions build.
    m_theme->setObjectName(QStringLiteral("plenix.identity.themeSlot"));
    // The slot keeps its size even when no theme button is supplied, so the controls around it
    // stay where they are.
    m_theme->setFixedSize(int(slot), int(slot));

    uikit::ChromeButton::Configuration remove;
    remove.title = QStringLiteral("Delete plenix");
    remove.identifier = QStringLiteral("plenix.delete");
    remove.variant = uikit::ChromeButtonVariant::ghost;
    remove.size = uikit::ChromeButtonSize::large;
    remove.artworkHoverEnabled = true;
    remove.showsHelp = true;
    remove.tooltip = QStringLiteral("Delete plenix");
    remove.focusOnActivation = true;
    remove.action = [this] {
        if (m_actions.openDeletion)
            m_actions.openDeletion();
    };
    m_delete =
        new uikit::ChromeButton(std::move(remove), new PlenixIslandGlyph(QStringLiteral("PlenixDelete")), m_live);
    // Focus on this button is tracked through the same filter, which keeps deleteFocused current.
    m_delete->installEventFilter(this);

    // update() takes its inputs by value, so m_inputs is copied before it is moved back into
    // itself.
    const auto redraw = [this] { update(m_inputs); };
    m_observations.push_back(state.swipe().anchor.subscribe(redraw));
    m_observations.push_back(state.swipe().position.subscribe(redraw));
    m_observations.push_back(state.swipe().showsPreview.subscribe(redraw));
}

PlenixIslandIdentity::~PlenixIslandIdentity()
{
    qApp->removeEventFilter(this);
    // The picker is a child of the window, not of the band, and would otherwise outlive it with
    // callbacks that point here. If the window has already deleted it, the QPointer is null and
    // the delete does nothing.
    delete m_picker.data();
}

// Runs for new inputs and for each swipe change, so every step must be repeatable: text, parents
// and the picker are touched only as far as they differ or can be set again without harm.
void PlenixIslandIdentity::update(Inputs inputs)
{
    m_inputs = std::move(inputs);
    const double width = m_inputs.width;
    setFixedSize(int(std::lround(width)), int(PlenixIslandPreview::bandHeight));
    const std::size_t count = m_inputs.items.size();
    std::optional<std::size_t> selected = m_inputs.selectedIndex;
    if (selected && *selected >= count)
        selected.reset();
    PlenixSwipePresentation& swipe = m_state.swipe();

    // Rows are rebuilt together with the stored items, because paintEvent() uses each row's
    // position as an index into m_inputs.items. With no swipe position the selected index stands
    // in: index 2 gives position 2.0.
    m_rows.clear();
    if (m_inputs.selectedIndex) {
        const auto anchor = swipe.anchor.peek();
        const double p = swipe.position.peek().value_or(double(*m_inputs.selectedIndex));
        for (std::size_t n : PlenixIslandPreview::rows(anchor ? std::optional<long long>(*anchor) : std::nullopt,
                 m_inputs.selectedIndex, count)) {
            m_rows.push_back({n, PlenixIslandPreview::offset(n, p, width),
                QString::fromStdString(displayName(m_inputs.items[n].name))});
        }
    }

    // A stale selection shows the divider alone, as no selection does.
    const bool live = selected && !swipe.showsPreview.peek();
    m_live->setVisible(live);
    if (live) {
        const PlenixNavigationItem& item = m_inputs.items[*selected];
        // Changes a copy of the current configuration, so the title, action and other settings
        // from the constructor are kept while isPresented follows the picker.
        auto configuration = m_emoji->configuration();
        configuration.isPresented = m_state.emojiTarget.has_value();
        m_emoji->setConfiguration(std::move(configuration));
        if (auto* glyph = qobject_cast<uikit::ChromeEmoji*>(m_emoji->label()))
            glyph->setSymbol(QString::fromStdString(item.emoji));
        m_emoji->setAccessibleDescription(QString::fromStdString(item.emoji));
        m_emoji->setEnabled(m_inputs.canEdit);
        // While the field has focus and there is no draft, its text is left alone; otherwise it is
        // set only when it differs.
        const QString text = QString::fromStdString(m_state.nameText(m_inputs.items, selected));
        // A draft just begun shows its text ("Home" for the library's own name) in the field.
        if ((!m_name->lineEdit()->hasFocus() || m_state.renameDraft) && m_name->text() != text)
            m_name->setText(text);
        m_name->setEnabled(m_inputs.canEdit);
        // A finished rename takes focus out of the field.
        if (!m_state.nameFocused && m_name->lineEdit()->hasFocus())
            m_name->setFocusBinding(false);
        m_delete->setEnabled(m_inputs.canDelete);
        // With a single plenix the button is hidden, and its space goes to the name field.
        m_delete->setVisible(count >= 2);
        if (auto* glyph = dynamic_cast<PlenixIslandGlyph*>(m_delete->label()))
            glyph->setInk(iconInk(m_inputs.theme, this));

        // At width 300 with two plenixes: the field gets 300 - 72 - 36 = 192 from x = 36, the
        // theme slot starts at 232 and the delete button at 268, ending at 300. With one plenix
        // the field gets 228 and the theme slot moves to 268. A very narrow band gives the field
        // width 0, not a negative one.
        const int deleteWidth = count >= 2 ? int(slot + rowSpacing) : 0;
        const int fieldWidth = std::max(0, int(width) - int(slot + rowSpacing) * 2 - deleteWidth);
        m_live->setGeometry(0, 17, int(width), int(slot));
        m_emoji->setGeometry(0, 0, int(slot), int(slot));
        m_name->setGeometry(int(slot + rowSpacing), 0, fieldWidth, int(slot));
        m_theme->move(int(slot + rowSpacing) + fieldWidth + int(rowSpacing), 0);
        // Asked at each update, so the action can configure its button for this plenix. A button
        // already in the slot is left in place; a new one needs show(), since setParent() hides a
        // widget.
        if (m_actions.themeButton) {
            if (QWidget* button = m_actions.themeButton(item.id); button && button->parentWidget() != m_theme) {
                button->setParent(m_theme);
                button->setGeometry(0, 0, int(slot), int(slot));
                button->show();
            }
        }
        m_delete->setGeometry(m_theme->x() + int(slot + rowSpacing), 0, int(slot), int(slot));
    }
    // Done even when the live row is hidden, so clearing emojiTarget elsewhere closes the picker
    // at the next update.
    syncPicker();
    // Qualified because update(Inputs) hides the base method; this one schedules the repaint of
    // the divider and the preview rows.
    QWidget::update();
}

// Both state fields are cleared before clearFocus(), because losing focus runs the focusChanged
// handler, which must find nothing left to do.
void PlenixIslandIdentity::cancel()
{
    m_state.renameDraft.reset();
    m_state.nameFocused = false;
    m_name->clearFocus();
    if (m_actions.changed)
        m_actions.changed();
}

// Finishes any rename first and stops if that fails, leaving the picker as it was. emojiFocused is
// set before that, so the flag is already up whichever path reports the change.
void PlenixIslandIdentity::openEmoji()
{
    m_state.emojiFocused = true;
    if (!m_state.finishRename()) {
        if (m_actions.changed)
            m_actions.changed();
        return;
    }
    const auto selected = m_inputs.selectedIndex;
    if (!selected || *selected >= m_inputs.items.size())
        return;
    // The picker hangs under the emoji button, which is hidden during a preview, so the swipe is
    // reset before the target changes.
    m_state.swipe().reset();
    if (m_state.emojiTarget)
        m_state.emojiTarget.reset();
    else
        m_state.emojiTarget = m_inputs.items[*selected];
    if (m_actions.changed)
        m_actions.changed();
    // Called directly as well, since the changed action may be empty or may not lead to an update.
    syncPicker();
}

void PlenixIslandIdentity::closePicker()
{
    // Takes back only the application-wide filter installed with the picker; the filters on the
    // two buttons stay.
    qApp->removeEventFilter(this);
    emoji::closeLater(m_picker);
}

// Makes the picker match emojiTarget: creates it, reconfigures the open one, or closes it. A band
// that is its own window has nothing to host the picker, so none is shown.
void PlenixIslandIdentity::syncPicker()
{
    if (!m_state.emojiTarget || !window() || window() == this) {
        if (m_picker)
            closePicker();
        return;
    }
    const PlenixNavigationItem target = *m_state.emojiTarget;
    emoji::EmojiPicker::Configuration configuration;
    configuration.selected = QString::fromStdString(target.emoji);
    configuration.canSelect = m_inputs.canEdit;
    // The id is captured by value, so the chosen emoji goes to the plenix the picker was opened
    // for, even if the selection has moved since.
    configuration.choose = [this, id = target.id](const QString& symbol) {
        return m_actions.chooseEmoji && m_actions.chooseEmoji(symbol.toStdString(), id);
    };
    // Marks this as the picker's own closing. Toggling by the button or pressing outside does not
    // set the flag, and returnFocus() acts only on it.
    configuration.willDismiss = [this] { m_state.returnsEmojiFocus = true; };
    configuration.dismiss = [this] {
        // The picker is in its own handler: it goes once that has returned.
        QTimer::singleShot(0, this, [this] {
            // The target goes first: with it still set, an update would create the picker again
            // and returnFocus() would give up.
            m_state.emojiTarget.reset();
            closePicker();
            if (m_actions.changed)
                m_actions.changed();
            returnFocus();
        });
    };
    if (!m_picker) {
        // A child of the window, over everything in it: no compositor under Xvfb, no top-level.
        m_picker = new emoji::EmojiPicker(std::move(configuration), window());
        m_picker->adjustSize();
        // Filtering the application lets the band see presses on any widget, which is how an
        // outside press is noticed.
        qApp->installEventFilter(this);
    } else {
        m_picker->setConfiguration(std::move(configuration));
    }
    uikit::setBrowserTheme(m_picker, m_inputs.theme);
    // Repeated at each sync, so an open picker follows its button when the band is laid out again.
    emoji::placeUnder(*m_picker, *m_emoji);
}

void PlenixIslandIdentity::returnFocus()
{
    // The picker closed itself: focus goes back to its button once it is gone.
    if (!m_state.returnsEmojiFocus || m_state.emojiTarget)
        return;
    // Cleared before focus moves, so one dismissal returns focus at most once, even if the button
    // is hidden or disabled.
    m_state.returnsEmojiFocus = false;
    if (m_emoji->isVisible() && m_emoji->isEnabled()) {
        m_emoji->setFocus(Qt::OtherFocusReason);
        // Read back, not assumed: setFocus() does not give focus while the window is inactive.
        m_state.emojiFocused = m_emoji->hasFocus();
    }
    if (m_actions.changed)
        m_actions.changed();
}

// Serves both the filters on the two buttons and, while the picker is open, the one on the
// application. A button's focus event then arrives here twice; comparing with the stored flag
// makes the second arrival do nothing.
bool PlenixIslandIdentity::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_delete && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        if (m_state.deleteFocused != focused) {
            m_state.deleteFocused = focused;
            if (m_actions.changed)
                QTimer::singleShot(0, this, [this] { m_actions.changed(); });
        }
    }
    if (watched == m_emoji && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        if (m_state.emojiFocused != focused) {
            m_state.emojiFocused = focused;
            if (m_actions.changed)
                QTimer::singleShot(0, this, [this] { m_actions.changed(); });
        }
    }
    if (event->type() == QEvent::MouseButtonPress && m_picker) {
        // The button's own press toggles; any other outside press closes, without asking the
        // picker and so without giving focus back.
        if (emoji::pressedOutside(static_cast<QMouseEvent*>(event)->globalPosition().toPoint(), m_picker, m_emoji)) {
            m_state.emojiTarget.reset();
            closePicker();
            if (m_actions.changed)
                m_actions.changed();
        }
    }
    // The press is not consumed, so a click that closes the picker still reaches the widget under
    // it.
    return QWidget::eventFilter(watched, event);
}

void PlenixIslandIdentity::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The divider is drawn in every state; the controls and preview rows start lower, at y = 17.
    painter.fillRect(QRectF(0, 8, width(), 1), border(m_inputs.theme, this));
    if (!m_state.swipe().showsPreview.peek() || m_rows.empty())
        return;
    // The preview strip: at most three painted rows, clipped to the band's row box.
    const QRectF box(0, 17, m_inputs.width, PlenixIslandPreview::rowHeight);
    // Rows sliding in or out lie partly beyond the band's sides, and the clip cuts them there.
    painter.setClipRect(box);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = iconInk(m_inputs.theme, this);
    const bool deletes = m_inputs.items.size() >= 2;
    for (const PreviewRow& row : m_rows) {
        const double x = row.offset;
        const PlenixNavigationItem& item = m_inputs.items[row.position];
        painter.setFont(uikit::ChromeEmoji::font(uikit::ChromeButtonSize::medium));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(x, box.top(), slot, slot), Qt::AlignCenter,
            uikit::ChromeEmoji::drawnText(QString::fromStdString(item.emoji)));
        // Mirrors the live layout, so nothing jumps when the preview takes over. At width 300 with
        // two plenixes, trailing is 72 and the name 192 wide from x + 36; the theme icon lands at
        // x + 232 and the delete glyph at x + 268.
        const double trailing = (deletes ? 2 : 1) * (slot + rowSpacing);
        const QRectF name(x + slot + rowSpacing, box.top(),
            std::max(0.0, m_inputs.width - slot - rowSpacing - trailing), slot);
        painter.setFont(uikit::ChromeTextField::textFont(uikit::ChromeTextFieldType::ghost,
            uikit::ChromeTextFieldTypography::plenixName));
        painter.setPen(m_inputs.theme
                ? uikit::toQColor(uikit::roleColor(m_inputs.theme->shell, themes::ThemeRole::textPrimary))
                : palette().color(QPalette::WindowText));
        painter.drawText(name.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, row.name);
        // QRectF::right() is the true edge, x plus width, so the spacing is added without the
        // off-by-one of QRect.
        themes::ThemePickerButton::drawIcon(painter, QRectF(name.right() + rowSpacing, box.top(), slot, slot), ink);
        if (deletes)
            PlenixIslandGlyph::draw(painter, QStringLiteral("PlenixDelete"),
                QRectF(name.right() + 2 * rowSpacing + slot, box.top(), slot, slot), ink);
    }
}

} // namespace plenix::island
