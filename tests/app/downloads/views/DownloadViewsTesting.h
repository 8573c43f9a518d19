#pragma once

// Shared pieces of the downloads views tests: the default theme, a shown window, rows in a
// phase with commands that record what they are asked, and readings of the row's parts as
// assistive technologies and the pointer reach them.

#include "app/downloads/views/DownloadTransferRow.h"
#include "app/uikit/UikitTestSupport.h"
#include "support/EventLoopWait.h"
#include "support/XTestInput.h"

#include <QAccessible>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

namespace plenix::downloads::testing {

inline themes::ResolvedTheme theme()
{
    return uikit::testing::presetTheme();
}

// What a row's commands were asked, and what they answer about restart and return.
struct RecordedCommands {
    std::shared_ptr<DownloadRowCommands> commands = std::make_shared<DownloadRowCommands>();
    std::vector<DownloadRowAction> performed;
    bool restart = false;
    bool origin = false;
    // Marks the action pending, as the controller does while it carries it out.
    bool marksPending = false;

    void attach(const DownloadTransferRef& row)
    {
        commands->availability = [this] { return DownloadRowCommands::Availability {restart, origin}; };
        commands->perform = [this, weak = std::weak_ptr(row)](DownloadRowAction action) {
            performed.push_back(action);
            if (const auto held = weak.lock(); held && marksPending)
                held->pendingAction.set(action);
        };
        row->setCommands(commands);
    }
};

inline QWidget* visibleChild(const QWidget* parent, const char* name)
{
    for (QWidget* child : parent->findChildren<QWidget*>(QString::fromLatin1(name)))
        if (child->isVisibleTo(parent))
            return child;
    return nullptr;
}

inline QString accessibleText(QWidget* widget, QAccessible::Text text)
{
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
    return element ? element->text(text) : QString();
}

inline QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

inline QPoint globalCentre(const QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

inline bool clickAt(QPoint global)
{
    return plenix::testing::xtestClick(global.x(), global.y());
}

// A window that holds the widget at the given width, shown and exposed.
class Window {
public:
    explicit Window(int width = 420, int height = 60)
    {
        window.resize(width, height);
        window.move(40, 40);
    }
    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowExposed(&window)
            && plenix::testing::waitFor([this] { return window.isActiveWindow(); }, 5000);
    }
    QWidget window;
};

} // namespace plenix::downloads::testing
