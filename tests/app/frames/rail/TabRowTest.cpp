/*
 * Drives live rail rows and their unread marks inside one exposed window and checks their
 * accessibility text, icons, branch command, activation, focus handover and painting. The fixture
 * hands the rows a fake model whose public fields a test edits directly, and callbacks that bump
 * counters, so an effect is read back as a number. Marks animate on a fake clock that moves just
 * when a test advances it, while a row's reaction to unread or draft changes is checked after Qt's
 * event loop has been processed.
 */
#include "app/commandbar/UnreadTabs.h"
#include "app/frames/rail/FrameNavigationEntry.h"
#include "app/frames/rail/UnreadTabMark.h"
#include "app/uikit/ChromeClock.h"
#include "app/uikit/ViewEnvironment.h"

#include "app/uikit/UikitTestSupport.h"

#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>

namespace plenix::frames::rail {
namespace {

using namespace std::chrono_literals;
using library::FrameNavigationArtworkKind;
using uikit::ChromeContentArtworkSource;

// Answers the rows' queries from public fields and counts or stores the requests they send back.
// unread() hands out the address of the member, so a mark admitted later reaches rows already
// built; the other fields are plain values that notify nobody when a test changes them.
class FakeRowModels final : public TabRowModels {
public:
    bool hasLibrary() const override { return library; }
    bool focusMode() const override { return focused; }
    bool isPrivate() const override { return privateWindow; }
    bool allowsBranchEditing() const override { return branchEditing; }
    const commandbar::UnreadTabs* unread() const override { return &unreadTabs; }
    std::optional<ChromeContentArtworkSource> tabFavicon(const Identity<FrameTag>&,
        const std::optional<std::string>&) const override
    {
        return favicon;
    }
    // The map is keyed by the frame's text, so a test fills it with record.id.text(). A frame
    // without an entry yields no target, which is the starting state of every test.
    std::optional<FrameTarget> target(const Identity<FrameTag>& frame) const override
    {
        const auto found = targets.find(frame.text());
        return found == targets.end() ? std::nullopt : std::optional<FrameTarget>(found->second);
    }
    bool hasBranch(const Identity<FrameTag>&) const override { return branch; }
    void tidyBranch(const Identity<FrameTag>&, const FrameTarget&) override { ++tidied; }
    bool sharing(const FrameTarget& target) const override { return sharingTargets.contains(target); }
    void requestFocusRail(FocusTabControl control) override { railRequests.push_back(control); }
    void dismissPreview() override { ++previewDismissals; }

    bool library = true;
    bool focused = false;
    bool privateWindow = false;
    bool branchEditing = true;
    commandbar::UnreadTabs unreadTabs;
    std::optional<ChromeContentArtworkSource> favicon;
    std::map<std::string, FrameTarget> targets;
    bool branch = false;
    int tidied = 0;
    std::set<FrameTarget> sharingTargets;
    std::vector<FocusTabControl> railRequests;
    int previewDismissals = 0;
};

// The name doubles as the host under the reserved .test domain, so two records with different
// names also differ in their page. The id is left to the record's own default, and tests read it
// back from the record.
library::FrameRecord webRecord(const Identity<PlenixTag>& plenix, const std::string& name)
{
    library::FrameRecord made;
    made.plenix = plenix;
    made.name = name;
    made.content = library::FrameContent::webpage("https://" + name + ".test/");
    return made;
}

// One string serves as the identifier and both texts, so ids must differ wherever a test tells
// entries apart by id. No record stands behind such an entry, in contrast to one built from
// webRecord().
FrameNavigationFixture testEntry(const char* id, FrameNavigationArtworkKind artwork)
{
    return FrameNavigationFixture(ID {id}, id, id, 1, std::nullopt, artwork, std::nullopt);
}

class TabRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is attached to the window before any row or mark exists, so that animations
        // started by its children run on the fake timers and respond to advance().
        uikit::setChromeClock(&window, uikit::ChromeClock {&timers, &loop});
        window.resize(120, 360);
        window.show();
        window.activateWindow();
        // Focus and grabbing need a window that is really on screen. A fatal failure here makes
        // gtest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Each callback only counts, which lets a test tell one call from two or none. Without an
    // explicit selection the row gets a fixed, empty one and is therefore unselected.
    FrameNavigationEntryInputs inputs(FrameNavigationFixture entry,
        RailSelection selection = RailSelection::fixed(std::nullopt))
    {
        FrameNavigationEntryInputs made;
        made.entry = std::move(entry);
        made.plenix = plenix;
        made.selection = std::move(selection);
        made.select = [this] { ++selected; };
        made.archive = [this] { ++archived; };
        made.bookmark = {true, [this] { ++bookmarked; }};
        made.focusAfterRemoval = [this] { ++recovered; };
        made.reveal = [this] { ++revealed; };
        return made;
    }
    // The window owns the row as its Qt parent, so tests do not delete it unless deletion is what
    // they check.
    FrameNavigationEntry* row(FrameNavigationEntryInputs given)
    {
        auto* made = new FrameNavigationEntry(std::move(given), models, &window);
        // The new row is already among the window's children, hence the minus one: a sole child
        // lands at y = 8 and a second at y = 48. With a height of 32 that leaves 8 pixels between
        // rows, so a click cannot hit a neighbour.
        made->move(8, 8 + 40 * int(window.children().size() - 1));
        made->resize(32, 32);
        // A child added to a window that is already visible stays hidden until it is shown itself.
        made->show();
        return made;
    }
    // The loop is drained after the clock has moved, so that work due by the new time has run
    // before the caller looks at the result.
    void advance(platform::Duration by)
    {
        clock.advance(by);
        loop.runUntilIdle();
    }
    // Separators become "-", so a single list comparison checks both the titles and where the
    // groups divide.
    static QStringList titles(const std::vector<FrameNavigationEntry::MenuItem>& items)
    {
        QStringList made;
        for (const auto& item : items)
            made << (item.separator ? QStringLiteral("-") : item.title);
        return made;
    }

    // The timers are built on the clock, and the window is given pointers to the timers and the
    // loop. Members are destroyed in reverse order, so these three stay declared before the window
    // in order to outlive it.
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    platform::ManualExecutor loop;
    QWidget window;
    FakeRowModels models;
    Identity<PlenixTag> plenix;
    int selected = 0, archived = 0, bookmarked = 0, recovered = 0, revealed = 0;
};

TEST_F(TabRowTest, IdentifierAndAccessibilityValueFollowSelectionAndUnread)
{
    const auto record = webRecord(plenix, "page");
    auto draft = std::make_shared<FrameNavigationDraft>(std::vector {FrameNavigationFixture(record)});
    auto* entry = row(inputs(FrameNavigationFixture(record), RailSelection::draft(draft)));

    const QString id = entry->objectName();
    EXPECT_TRUE(id.startsWith(QStringLiteral("frame.select.") + QString::fromStdString(plenix.text()) + "."));
    // The prefix "frame.select." has 13 characters and the dot before the record id is one more,
    // so 50 leaves 36 for the plenix text.
    EXPECT_EQ(id.size(), 50 + qsizetype(record.id.text().size()));
    EXPECT_EQ(id, FrameNavigationEntry::identifier(plenix, ID::of(record.id)));
    EXPECT_NE(id, FrameNavigationEntry::identifier(Identity<PlenixTag> {}, ID::of(record.id)));
    EXPECT_EQ(plenix.text(), QString::fromStdString(plenix.text()).toUpper().toStdString());

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(entry);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "page");
    EXPECT_EQ(accessible->text(QAccessible::Value), "Selected") << "the first entry of a draft without selection";
    EXPECT_EQ(accessible->childCount(), 0) << "the mark adds no element";

    // The record is the same one the row was built from, so the mark matches this row by its id.
    // The accessible interface is kept from before the change, which shows that its value is
    // computed afresh on each query.
    models.unreadTabs.admit(record);
    QCoreApplication::processEvents();
    EXPECT_EQ(accessible->text(QAccessible::Value), "Selected, Unread") << "the row hears its own mark";
    // Adding a second entry alone would leave the first one implicitly selected, so the selection
    // is moved explicitly to make this row lose it.
    draft->setEntries({FrameNavigationFixture(record), testEntry("other", {})});
    draft->setSelection(ID {"other"});
    QCoreApplication::processEvents();
    EXPECT_EQ(accessible->text(QAccessible::Value), "Not selected, Unread") << "the row hears its draft selection";
    models.unreadTabs.clear(record.id);
    QCoreApplication::processEvents();
    EXPECT_EQ(accessible->text(QAccessible::Value), "Not selected");

    // Another tab's mark does not evaluate this row again.
    const auto evaluations = entry->evaluations();
    // The record has an id of its own, so the unread set changes while the answer for this row
    // does not. The evaluation counter must stand still, or each mark would cost a pass over all
    // rows.
    models.unreadTabs.admit(webRecord(plenix, "elsewhere"));
    QCoreApplication::processEvents();
    EXPECT_EQ(entry->evaluations(), evaluations);
}

TEST_F(TabRowTest, IconPrefersImageArtworkThenFaviconThenFixtureKind)
{
    const auto record = webRecord(plenix, "page");
    // The favicon stays set for the whole test. It has to lose to image artwork, win over empty
    // artwork, and be ignored by the test entries in the table below.
    models.favicon = ChromeContentArtworkSource::site(QImage(16, 16, QImage::Format_ARGB32));
    auto saved = FrameNavigationFixture(record);
    saved.artwork = {FrameNavigationArtworkKind::Image {}};
    EXPECT_TRUE(row(inputs(saved))->tabIcon().is<ChromeContentArtworkSource::Image>()) << "image beats a favicon";
    saved.artwork = {};
    EXPECT_TRUE(row(inputs(saved))->tabIcon().is<ChromeContentArtworkSource::Site>());

    struct Case {
        FrameNavigationArtworkKind kind;
        ChromeContentArtworkSource expected;
    };
    const std::vector<Case> cases {
        {{FrameNavigationArtworkKind::ChatSample {}}, {ChromeContentArtworkSource::Favicon {"chat-sample"}}},
        {{FrameNavigationArtworkKind::TrackerSample {}}, {ChromeContentArtworkSource::Favicon {"tracker-sample"}}},
        {{FrameNavigationArtworkKind::Roadmap {}}, {ChromeContentArtworkSource::Cover {"roadmap"}}},
        {{FrameNavigationArtworkKind::Unavailable {}}, ChromeContentArtworkSource::unavailable()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(row(inputs(testEntry("t", c.kind)))->tabIcon(), c.expected) << "a test tab never asks for a favicon";
}

TEST_F(TabRowTest, TidyBranchReasonsAndContextMenu)
{
    const auto record = webRecord(plenix, "page");
    const auto saved = FrameNavigationFixture(record);
    const auto test = testEntry("t", {FrameNavigationArtworkKind::ChatSample {}});
    // A new row is built for every question, so the answer reflects the model fields as they stand
    // at that moment and no refresh is needed. An empty result means the command carries no
    // disabled reason.
    auto reason = [&](const FrameNavigationFixture& entry, bool preview = false) {
        auto given = inputs(entry);
        given.isPreview = preview;
        const auto command = row(std::move(given))->tidyBranch();
        return command.disabledReason.value_or("");
    };
    // The reasons have an order of precedence, which the steps below pin down. A preview row or
    // disabled branch editing wins over everything, then comes a missing library or frame target,
    // and last a frame without a branch. That is why the unsaved test entry changes its answer
    // once branch editing is off.
    models.branchEditing = true;
    EXPECT_EQ(reason(test), "Select one tab to arrange its branch");
    EXPECT_EQ(reason(saved), "Select one tab to arrange its branch") << "no frame target";
    models.targets[record.id.text()] = {1, 2};
    EXPECT_EQ(reason(saved), "This tab has no active descendants") << "a single frame";
    models.branch = true;
    EXPECT_EQ(reason(saved), "");
    EXPECT_EQ(reason(saved, true), "Return to the plenix to arrange tabs") << "a preview row";
    models.branchEditing = false;
    EXPECT_EQ(reason(test), "Return to the plenix to arrange tabs");
    EXPECT_EQ(reason(saved), "Return to the plenix to arrange tabs");
    models.library = false;
    models.branchEditing = true;
    EXPECT_EQ(reason(saved), "Select one tab to arrange its branch") << "no library";
    models.library = true;

    auto* entry = row(inputs(saved));
    EXPECT_EQ(titles(entry->contextMenuItems()), (QStringList {"Tidy Branch", "-", "Bookmark Page", "Archive Tab"}));
    EXPECT_EQ(entry->accessibilityActionNames(), (QStringList {"Archive Tab", "Tidy Branch", "Bookmark Page"}));
    entry->performAccessibilityAction("Tidy Branch");
    EXPECT_EQ(models.tidied, 1);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(entry);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction("Archive Tab");
    EXPECT_EQ(archived, 1);

    models.privateWindow = true;
    models.branch = false;
    // The private window and branch fields announce nothing, so the existing row is told to read
    // them again before its menu and actions are checked.
    entry->refresh();
    EXPECT_EQ(titles(entry->contextMenuItems()),
        (QStringList {"Tidy Branch", "-", "Bookmark for This Window", "Close Tab"}));
    EXPECT_EQ(entry->accessibilityActionNames().front(), "Close Tab");
    // The menu is made without a parent, so the test has to own it.
    std::unique_ptr<QMenu> menu(entry->makeContextMenu(nullptr));
    EXPECT_TRUE(menu->toolTipsVisible());
    const auto actions = menu->actions();
    // The separator counts as an action too: 0 is Tidy Branch, 1 the separator, 2 the bookmark and
    // 3 the archive item, titled Close Tab here.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_EQ(actions[0]->toolTip(), "This tab has no active descendants") << "a disabled item shows its reason";
    actions[3]->trigger();
    // The first of the two came from the accessibility action earlier in this test, so menu and
    // accessibility lead to the same callback.
    EXPECT_EQ(archived, 2);
    actions[2]->trigger();
    EXPECT_EQ(bookmarked, 1);
}

// A preview row must refuse every route to an effect, not just look disabled. Mouse, keyboard,
// accessibility action, menu item and focus are tried in turn on the same row.
TEST_F(TabRowTest, APreviewRowIgnoresActivationArchiveAndFocusReveal)
{
    auto given = inputs(testEntry("t", {FrameNavigationArtworkKind::ChatSample {}}));
    given.isPreview = true;
    auto* entry = row(std::move(given));
    QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(16, 16));
    QTest::keyClick(entry, Qt::Key_Space);
    entry->performAccessibilityAction("Archive Tab");
    for (const auto& item : entry->contextMenuItems())
        if (item.title == "Archive Tab") {
            EXPECT_FALSE(item.enabled);
            // The item is run although it is disabled, which checks that the guard sits in the
            // action itself and not merely in the menu's enabled flag.
            item.run();
        }
    entry->setFocus();
    QCoreApplication::processEvents();
    // None of the counters ever goes down, so a sum of zero proves that each of them is zero.
    EXPECT_EQ(selected + archived + revealed + models.previewDismissals, 0);
    EXPECT_FALSE(entry->previewEnabled());
    EXPECT_FALSE(entry->hasDragSource());
}

TEST_F(TabRowTest, ClickSelectsAndTabHandsFocusToTheSharingControl)
{
    const auto record = webRecord(plenix, "page");
    auto* entry = row(inputs(FrameNavigationFixture(record)));
    auto* next = row(inputs(testEntry("t", {})));
    QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(models.previewDismissals, 1) << "the card goes before the tab opens";
    EXPECT_FALSE(entry->focusOnActivation()) << "a saved web tab does not take focus";
    EXPECT_TRUE(next->focusOnActivation());
    EXPECT_TRUE(entry->hasDragSource());

    entry->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(revealed, 1);

    // Not sharing: Tab passes to the focus chain.
    QTest::keyClick(entry, Qt::Key_Tab);
    EXPECT_TRUE(models.railRequests.empty());
    // The fake calls a tab sharing when its target is in sharingTargets, so both entries must hold
    // the same pair. The row is not refreshed here: the key press has to pick up the new state by
    // itself.
    models.targets[record.id.text()] = {1, 2};
    models.sharingTargets = {{1, 2}};
    // The Tab press above was passed on and may have moved focus away, so the row takes it again
    // before the next key.
    entry->setFocus();
    QTest::keyClick(entry, Qt::Key_Tab);
    ASSERT_EQ(models.railRequests.size(), 1u);
    EXPECT_EQ(models.railRequests.back(), FocusTabControl::sharing(ID::of(record.id)));
    EXPECT_TRUE(entry->hasFocus()) << "the key was consumed";
    QTest::keyClick(entry, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(models.railRequests.size(), 1u) << "Shift+Tab passes";

    // A focused row that goes calls for focus recovery, except in focus mode.
    entry->setFocus();
    QCoreApplication::processEvents();
    // Hiding and deleting are separate ways for a focused row to go, and each must ask for
    // recovery exactly once. The count therefore goes to 1 here and to 2 after the delete below.
    entry->hide();
    EXPECT_EQ(recovered, 1);
    auto* removed = row(inputs(testEntry("removed", {})));
    removed->setFocus();
    QCoreApplication::processEvents();
    delete removed;
    EXPECT_EQ(recovered, 2) << "a focused row the list deletes";
    models.focused = true;
    // Focus mode is a plain field of the fake, so the row has to be refreshed before it can answer
    // differently.
    next->refresh();
    EXPECT_FALSE(next->focusOnActivation()) << "in focus mode no row takes focus on activation";
    EXPECT_FALSE(next->hasDragSource());
    next->setFocus();
    QCoreApplication::processEvents();
    next->hide();
    EXPECT_EQ(recovered, 2);
}

TEST_F(TabRowTest, UnreadMarkFadesInAfterItsFirstShowingOnly)
{
    // The mark is created unread but hidden. Its opacity stays at 0 until it is shown, since the
    // fade begins with the first showing and not with construction.
    auto* created = new UnreadTabMark(true, themes::ThemeRole::background, &window);
    EXPECT_EQ(created->shownOpacity(), 0);
    created->show();
    EXPECT_TRUE(created->mounted());
    EXPECT_DOUBLE_EQ(created->shownOpacity(), 0) << "nothing on the first frame";
    // The two advances add up to 130 ms, by which time the fade must be over. At 60 ms a linear
    // fade of that length would stand at about 0.46, so a value above 0.5 tells ease-out from
    // linear.
    advance(60ms);
    const double midway = created->shownOpacity();
    EXPECT_GT(midway, 0.5) << "ease-out runs ahead of linear";
    EXPECT_LT(midway, 1);
    advance(70ms);
    EXPECT_DOUBLE_EQ(created->shownOpacity(), 1);
    EXPECT_FALSE(created->animating());

    created->setUnread(false);
    advance(130ms);
    EXPECT_DOUBLE_EQ(created->shownOpacity(), 0);
    // Once the mark has been shown, a change back to unread animates again from the faded-out
    // state, and no new showing is needed.
    created->setUnread(true);
    EXPECT_TRUE(created->animating());
    advance(130ms);
    EXPECT_DOUBLE_EQ(created->shownOpacity(), 1);

    auto* read = new UnreadTabMark(false, themes::ThemeRole::background, &window);
    read->show();
    EXPECT_FALSE(read->animating()) << "created read never animates";
    EXPECT_EQ(read->shownOpacity(), 0);

    // A theme switch recolours without animating.
    EXPECT_EQ(created->ringColor(), QColor(Qt::transparent)) << "no theme: a clear ring";
    EXPECT_EQ(created->fillColor(), created->palette().color(QPalette::Highlight));
    const auto light = uikit::testing::presetTheme(themes::ThemeMode::light);
    uikit::setBrowserTheme(&window, light);
    EXPECT_EQ(created->fillColor(), uikit::toQColor(uikit::roleColor(light.shell, themes::ThemeRole::iconAccent)));
    EXPECT_EQ(created->ringColor(), uikit::toQColor(uikit::roleColor(light.shell, themes::ThemeRole::background)));
    uikit::setBrowserTheme(&window, uikit::testing::presetTheme(themes::ThemeMode::dark));
    EXPECT_FALSE(created->animating());
    EXPECT_DOUBLE_EQ(created->shownOpacity(), 1);

    // This mark is created after the switch to the dark theme and gets its ring from the window's
    // current theme. Only the ring depends on the role passed in.
    auto* elevated = new UnreadTabMark(true, themes::ThemeRole::elevated, &window);
    EXPECT_EQ(elevated->ringColor(),
        uikit::toQColor(
            uikit::roleColor(uikit::testing::presetTheme(themes::ThemeMode::dark).shell, themes::ThemeRole::elevated)));

    // Clicks pass through, and the mark is no accessibility element.
    EXPECT_TRUE(created->testAttribute(Qt::WA_TransparentForMouseEvents));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(created);
    ASSERT_NE(accessible, nullptr);
    EXPECT_TRUE(accessible->state().invisible);
    EXPECT_EQ(created->size(), QSize(10, 10));
}

TEST_F(TabRowTest, AColumnOfRowsIsDrawn)
{
    uikit::setBrowserTheme(&window, uikit::testing::presetTheme(themes::ThemeMode::light));
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window,
        uikit::toQColor(uikit::roleColor(uikit::testing::presetTheme().shell, themes::ThemeRole::background)));
    window.setPalette(palette);

    const auto record = webRecord(plenix, "page");
    auto image = FrameNavigationFixture(record);
    image.artwork = {FrameNavigationArtworkKind::Image {}};
    models.unreadTabs.admit(record);
    const std::vector<FrameNavigationFixture> column {FrameNavigationFixture(record), image,
        testEntry("chat", {FrameNavigationArtworkKind::ChatSample {}}),
        testEntry("tracker", {FrameNavigationArtworkKind::TrackerSample {}}),
        testEntry("roadmap", {FrameNavigationArtworkKind::Roadmap {}}), testEntry("none", {})};
    std::vector<FrameNavigationEntry*> rows;
    for (const auto& entry : column)
        rows.push_back(row(inputs(entry, RailSelection::fixed(ID {"chat"}))));
    // 200 ms is well past the 130 ms in which a mark finishes fading in, so the picture shows it
    // at full opacity.
    advance(200ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rows[0]->isUnread());
    EXPECT_DOUBLE_EQ(rows[0]->unreadMark()->shownOpacity(), 1);
    EXPECT_TRUE(rows[2]->isSelected());

    const QImage shot = window.grab().toImage();
    const QString dir = QStringLiteral(PLENIX_ARTIFACTS_DIR);
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(dir + "/tab-rail-rows.png"));

    // The mark's accent shows at the top-trailing corner of the unread row's artwork.
    const QColor accent = rows[0]->unreadMark()->fillColor();
    // mapTo() gives logical coordinates while the image holds device pixels, so the point is
    // scaled: at a ratio of 2, (20, 30) becomes (40, 60). (5, 5) is the middle of the 10 by 10
    // mark, away from its ring.
    const QPoint markCentre = rows[0]->unreadMark()->mapTo(&window, QPoint(5, 5)) * shot.devicePixelRatio();
    const QColor drawn = shot.pixelColor(markCentre);
    // The differences of the three channels are added up: 9 in each gives 27 and passes, 10 in
    // each gives 30 and fails. This leaves room for small colour shifts in drawing, but not for a
    // different colour.
    EXPECT_LT(std::abs(drawn.red() - accent.red()) + std::abs(drawn.green() - accent.green())
            + std::abs(drawn.blue() - accent.blue()),
        30);
}

} // namespace
} // namespace plenix::frames::rail
