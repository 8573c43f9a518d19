/*
 * Gives the Qt tests one shared QCoreApplication and a way to run its event loop until a condition
 * holds. A global gtest environment creates the application before the first test and destroys it
 * after the last.
 */
#include "QtTestEnvironment.h"

#include <QDeadlineTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <memory>

namespace plenix::platform::testing {

namespace {

// Qt keeps references to argc and argv, so they must outlive the application.
int argc = 1;
char name[] = "platform_qt_tests";
char* argv[] = {name, nullptr};
std::unique_ptr<QCoreApplication> instance;

class QtEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { application(); }
    void TearDown() override { instance.reset(); }
};

// gtest takes ownership of the environment and deletes it.
[[maybe_unused]] auto* const registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

QCoreApplication& application()
{
    if (!instance)
        instance = std::make_unique<QCoreApplication>(argc, argv);
    return *instance;
}

bool runEventLoopUntil(const std::function<bool()>& done, int limitMilliseconds)
{
    // The limit only guards against a hang; tests finish as soon as `done` holds.
    QDeadlineTimer deadline(limitMilliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

} // namespace plenix::platform::testing
