#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace plenix::native {

// Stands between a window's close button and the window: without a `closeRequested` callback the
// button asks the application to end and the window stays; every other event reaches the window.
class BrowserWindowCloseDelegate final : public QObject {
public:
    explicit BrowserWindowCloseDelegate(QObject* parent = nullptr);

    std::function<void()> closeRequested;
    // How the application is asked to end; QCoreApplication::quit unless a test says otherwise.
    std::function<void()> terminate;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The plain view that holds a windowed page of the development host: the engine's view becomes its
// child. It starts its owner's page once it is in a window and reports its size changes.
class BrowserHostView final : public QWidget {
public:
    // The activity code of a size change.
    static constexpr std::int64_t resizeActivity = 107;

    struct Owner {
        std::function<void()> attach;
        std::function<void(std::int64_t code)> activity;
    };

    explicit BrowserHostView(QWidget* parent = nullptr);
    ~BrowserHostView() override;

    void setOwner(Owner owner) { m_owner = std::move(owner); }
    // The page's close completed: later moves start nothing.
    void clearOwner() { m_owner = {}; }

    // Puts the close delegate between this view's window and its close button, once per window.
    void installCloseDelegate();
    BrowserWindowCloseDelegate* closeDelegate() const { return m_windowCloseDelegate; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void movedToWindow();

    Owner m_owner;
    QPointer<BrowserWindowCloseDelegate> m_windowCloseDelegate;
    QPointer<QWidget> m_delegateWindow;
    QPointer<QWidget> m_lastWindow;
};

} // namespace plenix::native
