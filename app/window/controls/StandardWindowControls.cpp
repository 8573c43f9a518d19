/*
 * Runs the close, minimize and zoom buttons of a frameless window and reports them to a shared
 * WindowControlCoordinator. install() makes and lays out the buttons; refreshNativeState() then
 * works out their visibility, enabled state, glyphs and hover from the window. This class does not
 * listen to the coordinator's changed(), so after pointerInside or interacting changes, a refresh
 * has to be called for hit testing to follow. An Alt-press goes through preparePress(), which
 * leaves a flag for zoomClicked() to use up.
 */
#include "app/window/controls/StandardWindowControls.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>

namespace plenix::window::controls {
namespace {

bool leftButtonDown()
{
    return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

QColor discColour(WindowButton kind)
{
    switch (kind) {
    case WindowButton::close:
        return QColor(0xff, 0x5f, 0x57);
    case WindowButton::miniaturize:
        return QColor(0xfe, 0xbc, 0x2e);
    case WindowButton::zoom:
        return QColor(0x28, 0xc8, 0x40);
    }
    return Qt::gray;
}

const char* buttonName(WindowButton kind)
{
    switch (kind) {
    case WindowButton::close:
        return "window.controls.close";
    case WindowButton::miniaturize:
        return "window.controls.minimize";
    case WindowButton::zoom:
        return "window.controls.zoom";
    }
    return "";
}

} // namespace

bool hasAttachedSheet(const QWidget* window)
{
    if (!window)
        return false;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The parent's window() is its nearest enclosing window, so a dialog opened from a nested
        // widget counts, while one opened from another dialog belongs to that dialog instead.
        if (top != window && top->isVisible() && top->windowModality() == Qt::WindowModal && top->parentWidget()
            && top->parentWidget()->window() == window)
            return true;
    }
    return false;
}

WindowControlButton::WindowControlButton(WindowButton kind, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    setObjectName(QString::fromLatin1(buttonName(kind)));
    setFocusPolicy(Qt::NoFocus);
    resize(frameSize);
    // Indexed by the enum's value, so the order has to match WindowButton.
    static const char* const names[] = {"Close", "Minimize", "Zoom"};
    setAccessibleName(QString::fromLatin1(names[static_cast<unsigned>(kind)]));
}

void WindowControlButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? discColour(m_kind) : QColor(0xc8, 0xc8, 0xc8));
    // In the 14 x 16 frame the disc is min(14, 16) - 2 = 12 across and sits at (1, 2), clear of
    // the edges.
    const double diameter = std::min(width(), height()) - 2;
    painter.drawEllipse(QRectF((width() - diameter) / 2, (height() - diameter) / 2, diameter, diameter));
}

std::vector<WindowControlButton*> makeStandardWindowButtons(const QWidget* window, QWidget* parent)
{
    // A window its manager decorates keeps the manager's buttons, which cannot be hidden.
    if (!window || !window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    return {new WindowControlButton(WindowButton::close, parent),
        new WindowControlButton(WindowButton::miniaturize, parent),
        new WindowControlButton(WindowButton::zoom, parent)};
}

StandardWindowControls::StandardWindowControls(std::shared_ptr<WindowControlCoordinator> presentation, QWidget* parent)
    : QWidget(parent)
    , m_presentation(std::move(presentation))
{
    setObjectName(QStringLiteral("window.controls"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

StandardWindowControls::~StandardWindowControls()
{
    detach();
}

WindowControlButton* StandardWindowControls::button(WindowButton kind) const
{
    for (WindowControlButton* made : m_buttons) {
        if (made->kind() == kind)
            return made;
    }
    return nullptr;
}

void StandardWindowControls::install(QWidget* window)
{
    // Dropping the earlier set first keeps a repeated install from leaving two rows, and leaves
    // `available` false when the window gets no buttons.
    detach();
    if (!window)
        return;
    std::vector<WindowControlButton*> made = makeStandardWindowButtons(window, this);
    if (made.size() < 3) {
        for (WindowControlButton* extra : made)
            delete extra;
        return;
    }
    m_window = window;
    m_buttons = std::move(made);
    // With 14-wide buttons and spacing 8 they land at 0, 22 and 44, and x ends at 66; taking off
    // the trailing gap publishes a size of 58 x 16.
    double x = 0;
    double height = 0;
    for (WindowControlButton* made : m_buttons) {
        made->setHidden(!m_showsButtons);
        made->move(int(x), 0);
        x += spacing + made->width();
        height = std::max(height, double(made->height()));
    }
    connect(button(WindowButton::close), &QAbstractButton::clicked, this, [this] {
        if (m_window)
            m_window->close();
    });
    connect(button(WindowButton::miniaturize), &QAbstractButton::clicked, this, [this] {
        if (m_window)
            m_window->showMinimized();
    });
    connect(button(WindowButton::zoom), &QAbstractButton::clicked, this, &StandardWindowControls::zoomClicked);
    // Controls and size are stored before `available` turns true, so a listener woken by that
    // change can read both. The refresh comes after it, because usesSystemChrome() holds while
    // `available` is false and would hide the buttons.
    m_presentation->setControls(this);
    m_presentation->setSize(QSizeF(x - spacing, height));
    m_presentation->setAvailable(true);
    refreshNativeState();
}

void StandardWindowControls::detach()
{
    m_zoomPerformsZoom = false;
    if (!m_presentation)
        return;
    m_presentation->setOverControls(false);
    m_presentation->setGlyphs({});
    // Another view may have registered itself since; its entry is left alone.
    if (m_presentation->controls() == this)
        m_presentation->setControls(nullptr);
    for (WindowControlButton* made : m_buttons)
        delete made;
    m_buttons.clear();
    m_window.clear();
    m_presentation->setAvailable(false);
    // With m_buttons now empty, this clears the mask and lets the mouse through again.
    updateHitTesting();
}

// Reading the Alt flag also resets it, so the next plain click is about full screen again.
void StandardWindowControls::zoomClicked()
{
    if (!m_window)
        return;
    // An Alt-press maximises or restores; a plain one is the window's full screen.
    if (std::exchange(m_zoomPerformsZoom, false)) {
        if (m_window->isMaximized())
            m_window->showNormal();
        else
            m_window->showMaximized();
        return;
    }
    if (m_window->isFullScreen())
        m_window->showNormal();
    else
        m_window->showFullScreen();
}

void StandardWindowControls::setShowsButtons(bool shows)
{
    if (m_showsButtons == shows)
        return;
    m_showsButtons = shows;
    updateFactoryVisibility();
}

void StandardWindowControls::updateFactoryVisibility()
{
    const bool hidden = !m_showsButtons || m_presentation->usesSystemChrome();
    for (WindowControlButton* made : m_buttons) {
        if (made->isHidden() != hidden)
            made->setHidden(hidden);
    }
    updateHitTesting();
}

void StandardWindowControls::refreshNativeState()
{
    if (!m_window)
        return;
    updateFactoryVisibility();
    // The close button waits while a sheet is on the window; zoom needs a window that resizes.
    const bool sheet = hasAttachedSheet(m_window);
    // A fixed-size window, say 400 x 300 as both minimum and maximum, gets no zoom.
    const bool resizable = m_window->minimumSize() != m_window->maximumSize();
    std::vector<WindowControlGlyph> glyphs;
    for (WindowControlButton* made : m_buttons) {
        bool enabled = true;
        if (made->kind() == WindowButton::close)
            enabled = !sheet;
        else if (made->kind() == WindowButton::zoom)
            enabled = resizable;
        if (made->isEnabled() != enabled)
            made->setEnabled(enabled);
        // Read back with isEnabled() because a disabled parent disables the button too.
        glyphs.push_back({made->kind(), QRectF(made->geometry()), made->isEnabled()});
    }
    m_presentation->setGlyphs(std::move(glyphs));
    refreshGlyphHover();
}

void StandardWindowControls::refreshGlyphHover()
{
    if (!m_window) {
        m_presentation->setOverControls(false);
        return;
    }
    // The cursor is asked for directly, since enter and leave events pass this widget by while it
    // is transparent to the mouse. The whole rectangle counts, gaps between buttons included, but
    // not while the left button is held, as in a drag.
    m_presentation->setOverControls(!leftButtonDown() && rect().contains(mapFromGlobal(QCursor::pos())));
    updateHitTesting();
}

void StandardWindowControls::updateHitTesting()
{
    // Only the buttons take clicks, and only while the controls are revealed.
    const bool takes = m_presentation && !m_presentation->usesSystemChrome()
        && (m_presentation->pointerInside() || m_presentation->interacting()) && !m_buttons.empty();
    // The attribute means the opposite of `takes`, so equal values show that it is out of date.
    if (testAttribute(Qt::WA_TransparentForMouseEvents) == takes)
        setAttribute(Qt::WA_TransparentForMouseEvents, !takes);
    // The mask leaves out the gaps between buttons, so a press there falls to whatever lies
    // beneath.
    QRegion buttons;
    for (WindowControlButton* made : m_buttons)
        buttons += made->geometry();
    if (buttons.isEmpty())
        clearMask();
    else if (mask() != buttons)
        setMask(buttons);
}

void StandardWindowControls::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Sampled on entry, as Alt may have been pressed or released while the pointer was elsewhere.
    m_presentation->setOptionHeld(QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier));
    m_presentation->setOverControls(!leftButtonDown());
}

void StandardWindowControls::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_presentation->setOverControls(false);
}

// Has to run before the button's clicked signal, which reads the flag. This method only ever sets
// it; restoreZoomAction(), detach() or the click itself resets it. The position is mapped from
// global coordinates, so the event may come from another widget.
void StandardWindowControls::preparePress(const QMouseEvent& event)
{
    WindowControlButton* zoom = button(WindowButton::zoom);
    if (m_presentation->usesSystemChrome() || !(m_presentation->pointerInside() || m_presentation->interacting())
        || !zoom)
        return;
    if (zoom->rect().contains(zoom->mapFromGlobal(event.globalPosition().toPoint()))
        && event.modifiers().testFlag(Qt::AltModifier))
        m_zoomPerformsZoom = true;
}

} // namespace plenix::window::controls
