#pragma once

// The rules of drags over the board view: the platform's operation masks as Qt's drop actions,
// and the limits of what a drag over a standalone page may carry and of a drag started from one.
// Pure functions, so the windowless page host can forward what they admit.

#include <QMimeData>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plenix::view::drags {

// The operation bits, the low six of the platform's mask. Generic, private and delete have no
// Qt action.
inline constexpr std::uint64_t copyOperation = 1, linkOperation = 2, genericOperation = 4, privateOperation = 8,
                               moveOperation = 16, deleteOperation = 32;
inline constexpr std::uint64_t lowSix = 63;
Qt::DropActions actions(std::uint64_t mask);
std::uint64_t mask(Qt::DropActions actions);

inline constexpr qsizetype maximumString = 4'194'304;
inline constexpr qsizetype maximumURL = 65'536;
inline constexpr std::size_t maximumPageFiles = 256;
inline constexpr std::size_t maximumStartedText = 8'388'608;
inline constexpr std::size_t maximumStartedAddress = 65'536;
inline constexpr double iconSide = 32;
// The page's lifecycle protection: while a drag holds the page, and at a drop into it.
inline constexpr int dragHoldsPage = 4;
inline constexpr int dropIntoPage = 1;

// What a drag over a standalone page hands it: its text, its link and its files (path and shown
// name); none refuses the drag.
struct PageDragData {
    std::optional<QString> fragment;
    std::optional<QString> link;
    std::vector<std::pair<std::string, std::string>> files;
};
std::optional<PageDragData> pageDragData(const QMimeData* data);

// A drag a page starts: its items and where each is shown; none when it does not start.
struct StartedDrag {
    QString text;
    QString address;
    std::vector<QUrl> files;
    QRectF itemFrame;
    std::size_t itemCount() const { return (text.isEmpty() && address.isEmpty() ? 0 : 1) + files.size(); }
};
std::optional<StartedDrag> startedDrag(const std::string& text, const std::string& address,
    const std::vector<std::string>& fileNames, QPointF lastPointer);

// The page point where a drag the page started ended, from a view point (y down), truncated.
QPoint endedPagePoint(QPointF viewPoint, QPointF placement, double scale);

} // namespace plenix::view::drags
