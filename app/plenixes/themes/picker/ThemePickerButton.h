#pragma once

// The button that opens the theme picker: the chrome button with the theme icon, toggling a
// popover that holds the theme selector over the window's theme model. The popover is a child
// of the button's window (no top-level: no compositor under Xvfb) and closes on a press outside
// it; when the selector closes itself, keyboard focus comes back to the button.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QPointer>
#include <QWidget>

#include "app/plenixes/themes/ThemePickerPresentation.h"
#include "app/plenixes/themes/picker/ThemeSelector.h"
#include "app/uikit/ChromeButton.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace plenix::themes {

class ThemePickerButton final : public uikit::ChromeButton {
    Q_OBJECT
public:
    struct Configuration {
        // The window's theme model; outlives the button.
        ThemePresentation* theme = nullptr;
        bool canSelectTheme = false;
        // True when the preference was stored.
        ThemePresentation::Save saveTheme;
        // The owner's presentation, read and written through this binding.
        std::function<ThemePickerPresentation()> presentation;
        std::function<void(ThemePickerPresentation)> setPresentation;
        QString identifier;
        uikit::ChromeButtonVariant variant = uikit::ChromeButtonVariant::ghost;
        uikit::ChromeButtonSize size = uikit::ChromeButtonSize::large;
        std::optional<QString> tooltip;
        // The owner's focus state: told each change of the button's keyboard focus.
        std::function<void(bool)> focus;
    };

    explicit ThemePickerButton(Configuration configuration, QWidget* parent = nullptr);
    ~ThemePickerButton() override;

    // Given again at each evaluation of the owner's content, and whenever the owner changes the
    // presentation itself; the popover follows it.
    void setPicker(Configuration configuration);
    const Configuration& picker() const { return m_picker; }

    // The theme icon: the template image "UtilityBroom", 16 × 16, tinted with the label colour
    // and hidden from assistive technologies.
    static QWidget* icon(QWidget* parent = nullptr);
    // The same icon drawn in `ink`, centred in `rect`.
    static void drawIcon(QPainter& painter, const QRectF& rect, const QColor& ink);

    // The open selector, if any.
    ThemeSelector* selector() const { return m_selector; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ThemePickerPresentation presentation() const;
    void setPresentation(ThemePickerPresentation presentation);
    void sync();
    void openSelector();
    void closeSelector();
    // Restarted whenever "focus returns and the popover is closed" changes; a run yields once.
    void scheduleFocusReturn();

    Configuration m_picker;
    QPointer<ThemeSelector> m_selector;
    std::optional<bool> m_focusKey;
    std::uint64_t m_focusRun = 0;
};

} // namespace plenix::themes
