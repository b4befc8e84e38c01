#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The shapes the tracking client writes: log lines, the JSON body, the log
// file's encoding and name. Pure functions, shared by the worker, the old-log
// pass and the tests.

// The stamp of a message: local time moved to the zone UTC+3, `timeZone`
// being the machine's zone in whole hours east of UTC.
QDateTime TrackingStamp(const QDateTime& local, int timeZone);

// One log entry: "[+]" sent (or log-only) / "[-]" failed, then "[ ] "
// log-only / "[!] " meant for the web, the stamp, " - ", the name, and the
// values below it (lineBreak) or after ": ".
QString TrackingLogLine(bool sent, bool web, const QDateTime& stamp, const QString& name, const QString& values,
                        bool lineBreak);

// UTF-16 little-endian code units, no byte-order mark.
QByteArray EncodeUtf16LE(const QString& text);
// False for an odd number of bytes. A leading byte-order mark is dropped.
bool DecodeUtf16LE(const QByteArray& bytes, QString& text);

// "Name=value" lines (CR LF, or "; " inside a line) as pairs in their order;
// lines without a name (no "=", or nothing before it) are left out.
QList<QPair<QString, QString>> TrackingPairs(const QString& values);
// { "<name>": { "<key>": "<value>", ... } } with the members in line order.
QByteArray TrackingJson(const QString& name, const QString& values);

// Paths in logged texts show the home folder as "~".
QString ScrubHome(const QString& text);

// "Log<n>.log" in the folder with the smallest n from 1 whose file does not
// exist; empty when none can be had.
QString NextLogFileName(const QString& folder);

// The text of the "UserID" header: six "Name=value" lines.
QString TrackingHeader(const QString& projectId, const QString& version, const QString& abVersion,
                       const QString& hardId, const QString& macId, const QString& sessionId);
