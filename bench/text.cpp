// The text renderer drawing a 2000-pixel-high line with a texture fill and
// a soft shadow, as the text layer draws it, against Qt's own painter doing
// the same in process: the glyph outlines filled with the texture brush,
// then a drop shadow of the same offset and radius through Qt's graphics
// effect. (A comparison with an external tool would need it installed; the
// in-process painter is always there and does the same work.)
#include <benchmark/benchmark.h>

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

#include "platform/gr32/TLayers.h"
#include "text/layer/TextLayer.h"
#include "text/render/TextRenderer.h"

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

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Scene();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double ours = BestSeconds(Ours, 3);
    const double reference = BestSeconds(Reference, 3);
    std::printf("text %d x %d, texture fill and shadow: ours %.1f ms, Qt painter and drop shadow %.1f ms, "
                "ratio ours/reference %.2f\n",
                Scene().w, Scene().h, ours * 1e3, reference * 1e3, ours / reference);
    return 0;
}
