#pragma once

// The files under some folders that hold a text, for tests that prove a page left nothing on disk.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <string>
#include <vector>

namespace plenix::testing {

// Files under `roots` holding `token`, in ASCII or UTF-16LE.
inline std::vector<std::string> filesHolding(const std::string& token, const std::vector<QString>& roots)
{
    QByteArray wide;
    for (const char c : token)
        wide.append(c).append('\0');
    std::vector<std::string> found;
    for (const QString& root : roots) {
        QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            if (bytes.contains(QByteArray::fromStdString(token)) || bytes.contains(wide))
                found.push_back(file.fileName().toStdString());
        }
    }
    return found;
}

} // namespace plenix::testing
