#include "retouch/brushes/BrushLayer.h"

#include <QPainter>
#include <QPen>

#include <cmath>

#include "platform/gr32/TImgView32.h"

TBrushLayer::TBrushLayer(TImgView32* view) : TPositionedLayer(&view->Layers()), FView(view)
{
    Scaled = false;
    ScreenOnly = true;  // it stands in for the mouse cursor
}

void TBrushLayer::Invalidate(const QPoint& centre, int radius)
{
    // The square around the ring, one pixel wider for the anti-aliased edge.
    FView->viewport()->update(QRect(centre.x() - radius - 1, centre.y() - radius - 1, 2 * radius + 4, 2 * radius + 4));
}

void TBrushLayer::SetCenter(const QPoint& value)
{
    if (value == FCenter)
        return;
    Invalidate(FCenter, FRadius);
    FCenter = value;
    Invalidate(FCenter, FRadius);
}

void TBrushLayer::SetRadius(int value)
{
    if (value == FRadius)
        return;
    Invalidate(FCenter, FRadius);
    FRadius = value;
    Invalidate(FCenter, FRadius);
}

void TBrushLayer::Paint(TBitmap32& buffer, const TLayerMapping& mapping)
{
    if (FRadius <= 0 || buffer.Empty())
        return;
    // The buffer holds only the exposed part of the viewport: its offset is
    // the difference between its mapping and the view's own.
    const TLayerMapping full = FView->LayerMapping();
    const double ox = mapping.Dx - full.Dx;
    const double oy = mapping.Dy - full.Dy;
    const double cx = FCenter.x() + ox;
    const double cy = FCenter.y() + oy;
    if (cx + FRadius + 2 < 0 || cy + FRadius + 2 < 0 || cx - FRadius - 2 > buffer.Width() ||
        cy - FRadius - 2 > buffer.Height())
        return;
    QImage image = buffer.ImageView();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    TColor32 pen = 0xA0FFFFFFu;
    QPointF from(cx + FRadius, cy);
    const int n = SegmentCount(FRadius);
    for (int i = 1; i <= n; ++i) {
        pen = (~pen & 0xFFFFFFu) | 0xA0000000u;
        const double a = double(i) * 2.0 * M_PI / double(n);
        const QPointF to(std::nearbyint((std::cos(a) * FRadius + cx) * 65536.0) / 65536.0,
                         std::nearbyint((std::sin(a) * FRadius + cy) * 65536.0) / 65536.0);
        p.setPen(QPen(QColor::fromRgba(pen), 1.0));
        p.drawLine(from, to);
        from = to;
    }
}
