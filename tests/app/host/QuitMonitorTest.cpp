// The application's key monitor: Ctrl alone with Q starts the quit once; other chords pass.

#include "app/host/MainPlenix.h"
#include "app/host/RuntimeHandlers.h"
#include "HostTestSupport.h"
#include "platform/Executor.h"
#include "sdk/core/ChromiumRuntime.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace plenix::host {
namespace {

class KeyTarget final : public QWidget {
public:
    int received = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++received; }
};

TEST(QuitMonitor, CtrlQStartsTheQuitOnceAndOtherChordsPass)
{
    platform::ManualExecutor mainQueue;
    testing::TemporaryBundle bundle("");
    auto runtime = sdk::ChromiumRuntime::createWithTable(QVKAPI {}, mainQueue);
    auto host =
        MainPlenixChromiumHost::create(runtime, std::make_unique<RuntimeObjectHandlers>(*runtime), bundle.bundle());
    runtime->onReady();

    KeyTarget target;
    const auto press = [&](Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Q, modifiers, "q");
        QApplication::sendEvent(&target, &event);
    };
    press(Qt::ControlModifier | Qt::ShiftModifier);
    press(Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(target.received, 2);
    EXPECT_FALSE(host->quittingAll());

    press(Qt::ControlModifier | Qt::KeypadModifier); // flags outside the four do not matter
    EXPECT_EQ(target.received, 2);
    EXPECT_TRUE(host->quittingAll());
    // Without windows the last one is already gone: the final shutdown is queued.
    EXPECT_TRUE(host->finishing());
    EXPECT_EQ(mainQueue.pendingCount(), 1u);

    press(Qt::ControlModifier);
    EXPECT_EQ(target.received, 2);
    EXPECT_EQ(mainQueue.pendingCount(), 1u);

    // Once the host has stopped, every key passes.
    MainPlenixChromiumHost::active = host;
    runtime->onWillStop();
    press(Qt::ControlModifier);
    EXPECT_EQ(target.received, 3);
}

} // namespace
} // namespace plenix::host
