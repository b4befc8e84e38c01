/*
 * Prepares brush tip masks and spaces dabs along a stroke. LoadBrushShape reads a picture and
 * greys it, BuildBrushTip draws that shape, or an ellipse without one, into a white square and
 * softens it, and BrushLine calls back for each dab.
 */
#include "retouch/brushes/BrushTip.h"

#include <QFileInfo>
#include <QImageReader>

#include <cmath>
#include <cstdlib>

#include "effects/filters/GaussianBlur.h"
#include "platform/gr32/DrawFilledEllipse.h"
#include "platform/gr32/TLayers.h"
#include "platform/imagesuite/ImageIO.h"

// The weights add up to 1024, hence the shift by 10: pure red gives 255 * 306 >> 10 = 76. Pixels
// with zero alpha keep their colour.
void Bitmap32ToGrayscale(TBitmap32& Bitmap)
{
    TColor32* p = Bitmap.Bits();
    const size_t n = Bitmap.PixelCount();
    for (size_t i = 0; i < n; ++i) {
        const TColor32 c = p[i];
        const uint32_t r = (c >> 16) & 255u;
        const uint32_t g = (c >> 8) & 255u;
        const uint32_t b = c & 255u;
        if (c <= 0xFFFFFFu || (r == g && g == b))
            continue;
        const uint32_t grey = (r * 306u + g * 601u + b * 117u) >> 10;
        p[i] = (c & 0xFF000000u) | (grey << 16) | (grey << 8) | grey;
    }
}

void BuildBrushTip(TBitmap32& mask, int size, int hardness, const TBitmap32* shape)
{
    mask.SetSize(size, size);
    if (size <= 0)
        return;
    mask.Clear(clWhite32);
    // A softer tip is drawn smaller, leaving room for the blur. Size 100 with hardness 50 gives s
    // = 0.45, a width of 77.5 and a blur of 50 * 100 / 975, about 5.1; hardness 100 fills the
    // square without blur.
    const double s = double(100 - hardness) / 100.0 * 0.9;
    const double W = size;
    const double H = size;
    const double w = W - s * W * 0.5;
    const double h = H - s * H * 0.5;
    if (!shape || shape->Empty()) {
        DrawFilledEllipse(mask, clBlack32, W * 0.5, H * 0.5, w / 2, h / 2);
    } else {
        // The draft resampler: nearest pixel.
        const TLayerRect dst{std::nearbyint(W / 2 - w / 2), std::nearbyint(H / 2 - h / 2), std::nearbyint(W / 2 + w / 2),
                             std::nearbyint(H / 2 + h / 2)};
        TBitmap32 opaque = *shape;
        opaque.SetDrawMode(TDrawMode::dmOpaque);
        StretchDrawLayer(mask, dst, opaque, false);
    }
    const int softness = 100 - hardness;
    if (softness > 0)
        GaussianBlurBitmap32(mask, double(softness) * double(size) / 975.0);
}

// Each failure empties shape, so BuildBrushTip then falls back to the ellipse. error may be null.
bool LoadBrushShape(const QString& fileName, TBitmap32& shape, QString* error)
{
    constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
    const QFileInfo info(fileName);
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        shape.Delete();
        return false;
    };
    if (!info.exists() || !info.isFile())
        return fail(QStringLiteral("Файл формы кисти не найден:\n%1").arg(fileName));
    if (info.size() > kMaxBytes)
        return fail(QStringLiteral("Файл формы кисти слишком велик:\n%1").arg(fileName));
    if (!PngFileChunkLengthsFit(fileName))
        return fail(QStringLiteral("Невозможно открыть файл.\n%1").arg(fileName));
    QImageReader reader(fileName);
    // The size is asked for before decoding, so an oversized picture is refused before its pixels
    // are read. If the reader can't tell the size, this check is passed over.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > 4096LL * 4096LL)
        return fail(QStringLiteral("Файл формы кисти слишком велик:\n%1").arg(fileName));
    const QImage image = reader.read();
    if (image.isNull())
        return fail(QStringLiteral("Невозможно открыть файл.\n%1").arg(fileName));
    shape.FromQImage(image);
    Bitmap32ToGrayscale(shape);
    return true;
}

// Walks the line pixel by pixel and dabs where the distance from the last dab reaches delta. From
// (0,0) to (10,0) with delta 4, dabs fall at x = 4 and 8. The start pixel has distance 0, so with
// a positive delta it gets none.
void BrushLine(QPoint& start, QPoint stop, double delta, const std::function<void(QPoint)>& dab)
{
    int x = start.x();
    int y = start.y();
    const int dx = std::abs(stop.x() - x);
    const int dy = std::abs(stop.y() - y);
    const int sx = stop.x() >= x ? 1 : -1;
    const int sy = stop.y() >= y ? 1 : -1;
    QPoint last = start;
    auto visit = [&](int px, int py) {
        const double ddx = px - last.x();
        const double ddy = py - last.y();
        if (std::sqrt(ddx * ddx + ddy * ddy) >= delta) {
            last = QPoint(px, py);
            dab(last);
        }
    };
    visit(x, y);
    // The longer axis moves on each step, and err decides when the shorter one follows, so the
    // walk ends exactly on stop.
    if (dx >= dy) {
        int err = dx / 2;
        for (int i = 0; i < dx; ++i) {
            x += sx;
            err -= dy;
            if (err < 0) {
                y += sy;
                err += dx;
            }
            visit(x, y);
        }
    } else {
        int err = dy / 2;
        for (int i = 0; i < dy; ++i) {
            y += sy;
            err -= dx;
            if (err < 0) {
                x += sx;
                err += dy;
            }
            visit(x, y);
        }
    }
    // Returns the last dab rather than stop, so the leftover distance counts towards the next
    // segment and the spacing stays even.
    start = last;
}
