/*
 * Shows real widgets in this process and checks how the desktop sorts them: which are browser
 * windows, which one is key, and whether a dialog counts as a sheet or as modal. A second case
 * hands the desktop its maker functions and checks that requests for new objects go through them.
 */
#include "app/host/RegularWindowHost.h"
#include "app/host/desktop/BrowserDesktop.h"

#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

namespace plenix::host {
namespace {

TEST(BrowserDesktopTest, BrowserWindowsAndTheKeyWindow)
{
    BrowserDesktop desktop({});
    host::PlenixChromiumWindow browser;
    host::PlenixChromiumWindow hidden;
    QWidget other;
    browser.show();
    other.show();
    QCoreApplication::processEvents();

    EXPECT_TRUE(BrowserDesktop::isBrowserWindow(&browser));
    EXPECT_FALSE(BrowserDesktop::isBrowserWindow(&other));
    // `hidden` has the right type but is not shown, and `other` is shown but has the wrong type,
    // so `browser` alone passes both conditions.
    EXPECT_EQ(desktop.visibleBrowserWindows(), (std::vector<QWidget*> {&browser}));

    struct Row {
        const char* name;
        QWidget* key;
        bool browserKey;
    };
    const Row rows[] = {{"browser window key", &browser, true}, {"another window key", &other, false}};
    for (const Row& row : rows) {
        QApplication::setActiveWindow(row.key);
        EXPECT_EQ(desktop.keyWindow(), row.key) << row.name;
        EXPECT_EQ(desktop.keyWindowIsBrowserWindow(), row.browserKey) << row.name;
    }

    // A window-modal dialog is the sheet of its window; an application-modal one is modal.
    QApplication::setActiveWindow(&browser);
    EXPECT_FALSE(desktop.keyWindowHasSheet());
    QDialog sheet(&browser);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    // The parent is made key again because the sheet question is asked of the key window;
    // keyWindowIsSheet below needs the dialog itself to be key.
    QApplication::setActiveWindow(&browser);
    EXPECT_TRUE(desktop.keyWindowHasSheet());
    EXPECT_FALSE(desktop.hasModalWindow());
    QApplication::setActiveWindow(&sheet);
    EXPECT_TRUE(desktop.keyWindowIsSheet());
    sheet.close();
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    EXPECT_TRUE(desktop.hasModalWindow());
    modal.close();
    EXPECT_FALSE(desktop.hasModalWindow());
}

TEST(BrowserDesktopTest, NewWindowsComeFromTheirMakers)
{
    int asked = 0;
    BrowserDesktop::Makers makers;
    makers.captureRules = [&asked] {
        ++asked;
        return std::shared_ptr<host::CaptureSiteRules>();
    };
    BrowserDesktop desktop(std::move(makers));
    // The maker itself answers null, so the count is what tells its answer from that of an absent
    // maker.
    EXPECT_EQ(desktop.makeCaptureRules(), nullptr);
    EXPECT_EQ(asked, 1);
    // Without a maker nothing opens, which the application host takes as a refusal.
    EXPECT_EQ(desktop.makePrivateSession("profile", nullptr), nullptr);
}

} // namespace
} // namespace plenix::host
