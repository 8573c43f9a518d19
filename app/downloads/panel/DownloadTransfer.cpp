/*
 * Holds one download's observable state and derives what its row displays: the tile kind, the
 * status line and the progress fraction. A row starts either as a new download that is still
 * choosing, or as an already saved file read from the folder; both end in the same constructor.
 * The texts and the fraction are computed from the current phase and counts on each call, so they
 * need no updating of their own.
 */
#include "app/downloads/panel/DownloadTransfer.h"

#include <QLocale>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include <algorithm>

namespace plenix::downloads {
namespace {

constexpr std::string_view pdfType = "application/pdf";

// A type whose own name does not start with "image/" still counts when it inherits from one that
// does.
bool isImage(const QMimeType& type)
{
    if (type.name().startsWith(QLatin1String("image/")))
        return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
        [](const QString& ancestor) { return ancestor.startsWith(QLatin1String("image/")); });
}

// Builds the number from its last digit forwards: 407 grows as "7", "07", "407". Zero needs its
// own case because the loop would leave the text empty, as it would for a negative value.
std::string decimalText(DownloadDecimal value)
{
    if (value == 0)
        return "0";
    std::string digits;
    for (; value > 0; value /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    return digits;
}

} // namespace

DownloadTileKind downloadTileKind(std::string_view filename, std::optional<std::string_view> mime)
{
    const QMimeDatabase database;
    const std::string_view leaf =
        filename.substr(filename.rfind('/') == std::string_view::npos ? 0 : filename.rfind('/') + 1);
    // Searched after the last slash, so a dot in a directory name is not taken for an extension:
    // "a.b/readme" has none. A name that ends in a dot has none either, and "x.tar.gz" is judged
    // by "gz".
    const auto dot = leaf.rfind('.');
    std::optional<QMimeType> byExtension;
    if (dot != std::string_view::npos && dot + 1 < leaf.size()) {
        // Only the extension counts, not the rest of the name or the contents.
        const QMimeType type =
            database.mimeTypeForFile(QStringLiteral("file.") + QString::fromUtf8(leaf.substr(dot + 1)),
                QMimeDatabase::MatchExtension);
        // For an unknown extension Qt answers with its default type, which says nothing about the
        // file.
        if (type.isValid() && !type.isDefault())
            byExtension = type;
    }
    std::optional<QMimeType> byMime;
    if (mime) {
        const QMimeType type = database.mimeTypeForName(QString::fromUtf8(*mime).trimmed());
        if (type.isValid())
            byMime = type;
    }
    const auto pdf = QString::fromUtf8(pdfType);
    // Either source is enough: "report" sent as application/pdf is a PDF, and "photo.png" sent as
    // application/octet-stream is an image. PDF wins if the two disagree.
    if ((byExtension && byExtension->name() == pdf) || (byMime && byMime->name() == pdf))
        return DownloadTileKind::pdf;
    if ((byExtension && isImage(*byExtension)) || (byMime && isImage(*byMime)))
        return DownloadTileKind::image;
    return DownloadTileKind::attachment;
}

std::string downloadPercentage(DownloadDecimal received, DownloadDecimal total)
{
    if (received >= total || total <= 0)
        return "100%";
    // Integer division rounds down, so 999 of 1000 gives "99%" and "100%" is kept for a complete
    // count. The early return also keeps a zero total from reaching the division.
    const DownloadDecimal percentage = std::max<DownloadDecimal>(received, 0) * 100 / total;
    return decimalText(percentage) + "%";
}

std::string downloadReceivedText(std::int64_t received)
{
    return QLocale().formattedDataSize(received).toStdString() + " received";
}

std::shared_ptr<DownloadTransfer> DownloadTransfer::admitted(std::string name, DownloadDate now)
{
    return std::make_shared<DownloadTransfer>(platform::Uuid::random(), now, std::move(name),
        DownloadPhase::of(DownloadPhase::Kind::choosing));
}

// The entry's date becomes the start date, which is what the date headings go by.
std::shared_ptr<DownloadTransfer> DownloadTransfer::listed(platform::Uuid id, const DownloadFolderEntry& entry)
{
    return std::make_shared<DownloadTransfer>(id, entry.date, entry.file.url.filename().string(),
        DownloadPhase::saved(entry.file));
}

// `name` in the initialisers is the parameter, which the name member moves from, so tileKind has
// to be initialised before that member. Member declaration order decides this, not the order
// written here.
DownloadTransfer::DownloadTransfer(platform::Uuid id, DownloadDate started, std::string name, DownloadPhase phase)
    : tileKind(downloadTileKind(name))
    , name(std::move(name))
    , phase(std::move(phase))
    , m_id(id)
    , m_started(started)
{
}

void DownloadTransfer::setCommands(std::shared_ptr<DownloadRowCommands> commands)
{
    m_commands.mutate([&](std::shared_ptr<DownloadRowCommands>& held) { held = std::move(commands); });
    refreshActions();
}

// Asks the commands again and publishes the answer. Without commands, or without an availability
// callback, both flags fall back to a default Availability.
void DownloadTransfer::refreshActions()
{
    const auto& commands = m_commands.peek();
    DownloadRowCommands::Availability available;
    if (commands && commands->availability)
        available = commands->availability();
    repeatable.set(available.restart);
    originAvailable.set(available.origin);
}

std::optional<std::string> DownloadTransfer::status() const
{
    // A pending cancel or restart outranks the phase, so a receiving row reads "Canceling…" while
    // the request is under way. Other pending actions leave the phase's text.
    if (const auto& pending = pendingAction.get()) {
        if (*pending == DownloadRowAction::cancel)
            return "Canceling\u2026";
        if (*pending == DownloadRowAction::restart)
            return "Restarting\u2026";
    }
    switch (phase.get().kind) {
    case DownloadPhase::Kind::saved:
        return std::nullopt;
    case DownloadPhase::Kind::failed:
        return "Couldn\u2019t save";
    case DownloadPhase::Kind::choosing:
        return "Preparing\u2026";
    case DownloadPhase::Kind::restarting:
        return "Restarting\u2026";
    case DownloadPhase::Kind::saving:
        return "Saving\u2026";
    case DownloadPhase::Kind::cancelled:
        return "Canceled";
    case DownloadPhase::Kind::receiving:
        break;
    }
    if (const auto& expected = total.get())
        return downloadPercentage(received.get(), *expected);
    return downloadReceivedText(received.get());
}

std::optional<double> DownloadTransfer::fraction() const
{
    const auto& expected = total.get();
    if (!expected || *expected < 1)
        return std::nullopt;
    // Capped because more bytes can arrive than were announced: 150 of 100 gives 1.0.
    return std::min(1.0, static_cast<double>(received.get()) / static_cast<double>(*expected));
}

} // namespace plenix::downloads
