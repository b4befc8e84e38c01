#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>

// A list of equally sized pictures reached by index (tool-button icons in a
// large and a small set). Owned by whoever creates it; buttons only point at it.
class TImageList : public QObject {
    Q_OBJECT
public:
    explicit TImageList(QObject* parent = nullptr) : QObject(parent) {}
    TImageList(int width, int height, QObject* parent = nullptr)
        : QObject(parent), m_width(width), m_height(height) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return int(m_items.size()); }

    // Adds a picture; returns its index.
    int Add(const QPixmap& picture)
    {
        m_items.append(picture);
        return int(m_items.size()) - 1;
    }
    void Clear() { m_items.clear(); }

    // The picture at index; an empty picture for an index outside the list.
    QPixmap GetIcon(int index) const
    {
        return index >= 0 && index < m_items.size() ? m_items.at(index) : QPixmap();
    }

private:
    int m_width = 16;
    int m_height = 16;
    QList<QPixmap> m_items;
};
