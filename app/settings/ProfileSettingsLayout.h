#pragma once

// The pieces every settings pane is built from: one frame (a body above a
// divider and a footer with Done), one grouping box with a thin outline, a
// heading and a detail line, a switch and a labelled-field layout. Colours come
// from the view environment's theme at each paint, the platform's without one.

#include "app/uikit/ChromeActionButtonStyle.h"

#include <QAbstractButton>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <initializer_list>

class QBoxLayout;
class QScrollArea;

namespace plenix::settings {

// The system font at a pixel size and weight, as the settings texts use it.
QFont settingsFont(int pixels, QFont::Weight weight);

// Widgets in a column `spacing` apart, aligned leading, with `top` and `bottom` space.
QWidget* settingsStack(int spacing, std::initializer_list<QWidget*> widgets, int top = 0, int bottom = 0);

// A settings action: ChromeActionButtonStyle, primary or secondary without a press callback.
uikit::ChromeActionButtonStyle settingsAction(bool primary);

// "Done" in the primary action style, its label at least 44 wide; Escape in
// its window triggers it, Return does not.
class SettingsDoneButton : public uikit::ChromeActionButton {
    Q_OBJECT
public:
    explicit SettingsDoneButton(std::function<void()> action, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
};

// The frame of a settings page: the body (in a vertical scroll area, or filling
// the space from the top-leading corner), a divider, and a footer row with the
// `done` view at its trailing end.
class SettingsPane : public QWidget {
    Q_OBJECT
public:
    SettingsPane(bool scrolls, QWidget* content, QWidget* done, QWidget* parent = nullptr);
    // The standard footer: a SettingsDoneButton that runs `dismiss`.
    SettingsPane(bool scrolls, std::function<void()> dismiss, QWidget* content, QWidget* parent = nullptr);

    bool scrolls() const { return m_scrolls; }
    QWidget* content() const { return m_content; }
    QWidget* done() const { return m_done; }
    // The scroll area of a scrolling pane; null otherwise.
    QScrollArea* scrollArea() const { return m_scrollArea; }

private:
    bool m_scrolls;
    QWidget* m_content;
    QWidget* m_done;
    QScrollArea* m_scrollArea = nullptr;
};

// A section title, verbatim, system font 16 semibold, announced as a heading.
class SettingsHeading : public QLabel {
    Q_OBJECT
public:
    explicit SettingsHeading(const QString& title, QWidget* parent = nullptr);
};

// A detail line, verbatim, system font 14, in the theme's dialog description
// colour (the platform's secondary text without a theme); wraps, never cut.
class SettingsDetail : public QLabel {
    Q_OBJECT
public:
    explicit SettingsDetail(const QString& text, QWidget* parent = nullptr);
    QColor textColor() const;

protected:
    bool event(QEvent* event) override;

private:
    void recolour();
};

// A one-point border inside a rounded rectangle of radius 16 laid over its
// parent, in the theme's utility-control border colour (the platform's mid
// colour without a theme). It takes no pointer input.
class SettingsOutline : public QWidget {
    Q_OBJECT
public:
    explicit SettingsOutline(QWidget* parent);
    QColor strokeColor() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// Rows stacked without spacing, 16 on the leading and trailing sides, inside a SettingsOutline.
class SettingsGroup : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGroup(QWidget* parent = nullptr);
    void addRow(QWidget* row);
    void addDivider();
    SettingsOutline* outline() const { return m_outline; }

private:
    QBoxLayout* m_rows;
    SettingsOutline* m_outline;
};

// A label and its control in one box layout whose direction flips: compact puts
// the label above (8 apart), regular beside (16 apart, control at the trailing
// end). The same widgets stay in place, so focus and text survive a flip.
class SettingsFieldStyle : public QWidget {
    Q_OBJECT
public:
    SettingsFieldStyle(QWidget* label, QWidget* control, bool compact = false, QWidget* parent = nullptr);
    bool compact() const { return m_compact; }
    void setCompact(bool compact);
    QWidget* label() const { return m_label; }
    QWidget* control() const { return m_control; }

private:
    void arrange();

    QWidget* m_label;
    QWidget* m_control;
    QBoxLayout* m_layout;
    bool m_compact;
};

// A small painted switch: a thumb in a capsule track, tinted with the theme's
// primary action colour (the platform's accent without a theme).
class SettingsSwitchStyle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitchStyle(const QString& accessibleName = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QColor tint() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace plenix::settings
