#pragma once

#include "app/uikit/ChromeClock.h"
#include "app/uikit/Theme.h"

#include "platform/Clock.h"
#include "platform/Timers.h"
#include "platform/qt/MainQueue.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QObject>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace plenix::uikit::testing {

// One application for the whole test binary, on the offscreen platform unless the run chose one.
inline QApplication& testApplication()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "uikit_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt objects that outlive the tests must not be torn down after it at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A window the kit's widgets go in, shown and active, whose delays run on a fake clock.
class KitWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setChromeClock(&window, ChromeClock{&timers, &platform::MainQueue::executor()});
        activate(&window);
    }

    static void activate(QWidget* target)
    {
        target->show();
        target->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(target));
    }

    // The pointer entering `widget` at `at`, in its coordinates.
    static void hover(QWidget* widget, QPointF at)
    {
        QEnterEvent enter(at, at, widget->mapToGlobal(at));
        QCoreApplication::sendEvent(widget, &enter);
    }

    static void hover(QWidget* widget) { hover(widget, QRectF(widget->rect()).center()); }

    // Widgets need the application before they are built.
    struct ApplicationFirst {
        ApplicationFirst() { testApplication(); }
    } application;
    platform::FakeClock clock;
    platform::TimerService timers{clock};
    QWidget window;
};

// Records the events of one type that reach a widget.
class EventRecorder : public QObject {
public:
    EventRecorder(QObject* watched, QEvent::Type type)
        : m_type(type)
    {
        watched->installEventFilter(this);
    }

    int count() const { return m_count; }
    void clear() { m_count = 0; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            ++m_count;
        return false;
    }

private:
    QEvent::Type m_type;
    int m_count = 0;
};

// A theme whose fifteen action-button roles are all different, so a test can tell them apart.
inline ResolvedTheme distinctActionTheme()
{
    ResolvedTheme theme;
    SRGB* roles[] = {
        &theme.actionButton.primary,       &theme.actionButton.primaryHover,    &theme.actionButton.primaryActive,
        &theme.actionButton.primaryText,   &theme.actionButton.secondary,       &theme.actionButton.secondaryHover,
        &theme.actionButton.secondaryActive, &theme.actionButton.secondaryText, &theme.actionButton.rowPressed,
        &theme.actionButton.destructive,   &theme.actionButton.destructiveHover, &theme.actionButton.destructiveActive,
        &theme.actionButton.destructiveText, &theme.actionButton.disabled,      &theme.actionButton.disabledText,
    };
    int index = 1;
    for (SRGB* role : roles) {
        *role = SRGB{index / 16.0, 0.5, 1 - index / 16.0, 1};
        ++index;
    }
    return theme;
}

// A light theme that looks like one, for screenshots.
inline ResolvedTheme sampleLightTheme()
{
    ResolvedTheme theme;
    ThemeActionButton& p = theme.actionButton;
    p.primary = {0.16, 0.42, 0.96, 1};
    p.primaryHover = {0.12, 0.36, 0.90, 1};
    p.primaryActive = {0.08, 0.29, 0.78, 1};
    p.primaryText = {1, 1, 1, 1};
    p.secondary = {0, 0, 0, 0.06};
    p.secondaryHover = {0, 0, 0, 0.10};
    p.secondaryActive = {0, 0, 0, 0.16};
    p.secondaryText = {0.10, 0.10, 0.12, 1};
    p.rowPressed = {0, 0, 0, 0.22};
    p.destructive = {0.86, 0.20, 0.18, 1};
    p.destructiveHover = {0.78, 0.16, 0.14, 1};
    p.destructiveActive = {0.66, 0.12, 0.10, 1};
    p.destructiveText = {1, 1, 1, 1};
    p.disabled = {0, 0, 0, 0.04};
    p.disabledText = {0, 0, 0, 0.30};
    return theme;
}

} // namespace plenix::uikit::testing
