#pragma once

// Small pieces the capture views share: the subheadline text and the dividers between rows.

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

} // namespace plenix::capture
