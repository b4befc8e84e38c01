/*
 * Reports the failed operations recorded in old log files and clears the files away. SendOldLogs
 * lists a folder through GetFolderContents, reads and deletes each log, has ParseOldLog split it
 * into a header and failed entries, and hands those to the sender's callbacks. When a send fails,
 * the log is written back with the entries already sent marked, so a later run takes up only the
 * rest.
 */
#include "online/tracking/OldLogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <limits>

#include "online/tracking/TrackingFormat.h"
#include "platform/fs/SafeFile.h"

namespace {

// Tests only the brackets at positions 0 and 2, so "[-][!]" and "[+][!]" both start an entry
// whatever their marks are.
bool IsEntryStart(const QString& line)
{
    return line.size() >= 4 && line.at(0) == QLatin1Char('[') && line.at(2) == QLatin1Char(']');
}

// Extensions are in lower case with their dot, the form GetFolderContents builds before it
// compares.
const char* const kImageExts[] = {".jpg", ".jpeg", ".tif", ".gif", ".pcx", ".bmp", ".ico", ".cur", ".png",
                                  ".dcm", ".wmf",  ".emf", ".tga", ".pxm", ".wbmp", ".jp2", ".j2k", ".dcx",
                                  ".crw", ".psd",  ".iev", ".lyr", ".all", ".tiff", ".ani"};
const char* const kVideoExts[] = {".3gp", ".asf", ".avi", ".avm", ".avs", ".dat", ".flv", ".mkv", ".mov",
                                  ".mp4", ".mpeg", ".mpg", ".nsv", ".ogm", ".rm", ".rmvb", ".tp", ".ts",
                                  ".vob", ".wmv", ".mts", ".m2ts", ".vro", ".dv", ".f4v", ".3g2", ".m2t"};

template <size_t N>
bool HasExtension(const QString& ext, const char* const (&table)[N])
{
    for (const char* e : table)
        if (ext == QLatin1String(e))
            return true;
    return false;
}

}  // namespace

bool GetFolderContents(const QString& path, QStringList* folders, QStringList* files, bool withVideo,
                       bool withImages, int maxFiles)
{
    const QDir dir(path);
    if (path.isEmpty() || !dir.exists())
        return false;
    // The lists are cleared only once the folder is known to exist; when the result is false they
    // keep their old contents.
    if (folders)
        folders->clear();
    if (files)
        files->clear();
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (withImages || withVideo) {
            // "A.JPG" gives ".jpg". A name without a suffix gives just ".", which is in neither
            // table. With both filters off this test is skipped and every name passes.
            const QString ext = QLatin1Char('.') + entry.suffix().toLower();
            if (!((withImages && HasExtension(ext, kImageExts)) || (withVideo && HasExtension(ext, kVideoExts))))
                continue;
        }
        // A folder link, or any folder when no folder list was asked for, falls through to the
        // file list. Callers that want plain files must check each name, as SendOldLogs does.
        if (entry.isDir() && !entry.isSymLink() && folders) {
            folders->append(entry.fileName());
        } else if (files && (maxFiles == -1 || files->size() < maxFiles)) {
            files->append(entry.fileName());
        }
    }
    const auto less = [](const QString& x, const QString& y) { return NaturalCompare(x, y) < 0; };
    if (folders && folders->size() > 1)
        std::stable_sort(folders->begin(), folders->end(), less);
    if (files && files->size() > 1)
        std::stable_sort(files->begin(), files->end(), less);
    return true;
}

bool ParseOldLog(const QByteArray& bytes, TOldLog& log)
{
    log = TOldLog();
    QString text;
    if (bytes.isEmpty() || !DecodeUtf16LE(bytes, text))
        return false;
    // The pairs go first: replacing the single "\r" before them would turn "\r\n" into two breaks
    // and add empty lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    log.Lines = text.split(QLatin1Char('\n'));
    // A text that ends with a line break splits into one empty piece too many.
    if (!log.Lines.isEmpty() && log.Lines.last().isEmpty())
        log.Lines.removeLast();
    const QString joined = log.Lines.join(QStringLiteral("\r\n"));
    log.EndedNormally = joined.contains(QStringLiteral(" - END APP"));

    const qsizetype userId = joined.indexOf(QStringLiteral(" - UserID"));
    if (userId >= 0) {
        // The header runs from behind the marker to the next '[', or to the end of the text when
        // none follows, and may span lines. For " - UserID 42" followed by a line starting with
        // "[" it is "42".
        const qsizetype from = userId + qsizetype(sizeof(" - UserID") - 1);
        const qsizetype bracket = joined.indexOf(QLatin1Char('['), from);
        log.Header = joined.mid(from, bracket < 0 ? -1 : bracket - from).trimmed();
        log.HasHeader = true;
    }

    for (int i = 0; i < log.Lines.size(); ++i) {
        const QString& first = log.Lines.at(i);
        if (!first.startsWith(QLatin1String("[-][!]")))
            continue;
        // The entry takes in the lines that follow until the next one that starts an entry.
        int end = i + 1;
        while (end < log.Lines.size() && !IsEntryStart(log.Lines.at(end)))
            ++end;
        TOldLogEntry entry;
        entry.FirstLine = i;
        const qsizetype dash = first.indexOf(QStringLiteral(" - "));
        // In "[-][!] 12:00 - Save: disk full" the dash is found at 12, so the name is "Save" and
        // the date is the 5 characters from position 7, "12:00". The values are then "disk full",
        // taken from behind the first ": ".
        if (dash >= 0) {
            entry.Name = first.mid(dash + 3);
            const qsizetype colon = entry.Name.indexOf(QLatin1Char(':'));
            if (colon >= 0)
                entry.Name.truncate(colon);
            if (dash > 7)
                entry.Date = first.mid(7, dash - 7);
        }
        if (end == i + 1) {
            const qsizetype sep = first.indexOf(QStringLiteral(": "));
            if (sep >= 0)
                entry.Values = first.mid(sep + 2).trimmed();
        } else {
            // With further lines present the values come from those alone, and the first line
            // gives only the name and date.
            entry.Values = log.Lines.mid(i + 1, end - i - 1).join(QStringLiteral("\r\n")).trimmed();
        }
        if (!entry.Name.isEmpty() && !entry.Date.isEmpty())
            log.Failed.append(entry);
        // The loop's own increment then lands on the line that ended this entry.
        i = end - 1;
    }
    return true;
}

QString SendOldLogs(const QString& folder, const QString& currentLog, const TOldLogSender& sender)
{
    QString status = QStringLiteral("No error");
    try {
        QStringList names;
        if (!GetFolderContents(folder, nullptr, &names, false, false, -1))
            return status;
        const QDir dir(folder);
        for (const QString& name : names) {
            const QString path = dir.filePath(name);
            // The log in use must be neither sent nor deleted. Both paths are cleaned first, so a
            // different spelling of the same path still matches.
            if (QDir::cleanPath(path).compare(QDir::cleanPath(currentLog), Qt::CaseInsensitive) == 0)
                continue;
            // Only plain files of our own: a link or a sub-folder is left alone.
            const QFileInfo info(path);
            if (info.isSymLink() || !info.isFile())
                continue;
            QByteArray bytes;
            const bool read = info.size() <= kMaxOldLogBytes && ReadWholeFile(path, bytes, kMaxOldLogBytes);
            // Deleted before parsing: a file that is too large, unreadable or without a header is
            // dropped for good, and only a failed send writes one back.
            QFile::remove(path);
            TOldLog log;
            if (!read || !ParseOldLog(bytes, log) || !log.HasHeader)
                continue;

            bool failed = false;
            for (const TOldLogEntry& entry : log.Failed) {
                const QString values = entry.Values + QStringLiteral("; UserDate=") + entry.Date;
                if (!sender.SendToWeb(entry.Name, values, log.Header)) {
                    failed = true;
                    break;
                }
                // The line now starts with "[+][!]", which ParseOldLog doesn't collect, so this
                // entry isn't sent twice when the file is written back.
                log.Lines[entry.FirstLine][1] = QLatin1Char('+');
            }
            // The whole log goes out only after all its failed entries were sent, or when it had
            // none.
            if (!failed && !log.Lines.isEmpty() && sender.SendLogFile)
                sender.SendLogFile(log.Header, log.Lines);
            if (failed) {
                // The closing line break is the one ParseOldLog strips, so repeated rewriting adds
                // no empty lines.
                const QString text = log.Lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
                WriteFileAtomic(path, EncodeUtf16LE(text));
            }
        }
    } catch (const std::exception& e) {
        status = QStringLiteral("std::exception: ") + QString::fromLocal8Bit(e.what());
    } catch (...) {
        status = QStringLiteral("Exception: unknown");
    }
    return status;
}
