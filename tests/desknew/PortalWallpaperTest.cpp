// The portal road of the system wallpaper setter, against a fake portal on a
// private bus of the test's own.
#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>

#include <memory>

#include "platform/wallpaper/WallpaperSetter.h"

namespace {

// Answers SetWallpaperURI as a portal does: the request's path at once, its
// Response signal a moment later. Lives in a thread of its own, as the
// setter waits for the reply without running events.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Wallpaper")
public:
    // Names the Qt connection, not a bus service; the delayed send in the slot looks the open
    // connection up by it.
    QString connectionName;
    // First argument of the Response signal. It is read when a call arrives, so a test can change
    // it between two calls and keep the same portal.
    uint answer = 0;
    QStringList uris;
    QVariantMap options;

public Q_SLOTS:
    // Qt fills in the trailing QDBusMessage itself; it is no part of the D-Bus signature, and it
    // is the only source of the caller's bus name here.
    QDBusObjectPath SetWallpaperURI(const QString&, const QString& uri, const QVariantMap& o, const QDBusMessage& call)
    {
        uris << uri;
        options = o;
        // Builds the request path from the caller's unique name: ":1.42" loses its colon and
        // becomes "1_42", as a dot is not allowed in an object path. With the token "t1" the path
        // ends in "request/1_42/t1".
        QString sender = call.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') +
                             o.value(QStringLiteral("handle_token")).toString();
        QDBusMessage response =
            QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << answer << QVariantMap();
        const QString name = connectionName;
        // The delay lets the method's reply leave before the signal. The timer runs in this
        // object's thread, so it needs that thread's event loop; the lambda holds copies and
        // touches no member.
        QTimer::singleShot(20, this, [name, response] { QDBusConnection(name).send(response); });
        return QDBusObjectPath(path);
    }
};

class PortalRoad : public ::testing::Test {
protected:
    static inline QProcess* daemon = nullptr;
    static inline QString address;

    static void SetUpTestSuite()
    {
        daemon = new QProcess;
        // Without forking the daemon stays this process's child, so killing it in the teardown
        // ends the bus itself. Its address comes as a line on standard output.
        daemon->start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--print-address=1")});
        // If either wait fails the address stays empty, which is the mark SetUp skips on.
        if (daemon->waitForStarted(5000) && daemon->waitForReadyRead(5000))
            address = QString::fromLocal8Bit(daemon->readLine()).trimmed();
    }
    static void TearDownTestSuite()
    {
        daemon->kill();
        daemon->waitForFinished(5000);
        delete daemon;
        daemon = nullptr;
    }

    QThread thread;
    FakePortal* portal = nullptr;
    const QString serverName = QStringLiteral("fake portal");

    void SetUp() override
    {
        if (address.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not available";
    }
    void StartPortal(uint answer)
    {
        QDBusConnection server = QDBusConnection::connectToBus(address, serverName);
        ASSERT_TRUE(server.isConnected());
        portal = new FakePortal;
        portal->connectionName = serverName;
        portal->answer = answer;
        // The fields are filled before the move and before the thread starts. From then on Qt
        // delivers the bus calls in that thread, so the portal can answer while the test's thread
        // is blocked in the setter.
        portal->moveToThread(&thread);
        thread.start();
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal,
                                          QDBusConnection::ExportAllSlots));
    }
    void TearDown() override
    {
        // Null when the test was skipped or never started a portal; the thread was then never
        // started either.
        if (portal) {
            QDBusConnection server(serverName);
            // The object leaves the bus first so that no new call reaches it, and it is deleted
            // only after its thread has ended, when no slot or timer of it can still run.
            server.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
            server.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
            QDBusConnection::disconnectFromBus(serverName);
            thread.quit();
            thread.wait();
            delete portal;
        }
    }
    TSystemWallpaperOptions Options() const
    {
        TSystemWallpaperOptions o;
        o.busAddress = address;
        o.currentDesktop = QStringLiteral("KDE");  // no second road
        o.portalTimeoutMs = 5000;
        return o;
    }
};

TEST_F(PortalRoad, TheAnswerOfThePortalDecides)
{
    StartPortal(0);
    QString error;
    const QString file = QStringLiteral("/home/user/.local/share/Desktop Calendar.bmp");
    ASSERT_TRUE(NewSystemWallpaperSetter(Options())->SetWallpaper(file, &error)) << error.toStdString();
    // The list grows with each call, so this single-entry check has to come before the two
    // refusals below. The space in the name must arrive as "%20".
    EXPECT_EQ(portal->uris, QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(portal->options.value(QStringLiteral("set-on")).toString(), QStringLiteral("background"));
    EXPECT_FALSE(portal->options.value(QStringLiteral("show-preview")).toBool());

    portal->answer = 1;  // the person said no
    EXPECT_FALSE(NewSystemWallpaperSetter(Options())->SetWallpaper(file, &error));
    EXPECT_EQ(error, QStringLiteral("установка рисунка отменена"));
    portal->answer = 2;
    EXPECT_FALSE(NewSystemWallpaperSetter(Options())->SetWallpaper(file, &error));
    EXPECT_EQ(error, QStringLiteral("рабочий стол отказался установить рисунок"));
}

TEST_F(PortalRoad, ABusWithoutAPortalPassesToTheNextRoad)
{
    // StartPortal is not called, so the bus runs but nobody owns the portal's name.
    QString error;
    EXPECT_FALSE(NewSystemWallpaperSetter(Options())->SetWallpaper(QStringLiteral("/tmp/x.bmp"), &error));
    EXPECT_EQ(error, WallpaperNotSupportedMessage());
}

}  // namespace

#include "PortalWallpaperTest.moc"
