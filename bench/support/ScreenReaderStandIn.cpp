// What a screen reader does to the program's windows, for the benchmarks that
// time the main window's waits with the accessibility bridge on
// (scripts/bench): on the accessibility bus of the session it runs in, it
// asks for the events a reader follows (objects, windows, focus) and takes
// delivery of them, so the program's bridge sends them as it would to a
// reader. Prints "ready" once registered; runs until ended.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QStringList>

#include <csignal>
#include <cstdio>

#include <sys/prctl.h>

int main(int argc, char** argv)
{
    // Gone with the run that started it, whatever becomes of the buses.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication app(argc, argv);
    QDBusInterface launcher(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                            QStringLiteral("org.a11y.Bus"), QDBusConnection::sessionBus());
    const QDBusReply<QString> address = launcher.call(QStringLiteral("GetAddress"));
    if (!address.isValid() || address.value().isEmpty()) {
        std::fprintf(stderr, "no accessibility bus on the session bus\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("a11y"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "cannot reach the accessibility bus\n");
        return 2;
    }
    // Delivered here, as to a reader (and dropped: only the sending is the
    // program's cost).
    for (const char* events : {"Object", "Window", "Focus", "Document", "Terminal"}) {
        const QString rule = QStringLiteral("type='signal',interface='org.a11y.atspi.Event.%1'").arg(QLatin1String(events));
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("AddMatch"))
                 << rule);
    }
    QDBusInterface registry(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                            QStringLiteral("org.a11y.atspi.Registry"), bus);
    for (const char* event : {"object:", "window:", "focus:", "document:"}) {
        const QDBusMessage reply =
            registry.call(QStringLiteral("RegisterEvent"), QString::fromLatin1(event), QStringList(), QString());
        if (reply.type() == QDBusMessage::ErrorMessage) {
            std::fprintf(stderr, "the registry refused %s: %s\n", event, qPrintable(reply.errorMessage()));
            return 3;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
