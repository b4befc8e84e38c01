#pragma once

#include <QImage>
#include <QSize>
#include <QStyledItemDelegate>

class TThumbnailModel;

// Draws the browser's thumbnails in its three looks: flat, raised, and
// "Современный" (the photo inside the frame picture, the selected frame for
// selected thumbnails). A file that could not be read shows a grey
// "no picture" cell.
class TBrowserThumbDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TBrowserThumbDelegate(TThumbnailModel* model, QObject* parent = nullptr);

    void SetLook(int style, QSize thumb, bool captions);
    void SetFrames(const QImage& normal, const QImage& selected);
    int Style() const { return m_style; }
    QSize Thumb() const { return m_thumb; }
    bool Captions() const { return m_captions; }
    // The whole cell of one thumbnail (picture, caption and margins).
    QSize CellSize(const QFontMetrics& font) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TThumbnailModel* m_model;
    int m_style = 0;
    QSize m_thumb{75, 75};
    bool m_captions = true;
    QImage m_frame;
    QImage m_frameSelected;
};
