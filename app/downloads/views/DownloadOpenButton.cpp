/*
 * Turns Qt's button signals into two callbacks: press changes pass through the style, which drops
 * repeats, while clicks and keys end in `activated`. Hiding or destroying the button while it is
 * pressed goes through the same style, so the owner gets one false for each true.
 */
#include "app/downloads/views/DownloadOpenButton.h"

#include <QKeyEvent>

namespace plenix::downloads {

void DownloadOpenButtonStyle::pressedChanged(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    if (m_pressChanged)
        m_pressChanged(pressed);
}

void DownloadOpenButtonStyle::disappeared()
{
    if (m_pressed)
        pressedChanged(false);
}

DownloadOpenButton::DownloadOpenButton(std::function<void(bool)> pressChanged, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(std::move(pressChanged))
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::pressed, this, [this] { m_style.pressedChanged(true); });
    connect(this, &QAbstractButton::released, this, [this] { m_style.pressedChanged(false); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (activated)
            activated();
    });
}

DownloadOpenButton::~DownloadOpenButton()
{
    // The callback may run here, so what it captures must outlive the button.
    m_style.disappeared();
}

// The base class leaves this pure virtual, so an override is required even to draw nothing.
void DownloadOpenButton::paintEvent(QPaintEvent*) { }

void DownloadOpenButton::keyPressEvent(QKeyEvent* event)
{
    // Handled on key down without the base class, so these keys leave the pressed state alone and
    // each auto-repeat calls `activated` again.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (activated)
            activated();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void DownloadOpenButton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

void DownloadOpenButton::hideEvent(QHideEvent* event)
{
    m_style.disappeared();
    QAbstractButton::hideEvent(event);
}

} // namespace plenix::downloads
