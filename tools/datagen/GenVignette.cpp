// Writes the vignette's six grey-scale masks, VignetteMasksForms/
// VignetteForm1.jpeg .. VignetteForm6.jpeg (white keeps the photo, black
// takes the darkened version; drawn for landscape pictures), and the six
// 64 x 48 pictures of the mask choice: a sample scene with each mask.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>

#include <algorithm>
#include <cmath>

#include "corrections/vignette/VignetteOps.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "tools/datagen/Generators.h"

namespace {

// A small landscape: sky, sun and meadow, so the darkened edges show.
TBitmap32 SampleScene(int w, int h)
{
    // Both masks and thumbs depend on this being deterministic: the scene is built from fractions
    // of the size, so the choice's pictures differ only by their mask.
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // t runs from 0 to just under 1. At height 48, row 28 gives 0.583 and is still sky
            // (178, 215, 250); row 29 gives 0.604 and starts the meadow.
            const double t = double(y) / h;
            int r, g, bl;
            if (t < 0.6) {
                r = int(120 + 100 * t);
                g = int(180 + 60 * t);
                bl = 250;
            } else {
                r = 90;
                g = int(170 - 60 * (t - 0.6));
                bl = 60;
            }
            // Both distances are divided by the height, which keeps the sun round at any aspect
            // ratio. At 64 x 48 its centre is (44.8, 14.4) and its radius 5.76 pixels.
            const double sun = std::hypot(x - w * 0.7, y - h * 0.3) / h;
            if (sun < 0.12) {
                r = 255;
                g = 230;
                bl = 120;
            }
            b.SetPixel(x, y, Color32(uint8_t(r), uint8_t(g), uint8_t(std::clamp(bl, 0, 255))));
        }
    return b;
}

bool WriteVignetteMasks(const QString& programDir)
{
    const QString dir = VignetteMasksFolder(programDir);
    if (!QDir().mkpath(dir))
        return false;
    for (int i = 0; i < 6; ++i) {
        // The full-size mask is saved and then reused for the thumb, so both show the same form;
        // 640 x 480 and 64 x 48 share the 4:3 shape. The first failed save ends the run and leaves
        // the files already written.
        const TBitmap32 mask = DrawVignetteMask(i, 640, 480);
        if (!SaveBitmap32ToFile(mask, dir + VignetteMaskFileName(i)))
            return false;
        TBitmap32 thumb = SampleScene(64, 48);
        TVignetteSettings s;
        s.SetMaskFormNum(i);
        s.SetTransp(20);
        GenerateVignette(thumb, s, mask);
        if (!SaveBitmap32ToFile(thumb, dir + VignetteThumbFileName(i)))
            return false;
    }
    return true;
}

// The five 32 x 32 icons of the distortion-correction dialog,
// Images/Icons/Distortions/Icon<Setting>.png: a bowed grid, two keystones,
// a stretched frame and a tilted horizon.
bool WriteDistortionIcons(const QString& programDir)
{
    const QString dir = programDir + QStringLiteral("/Images/Icons/Distortions/");
    if (!QDir().mkpath(dir))
        return false;
    auto icon = [&](const char* name, const std::function<void(QPainter&)>& draw) {
        QImage img(32, 32, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so it must be cleared before anything is drawn.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(40, 70, 120), 2));
        draw(p);
        // Drawing must be finished before the image is saved.
        p.end();
        return img.save(dir + QLatin1String(name) + QStringLiteral(".png"));
    };
    bool ok = icon("IconDistortion", [](QPainter& p) {
        QPainterPath path;
        for (int i = 0; i < 3; ++i) {
            // Lines stand at 6, 16 and 26, with control points shifted by -5, 0 and 5. A quadratic
            // curve reaches half that shift, so the outer lines bow outwards to 3.5 and 28.5 while
            // the middle one stays straight.
            const double x = 6 + i * 10;
            path.moveTo(x, 4);
            path.quadTo(x + (i - 1) * 5, 16, x, 28);
            path.moveTo(4, x);
            path.quadTo(16, x + (i - 1) * 5, 28, x);
        }
        p.drawPath(path);
    });
    // The call stands left of && so that this icon is still written after an earlier one failed;
    // ok keeps the failure.
    ok = icon("IconVertical", [](QPainter& p) { p.drawPolygon(QPolygonF({{10, 4}, {22, 4}, {28, 28}, {4, 28}})); }) && ok;
    ok = icon("IconHorizontal", [](QPainter& p) { p.drawPolygon(QPolygonF({{4, 10}, {28, 4}, {28, 28}, {4, 22}})); }) && ok;
    ok = icon("IconAspect", [](QPainter& p) {
        p.drawRect(QRectF(3, 9, 26, 14));
        p.drawLine(QPointF(8, 16), QPointF(24, 16));
    }) && ok;
    ok = icon("IconAngle", [](QPainter& p) {
        p.drawLine(QPointF(3, 22), QPointF(29, 12));
        p.drawLine(QPointF(3, 22), QPointF(29, 22));
    }) && ok;
    return ok;
}

// The registrations run as these constants are initialised. Their order here doesn't matter, as
// generators run sorted by name.
[[maybe_unused]] const bool registered = RegisterDataGenerator({"vignette masks", &WriteVignetteMasks});
[[maybe_unused]] const bool registeredIcons =
    RegisterDataGenerator({"distortion icons", &WriteDistortionIcons});

}  // namespace
