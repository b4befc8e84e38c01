#include "platform/widgets/GlyphInk.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPalette>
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

double ColourContrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor GlyphInkOn(const QColor& ink, const QColor& ground, const QColor& text)
{
    constexpr double kLeast = 3.0;
    // Dark text on a light ground (the usual palette): the pictures were
    // drawn for it and stay as they are.
    if (Luminance(text) <= Luminance(ground))
        return ink;
    const double own = ColourContrast(ink, ground);
    if (own >= kLeast || ColourContrast(text, ground) <= own)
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

QPalette WithReadablePlaceholder(const QPalette& palette)
{
    constexpr double kLeast = 3.0;
    QPalette out = palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor base = palette.color(group, QPalette::Base);
        const QColor text = palette.color(group, QPalette::Text);
        QColor hint = palette.color(group, QPalette::PlaceholderText);
        // A hint drawn see-through is seen mixed with the box.
        const double a = hint.alphaF();
        const QColor seen = QColor::fromRgbF(float(hint.redF() * a + base.redF() * (1 - a)),
                                             float(hint.greenF() * a + base.greenF() * (1 - a)),
                                             float(hint.blueF() * a + base.blueF() * (1 - a)));
        if (ColourContrast(seen, base) >= kLeast)
            continue;
        // Two parts text, one part box: a hint, fainter than what is typed.
        hint = QColor::fromRgbF(float((2 * text.redF() + base.redF()) / 3), float((2 * text.greenF() + base.greenF()) / 3),
                                float((2 * text.blueF() + base.blueF()) / 3));
        if (ColourContrast(hint, base) < kLeast)
            hint = text;
        out.setColor(group, QPalette::PlaceholderText, hint);
    }
    return out;
}

namespace {

class TPlaceholderInk : public QObject {
public:
    explicit TPlaceholderInk(QObject* parent) : QObject(parent) { Keep(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
            Keep();
        return false;
    }

private:
    static void Keep()
    {
        const QPalette now = QApplication::palette();
        const QPalette readable = WithReadablePlaceholder(now);
        // Setting it sends the change again, and then nothing is to change.
        if (readable != now)
            QApplication::setPalette(readable);
    }
};

}  // namespace

QObject* NewPlaceholderInk(QObject* parent) { return new TPlaceholderInk(parent); }
