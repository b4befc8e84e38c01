#include "platform/widgets/GlyphInk.h"

#include <QHash>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

// Relative luminance, as contrast ratios reckon it.
double Luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A picture's pixel is of the ink when its colour lies near it; a soft edge
// pixel (little alpha) stored unpremultiplied carries its colour with the
// rounding of its alpha, so the nearness widens as the alpha falls.
bool OfInk(QRgb pixel, QRgb ink)
{
    const int alpha = qAlpha(pixel);
    if (alpha == 0)
        return false;
    const int slack = 12 + 255 * 2 / alpha;
    return std::abs(qRed(pixel) - qRed(ink)) <= slack && std::abs(qGreen(pixel) - qGreen(ink)) <= slack &&
           std::abs(qBlue(pixel) - qBlue(ink)) <= slack;
}

}  // namespace

QColor GlyphInkOn(const QColor& ink, const QColor& ground, const QColor& text)
{
    constexpr double kLeast = 3.0;
    // Dark text on a light ground (the usual palette): the pictures were
    // drawn for it and stay as they are.
    if (Luminance(text) <= Luminance(ground))
        return ink;
    const double own = Contrast(ink, ground);
    if (own >= kLeast || Contrast(text, ground) <= own)
        return ink;
    return text;
}

QPixmap GlyphForPalette(const QPixmap& picture, const QColor& ground, const QColor& text)
{
    if (picture.isNull())
        return picture;
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> solid;
    qsizetype solidCount = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) >= 250) {
                ++solid[line[x] | 0xff000000u];
                ++solidCount;
            }
    }
    // A tile filling its square is a picture with its own ground.
    if (solid.isEmpty() || solidCount * 10 > qsizetype(image.width()) * image.height() * 6)
        return picture;
    QRgb ink = 0;
    int most = 0;
    for (auto it = solid.cbegin(); it != solid.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ink = it.key();
        }
    const QColor turned = GlyphInkOn(QColor(ink), ground, text);
    if (turned == QColor(ink))
        return picture;
    const QRgb to = turned.rgb();
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (OfInk(line[x], ink))
                line[x] = qRgba(qRed(to), qGreen(to), qBlue(to), qAlpha(line[x]));
    }
    QPixmap out = QPixmap::fromImage(image);
    out.setDevicePixelRatio(picture.devicePixelRatio());
    return out;
}
