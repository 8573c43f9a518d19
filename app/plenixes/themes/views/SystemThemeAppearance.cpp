#include "app/plenixes/themes/views/SystemThemeAppearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPalette>
#include <QThread>

namespace plenix::themes {

namespace {

// The portal answers in milliseconds when it runs; a missing one may be activated first.
constexpr int portalTimeoutMilliseconds = 3000;

std::optional<QDBusConnection> sessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

// The portal's older Read wraps the value in one more variant than ReadOne does.
QVariant unwrapped(QVariant value)
{
    for (int depth = 0; depth < 4 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

} // namespace

SystemThemeAppearance::SystemThemeAppearance(QObject* parent)
    : SystemThemeAppearance(sessionBus(), parent)
{
}

SystemThemeAppearance::SystemThemeAppearance(std::optional<QDBusConnection> bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    if (m_bus && !m_bus->isConnected())
        m_bus.reset();
}

SystemThemeAppearance::~SystemThemeAppearance()
{
    if (m_started && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    if (m_started && m_bus)
        m_bus->disconnect(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
            QString::fromLatin1(portalInterface), QStringLiteral("SettingChanged"), this,
            SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
}

void SystemThemeAppearance::start()
{
    if (m_started)
        return;
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() != application->thread()) {
        qWarning("SystemThemeAppearance::start needs the application's main thread");
        return;
    }
    m_started = true;
    // The application object receives ApplicationPaletteChange when the system palette changes.
    application->installEventFilter(this);
    if (m_bus) {
        // QtDBus matches the slot's parameters by registered type, and nothing else may have
        // registered this one yet. Subscribed before reading, so a change between the two is
        // not lost.
        qRegisterMetaType<QDBusVariant>();
        const bool subscribed = m_bus->connect(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
            QString::fromLatin1(portalInterface), QStringLiteral("SettingChanged"), this,
            SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
        if (!subscribed)
            qWarning("SystemThemeAppearance: the settings portal's changes cannot be followed");
        readPortal("ReadOne");
    }
    update();
}

std::optional<ThemeMode> SystemThemeAppearance::modeFromColorScheme(const QVariant& value)
{
    const QVariant scheme = unwrapped(value);
    // The portal sends an unsigned 32-bit number; text or other shapes are not an answer.
    switch (scheme.typeId()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::UChar:
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
        break;
    default:
        return std::nullopt;
    }
    const qlonglong number = scheme.toLongLong();
    if (number == 1)
        return ThemeMode::dark;
    if (number == 2)
        return ThemeMode::light;
    return std::nullopt;
}

ThemeMode SystemThemeAppearance::paletteMode()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return ThemeMode::light;
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF()
        ? ThemeMode::dark
        : ThemeMode::light;
}

bool SystemThemeAppearance::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QObject::eventFilter(watched, event);
}

void SystemThemeAppearance::portalSettingChanged(const QString& settingNamespace, const QString& key,
    const QDBusVariant& value)
{
    if (settingNamespace != QLatin1String(appearanceNamespace) || key != QLatin1String(colorSchemeKey))
        return;
    m_portalAnswered = true;
    m_portalMode = modeFromColorScheme(value.variant());
    update();
}

void SystemThemeAppearance::readPortal(const char* method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(portalService),
        QString::fromLatin1(portalPath), QString::fromLatin1(portalInterface), QString::fromLatin1(method));
    call << QString::fromLatin1(appearanceNamespace) << QString::fromLatin1(colorSchemeKey);
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call, portalTimeoutMilliseconds), this);
    const bool newest = qstrcmp(method, "ReadOne") == 0;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, newest](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        if (reply.isError()) {
            // Portals before version 2 have only Read; any other failure means no portal,
            // and the palette keeps deciding.
            if (newest && reply.error().type() == QDBusError::UnknownMethod)
                readPortal("Read");
            return;
        }
        // A change signal that came first is newer than this reply.
        if (m_portalAnswered)
            return;
        m_portalAnswered = true;
        m_portalMode = modeFromColorScheme(reply.value().variant());
        update();
    });
}

void SystemThemeAppearance::update()
{
    const ThemeMode mode = m_portalMode.value_or(paletteMode());
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged(mode);
}

} // namespace plenix::themes
