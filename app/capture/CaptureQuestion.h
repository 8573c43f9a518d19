#pragma once

// The question put to the user when a site asks for the camera, the microphone or both: its
// header, "Not now" and "Allow this visit", and the lasting choices. Keyboard focus starts on
// "Not now"; Escape declines; Return answers nothing. It keeps no state but the focus.

#include "app/capture/CaptureRules.h"

#include <QWidget>

#include <functional>
#include <string>

namespace plenix::uikit {
class ChromeActionButton;
} // namespace plenix::uikit

namespace plenix::capture {

// The device words of a request: "microphone", "camera", "camera and microphone".
std::string deviceWords(CaptureDevices devices);

class CaptureQuestion : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(CaptureRule)> remember;
        std::function<void()> decline;
        std::function<void()> allow;
    };
    static constexpr int questionWidth = 300;

    CaptureQuestion(std::string site, CaptureDevices devices, bool isPrivate, Actions actions,
        QWidget* parent = nullptr);

    // While the rules file is being written no answer can be given.
    void setSaving(bool saving);
    static QString headline(const std::string& site, CaptureDevices devices);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Actions m_actions;
    uikit::ChromeActionButton* m_decline = nullptr;
};

} // namespace plenix::capture
