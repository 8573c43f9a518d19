#pragma once

// The identity band under the island's strip: a divider, then the selected plenix's emoji
// button, name field, theme slot and (with two or more plenixes) delete button; during a swipe a
// painted strip of at most three rows in their place. The emoji button opens the emoji picker
// under itself, a child of the window, closed by a press outside it.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QPointer>
#include <QWidget>

#include "app/plenixes/emoji/EmojiPicker.h"
#include "app/plenixes/island/PlenixIslandState.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <functional>
#include <optional>
#include <vector>

namespace plenix::uikit {
class ChromeButton;
class ChromeTextField;
} // namespace plenix::uikit

namespace plenix::island {

// A 16-point template image of the island's own, tinted.
class PlenixIslandGlyph final : public QWidget {
public:
    // `name` is one of "PlenixCreate", "PlenixDelete".
    PlenixIslandGlyph(QString name, QWidget* parent = nullptr);
    void setInk(QColor ink);
    // Draws the image `name` in `ink` centred in `rect`.
    static void draw(QPainter& painter, const QString& name, const QRectF& rect, const QColor& ink);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QColor m_ink;
};

class PlenixIslandIdentity final : public QWidget {
    Q_OBJECT
public:
    static constexpr double rowSpacing = 4;
    static constexpr double slot = 32;
    static inline const QString untitledName = QStringLiteral("Untitled Plenix");

    struct Inputs {
        std::vector<PlenixNavigationItem> items;
        std::optional<std::size_t> selectedIndex;
        double width = 0;
        std::optional<themes::ResolvedTheme> theme;
        bool canEdit = false;
        bool canDelete = false;
    };
    struct Actions {
        // Stores an emoji on a plenix; true when stored.
        std::function<bool(const std::string& emoji, const PlenixIdentity& plenix)> chooseEmoji;
        // The island's view state changed here.
        std::function<void()> changed;
        // The theme button for a plenix, laid into the theme slot; none leaves the slot empty.
        std::function<QWidget*(const PlenixIdentity& plenix)> themeButton;
        // The delete button's action.
        std::function<void()> openDeletion;
    };

    // The island's state outlives the band.
    PlenixIslandIdentity(PlenixIslandState& state, Actions actions, QWidget* parent);
    ~PlenixIslandIdentity() override;

    void update(Inputs inputs);

    // The name field's Escape: the draft goes before focus leaves, so nothing is renamed.
    void cancel();
    // The emoji button's action: opens the picker for the selected plenix, or closes it.
    void openEmoji();

    uikit::ChromeButton* emojiButton() const { return m_emoji; }
    uikit::ChromeTextField* nameField() const { return m_name; }
    QWidget* themeSlot() const { return m_theme; }
    uikit::ChromeButton* deleteButton() const { return m_delete; }
    // The open picker, if any.
    emoji::EmojiPicker* picker() const { return m_picker; }
    // The preview rows built now, by position, with their offsets.
    struct PreviewRow {
        std::size_t position = 0;
        double offset = 0;
        QString name;
    };
    const std::vector<PreviewRow>& previewRows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncPicker();
    void closePicker();
    void returnFocus();

    PlenixIslandState& m_state;
    Actions m_actions;
    Inputs m_inputs;
    std::vector<PreviewRow> m_rows;
    QWidget* m_live;
    uikit::ChromeButton* m_emoji;
    uikit::ChromeTextField* m_name;
    QWidget* m_theme;
    uikit::ChromeButton* m_delete;
    QPointer<emoji::EmojiPicker> m_picker;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::island
