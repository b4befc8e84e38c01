/*
 * Reads and writes lists kept as plain text, one entry a line, and builds the favourites and the
 * batch packages on them. ReadListFile does the checking for both kinds; after damage the
 * favourites start again empty, while a package read only reports the failure. Nothing is
 * remembered between calls, so a read always goes to the disk.
 */
#include "document/recent/ListFiles.h"

#include <QFile>
#include <QFileInfo>

#include "platform/fs/SafeFile.h"
#include "platform/text/TextCheck.h"
#include "platform/text/Encoding.h"
#include "shell/userdata/UserDataPath.h"

TListFileRead ReadListFile(const QString& path, QStringList& lines, QString* error)
{
    lines.clear();
    const QFileInfo info(path);
    // No reason is set for a missing file, which is why ReadBatchPackage supplies its own text.
    if (!info.exists())
        return TListFileRead::Missing;
    if (!info.isFile()) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a file").arg(info.fileName());
        return TListFileRead::Damaged;
    }
    QByteArray bytes;
    QString reason;
    if (!ReadWholeFile(path, bytes, kMaxListFileBytes, &reason)) {
        if (error)
            *error = reason;
        return TListFileRead::Damaged;
    }
    const QString text = DecodeTextAuto(bytes);
    if (HoldsNonTextCharacters(text)) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a text list").arg(info.fileName());
        return TListFileRead::Damaged;
    }
    QString normal = text;
    // CR LF goes first, or the next step would turn it into two line ends. Lines a, empty, b, each
    // ended by CR LF, split into four pieces, and the empty fourth is dropped below.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines = normal.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return TListFileRead::Ok;
}

bool WriteListFile(const QString& path, const QStringList& lines, QString* error)
{
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1Char('\n');
    // The lists name the user's folders and photos: only the user may read them.
    return WriteFileAtomic(path, text.toUtf8(), error, kSettingsFileMode);
}

QString FavoritesFileName() { return GetUserDataPath(QStringLiteral("Favorites.lst")); }

TListFileRead LoadFavorites(QStringList& folders, QString* error)
{
    const QString path = FavoritesFileName();
    const TListFileRead result = ReadListFile(path, folders, error);
    if (result == TListFileRead::Damaged) {
        // Deleted only when it cannot be renamed, or the same damage would be met at the next
        // load. A folder of that name is left alone.
        if (QFileInfo(path).isFile() && !SetFileAside(path))
            QFile::remove(path);
        folders.clear();
    }
    return result;
}

bool SaveFavorites(const QStringList& folders, QString* error)
{
    return WriteListFile(FavoritesFileName(), folders, error);
}

QString BatchFolder() { return GetUserDataPath(QStringLiteral("Batch/")); }

bool ReadBatchPackage(const QString& path, QList<TPackageEntry>& entries, QString* error)
{
    entries.clear();
    QStringList lines;
    if (ReadListFile(path, lines, error) != TListFileRead::Ok) {
        if (error && error->isEmpty())
            *error = QStringLiteral("\"%1\" not found").arg(QFileInfo(path).fileName());
        return false;
    }
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        // A picture whose file is gone keeps its place and is only marked.
        entries.push_back(TPackageEntry{line, !QFileInfo(line).isFile()});
    }
    return true;
}
