#pragma once

// What a window lets its capture coordinator show: questions and site controls only while the
// window is on screen (shown and not minimised); leaving the screen gives up everything pending,
// and a question still up goes when the window stops being the active one.

#include <QObject>
#include <QPointer>

class QWidget;

namespace plenix::capture {

class CapturePermission;

class CaptureWindowWatch final : public QObject {
    Q_OBJECT
public:
    // Watches the window that holds `content`, whichever that becomes; lives as long as `content`.
    CaptureWindowWatch(CapturePermission& coordinator, QWidget* content);

    // The window can show capture prompts now.
    static bool showsPrompts(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bindWindow();
    void update();

    QPointer<CapturePermission> m_coordinator;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_window;
};

} // namespace plenix::capture
