#pragma once

// What a process tree has open toward other hosts: every TCP or UDP socket of the tree whose
// peer is set and lies outside the loopback range, read from /proc while the tree runs.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace plenix::testing {

// The process `root` and every process below it.
inline std::set<qint64> processTree(qint64 root)
{
    std::map<qint64, qint64> parents;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The parent is the second field after the command's closing parenthesis.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents[pid] = fields[1].toLongLong();
    }
    std::set<qint64> tree {root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, parent] : parents)
            if (tree.contains(parent) && tree.insert(pid).second)
                grew = true;
    }
    return tree;
}

// Whether a hexadecimal peer address of /proc/net is unset or on the loopback.
inline bool localPeer(const QByteArray& address)
{
    const QByteArray host = address.left(address.indexOf(':'));
    if (host.count('0') == host.size())
        return true;
    if (host.size() == 8) // IPv4, the first octet last in the machine's order
        return host.right(2) == "7F";
    // IPv6: ::1, or an IPv4 address mapped into it.
    return host == "00000000000000000000000001000000"
        || (host.left(24) == "0000000000000000FFFF0000" && host.right(2) == "7F");
}

// The connected sockets of the tree at `root`, each as "table peer", and whether its peer is local.
struct SocketPeers {
    QStringList local;
    QStringList outside;
};

inline SocketPeers socketPeers(qint64 root)
{
    std::set<QByteArray> inodes;
    const std::set<qint64> tree = processTree(root);
    for (const qint64 pid : tree) {
        std::error_code error;
        // A process may end while it is read: what it had is gone with it.
        std::filesystem::directory_iterator fd("/proc/" + std::to_string(pid) + "/fd", error);
        for (; !error && fd != std::filesystem::directory_iterator(); fd.increment(error)) {
            std::error_code unreadable;
            const std::string target = std::filesystem::read_symlink(fd->path(), unreadable).string();
            if (target.starts_with("socket:[") && target.size() > 9)
                inodes.insert(QByteArray::fromStdString(target.substr(8, target.size() - 9)));
        }
    }
    SocketPeers peers;
    for (const char* table : {"tcp", "tcp6", "udp", "udp6"}) {
        QFile file(QStringLiteral("/proc/%1/net/%2").arg(root).arg(QLatin1String(table)));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() <= 9 || !inodes.contains(fields[9]))
                continue;
            const QString peer = QLatin1String(table) + QLatin1Char(' ') + QString::fromLatin1(fields[2]);
            if (!localPeer(fields[2]))
                peers.outside << peer;
            else if (const QByteArray host = fields[2].left(fields[2].indexOf(':')); host.count('0') != host.size())
                peers.local << peer;
        }
    }
    return peers;
}

} // namespace plenix::testing
