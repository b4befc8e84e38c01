#include "platform/gr32/DrawFilledEllipse.h"

#include <QColor>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

void DrawFilledEllipse(TBitmap32& Bitmap, TColor32 Color, double CX, double CY, double RX, double RY)
{
    if (Bitmap.Empty())
        return;
    constexpr int kPoints = 512;
    QPolygonF polygon;
    polygon.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        const double angle = double(i) * 6.28 / double(kPoints - 1);
        // The fixed-point step keeps the outline exactly where the integer
        // polygon filler would put it.
        const double x = std::nearbyint((CX + RX * std::cos(angle)) * 65536.0) / 65536.0;
        const double y = std::nearbyint((CY + RY * std::sin(angle)) * 65536.0) / 65536.0;
        polygon << QPointF(x, y);
    }
    QImage view = Bitmap.ImageView();
    QPainter p(&view);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(Color));
    p.drawPolygon(polygon, Qt::WindingFill);
}
