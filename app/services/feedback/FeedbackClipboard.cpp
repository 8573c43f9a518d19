/*
 * Reads images from the Qt clipboard for feedback and counts its change signals, so a caller can
 * compare counts around a read.
 */
#include "app/services/feedback/FeedbackClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace plenix::services {

SystemFeedbackClipboard::SystemFeedbackClipboard(QObject* parent)
    : QObject(parent)
{
    // Counting starts here, so only differences between two counts mean anything.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { ++m_changes; });
}

std::optional<QString> SystemFeedbackClipboard::imageType() const
{
    const QMimeData* contents = QGuiApplication::clipboard()->mimeData();
    if (!contents)
        return std::nullopt;
    // The order is the preference: a clipboard offering both JPEG and PNG is read as PNG.
    for (const char* type : {"image/png", "image/tiff", "image/jpeg"}) {
        if (contents->hasFormat(QLatin1String(type)))
            return QString::fromLatin1(type);
    }
    return std::nullopt;
}

QByteArray SystemFeedbackClipboard::data(const QString& type) const
{
    const QMimeData* contents = QGuiApplication::clipboard()->mimeData();
    return contents ? contents->data(type) : QByteArray();
}

} // namespace plenix::services
