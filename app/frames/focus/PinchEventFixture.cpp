/*
 * Turns a text script into native gesture events, one group for each F18 press. The script is
 * split at "|" into groups when the fixture is created; play takes the front group, pinchSteps
 * parses its comma-separated steps, and the poster sends them at once or after a delay. Groups are
 * spent in order and never come back, even when one yields nothing to post. postPinchSteps is the
 * poster used when the caller gives none.
 */
#include "app/frames/focus/PinchEventFixture.h"

#include "native/view/WheelInput.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace plenix::frames {
namespace {

constexpr qsizetype scriptLimit = 4096;
constexpr double delayLimit = 10;
// Recognised only as a group's first step: "after=0.5,begin,0.2,end" waits 500 ms, then plays
// three steps.
const QString delayPrefix = QStringLiteral("after=");

} // namespace

std::vector<PinchStep> pinchSteps(const QStringList& steps)
{
    std::vector<PinchStep> out;
    for (const QString& step : steps) {
        if (step == QLatin1String("begin")) {
            out.push_back({PinchStep::Phase::began, 0});
        } else if (step == QLatin1String("end")) {
            out.push_back({PinchStep::Phase::ended, 0});
        } else if (step == QLatin1String("cancel")) {
            out.push_back({PinchStep::Phase::cancelled, 0});
        } else {
            bool number = false;
            const double value = step.toDouble(&number);
            if (number && std::isfinite(value))
                out.push_back({PinchStep::Phase::changed, value});
        }
    }
    return out;
}

std::unique_ptr<PinchEventFixture> PinchEventFixture::create(const Environment& environment, Poster poster,
    IsKeyWindow isKey)
{
    if (!environment || environment("PLENIX_TEST_MODE") != std::optional<std::string>("1"))
        return nullptr;
    return create(environment("PLENIX_TEST_PINCH_SEQUENCE"), std::move(poster), std::move(isKey));
}

std::unique_ptr<PinchEventFixture> PinchEventFixture::create(const std::optional<std::string>& script, Poster poster,
    IsKeyWindow isKey)
{
    if (!script || qsizetype(script->size()) > scriptLimit)
        return nullptr;
    if (!poster)
        poster = postPinchSteps;
    if (!isKey)
        isKey = [](const QWidget* window) { return window->isActiveWindow(); };
    // Empty groups are kept, so in "begin,end||begin" the second F18 is used up without posting
    // anything, and the third plays the last group.
    return std::unique_ptr<PinchEventFixture>(
        new PinchEventFixture(QString::fromStdString(*script).split(QLatin1Char('|')), std::move(poster),
            std::move(isKey)));
}

PinchEventFixture::PinchEventFixture(QStringList groups, Poster poster, IsKeyWindow isKey)
    : m_groups(std::move(groups))
    , m_poster(std::move(poster))
    , m_isKey(std::move(isKey))
{
}

bool PinchEventFixture::play(const QKeyEvent& event, QWidget* window)
{
    // Only the press counts; otherwise the release of the same key would spend a second group.
    return event.type() == QEvent::KeyPress && play(event.key(), window);
}

bool PinchEventFixture::play(int key, QWidget* window)
{
    if (key != Qt::Key_F18 || window == nullptr || m_groups.isEmpty())
        return false;
    // The group leaves the script before it is parsed, so a malformed one cannot block those
    // behind it.
    QStringList steps = m_groups.takeFirst().split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!steps.isEmpty() && steps.front().startsWith(delayPrefix)) {
        bool number = false;
        // The range test below is written negated so that NaN, which fails both comparisons, is
        // refused too.
        const double seconds = steps.front().mid(delayPrefix.size()).toDouble(&number);
        // A delay out of range drops the group; the key is still the fixture's.
        if (!number || !(seconds >= 0 && seconds <= delayLimit))
            return true;
        steps.removeFirst();
        // The timer may outlive both the fixture and the window, so it captures copies of the
        // callbacks and a QPointer that turns null when the window is destroyed. Whether the
        // window is active is asked when the time comes, not at the key press.
        QTimer::singleShot(std::chrono::milliseconds(std::llround(seconds * 1000)), qApp,
            [window = QPointer<QWidget>(window), made = pinchSteps(steps), poster = m_poster, isKey = m_isKey] {
            if (window && isKey(window))
                poster(window, made);
        });
        return true;
    }
    const std::vector<PinchStep> made = pinchSteps(steps);
    if (!made.empty())
        m_poster(window, made);
    return true;
}

void postPinchSteps(QWidget* window, const std::vector<PinchStep>& steps)
{
    // A widget without a native window of its own has no handle, and then nothing is posted.
    QWindow* handle = window != nullptr ? window->windowHandle() : nullptr;
    if (handle == nullptr)
        return;
    // Read once for the whole group.
    const QPointF global = QCursor::pos();
    const QPointF local = handle->mapFromGlobal(global.toPoint());
    for (const PinchStep& step : steps) {
        Qt::NativeGestureType type = Qt::ZoomNativeGesture;
        switch (step.phase) {
        case PinchStep::Phase::began:
            type = Qt::BeginNativeGesture;
            break;
        case PinchStep::Phase::ended:
            type = Qt::EndNativeGesture;
            break;
        case PinchStep::Phase::cancelled:
            // Qt's gestures have no cancelled phase: the view's own cancel, then an end.
            QCoreApplication::postEvent(handle, new QEvent(view::pinchCancelEventType()));
            type = Qt::EndNativeGesture;
            break;
        case PinchStep::Phase::changed:
            break;
        }
        // postEvent takes ownership of the event. Only a changed step carries a value; the others
        // send 0.
        QCoreApplication::postEvent(handle,
            new QNativeGestureEvent(type, QPointingDevice::primaryPointingDevice(), 2, local, local, global,
                step.phase == PinchStep::Phase::changed ? step.magnification : 0, QPointF(), 0));
    }
}

} // namespace plenix::frames
