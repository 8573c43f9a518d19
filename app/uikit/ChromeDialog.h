#pragma once

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QString>
#include <QWidget>

#include "app/uikit/ThemeQt.h"

#include <optional>
#include <vector>

class QLabel;
class QPainterPath;

namespace plenix::uikit {

enum class ChromeColorScheme { light, dark };

// The one frame of the system's modal sheets: a 440-point card with a title, an optional
// description, the caller's content and the caller's actions at the trailing edge, over a themed
// background of its own. Every word comes from the caller. Theme and reduced transparency come
// from the view environment; without a theme it takes the window background and the light
// scheme.
class ChromeDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int dialogWidth = 440;
    static constexpr int contentWidth = 408;
    static constexpr int inset = 16;
    static constexpr int bodySpacing = 20;
    static constexpr int headerSpacing = 8;
    static constexpr int actionSpacing = 8;

    // Takes the content and the actions as children; either may be null or empty.
    ChromeDialog(QString title, std::optional<QString> description, double cornerRadius, QWidget* content,
        std::vector<QWidget*> actions, QWidget* parent = nullptr);

    double cornerRadius() const { return m_cornerRadius; }
    // The height the content needs at the dialog's width.
    int fittingHeight() const;
    // Dark only under a dark theme; platform controls inside follow it.
    ChromeColorScheme colorScheme() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* descriptionLabel() const { return m_description; }

    // The card's outline, for a presentation that wants the same shape.
    QPainterPath outline() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyEnvironment();

    double m_cornerRadius;
    QLabel* m_title;
    QLabel* m_description = nullptr;
};

// Presents a dialog as a sheet of a window: a child of the window over all of it that keeps
// presses from the window below, with the dialog centred across its top. Linux windows have no
// sheets of their own, and Xvfb no compositor for a translucent top-level, so the sheet lives
// inside the window.
class ChromeSheet : public QWidget {
    Q_OBJECT
public:
    // The sheet takes the dialog as its child and shows itself.
    static ChromeSheet* present(ChromeDialog* dialog, QWidget* window);
    // Whether `window` has a sheet up.
    static bool isAttached(const QWidget* window);

    ChromeDialog* dialog() const { return m_dialog; }
    // Closes the sheet and deletes it with its dialog.
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ChromeSheet(ChromeDialog* dialog, QWidget* window);
    void place();

    ChromeDialog* m_dialog;
};

} // namespace plenix::uikit
