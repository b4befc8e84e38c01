/*
 * Paints the held bitmap over a grey ground; an empty one leaves only the grey.
 */
#include "corrections/vignette/FitImage.h"

#include <QPainter>

void TFitImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(192, 192, 192));
    if (m_bitmap.Empty())
        return;
    const QImage img = m_bitmap.ImageView();
    QSize s = img.size();
    // A 2000x1000 picture in an 800x600 widget becomes 800x400, with its top at y = 100.
    if (s.width() > width() || s.height() > height())
        s.scale(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // the fast draft look
    p.drawImage(target, img);
}
