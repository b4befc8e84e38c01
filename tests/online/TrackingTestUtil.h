#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "online/tracking/TrackingFormat.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"

namespace onlinetest {

inline QString ReadLog(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text;
    DecodeUtf16LE(f.readAll(), text);
    return text;
}

inline bool WriteLog(const QString& path, const QString& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(EncodeUtf16LE(text)) >= 0;
}

// Sets the tracking values of the program key; an empty address or
// allowed == false removes them.
inline void SetTrackingSettings(const QString& address, bool allowed)
{
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    if (address.isEmpty())
        reg.DeleteValue(QStringLiteral("TrackingAddress"));
    else
        reg.WriteString(QStringLiteral("TrackingAddress"), address);
    if (allowed)
        reg.WriteBool(QStringLiteral("TrackingAllowed"), true);
    else
        reg.DeleteValue(QStringLiteral("TrackingAllowed"));
    reg.DeleteValue(QStringLiteral("TrackingDisabled"));
}

// An old run's log as the worker writes it: header, the given entries, and
// " - END APP" when the run ended normally.
inline QString OldLogText(const QString& sessionId, const QString& entries, bool endedNormally)
{
    const QDateTime stamp(QDate(2026, 3, 1), QTime(9, 5, 7));
    QString text = TrackingLogLine(true, false, stamp, QStringLiteral("BEGIN APP"), QString(), false);
    text += TrackingLogLine(true, false, stamp, QStringLiteral("UserID"),
                            TrackingHeader("QRVLINK", "17.0", "", "AAAA", "AAAA", sessionId), true);
    text += entries;
    if (endedNormally)
        text += TrackingLogLine(true, false, stamp, QStringLiteral("END APP"), QString(), false);
    return text;
}

}  // namespace onlinetest
