#include "platform/thumbs/ThumbnailCache.h"

#include <QFileInfo>
#include <QMutexLocker>

QString TThumbnailCache::KeyOf(const QString& path, int side)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    return info.absoluteFilePath() + QLatin1Char('|') +
           QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|') +
           QString::number(info.size()) + QLatin1Char('|') + QString::number(side);
}

bool TThumbnailCache::Find(const QString& key, QImage& out)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return false;
    m_order.splice(m_order.begin(), m_order, it->order);
    out = it->image;
    return true;
}

void TThumbnailCache::Insert(const QString& key, const QImage& image)
{
    if (key.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    if (auto it = m_entries.find(key); it != m_entries.end()) {
        it->image = image;
        m_order.splice(m_order.begin(), m_order, it->order);
        return;
    }
    m_order.push_front(key);
    m_entries.insert(key, Entry{image, m_order.begin()});
    while (int(m_entries.size()) > m_capacity && !m_order.empty()) {
        m_entries.remove(m_order.back());
        m_order.pop_back();
    }
}

void TThumbnailCache::Clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
    m_order.clear();
}

int TThumbnailCache::Size() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}

TThumbnailCache& TThumbnailCache::Shared()
{
    static TThumbnailCache cache;
    return cache;
}
