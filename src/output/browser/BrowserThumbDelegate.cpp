/*
 * Paints the thumbnail cells of an item view and tells the view how large each cell is. SetLook
 * and SetFrames store the look, and both CellSize and paint derive their geometry from it, so a
 * change to margins or caption height has to be made in both. Painting a row also asks the model
 * to decode it; what is drawn then follows the model's state: a grey cell for a failure, the
 * pixmap when ready, otherwise just the background.
 */
#include "output/browser/BrowserThumbDelegate.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "output/browser/BrowserOps.h"
#include "platform/thumbs/ThumbnailGrid.h"

namespace {

constexpr int kMargin = 4;

// The picture fitted into a rectangle, centred, never enlarged beyond it.
QRect Fit(const QSize& picture, const QRect& box)
{
    // The result is centred in the box: a 150x100 picture in a 69x69 box becomes 69x46, placed 11
    // pixels down.
    if (picture.isEmpty() || box.isEmpty())
        return box;
    const QSize s = picture.scaled(box.size(), Qt::KeepAspectRatio);
    return QRect(box.left() + (box.width() - s.width()) / 2, box.top() + (box.height() - s.height()) / 2, s.width(),
                 s.height());
}

}  // namespace

TBrowserThumbDelegate::TBrowserThumbDelegate(TThumbnailModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

void TBrowserThumbDelegate::SetLook(int style, QSize thumb, bool captions)
{
    m_style = style;
    m_thumb = thumb;
    // Look 2 has no caption strip, so the flag is dropped here and CellSize reserves no height for
    // it.
    m_captions = captions && style != 2;
}

void TBrowserThumbDelegate::SetFrames(const QImage& normal, const QImage& selected)
{
    m_frame = normal;
    m_frameSelected = selected;
}

QSize TBrowserThumbDelegate::CellSize(const QFontMetrics& font) const
{
    int width = m_thumb.width() + 2 * kMargin;
    // A camera's file name (12 characters) shows whole under a small thumbnail.
    if (m_captions)
        width = std::max(width, font.horizontalAdvance(QStringLiteral("IMG_0000.JPG")) + 8);
    // A 75x75 thumbnail with captions and a font 13 pixels high gives 75 + 8 + 15 = 98. The extra
    // 2 matches the caption rectangle in paint.
    return QSize(width, m_thumb.height() + 2 * kMargin + (m_captions ? font.height() + 2 : 0));
}

QSize TBrowserThumbDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return CellSize(option.fontMetrics);
}

void TBrowserThumbDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const QRect cell = option.rect;
    // A caption can make the cell wider than the thumbnail, hence the centring across; the top
    // stays fixed so that the caption fits below.
    const QRect thumb(cell.left() + (cell.width() - m_thumb.width()) / 2, cell.top() + kMargin, m_thumb.width(),
                      m_thumb.height());
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->fillRect(cell, Qt::white);

    const int row = index.row();
    // Only the cells painted are decoded: a folder of any size costs what
    // the view shows.
    if (m_model)
        m_model->RequestDecode(row);
    // Without a model both flags stay false and only the background and caption are drawn.
    const bool failed = m_model && m_model->IsFailed(row);
    const bool ready = m_model && m_model->IsReady(row);
    // Keeps the photo clear of the bevel lines; look 2 replaces this box with the frame's opening.
    QRect photoBox = thumb.adjusted(3, 3, -3, -3);
    if (m_style == 2) {
        const QImage& frame = selected ? m_frameSelected : m_frame;
        if (!frame.isNull())
            p->drawImage(thumb, frame);
        else
            p->fillRect(thumb, selected ? QColor(180, 220, 180) : QColor(230, 230, 230));
        photoBox = ModernInnerRect(thumb);
    } else if (m_style == 1) {
        // Raised: a bevel around the cell, pressed in when selected.
        const QColor light(255, 255, 255), dark(128, 128, 128);
        p->fillRect(thumb, selected ? QColor(200, 215, 240) : QColor(236, 236, 236));
        p->setPen(selected ? dark : light);
        p->drawLine(thumb.topLeft(), thumb.topRight());
        p->drawLine(thumb.topLeft(), thumb.bottomLeft());
        p->setPen(selected ? light : dark);
        p->drawLine(thumb.bottomLeft(), thumb.bottomRight());
        p->drawLine(thumb.topRight(), thumb.bottomRight());
    } else if (selected) {
        p->fillRect(thumb, option.palette.highlight());
    }

    if (failed) {
        p->fillRect(photoBox, QColor(160, 160, 160));
        p->setPen(Qt::white);
        p->drawText(photoBox, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Нет фото"));
    } else if (ready) {
        const QPixmap pix = index.data(Qt::DecorationRole).value<QPixmap>();
        if (!pix.isNull())
            p->drawPixmap(Fit(pix.size(), photoBox), pix);
    }

    if (m_captions) {
        const QRect text(cell.left() + 1, thumb.bottom() + 2, cell.width() - 2, option.fontMetrics.height() + 2);
        const QString name = QFileInfo(index.data(Qt::UserRole).toString()).fileName();
        p->setPen(selected && m_style == 0 ? option.palette.highlightedText().color() : QColor(Qt::black));
        // Only the flat look highlights the caption. The fill has to come before the text, or it
        // would cover the name.
        if (selected && m_style == 0)
            p->fillRect(text, option.palette.highlight());
        p->drawText(text, Qt::AlignCenter, option.fontMetrics.elidedText(name, Qt::ElideMiddle, text.width()));
    }
    if (option.state & QStyle::State_HasFocus && m_style != 2) {
        p->setPen(QPen(option.palette.highlight().color(), 1, Qt::DotLine));
        // A one-pixel outline reaches one pixel past the rectangle's right and bottom, so it is
        // shrunk to stay inside the cell.
        p->drawRect(cell.adjusted(0, 0, -1, -1));
    }
    p->restore();
}
