/*
 * Watches the board's drag events and answers them in place of the widget. Enter and move share
 * one test, and the drop runs its checks again, since the handler may have changed in between.
 * Images for the window are tried before files for the handler.
 */
#include "native/view/BoardFileDrops.h"

#include "native/bridge/BridgeProtocols.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace plenix::view {

BoardFileDrops::BoardFileDrops(QWidget& board, std::function<const Handler*()> handler)
    : QObject(&board)
    , m_board(board)
    , m_handler(std::move(handler))
{
    // Without this Qt delivers no drag events to the board, and the filter would see none.
    board.setAcceptDrops(true);
    board.installEventFilter(this);
}

// All or nothing: two local files and one web address give none, as do 65 local files.
std::optional<std::vector<std::string>> BoardFileDrops::files(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || urls.size() > maximumFiles)
        return std::nullopt;
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(urls.size()));
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            return std::nullopt;
        const QString path = url.toLocalFile();
        // A null character inside the path would cut it short wherever it is read as a C string.
        if (path.isEmpty() || path.contains(QChar(0)))
            return std::nullopt;
        paths.push_back(path.toStdString());
    }
    return paths;
}

namespace {

// The window holding the board, when it takes images dropped out of its pages.
native::PlenixImageDropDestination* imageDestination(const QWidget& board)
{
    // Null when the top-level widget does not implement the interface; callers then go on to the
    // file test.
    return dynamic_cast<native::PlenixImageDropDestination*>(board.window());
}

} // namespace

bool BoardFileDrops::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_board)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // An image lifted out of one of the window's pages is the window's first.
        if (auto* destination = imageDestination(m_board); destination && destination->acceptsImageDrop(drag)) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        const Handler* handler = m_handler ? m_handler() : nullptr;
        if (handler && *handler && (drag->possibleActions() & Qt::CopyAction) && files(drag->mimeData())) {
            // The proposed action may be a move, after which the source could remove its files;
            // copy is set before accepting.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (auto* destination = imageDestination(m_board); destination && destination->acceptsImageDrop(drop)) {
            if (destination->performImageDrop(drop)) {
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
            } else {
                // An image that was claimed but failed is not offered to the file handler.
                drop->ignore();
            }
            return true;
        }
        const Handler* handler = m_handler ? m_handler() : nullptr;
        const auto paths = files(drop->mimeData());
        // Both the pointer and the function it points to may be empty.
        if (!handler || !*handler || !paths || !(drop->possibleActions() & Qt::CopyAction)) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // A copy: the handler may set the view's callbacks anew.
        const Handler run = *handler;
        run(*paths, drop->position());
        return true;
    }
    default:
        return false;
    }
}

} // namespace plenix::view
