#pragma once

// Drops on the board itself (a page over the board takes the drags that reach it): an image
// lifted out of one of the window's pages goes to the window first; then from 1 to 64 local
// files are offered to the app's handler while one is set, with the drop point in the board
// view's own coordinates.

#include <QObject>
#include <QPointF>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMimeData;
class QWidget;

namespace plenix::view {

class BoardFileDrops final : public QObject {
public:
    static constexpr qsizetype maximumFiles = 64;

    using Handler = std::function<void(const std::vector<std::string>& files, QPointF point)>;

    // `handler` is asked at every drag, so a handler set later takes effect; the filter is a
    // child of the board.
    BoardFileDrops(QWidget& board, std::function<const Handler*()> handler);

    // The dragged files' paths, or none when the drag is not 1 to 64 local files.
    static std::optional<std::vector<std::string>> files(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_board;
    std::function<const Handler*()> m_handler;
};

} // namespace plenix::view
