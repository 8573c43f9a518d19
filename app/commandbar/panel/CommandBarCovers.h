#pragma once

// The two fixture pictures that command-bar test pages name as covers, drawn into plain
// premultiplied images once per process, off the main thread, on first use.

#include <QFuture>
#include <QImage>
#include <QString>

#include <map>
#include <string>

namespace plenix::commandbar::CommandBarCovers {

using Covers = std::map<QString, QImage>;

inline const QString roadmap = QStringLiteral("FrameFixtureRoadmap");
inline const QString chat = QStringLiteral("FramePreviewChat");

// Whether loading is held back five seconds: only when the test mode and the cover delay are
// both exactly "1".
bool delayed(const std::map<std::string, std::string>& environment);
// The pictures found under `folder` (a resource or file folder ending in "/"), by name.
Covers load(const QString& folder);
// The process's pictures from ":/assets/"; the first call starts the loading, held back when
// `delayed`, and every later one shares it.
QFuture<Covers> loaded(bool delayed);

} // namespace plenix::commandbar::CommandBarCovers
