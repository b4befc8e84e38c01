/*
 * Hands a local picture to the desktop as a file URI and blocks until there is an outcome.
 * SetWallpaper tries the portal first and moves on to gsettings while the answer so far is
 * Unavailable; Done or Failed from the portal ends the attempt. The portal road sends its request
 * over D-Bus and runs a nested event loop until TPortalResponse reports the answer or a timer
 * fires. The gsettings road runs an external program and judges it by its exit. Failure text
 * collects in one local string, which reaches the caller if a road failed.
 */
#include "platform/wallpaper/WallpaperSetter.h"

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

// The session bus is needed here only; its headers come through Qt's own
// include folder so that no other file's compile line carries them.
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>

#include "platform/wallpaper/PortalResponse.h"

// The fields are set before Done is emitted, because Done ends the waiting loop and the code after
// it reads them. The results map is not used.
void TPortalResponse::Response(uint response, const QVariantMap&)
{
    answered = true;
    code = response;
    Q_EMIT Done();
}

QString WallpaperNotSupportedMessage()
{
    return QStringLiteral("установка рисунка рабочего стола здесь не поддерживается");
}

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Unavailable means this road does not apply and another may be tried; Failed means it was taken
// and went wrong, with the reason in the error string.
enum class TRoad { Done, Failed, Unavailable };

// The portal's wallpaper request. Unavailable when there is no session bus
// or no portal with the wallpaper interface, so the next road is tried.
TRoad SetThroughPortal(const QString& busAddress, const QString& uri, int timeoutMs, QString* error)
{
    // Qt hands back an existing connection when the name is already in use, so the address is part
    // of the name: two different addresses never share one connection.
    QDBusConnection bus = busAddress.isEmpty()
                              ? QDBusConnection::sessionBus()
                              : QDBusConnection::connectToBus(busAddress, QStringLiteral("quarvelink-wallpaper ") + busAddress);
    if (!bus.isConnected())
        return TRoad::Unavailable;
    // The request's object path is known before the call from our bus name
    // and a token of our own, so its answer cannot arrive unheard.
    const QString token = QStringLiteral("qv%1").arg(QRandomGenerator::global()->generate());
    // The portal builds the path from the unique bus name without its colon and with dots as
    // underscores: ":1.42" becomes "1_42", and with token "qv7" the path ends in
    // "/request/1_42/qv7".
    QString sender = bus.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    QString requestPath = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;

    TPortalResponse response;
    const char* slot = SLOT(Response(uint, QVariantMap));
    const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
    const QString signal = QStringLiteral("Response");
    // Subscribed before the call goes out; a portal that answers quickly could otherwise emit
    // Response with nobody listening.
    bus.connect(kPortalService, requestPath, requestInterface, signal, &response, slot);

    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       QStringLiteral("org.freedesktop.portal.Wallpaper"),
                                                       QStringLiteral("SetWallpaperURI"));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("show-preview"), false);
    options.insert(QStringLiteral("set-on"), QStringLiteral("background"));
    call << QString() << uri << options;
    // This waits up to 10 seconds for the request's handle, not for the outcome, which comes later
    // by signal under timeoutMs. An error reply or no reply in time counts as Unavailable, so
    // gsettings gets its turn.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        bus.disconnect(kPortalService, requestPath, requestInterface, signal, &response, slot);
        return TRoad::Unavailable;
    }
    // An older portal may answer on a path of its own choosing.
    if (!reply.arguments().isEmpty()) {
        // The handle returned is the path that counts: when it differs from the predicted one, the
        // subscription moves there, and requestPath is updated so that the final disconnect
        // matches.
        const QString handle = reply.arguments().constFirst().value<QDBusObjectPath>().path();
        if (!handle.isEmpty() && handle != requestPath) {
            bus.disconnect(kPortalService, requestPath, requestInterface, signal, &response, slot);
            requestPath = handle;
            bus.connect(kPortalService, requestPath, requestInterface, signal, &response, slot);
        }
    }
    // Either Done or the timer quits the loop, so the answered flag is checked again afterwards to
    // tell an answer from a timeout.
    if (!response.answered) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&response, &TPortalResponse::Done, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
        // The person may be asked by the desktop; our own windows wait.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    bus.disconnect(kPortalService, requestPath, requestInterface, signal, &response, slot);
    if (!response.answered) {
        *error = QStringLiteral("рабочий стол не ответил на запрос");
        return TRoad::Failed;
    }
    if (response.code == 0)
        return TRoad::Done;
    *error = response.code == 1 ? QStringLiteral("установка рисунка отменена")
                                : QStringLiteral("рабочий стол отказался установить рисунок");
    // Failed rather than Unavailable, so that a request the person cancelled is not then carried
    // out through gsettings.
    return TRoad::Failed;
}

// The value is a colon-separated list, and a name needs only to contain the word: "ubuntu:GNOME"
// and "GNOME-Classic:GNOME" both match, while an empty value gives false.
bool IsGnomeSession(const QString& desktops)
{
    const QStringList names = desktops.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& name : names)
        if (name.contains(QLatin1String("GNOME"), Qt::CaseInsensitive))
            return true;
    return false;
}

// One run of the settings tool with its arguments as a list (never a shell line).
bool RunTool(const QString& program, const QStringList& args, int timeoutMs, QString* error)
{
    // Merged channels put what the tool writes to standard error into readAll, where the failure
    // message below takes it from.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(timeoutMs)) {
        *error = process.errorString();
        return false;
    }
    // The time limit applies to starting and to finishing separately, so a run can take about
    // twice timeoutMs. After the kill, a short wait lets the process end before the QProcess is
    // destroyed.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        *error = QStringLiteral("программа настроек рабочего стола не ответила");
        return false;
    }
    // The exit status is checked as well because the exit code means nothing after a crash. The
    // tool's own words, cut to 500 characters, are preferred to the bare code.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
        *error = said.isEmpty() ? QStringLiteral("программа настроек рабочего стола завершилась с ошибкой %1")
                                      .arg(process.exitCode())
                                : said.left(500);
        return false;
    }
    return true;
}

TRoad SetThroughGnomeSettings(const TSystemWallpaperOptions& o, const QString& uri, QString* error)
{
    const QString desktops = o.currentDesktop.isEmpty()
                                 ? QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_CURRENT_DESKTOP"))
                                 : o.currentDesktop;
    if (!IsGnomeSession(desktops))
        return TRoad::Unavailable;
    const QString program =
        o.gsettingsProgram.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("gsettings")) : o.gsettingsProgram;
    if (program.isEmpty())
        return TRoad::Unavailable;
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    // This run alone decides the result, and its error text is what the caller gets.
    if (!RunTool(program, {QStringLiteral("set"), schema, QStringLiteral("picture-uri"), uri}, o.toolTimeoutMs, error))
        return TRoad::Failed;
    // The dark style's picture; older sessions have no such key, and their
    // background is already set by the line above.
    QString ignored;
    // RunTool writes through its error pointer without checking it, so a throwaway string is
    // passed instead of null.
    RunTool(program, {QStringLiteral("set"), schema, QStringLiteral("picture-uri-dark"), uri}, o.toolTimeoutMs, &ignored);
    return TRoad::Done;
}

class TSystemWallpaperSetter : public TWallpaperSetter {
public:
    explicit TSystemWallpaperSetter(const TSystemWallpaperOptions& o) : m_options(o) {}

    bool SetWallpaper(const QString& path, QString* error) override
    {
        // The roads write their reason here unconditionally; the caller's pointer may be null and
        // is checked before the copy at the end.
        QString reason;
        const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        // Starting as Unavailable makes a setter with the portal switched off go straight to
        // gsettings.
        TRoad road = TRoad::Unavailable;
        if (m_options.usePortal)
            road = SetThroughPortal(m_options.busAddress, uri, m_options.portalTimeoutMs, &reason);
        if (road == TRoad::Unavailable)
            road = SetThroughGnomeSettings(m_options, uri, &reason);
        if (road == TRoad::Done)
            return true;
        if (error)
            *error = road == TRoad::Unavailable ? WallpaperNotSupportedMessage() : reason;
        return false;
    }

private:
    // Held by value, so the options passed to NewSystemWallpaperSetter, a temporary by default,
    // need not outlive the call.
    TSystemWallpaperOptions m_options;
};

}  // namespace

std::unique_ptr<TWallpaperSetter> NewSystemWallpaperSetter(const TSystemWallpaperOptions& options)
{
    return std::make_unique<TSystemWallpaperSetter>(options);
}
