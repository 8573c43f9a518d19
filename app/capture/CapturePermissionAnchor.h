#pragma once

// The 32 by 32 spot over a frame header where the window's camera and microphone question and
// recovery notice for that frame appear: a small review button while they wait collapsed, a
// popover hanging below it while one is expanded. What it shows follows the coordinator; every
// answer goes back to it with the id of the prompt or notice it answers.

#include "app/capture/CapturePermission.h"

#include <QPointer>
#include <QWidget>

#include <string>

namespace plenix::uikit {
class ChromeButton;
} // namespace plenix::uikit

namespace plenix::capture {

class CapturePermissionAnchor : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 32;

    CapturePermissionAnchor(CapturePermission& permission, std::string frame, bool focused, QWidget* parent = nullptr);
    // Leaving the view hierarchy drops what the coordinator anchored here.
    ~CapturePermissionAnchor() override;

    const std::string& frame() const { return m_frame; }
    bool focused() const { return m_focused; }
    // What the popover shows: "request-<id>", "recovery-<id>", the site panel's UUID, or empty
    // without a popover.
    const QString& panelIdentity() const { return m_identity; }
    // The popover while one is shown, and the panel inside it.
    QWidget* popover() const { return m_popover.data(); }
    QWidget* panel() const { return m_panel.data(); }
    // The review button while one shows.
    uikit::ChromeButton* reviewButton() const;
    QString reviewIdentity() const;

    // Reads the coordinator again; done on each of its changes while shown.
    void evaluate();

signals:
    // The popover was laid out and shown.
    void popoverShown(QWidget* panel);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showPopover(const QString& identity, QWidget* panel);
    void closePopover();
    void closedByItself(const QString& identity);
    void setReview(uikit::ChromeButton* button);

    QPointer<CapturePermission> m_permission;
    std::string m_frame;
    bool m_focused = false;
    QString m_identity;
    QString m_reviewKey;
    QPointer<QWidget> m_popover;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_review;
};

} // namespace plenix::capture
