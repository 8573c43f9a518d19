#pragma once

// The system's light or dark appearance as a theme mode. Linux desktops publish it through
// the freedesktop settings portal ("org.freedesktop.appearance" / "color-scheme"); where the
// portal is missing or states no preference, the application palette's lightness decides.
// Both are followed: the portal's change signal and the application's palette changes.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include "app/plenixes/themes/Theme.h"

#include <optional>

namespace plenix::themes {

class SystemThemeAppearance : public QObject {
    Q_OBJECT
public:
    static constexpr const char* portalService = "org.freedesktop.portal.Desktop";
    static constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* portalInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* appearanceNamespace = "org.freedesktop.appearance";
    static constexpr const char* colorSchemeKey = "color-scheme";

    // Observes the portal on the session bus, when there is one.
    explicit SystemThemeAppearance(QObject* parent = nullptr);
    // Observes the portal on `bus`; none observes the palette alone.
    SystemThemeAppearance(std::optional<QDBusConnection> bus, QObject* parent);
    ~SystemThemeAppearance() override;

    ThemeMode mode() const { return m_mode; }

    // Begins observing and sets `mode` at once from what is known now (the palette); the
    // portal's answer follows when it arrives. Later calls do nothing. Main thread only.
    void start();

    // What the portal's "color-scheme" value stands for: 1 prefers dark, 2 prefers light;
    // 0 (no preference) and anything unreadable leave the choice to the palette.
    static std::optional<ThemeMode> modeFromColorScheme(const QVariant& value);
    // Dark when the application palette's window is darker than its text.
    static ThemeMode paletteMode();

signals:
    // Emitted only when `mode` takes a different value.
    void modeChanged(plenix::themes::ThemeMode mode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void portalSettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value);

private:
    void readPortal(const char* method);
    void update();

    std::optional<QDBusConnection> m_bus;
    bool m_started = false;
    // Set once the portal has told its colour scheme, by its reply or by a change signal.
    bool m_portalAnswered = false;
    std::optional<ThemeMode> m_portalMode;
    ThemeMode m_mode = ThemeMode::light;
};

} // namespace plenix::themes
