#pragma once

#include "app/uikit/ThemeQt.h"

#include <QEvent>

#include <any>
#include <concepts>
#include <optional>

class QWidget;

namespace plenix::uikit {

// A value of the view environment: a widget reads the value set on itself or on its nearest
// ancestor that sets it, else the key's default. A key is a type naming its value type, its
// name and its default.
template <typename Key>
concept ViewEnvironmentKey = requires
{
    typename Key::Value;
    {
        Key::name
        } -> std::convertible_to<const char*>;
    {
        Key::defaultValue()
        } -> std::same_as<typename Key::Value>;
}
&&std::equality_comparable<typename Key::Value>;

// The window's or plenix's resolved theme; absent where no view above has set one.
struct ResolvedThemeKey {
    using Value = std::optional<themes::ResolvedTheme>;
    static constexpr const char* name = "ResolvedThemeKey";
    static Value defaultValue() { return std::nullopt; }
};

// The app's own request for reduced motion, set by a container for the kit views below it.
struct ChromeReduceMotionKey {
    using Value = bool;
    static constexpr const char* name = "ChromeReduceMotionKey";
    static Value defaultValue() { return false; }
};

// The system's Reduce Motion setting. Its default follows the system (SystemReduceMotion);
// setting it on a subtree overrides the system there, as previews and tests do.
struct AccessibilityReduceMotionKey {
    using Value = bool;
    static constexpr const char* name = "AccessibilityReduceMotionKey";
    static Value defaultValue();
};

// The system's Reduce Transparency setting. Linux desktops have no such setting, so it is off
// unless a subtree sets it.
struct AccessibilityReduceTransparencyKey {
    using Value = bool;
    static constexpr const char* name = "AccessibilityReduceTransparencyKey";
    static Value defaultValue() { return false; }
};

// Sent to every widget whose value of a key may have changed: when an ancestor (or the widget
// itself) sets a different value, when the widget moves to another parent, and when a key's
// default changes. The widget is also scheduled for repainting. The enabled state is Qt's own
// and arrives as QEvent::EnabledChange instead.
class EnvironmentChangeEvent : public QEvent {
public:
    // key is null when any value may have changed.
    explicit EnvironmentChangeEvent(const char* key);

    static QEvent::Type eventType();

    const char* key() const { return m_key; }

    template <ViewEnvironmentKey Key>
    bool concerns() const;

private:
    const char* m_key;
};

namespace detail {

struct EnvironmentKeyInfo {
    const char* name;
    bool (*equal)(const std::any&, const std::any&);
    std::any (*defaultValue)();
};

template <ViewEnvironmentKey Key>
const EnvironmentKeyInfo& environmentKeyInfo()
{
    using Value = typename Key::Value;
    static const EnvironmentKeyInfo info {
        Key::name,
        [](const std::any& a, const std::any& b) {
        return std::any_cast<const Value&>(a) == std::any_cast<const Value&>(b);
        },
        [] { return std::any(Key::defaultValue()); },
        };
    return info;
}

// The value stored on the widget or its nearest ancestor that stores one; null when none does.
const std::any* environmentLookup(const QWidget* widget, const EnvironmentKeyInfo& key);
// Stores (or, with no value, removes) the widget's own value and notifies what changed.
void environmentStore(QWidget* widget, const EnvironmentKeyInfo& key, std::optional<std::any> value);
void environmentDefaultChanged(const EnvironmentKeyInfo& key);

} // namespace detail

// The environment as widgets read it. Main thread only.
class ViewEnvironment {
public:
    ViewEnvironment() = delete;

    template <ViewEnvironmentKey Key>
    static typename Key::Value value(const QWidget* widget)
    {
        if (const std::any* stored = detail::environmentLookup(widget, detail::environmentKeyInfo<Key>()))
            return std::any_cast<const typename Key::Value&>(*stored);
        return Key::defaultValue();
    }

    // Sets the value for the widget and everything below it that does not set its own.
    template <ViewEnvironmentKey Key>
    static void setValue(QWidget* widget, typename Key::Value value)
    {
        detail::environmentStore(widget, detail::environmentKeyInfo<Key>(), std::any(std::move(value)));
    }

    // Removes the widget's own value, so that it inherits again.
    template <ViewEnvironmentKey Key>
    static void resetValue(QWidget* widget)
    {
        detail::environmentStore(widget, detail::environmentKeyInfo<Key>(), std::nullopt);
    }

    // Tells every widget that inherits the default of Key that it changed.
    template <ViewEnvironmentKey Key>
    static void defaultChanged()
    {
        detail::environmentDefaultChanged(detail::environmentKeyInfo<Key>());
    }
};

template <ViewEnvironmentKey Key>
bool EnvironmentChangeEvent::concerns() const
{
    return m_key == nullptr || m_key == detail::environmentKeyInfo<Key>().name;
}

// The environment values of the UI kit under their own names.
std::optional<themes::ResolvedTheme> browserTheme(const QWidget* widget);
// browserTheme without copying the theme, for the controls' reads at each rendering: the stored
// value itself, valid only until the theme is next set or reset on the widget or above it.
const std::optional<themes::ResolvedTheme>& browserThemeRef(const QWidget* widget);
void setBrowserTheme(QWidget* widget, std::optional<themes::ResolvedTheme> theme);
bool chromeReduceMotion(const QWidget* widget);
void setChromeReduceMotion(QWidget* widget, bool reduceMotion);
bool accessibilityReduceMotion(const QWidget* widget);
void setAccessibilityReduceMotion(QWidget* widget, bool reduceMotion);
bool accessibilityReduceTransparency(const QWidget* widget);
void setAccessibilityReduceTransparency(QWidget* widget, bool reduceTransparency);
// Qt's enabled state already behaves as the environment's: a widget is enabled only while it
// and every ancestor are, and a descendant cannot enable itself below a disabled ancestor.
bool isEnabled(const QWidget* widget);

} // namespace plenix::uikit
