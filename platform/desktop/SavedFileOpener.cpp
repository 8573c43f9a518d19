/*
 * Chooses between opening a saved file through the desktop and only showing it in the file
 * manager. openSavedFile asks mayRunWhenOpened first; a yes leads to revealInFileManager, a no to
 * the desktop's opener. The check goes from the name to the permission bits, the MIME type and
 * finally the first bytes, and the first sign of a program settles it. No state is kept between
 * calls, so a file is judged afresh each time.
 */
#include "platform/desktop/SavedFileOpener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>

namespace plenix::platform {

namespace {

// Types whose handlers run the file: programs, libraries, scripts, launchers, Windows
// programs (through Wine) and Java archives.
constexpr const char* runnableTypes[] = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-shellscript",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-java-archive",
    "application/x-java-jnlp-file",
    "application/vnd.appimage",
    "text/x-python",
    "application/x-perl",
    "application/x-ruby",
};

bool isRunnable(const QMimeType& type)
{
    // An unknown type counts as not runnable here; the other checks in mayRunWhenOpened still
    // apply.
    if (!type.isValid())
        return false;
    for (const char* runnable : runnableTypes) {
        const QString name = QString::fromLatin1(runnable);
        // Inheritance catches types that are more specific than the listed ones, so the list needs
        // only the base types.
        if (type.name() == name || type.inherits(name))
            return true;
    }
    return false;
}

// The type by the name, by the content, and by both together, so that neither a harmless
// extension on a program nor a harmless start of a script hides what it is.
bool hasRunnableType(const std::filesystem::path& file)
{
    const QMimeDatabase types;
    const QString path = QString::fromStdString(file.string());
    return isRunnable(types.mimeTypeForFile(path, QMimeDatabase::MatchDefault))
        || isRunnable(types.mimeTypeForFile(path, QMimeDatabase::MatchExtension))
        || isRunnable(types.mimeTypeForFile(path, QMimeDatabase::MatchContent));
}

} // namespace

bool mayRunWhenOpened(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    // Lower-casing makes ".DESKTOP" match as well. The parameter is unsigned char because tolower
    // is undefined for negative values other than EOF.
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == ".desktop")
        return true;
    std::error_code error;
    // status follows symbolic links, so a link is judged by its target's permission bits.
    const auto status = std::filesystem::status(file, error);
    if (error)
        return true; // unknown: never hand it to the opener
    using std::filesystem::perms;
    // One execute bit is enough, whether or not it applies to the current user.
    if ((status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none)
        return true;
    if (hasRunnableType(file))
        return true;
    std::ifstream stream(file, std::ios::binary);
    std::array<char, 4> head {};
    stream.read(head.data(), head.size());
    const auto read = stream.gcount();
    // The count guards against short files: a file of just "#!" still matches with two bytes,
    // while the ELF mark needs all four.
    if (read >= 2 && head[0] == '#' && head[1] == '!')
        return true;
    return read == 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
}

void revealInFileManager(const std::filesystem::path& file)
{
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(file.string())).toString();
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList {uri} << QString();
    // Blocks the caller for up to 3000 milliseconds. A timeout or a missing file manager service
    // comes back as an error message, not a reply, and leads to the folder being opened below.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
}

bool openSavedFile(const std::filesystem::path& file)
{
    if (mayRunWhenOpened(file)) {
        // revealInFileManager reports no result, so this path returns true however the reveal
        // went.
        revealInFileManager(file);
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

} // namespace plenix::platform
