// Lays every preset of the effect routines over one drawn picture into a
// contact sheet for review by eye. Runs only when QV_CONTACT_SHEET names the
// output file:
//     QV_CONTACT_SHEET=docs/effects-contact-sheet.jpg build/tests/bin/test_effects --gtest_filter=ContactSheet.*
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
#include <vector>

#include "effects/filters/Emboss.h"
#include "effects/filters/LensEffects.h"
#include "effects/filters/MirrorEffects.h"
#include "effects/filters/OverlayEffects.h"
#include "effects/filters/TileImage.h"
#include "effects/filters/ToneEffects.h"
#include "platform/gr32/Resamplers.h"

namespace {

// A small landscape: sky, sun, hills, a house and a tree.
TBitmap32 Scene(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h * 0.6);
    sky.setColorAt(0, QColor(70, 120, 200));
    sky.setColorAt(1, QColor(200, 220, 240));
    p.fillRect(0, 0, w, h, sky);
    p.setBrush(QColor(250, 220, 90));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w * 0.78, h * 0.2), w * 0.07, w * 0.07);
    p.setBrush(QColor(80, 150, 70));
    p.drawEllipse(QPointF(w * 0.25, h * 1.1), w * 0.6, h * 0.55);
    p.setBrush(QColor(60, 120, 55));
    p.drawEllipse(QPointF(w * 0.85, h * 1.15), w * 0.55, h * 0.55);
    p.setBrush(QColor(190, 80, 60));
    p.drawRect(QRectF(w * 0.4, h * 0.5, w * 0.18, h * 0.2));
    p.setBrush(QColor(120, 50, 40));
    p.drawPolygon(QPolygonF({QPointF(w * 0.38, h * 0.5), QPointF(w * 0.49, h * 0.38), QPointF(w * 0.6, h * 0.5)}));
    p.setBrush(QColor(40, 90, 40));
    p.drawEllipse(QPointF(w * 0.15, h * 0.5), w * 0.07, h * 0.12);
    p.end();
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, img.pixel(x, y) | 0xFF000000u);
    return b;
}

struct Cell {
    QString label;
    std::function<void(TBitmap32&)> run;
};

}  // namespace

TEST(ContactSheet, EveryPreset)
{
    const QByteArray out = qgetenv("QV_CONTACT_SHEET");
    if (out.isEmpty())
        GTEST_SKIP() << "set QV_CONTACT_SHEET to write the sheet";
    const TBitmap32 photo = Scene(200, 150);
    std::vector<Cell> cells;
    auto add = [&](QString label, std::function<void(TBitmap32&)> fn) { cells.push_back({std::move(label), std::move(fn)}); };
    add("photo", [](TBitmap32&) {});
    for (int k = 0; k < 12; ++k)
        add(QString("Solaris %1").arg(k), [k](TBitmap32& b) { PreviewSolaris(10 * k + 20, b); });
    for (int k = 0; k < 12; ++k)
        add(QString("Litograph %1").arg(k), [k](TBitmap32& b) { Litograph(b, {k, true}); });
    for (int k = 0; k < 12; ++k)
        add(QString("Night %1").arg(k), [k](TBitmap32& b) { NightEffect(b, k); });
    for (int k = 0; k < 12; ++k)
        add(QString("BaseBrid %1").arg(k), [k](TBitmap32& b) { BaseBrid(b, k); });
    for (int k = 0; k < 3; ++k)
        add(QString("Noise %1").arg(k), [k](TBitmap32& b) {
            TNoiseRandom rng(1);
            MyNoise(b, 60, k, rng);
        });
    for (int a : {2, 5, 9})
        add(QString("Blur %1").arg(a), [a](TBitmap32& b) { MyBlur(b, {a, 0, 0}); });
    auto overlays = [&](const char* name, TOverlaySet set, std::function<void(TBitmap32&, int)> fn) {
        for (int k = 0; k < OverlaySetSize(set); ++k)
            add(QString("%1 %2").arg(name).arg(k), [fn, k](TBitmap32& b) { fn(b, k); });
    };
    overlays("Gradient", TOverlaySet::Gradients, [](TBitmap32& b, int k) { GradientColors(b, {k, true}); });
    overlays("ColorLight", TOverlaySet::ColorLights, [](TBitmap32& b, int k) { ColorLights(b, {k, 10, true}); });
    overlays("Lights", TOverlaySet::Lights, [](TBitmap32& b, int k) { DreamLight(b, {0, k, 60, 1, true}); });
    overlays("SpecLights", TOverlaySet::SpecLights, [](TBitmap32& b, int k) { DreamLight(b, {0, k, 60, 2, true}); });
    for (int m = 1; m <= 4; ++m)
        add(QString("Light method %1").arg(m), [m](TBitmap32& b) { DreamLight(b, {m, 3, 40, 1, true}); });
    overlays("Night", TOverlaySet::Night, [](TBitmap32& b, int k) { DarkLight(b, {k, 100, 0, true}); });
    overlays("Spot", TOverlaySet::Spot, [](TBitmap32& b, int k) { SpotFlash(b, {k, 100, 0, true}); });
    overlays("Stars", TOverlaySet::Stars, [](TBitmap32& b, int k) { NatureStars(b, {k, 100, 0, true}); });
    overlays("Atmos", TOverlaySet::Atmos, [](TBitmap32& b, int k) { Atmosphere(b, {k, 0, 0, true}); });
    overlays("Fire", TOverlaySet::FireLight, [](TBitmap32& b, int k) { FireLight(b, {k, 0, 30, true}); });
    overlays("Texture", TOverlaySet::Textures, [](TBitmap32& b, int k) { RealTexture(b, {k, 100, 0, true}); });
    overlays("Ancient", TOverlaySet::Ancient, [](TBitmap32& b, int k) {
        TNoiseRandom rng(1);
        AncientPhoto(b, {k, true}, rng);
    });
    for (int k = 0; k < 12; ++k)
        add(QString("Fisha %1").arg(k), [k](TBitmap32& b) { Fisha(b, {double(k + 1), 0}); });
    for (int k = 0; k < 12; ++k)
        add(QString("Multy %1").arg(k), [k](TBitmap32& b) { Multy(b, {double(k + 1), 0}); });
    for (int k = 0; k < 16; ++k)
        add(QString("Twist %1").arg(k), [k](TBitmap32& b) { MyTwist(b, {k, 0}); });
    for (float pw : {-0.12f, 0.11f, 10.0f, -0.21f, 0.2f})
        add(QString("Bloat %1").arg(pw), [pw](TBitmap32& b) { ApplyBloatDistortion(b, pw); });
    for (int k = 0; k < 8; ++k)
        add(QString("ArtRotate %1").arg(k), [k](TBitmap32& b) { ArtRotate(b, {k, true}); });
    for (int k = 0; k < 12; ++k)
        add(QString("FourColors %1").arg(k), [k](TBitmap32& b) { FourColors(b, {k, true}); });
    add("Emboss", [](TBitmap32& b) { TEmbossFilter().Emboss(b); });
    add("Bump map", [](TBitmap32& b) {
        TEmbossFilter f;
        f.FEmbossP = TFunctionMode::fmBumpmap;
        f.Emboss(b);
    });
    add("Spread 4", [](TBitmap32& b) {
        TNoiseRandom rng(1);
        SpreadPixels(b, 4, rng);
    });
    add("Tile", [](TBitmap32& b) {
        TBitmap32 tile = b;
        TBitmap32 small;
        ResizeBitmap32(tile, small, 50, 38, TLinearResampler());
        TileImageBT(small, b);
    });

    const int cols = 16, cw = 200, ch = 150, lh = 16;
    const int rows = int((cells.size() + cols - 1) / cols);
    QImage sheet(cols * cw, rows * (ch + lh), QImage::Format_RGB32);
    sheet.fill(QColor(40, 40, 40));
    QPainter p(&sheet);
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    p.setFont(font);
    for (size_t i = 0; i < cells.size(); ++i) {
        TBitmap32 b = photo;
        cells[i].run(b);
        const int cx = int(i % cols) * cw, cy = int(i / cols) * (ch + lh);
        QImage img(b.Width(), b.Height(), QImage::Format_RGB32);
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                img.setPixel(x, y, b.Pixel(x, y) | 0xFF000000u);
        const QImage fit = img.scaled(cw, ch, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.drawImage(cx + (cw - fit.width()) / 2, cy + (ch - fit.height()) / 2, fit);
        p.setPen(Qt::white);
        p.drawText(QRect(cx, cy + ch, cw, lh), Qt::AlignCenter, cells[i].label);
    }
    p.end();
    ASSERT_TRUE(sheet.save(QString::fromLocal8Bit(out), "JPEG", 85));
}
