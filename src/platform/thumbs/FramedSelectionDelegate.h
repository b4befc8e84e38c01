#pragma once

#include <QColor>
#include <QStyledItemDelegate>

class QAbstractItemView;

// Paints a thumbnail list's rows as unselected (the picture untinted, the
// caption in the list's own text colour) and marks the selected row with a
// frame around it instead: the styles tint a selected icon with their
// highlight colour, so a picture's colours would lie, and a caption drawn
// in the highlighted-text colour vanishes on a white list.
class TFramedSelectionDelegate : public QStyledItemDelegate {
public:
    // The frame's width, drawn inside the item's rectangle.
    static constexpr int kFrameWidth = 3;

    explicit TFramedSelectionDelegate(QColor frame, QObject* parent = nullptr);

    // The row's content is laid out inside the frame's place (the frame's
    // width in from every edge), whether the row is selected or not.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Puts the delegate on the list (owned by it).
    static void Install(QAbstractItemView* list, QColor frame = QColor(Qt::red));

private:
    QColor m_frame;
};
