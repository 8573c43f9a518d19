/*
 * Lays an unpainted button over a control that the renderer draws. The constructor works out
 * regions, mask, enabling, focus policy and names once from the spec and context, and nothing here
 * recomputes them later. Hover and press go into slots the context points to, and `changed` runs
 * after the slots are written, so a reader called from it sees the new state. Clicks and an
 * accepted Space both end in the spec's `activate`.
 */
#include "app/frames/header/HeaderButton.h"

#include "app/uikit/AccessibleFactory.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QRegion>

namespace plenix::frames {
namespace {

// A control that does not fit, or sits in a header that is not revealed, is not announced.
class HeaderButtonAccessible final : public QAccessibleWidget {
public:
    explicit HeaderButtonAccessible(HeaderButton* button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // The cast holds because the constructor takes nothing but a HeaderButton.
        if (!static_cast<const HeaderButton*>(widget())->announced())
            state.invisible = true;
        return state;
    }
};

QAccessibleInterface* headerButtonFactory(const QString&, QObject* object)
{
    // Not dynamic_cast: the engine's own objects come here too, built without type information.
    if (auto* button = qobject_cast<HeaderButton*>(object))
        return new HeaderButtonAccessible(button);
    return nullptr;
}

} // namespace

HeaderButton::HeaderButton(HeaderButtonSpec spec, HeaderButtonContext context, QWidget* parent)
    : QAbstractButton(parent)
    , m_spec(std::move(spec))
    , m_context(std::move(context))
{
    uikit::installAccessibleFactory(headerButtonFactory);
    m_regions = visibleRegions(m_spec.bounds, m_spec.headerBounds, m_spec.exposed, m_spec.offered, m_spec.acceptsInput);
    setToolTip(m_spec.help);
    setEnabled(usable());
    setFocusPolicy(usable() ? Qt::StrongFocus : Qt::NoFocus);
    setGeometry(m_spec.bounds.toAlignedRect());
    QRegion shape;
    // Regions are in header coordinates and a mask is in the widget's own, so the control's origin
    // is taken off. Rounding goes outward: with bounds starting at 8, a region from 10.4 to 20.2
    // becomes 2.4 to 12.2 and masks 2 to 13.
    for (const QRectF& region : m_regions)
        shape += region.translated(-m_spec.bounds.topLeft()).toAlignedRect();
    // An empty mask would show the whole widget; a control with no regions takes no hits at all.
    if (shape.isEmpty() || !m_context.revealed)
        setAttribute(Qt::WA_TransparentForMouseEvents);
    else
        setMask(shape);
    setAccessibleName(m_spec.name);
    setObjectName(frameIdentifier(m_spec.identifierPrefix, m_spec.control.target));
    // Connected only when set, because calling an empty std::function throws.
    if (m_spec.activate)
        connect(this, &QAbstractButton::clicked, this, [this] { m_spec.activate(); });
    connect(this, &QAbstractButton::pressed, this, [this] { reportPressed(true); });
    connect(this, &QAbstractButton::released, this, [this] { reportPressed(false); });
}

void HeaderButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // Without a `keyboardFocus` callback this stays false and Space is refused.
    const bool holds = m_context.keyboardFocus && m_context.keyboardFocus() == m_spec.control;
    const bool pageInput = m_context.pageInputFocused && m_context.pageInputFocused();
    if (!spaceActivates({bool(m_spec.activate), m_spec.fits, m_spec.enabled, holds, pageInput})) {
        // An ignored key event goes on to the parent widget.
        event->ignore();
        return;
    }
    m_spec.activate();
    event->accept();
}

void HeaderButton::keyReleaseEvent(QKeyEvent* event)
{
    // Space acts on key press only; the button's own release click would act a second time.
    if (event->key() == Qt::Key_Space) {
        event->ignore();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

void HeaderButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    const HeaderControl& c = m_spec.control;
    if (c.kind == HeaderControl::Kind::tool && c.tool == HeaderControl::Tool::actions && m_context.hoveredActions)
        *m_context.hoveredActions = c.target;
    if (m_context.hovered)
        enterControl(*m_context.hovered, c);
    if (m_context.changed)
        m_context.changed();
}

void HeaderButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    const HeaderControl& c = m_spec.control;
    // The slot is shared between headers, so it is cleared only while it still names this frame;
    // another header's actions control may have taken it already.
    if (c.kind == HeaderControl::Kind::tool && c.tool == HeaderControl::Tool::actions && m_context.hoveredActions
        && *m_context.hoveredActions == c.target)
        m_context.hoveredActions->reset();
    if (m_context.hovered)
        leaveControl(*m_context.hovered, c);
    if (m_context.changed)
        m_context.changed();
}

bool HeaderButton::hitButton(const QPoint& position) const
{
    // Checks the exact rectangles, since the mask is rounded outward: with a region starting at
    // 2.4, x = 2 lies inside the mask but is no hit.
    for (const QRectF& region : m_regions) {
        if (region.translated(-m_spec.bounds.topLeft()).contains(position))
            return true;
    }
    return false;
}

void HeaderButton::reportPressed(bool down)
{
    // With no pressed slot even `changed` is skipped, whereas hover calls it with or without its
    // slot.
    if (!m_context.pressed)
        return;
    if (down)
        enterControl(*m_context.pressed, m_spec.control);
    else
        leaveControl(*m_context.pressed, m_spec.control);
    if (m_context.changed)
        m_context.changed();
}

} // namespace plenix::frames
