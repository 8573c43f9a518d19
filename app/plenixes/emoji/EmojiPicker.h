#pragma once

// The panel in which the user chooses a plenix's emoji: a search field over a scrolling grid of
// the catalogue, section by section. It stores nothing: it hands the chosen symbol to its host
// and closes itself when the host accepts it. The popover around it belongs to the host.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QAbstractScrollArea>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "app/plenixes/emoji/EmojiCatalog.h"
#include "app/uikit/ChromeDialog.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace plenix::uikit {
class ChromeTextField;
} // namespace plenix::uikit

namespace plenix::emoji {

// Where every header and choice of the grid goes, in the grid content's coordinates: sections
// stacked 12 apart under a zero-height top marker, each a header 6 above its rows of 7 fixed
// 32-point columns. Pure geometry, so it is tested without a window.
struct EmojiGridLayout {
    static constexpr int columns = 7;
    static constexpr double cell = 32;
    static constexpr double spacing = 4;
    static constexpr double margin = 12;
    static constexpr double sectionSpacing = 12;
    static constexpr double headerSpacing = 6;
    static constexpr double emptyHeight = 80;
    // 7 × 32 + 6 × 4 + 2 × 12.
    static constexpr double width = columns * cell + (columns - 1) * spacing + 2 * margin;

    struct Section {
        QRectF header;
        // The top of the first row of choices.
        double rowsTop = 0;
        std::size_t count = 0;
    };

    EmojiGridLayout() = default;
    EmojiGridLayout(const EmojiGroups& groups, double headerHeight);

    std::vector<Section> sections;
    // The "No emoji found" frame when there are no sections.
    std::optional<QRectF> empty;
    double contentHeight = 0;

    QRectF choiceFrame(std::size_t section, std::size_t index) const;
    // The choices that meet the band [top, bottom), as (section, index) pairs in order.
    std::vector<std::pair<std::size_t, std::size_t>> choicesIn(double top, double bottom) const;
    // The choice under `point`, when one is.
    std::optional<std::pair<std::size_t, std::size_t>> choiceAt(QPointF point) const;
};

// One emoji of the grid as drawn: the ghost, large chrome button look with the entry's symbol,
// labelled for assistive technologies with its name and identified by its accessibilityID.
struct EmojiChoice {
    const EmojiEntry* entry = nullptr;
    bool selected = false;
    bool focused = false;
    // Where it stands, in the grid viewport's coordinates.
    QRectF frame;
};

// The grid of the picker as one painted view: a whole catalogue of buttons as widgets is too
// heavy, so only the choices in view are drawn, and only they are seen by assistive
// technologies, each as a button element.
class EmojiGridView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit EmojiGridView(QWidget* parent = nullptr);
    ~EmojiGridView() override;

    static constexpr double gridHeight = 288;

    void setResults(std::shared_ptr<const EmojiGroups> results);
    const EmojiGroups& results() const { return *m_results; }
    void setSelectedSymbol(QString symbol);
    // Disabled choices take no hover, press or Space and are drawn disabled.
    void setChoicesEnabled(bool enabled);
    bool choicesEnabled() const { return m_enabled; }
    // Told of a click or Space on a choice while choices are enabled.
    std::function<void(const EmojiEntry&)> chosen;

    // Scrolls so that the top marker is at the top of the view, without animation.
    void scrollToTop();
    int scrollOffset() const;
    const EmojiGridLayout& gridLayout() const { return m_layout; }
    // The choices in view now, in order.
    std::vector<EmojiChoice> visibleChoices() const;
    // The section headers in view now, with their frames in viewport coordinates.
    std::vector<std::pair<QString, QRectF>> visibleHeaders() const;
    // The frame of the choice identified by `accessibilityID` when it is in view.
    std::optional<QRectF> choiceFrame(const QString& accessibilityID) const;
    // The keyboard-focused choice, when the grid has focus.
    const EmojiEntry* focusedEntry() const;
    // Moves keyboard focus to the choice of `entry` (scrolling it into view).
    void focusEntry(const EmojiEntry& entry);
    QLabel* emptyLabel() const { return m_emptyLabel; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    using Position = std::pair<std::size_t, std::size_t>;

    void relayout();
    void placeEmptyLabel();
    const EmojiEntry* entryAt(const Position& position) const;
    std::optional<Position> positionOf(const EmojiEntry& entry) const;
    void setHovered(std::optional<Position> position);
    void moveFocus(int dx, int dy);
    void ensureVisible(const Position& position);
    void applyColors();
    void paintChoice(QPainter& painter, const EmojiChoice& choice, const std::optional<Position>& position) const;
    // Assistive technologies hear of the choices in view whenever they change.
    void announceChoices();

    std::shared_ptr<const EmojiGroups> m_results;
    EmojiGridLayout m_layout;
    QString m_selected;
    bool m_enabled = true;
    std::optional<Position> m_hovered;
    std::optional<Position> m_pressed;
    std::optional<Position> m_focused;
    QLabel* m_emptyLabel;
};

// The emoji picker. The host gives the symbol chosen so far, whether choosing is allowed, the
// function that applies a symbol (true when accepted), what to do just before the picker
// dismisses itself, and the presentation's dismiss action. Its state (query, results, error)
// starts afresh each time it is shown.
class EmojiPicker final : public QWidget {
    Q_OBJECT
public:
    struct Configuration {
        QString selected;
        bool canSelect = true;
        std::function<bool(const QString& symbol)> choose;
        std::function<void()> willDismiss;
        // The presentation's own dismiss action.
        std::function<void()> dismiss;
    };

    static constexpr double pickerWidth = EmojiGridLayout::width;
    static constexpr double inset = 12;
    static inline const QString errorText = QStringLiteral("Couldn\u2019t save the emoji. Try again.");

    explicit EmojiPicker(Configuration configuration, QWidget* parent = nullptr);
    ~EmojiPicker() override;

    // Given again at each evaluation of the host's content; the view state is kept.
    void setConfiguration(Configuration configuration);
    const Configuration& configuration() const { return m_configuration; }

    const QString& query() const { return m_query; }
    const EmojiGroups& results() const { return *m_results; }
    const std::optional<QString>& error() const { return m_error; }
    uikit::ChromeColorScheme colorScheme() const;

    uikit::ChromeTextField* searchField() const { return m_search; }
    EmojiGridView* grid() const { return m_grid; }
    QLabel* errorLabel() const { return m_errorLabel; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void reset();
    void setQuery(const QString& query);
    void submit();
    void choose(const EmojiEntry& entry);
    void dismissSelf();
    void applyEnvironment();
    uikit::ChromeTextField* makeSearchField();

    Configuration m_configuration;
    QString m_query;
    std::shared_ptr<const EmojiGroups> m_results;
    std::optional<QString> m_error;
    uikit::ChromeTextField* m_search;
    EmojiGridView* m_grid;
    QLabel* m_errorLabel;
};

// The picker as a popover of `anchor` inside the anchor's window (no top-level: no compositor
// under Xvfb): centred 6 under the anchor, kept 8 inside the window, over its other children.
void placeUnder(EmojiPicker& picker, const QWidget& anchor);
// Whether a press at `global` fell outside both the picker and its anchor.
bool pressedOutside(const QPoint& global, const QWidget* picker, const QWidget* anchor);
// Hides the picker and deletes it once the event loop is back; the pointer is cleared.
void closeLater(QPointer<EmojiPicker>& picker);

} // namespace plenix::emoji
