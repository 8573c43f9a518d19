/*
 * Shows one private browsing controller's window and closes it on request only with that
 * controller's consent. A close request reaches `closeEvent`, is ignored there, and goes through
 * `shouldClosePage` to the controller. A yes sets `m_closeConfirmed` and closes again; this time
 * the event is accepted and `closed` runs on a later turn. `closeNow` sets the same flag without
 * asking. The rest places the window beside its opener and holds its dark palette against theme
 * changes.
 */
#include "app/private/PrivateWindow.h"

#include "platform/Log.h"

#include <QChildEvent>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace plenix::incognito {

namespace {

const platform::Log& windowLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

} // namespace

// QRect's right edge is left + width - 1, hence the + 1 below. On a 1920x1080 screen at 0,0, an
// 800x600 window at 1200,500 cascades to 1222,522 and is pulled back to 1120,480, the last
// position that fits. A window 2000 wide gives -80 from the inner min, and the outer max turns
// that into 0.
QRect cascadedFrame(const QRect& beside, const QRect& available)
{
    QRect frame = beside.translated(cascadeStep, cascadeStep);
    if (!available.isValid())
        return frame;
    // Kept on the screen: a window that fits is moved back in, one that does not starts at the
    // screen's top-left corner.
    const int x = std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width()));
    const int y = std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height()));
    frame.moveTopLeft({x, y});
    return frame;
}

QPalette privateWindowPalette()
{
    QPalette palette;
    const QColor window(0x1e, 0x1e, 0x22);
    const QColor base(0x2a, 0x2a, 0x30);
    const QColor text(0xec, 0xec, 0xf0);
    const QColor disabled(0x80, 0x80, 0x88);
    // A colour set for one group does not reach the others, so the groups are filled in turn.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, off ? disabled : text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, window);
        palette.setColor(group, QPalette::Text, off ? disabled : text);
        palette.setColor(group, QPalette::PlaceholderText, disabled);
        palette.setColor(group, QPalette::Button, base);
        palette.setColor(group, QPalette::ButtonText, off ? disabled : text);
        palette.setColor(group, QPalette::ToolTipBase, base);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::Highlight, QColor(0x5e, 0x5c, 0xe6));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Light, QColor(0x3a, 0x3a, 0x40));
        palette.setColor(group, QPalette::Mid, QColor(0x30, 0x30, 0x36));
        palette.setColor(group, QPalette::Dark, QColor(0x12, 0x12, 0x14));
        palette.setColor(group, QPalette::Shadow, Qt::black);
    }
    return palette;
}

PrivateWindow::PrivateWindow(std::shared_ptr<IncognitoBrowsing> browsing, QWidget* beside)
    : m_browsing(std::move(browsing))
{
    setWindowTitle(title);
    const auto id = QString::fromStdString(m_browsing ? m_browsing->id().text() : platform::Uuid().text());
    setObjectName("incognito.window." + id);
    setAccessibleName(objectName());
    setPalette(privateWindowPalette());
    setAutoFillBackground(true);
    // Without `beside` the window keeps the default placement. With no screen found, the empty
    // rectangle makes `cascadedFrame` skip the clamping.
    if (beside) {
        const QScreen* screen = beside->screen() ? beside->screen() : QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect();
        setGeometry(cascadedFrame(beside->geometry(), available));
    }
}

PrivateWindow::~PrivateWindow() = default;

void PrivateWindow::quietTextEntry(QLineEdit& edit)
{
    // Qt has no autocorrection; prediction and automatic capitals are what it offers to turn off.
    edit.setInputMethodHints(edit.inputMethodHints() | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
}

bool PrivateWindow::shouldClosePage()
{
    if (m_closeConfirmed)
        return false;
    if (!m_browsing || m_browsing->closingWindow())
        return false;
    windowLog().debug("The private window is asked to close");
    // The answer may come after the window is gone, so the window is reached through a guarded
    // pointer.
    const QPointer<PrivateWindow> self(this);
    m_browsing->confirmWindowClose([self](bool mayClose) {
        if (!self || !mayClose)
            return;
        // Set before `close`, or `closeEvent` would ignore the event and ask the controller again.
        self->m_closeConfirmed = true;
        self->close();
    });
    return false;
}

void PrivateWindow::closeNow()
{
    m_closeConfirmed = true;
    close();
}

void PrivateWindow::performClose()
{
    (void)shouldClosePage();
}

void PrivateWindow::cancelLinkDrops(std::function<void()> done)
{
    // The completion runs once, also when nothing was landing.
    (void)host::PlenixChromiumWindow::cancelLinkDrops(std::move(done));
}

void PrivateWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closeConfirmed) {
        // The window manager's close button and every close request ask the controller first.
        event->ignore();
        (void)shouldClosePage();
        return;
    }
    event->accept();
    // Posted so that whoever hears `closed` may let go of the window after this event has unwound.
    // The callback is tested again on that turn in case it was cleared meanwhile, and a window
    // deleted before then drops the timer.
    if (closed)
        QTimer::singleShot(0, this, [this] {
            if (closed)
                closed();
        });
}

void PrivateWindow::changeEvent(QEvent* event)
{
    // A desktop theme change resets palettes; the private window stays dark.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        && !m_applyingPalette) {
        // `setPalette` sends a PaletteChange back into this method; the flag keeps that one from
        // setting the palette again.
        m_applyingPalette = true;
        setPalette(privateWindowPalette());
        m_applyingPalette = false;
    }
    host::PlenixChromiumWindow::changeEvent(event);
}

// ChildPolished is used and not ChildAdded, because a child may still be under construction when
// it is added, and the cast to QLineEdit would then fail.
bool PrivateWindow::event(QEvent* event)
{
    // Every line edit that joins the window gets the quiet text entry.
    if (event->type() == QEvent::ChildPolished)
        if (auto* edit = qobject_cast<QLineEdit*>(static_cast<QChildEvent*>(event)->child()))
            quietTextEntry(*edit);
    return host::PlenixChromiumWindow::event(event);
}

} // namespace plenix::incognito
