#include "platform/desktop/SavedFileOpener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>

namespace plenix::platform {

bool mayRunWhenOpened(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == ".desktop")
        return true;
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error)
        return true; // unknown: never hand it to the opener
    using std::filesystem::perms;
    if ((status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none)
        return true;
    std::ifstream stream(file, std::ios::binary);
    std::array<char, 4> head {};
    stream.read(head.data(), head.size());
    const auto read = stream.gcount();
    if (read >= 2 && head[0] == '#' && head[1] == '!')
        return true;
    return read == 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
}

void revealInFileManager(const std::filesystem::path& file)
{
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(file.string())).toString();
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList {uri} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
}

bool openSavedFile(const std::filesystem::path& file)
{
    if (mayRunWhenOpened(file)) {
        revealInFileManager(file);
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

} // namespace plenix::platform
