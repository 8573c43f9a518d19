/*
 * Reads up to two pictures by name and keeps one background task for the whole process, whose
 * future every caller of the shared entry point receives.
 */
#include "app/commandbar/panel/CommandBarCovers.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace plenix::commandbar::CommandBarCovers {

bool delayed(const std::map<std::string, std::string>& environment)
{
    const auto is = [&](const char* name) {
        const auto found = environment.find(name);
        return found != environment.end() && found->second == "1";
    };
    return is("PLENIX_TEST_MODE") && is("PLENIX_TEST_DELAY_COMMAND_COVERS");
}

Covers load(const QString& folder)
{
    Covers covers;
    for (const QString& name : {roadmap, chat}) {
        QImage image(folder + name + QStringLiteral(".svg"));
        if (image.isNull())
            image = QImage(folder + name + QStringLiteral(".png"));
        // A picture found in neither format is left out of the map, so a reader has to allow for a
        // missing name.
        if (image.isNull())
            continue;
        covers.emplace(name, image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return covers;
}

QFuture<Covers> loaded(bool delayed)
{
    // Made once, thread-safely; the finished future hands the same pictures to every reader.
    static const QFuture<Covers> task = QtConcurrent::run([delayed] {
        // This runs on a worker thread, so the delay below holds back the result without blocking
        // the caller. Only the first call's `delayed` counts.
        Covers covers = load(QStringLiteral(":/assets/"));
        if (delayed)
            QThread::sleep(5);
        return covers;
    });
    return task;
}

} // namespace plenix::commandbar::CommandBarCovers
