#pragma once

// Reading the bundle's host log (local.plenix.browser.Host), where the window says what it shows
// and where its controls sit on the screen.

#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <chrono>
#include <optional>

namespace plenix::testing {

// Waits for a line after `from` in `output` that matches, reading on into `output`; its
// captures, or none after `seconds`. Well inside the display's hang watchdog, so a miss
// reports what the window logged.
inline std::optional<QRegularExpressionMatch> loggedAfter(QProcess& process, QString& output, const QString& pattern,
    qsizetype from, int seconds)
{
    const QRegularExpression expression(pattern);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (process.state() != QProcess::NotRunning && std::chrono::steady_clock::now() < deadline) {
        const auto match = expression.match(output.mid(from));
        if (match.hasMatch())
            return match;
        process.waitForReadyRead(200);
        output += QString::fromUtf8(process.readAll());
    }
    return std::nullopt;
}

// The screen point of captures `first` and `first + 1`.
inline QPoint capturedPoint(const QRegularExpressionMatch& match, int first)
{
    return {match.captured(first).toInt(), match.captured(first + 1).toInt()};
}

} // namespace plenix::testing
