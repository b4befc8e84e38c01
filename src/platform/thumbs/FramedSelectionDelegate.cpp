#include "platform/thumbs/FramedSelectionDelegate.h"

#include <QAbstractItemView>
#include <QPainter>

namespace {
constexpr int kFrameWidth = 3;
}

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
    QStyledItemDelegate::paint(painter, plain, index);
    if (!selected)
        return;
    painter->save();
    QPen pen(m_frame, kFrameWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const qreal inset = kFrameWidth / 2.0;
    painter->drawRect(QRectF(option.rect).adjusted(inset, inset, -inset, -inset));
    painter->restore();
}

void TFramedSelectionDelegate::Install(QAbstractItemView* list, QColor frame)
{
    list->setItemDelegate(new TFramedSelectionDelegate(frame, list));
}
