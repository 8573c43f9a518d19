/*
 * Lets a test drive a browser panel step by step and decide when each deferred part happens. The
 * fixture shows a real window, points the bridge at it and builds the presentation over its own
 * executors, pointer and animator. Opening and dismissing go through the fixture with the same
 * identity and bridge. Steps the presentation posts wait in `turns`, and animation completions
 * wait in the animator, until the test runs them. What the panel asked for is then read from the
 * fakes' public fields.
 */
#pragma once

// The panel's surroundings for its tests: a real window whose key, sheet and modal state the
// test sets, a bridge that records the overlay input and focus requests, a library that answers
// as told, an animation runner the test completes by hand, and main-queue turns it pumps.

#include "app/commandbar/panel/BrowserPanelPresentation.h"
#include "app/uikit/ChromeFieldComposition.h"
#include "platform/Executor.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace plenix::commandbar::testing {

// Getters answer from public fields the test may change at any time, and requests only leave a
// count or a record. The page queries answer 0 and restoring a page does nothing, so a page
// restore leaves no trace here.
class FakePanelBridge final : public PanelBridge {
public:
    QWidget* hostView() const override { return host; }
    std::uint64_t selectedFrame() const override { return 0; }
    std::uint64_t keyboardPage() const override { return 0; }
    std::uint64_t documentGenerationForPage(std::uint64_t) const override { return 0; }
    void restoreKeyboardPage(std::uint64_t, std::uint64_t) override { }
    bool pageInputFocused() const override { return pageFocused; }
    void focusPlenix() override { ++plenixFocused; }
    QWidget* window() const override { return shown; }
    bool windowIsKey() const override { return key; }
    bool windowHasSheet() const override { return sheet; }
    bool applicationModal() const override { return modal; }
    // Keeps the states in order, repeats included, so a test can check the whole sequence and not
    // just the last value.
    void setOverlayInput(std::uint32_t state) override { overlay.push_back(state); }
    void clearFirstResponder() override { ++responderCleared; }
    void focusHostView() override { ++hostFocused; }

    QWidget* host = nullptr;
    QWidget* shown = nullptr;
    bool key = true;
    bool sheet = false;
    bool modal = false;
    bool pageFocused = false;
    std::vector<std::uint32_t> overlay;
    int responderCleared = 0;
    int hostFocused = 0;
    int plenixFocused = 0;
};

// Applies each change at once and keeps its completion until the test runs it.
class ManualAnimator final : public PanelAnimator {
public:
    struct Run {
        Motion motion;
        std::function<void()> completion;
    };
    // The change runs before its run is recorded. If it starts another animation itself, that
    // nested run takes the lower index.
    void animate(Motion motion, std::function<void()> change, std::function<void()> completion) override
    {
        change();
        runs.push_back({motion, std::move(completion)});
    }
    // Runs the completion of the run at `index`, as its animation ends.
    void complete(std::size_t index)
    {
        ASSERT_LT(index, runs.size());
        // The slot is emptied before the call, so completing the same index twice runs the
        // completion once. Moving it out also keeps it alive if it starts a new animation and
        // `runs` reallocates.
        if (auto completion = std::exchange(runs[index].completion, nullptr))
            completion();
    }
    std::vector<Run> runs;
};

// Switching, submitting and activating a tab all return the one `failure` value, which is empty
// until a test sets it. They record the call even when they report a failure.
class FakePanelLibrary final : public PanelLibrary {
public:
    std::optional<library::PlenixIdentity> selected() const override { return selectedPlenix; }
    std::optional<library::LibraryFailure> switchTo(const library::PlenixIdentity&,
        const std::optional<library::FrameIdentity>&, const CommandBarTarget&, bool) override
    {
        ++switches;
        return failure;
    }
    std::optional<library::LibraryFailure> submit(const CommandBarIntent& intent, const CommandBarTarget&,
        bool) override
    {
        submitted.push_back(intent);
        return failure;
    }
    std::optional<library::LibraryFailure> activateTab(const library::PlenixIdentity&, const library::FrameIdentity&,
        const CommandBarTarget&, bool, std::function<bool()> valid, std::function<void()> restore) override
    {
        // Neither callback is called here. The test decides when to ask `valid` and whether to run
        // `restore`.
        activations.push_back({std::move(valid), std::move(restore)});
        return failure;
    }
    void reopenArchived(const library::FrameIdentity&, const library::PlenixIdentity&, const CommandBarTarget&, bool,
        std::function<void(std::optional<library::LibraryFailure>)> done) override
    {
        // `failure` plays no part in a reopening: its outcome is whatever the test passes to the
        // held callback, and nothing is reported before that.
        reopenings.push_back(std::move(done));
    }
    bool canChangeTheme(const library::PlenixIdentity&) const override { return themeChangeable; }

    std::optional<library::PlenixIdentity> selectedPlenix;
    std::optional<library::LibraryFailure> failure;
    bool themeChangeable = true;
    int switches = 0;
    std::vector<CommandBarIntent> submitted;
    std::vector<std::function<void(std::optional<library::LibraryFailure>)>> reopenings;
    struct Activation {
        std::function<bool()> valid;
        std::function<void()> restore;
    };
    std::vector<Activation> activations;
};

// A ranking pool the test never runs: the panel's tests search inline or not at all.
class IdlePool final : public platform::Executor {
public:
    void post(platform::Task task) override { held.push_back(std::move(task)); }
    bool isCurrent() const override { return false; }
    std::deque<platform::Task> held;
};

// A presentation over the fakes in a shown, active window with a field to edit.
class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(700, 500);
        host = new QWidget(&window);
        host->setFocusPolicy(Qt::StrongFocus);
        field = new QLineEdit(&window);
        field->move(0, 400);
        other = new QLineEdit(&window);
        other->move(300, 400);
        // Only `field` has its composition tracked; `other` is left as a plain field.
        uikit::trackFieldComposition(field);
        bridge.host = host;
        bridge.shown = &window;
        window.show();
        window.activateWindow();
        // If the window never becomes active, gtest skips the test body but still runs TearDown,
        // where resetting the null presentation does nothing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        BrowserPanelPresentation::Services services;
        services.environment = {};
        services.sessions = {&main, &pool};
        // Reads the member at each call, so a test can move the pointer after setup.
        services.pointer = [this] { return pointer; };
        // Posted steps go to `turns`, apart from `main`, so a test can pump one without the other.
        services.post = [this](std::function<void()> step) { turns.post(std::move(step)); };
        services.animator = animator;
        presentation = std::make_unique<BrowserPanelPresentation>(std::move(services));
    }
    void TearDown() override
    {
        // The presentation goes first, so work left on `main` runs after it is gone and while the
        // other members still exist. `turns` is not pumped here.
        presentation.reset();
        main.runUntilIdle();
    }

    void open(const BrowserPanelPresentation::Invocation& invocation, const std::string& query = {},
        bool privateInput = false)
    {
        presentation->open(invocation, query, nullptr, privateInput, plenix, bridge, false);
    }
    void dismiss(bool restoreFocus = true, bool windowResigned = false, std::function<void()> after = {})
    {
        presentation->dismiss(bridge, plenix, restoreFocus, windowResigned, false, std::move(after));
    }
    void focus(QWidget* widget)
    {
        widget->setFocus(Qt::OtherFocusReason);
        // A failed assertion returns from this helper only; the calling test carries on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.focusWidget() == widget; }, 2000));
    }

    // Must stay declared before `newTab`, whose initialiser reads it.
    const library::PlenixIdentity plenix;
    const BrowserPanelPresentation::Destination newTab {CommandBarTarget {CommandBarTarget::NewTab {plenix}}};
    QWidget window;
    // The window owns the host and both fields as their Qt parent, so they are never deleted by
    // hand.
    QWidget* host = nullptr;
    QLineEdit* field = nullptr;
    QLineEdit* other = nullptr;
    FakePanelBridge bridge;
    FakePanelLibrary libraryFake;
    std::shared_ptr<ManualAnimator> animator = std::make_shared<ManualAnimator>();
    platform::ManualExecutor main;
    platform::ManualExecutor turns;
    IdlePool pool;
    QPointF pointer {10, 10};
    // Declared after the executors whose addresses it receives, so it is destroyed before them
    // even without TearDown.
    std::unique_ptr<BrowserPanelPresentation> presentation;
};

} // namespace plenix::commandbar::testing
