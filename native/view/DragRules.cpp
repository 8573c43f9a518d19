/*
 * Translates drag operations between the platform's bits and Qt, and decides what a drag may
 * carry. The two payload functions admit a drag whole or refuse it whole: one item over its limit
 * gives none rather than a shortened payload.
 */
#include "native/view/DragRules.h"

#include <QFileInfo>

#include <cmath>

namespace plenix::view::drags {

Qt::DropActions actions(std::uint64_t bits)
{
    Qt::DropActions made;
    if (bits & copyOperation)
        made |= Qt::CopyAction;
    if (bits & linkOperation)
        made |= Qt::LinkAction;
    if (bits & moveOperation)
        made |= Qt::MoveAction;
    return made;
}

// Bits without a Qt action are lost on a round trip: 63 becomes copy, link and move, which come
// back as 1 + 2 + 16 = 19.
std::uint64_t mask(Qt::DropActions given)
{
    std::uint64_t bits = 0;
    if (given & Qt::CopyAction)
        bits |= copyOperation;
    if (given & Qt::LinkAction)
        bits |= linkOperation;
    if (given & Qt::MoveAction)
        bits |= moveOperation;
    return bits;
}

std::optional<PageDragData> pageDragData(const QMimeData* data)
{
    PageDragData made;
    // No data is an admitted drag with nothing in it, not a refused one.
    if (!data)
        return made;
    if (data->hasText()) {
        const QString text = data->text();
        if (text.size() > maximumString)
            return std::nullopt;
        made.fragment = text;
    }
    std::vector<QUrl> files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            // Every local file is kept, but only the first other URL becomes the link; later ones
            // are passed over without a length check.
            files.push_back(url);
        } else if (!made.link) {
            const QString address = url.toString(QUrl::FullyEncoded);
            if (address.size() > maximumURL)
                return std::nullopt;
            made.link = address;
        }
    }
    if (files.size() > maximumPageFiles)
        return std::nullopt;
    for (const QUrl& url : files) {
        const QString path = url.toLocalFile();
        made.files.emplace_back(path.toStdString(), QFileInfo(path).fileName().toStdString());
    }
    return made;
}

std::optional<StartedDrag> startedDrag(const std::string& text, const std::string& address,
    const std::vector<std::string>& fileNames, QPointF lastPointer)
{
    // These sizes count bytes of the std::string, while pageDragData's count QString's UTF-16
    // units.
    if (text.size() > maximumStartedText || address.size() > maximumStartedAddress
        || fileNames.size() > maximumPageFiles)
        return std::nullopt;
    StartedDrag drag;
    drag.text = QString::fromStdString(text);
    drag.address = QString::fromStdString(address);
    for (const std::string& name : fileNames)
        drag.files.push_back(QUrl::fromLocalFile(QString::fromStdString(name)));
    if (drag.itemCount() == 0)
        return std::nullopt;
    drag.itemFrame = QRectF(lastPointer, QSizeF(iconSide, iconSide));
    return drag;
}

QPoint endedPagePoint(QPointF viewPoint, QPointF placement, double scale)
{
    // Written as a negation so that NaN fails too.
    if (!(scale > 0) || !std::isfinite(scale))
        return {};
    // Truncation goes towards zero: with placement 10 and scale 2, a view x of 105 gives 47.5 and
    // so 47, and a view x of 5 gives -2.5 and so -2.
    return QPoint(int(std::trunc((viewPoint.x() - placement.x()) / scale)),
        int(std::trunc((viewPoint.y() - placement.y()) / scale)));
}

} // namespace plenix::view::drags
