#include "app/library/creation/PlenixCreation.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace plenix::library {

namespace {

    // QString::trimmed removes exactly the Unicode white space and line breaks.
    QString trimmedText(std::string_view name)
    {
        return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).trimmed();
    }

    std::size_t graphemeCount(const QString& text)
    {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        std::size_t count = 0;
        while (finder.toNextBoundary() != -1)
            ++count;
        return count;
    }

} // namespace

std::string PlenixCreation::trimmedName(std::string_view name) { return trimmedText(name).toStdString(); }

bool PlenixCreation::validName(std::string_view name)
{
    const QString trimmed = trimmedText(name);
    return !trimmed.isEmpty() && graphemeCount(trimmed) <= maximumNameCharacters;
}

Expected<PlenixRecord, LibraryFailure> PlenixCreation::record(const EmojiCatalogLookup& catalogue) const
{
    if (!validName(name))
        return failure(LibraryFailure {std::string(invalidNameMessage)});
    if (!catalogue || !catalogue(emoji) || !theme.isSupported())
        return failure(LibraryFailure {std::string(unsupportedChoiceMessage)});
    return PlenixRecord {
        .id = id, .name = trimmedName(name), .open = true, .camera = CameraRecord {}, .emoji = emoji};
}

} // namespace plenix::library
