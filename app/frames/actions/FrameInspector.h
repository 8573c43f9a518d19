#pragma once

// The small form that edits one frame's name and size: "Frame <id>", the name (renamed on
// Return), width and height, and "Resize". While any of its fields holds the keyboard the frame
// is the window's explicit target. Sizes are checked by the native side, which refuses what it
// cannot show and says so in the frame's notice. Main thread only.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QWidget>

#include "app/window/BrowserModel.h"

#include <memory>

class QLineEdit;
class QPushButton;
class QLabel;

namespace plenix::frames {

class FrameInspector final : public QWidget {
    Q_OBJECT
public:
    FrameInspector(window::BrowserModel& model, std::shared_ptr<window::FramePresentation> frame,
        QWidget* parent = nullptr);
    ~FrameInspector() override;

    QLabel* headline() const { return m_headline; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* widthField() const { return m_width; }
    QLineEdit* heightField() const { return m_height; }
    QPushButton* resizeButton() const { return m_resize; }
    bool editing() const { return m_editing; }

    // A field's text as the resize reads it: not a number when it does not parse.
    static double parsedSize(const QString& text);
    // The frame's size as whole numbers, dropping the fraction.
    void readSize();
    void rename();
    void resize();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void focusChanged();

    std::weak_ptr<window::BrowserModel> m_model;
    std::shared_ptr<window::FramePresentation> m_frame;
    QLabel* m_headline;
    QLineEdit* m_name;
    QLineEdit* m_width;
    QLineEdit* m_height;
    QPushButton* m_resize;
    bool m_editing = false;
};

} // namespace plenix::frames
