#pragma once

// The content of the theme picker: an appearance choice (Light, Dark, System) over a grid of
// round swatches, one per built-in preset, and the model's error line. Every pick goes to the
// window's theme model with the owner's save function; the selector keeps nothing of its own
// but focus and hover, and reads everything else from the model at each change.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QAbstractButton>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include "app/plenixes/themes/ThemePreset.h"
#include "app/plenixes/themes/views/ThemePresentation.h"

#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QLabel;
class QVariantAnimation;

namespace plenix::themes {

// Where the selector's parts go, in points. Pure geometry, tested without a window.
struct ThemeSelectorLayout {
    static constexpr int columns = 6;
    static constexpr double column = 20;
    static constexpr double columnSpacing = 15.6;
    static constexpr double rowSpacing = 10;
    // 6 × 20 + 5 × 15.6.
    static constexpr double gridWidth = columns * column + (columns - 1) * columnSpacing;
    static constexpr double width = 232;
    static constexpr double inset = 12;
    static constexpr double top = 12;
    static constexpr double bottom = 24;
    static constexpr double spacing = 16;
    static constexpr double appearanceHeight = 24;
    static constexpr double disc = 20;
    static constexpr double ring = 27;

    static std::size_t rows(std::size_t count);
    static double gridHeight(std::size_t count);
    // The centre of swatch `index`, from the grid's top-leading corner.
    static QPointF centre(std::size_t index);
    // The grid's top-leading corner in the selector.
    static QPointF gridOrigin();
};

// One preset of the selector: its disc, its gradient, a thin rim and, when selected, hovered or
// focused, a ring. It takes the pointer within the disc's circle only.
class ThemeSwatch final : public QAbstractButton {
    Q_OBJECT
public:
    struct Configuration {
        const ThemePreset* preset = nullptr;
        ThemeMode mode = ThemeMode::light;
        bool selected = false;
        QColor ink;
        QColor boundary;
        QColor focus;
        std::function<void()> choose;
    };

    explicit ThemeSwatch(Configuration configuration, QWidget* parent = nullptr);
    ~ThemeSwatch() override;

    void setConfiguration(Configuration configuration);
    const Configuration& configuration() const { return m_configuration; }

    bool isHovered() const { return m_hovered; }
    // The rim as drawn: `boundary` for a neutral preset, else `ink` faint.
    QColor rimColor() const;
    // The ring's colour, none when no ring is drawn; and how far it has faded in.
    std::optional<QColor> ringColor() const;
    double ringOpacity() const { return m_ringShown; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void setHovered(bool hovered);
    // Fades the ring towards whether it shows now.
    void moveRing(bool animated);
    bool reduceMotion() const;

    Configuration m_configuration;
    bool m_hovered = false;
    double m_ringShown = 0;
    QVariantAnimation* m_ring;
};

// The selector. The owner gives the theme model, whether picks are allowed, the save function it
// passes on, what to do just before the selector closes itself, and the popover's dismiss action.
class ThemeSelector final : public QWidget {
    Q_OBJECT
public:
    struct Configuration {
        ThemePresentation* owner = nullptr;
        bool canSelect = true;
        ThemePresentation::Save save;
        std::function<void()> willDismiss;
        // The popover's own dismiss action.
        std::function<void()> dismiss;
    };

    // The model outlives the selector.
    explicit ThemeSelector(Configuration configuration, QWidget* parent = nullptr);
    ~ThemeSelector() override;

    void setConfiguration(Configuration configuration);
    const Configuration& configuration() const { return m_configuration; }

    // The preference the selector shows: the model's preview, else what it committed.
    ThemePreference current() const;
    // The mode of the theme on screen; light while none is.
    ThemeMode shownMode() const;

    // The appearance segments by id: light 0, dark 1, system 2.
    QButtonGroup* appearanceChoice() const { return m_appearance; }
    QWidget* appearanceView() const { return m_appearanceView; }
    const std::vector<ThemeSwatch*>& swatches() const { return m_swatches; }
    ThemeSwatch* swatch(std::string_view preset) const;
    QLabel* errorLabel() const { return m_error; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void chooseAppearance(ThemeAppearance appearance);
    void choosePreset(const ThemePreset& preset);
    void dismissSelf();
    void layoutParts();

    Configuration m_configuration;
    QWidget* m_appearanceView;
    QButtonGroup* m_appearance;
    std::vector<ThemeSwatch*> m_swatches;
    QLabel* m_error;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace plenix::themes
