// The montage at full size: every layer rebuilt from its source, places and
// sizes grown with the background, flattened for the main picture or a file;
// and the model's order, transparency and drag steps the window drives.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "compositions/montage/MontageHistory.h"
#include "compositions/montage/MontageModel.h"
#include "compositions/montage/MontageRender.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"

namespace {

// Work-copy limits 1344 x 756.
const QSize kScreen(1920, 1080);

// Gives a picture of one colour, so a test can tell from a single pixel which layer it came from.
TBitmap32 Solid(int w, int h, TColor32 c)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

class MontageRender : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Saves a picture in the test's own folder and returns its path. The check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value, so the path comes back
    // even when saving fails.
    QString Write(const QString& name, const TBitmap32& b)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(SaveBitmap32ToFile(b, path));
        return path;
    }
    // A 4000 x 3000 main photo (work copy 1344 x 1008) with one upper layer
    // of 600 x 400 shown at (100, 50) and 300 x 200.
    void Build(TMontageModel& m, TColor32 layerColour = Color32(200, 20, 20))
    {
        // The main picture has to be in place first: a layer added with aflMain is taken from it,
        // not from a file called "MainImg".
        m.MainPicture = Solid(4000, 3000, Color32(10, 120, 30));
        QString error;
        // A failed ASSERT returns from this helper alone, and the calling test goes on with what
        // has been built so far.
        ASSERT_TRUE(m.AddLayer("MainImg", TAddFileLocation::aflMain, &error)) << error.toStdString();
        ASSERT_TRUE(m.AddLayer(Write("upper.png", Solid(600, 400, layerColour)), TAddFileLocation::aflExplorer, &error));
        // The rectangle is written straight into the layer, so LayerResized has to follow to tell
        // the model about the new place and size.
        TMontageLayer& l = m.Canvas.Layers[1];
        l.PosX = 100;
        l.PosY = 50;
        l.Width = 300;
        l.Height = 200;
        m.LayerResized(1);
    }
};

TEST_F(MontageRender, UpperRectanglesGrowWithTheBackgroundAndApplyIsOpaqueAtFullSize)
{
    TMontageModel m(kScreen);
    Build(m);
    ASSERT_EQ(m.Canvas.Layers[0].Bitmap.Width(), 1344);
    QString error;
    double a = 0;
    ASSERT_TRUE(ReCaclToTrueSize(m, &error, &a)) << error.toStdString();
    // The growth factor is full width over work width, 4000 / 1344 = 2.976. The upper rectangle
    // follows from it by rounding: 100 gives 297.6 and so 298, 300 gives 892.9 and so 893, 50
    // gives 148.8 and so 149, 200 gives 595.2 and so 595.
    EXPECT_NEAR(a, 4000.0 / 1344, 1e-9);
    EXPECT_EQ(m.Canvas.Layers[0].Bitmap.Width(), 4000);
    EXPECT_EQ(m.Canvas.Layers[0].Bitmap.Height(), 3000);
    const TMontageLayer& l = m.Canvas.Layers[1];
    EXPECT_EQ(l.PosX, 298);
    EXPECT_EQ(l.Width, 893);
    EXPECT_EQ(l.PosY, 149);
    EXPECT_EQ(l.Height, 595);
    EXPECT_EQ(l.Bitmap.Width(), 600);  // read again from its source
    // The record still holds the rectangle from before the growth, while the canvas layer has the
    // grown one.
    EXPECT_EQ(m.ImgMass[1]->ImgRectSizes, (TImgRectSizes{100, 50, 300, 200}));
    EXPECT_EQ(m.ImgMass[1]->SelKoef, 1.0);
    EXPECT_EQ(m.ImgMass[1]->FLoadingFile, m.ImgMass[1]->OriginalFile);

    // ReCaclToTrueSize changed the first model in place, so the apply path gets a fresh one that
    // is still at work size.
    TMontageModel m2(kScreen);
    Build(m2);
    TBitmap32 out;
    ASSERT_TRUE(RenderMontageForApply(m2, out, &error)) << error.toStdString();
    EXPECT_EQ(out.Width(), 4000);
    EXPECT_EQ(out.Height(), 3000);
    EXPECT_TRUE(IsOpaque(out));
    // The red layer covers columns 298 to 1190. The samples lie 5 pixels inside its top left
    // corner, one pixel to the left of it at 297, and at 1192, one pixel past the first free
    // column.
    EXPECT_EQ(out.Pixel(298 + 5, 149 + 5), Color32(200, 20, 20));
    EXPECT_EQ(out.Pixel(297, 149 + 5), Color32(10, 120, 30));
    EXPECT_EQ(out.Pixel(298 + 893 + 1, 149 + 5), Color32(10, 120, 30));
}

TEST_F(MontageRender, TransparentPartsComeOutWhiteOnApplyAndTheBackgroundOpacityCounts)
{
    // The merge functions need no model, just a canvas, so this test fills one by hand.
    TLayeredCanvas c;
    c.LayersAdd();
    TBitmap32 bg = Solid(40, 30, Color32(0, 0, 255));
    for (int y = 0; y < 30; ++y)
        for (int x = 20; x < 40; ++x)
            bg.SetPixel(x, y, 0);  // cut out: transparent right half
    c.Layers[0].Bitmap = bg;
    TBitmap32 merged = MergeMontageOverWhite(c);
    EXPECT_EQ(merged.Pixel(30, 10), clWhite32);
    EXPECT_EQ(merged.Pixel(5, 10), Color32(0, 0, 255));
    // The layer's Transparency works as an opacity, 0 meaning invisible. The blue pixel, opaque in
    // itself, therefore gives way to white on apply and to alpha 0 in a PNG.
    c.Layers[0].Transparency = 0;
    EXPECT_EQ(MergeMontageOverWhite(c).Pixel(5, 10), clWhite32);
    EXPECT_EQ(AlphaComponent(MergeMontageForFile(c, "png").Pixel(5, 10)), 0);
}

TEST_F(MontageRender, FileKeepsTransparencyOnlyWhereTheFormatDoesAndFaintPixelsVanish)
{
    // The extension is accepted with or without its dot and in either case. An empty one counts as
    // a format without transparency.
    for (const char* e : {"png", ".PNG", "gif", "tif", "tiff", "psd"})
        EXPECT_TRUE(KeepsTransparency(e)) << e;
    for (const char* e : {"jpg", "bmp", "pdf", ""})
        EXPECT_FALSE(KeepsTransparency(e)) << e;

    TLayeredCanvas c;
    c.LayersAdd();
    TBitmap32 bg = Solid(10, 10, Color32(100, 100, 100));
    // Alpha 0, 1 and 2 bracket the limit for faint pixels: 1 is dropped to 0 in the PNG and 2 is
    // kept as it is.
    bg.SetPixel(0, 0, Color32(100, 100, 100, 0));
    bg.SetPixel(1, 0, Color32(100, 100, 100, 1));
    bg.SetPixel(2, 0, Color32(100, 100, 100, 2));
    c.Layers[0].Bitmap = bg;
    const TBitmap32 png = MergeMontageForFile(c, "png");
    EXPECT_EQ(AlphaComponent(png.Pixel(1, 0)), 0);
    EXPECT_EQ(AlphaComponent(png.Pixel(2, 0)), 2);
    EXPECT_EQ(png.Pixel(5, 5), Color32(100, 100, 100));
    const TBitmap32 jpg = MergeMontageForFile(c, "jpg");
    EXPECT_TRUE(IsOpaque(jpg));
    // Exact white shows that the faint pixel is dropped before flattening. Blending grey 100 at
    // alpha 1 over white would give about 254.4 and not 255.
    EXPECT_EQ(jpg.Pixel(1, 0), clWhite32);
    EXPECT_EQ(jpg.Pixel(0, 0), clWhite32);
    EXPECT_EQ(c.Layers[0].Bitmap.Pixel(1, 0), Color32(100, 100, 100, 1));  // the montage itself is untouched
}

TEST_F(MontageRender, SaveWritesByExtensionAndPutsTheMontageBack)
{
    TMontageModel m(kScreen);
    m.MainPicture = Solid(800, 600, Color32(10, 120, 30));
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 100; ++x)
            m.MainPicture.SetPixel(x, y, 0);  // a transparent strip
    QString error;
    ASSERT_TRUE(m.AddLayer("MainImg", TAddFileLocation::aflMain, &error));
    ASSERT_TRUE(m.AddLayer(Write("upper.png", Solid(200, 100, Color32(200, 20, 20))), TAddFileLocation::aflExplorer, &error));
    // Saving rebuilds the layers at full size in the same model, so the undo state, the layer's
    // picture and its place are noted first and compared afterwards.
    const int undoCount = m.History().GetItemsCount();
    const int undoIndex = m.History().GetHistoryIndex();
    const TBitmap32 shownBefore = m.Canvas.Layers[1].Bitmap;
    const double xBefore = m.Canvas.Layers[1].PosX;

    QString written;
    // The name is given without an extension. The last argument receives the path that was really
    // written, which the test then opens.
    ASSERT_TRUE(SaveMontageToFile(m, dir.filePath("out"), &error, &written)) << error.toStdString();
    EXPECT_EQ(QFileInfo(written).fileName(), "out.png");  // ".png" by default
    TBitmap32 png;
    ASSERT_TRUE(LoadImageFile32(written, png, nullptr, &error, {}));
    EXPECT_EQ(png.Width(), 800);
    // Column 50 lies in the transparent strip of columns 0 to 99, column 500 outside it. Row 10 is
    // clear of the red layer.
    EXPECT_EQ(AlphaComponent(png.Pixel(50, 10)), 0);
    EXPECT_EQ(png.Pixel(500, 10), Color32(10, 120, 30));

    ASSERT_TRUE(SaveMontageToFile(m, dir.filePath("out.jpg"), &error));
    TBitmap32 jpg;
    ASSERT_TRUE(LoadImageFile32(dir.filePath("out.jpg"), jpg, nullptr, &error, {}));
    // JPEG is lossy and has no alpha, so the strip comes back as nearly white, and the check
    // leaves some room below 255.
    EXPECT_GT(RedComponent(jpg.Pixel(50, 10)), 245);
    EXPECT_GT(BlueComponent(jpg.Pixel(50, 10)), 245);

    // The working montage is as it was: layers, records, undo state.
    ASSERT_EQ(m.Canvas.LayersCount(), 2);
    EXPECT_TRUE(m.Canvas.Layers[1].Bitmap == shownBefore);
    EXPECT_EQ(m.Canvas.Layers[1].PosX, xBefore);
    EXPECT_EQ(m.ImgMass.size(), 2u);
    EXPECT_EQ(m.History().GetItemsCount(), undoCount);
    EXPECT_EQ(m.History().GetHistoryIndex(), undoIndex);

    // A write that cannot be made says why and leaves the montage.
    EXPECT_FALSE(SaveMontageToFile(m, dir.filePath("no/such/folder/x.png"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(m.Canvas.LayersCount(), 2);
}

TEST_F(MontageRender, MissingSourceIsRenderedFromItsWorkCopyAndADamagedOneRestoresEverything)
{
    TMontageModel m(kScreen);
    Build(m);
    // A large second layer gets a work copy, then its source goes away.
    const QString big = Write("big.png", Solid(3000, 2000, Color32(0, 0, 200)));
    QString error;
    ASSERT_TRUE(m.AddLayer(big, TAddFileLocation::aflExplorer, &error));
    // A picture larger than the work limits is loaded through a work file, which is why the layer
    // can still be rendered after its source is deleted.
    ASSERT_NE(m.ImgMass[2]->FLoadingFile, big);
    ASSERT_TRUE(QFile::remove(big));
    const auto missing = MissingSources(m);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].Layer, 2);
    EXPECT_EQ(missing[0].Name, "big.png");
    // Taken before the render, because ReCaclToTrueSize overwrites the layer's place with the
    // grown one.
    const QRectF shown = m.Canvas.Layers[2].ShownRect();
    ASSERT_TRUE(ReCaclToTrueSize(m, &error)) << error.toStdString();
    EXPECT_EQ(m.Canvas.Layers[2].Bitmap.Width(), 1344);  // the work copy
    EXPECT_EQ(m.Canvas.Layers[2].PosX, std::nearbyint(shown.left() * 4000 / 1344));

    // A source damaged since: the render fails and the montage is unchanged.
    TMontageModel d(kScreen);
    Build(d);
    const TBitmap32 bgBefore = d.Canvas.Layers[0].Bitmap;
    const TBitmap32 upperBefore = d.Canvas.Layers[1].Bitmap;
    // The file stays in place with contents that cannot be decoded. It is therefore not a missing
    // source, and there is no falling back to the work copy: the render has to fail.
    QFile f(d.ImgMass[1]->OriginalFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not a picture");
    f.close();
    EXPECT_FALSE(ReCaclToTrueSize(d, &error));
    EXPECT_TRUE(error.contains("upper.png")) << error.toStdString();
    // The render works on the canvas itself, so a failure at the upper layer must also put back
    // the background. Pictures, place and the record's size are checked, 1344 being the work width
    // and not 4000.
    EXPECT_TRUE(d.Canvas.Layers[0].Bitmap == bgBefore);
    EXPECT_TRUE(d.Canvas.Layers[1].Bitmap == upperBefore);
    EXPECT_EQ(d.Canvas.Layers[1].PosX, 100);
    EXPECT_EQ(d.ImgMass[0]->OriginalW, 1344);
    TBitmap32 out;
    // A failed apply leaves the output empty, so a caller cannot pick up a half-finished picture.
    EXPECT_FALSE(RenderMontageForApply(d, out, &error));
    EXPECT_TRUE(out.Empty());
}

TEST_F(MontageRender, TurnedLayerIsTurnedAtFullSizeAndPlacedByTheGrownRectangle)
{
    TMontageModel m(kScreen);
    Build(m);
    QString error;
    // The call names no layer and so turns the current one, the upper layer added last by Build.
    ASSERT_TRUE(m.SetLayerAngle(30, &error));
    const QRectF shown = m.Canvas.Layers[1].ShownRect();
    ASSERT_TRUE(ReCaclToTrueSize(m, &error));
    const TMontageLayer& l = m.Canvas.Layers[1];
    EXPECT_GT(l.Bitmap.Width(), 600);  // the 600 x 400 source, turned
    // A turned picture needs a larger upright box: 600 x 400 at 30 degrees takes about 720 x 646,
    // and the 300 x 200 work rectangle about 360 x 323. Both ratios are near 1.11, and the
    // tolerance covers sizes rounded to whole pixels.
    EXPECT_NEAR(double(l.Bitmap.Width()) / l.Bitmap.Height(), shown.width() / shown.height(), 0.01);
    EXPECT_EQ(l.Width, std::nearbyint(shown.width() * 4000 / 1344));
}

TEST_F(MontageRender, OrderTransparencyAndDragSteps)
{
    TMontageModel m(kScreen);
    Build(m);
    QString error;
    ASSERT_TRUE(m.AddLayer(Write("third.png", Solid(100, 80, Color32(1, 2, 3))), TAddFileLocation::aflExplorer, &error));
    ASSERT_TRUE(m.AddLayer(Write("fourth.png", Solid(100, 80, Color32(4, 5, 6))), TAddFileLocation::aflExplorer, &error));
    // Names are looked up through the layer's record, because reordering moves layers while a
    // record finds its layer by Index, not by its own position in ImgMass.
    auto nameAt = [&](int layer) { return m.RecordOfLayer(layer)->Name; };
    // Back: directly over the background; one down from 1 does nothing.
    ASSERT_EQ(m.Canvas.CurrentLayer, 3);
    // From bottom to top the stack is now background, upper, third, fourth. After ToBack it is
    // background, fourth, upper, third, and after ToFront background, upper, third, fourth again.
    int steps = m.History().GetItemsCount();
    ASSERT_TRUE(m.MoveCurrentLayer(TLayerOrder::ToBack));
    EXPECT_EQ(m.Canvas.CurrentLayer, 1);
    EXPECT_EQ(nameAt(1), "fourth.png");
    EXPECT_EQ(nameAt(2), "upper.png");
    EXPECT_EQ(nameAt(3), "third.png");
    ASSERT_TRUE(m.MoveCurrentLayer(TLayerOrder::OneDown));
    EXPECT_EQ(m.Canvas.CurrentLayer, 1);
    EXPECT_EQ(m.History().GetItemsCount(), steps + 2);  // a point also when nothing moved
    ASSERT_TRUE(m.MoveCurrentLayer(TLayerOrder::ToFront));
    EXPECT_EQ(m.Canvas.CurrentLayer, 3);
    EXPECT_EQ(nameAt(3), "fourth.png");
    EXPECT_EQ(nameAt(0), QStringLiteral("Исходное фото"));
    // Layer 2 is now "third". Moving it one up swaps it with "fourth", which drops to 2.
    m.Canvas.CurrentLayer = 2;
    ASSERT_TRUE(m.MoveCurrentLayer(TLayerOrder::OneUp));
    EXPECT_EQ(nameAt(3), "third.png");
    EXPECT_EQ(nameAt(2), "fourth.png");
    for (size_t i = 0; i < m.ImgMass.size(); ++i)  // records and layers stay paired
        EXPECT_TRUE(m.Canvas.Layers[size_t(m.ImgMass[i]->Index)].Bitmap.Width() > 0);

    // Transparency 40 %: the layer's opacity 153, the record's 60.
    steps = m.History().GetItemsCount();
    // The position is a percentage of transparency, but both stored values are opacities: 100 - 40
    // = 60 in the record and 255 * 60 / 100 = 153 in the layer.
    EXPECT_TRUE(m.SetTransparencyPosition(40));
    EXPECT_EQ(m.Canvas.Current().Transparency, 153);
    EXPECT_EQ(m.RecordOfLayer(m.Canvas.CurrentLayer)->Transparency, 60);
    EXPECT_FALSE(m.SetTransparencyPosition(40));  // the same value adds no step
    EXPECT_EQ(m.History().GetItemsCount(), steps + 1);
    EXPECT_TRUE(m.SetTransparencyPosition(150));  // clamped to 100: invisible
    EXPECT_EQ(m.Canvas.Current().Transparency, 0);

    // A drag: one step holding the state from before it.
    steps = m.History().GetItemsCount();
    const double x = m.Canvas.Current().PosX;
    // The state is captured before the change but enters the history when ApplayBackUpHistory is
    // called. A drag can thus move the layer many times and still leave one step, and a second
    // call finds nothing to add.
    m.CreateBackUpHistory();
    m.Canvas.Current().PosX += 40;
    ASSERT_TRUE(m.ApplayBackUpHistory());
    EXPECT_FALSE(m.ApplayBackUpHistory());  // used once
    EXPECT_EQ(m.History().GetItemsCount(), steps + 1);
    ASSERT_TRUE(m.History().Undo());
    EXPECT_EQ(m.Canvas.Layers[size_t(m.Canvas.CurrentLayer)].PosX, x);
}

TEST_F(MontageRender, RawLayerIsDevelopedAgainWithItsStoredSettings)
{
    TMontageModel m(kScreen);
    Build(m);
    // A RAW file by its name; the developers are fakes.
    const QString raw = dir.filePath("shot.nef");
    QFile f(raw);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("raw");
    f.close();
    // Used when the layer is added. It returns a small 400 x 300 picture and a preset with gamma
    // 77, which should be kept in the record and come back at full-size rendering.
    m.RawDeveloper = [](const QString&, TRawDevelopment& out, QString*) {
        out.Picture = Solid(400, 300, Color32(1, 2, 3));
        out.Preset.Gamma = 77;
        return true;
    };
    int gamma = 0;
    QString developed;
    // Used when the layer is rebuilt from its source. A missing preset is noted as -1, so it
    // cannot be taken for gamma 0, the value that stands when this is not called.
    m.RawPresetDeveloper = [&](const QString& file, const DlgOpenRAW::TPresetRecord* preset, TBitmap32& out, QString*) {
        developed = file;
        gamma = preset ? preset->Gamma : -1;
        out = Solid(1600, 1200, Color32(4, 5, 6));
        return true;
    };
    QString error;
    ASSERT_TRUE(m.AddLayer(raw, TAddFileLocation::aflExplorer, &error)) << error.toStdString();
    ASSERT_TRUE(m.ImgMass[2]->DasRAW);
    ASSERT_TRUE(ReCaclToTrueSize(m, &error)) << error.toStdString();
    EXPECT_EQ(developed, raw);
    EXPECT_EQ(gamma, 77);
    // 1600 is the width from the preset developer, so the layer was developed again and not
    // enlarged from its 400 pixel picture.
    EXPECT_EQ(m.Canvas.Layers[2].Bitmap.Width(), 1600);
    EXPECT_TRUE(m.ImgMass[2]->FLoadingFile.endsWith("shot0.jpg"));  // the work file stays the layer's

    // A render that runs out of memory half-way says so and changes nothing.
    TMontageModel n(kScreen);
    Build(n);
    n.RawDeveloper = m.RawDeveloper;
    ASSERT_TRUE(n.AddLayer(raw, TAddFileLocation::aflExplorer, &error));
    // The return type is spelled out because the body has no return statement: it would be deduced
    // as void, which does not fit a developer that returns bool.
    n.RawPresetDeveloper = [](const QString&, const DlgOpenRAW::TPresetRecord*, TBitmap32&, QString*) -> bool {
        throw std::bad_alloc();
    };
    const TBitmap32 bg = n.Canvas.Layers[0].Bitmap;
    TBitmap32 out;
    EXPECT_FALSE(RenderMontageForApply(n, out, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Недостаточно памяти"))) << error.toStdString();
    EXPECT_TRUE(n.Canvas.Layers[0].Bitmap == bg);  // the background, already rebuilt, is back
    // 400 is the width given by the first developer, so the RAW layer still shows its working
    // picture, and the layer below it is back at its work-size place.
    EXPECT_EQ(n.Canvas.Layers[2].Bitmap.Width(), 400);
    EXPECT_EQ(n.Canvas.Layers[1].PosX, 100);
}

}  // namespace
