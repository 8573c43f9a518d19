#pragma once

// The command bar of the real bundle as its tests drive it: keys pressed at the test display
// through XTest by their X key symbol names, and the host's log and the screen read back.

#include "BundleSession.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace plenix::testing {

// Presses the keys of X key symbol names, holding `modifier` (a key symbol name) around
// each one that asks for it.
struct Stroke {
    const char* key;
    const char* modifier = nullptr;
};

inline bool strokes(std::initializer_list<Stroke> keys)
{
    return withXTest([&](Display* display) {
        for (const Stroke& stroke : keys) {
            const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(stroke.key));
            const KeyCode held = stroke.modifier ? XKeysymToKeycode(display, XStringToKeysym(stroke.modifier)) : 0;
            if (!code || (stroke.modifier && !held))
                return false;
            if (held)
                XTestFakeKeyEvent(display, held, 1, CurrentTime);
            XTestFakeKeyEvent(display, code, 1, CurrentTime);
            XTestFakeKeyEvent(display, code, 0, CurrentTime);
            if (held)
                XTestFakeKeyEvent(display, held, 0, CurrentTime);
            XSync(display, 0);
        }
        return true;
    });
}

// The sections of the host's last "The command bar lists" line: title, then the row
// identifiers with the highlighted one ending in "*".
inline std::vector<std::pair<QString, QStringList>> listedRows(const QString& output)
{
    const QString marker = QStringLiteral("The command bar lists ");
    const qsizetype at = output.lastIndexOf(marker);
    if (at < 0)
        return {};
    const QString line = output.mid(at + marker.size()).section(QLatin1Char('\n'), 0, 0);
    std::vector<std::pair<QString, QStringList>> sections;
    for (const QString& part : line.split(QStringLiteral(" | "))) {
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        sections.emplace_back(part.left(colon), part.mid(colon + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }
    return sections;
}

inline QImage grabScreen()
{
    return application().primaryScreen()->grabWindow(0).toImage();
}

class BundleCommandBar : public BundleWindow {
protected:
    bool logged(QProcess& process, const QString& line)
    {
        return waitFor(process, [&] { return m_output.contains(line); });
    }
    // Clicks `at`, then presses Ctrl+L until the bar opens to replace the frame showing `address`:
    // on a loaded machine the window may take the click or the keyboard late, and a user would
    // press again; a bar opened for something else is closed first, and later tries click
    // `fallback`. Answers the opening's number, 0 when it never opened.
    int editLocationAfterClick(QProcess& process, QPoint at, QPoint fallback, const std::string& address)
    {
        static const QRegularExpression line(
            R"re(The command bar is opening \(opening (\d+)\) to replace a frame with "([^"]*)")re");
        const qsizetype from = m_output.size();
        int opening = 0;
        for (int attempt = 0; attempt < 3 && opening == 0; ++attempt) {
            if (attempt > 0) {
                if (!strokes({{"Escape"}}))
                    return 0;
                QThread::msleep(500);
            }
            const QPoint click = attempt == 0 ? at : fallback;
            if (!xtestClick(click.x(), click.y()))
                return 0;
            QThread::msleep(500);
            if (!strokes({{"l", "Control_L"}}))
                return 0;
            waitFor(
                process,
                [&] {
                auto found = line.globalMatch(m_output.mid(from));
                while (found.hasNext()) {
                    const auto match = found.next();
                    if (match.captured(2) == QString::fromStdString(address))
                        opening = match.captured(1).toInt();
                }
                return opening != 0;
                },
                std::chrono::seconds(10));
        }
        return opening;
    }
    // Clicks `at` and presses `chord` until the bar shows: on a loaded machine the window may
    // take the keyboard late, and a user would press again. Answers the number of the opening
    // on show, 0 when none showed.
    int openAfterClick(QProcess& process, QPoint at, Stroke chord)
    {
        static const QRegularExpression visible(R"re(The command bar is visible \(opening (\d+)\))re");
        const auto shown = [&] {
            int last = 0;
            for (auto found = visible.globalMatch(m_output); found.hasNext();)
                last = found.next().captured(1).toInt();
            const bool hidden =
                last != 0 && m_output.contains(QStringLiteral("The command bar is hidden (opening %1)").arg(last));
            return hidden ? 0 : last;
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!xtestClick(at.x(), at.y()))
                return 0;
            // The board takes the keyboard from a focused page a moment after the click; no
            // line tells when.
            QThread::msleep(300);
            if (!strokes({chord}))
                return 0;
            if (waitFor(
                    process, [&] { return shown() != 0; }, std::chrono::seconds(10)))
                return shown();
        }
        return 0;
    }
    // Return only acts once the typed address's row is on show, which the bar fills in a
    // little later: Return again until the bar has made its `choice`th choice of the run.
    bool chooseWithReturn(QProcess& process, int choice)
    {
        const QString chose = QStringLiteral("The command bar chose ");
        for (int attempt = 0; attempt < 20; ++attempt) {
            QThread::msleep(250);
            if (!xtestKeys({"Return"}))
                return false;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            while (std::chrono::steady_clock::now() < until && process.state() != QProcess::NotRunning) {
                process.waitForReadyRead(100);
                m_output += QString::fromUtf8(process.readAll());
                if (m_output.count(chose) >= choice)
                    return true;
            }
        }
        return false;
    }
    // Waits for the window and for `colour` to fill a box of it wider than 100 px: a stored
    // frame's page on show. Keeps the window's part of the screen in `m_area`.
    std::optional<ColourArea> waitForColour(QProcess& process, QRgb colour)
    {
        std::optional<QRect> window;
        if (!waitFor(process, [&] { return (window = browserWindow()).has_value(); }))
            return std::nullopt;
        m_area = window->intersected(application().primaryScreen()->geometry());
        ColourArea shown;
        if (!waitFor(process, [&] {
                shown = colourArea(grabScreen(), m_area, colour);
                return shown.fillsBox() && shown.box.width() > 100;
            }))
            return std::nullopt;
        return shown;
    }
    void save(const QImage& screen, const QRect& window, const char* name)
    {
        fs::create_directories(PLENIX_ARTIFACTS_DIR);
        screen.copy(window).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/%1.png").arg(QLatin1String(name)));
    }
    QRect m_area;
};

} // namespace plenix::testing
