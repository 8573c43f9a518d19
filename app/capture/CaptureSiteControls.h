#pragma once

// The controls of one page's site while the window's coordinator has its site panel open: the
// saved rule of each device with the visit's grant and the tab's use of it, the failed save's
// retry, and Done. Everything is read afresh from the coordinator, its rules store and the page
// on each of their changes.

#include "app/capture/CapturePermission.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace plenix::capture {

class CaptureRuleRow;
class CaptureRuleSaveError;

class CaptureSiteControls : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 335;

    CaptureSiteControls(CapturePermission& permission, CapturePermission::SitePanel panel, QWidget* parent = nullptr);

    CaptureRuleRow* ruleRow(CaptureInput input) const;
    QLabel* footnote() const { return m_footnote; }
    // "Allowed this visit" with its "Reset to Ask", the in-use line and the system's line.
    QWidget* visitLine(CaptureInput input) const;
    QPushButton* resetButton(CaptureInput input) const;
    QLabel* inUseLine(CaptureInput input) const;
    QLabel* systemLine(CaptureInput input) const;
    CaptureRuleSaveError* saveError() const { return m_saveError; }
    QAbstractButton* doneButton() const { return m_done; }

    // Reads everything again.
    void refresh();

signals:
    // The controls have the keyboard: the camera's rule once shown, the control that had it
    // once a save ends.
    void keyboardTaken();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Device {
        CaptureRuleRow* rule = nullptr;
        QWidget* visit = nullptr;
        QPushButton* reset = nullptr;
        QLabel* inUse = nullptr;
        QLabel* system = nullptr;
    };
    const Device& device(CaptureInput input) const { return input == CaptureInput::camera ? m_camera : m_microphone; }
    Device makeDevice(CaptureInput input);
    void takeKeyboard(int tries);

    QPointer<CapturePermission> m_permission;
    CapturePermission::SitePanel m_panel;
    QLabel* m_footnote = nullptr;
    Device m_camera;
    Device m_microphone;
    CaptureRuleSaveError* m_saveError = nullptr;
    QAbstractButton* m_done = nullptr;
    QPointer<QWidget> m_focusBeforeSave;
};

} // namespace plenix::capture
