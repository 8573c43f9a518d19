#pragma once

#include "app/uikit/ChromeClock.h"
#include "app/uikit/ThemeQt.h"

#include "app/plenixes/themes/ThemePreset.h"
#include "app/plenixes/themes/ThemeResolver.h"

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

#include <stdexcept>
#include <utility>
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
        setChromeClock(&window, ChromeClock {&timers, &platform::MainQueue::executor()});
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
    platform::TimerService timers {clock};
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

// The default plenix theme as the theme engine resolves it, in the given mode. Resolved once per
// mode; tests copy it and set the roles they need to tell apart.
inline themes::ResolvedTheme presetTheme(themes::ThemeMode mode = themes::ThemeMode::light)
{
    const auto resolve = [](themes::ThemeMode resolvedMode) {
        const themes::ThemeInput input = themes::ThemePreset::defaultPlenixPreference().input(resolvedMode,
            themes::ThemeContrast::normal, themes::ThemeTransparency::standard);
        auto theme = themes::ThemeResolver::resolve(input);
        if (!theme)
            throw std::runtime_error("the default plenix theme does not resolve");
        return std::move(*theme);
    };
    static const themes::ResolvedTheme light = resolve(themes::ThemeMode::light);
    static const themes::ResolvedTheme dark = resolve(themes::ThemeMode::dark);
    return mode == themes::ThemeMode::light ? light : dark;
}

// A theme whose fifteen action-button roles are all different, so a test can tell them apart.
inline themes::ResolvedTheme distinctActionTheme()
{
    themes::ResolvedTheme theme = presetTheme();
    themes::SRGB* roles[] = {
        &theme.actionButton.primary,
        &theme.actionButton.primaryHover,
        &theme.actionButton.primaryActive,
        &theme.actionButton.primaryText,
        &theme.actionButton.secondary,
        &theme.actionButton.secondaryHover,
        &theme.actionButton.secondaryActive,
        &theme.actionButton.secondaryText,
        &theme.actionButton.rowPressed,
        &theme.actionButton.destructive,
        &theme.actionButton.destructiveHover,
        &theme.actionButton.destructiveActive,
        &theme.actionButton.destructiveText,
        &theme.actionButton.disabled,
        &theme.actionButton.disabledText,
    };
    int index = 1;
    for (themes::SRGB* role : roles) {
        *role = themes::SRGB {index / 16.0, 0.5, 1 - index / 16.0, 1};
        ++index;
    }
    return theme;
}

} // namespace plenix::uikit::testing
