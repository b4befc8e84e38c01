#include "online/tracking/TTrackingAPI.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"

TTrackingAPI& TrackingAPI()
{
    static TTrackingAPI api;
    return api;
}

bool TTrackingAPI::InitSDK(const QString& projectId, const QString& projectVersion, const QString&,
                           const QString& pathForLogs, const QString&, const QString&)
{
    if (m_initComplete)
        return true;
    if (!IsEnabledAPIInRegistry())
        return false;
    if (projectId.isEmpty() || projectVersion.isEmpty())
        return false;
    m_projectId = projectId;
    m_projectVersion = projectVersion;
    m_logPath = pathForLogs;
    m_logFile.clear();
    m_messages.clear();
    CanSendEventsByUser = true;
    m_initComplete = true;
    Queue(QStringLiteral("Hello_Tracking"), QString());
    return true;
}

bool TTrackingAPI::IsEnabledAPIInRegistry()
{
    // Opening the key also creates it on a new machine, which is what tells
    // the main window later that no placement has been saved yet.
    try {
        TRegistry reg;
        if (!OpenProgramRegistryKey(&reg))
            return true;
        return !reg.ValueExists(QStringLiteral("TrackingDisabled"));
    } catch (...) {
        return true;
    }
}

bool TTrackingAPI::FinalSDK()
{
    const bool was = m_initComplete;
    if (was)
        Queue(QStringLiteral("GoodBye_Tracking"), QString());
    m_initComplete = false;
    return was;
}

void TTrackingAPI::SendEvent(const QString& eventName, const QString& v1, const QString& v2, const QString& v3,
                             const QString& v4, const QString& v5, const QString& v6, const QString& v7,
                             const QString& v8)
{
    if (!m_initComplete || eventName.isEmpty() || !CanSendEventsByUser)
        return;
    m_lastEventName = eventName;
    QString text = QStringLiteral("EventName=") + eventName;
    const QString values[8] = {v1, v2, v3, v4, v5, v6, v7, v8};
    for (int i = 0; i < 8; ++i)
        if (!values[i].isEmpty())
            text += QStringLiteral("\r\nValue%1=").arg(i + 1) + values[i];
    Queue(QStringLiteral("Events"), text);
}

void TTrackingAPI::SendException(const QString& exceptClass, const QString& message, const QString& formName,
                                 const QString& controlName)
{
    if (!m_initComplete || exceptClass.isEmpty())
        return;
    Queue(QStringLiteral("Exception_Show"), QStringLiteral("Class=%1\r\nMessage=%2\r\nForm=%3\r\nControl=%4")
                                                .arg(exceptClass, message, formName, controlName));
}

// One UTF-16LE log file per run, "Log<n>.log" with the first free n.
void TTrackingAPI::Queue(const QString& name, const QString& values)
{
    m_messages << (values.isEmpty() ? name : name + QStringLiteral("\r\n") + values);
    if (m_logPath.isEmpty())
        return;
    if (m_logFile.isEmpty()) {
        QDir().mkpath(m_logPath);
        for (int n = 1; n < 100000; ++n) {
            const QString candidate = QDir(m_logPath).filePath(QStringLiteral("Log%1.log").arg(n));
            if (!QFileInfo::exists(candidate)) {
                m_logFile = candidate;
                break;
            }
        }
        if (m_logFile.isEmpty())
            return;
    }
    QFile f(m_logFile);
    if (!f.open(QIODevice::Append))
        return;
    QString line = QStringLiteral("[+][ ] ") + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy H:mm:ss")) +
                   QStringLiteral(" - ") + name;
    line += values.isEmpty() ? QStringLiteral("\r\n") : QStringLiteral("\r\n") + values + QStringLiteral("\r\n\r\n");
    f.write(reinterpret_cast<const char*>(line.utf16()), line.size() * 2);
}

void SendUsageEvent(const QString& eventName, const QString& v1, const QString& v2)
{
    try {
        TrackingAPI().SendEvent(eventName, v1, v2);
    } catch (...) {
    }
}
