// The text renderer drawing a 2000-pixel-high line with a texture fill and
// a soft shadow, as the text layer draws it, against Qt's own painter doing
// the same in process: the glyph outlines filled with the texture brush,
// then a drop shadow of the same offset and radius through Qt's graphics
// effect, in process (the target); ImageMagick's library drawing the same
// text with the same fill and shadow is printed beside it. Also the text
// layer's flatten and the sticker backings against libvips in process.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/MagickReference.h"
#include "bench/support/ProgramFolder.h"
#include "bench/support/VipsReference.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "document/layers/MainFormLayers.h"
#include "platform/gr32/TLayers.h"
#include "platform/parallel/ParallelFor.h"
#include "text/layer/TextLayer.h"
#include "text/render/TextRenderer.h"
#include "text/sticker/StickerPaint.h"

namespace {


constexpr double kTextHeight = 2000;
const QString kText = QStringLiteral("Текст");

QString TexturePath() { return benchsupport::BuiltProgramFolder() + QStringLiteral("Textures/1.jpg"); }

struct TScene {
    TGR32_Text text;
    int w = 0, h = 0;
    TScene()
    {
        text.SetFontHeight(kTextHeight);
        text.SetText(kText);
        text.SetFillMode(tfmTexture);
        text.SetFillTextureName(TexturePath());
        text.SetShadowEnable(true);
        text.SetShadowColor(0xFF000000u);
        double fw, fh;
        text.FullSize(fw, fh, true);
        w = int(std::lround(fw));
        h = int(std::lround(fh));
    }
};

TScene& Scene()
{
    static TScene scene;
    return scene;
}

void Ours()
{
    TScene& s = Scene();
    TBitmap32 buffer(s.w, s.h);
    s.text.Draw(buffer, {0, 0, double(s.w), double(s.h)});
    benchmark::DoNotOptimize(buffer.Bits());
}

void Reference()
{
    TScene& s = Scene();
    const int offset = int(std::nearbyint(kTextHeight / 30)), radius = int(std::nearbyint(kTextHeight / 50));
    QImage canvas(s.w, s.h, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(int(kTextHeight));
        QPainterPath path;
        path.addText(0, 0, font, kText);
        const QRectF box = path.boundingRect();
        path.translate(-box.left(), -box.top());
        const QImage tile = QImage(TexturePath()).scaled(int(s.h * 0.15) * 1, int(s.h * 0.15));
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path, QBrush(tile));
    }
    QGraphicsScene scene;
    auto* item = scene.addPixmap(QPixmap::fromImage(canvas));
    auto* effect = new QGraphicsDropShadowEffect;
    effect->setOffset(offset, offset);
    effect->setBlurRadius(2 * radius);
    effect->setColor(Qt::black);
    item->setGraphicsEffect(effect);
    QImage out(s.w + offset + radius, s.h + offset + radius, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    scene.render(&p, QRectF(0, 0, out.width(), out.height()), QRectF(0, 0, out.width(), out.height()));
    p.end();
    benchmark::DoNotOptimize(out.bits());
}

void BM_TextTextureShadow(benchmark::State& state)
{
    for (auto _ : state)
        Ours();
}
BENCHMARK(BM_TextTextureShadow)->Unit(benchmark::kMillisecond);

void BM_TextTextureShadowQtReference(benchmark::State& state)
{
    for (auto _ : state)
        Reference();
}
BENCHMARK(BM_TextTextureShadowQtReference)->Unit(benchmark::kMillisecond);

// What the text panel asks of a layer on each change: a 72-pixel text of
// three lines with outline and shadow, turned by 30 degrees. The layer's
// bitmap is the text's size whatever the picture's, so this stays
// interactive on a 24 MP photo.
void BM_TextLayerRepaint72ThreeLines(benchmark::State& state)
{
    TLayerCollection layers;
    auto* layer = new TTextLayer(&layers);
    layer->SetLocation({3000, 2000, 3000, 2000});
    layer->OriginalText = QStringLiteral("Первая строка\r\nвторая строка\r\nи третья");
    layer->Text.SetContureEnable(true);
    layer->Text.SetContureColor(0xFF000080u);
    layer->Text.SetShadowEnable(true);
    layer->Text.SetShadowColor(0xFF000000u);
    layer->Text.SetCoreAngle(30);
    for (auto _ : state) {
        layer->RepaintText();
        benchmark::DoNotOptimize(layer->Bitmap().Bits());
    }
}
BENCHMARK(BM_TextLayerRepaint72ThreeLines)->Unit(benchmark::kMillisecond);

// OK of the text panel merges the text layer into the photo: a text layer
// as large as the 24 MP photo (smooth display on, as the panel sets it),
// flattened by the routine OK calls, one thread. Compared with vips
// composite2 "over" of the same layer (one thread), minus vips' plain copy.
struct TFlattenScene {
    TLayerCollection layers;
    TTextLayer* layer = nullptr;
    TFlattenScene()
    {
        using namespace benchsupport;
        layer = new TTextLayer(&layers);
        TGR32_Text& t = layer->Text;
        t.SetFontHeight(1400);
        t.SetText(QStringLiteral("Надпись"));
        t.SetFillSolid(Color32(250, 220, 40));
        t.SetContureEnable(true);
        t.SetContureLength(6);
        t.SetContureColor(Color32(20, 20, 120));
        TBitmap32& bmp = layer->Bitmap();
        bmp.SetSize(benchsupport::kWidth, benchsupport::kHeight);
        t.Draw(bmp, {0, 0, double(benchsupport::kWidth), double(benchsupport::kHeight)});
        bmp.SetDrawMode(TDrawMode::dmBlend);
        layer->SetLocation({0, 0, double(benchsupport::kWidth), double(benchsupport::kHeight)});
        layer->Smooth = true;
    }
};

TFlattenScene& FlattenScene()
{
    static TFlattenScene scene;
    return scene;
}

void BM_FlattenTextLayer24MP(benchmark::State& state)
{
    TFlattenScene& s = FlattenScene();
    const TBitmap32& picture = benchsupport::Picture();
    for (auto _ : state) {
        TBitmap32 out;
        FlattenLayers(picture, s.layers, out);
        benchmark::DoNotOptimize(out.ConstBits());
    }
}
BENCHMARK(BM_FlattenTextLayer24MP)->MinTime(2.0)->Unit(benchmark::kMillisecond);

// Sticker backings of 6000 x 1500, one thread, painted by the functions
// the backing's painting calls: the three-part picture (bilinear caps and
// centre) against vips resize --kernel linear making as many pixels, and
// the tiled texture against vips resize of the tile plus vips replicate.
constexpr int kStickerW = 6000, kStickerH = 1500;

QString StickerPicturePath() { return benchsupport::BuiltProgramFolder() + QStringLiteral("Sticker/Picture1.png"); }

void BM_StickerPictureBacking(benchmark::State& state)
{
    TStickerPaintParams params;
    params.PicturePXLeft = 120;
    params.PicturePXRight = 120;
    const QString file = StickerPicturePath();
    for (auto _ : state) {
        TBitmap32 dest;
        dest.SetSize(kStickerW, kStickerH);
        if (!ApplayPicture(file, dest, params)) {
            state.SkipWithError("no sticker picture");
            return;
        }
        benchmark::DoNotOptimize(dest.ConstBits());
    }
}
BENCHMARK(BM_StickerPictureBacking)->MinTime(1.0)->Unit(benchmark::kMillisecond);

void BM_StickerTextureBacking(benchmark::State& state)
{
    TStickerPaintParams params;
    params.TexturePercent = 2;
    params.TextLines = 1;
    const QString file = TexturePath();
    for (auto _ : state) {
        TBitmap32 dest;
        dest.SetSize(kStickerW, kStickerH);
        if (!ApplayTexture(file, dest, params)) {
            state.SkipWithError("no texture");
            return;
        }
        benchmark::DoNotOptimize(dest.ConstBits());
    }
}
BENCHMARK(BM_StickerTextureBacking)->MinTime(1.0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    using namespace benchsupport;
    PinOneThread();
    UseProgramFolder();
    Scene();
    FlattenScene();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The textured, shadowed text against Qt's painter doing the same in
    // this process (the target), and against ImageMagick drawing the same
    // text with the same fill and shadow through its library (printed).
    Compare("text " + std::to_string(Scene().w) + " x " + std::to_string(Scene().h) + ", texture fill and shadow",
            Ours, "Qt: texture-brush path and drop-shadow effect", Reference, 2.0, {}, 3);
    {
        const int offset = int(std::nearbyint(kTextHeight / 30)), radius = int(std::nearbyint(kTextHeight / 50));
        const QString font = QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
        CompareOneThread("text " + std::to_string(Scene().w) + " x " + std::to_string(Scene().h) +
                             ", texture fill and shadow",
                         Ours, "ImageMagick: annotate, texture, shadow", [&] {
                             MagickTextureText(kText, font, kTextHeight, TexturePath(), int(Scene().h * 0.15), offset,
                                               radius, Scene().w, Scene().h);
                         },
                         kNoTarget, kMagickThreads, 3);
    }

    // OK of the text panel: the 24 MP text layer flattened onto the photo,
    // against vips_composite2 "over" of the same layer.
    const TBitmap32& picture = Picture();
    const VipsRef base = VipsWrap(picture);
    const TBitmap32& layerBitmap = FlattenScene().layer->Bitmap();
    const VipsRef layer = VipsWrap(layerBitmap);
    Compare("text layer flatten, 24 MP", [&] {
        TBitmap32 out;
        FlattenLayers(picture, FlattenScene().layers, out);
    }, "vips_composite2 over", VipsWork([&](VipsImage** out) {
        return vips_composite2(base, layer, out, VIPS_BLEND_MODE_OVER, nullptr);
    }), 1.5, kVipsThreads, 3);

    // Sticker backings 6000 x 1500: the three-part picture against one
    // vips_resize (linear) making as many pixels, the tiled texture against
    // vips_resize of the tile to 750 x 750 plus vips_replicate.
    const QImage stickerImage(StickerPicturePath()), textureImage(TexturePath());
    if (stickerImage.isNull() || textureImage.isNull()) {
        std::fprintf(stderr, "the sticker picture or the texture is missing\n");
        return 2;
    }
    TBitmap32 sticker, tile;
    sticker.FromQImage(stickerImage);
    tile.FromQImage(textureImage);
    const VipsRef stickerV = VipsWrap(sticker), tileV = VipsWrap(tile);
    const double hs = double(kStickerW) / sticker.Width(), vs = double(kStickerH) / sticker.Height();
    TStickerPaintParams pictureParams;
    pictureParams.PicturePXLeft = 120;
    pictureParams.PicturePXRight = 120;
    Compare("sticker picture backing 6000 x 1500", [&] {
        TBitmap32 dest;
        dest.SetSize(kStickerW, kStickerH);
        ApplayPicture(StickerPicturePath(), dest, pictureParams);
    }, "vips_resize linear to the same size", VipsWork([&](VipsImage** out) {
        return vips_resize(stickerV, out, hs, "vscale", vs, "kernel", VIPS_KERNEL_LINEAR, nullptr);
    }), 2.0, kVipsThreads);
    const int tileSide = kStickerH / 2;
    const double ts = double(tileSide) / tile.Height();
    TStickerPaintParams textureParams;
    textureParams.TexturePercent = 2;
    textureParams.TextLines = 1;
    Compare("sticker texture backing 6000 x 1500", [&] {
        TBitmap32 dest;
        dest.SetSize(kStickerW, kStickerH);
        ApplayTexture(TexturePath(), dest, textureParams);
    }, "vips_resize of the tile + vips_replicate", VipsWork([&](VipsImage** out) {
        VipsRef big;
        if (vips_resize(tileV, big.out(), ts, "kernel", VIPS_KERNEL_LINEAR, nullptr))
            return -1;
        return vips_replicate(big, out, kStickerW / tileSide, 2, nullptr);
    }), 2.0, kVipsThreads);
    return 0;
}
