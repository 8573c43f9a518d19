#pragma once

// The zoom options the zoom strip's percentage opens: every zoom command as a row with its key,
// driven by the pointer and the keyboard. Focuses its first enabled row once shown; Down and Up
// move over the enabled rows with wrap-around, Return performs the focused row, Escape closes.

#include "app/frames/zoom/model/PlenixZoomCommand.h"
#include "app/library/observation/Observation.h"
#include "app/window/PlenixZoomActions.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

namespace plenix::frames::zoom {

class ZoomOptionRow final : public QAbstractButton {
public:
    static constexpr int rowWidth = 206;
    static constexpr int rowHeight = 30;
    ZoomOptionRow(PlenixZoomCommand command, QWidget* parent);
    PlenixZoomCommand command() const { return m_command; }
    // None for a command without a key.
    std::optional<QString> trailingText() const;
    bool showsHover() const;
    QSize sizeHint() const override { return {rowWidth, rowHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    PlenixZoomCommand m_command;
};

class ZoomOptions final : public QWidget {
public:
    static constexpr int listWidth = 218;
    static constexpr int inset = 6;
    static constexpr int rowSpacing = 2;

    // A popup of its own window; `anchor` is the control it opens from.
    ZoomOptions(window::PlenixZoomActions actions, QWidget* anchor);
    ~ZoomOptions() override;

    // Shows below the anchor, above it when the screen has no room below.
    void present();
    ZoomOptionRow* row(PlenixZoomCommand command) const;
    std::optional<PlenixZoomCommand> hovered() const { return m_hovered; }
    // The row holding keyboard focus; it keeps its command when its row turns disabled.
    std::optional<PlenixZoomCommand> focused() const { return m_focused; }
    // Gives keyboard focus to the row, or to no row.
    void setFocused(std::optional<PlenixZoomCommand> command);
    // Moves keyboard focus among the enabled rows.
    void moveFocus(int offset);
    void setHovered(std::optional<PlenixZoomCommand> command)
    {
        m_hovered = command;
        update();
    }
    void setActions(window::PlenixZoomActions actions);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class ZoomOptionRow;
    void refresh();
    std::vector<PlenixZoomCommand> enabledCommands() const;

    window::PlenixZoomActions m_actions;
    QWidget* m_anchor;
    std::array<ZoomOptionRow*, 7> m_rows {};
    std::optional<PlenixZoomCommand> m_hovered;
    std::optional<PlenixZoomCommand> m_focused;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::frames::zoom
