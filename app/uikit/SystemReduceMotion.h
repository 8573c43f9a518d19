#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <optional>

class QProcess;

namespace plenix::uikit {

// The system's Reduce Motion setting. On Linux that is GNOME's interface setting
// "enable-animations" being false; where it cannot be read it counts as off. The setting is read
// once, in the background, so start-up never waits on it; until the answer arrives it is off,
// and a change then reaches every view through the environment.
class SystemReduceMotion : public QObject {
    Q_OBJECT
public:
    // The command that prints the setting, and how long it may take.
    struct Query {
        QString program;
        QStringList arguments;
        std::chrono::milliseconds timeout {1500};
    };

    static Query gnomeQuery();

    // The process-wide reader over gnomeQuery(); its first use starts the read.
    static SystemReduceMotion& shared();

    explicit SystemReduceMotion(Query query, QObject* parent = nullptr);
    ~SystemReduceMotion() override;

    bool reduceMotion() const { return m_reduceMotion; }
    bool hasAnswered() const { return m_answered; }

    // Starts a read unless one is running. Needs the application object.
    void refresh();

signals:
    void reduceMotionChanged(bool reduceMotion);
    // Emitted after every read, answered or not.
    void readFinished();

private:
    void finish(std::optional<bool> reduceMotion);

    Query m_query;
    QPointer<QProcess> m_process;
    bool m_reduceMotion = false;
    bool m_answered = false;
};

// Reads the output of `gsettings get ... enable-animations`: "false" asks for reduced motion,
// "true" does not; anything else is no answer.
std::optional<bool> reduceMotionFromEnableAnimations(QByteArrayView output);

} // namespace plenix::uikit
