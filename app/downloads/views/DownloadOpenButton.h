#pragma once

// The invisible button over a saved row's tile and name that opens its file. Its style draws
// nothing: it reports the pressed state so that the row can draw its pressed look, and a press
// that ends because the button went away is reported as released.

#include <QAbstractButton>

#include <functional>

namespace plenix::downloads {

// Tells its owner each change of the pressed state after the first appearance, and false when
// the label disappears while pressed.
class DownloadOpenButtonStyle {
public:
    explicit DownloadOpenButtonStyle(std::function<void(bool)> pressChanged = {})
        : m_pressChanged(std::move(pressChanged))
    {
    }

    void pressedChanged(bool pressed);
    void disappeared();

private:
    std::function<void(bool)> m_pressChanged;
    bool m_pressed = false;
};

class DownloadOpenButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit DownloadOpenButton(std::function<void(bool)> pressChanged, QWidget* parent = nullptr);
    ~DownloadOpenButton() override;

    // Space or Return, pressed down or repeating, opens as a click does.
    std::function<void()> activated;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    DownloadOpenButtonStyle m_style;
};

} // namespace plenix::downloads
