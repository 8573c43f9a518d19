#include "app/plenixes/themes/views/SystemThemeAppearance.h"

#include "ThemeViewsTestSupport.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace plenix::themes {
namespace {

constexpr int replyWaitMilliseconds = 5000;

QVariant number(uint value)
{
    return QVariant::fromValue(value);
}

TEST(SystemThemeAppearance, readsThePortalsColourScheme)
{
    const struct {
        const char* name;
        QVariant value;
        std::optional<ThemeMode> mode;
    } rows[] = {
        {"prefers dark", number(1), ThemeMode::dark},
        {"prefers light", number(2), ThemeMode::light},
        {"no preference", number(0), std::nullopt},
        {"unknown value", number(7), std::nullopt},
        {"wrapped once more", QVariant::fromValue(QDBusVariant(number(1))), ThemeMode::dark},
        {"signed", QVariant::fromValue(2), ThemeMode::light},
        {"text", QVariant::fromValue(QStringLiteral("1")), std::nullopt},
        {"nothing", QVariant(), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SystemThemeAppearance::modeFromColorScheme(row.value), row.mode);
    }
}

// Sets the application palette for one test and puts the old one back.
class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::viewsApplication();
        m_saved = QGuiApplication::palette();
        setScheme(Qt::white, Qt::black);
    }
    void TearDown() override { QGuiApplication::setPalette(m_saved); }

    static void setScheme(const QColor& window, const QColor& text)
    {
        QPalette palette = QGuiApplication::palette();
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        QGuiApplication::setPalette(palette);
    }

private:
    QPalette m_saved;
};

TEST_F(PaletteTest, withoutAPortalThePaletteDecidesAndIsFollowed)
{
    SystemThemeAppearance appearance(std::nullopt, nullptr);
    QSignalSpy changes(&appearance, &SystemThemeAppearance::modeChanged);
    EXPECT_EQ(appearance.mode(), ThemeMode::light);

    setScheme(QColor(30, 30, 30), QColor(230, 230, 230));
    // Not observing before start().
    EXPECT_EQ(appearance.mode(), ThemeMode::light);
    EXPECT_EQ(changes.count(), 0);

    appearance.start();
    EXPECT_EQ(appearance.mode(), ThemeMode::dark);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<ThemeMode>(), ThemeMode::dark);

    // Another dark palette is the same appearance: nobody is told.
    setScheme(QColor(10, 10, 40), Qt::white);
    EXPECT_EQ(changes.count(), 1);

    setScheme(Qt::white, Qt::black);
    EXPECT_EQ(appearance.mode(), ThemeMode::light);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(PaletteTest, startingAgainInstallsNoSecondObservation)
{
    SystemThemeAppearance appearance(std::nullopt, nullptr);
    appearance.start();
    appearance.start();
    QSignalSpy changes(&appearance, &SystemThemeAppearance::modeChanged);
    setScheme(Qt::black, Qt::white);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(appearance.mode(), ThemeMode::dark);
}

// Without a session bus (as in CI) the palette decides, and nothing is logged.
TEST_F(PaletteTest, withoutASessionBusFallsBackQuietly)
{
    static QStringList messages;
    messages.clear();
    // Read once per process, so set before anything here asks for the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/plenix-test-bus");
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { messages.append(message); });
    setScheme(Qt::black, Qt::white);
    {
        SystemThemeAppearance appearance;
        appearance.start();
        EXPECT_EQ(appearance.mode(), ThemeMode::dark);
        QCoreApplication::processEvents();
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

// The settings portal as the desktop offers it, on a private bus.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 0;
    int reads = 0;

public slots:
    QDBusVariant ReadOne(const QString&, const QString&)
    {
        ++reads;
        return QDBusVariant(QVariant::fromValue(scheme));
    }

signals:
    void SettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value);
};

// A portal from before ReadOne: Read wraps the value in a second variant.
class OlderFakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 0;
    int reads = 0;

public slots:
    QDBusVariant Read(const QString&, const QString&)
    {
        ++reads;
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme))));
    }
};

// A dbus-daemon of the test's own, so the portal path runs for real without the desktop's bus.
class PortalTest : public PaletteTest {
protected:
    static void SetUpTestSuite()
    {
        testing::viewsApplication();
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        s_daemon = new QProcess;
        s_daemon->start(daemon,
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!s_daemon->waitForStarted(5000) || !s_daemon->waitForReadyRead(5000)) {
            delete s_daemon;
            s_daemon = nullptr;
            return;
        }
        s_address = QString::fromUtf8(s_daemon->readLine().trimmed());
    }

    static void TearDownTestSuite()
    {
        if (s_daemon) {
            s_daemon->kill();
            s_daemon->waitForFinished(5000);
            delete s_daemon;
            s_daemon = nullptr;
        }
    }

    void SetUp() override
    {
        PaletteTest::SetUp();
        if (s_address.isEmpty())
            GTEST_SKIP() << "no dbus-daemon to run a private bus";
        static int connections = 0;
        ++connections;
        m_portalName = QStringLiteral("portal-%1").arg(connections);
        m_modelName = QStringLiteral("model-%1").arg(connections);
        m_portalBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(s_address, m_portalName));
        m_modelBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(s_address, m_modelName));
        ASSERT_TRUE(m_portalBus->isConnected());
        ASSERT_TRUE(m_modelBus->isConnected());
    }

    void TearDown() override
    {
        if (m_portalBus) {
            m_portalBus->unregisterObject(QString::fromLatin1(SystemThemeAppearance::portalPath));
            m_portalBus->unregisterService(QString::fromLatin1(SystemThemeAppearance::portalService));
        }
        m_portalBus.reset();
        m_modelBus.reset();
        QDBusConnection::disconnectFromBus(m_portalName);
        QDBusConnection::disconnectFromBus(m_modelName);
        PaletteTest::TearDown();
    }

    void publish(QObject* portal)
    {
        ASSERT_TRUE(m_portalBus->registerObject(QString::fromLatin1(SystemThemeAppearance::portalPath), portal,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(m_portalBus->registerService(QString::fromLatin1(SystemThemeAppearance::portalService)));
    }

    static void change(FakePortal& portal, const char* settingNamespace, const char* key, uint scheme)
    {
        emit portal.SettingChanged(QString::fromLatin1(settingNamespace), QString::fromLatin1(key),
            QDBusVariant(QVariant::fromValue(scheme)));
    }

    QDBusConnection& modelBus() { return *m_modelBus; }

    // Everything the bus sent the model before now has been delivered.
    void roundTrip()
    {
        const QDBusMessage reply = modelBus().call(QDBusMessage::createMethodCall(QStringLiteral(
                                                                                      "org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

private:
    static inline QProcess* s_daemon = nullptr;
    static inline QString s_address;
    QString m_portalName;
    QString m_modelName;
    std::unique_ptr<QDBusConnection> m_portalBus;
    std::unique_ptr<QDBusConnection> m_modelBus;
};

TEST_F(PortalTest, thePortalsAnswerFollowsThePaletteAtOnce)
{
    FakePortal portal;
    portal.scheme = 1;
    publish(&portal);

    SystemThemeAppearance appearance(modelBus(), nullptr);
    QSignalSpy changes(&appearance, &SystemThemeAppearance::modeChanged);
    appearance.start();
    appearance.start();
    // At once: the palette, which is light here.
    EXPECT_EQ(appearance.mode(), ThemeMode::light);
    ASSERT_TRUE(changes.wait(replyWaitMilliseconds));
    EXPECT_EQ(appearance.mode(), ThemeMode::dark);
    EXPECT_EQ(portal.reads, 1);
    // The portal's preference outranks the palette.
    setScheme(Qt::white, Qt::black);
    EXPECT_EQ(appearance.mode(), ThemeMode::dark);
}

TEST_F(PortalTest, followsTheSettingChangedSignal)
{
    FakePortal portal;
    portal.scheme = 2;
    publish(&portal);
    SystemThemeAppearance appearance(modelBus(), nullptr);
    appearance.start();
    // Wait for the read to be answered: a light answer changes nothing, so the read count tells.
    QSignalSpy changes(&appearance, &SystemThemeAppearance::modeChanged);
    for (int turn = 0; turn < 100 && portal.reads == 0; ++turn)
        changes.wait(50);
    ASSERT_EQ(portal.reads, 1);

    // The bus learns whom the portal's name belongs to in the background; until then its
    // signals are not matched, so the first change is sent until it arrives.
    for (int turn = 0; turn < 100 && changes.isEmpty(); ++turn) {
        change(portal, "org.freedesktop.appearance", "color-scheme", 1);
        changes.wait(50);
    }
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(appearance.mode(), ThemeMode::dark);
    roundTrip();
    changes.clear();

    // The same appearance again, and other settings, tell nobody; the next real change
    // arrives behind them in order, so one more notification in all proves it.
    change(portal, "org.freedesktop.appearance", "color-scheme", 1);
    change(portal, "org.freedesktop.appearance", "accent-color", 2);
    change(portal, "org.gnome.desktop.interface", "color-scheme", 2);
    change(portal, "org.freedesktop.appearance", "color-scheme", 2);
    ASSERT_TRUE(changes.wait(replyWaitMilliseconds));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(appearance.mode(), ThemeMode::light);

    // No preference hands the choice back to the palette.
    setScheme(Qt::black, Qt::white);
    EXPECT_EQ(appearance.mode(), ThemeMode::light);
    change(portal, "org.freedesktop.appearance", "color-scheme", 0);
    ASSERT_TRUE(changes.wait(replyWaitMilliseconds));
    EXPECT_EQ(appearance.mode(), ThemeMode::dark);
}

TEST_F(PortalTest, anOlderPortalIsReadThroughRead)
{
    OlderFakePortal portal;
    portal.scheme = 1;
    publish(&portal);
    SystemThemeAppearance appearance(modelBus(), nullptr);
    QSignalSpy changes(&appearance, &SystemThemeAppearance::modeChanged);
    appearance.start();
    ASSERT_TRUE(changes.wait(replyWaitMilliseconds));
    EXPECT_EQ(appearance.mode(), ThemeMode::dark);
    EXPECT_EQ(portal.reads, 1);
}

TEST_F(PortalTest, aBusWithoutAPortalLeavesThePaletteInCharge)
{
    setScheme(Qt::black, Qt::white);
    SystemThemeAppearance appearance(modelBus(), nullptr);
    QSignalSpy changes(&appearance, &SystemThemeAppearance::modeChanged);
    appearance.start();
    EXPECT_EQ(appearance.mode(), ThemeMode::dark);
    EXPECT_EQ(changes.count(), 1);
    // The bus answers the read with an error before it answers this call; once both are
    // handled, the failed read has left the mode alone.
    roundTrip();
    EXPECT_EQ(appearance.mode(), ThemeMode::dark);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(PortalTest, aChangeAfterTheModelIsReleasedIsIgnored)
{
    FakePortal portal;
    publish(&portal);
    auto appearance = std::make_unique<SystemThemeAppearance>(modelBus(), nullptr);
    appearance->start();
    appearance.reset();
    change(portal, "org.freedesktop.appearance", "color-scheme", 1);
    // Delivered to a released model, the signal must find nothing to call.
    roundTrip();
}

} // namespace
} // namespace plenix::themes

#include "SystemThemeAppearanceTest.moc"
