#pragma once

// Invisible accessibility elements that announce a loading page: the frame's loading status over
// its caption, and the focus-mode loading backdrop.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QLocale>
#include <QWidget>

#include "app/frames/header/HeaderControl.h"

#include <optional>

namespace plenix::frames {

// A progress of 0 to 1 as the locale writes a whole percentage ("42%" in English).
QString progressPercent(double progress, const QLocale& locale = QLocale());

// A clear widget whose accessible element is a progress bar with a label, a value text and an
// identifier; `progress` none makes it indeterminate.
class LoadingElement : public QWidget {
    Q_OBJECT
public:
    explicit LoadingElement(QWidget* parent = nullptr);

    void setElement(QString label, QString valueText, std::optional<double> progress);
    const QString& label() const { return m_label; }
    const QString& valueText() const { return m_valueText; }
    std::optional<double> progress() const { return m_progress; }

private:
    QString m_label;
    QString m_valueText;
    std::optional<double> m_progress;
};

// The loading status of one frame: shown only while the frame shows its loading status.
class FrameLoadingAccessibility final : public LoadingElement {
public:
    FrameLoadingAccessibility(FrameTarget target, QWidget* parent = nullptr);

    // Follows the frame's `showsLoadingStatus`, `progress` and `captionTitle`.
    void update(bool showsLoadingStatus, std::optional<double> progress, const QString& captionTitle);
};

} // namespace plenix::frames
