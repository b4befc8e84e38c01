#pragma once

#include <QString>
#include <QStringList>

// The small text lists of the per-user folder: "Favorites.lst" (one folder a
// line) and the saved batch packages (one picture a line).

// The largest list file read; anything longer is taken as damaged.
constexpr qint64 kMaxListFileBytes = 4 * 1024 * 1024;

enum class TListFileRead {
    Ok,        // read (lines may be empty)
    Missing,   // no file: an empty list
    Damaged,   // not a text list; set aside when asked to
};

// Reads a list: a byte-order mark decides the encoding; without one UTF-8
// when the bytes are valid UTF-8, else Windows-1251. CR LF and LF both end a
// line; a last empty line is dropped. A file that is not a regular file, is
// larger than kMaxListFileBytes or holds characters no text holds (NUL and
// other control characters: binary data) is damaged.
TListFileRead ReadListFile(const QString& path, QStringList& lines, QString* error = nullptr);
// Writes the lines as UTF-8 through a temporary file, readable by the user
// alone (as the settings are); false with a reason.
bool WriteListFile(const QString& path, const QStringList& lines, QString* error = nullptr);

// "Favorites.lst" of the user: read, and a damaged file renamed with the
// suffix ".damaged" so an empty list starts.
QString FavoritesFileName();
TListFileRead LoadFavorites(QStringList& folders, QString* error = nullptr);
bool SaveFavorites(const QStringList& folders, QString* error = nullptr);

// The folder of saved batch packages ("Batch" of the per-user folder).
QString BatchFolder();
// One picture of a package and whether its file is still there.
struct TPackageEntry {
    QString FileName;
    bool Missing = false;
};
// Reads a package; false with a reason when it cannot be read.
bool ReadBatchPackage(const QString& path, QList<TPackageEntry>& entries, QString* error = nullptr);
