#pragma once

// The bookmarks dock of the real bundle's window as its bundle tests read it: the rectangle and
// tile count the host last logged for it, and the bookmarks a library starts with, by SQL.

#include "BundleCommandBar.h"
#include "tests/app/library/session/SceneFixtures.h"

#include <QRegularExpression>

#include <string>
#include <utility>
#include <vector>

namespace plenix::testing {

class BundleBookmarksDock : public BundleCommandBar {
protected:
    // The dock's rectangle in the content and its tile count, from the host's last report.
    struct Shown {
        int tiles = -1;
        QRect rect;
    };
    Shown lastDock() const
    {
        static const QRegularExpression line(
            R"(The bookmarks dock shows (\d+) bookmarks at (-?\d+) (-?\d+) (\d+) (\d+))");
        Shown shown;
        auto found = line.globalMatch(m_output);
        while (found.hasNext()) {
            const auto match = found.next();
            shown.tiles = match.captured(1).toInt();
            shown.rect = QRect(match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt(),
                match.captured(5).toInt());
        }
        return shown;
    }
    bool dockShows(QProcess& process, int tiles)
    {
        return waitFor(process, [&] { return lastDock().tiles == tiles && (tiles == 0) == lastDock().rect.isEmpty(); });
    }
    // The dock's rectangle on the screen.
    QRect onScreen(const QRect& window) const { return lastDock().rect.translated(window.topLeft()); }
};

// Writes the dock's bookmarks, in order, as (id, address, title), into the library at `root`.
inline void writeBookmarks(const std::filesystem::path& root, const std::vector<std::vector<std::string>>& bookmarks)
{
    library::testing::FixtureFile file(root, false);
    file.run("CREATE TABLE IF NOT EXISTS bookmarks(position INTEGER PRIMARY KEY CHECK(position BETWEEN 0 AND 9),"
             "address TEXT NOT NULL UNIQUE,payload BLOB NOT NULL);");
    for (std::size_t at = 0; at < bookmarks.size(); ++at) {
        const auto& b = bookmarks[at];
        const std::string payload = "{\"address\":\"" + b[1] + "\",\"id\":\"" + b[0] + "\",\"title\":\"" + b[2] + "\"}";
        file.insert("INSERT INTO bookmarks VALUES(" + std::to_string(at) + ", ?1, CAST(?2 AS BLOB))", {b[1], payload});
    }
}

} // namespace plenix::testing
