#include "platform/thumbs/FramedSelectionDelegate.h"

#include <QAbstractItemView>
#include <QPainter>

TFramedSelectionDelegate::TFramedSelectionDelegate(QColor frame, QObject* parent)
    : QStyledItemDelegate(parent), m_frame(frame)
{
}

void TFramedSelectionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    QStyleOptionViewItem plain(option);
    const bool selected = plain.state & QStyle::State_Selected;
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    // The picture and caption lie inside the frame's place, so the frame
    // covers neither when the row is selected.
    plain.rect = option.rect.adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth);
    QStyledItemDelegate::paint(painter, plain, index);
    const bool focused = option.state & QStyle::State_HasFocus;
    if (!selected && !focused)
        return;
    painter->save();
    painter->setBrush(Qt::NoBrush);
    if (selected) {
        QPen pen(m_frame, kFrameWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        const qreal inset = kFrameWidth / 2.0;
        painter->drawRect(QRectF(option.rect).adjusted(inset, inset, -inset, -inset));
    }
    // The row the keys act on in a list that has the focus: a dotted line
    // along the cell's edge, over the selection frame where both show (in
    // the background's colour there: a dark line on a dark frame is lost).
    if (focused) {
        const QColor dots = option.palette.color(selected ? QPalette::Base : QPalette::Text);
        painter->setPen(QPen(dots, 1, Qt::DotLine));
        painter->drawRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter->restore();
}

QSize TFramedSelectionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QStyledItemDelegate::sizeHint(option, index) + QSize(2 * kFrameWidth, 2 * kFrameWidth);
}

void TFramedSelectionDelegate::Install(QAbstractItemView* list, QColor frame)
{
    list->setItemDelegate(new TFramedSelectionDelegate(frame, list));
}
