#pragma once

// The camera and microphone glyphs of a request, camera first, 2 points apart, tinted with the
// text colour. Hidden from accessibility.

#include "app/capture/CaptureRules.h"

#include <QStringList>
#include <QWidget>

namespace plenix::capture {

class CaptureDeviceIcons : public QWidget {
    Q_OBJECT
public:
    CaptureDeviceIcons(CaptureDevices devices, int size, QWidget* parent = nullptr);
    // The bundle images drawn, in order.
    const QStringList& images() const { return m_images; }
    int glyphSize() const { return m_size; }
    QSize sizeHint() const override;

    static QStringList imagesOf(CaptureDevices devices);

protected:
    CaptureDeviceIcons(QStringList images, int size, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_images;
    int m_size;
};

} // namespace plenix::capture
