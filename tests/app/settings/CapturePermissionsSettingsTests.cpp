// The pane of saved camera and microphone permissions over a real rules store (a real file in a
// temp folder, failing on demand), in a window on the test display: the order of the sites, which
// site stays selected as sites go, where the focus moves, the keys, the device rows' edits, the
// reset and a failed save's retry.

#include "app/settings/CapturePermissionsSettings.h"

#include "app/capture/CaptureFixture.h"
#include "app/uikit/UikitTestSupport.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace plenix::settings {
namespace {

using capture::CaptureInput;
using capture::CaptureRule;
using capture::CaptureRuleMap;
using capture::SiteDeviceRules;
using plenix::testing::waitFor;

// The keys go in out of order and must come out compared byte by byte. In ASCII ':' is 0x3A, 'B'
// is 0x42 and 'a' is 0x61, so a port sorts before further letters and upper case before lower. The
// first byte of a UTF-8 "é" is 0xC3, above 'z' at 0x7A. Sorting by the rules of a language would
// break the last two rows.
TEST(SavedCaptureOrigins, AreInPlainCodePointOrder)
{
    const struct {
        const char* name;
        std::vector<std::string> keys;
        std::vector<std::string> sorted;
    } rows[] = {
        {"a prefix first", {"https://a.test:8443", "https://a.test"}, {"https://a.test", "https://a.test:8443"}},
        {"a colon before letters", {"http://ab", "http://a:1"}, {"http://a:1", "http://ab"}},
        {"upper case before lower case", {"https://b.test", "https://B.test", "https://a.test"},
            {"https://B.test", "https://a.test", "https://b.test"}},
        {"code points above ASCII last", {"https://\xC3\xA9.test", "https://z.test"},
            {"https://z.test", "https://\xC3\xA9.test"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CaptureRuleMap saved;
        // The same rules go to every site, so nothing but the key can decide the order.
        for (const auto& key : row.keys)
            saved[key] = SiteDeviceRules {CaptureRule::allow, CaptureRule::ask};
        EXPECT_EQ(savedCaptureOrigins(saved), row.sorted);
    }
}

// When the selected site goes, its old position is looked up in the new list. B at position 1 of
// A, B, C gives position 1 of A, C, which is C. C at position 2 is past the end of A, B, so the
// last site is taken. The unlisted X counts as position 0.
TEST(SavedSitesSelection, FollowsTheListAsItChanges)
{
    using Sites = std::vector<std::string>;
    const std::optional<std::string> none;
    const struct {
        const char* name;
        Sites before;
        Sites after;
        std::optional<std::string> selection;
        // The new selection and where the focus should go. An empty focus means it stays where it
        // is, which holds as long as the selected site didn't vanish from under the user.
        SavedSitesChoice choice;
    } rows[] = {
        {"first shown: the first site", {"A", "B"}, {"A", "B"}, none, {"A", std::nullopt}},
        {"first shown, nothing listed", {}, {}, none, {none, std::nullopt}},
        {"the selected site stays", {"A", "B", "C"}, {"A", "C"}, "C", {"C", std::nullopt}},
        {"B of A, B, C goes: C", {"A", "B", "C"}, {"A", "C"}, "B", {"C", SavedSitesFocus::sites}},
        {"C of A, B, C goes: B", {"A", "B", "C"}, {"A", "B"}, "C", {"B", SavedSitesFocus::sites}},
        {"the last site goes: Done", {"A"}, {}, "A", {none, SavedSitesFocus::done}},
        {"a selection never listed: the first position", {"A", "B"}, {"B", "C"}, "X", {"B", SavedSitesFocus::sites}},
        {"a site arrives while none is selected", {}, {"A"}, none, {"A", std::nullopt}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(keepSelectionValid(row.before, row.after, row.selection), row.choice);
    }
}

// CaptureStore brings the rules file, the context and the switches that make file operations fail.
// On top of it this fixture puts one pane in one window. A test calls show() first, since `window`
// and `pane` are null until then.
class SavedPermissionsPane : public capture::testing::CaptureStore {
protected:
    void SetUp() override
    {
        // The application comes before the base class sets up and before show() builds a widget,
        // because Qt can't create widgets without one.
        uikit::testing::testApplication();
        CaptureStore::SetUp();
    }
    void TearDown() override
    {
        // The window goes first and takes the pane with it while the store the pane works on is
        // still set up. Objects handed to deleteLater() would otherwise wait for an event loop
        // that no longer runs, so their deletion is forced here, before the base class tears down.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CaptureStore::TearDown();
    }
    // Opens the store over a rules file with `text` and shows the pane in an active window.
    void show(const std::string& text)
    {
        // The file must be written before the store is opened on it, or the pane would show the
        // rules of an empty store.
        writeFile(text);
        open(store, context);
        window = std::make_unique<KeyRecorder>();
        pane = new CapturePermissionsSettings(store, [this] { ++dismissals; });
        auto* layout = new QVBoxLayout(window.get());
        // The layout makes the pane a child of the window, which owns it from here on. `pane`
        // merely points at it and must not be deleted.
        layout->addWidget(pane);
        window->resize(676, 560);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        // The focus checks need this: while no window of the application is active,
        // QApplication::focusWidget() is null.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    SavedCaptureSites& sites() const { return *pane->sites(); }
    // Compares the whole file, so spacing and key order count. It also waits for the store to
    // finish, since the right text may be on disk a moment before the store ends its save, and a
    // next step would then meet a store that is still busy.
    bool saved(const std::string& text)
    {
        return waitFor([&] { return !store->saving() && readFile(file) == text; }, 5000);
    }
    bool focusOn(QWidget* widget) const
    {
        return waitFor([&] { return QApplication::focusWidget() == widget; }, 5000);
    }
    // Sends the key to the widget; answers whether it was consumed there.
    static bool press(QWidget* to, Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
        return event.isAccepted();
    }
    // The window takes what the pane passes on.
    class KeyRecorder : public QWidget {
    public:
        std::vector<int> keys;

    protected:
        // The base class is not called, because it would ignore the event. Here the key ends at
        // the window and stays accepted.
        void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
    };

    // Declared before the window, so it is also destroyed after it.
    std::shared_ptr<capture::CaptureSiteRules> store = makeStore();
    std::unique_ptr<KeyRecorder> window;
    CapturePermissionsSettings* pane = nullptr;
    int dismissals = 0;
};

// Three sites that cover the cases: one device allowed, one device blocked, both saved. A device
// without an entry counts as Ask. The text is in the exact form the store writes, so the tests can
// compare later saves with it.
const std::string three = R"({"https://a.test":{"camera":"Allow"},"https://b.test":{"microphone":"Block"},)"
                          R"("https://c.test":{"camera":"Block","microphone":"Allow"}})";

TEST_F(SavedPermissionsPane, WithoutSavedSitesShowsOnlyTheEmptyTextAndDone)
{
    show("{}");
    EXPECT_TRUE(sites().emptyText()->isVisible());
    EXPECT_EQ(sites().emptyText()->text(), "No saved camera or microphone permissions");
    EXPECT_FALSE(sites().picker()->isVisible());
    // With no site there is no reset button at all, rather than a hidden one, so code that asks
    // for it must expect null.
    EXPECT_EQ(sites().resetButton(), nullptr);
    EXPECT_TRUE(sites().doneButton()->isVisible());
    EXPECT_EQ(sites().doneButton()->objectName(), "settings.permissions.done");
    // The space key on Done closes the pane.
    sites().doneButton()->setFocus();
    // A click of the key is a press and a release, and a push button acts on the release.
    QTest::keyClick(sites().doneButton(), Qt::Key_Space);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(SavedPermissionsPane, OpensOnTheFirstSiteWhoseRowsEditTheStore)
{
    show(three);
    ASSERT_EQ(sites().origins(), (std::vector<std::string> {"https://a.test", "https://b.test", "https://c.test"}));
    EXPECT_FALSE(sites().emptyText()->isVisible());
    EXPECT_EQ(sites().selection(), "https://a.test");
    QComboBox* picker = sites().picker();
    EXPECT_EQ(picker->objectName(), "settings.permissions.sites");
    EXPECT_EQ(picker->accessibleName(), "Sites with saved permissions");
    EXPECT_LE(picker->width(), 240);
    EXPECT_EQ(picker->currentText(), "https://a.test");
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(2), "https://c.test");
    ASSERT_NE(sites().ruleRow(CaptureInput::camera), nullptr);
    ASSERT_NE(sites().ruleRow(CaptureInput::microphone), nullptr);
    EXPECT_EQ(sites().ruleRow(CaptureInput::camera)->menuButton()->text(), "Allow");
    // The file has no microphone entry for this site, and the row shows that as Ask.
    EXPECT_EQ(sites().ruleRow(CaptureInput::microphone)->menuButton()->text(), "Ask");
    EXPECT_EQ(sites().resetButton()->text(), "Reset permissions for this site");
    EXPECT_EQ(sites().resetButton()->accessibleDescription(), "Reset camera and microphone access for https://a.test");

    // Choosing the last site shows its rows; Down on its microphone rule saves Block there.
    picker->setCurrentIndex(2);
    emit picker->activated(2);
    EXPECT_EQ(sites().selection(), "https://c.test");
    EXPECT_EQ(sites().ruleRow(CaptureInput::camera)->menuButton()->text(), "Block");
    // Taken after the site was chosen, so that the key goes to the row of c.test and not to that
    // of the site shown before.
    QToolButton* microphone = sites().ruleRow(CaptureInput::microphone)->menuButton();
    EXPECT_EQ(microphone->text(), "Allow");
    EXPECT_TRUE(press(microphone, Qt::Key_Down));
    // One step down from Allow is Block. The other two sites must come through the save unchanged.
    EXPECT_TRUE(saved(R"({"https://a.test":{"camera":"Allow"},"https://b.test":{"microphone":"Block"},)"
                      R"("https://c.test":{"camera":"Block","microphone":"Block"}})"))
        << readFile(file);
    EXPECT_EQ(sites().ruleRow(CaptureInput::microphone)->menuButton()->text(), "Block");
}

// The steps build on each other: each starts from the site the one before it ended on. The first
// Up and the third Down push against the ends of the list and must leave the selection alone.
TEST_F(SavedPermissionsPane, ArrowsOnTheSiteRowStepWithoutWrapAndPassOnAtDone)
{
    show(three);
    QComboBox* picker = sites().picker();
    picker->setFocus();
    ASSERT_TRUE(focusOn(picker));
    const struct {
        Qt::Key key;
        const char* selection;
    } steps[] = {
        {Qt::Key_Up, "https://a.test"},
        {Qt::Key_Down, "https://b.test"},
        {Qt::Key_Down, "https://c.test"},
        {Qt::Key_Down, "https://c.test"},
        {Qt::Key_Up, "https://b.test"},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(press(picker, step.key)) << "consumed, even at an end";
        EXPECT_EQ(sites().selection(), step.selection);
        EXPECT_EQ(picker->currentText(), step.selection);
    }
    // The window accepts whatever reaches it, so press() would answer true for a passed-on key as
    // well. The empty record is what proves that the picker kept them, even at the ends.
    EXPECT_TRUE(window->keys.empty());
    sites().doneButton()->setFocus();
    ASSERT_TRUE(focusOn(sites().doneButton()));
    // The answer of press() is not checked here, since the window accepts the keys. What counts is
    // that they arrive there in order and leave the selected site as it was.
    press(sites().doneButton(), Qt::Key_Down);
    press(sites().doneButton(), Qt::Key_Up);
    EXPECT_EQ(window->keys, (std::vector<int> {Qt::Key_Down, Qt::Key_Up}));
    EXPECT_EQ(sites().selection(), "https://b.test");
}

TEST_F(SavedPermissionsPane, ResetMovesTheSelectionToTheSiteInItsPlaceAndTheLastOneToDone)
{
    show(three);
    QComboBox* picker = sites().picker();
    // B of A, B, C: C takes its place, and the focus returns to the site row.
    picker->setFocus();
    ASSERT_TRUE(press(picker, Qt::Key_Down));
    ASSERT_EQ(sites().selection(), "https://b.test");
    sites().resetButton()->setFocus();
    QTest::keyClick(sites().resetButton(), Qt::Key_Space);
    // Checked straight after the key, without waiting: the save has begun but can't yet be seen as
    // finished, and a second reset must not start meanwhile.
    EXPECT_FALSE(sites().resetButton()->isEnabled()) << "disabled while the store saves";
    ASSERT_TRUE(
        saved(R"({"https://a.test":{"camera":"Allow"},"https://c.test":{"camera":"Block","microphone":"Allow"}})"))
        << readFile(file);
    // A separate wait from the one for the file, because the list may follow a moment after the
    // save has ended.
    ASSERT_TRUE(waitFor([&] { return sites().origins().size() == 2; }));
    EXPECT_EQ(sites().selection(), "https://c.test");
    EXPECT_TRUE(focusOn(picker));
    EXPECT_TRUE(context->notices.size() >= 1);

    // C, the last of A, C: A takes the selection.
    sites().resetButton()->click();
    ASSERT_TRUE(saved(R"({"https://a.test":{"camera":"Allow"}})")) << readFile(file);
    ASSERT_TRUE(waitFor([&] { return sites().origins().size() == 1; }));
    EXPECT_EQ(sites().selection(), "https://a.test");
    EXPECT_TRUE(focusOn(picker));

    // The only site: the empty text shows and Done takes the focus.
    sites().resetButton()->click();
    ASSERT_TRUE(saved("{}")) << readFile(file);
    ASSERT_TRUE(waitFor([&] { return sites().origins().empty(); }));
    EXPECT_EQ(sites().selection(), std::nullopt);
    EXPECT_TRUE(focusOn(sites().doneButton()));
    // The picker survives the last reset as a hidden widget, so the pointer taken at the start can
    // still be used here.
    EXPECT_TRUE(waitFor([&] { return sites().emptyText()->isVisible() && !picker->isVisible(); }));
    EXPECT_EQ(sites().resetButton(), nullptr);
    // An empty list moves the focus to Done but doesn't press it: closing the pane stays with the
    // user.
    EXPECT_EQ(dismissals, 0);
}

TEST_F(SavedPermissionsPane, AFailedResetKeepsTheSiteListedAndItsRetrySavesIt)
{
    show(R"({"https://a.test":{"camera":"Allow"},"https://b.test":{"microphone":"Block"}})");
    // Neither written nor removed: the file still holds the old rules.
    files->failWrite = true;
    files->failRemove = true;
    sites().resetButton()->click();
    // Waits for both: the store must have given up on the save, and the pane must have shown the
    // error.
    ASSERT_TRUE(waitFor([&] { return !store->saving() && sites().saveError()->isVisible(); }));
    EXPECT_EQ(sites().origins().size(), 2U);
    EXPECT_EQ(sites().selection(), "https://a.test");
    // The reset already applies although the file still says Allow. The site stays listed because
    // its saved rule is still there, and this line tells the user what holds for now.
    EXPECT_EQ(sites().ruleRow(CaptureInput::camera)->appliedLine()->text(),
        QStringLiteral("Currently applied \u00B7 Ask"));
    files->failWrite = false;
    files->failRemove = false;
    // The retry carries the same reset through without choosing the site again. After the save A
    // leaves position 0, and B, which moves up into it, is selected.
    sites().saveError()->retryButton()->click();
    EXPECT_TRUE(saved(R"({"https://b.test":{"microphone":"Block"}})")) << readFile(file);
    ASSERT_TRUE(waitFor([&] { return sites().origins().size() == 1; }));
    EXPECT_EQ(sites().selection(), "https://b.test");
}

TEST_F(SavedPermissionsPane, ASiteEndedElsewhereLeavesTheListLikeAReset)
{
    show(three);
    // Both of C's devices back to Ask, through the store, not the pane.
    const std::uint32_t both = capture::kindOf(CaptureInput::camera) | capture::kindOf(CaptureInput::microphone);
    sites().picker()->setFocus();
    ASSERT_TRUE(press(sites().picker(), Qt::Key_Down));
    ASSERT_TRUE(press(sites().picker(), Qt::Key_Down));
    ASSERT_EQ(sites().selection(), "https://c.test");
    // A site whose devices are both back at Ask has nothing left to save and drops out of the
    // rules.
    EXPECT_TRUE(settle(store->change({"https://c.test", both, CaptureRule::ask})));
    ASSERT_TRUE(waitFor([&] { return sites().origins().size() == 2; }));
    // C stood at position 2, past the end of the two sites that remain, so the last of them, B, is
    // taken and its own rules fill the rows.
    EXPECT_EQ(sites().selection(), "https://b.test");
    EXPECT_EQ(sites().picker()->currentText(), "https://b.test");
    EXPECT_EQ(sites().ruleRow(CaptureInput::microphone)->menuButton()->text(), "Block");
}

} // namespace
} // namespace plenix::settings
