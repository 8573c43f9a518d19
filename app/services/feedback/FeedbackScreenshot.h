#pragma once

// One image attached to a feedback report, already in the form it is uploaded in: PNG or JPEG of
// at most 1 MiB, longer side at most 3,072 pixels, opaque sRGB, with a cleaned name.

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <expected>
#include <filesystem>
#include <system_error>
#include <variant>

namespace plenix::services {

struct FeedbackScreenshot {
    enum class ImportError { unreadable, crop };
    // A refusal, or the file system's own error while reading a picked file.
    using ReadError = std::variant<ImportError, std::error_code>;

    static constexpr qint64 maximumInputBytes = 33554432;
    static constexpr qint64 maximumPixelArea = 32000000;
    static constexpr int maximumSide = 3072;
    static constexpr qsizetype maximumEncodedBytes = 1048576;
    static constexpr qsizetype maximumNameBytes = 240;

    QUuid id;
    QString name;
    QString contentType;
    QByteArray data;

    // A picked file: its size is tested before it is opened, and at most one byte over the limit
    // is read. Blocks; call off the main thread.
    [[nodiscard]] static std::expected<FeedbackScreenshot, ReadError> read(const std::filesystem::path& file,
        const QString& name, bool allowTIFF);
    // Image bytes, recognised by their content alone. CPU-bound; call off the main thread.
    [[nodiscard]] static std::expected<FeedbackScreenshot, ImportError> prepare(const QByteArray& bytes,
        const QString& name, bool allowTIFF);
    // Controls and path separators become "-", the ends are trimmed, the rest is cut to whole
    // characters within 240 UTF-8 bytes; nothing left is "Screenshot".
    [[nodiscard]] static QString cleanedName(const QString& name);

    // The same screenshot is the one with the same id.
    friend bool operator==(const FeedbackScreenshot& left, const FeedbackScreenshot& right)
    {
        return left.id == right.id;
    }
};

// The text shown under the attachment row.
[[nodiscard]] QString describe(FeedbackScreenshot::ImportError error);

} // namespace plenix::services
