/*
 * Exercises change notification on a small QObject model. Its setters go through setObserved,
 * which stores a value, emits the signal and reports true only when the value differs. The last
 * test adds observe, which ties a callback to a context object's lifetime.
 */
#include "platform/qt/Observation.h"

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace plenix::platform {
namespace {

// Q_OBJECT in a .cpp file needs the moc output included at the end of this file; without it the
// signals have no definitions and linking fails.
class SessionModel : public QObject {
    Q_OBJECT

public:
    QString status() const { return m_status; }
    void setStatus(QString status) { setObserved(this, m_status, std::move(status), &SessionModel::statusChanged); }

    double progress() const { return m_progress; }
    bool setProgress(double progress)
    {
        return setObserved(this, m_progress, progress, &SessionModel::progressChanged);
    }

signals:
    void statusChanged();
    void progressChanged(double progress);

private:
    QString m_status;
    double m_progress = 0;
};

TEST(Observation, ObserversHearOnlyOfAssignmentsThatChangeTheValue)
{
    SessionModel model;
    int statusChanges = 0;
    QObject::connect(&model, &SessionModel::statusChanged, [&] { ++statusChanges; });
    const char* assignments[] = {"Saving…", "Saving…", "Saved", "Saved", "Saving…"};
    for (const char* text : assignments)
        model.setStatus(QString::fromUtf8(text));
    // From an empty status, the first, third and fifth assignments change the value; the two
    // repeats emit nothing.
    EXPECT_EQ(statusChanges, 3);
    EXPECT_EQ(model.status(), QString::fromUtf8("Saving…"));
}

TEST(Observation, SignalsThatCarryTheValueGetTheNewOne)
{
    SessionModel model;
    std::vector<double> heard;
    QObject::connect(&model, &SessionModel::progressChanged, [&](double value) { heard.push_back(value); });
    EXPECT_TRUE(model.setProgress(0.5));
    EXPECT_FALSE(model.setProgress(0.5));
    EXPECT_TRUE(model.setProgress(1.0));
    EXPECT_EQ(heard, (std::vector<double> {0.5, 1.0}));
}

TEST(Observation, ObserveShowsTheCurrentValueFirstAndStopsWithItsContext)
{
    SessionModel model;
    model.setStatus("Opening library…");
    std::vector<QString> shown;
    auto view = std::make_unique<QObject>();
    // The callback runs once at once with "Opening library…", then for "Saved". Destroying view
    // disconnects it, so "Unsaved changes" is not recorded.
    observe(&model, &SessionModel::statusChanged, view.get(), [&] { shown.push_back(model.status()); });
    model.setStatus("Saved");
    view.reset();
    model.setStatus("Unsaved changes");
    EXPECT_EQ(shown, (std::vector<QString> {QString::fromUtf8("Opening library…"), "Saved"}));
}

} // namespace
} // namespace plenix::platform

#include "ObservationTests.moc"
