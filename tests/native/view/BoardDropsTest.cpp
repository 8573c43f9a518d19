// Drops on a real board widget in a real window, by synthetic Qt drag events: an image lifted out
// of one of the window's pages goes to the window first; then 1 to 64 local files go to the
// handler; and the limits of drags over and out of a standalone page.

#include "native/bridge/BridgeProtocols.h"
#include "native/view/BoardFileDrops.h"
#include "native/view/DragRules.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace plenix::view;

// A window that takes the images lifted out of its pages while `carrying`.
class ImageWindow final : public QWidget, public plenix::native::PlenixImageDropDestination {
public:
    // Switches the window between taking a drag and leaving it to the board, so one test can cover
    // both routes.
    bool carrying = false;
    int performed = 0;
    bool routePickupMagnify(QNativeGestureEvent*) override { return false; }
    bool acceptsImageDrop(QDropEvent*) override { return carrying; }
    bool performImageDrop(QDropEvent*) override
    {
        // Counts drops rather than noting one, so a test can tell that a later drop did not reach
        // the window again.
        ++performed;
        return true;
    }
};

// Local file URLs numbered from 0; a count of 0 still sets an empty URL list. The caller owns the
// result, and Board::drop takes it over.
QMimeData* filesData(int count)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i)
        urls << QUrl::fromLocalFile(QStringLiteral("/tmp/picture-%1.png").arg(i));
    data->setUrls(urls);
    return data;
}

// A shown window with the board inside it and the drop handling attached. The members depend on
// their order: board is built with the address of window, and drops with board. The handler lambda
// keeps this, so a Board must stay where it was made.
struct Board {
    ImageWindow window;
    QWidget* board = new QWidget(&window);
    BoardFileDrops::Handler handler;
    std::vector<std::vector<std::string>> calls;
    std::vector<QPointF> points;
    // Hands out the address of the handler member instead of a copy, so a handler set later by
    // listen is seen without building drops again.
    BoardFileDrops* drops = new BoardFileDrops(*board, [this] { return &handler; });
    Board()
    {
        window.resize(400, 300);
        // The board is offset by (20, 10) in its window, so board and window coordinates differ:
        // the board's (50, 60) is the window's (70, 70). A point reported in the wrong system
        // would fail the comparison.
        board->setGeometry(20, 10, 360, 280);
        window.show();
    }
    // Until this is called the handler is an empty function, which is the state in which files
    // must be refused.
    void listen()
    {
        handler = [this](const std::vector<std::string>& files, QPointF point) {
            calls.push_back(files);
            points.push_back(point);
        };
    }
    // Enters, moves and drops at `at`; whether the drop was accepted, and whether the drag was.
    std::pair<bool, bool> drop(QMimeData* data, QPointF at, Qt::DropActions actions = Qt::CopyAction)
    {
        // The drag events only point at the data, so it is owned here until all three have been
        // delivered and is freed on return.
        std::unique_ptr<QMimeData> owned(data);
        QDragEnterEvent enter(at.toPoint(), actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(board, &enter);
        // Sent as a real drag would send it, between enter and drop, because the answer to the
        // move is checked apart from the answer to the drop.
        QDragMoveEvent move(at.toPoint(), actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(board, &move);
        QDropEvent dropped(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(board, &dropped);
        // The drop comes first in the pair and the move second, so .first in the tests is whether
        // the drop was accepted.
        return {dropped.isAccepted(), move.isAccepted()};
    }
};

// Walks the file limits on one board, so calls adds up over the whole test: only the drops of 1
// and of 64 files may add to it.
TEST(BoardDrops, FilesGoToTheHandlerOneCallAtMost64AndNeverWithoutOne)
{
    Board board;
    // No handler: the board refuses files.
    EXPECT_EQ(board.drop(filesData(1), QPointF(50, 60)), std::make_pair(false, false));
    board.listen();
    const struct {
        int files;
        bool accepted;
    } cases[] = {{1, true}, {64, true}, {65, false}, {0, false}};
    for (const auto& c : cases) {
        // Counts are compared with the state before each drop, since accepted drops from earlier
        // cases remain in calls.
        const std::size_t before = board.calls.size();
        const auto [dropped, dragged] = board.drop(filesData(c.files), QPointF(50, 60));
        EXPECT_EQ(dropped, c.accepted) << c.files;
        EXPECT_EQ(dragged, c.accepted) << c.files;
        // An accepted drop makes one call with all its files, so 64 files add 1 and not 64; a
        // refused one adds none. It is an ASSERT because back() below needs an entry.
        ASSERT_EQ(board.calls.size(), before + (c.accepted ? 1 : 0)) << c.files;
        if (c.accepted) {
            EXPECT_EQ(board.calls.back().size(), std::size_t(c.files));
            EXPECT_EQ(board.points.back(), QPointF(50, 60)) << "the board's own point, y down";
        }
    }
    // A drag that offers no copy is refused; so are remote addresses.
    EXPECT_FALSE(board.drop(filesData(2), QPointF(5, 5), Qt::MoveAction).first);
    // Offered with the default copy action, so the address alone is the reason for the refusal.
    auto* remote = new QMimeData;
    remote->setUrls({QUrl(QStringLiteral("https://example.test/a.png"))});
    EXPECT_FALSE(board.drop(remote, QPointF(5, 5)).first);
    // Still the two calls from the table: neither the move-only drag nor the remote address
    // reached the handler.
    EXPECT_EQ(board.calls.size(), 2u);
}

// The same three files are dropped twice, and only the window's answer changes between the drops,
// so it alone decides who gets them.
TEST(BoardDrops, AnImageLiftedOutOfAPageGoesToTheWindowFirst)
{
    Board board;
    // The handler is set first, so an empty calls below shows that the window took precedence and
    // not that the board had nobody to call.
    board.listen();
    board.window.carrying = true;
    EXPECT_EQ(board.drop(filesData(3), QPointF(100, 100)), std::make_pair(true, true));
    EXPECT_EQ(board.window.performed, 1);
    EXPECT_TRUE(board.calls.empty()) << "the files of that drag are not the board's";
    board.window.carrying = false;
    EXPECT_TRUE(board.drop(filesData(3), QPointF(100, 100)).first);
    EXPECT_EQ(board.window.performed, 1);
    EXPECT_EQ(board.calls.size(), 1u);
}

// Converts each mask to Qt actions and back. The way back can lose bits: generic, private and
// delete have no Qt action, so they give an empty set and return as 0, and lowSix returns as just
// copy, link and move.
TEST(DragRules, OperationMasksAndQtActions)
{
    using namespace drags;
    const struct {
        std::uint64_t mask;
        Qt::DropActions actions;
        std::uint64_t back;
    } cases[] = {
        {copyOperation, Qt::CopyAction, copyOperation},
        {linkOperation, Qt::LinkAction, linkOperation},
        {moveOperation, Qt::MoveAction, moveOperation},
        {copyOperation | linkOperation | moveOperation, Qt::CopyAction | Qt::LinkAction | Qt::MoveAction,
            copyOperation | linkOperation | moveOperation},
        {genericOperation | privateOperation | deleteOperation, {}, 0},
        {lowSix, Qt::CopyAction | Qt::LinkAction | Qt::MoveAction, copyOperation | linkOperation | moveOperation},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(actions(c.mask), c.actions) << c.mask;
        EXPECT_EQ(mask(c.actions), c.back) << c.mask;
    }
}

// Builds drag data of exact sizes; a text or url of 0 leaves that part out. The address prefix has
// 21 characters, so a url of 30 gets 9 more. A nonzero url must therefore be at least 21. The
// remote address goes in front of the files.
QMimeData* pageData(qsizetype text, qsizetype url, int files)
{
    auto* data = new QMimeData;
    if (text > 0)
        data->setText(QString(text, QChar('a')));
    QList<QUrl> urls;
    if (url > 0)
        urls << QUrl(QStringLiteral("https://example.test/") + QString(url - 21, QChar('p')));
    for (int i = 0; i < files; ++i)
        urls << QUrl::fromLocalFile(QStringLiteral("/tmp/docs/file-%1.txt").arg(i));
    data->setUrls(urls);
    return data;
}

// Each limit is tried at its last admitted value and one past it, with the other parts empty, so a
// refusal can have only one cause. For files that is 256 and 257.
TEST(DragRules, WhatADragOverAStandalonePageMayCarry)
{
    using namespace drags;
    const struct {
        qsizetype text;
        qsizetype url;
        int files;
        bool admitted;
    } cases[] = {
        {10, 30, 2, true},
        {maximumString, 0, 0, true},
        {maximumString + 1, 0, 0, false},
        {0, maximumURL, 0, true},
        {0, maximumURL + 1, 0, false},
        {0, 0, 256, true},
        {0, 0, 257, false},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QMimeData> data(pageData(c.text, c.url, c.files));
        const auto made = pageDragData(data.get());
        EXPECT_EQ(made.has_value(), c.admitted) << c.text << " " << c.url << " " << c.files;
        if (made && c.files > 0) {
            // In the first case the list holds three URLs, one remote and two local, and files
            // must have 2: the remote address in front is not counted as a file.
            ASSERT_EQ(made->files.size(), std::size_t(c.files));
            EXPECT_EQ(made->files.front(),
                std::make_pair(std::string("/tmp/docs/file-0.txt"), std::string("file-0.txt")));
        }
    }
}

// Covers the limits on what a page may start dragging, then the conversion of the drag's end back
// to page coordinates.
TEST(DragRules, ADragAPageStarts)
{
    using namespace drags;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i)
        names.push_back("/tmp/out/" + std::to_string(i));
    // Too many names refuse the whole drag; the list is not cut down to what fits.
    EXPECT_FALSE(startedDrag("", "", names, QPointF(5, 5))) << "300 names do not start";
    names.resize(256);
    const auto started = startedDrag("words", "https://example.test/", names, QPointF(40, 30));
    ASSERT_TRUE(started);
    // 256 files plus one: the words and the address together add a single item.
    EXPECT_EQ(started->itemCount(), 257u);
    // The item frame has its top left corner at the given point and is 32 by 32.
    EXPECT_EQ(started->itemFrame, QRectF(40, 30, 32, 32));
    EXPECT_EQ(started->files.front(), QUrl::fromLocalFile(QStringLiteral("/tmp/out/0")));
    // One character over the limit refuses the drag and the limit itself passes, as the next line
    // shows.
    EXPECT_FALSE(startedDrag(std::string(maximumStartedText + 1, 'x'), "", {}, QPointF()));
    EXPECT_TRUE(startedDrag(std::string(maximumStartedText, 'x'), "", {}, QPointF()));
    EXPECT_FALSE(startedDrag("", std::string(maximumStartedAddress + 1, 'h'), {}, QPointF()));
    EXPECT_FALSE(startedDrag("", "", {}, QPointF())) << "nothing to drag";
    // Ended at placement (80, 40) and scale 2: the page point, truncated.
    EXPECT_EQ(endedPagePoint(QPointF(181, 141), QPointF(80, 40), 2), QPoint(50, 50));
    // (81.9 - 80) / 2 is 0.95, which must become 0 and not round to 1. In the line above, (181 -
    // 80) / 2 and (141 - 40) / 2 are both 50.5 and give 50.
    EXPECT_EQ(endedPagePoint(QPointF(81.9, 40), QPointF(80, 40), 2), QPoint(0, 0));
    // A scale of 0 cannot be divided by, so the answer is the origin.
    EXPECT_EQ(endedPagePoint(QPointF(10, 10), QPointF(0, 0), 0), QPoint(0, 0));
}

} // namespace
