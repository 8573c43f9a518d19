#pragma once

// Small pieces the capture views share: the subheadline text, the dividers between rows and
// the words for what a tab has in use.

#include "app/capture/CaptureRules.h"

#include <QFrame>
#include <QLabel>

namespace plenix::capture {

inline QLabel* subheadlineLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

inline QFrame* dividerLine(QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    return divider;
}

inline QString inUseText(CaptureDevices devices)
{
    switch (devices) {
    case CaptureDevices::microphone:
        return QStringLiteral("Microphone in use");
    case CaptureDevices::camera:
        return QStringLiteral("Camera in use");
    case CaptureDevices::cameraAndMicrophone:
        return QStringLiteral("Camera and microphone in use");
    }
    return {};
}

} // namespace plenix::capture
