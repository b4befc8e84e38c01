#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

#include <list>

// Decoded thumbnails kept per file, its modification time and size, and the
// requested side, so a file changed on disk is decoded again. Bounded: the
// least recently used entries go first. Thread-safe.
class TThumbnailCache {
public:
    explicit TThumbnailCache(int capacity = 600) : m_capacity(capacity) {}

    // The key of a file as it is now (empty when it does not exist).
    static QString KeyOf(const QString& path, int side);

    bool Find(const QString& key, QImage& out);
    void Insert(const QString& key, const QImage& image);
    void Clear();
    int Size() const;

    // The cache the program's lists share.
    static TThumbnailCache& Shared();

private:
    struct Entry {
        QImage image;
        std::list<QString>::iterator order;
    };
    mutable QMutex m_mutex;
    int m_capacity;
    QHash<QString, Entry> m_entries;
    std::list<QString> m_order;  // most recent first
};
