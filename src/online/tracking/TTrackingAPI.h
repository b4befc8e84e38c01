#pragma once

#include <QString>
#include <QStringList>

#include <exception>

// Usage tracking. Until the online services are built, this client only keeps
// a local log of the run in the log folder and sends nothing anywhere; the
// interface is the one every command already calls.
class TTrackingAPI {
public:
    // While false, SendEvent drops every event (set around work the program
    // does on the user's behalf, such as a macro replay).
    bool CanSendEventsByUser = true;

    bool InitSDK(const QString& projectId, const QString& projectVersion, const QString& userAddId,
                 const QString& pathForLogs, const QString& reserved, const QString& projectABVersion);
    bool FinalSDK();
    // False only when the program's registry key holds "TrackingDisabled".
    static bool IsEnabledAPIInRegistry();
    bool IsRunning() const { return m_initComplete; }

    void SendEvent(const QString& eventName, const QString& v1 = {}, const QString& v2 = {},
                   const QString& v3 = {}, const QString& v4 = {}, const QString& v5 = {},
                   const QString& v6 = {}, const QString& v7 = {}, const QString& v8 = {});
    void SendException(const QString& exceptClass, const QString& message, const QString& formName,
                       const QString& controlName);

    QString LastEventName() const { return m_lastEventName; }
    // The messages queued in this run, oldest first ("Events" messages hold
    // "EventName=..." and the "ValueN=..." lines).
    const QStringList& Messages() const { return m_messages; }
    QString LogFileName() const { return m_logFile; }

private:
    void Queue(const QString& name, const QString& values);

    bool m_initComplete = false;
    QString m_projectId;
    QString m_projectVersion;
    QString m_logPath;
    QString m_logFile;
    QString m_lastEventName;
    QStringList m_messages;
};

// The one tracking object of the process.
TTrackingAPI& TrackingAPI();

// Sends a usage event and ignores whatever goes wrong: usage events never
// stop a command.
void SendUsageEvent(const QString& eventName, const QString& v1 = {}, const QString& v2 = {});
