#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TTrackingThread;
class TWindowTimesHelper;

// Usage tracking. Every call only queues a message; a worker thread writes
// each into this run's log (LogsQRVLINK/Log<n>.log) and, when the user has
// allowed it and a tracking address is set, sends it. With the default
// settings nothing leaves the machine.
//
// Settings under the program's registry key:
//   "TrackingDisabled"  (any type)  tracking off for good: no log, no thread;
//   "TrackingAddress"   (string)    the service's address, "gate.php" is added; empty by default;
//   "TrackingAllowed"   (bool)      sending allowed; False by default;
//   "TrackingInstallID" (string)    the random id of this installation, made once.
class TTrackingAPI {
public:
    TTrackingAPI();
    ~TTrackingAPI();

    // While false, SendEvent drops every event (set around work the program
    // does on the user's behalf, such as a macro replay).
    bool CanSendEventsByUser = true;

    bool InitSDK(const QString& projectId, const QString& projectVersion, const QString& userAddId,
                 const QString& pathForLogs, const QString& reserved, const QString& projectABVersion);
    bool FinalSDK();
    // False only when the program's registry key holds "TrackingDisabled".
    static bool IsEnabledAPIInRegistry();
    bool IsRunning() const { return m_initComplete; }
    bool ThreadRunning() const { return m_thread != nullptr; }

    void SendEvent(const QString& eventName, const QString& v1 = {}, const QString& v2 = {},
                   const QString& v3 = {}, const QString& v4 = {}, const QString& v5 = {},
                   const QString& v6 = {}, const QString& v7 = {}, const QString& v8 = {});
    void SendException(const QString& exceptClass, const QString& message, const QString& formName,
                       const QString& controlName);
    void SendOpenWindow(const QString& window);
    void SendCloseWindow(const QString& window);
    void SendLogMessage(const QString& text);
    // Posts "Unistall_Event" at once from the calling thread (no queue, no
    // log); nothing fails loudly. Nothing on Linux calls it.
    void SendUnistallEvent(const QString& projectId, const QString& projectVersion,
                           const QString& projectABVersion, const QString& userAddId);

    QString LastEventName() const { return m_lastEventName; }
    // The messages queued in this run, oldest first ("Events" messages hold
    // "EventName=..." and the "ValueN=..." lines).
    const QStringList& Messages() const { return m_messages; }
    // This run's log file (the last run's after FinalSDK); empty before the
    // first line is written.
    QString LogFileName() const;

    // How long FinalSDK lets the worker finish before it gives up on sending.
    int CloseWaitMs = 2000;
    // Tests: the local clock and the machine's zone (whole hours east of UTC).
    std::function<QDateTime()> Clock;
    std::optional<int> TimeZoneOverride;

private:
    void ResetState();
    void Queue(const QString& name, int type, const QString& values, bool lineBreak);
    QDateTime Now() const;

    bool m_initComplete = false;
    bool m_firstException = true;
    QString m_projectId;
    QString m_projectVersion;
    QString m_projectABVersion;
    QString m_hardId;
    QString m_macId;
    QString m_sessionId;
    QString m_lastLogFile;
    QString m_lastEventName;
    QStringList m_messages;
    std::unique_ptr<TWindowTimesHelper> m_windowTimes;
    std::unique_ptr<TTrackingThread> m_thread;
};

// The one tracking object of the process.
TTrackingAPI& TrackingAPI();

// Sends a usage event and ignores whatever goes wrong: usage events never
// stop a command.
void SendUsageEvent(const QString& eventName, const QString& v1 = {}, const QString& v2 = {});

// The tracking settings as the client reads them.
struct TTrackingSettings {
    QString Address;    // as stored
    bool Allowed = false;
    QString InstallId;  // made and stored when missing
};
TTrackingSettings ReadTrackingSettings();
// The address the client sends to: "<address>gate.php", only for an allowed
// (https) address with sending allowed; else empty.
QString TrackingEndpoint(const TTrackingSettings& settings);
