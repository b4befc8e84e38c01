#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "platform/text/NaturalCompare.h"

// Re-sending what earlier runs could not send, and listing folders in the
// order a person expects ("Log2" before "Log10").


// The entries of a folder ("." and ".." left out), sub-folders into
// `folders` when given (else into `files`), the rest into `files` while
// maxFiles is -1 or not reached; with withImages / withVideo only names with
// those extensions. Both lists sorted by NaturalCompare. False when the
// folder does not exist.
bool GetFolderContents(const QString& path, QStringList* folders, QStringList* files, bool withVideo,
                       bool withImages, int maxFiles);

// A failed web message found in an old log.
struct TOldLogEntry {
    int FirstLine = 0;  // index of its "[-][!]" line
    QString Name;
    QString Date;    // "dd.MM.yyyy H:mm:ss"
    QString Values;  // without the date
};

struct TOldLog {
    QStringList Lines;
    bool HasHeader = false;
    QString Header;           // the old run's six header lines
    bool EndedNormally = false;  // the run wrote " - END APP"
    QList<TOldLogEntry> Failed;
};

// Reads an old log's bytes (UTF-16LE). False when they cannot be a log of
// ours: empty, an odd number of bytes.
bool ParseOldLog(const QByteArray& bytes, TOldLog& log);

// How the pass reaches the web; the worker gives its own send rules.
struct TOldLogSender {
    // Sends one message with the given header; false when it failed.
    std::function<bool(const QString& name, const QString& values, const QString& header)> SendToWeb;
    // Uploads a whole old log ("Log_User"); false when it failed or was not sent.
    std::function<bool(const QString& header, const QStringList& lines)> SendLogFile;
};

// The largest old log read; larger ones are deleted unread.
constexpr qint64 kMaxOldLogBytes = 8 * 1024 * 1024;

// Goes through the log folder in natural order, skipping `currentLog`: each
// old log is read and deleted, its failed messages re-sent with "UserDate"
// and flipped to "[+]", the whole log uploaded when all went; when a
// re-send fails, the file is written back with the flips made. Damaged logs
// and logs without a header are deleted without a request. Returns "No
// error" or what stopped the pass.
QString SendOldLogs(const QString& folder, const QString& currentLog, const TOldLogSender& sender);
