#pragma once

// The capture views' tests: a real coordinator over a real rules store, and an active window of
// a widget application to show the views in.

#include "CaptureFixture.h"
#include "app/capture/CapturePermission.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace plenix::capture::testing {

inline QApplication& widgetApplication()
{
    static int argc = 1;
    static char name[] = "capture_views_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

class CaptureViews : public CaptureStore {
protected:
    void showWindow(QSize size)
    {
        widgetApplication();
        CaptureStore::SetUp();
        open(store, context, true);
        permission = std::make_unique<CapturePermission>(store, CaptureSystemAccess({}, {}));
        window = std::make_unique<QWidget>();
        window->resize(size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The views take the keyboard in their window.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        if (auto* popover = QApplication::activePopupWidget())
            popover->close();
        window.reset();
        // Closed popovers go with the next turn of the loop; none may outlive the application.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
        CaptureStore::TearDown();
    }

    std::shared_ptr<CaptureSiteRules> store = makeStore();
    std::unique_ptr<CapturePermission> permission;
    std::unique_ptr<QWidget> window;
};

} // namespace plenix::capture::testing
