/*
 * Turns what the new project dialog holds into pixels and back, sizes the page miniature, and
 * refuses pictures that are too large. The functions share only the constant format table and
 * touch no widgets, so TTemplates passes in the unit, edit values and resolution each time. Both
 * unit conversions round to whole numbers, so a round trip may not return the starting value.
 */
#include "document/newproject/ProjectSize.h"

#include <cmath>

#include "platform/imagesuite/ImageIO.h"

namespace newproject {

namespace {

// Round with halves to the even neighbour (the default rounding mode).
int RoundEven(double v) { return int(std::nearbyint(v)); }

// The long side comes first, in inches: 297 mm / 25.4 = 11.6929. The zeros of row 0 mark the
// user's own size, and row order is the index the callers use.
const TPaperFormat kFormats[kFormatCount] = {
    {"Вариант пользователя", 0, 0},
    {"Лист A4 (210 x 297 мм)", 11.6929133858267716535, 8.267716535433070866},
    {"Лист B5 (176 x 250 мм)", 9.842519685039370079, 6.9291338582677165355},
    {"Фото 9 x 13 см", 5.118110236220472441, 3.5433070866141732284},
    {"Фото 10 x 15 см", 5.9055118110236220473, 3.9370078740157480315},
    {"Фото 15 x 21 см", 8.267716535433070866, 5.9055118110236220473},
    {"Фото 20 x 30 см", 11.8110236220472440945, 7.874015748031496063},
};

}  // namespace

const TPaperFormat& PaperFormat(int index)
{
    return kFormats[index >= 0 && index < kFormatCount ? index : 0];
}

QSize FormatPixels(int index, int dpi)
{
    if (index < 1 || index >= kFormatCount)
        return {};
    const TPaperFormat& f = kFormats[index];
    // A4 at 300 dpi: 11.6929 x 300 = 3507.87 gives 3508, and 8.2677 x 300 = 2480.3 gives 2480.
    return {RoundEven(f.longInches * dpi), RoundEven(f.shortInches * dpi)};
}

int MillimetresToPixels(int millimetres, int dpi) { return RoundEven(millimetres / 25.4 * dpi); }

int PixelsToMillimetres(int pixels, int dpi) { return dpi > 0 ? RoundEven(pixels * 25.4 / dpi) : 0; }

QSize ProjectPixels(TSizeUnit unit, int width, int height, int dpi)
{
    if (unit == TSizeUnit::Pixels)
        return {width, height};
    return {MillimetresToPixels(width, dpi), MillimetresToPixels(height, dpi)};
}

QSize EditValues(TSizeUnit unit, QSize pixels, int dpi)
{
    if (unit == TSizeUnit::Pixels)
        return pixels;
    return {PixelsToMillimetres(pixels.width(), dpi), PixelsToMillimetres(pixels.height(), dpi)};
}

qint64 KiloBytes(QSize pixels)
{
    return qint64(std::nearbyint(double(pixels.width()) * double(pixels.height()) * 4.0 / 1024.0));
}

QRect ViewPageRect(int width, int height)
{
    // Keeps the ratio below from dividing by zero.
    if (height < 1)
        height = 1;
    const double x = double(width) / double(height);
    if (x >= 0.95) {
        // Wide pages keep the width 257 and are centred vertically: 1600 x 1200 gives h = 193 and
        // top = 56 + 8 = 64.
        const int h = RoundEven(257 / x);
        return {360, RoundEven((305 - h) / 2.0) + 8, 257, h};
    }
    // Tall pages keep the height 270 and are centred horizontally: 700 x 1000 gives w = 189 and
    // left = 50 + 344 = 394.
    const int w = RoundEven(x * 270);
    return {RoundEven((289 - w) / 2.0) + 344, 27, w, 270};
}

bool CheckProjectSize(QSize pixels, QString* error)
{
    // 64-bit sides keep the product below from being computed in int.
    const qint64 w = pixels.width(), h = pixels.height();
    if (w < 1 || h < 1) {
        if (error)
            *error = QStringLiteral("Неверный размер проекта (%1 x %2)").arg(w).arg(h);
        return false;
    }
    if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels) {
        if (error)
            *error = QStringLiteral("Проект %1 x %2 точек слишком велик. Наибольший размер: %3 точек по стороне "
                                    "и %4 мегапикселей.")
                         .arg(w)
                         .arg(h)
                         .arg(kMaxImageSide)
                         .arg(kMaxImagePixels / 1000000);
        return false;
    }
    return CheckImageMemory(w, h, error);
}

}  // namespace newproject
