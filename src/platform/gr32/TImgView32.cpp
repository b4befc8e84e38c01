#include "platform/gr32/TImgView32.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

TImgView32::TImgView32(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    UpdateScrollBars();
}

void TImgView32::Changed()
{
    UpdateScrollBars();
    viewport()->update();
    Q_EMIT BitmapChanged();
}

void TImgView32::SetScale(double scale)
{
    scale = std::clamp(scale, 0.001, 100.0);
    if (scale == m_scale)
        return;
    // Keep the picture point in the middle of the viewport where it was.
    const QPointF centre = ViewportToBitmap(QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
    m_scale = scale;
    UpdateScrollBars();
    const QPointF now = BitmapToViewport(centre);
    ScrollBy(int(std::lround(now.x() - viewport()->width() / 2.0)),
             int(std::lround(now.y() - viewport()->height() / 2.0)));
    viewport()->update();
    Q_EMIT ScaleChanged(m_scale);
}

void TImgView32::SetSmoothDisplay(bool on)
{
    m_smooth = on;
    viewport()->update();
}

void TImgView32::SetBackground(const QColor& c)
{
    m_background = c;
    viewport()->update();
}

QSize TImgView32::ScaledSize() const
{
    return QSize(int(std::lround(m_bitmap.Width() * m_scale)), int(std::lround(m_bitmap.Height() * m_scale)));
}

// Top-left of the picture in viewport coordinates: centred when smaller than
// the viewport, else shifted by the scroll bars.
QPointF TImgView32::Origin() const
{
    const QSize s = ScaledSize();
    const double x = s.width() < viewport()->width() ? (viewport()->width() - s.width()) / 2.0
                                                      : -horizontalScrollBar()->value();
    const double y = s.height() < viewport()->height() ? (viewport()->height() - s.height()) / 2.0
                                                        : -verticalScrollBar()->value();
    return QPointF(std::floor(x), std::floor(y));
}

QPointF TImgView32::ViewportToBitmap(const QPointF& p) const { return (p - Origin()) / m_scale; }

QPointF TImgView32::BitmapToViewport(const QPointF& p) const { return p * m_scale + Origin(); }

void TImgView32::ScrollBy(int dx, int dy)
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

void TImgView32::UpdateScrollBars()
{
    const QSize s = ScaledSize();
    const QSize v = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, s.width() - v.width()));
    verticalScrollBar()->setRange(0, std::max(0, s.height() - v.height()));
    horizontalScrollBar()->setPageStep(v.width());
    verticalScrollBar()->setPageStep(v.height());
    horizontalScrollBar()->setSingleStep(std::max(1, v.width() / 20));
    verticalScrollBar()->setSingleStep(std::max(1, v.height() / 20));
}

void TImgView32::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TImgView32::scrollContentsBy(int, int) { viewport()->update(); }

void TImgView32::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    p.fillRect(event->rect(), m_background);
    if (m_bitmap.Empty())
        return;
    // Draw only the part of the picture that the exposed rectangle shows; the
    // picture is never copied as a whole.
    const QPointF origin = Origin();
    const QRectF target = QRectF(event->rect()).intersected(QRectF(origin, QSizeF(ScaledSize())));
    if (target.isEmpty())
        return;
    QRectF source((target.topLeft() - origin) / m_scale, target.size() / m_scale);
    source = source.intersected(QRectF(0, 0, m_bitmap.Width(), m_bitmap.Height()));
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_smooth);
    p.drawImage(target, m_bitmap.ImageView(), source);
}
