// The text renderer drawing a 2000-pixel-high line with a texture fill and
// a soft shadow, as the text layer draws it, against Qt's own painter doing
// the same in process: the glyph outlines filled with the texture brush,
// then a drop shadow of the same offset and radius through Qt's graphics
// effect. (A comparison with an external tool would need it installed; the
// in-process painter is always there and does the same work.)
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/BenchTiming.h"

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

using benchsupport::BestSeconds;

constexpr double kHeight = 2000;
const QString kText = QStringLiteral("Текст");

QString TexturePath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/Textures/1.jpg"); }

struct TScene {
    TGR32_Text text;
    int w = 0, h = 0;
    TScene()
    {
        text.SetFontHeight(kHeight);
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
    const int offset = int(std::nearbyint(kHeight / 30)), radius = int(std::nearbyint(kHeight / 50));
    QImage canvas(s.w, s.h, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(int(kHeight));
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
        bmp.SetSize(kWidth, kHeight);
        t.Draw(bmp, {0, 0, double(kWidth), double(kHeight)});
        bmp.SetDrawMode(TDrawMode::dmBlend);
        layer->SetLocation({0, 0, double(kWidth), double(kHeight)});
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

// The layer as an RGBA picture vips reads (PNG through Qt, straight alpha).
bool WriteLayerPng(const TBitmap32& bmp, const std::string& file)
{
    QImage img(bmp.Width(), bmp.Height(), QImage::Format_ARGB32);
    for (int y = 0; y < bmp.Height(); ++y)
        std::memcpy(img.scanLine(y), bmp.ScanLine(y), size_t(bmp.Width()) * 4);
    return img.save(QString::fromStdString(file), "PNG", 100);
}

// Sticker backings of 6000 x 1500, one thread, painted by the functions
// the backing's painting calls: the three-part picture (bilinear caps and
// centre) against vips resize --kernel linear making as many pixels, and
// the tiled texture against vips resize of the tile plus vips replicate.
constexpr int kStickerW = 6000, kStickerH = 1500;

QString StickerPicturePath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/Sticker/Picture1.png"); }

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

// Registers vips' runs for the backings; false when vips cannot prepare.
bool RegisterStickerReferences(const std::string& vips)
{
    using namespace benchsupport;
    const Workspace& w = Files();
    const std::string q = "'" + vips + "' ";
    const std::string pic = w.File("sticker.v"), tile = w.File("tile.v");
    const QImage picture(StickerPicturePath()), texture(TexturePath());
    if (picture.isNull() || texture.isNull())
        return false;
    if (std::system((q + "copy '" + StickerPicturePath().toStdString() + "' '" + pic + "'").c_str()) != 0 ||
        std::system((q + "copy '" + TexturePath().toStdString() + "' '" + tile + "'").c_str()) != 0)
        return false;
    auto add = [](const char* name, const std::string& command) {
        benchmark::RegisterBenchmark(name, RunCommand, command)
            ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    };
    // The same size in one resize: 10 across, 7.5 down.
    const double hs = double(kStickerW) / picture.width(), vs = double(kStickerH) / picture.height();
    add("vips_sticker_copy", q + "copy '" + pic + "' '" + w.File("s_copy.v") + "'");
    add("vips_sticker_resize", q + "resize '" + pic + "' '" + w.File("s_big.v") + "' " + std::to_string(hs) +
                                   " --vscale " + std::to_string(vs) + " --kernel linear");
    // The tile at 750 x 750 (half the height: two rows a line), then 8 x 2 copies.
    const int tileSide = kStickerH / 2;
    const double ts = double(tileSide) / texture.height();
    add("vips_tile_copy", q + "copy '" + tile + "' '" + w.File("t_copy.v") + "'");
    add("vips_tile_resize_replicate",
        "sh -c \"" + q + "resize '" + tile + "' '" + w.File("t_big.v") + "' " + std::to_string(ts) +
            " --kernel linear && " + q + "replicate '" + w.File("t_big.v") + "' '" + w.File("t_rep.v") + "' " +
            std::to_string(kStickerW / tileSide) + " 2\"");
    return true;
}

void PrintStickerRatio(benchsupport::RatioReporter& reporter, const char* ours, const char* copy, const char* tool,
                       const char* label)
{
    const double mine = reporter.seconds[ours];
    const double theirs = reporter.seconds[tool] - reporter.seconds[copy];
    if (mine > 0 && theirs > 0)
        std::printf("%s: %.2f\n", label, mine / theirs);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qv::SetParallelThreadCount(1);
    Scene();
    FlattenScene();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;

    using namespace benchsupport;
    const std::string vips = OneThreadVips();
    bool haveVips = false;
    bool haveStickerVips = false;
    if (!vips.empty()) {
        haveStickerVips = RegisterStickerReferences(vips);
        if (!haveStickerVips)
            std::fprintf(stderr, "vips could not prepare the sticker pictures: comparison skipped\n");
        const Workspace& w = Files();
        const std::string q = "'" + vips + "' ";
        const std::string base = w.File("base.v"), png = w.File("layer.png"), over = w.File("layer.v");
        const bool ok = std::system((q + "copy '" + w.ppm + "' '" + base + "'").c_str()) == 0 &&
                        WriteLayerPng(FlattenScene().layer->Bitmap(), png) &&
                        std::system((q + "copy '" + png + "' '" + over + "'").c_str()) == 0;
        if (ok) {
            RegisterToolRuns("vips_composite2_over", q + "copy '" + base + "' '" + w.File("o_copy.v") + "'",
                             q + "composite2 '" + base + "' '" + over + "' '" + w.File("o_over.v") + "' over", 3);
            haveVips = true;
        } else {
            std::fprintf(stderr, "vips could not prepare its pictures: comparison skipped\n");
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (haveVips)
        PrintToolRatio(reporter, "BM_FlattenTextLayer24MP", "vips_composite2_over",
                       "Text layer flatten vs vips composite2 over (want <= 1.5): ours / reference");
    if (haveStickerVips) {
        PrintStickerRatio(reporter, "BM_StickerPictureBacking", "vips_sticker_copy", "vips_sticker_resize",
                          "Picture backing 6000x1500 vs vips resize linear (want <= 2): ours / reference");
        PrintStickerRatio(reporter, "BM_StickerTextureBacking", "vips_tile_copy", "vips_tile_resize_replicate",
                          "Texture backing 6000x1500 vs vips resize + replicate (want <= 2): ours / reference");
    }

    const double ours = BestSeconds(Ours, 3);
    const double reference = BestSeconds(Reference, 3);
    std::printf("text %d x %d, texture fill and shadow: ours %.1f ms, Qt painter and drop shadow %.1f ms, "
                "ratio ours/reference %.2f\n",
                Scene().w, Scene().h, ours * 1e3, reference * 1e3, ours / reference);
    return 0;
}
