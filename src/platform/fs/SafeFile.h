#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// Permissions of a file written anew: a document (0666 less the umask) or a
// settings file only its user may read (0600, less the umask).
constexpr unsigned kDocumentFileMode = 0666;
constexpr unsigned kSettingsFileMode = 0600;

// Writes bytes to path through a temporary file in the same folder that is
// renamed over the target only when complete, so a failure (full disk,
// read-only folder) never damages an existing file. Returns false and a
// readable reason on failure. Permissions as TFileReplacement gives them.
bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                     unsigned newFileMode = kDocumentFileMode);

// A file replaced by writing its new content into a temporary file in the
// same folder and renaming that over it in Commit(). Until then the old file
// stays as it was; a replacement that is not committed is removed. For
// writers that stream into a descriptor. Through a symbolic link to a regular
// file the link's target is replaced. The new file keeps the permissions of a
// regular file of this user's that it replaces, less write access for
// others; in place of anything else (nothing, a device, a FIFO, another
// user's file) it takes newFileMode less the umask. A settings file
// (newFileMode kSettingsFileMode) keeps only its user's rights. Temporary files of this
// kind left by a writer that died are removed from the folder on Open.
class TFileReplacement {
public:
    explicit TFileReplacement(const QString& path, unsigned newFileMode = kDocumentFileMode);
    ~TFileReplacement() { Abandon(); }
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // Creates the temporary file; false with a reason when it cannot.
    bool Open(QString* error = nullptr);
    int Fd() const { return m_fd; }
    // Writes all of the bytes; false with a reason on a short write.
    bool Write(const char* data, size_t size, QString* error = nullptr);
    // Syncs, closes and renames the temporary file over the target.
    bool Commit(QString* error = nullptr);
    void Abandon();

private:
    QByteArray m_path;  // the file replaced, by its bytes
    unsigned m_newFileMode;
    QByteArray m_temp;
    int m_fd = -1;
};

// The settings, list and language files the program keeps are a few tens of
// kilobytes; one larger than this is not one of them and is refused unread.
constexpr qint64 kMaxSettingsFileBytes = 4 * 1024 * 1024;

// Reads a whole file; false when it cannot be opened or read. Only regular
// files are read (links are followed): a FIFO, a device or a folder is
// refused at once, never waited on. Files larger than maxBytes are refused
// (false) so a damaged or hostile file cannot exhaust memory.
bool ReadWholeFile(const QString& path, QByteArray& out, qint64 maxBytes = 64 * 1024 * 1024,
                   QString* error = nullptr);

// Opens a file for reading by the same rules (a regular file, links
// followed, never waited on, at most maxBytes by its size); the descriptor,
// which the caller closes, or -1 with a reason. A reader that streams the
// file still stops at maxBytes itself: the size is only a hint.
int OpenFileForReading(const QString& path, qint64 maxBytes, qint64* size = nullptr, QString* error = nullptr);

// True when path (after following links) is a regular file.
bool IsRegularFile(const QString& path);

// folder/name when nothing is there yet, else the first of "name (2).ext",
// "name (3).ext"... that is not taken.
QString FreeFileName(const QString& folder, const QString& name);

// Moves a damaged file out of the way, renamed "<path>.damaged" (replacing
// an older one), so the next write starts afresh and the user's old file
// can still be looked at. False when it could not be renamed.
bool SetFileAside(const QString& path);
