#pragma once

// The scrolling list of the downloads panel: one snapshot's date headings and transfer rows,
// with the empty space above and below that lets a window of the folder listing stand in for
// the whole folder. Row widgets exist only for the bands near the visible part; the content's
// height comes from the snapshot, never from measuring rows. The scroll keeper holds the rows on
// screen in place while the list changes and asks for more rows near either end; a new query
// scrolls to the selected result or to the top, and moving the keyboard selection while
// searching scrolls the selected row into view. Main thread only.

#include "app/downloads/panel/DownloadRowSnapshot.h"
#include "app/downloads/views/DownloadScrollPosition.h"
#include "app/downloads/views/DownloadTransferRow.h"

#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace plenix::downloads {

class DownloadRowHeading;

// How a change of the list arrives: after an edit of the search text, or with animations disabled.
struct DownloadRowsTransaction {
    bool searchEdit = false;
    bool animationsDisabled = false;
};

class DownloadRows : public QScrollArea {
    Q_OBJECT
public:
    // Rows are built this far beyond either end of the visible part.
    static constexpr double buildMargin = 80;

    struct Callbacks {
        std::function<void()> dismiss;
        std::function<void(const SavedDownloadFile&)> openFile;
        std::function<void(const SavedDownloadFile&)> reveal;
        std::function<void(bool later)> extend;
        std::function<void(bool pressed)> pressChanged;
    };

    using Transaction = DownloadRowsTransaction;

    DownloadRows(themes::ResolvedTheme theme, Callbacks callbacks, QWidget* parent = nullptr);
    ~DownloadRows() override;

    // The rows to draw; `query` is empty without a search; `earlier` and `later` say whether
    // rows exist before the first and after the last row given.
    void setDisplayed(DownloadRowSnapshot displayed, std::string query, bool earlier, bool later,
        Transaction transaction = {});
    void setMaxHeight(double maxHeight);
    void setReduced(bool reduced);
    void setTheme(const themes::ResolvedTheme& theme);

    const DownloadRowSnapshot& displayed() const { return m_displayed; }
    DownloadRowBindings& bindings() { return *m_bindings; }
    const DownloadScrollPosition& keeper() const { return m_keeper; }
    double offset() const;

    // The row widgets built now; null for a row that is not near the visible part.
    DownloadTransferRow* rowWidget(const platform::Uuid& id) const;
    int builtRowCount() const;
    // The heading drawn above the row, when it is built.
    QWidget* headingWidget(const platform::Uuid& id) const;
    // Whether rows move to new positions with an animation now.
    bool animatesMoves() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Item {
        QPointer<DownloadTransferRow> row;
        QPointer<DownloadRowHeading> heading;
    };

    double totalHeight() const;
    double viewHeight() const;
    double itemTop(const platform::Uuid& id) const;
    void reportGeometry();
    void materialise(const std::optional<Transaction>& transaction);
    void placeItem(const platform::Uuid& id, Item& item, bool animate);
    void retire(QWidget* widget, const std::optional<uikit::TimingCurveAnimation>& fade);
    void fadeIn(QWidget* widget, const std::optional<uikit::TimingCurveAnimation>& fade);
    void scrollIntoView(const platform::Uuid& id);
    void scrollToOffset(double offset);

    themes::ResolvedTheme m_theme;
    Callbacks m_callbacks;
    DownloadRowBindings* m_bindings;
    QWidget* m_content;
    DownloadScrollPosition m_keeper;
    DownloadRowSnapshot m_displayed;
    std::string m_query;
    bool m_shown = false;
    bool m_updating = false;
    double m_maxHeight = 400;
    bool m_reduced = false;
    std::map<platform::Uuid, Item> m_items;
};

} // namespace plenix::downloads
