#include "app/library/creation/PlenixCreation.h"

#include "app/library/navigation/GraphemeClusters.h"

#include <QString>

namespace plenix::library {

namespace {

// QString::trimmed removes exactly the Unicode white space and line breaks.
QString trimmedText(std::string_view name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).trimmed();
}

} // namespace

std::string PlenixCreation::trimmedName(std::string_view name)
{
    return trimmedText(name).toStdString();
}

bool PlenixCreation::validName(std::string_view name)
{
    // Counted by the same segmenter that shortens names and titles, so a name the session cut
    // to the limit always passes here.
    const std::string trimmed = trimmedName(name);
    return !trimmed.empty() && graphemeCount(trimmed) <= maximumNameCharacters;
}

Expected<PlenixRecord, LibraryFailure> PlenixCreation::record(const EmojiCatalogLookup& catalogue) const
{
    if (!validName(name))
        return failure(LibraryFailure(LibraryRefusal::invalidPlenixName));
    if (!catalogue || !catalogue(emoji) || !theme.isSupported())
        return failure(LibraryFailure(LibraryRefusal::unsupportedPlenixChoice));
    return PlenixRecord {.id = id, .name = trimmedName(name), .open = true, .camera = CameraRecord {}, .emoji = emoji};
}

} // namespace plenix::library
