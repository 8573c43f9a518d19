#pragma once

// The popovers of the capture controls.

#include <QApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <functional>

namespace plenix::capture {

// A capture popover: a panel in its window, hanging from the control that opened it. A press
// anywhere else closes it, as does any hide that its control did not ask for: that is the popover
// closing by itself. It lives in the window rather than in a popup window of its own so that it stays where
// it is put on every display server, window manager or none.
class CapturePopover final : public QFrame {
public:
    // `closedByItself` runs once, after the loop's turn, when the popover went without
    // closeByAnchor().
    CapturePopover(QWidget* window, std::function<void()> closedByItself)
        : QFrame(window)
        , m_closedByItself(std::move(closedByItself))
    {
        setObjectName(QStringLiteral("webpage.capturePopover"));
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        qApp->installEventFilter(this);
    }
    void closeByAnchor()
    {
        m_byAnchor = true;
        hide();
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && !m_byAnchor && isVisible()) {
            auto* pressed = qobject_cast<QWidget*>(watched);
            if (pressed && pressed->window() == window() && pressed != this && !isAncestorOf(pressed))
                hide();
        }
        return false;
    }
    void hideEvent(QHideEvent* event) override
    {
        QFrame::hideEvent(event);
        if (m_byAnchor || m_reported)
            return;
        m_reported = true;
        // After the hide is over: the answer may replace this very popover.
        QMetaObject::invokeMethod(
            qApp, [report = m_closedByItself] { report(); }, Qt::QueuedConnection);
        deleteLater();
    }

private:
    std::function<void()> m_closedByItself;
    bool m_byAnchor = false;
    bool m_reported = false;
};

} // namespace plenix::capture
