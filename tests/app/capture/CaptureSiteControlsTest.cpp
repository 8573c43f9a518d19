// The controls of a page's site at its frame, in real windows over a real coordinator and rules
// store (real files in a temp folder, failing on demand), with fake pages: when the panel opens,
// what its rows show for the saved rules, the rule in force, the visit's grants and the page's
// tracks, the arrows of a rule menu, the failed save's retry, and how the panel closes.

#include "CaptureFakes.h"
#include "CaptureViewsFixture.h"
#include "app/capture/CapturePermissionAnchor.h"
#include "app/capture/CaptureRuleRow.h"
#include "app/capture/CaptureSiteControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace plenix::capture::testing {
namespace {

class SiteControls : public CaptureViews {
protected:
    void SetUp() override
    {
        showWindow(QSize(500, 600));
        permission->setShellAvailable(true);
        page->origin = site;
    }
    // Opens the panel at an anchor of frame 3:4 and answers its controls.
    CaptureSiteControls* openPanel()
    {
        EXPECT_TRUE(permission->openSite(page, "3:4", false));
        if (!shown)
            shown = new CapturePermissionAnchor(*permission, "3:4", false, window.get());
        shown->show();
        EXPECT_TRUE(plenix::testing::waitFor([&] { return shown->popover() && shown->popover()->isVisible(); }));
        auto* controls = qobject_cast<CaptureSiteControls*>(shown->panel());
        // The camera's rule takes the keyboard once shown.
        EXPECT_TRUE(controls && plenix::testing::waitFor([&] {
            return QApplication::focusWidget() == controls->ruleRow(CaptureInput::camera)->menuButton();
        }));
        return controls;
    }
    bool saved(const std::string& text)
    {
        return plenix::testing::waitFor([&] { return !store->saving() && readFile(file) == text; }, 5000);
    }
    static void press(QWidget* to, Qt::Key key) { QTest::keyClick(to, key); }

    std::shared_ptr<FakeSource> page = std::make_shared<FakeSource>();
    CapturePermissionAnchor* shown = nullptr;
};

TEST_F(SiteControls, ThePanelOpensOnlyForACurrentCaptureSiteInAnAvailableWindow)
{
    struct Row {
        const char* name;
        bool shell;
        bool hasSite;
        bool current;
        bool opens;
    };
    const Row rows[] = {
        {"secure page in a shown window", true, true, true, true},
        {"window not available", false, true, true, false},
        {"page that cannot capture", true, false, true, false},
        {"site's document gone", true, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        permission->cancel();
        permission->setShellAvailable(row.shell);
        auto asking = std::make_shared<FakeSource>();
        asking->origin = row.hasSite ? std::optional<std::string>(site) : std::nullopt;
        *asking->documentCurrent = row.current;
        EXPECT_EQ(permission->openSite(asking, "3:4", false), row.opens);
        ASSERT_EQ(permission->sitePanel().has_value(), row.opens);
        // A UUID names the panel, upper case with hyphens.
        if (row.opens) {
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                            .match(QString::fromStdString(permission->sitePanel()->id))
                            .hasMatch());
        }
    }
}

TEST_F(SiteControls, TheSitePanelTakesThePopoverAndHoldsAnotherPagesRequestOff)
{
    // The page's own question waits collapsed behind the panel, with no review button meanwhile.
    auto request = std::make_shared<FakeRequest>();
    permission->receive(request, page, "3:4", false, [] { return true; });
    ASSERT_TRUE(permission->prompt() && permission->prompt()->expanded);
    auto* controls = openPanel();
    ASSERT_TRUE(controls);
    EXPECT_TRUE(request->pending) << "the page's own request is kept";
    EXPECT_FALSE(permission->prompt()->expanded);
    EXPECT_EQ(shown->panelIdentity(), QString::fromStdString(permission->sitePanel()->id));
    EXPECT_TRUE(shown->reviewIdentity().isEmpty());
    EXPECT_EQ(controls->width(), CaptureSiteControls::panelWidth);
    EXPECT_EQ(controls->layout()->spacing(), 12);
    EXPECT_EQ(controls->footnote()->text(), QStringLiteral("Changes apply to this site in this profile."));
    EXPECT_EQ(controls->ruleRow(CaptureInput::camera)->menuButton()->objectName(),
        QStringLiteral("webpage.siteRule.Camera"));
    EXPECT_EQ(controls->ruleRow(CaptureInput::microphone)->menuButton()->objectName(),
        QStringLiteral("webpage.siteRule.Microphone"));
    EXPECT_EQ(controls->ruleRow(CaptureInput::camera)->menuButton()->accessibleDescription(),
        QStringLiteral("Changing an allowed device to Ask or Block ends its use on this site."));
    EXPECT_EQ(controls->ruleRow(CaptureInput::camera)->menuButton()->text(), QStringLiteral("Ask"));
    EXPECT_EQ(QApplication::focusWidget(), controls->ruleRow(CaptureInput::camera)->menuButton());

    // Another page's request is refused while the panel is open.
    auto another = std::make_shared<FakeRequest>();
    another->requestId = 8;
    permission->receive(another, std::make_shared<FakeSource>(), "3:5", false, [] { return true; });
    EXPECT_EQ(another->decisions, std::vector<std::string> {"deny"});

    // Opening it from another page refuses the pending request.
    permission->closeSite(permission->sitePanel()->id);
    EXPECT_TRUE(request->pending);
    auto elsewhere = std::make_shared<FakeSource>();
    elsewhere->origin = other;
    EXPECT_TRUE(permission->openSite(elsewhere, "3:5", false));
    EXPECT_EQ(request->decisions, std::vector<std::string> {"deny"});
    EXPECT_FALSE(permission->prompt());
}

TEST_F(SiteControls, ArrowsStepThroughTheRulesWithoutWrappingAndPassWhileSaving)
{
    auto* controls = openPanel();
    ASSERT_TRUE(controls);
    QToolButton* camera = controls->ruleRow(CaptureInput::camera)->menuButton();
    struct Row {
        const char* name;
        Qt::Key key;
        std::string file;
        QString shown;
    };
    const std::string allow = std::string("{\"") + site + "\":{\"camera\":\"Allow\"}}";
    const std::string block = std::string("{\"") + site + "\":{\"camera\":\"Block\"}}";
    const Row rows[] = {
        {"up at Ask changes nothing", Qt::Key_Up, "", QStringLiteral("Ask")},
        {"down from Ask", Qt::Key_Down, allow, QStringLiteral("Allow")},
        {"down from Allow", Qt::Key_Down, block, QStringLiteral("Block")},
        {"down at Block changes nothing", Qt::Key_Down, block, QStringLiteral("Block")},
        {"up from Block", Qt::Key_Up, allow, QStringLiteral("Allow")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The keyboard stays on the rule across the saves, which disable it meanwhile.
        ASSERT_EQ(QApplication::focusWidget(), camera);
        QKeyEvent key(QEvent::KeyPress, row.key, Qt::NoModifier);
        EXPECT_TRUE(QApplication::sendEvent(camera, &key) && key.isAccepted());
        if (row.file.empty())
            EXPECT_FALSE(fs::exists(file));
        else
            EXPECT_TRUE(saved(row.file)) << readFile(file);
        EXPECT_EQ(camera->text(), row.shown);
    }
    // While the store writes, the arrows are not the menu's: the rule stays, and the keyboard
    // stays in the controls (where Escape closes them) to come back to the rule after the save.
    files->failWrite = false;
    permission->editSite(permission->sitePanel()->id, cameraKind, CaptureRule::block);
    ASSERT_TRUE(store->saving());
    EXPECT_FALSE(camera->isEnabled());
    const auto keyboardInControls = [&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == controls || controls->isAncestorOf(focus));
    };
    EXPECT_TRUE(keyboardInControls());
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(camera, &up);
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down}) {
        QKeyEvent arrow(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &arrow);
        EXPECT_TRUE(arrow.isAccepted());
        EXPECT_TRUE(keyboardInControls());
    }
    EXPECT_TRUE(saved(block));
    EXPECT_TRUE(camera->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), camera);
}

TEST_F(SiteControls, TheRowsShowTheVisitsGrantTheTabsUseAndARuleThatDidNotSave)
{
    page->visit = cameraKind;
    page->capturingCamera = true;
    auto* controls = openPanel();
    ASSERT_TRUE(controls);
    const auto visible = [&](QWidget* widget) { return widget->isVisibleTo(controls); };
    // Saved Ask with the visit's camera grant: "Allowed this visit" for the camera alone.
    EXPECT_TRUE(visible(controls->visitLine(CaptureInput::camera)));
    EXPECT_FALSE(visible(controls->visitLine(CaptureInput::microphone)));
    EXPECT_TRUE(visible(controls->inUseLine(CaptureInput::camera)));
    EXPECT_EQ(controls->inUseLine(CaptureInput::camera)->text(), QStringLiteral("Camera in use in this tab"));
    EXPECT_FALSE(visible(controls->inUseLine(CaptureInput::microphone)));
    EXPECT_TRUE(visible(controls->systemLine(CaptureInput::camera))) << "the system's answer is known on Linux";
    EXPECT_FALSE(visible(controls->saveError()));
    EXPECT_FALSE(visible(controls->ruleRow(CaptureInput::camera)->appliedLine()));

    // A Block that cannot be written is in force at once: the row says so, the error offers the
    // retry, and the retry saves it once the disk takes it again.
    files->failWrite = true;
    permission->editSite(permission->sitePanel()->id, cameraKind, CaptureRule::block);
    ASSERT_TRUE(plenix::testing::waitFor([&] { return !store->saving() && visible(controls->saveError()); }, 5000));
    QLabel* applied = controls->ruleRow(CaptureInput::camera)->appliedLine();
    EXPECT_TRUE(visible(applied));
    EXPECT_EQ(applied->text(), QStringLiteral("Currently applied \u00B7 Block"));
    EXPECT_EQ(controls->ruleRow(CaptureInput::camera)->menuButton()->text(), QStringLiteral("Ask")) << "the saved rule";
    EXPECT_EQ(controls->saveError()->findChild<QLabel*>(QStringLiteral("webpage.captureRuleError"))->text(),
        QStringLiteral("Couldn\u2019t save the site decision."));
    files->failWrite = false;
    controls->saveError()->retryButton()->click();
    EXPECT_TRUE(saved(std::string("{\"") + site + "\":{\"camera\":\"Block\"}}")) << readFile(file);
    EXPECT_TRUE(plenix::testing::waitFor([&] { return !visible(controls->saveError()); }));
    EXPECT_FALSE(visible(applied));

    // A saved Allow with the same grant shows no visit line; the tab's use stays until it ends.
    permission->editSite(permission->sitePanel()->id, cameraKind, CaptureRule::allow);
    ASSERT_TRUE(saved(std::string("{\"") + site + "\":{\"camera\":\"Allow\"}}"));
    EXPECT_FALSE(visible(controls->visitLine(CaptureInput::camera)));
    page->capturingCamera = false;
    controls->refresh();
    EXPECT_FALSE(visible(controls->inUseLine(CaptureInput::camera)));
}

TEST_F(SiteControls, ResetToAskSendsAnAskForThatDeviceOnly)
{
    page->visit = cameraKind | microphoneKind;
    auto* controls = openPanel();
    ASSERT_TRUE(controls);
    writeFile(std::string("{\"") + site + "\":{\"microphone\":\"Block\"}}");
    // The grant goes once the engine forgets it: the panel reads the page again after the save.
    page->visit = microphoneKind;
    controls->resetButton(CaptureInput::camera)->click();
    EXPECT_TRUE(
        plenix::testing::waitFor([&] { return !store->saving() && permission->visitKinds() == microphoneKind; }, 5000));
    EXPECT_FALSE(controls->visitLine(CaptureInput::camera)->isVisibleTo(controls));
    EXPECT_TRUE(controls->visitLine(CaptureInput::microphone)->isVisibleTo(controls));
}

TEST_F(SiteControls, DoneEscapeAndThePopoverClosingByItselfCloseThePanel)
{
    struct Row {
        const char* name;
        std::function<void(CaptureSiteControls&)> close;
    };
    const Row rows[] =
        {
            {"Done", [](CaptureSiteControls& controls) { controls.doneButton()->click(); }},
            {"Escape",
                [](CaptureSiteControls& controls) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &controls, Qt::Key_Escape);
             }},
            {"Escape while a rule saves",
                [this](CaptureSiteControls& controls) {
        permission->editSite(permission->sitePanel()->id, cameraKind, CaptureRule::block);
        ASSERT_TRUE(store->saving());
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &controls, Qt::Key_Escape);
             }},
              {"a press elsewhere in the window",
                  [this](CaptureSiteControls&) {
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(490, 590));
               }},
        };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* controls = openPanel();
        ASSERT_TRUE(controls);
        row.close(*controls);
        EXPECT_TRUE(plenix::testing::waitFor([&] { return !permission->sitePanel(); }));
        EXPECT_TRUE(plenix::testing::waitFor([&] { return !shown->popover(); }));
    }
    // The page's document going closes it at the next check.
    ASSERT_TRUE(openPanel());
    *page->documentCurrent = false;
    permission->checkSiteDocument();
    EXPECT_FALSE(permission->sitePanel());
}

} // namespace
} // namespace plenix::capture::testing
