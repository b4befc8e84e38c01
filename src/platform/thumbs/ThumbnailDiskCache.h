#pragma once

#include <QImage>
#include <QString>

// Thumbnails kept on disk between runs, one small file per picture and side
// in a folder of the user's cache. An entry holds the file's path, size and
// modification time: a file changed since (or a damaged entry) finds nothing
// and is decoded again. Entries are written whole or not at all, and the
// folder is kept under a size bound by dropping the entries used longest
// ago. Thread-safe (each call works on its own files).
class TThumbnailDiskCache {
public:
    static constexpr qint64 kDefaultMaxBytes = 8LL * 1024 * 1024;

    // An empty folder keeps nothing (Find finds nothing, Store stores nothing).
    explicit TThumbnailDiskCache(QString folder, qint64 maxBytes = kDefaultMaxBytes);

    // The thumbnail kept for the file as it is now at this side; null when
    // there is none, the file changed, or the entry cannot be read.
    QImage Find(const QString& file, int side) const;
    // Keeps the thumbnail of the file as it is now; false when it could not
    // be written (the cache is optional: callers go on without it).
    bool Store(const QString& file, int side, const QImage& image) const;

    const QString& Folder() const { return m_folder; }
    // The name of the entry of a file and side inside the folder.
    QString EntryPath(const QString& file, int side) const;

private:
    void Trim() const;

    QString m_folder;
    qint64 m_maxBytes;
};

// The thumbnail of a file through the program's caches: the shared memory
// cache, then the disk cache (when given), then a reduced decode, which is
// kept in both. Null when the file cannot be read. Safe on worker threads.
QImage CachedThumbnail(const QString& file, int side, const TThumbnailDiskCache* disk);
