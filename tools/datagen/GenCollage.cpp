// The collage's photo shapes in Masks: a rounded rectangle ("MSM01.jpg"), the
// same with a soft edge ("MSM02.jpg") and an oval ("Mask17.png"), each a
// white shape on black (white keeps the photo, black hides it).
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <vector>

#include "tools/datagen/Generators.h"

namespace {

constexpr int kW = 400, kH = 300;

QImage Shape(bool oval)
{
    QImage img(kW, kH, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const QRectF r(6, 6, kW - 12, kH - 12);
    if (oval)
        p.drawEllipse(r);
    else
        p.drawRoundedRect(r, 40, 40);
    return img;
}

// A box blur of the grey picture, a few passes: the soft edge.
QImage Soften(const QImage& src, int radius, int passes)
{
    const int w = src.width(), h = src.height();
    std::vector<int> a(size_t(w) * h), b(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a[size_t(y) * w + x] = qRed(src.pixel(x, y));
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0, n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int xx = std::clamp(x + k, 0, w - 1);
                    sum += a[size_t(y) * w + xx];
                    ++n;
                }
                b[size_t(y) * w + x] = sum / n;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0, n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int yy = std::clamp(y + k, 0, h - 1);
                    sum += b[size_t(yy) * w + x];
                    ++n;
                }
                a[size_t(y) * w + x] = sum / n;
            }
    }
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = a[size_t(y) * w + x];
            out.setPixel(x, y, qRgb(v, v, v));
        }
    return out;
}

bool WriteCollageShapes(const QString& programDir)
{
    const QString masks = programDir + QStringLiteral("/Masks");
    if (!QDir().mkpath(masks))
        return false;
    const QImage rounded = Shape(false);
    // The soft shape is drawn smaller so its blurred edge still ends in black.
    QImage inner(kW, kH, QImage::Format_RGB32);
    inner.fill(Qt::black);
    {
        QPainter p(&inner);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(14, 14, kW - 28, kH - 28), 36, 36);
    }
    return rounded.save(masks + QStringLiteral("/MSM01.jpg"), "JPG", 95) &&
           Soften(inner, 4, 3).save(masks + QStringLiteral("/MSM02.jpg"), "JPG", 95) &&
           Shape(true).save(masks + QStringLiteral("/Mask17.png"));
}

const bool registered = RegisterDataGenerator({"collage shapes", &WriteCollageShapes});

}  // namespace
