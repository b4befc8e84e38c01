// The four stylize effects against the image suite's own recipe run step by
// step (edges, negative, contrast, box, a layer with another's red as alpha,
// merge), the comic presets, the wood and paper pictures and their failures.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "automation/batch/BatchOps.h"
#include "corrections/autofix/AutoFixes.h"
#include "corrections/filters/FilterOps.h"
#include "effects/catalogue/EffectTable.h"
#include "effects/filters/EffectSupport.h"
#include "effects/filters/GaussianBlur.h"
#include "effects/filters/OverlayEffects.h"
#include "effects/filters/TileImage.h"
#include "effects/stylize/StylizeCatalogue.h"
#include "effects/stylize/StylizeOps.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/ImageProcOps.h"
#include "platform/imagesuite/LayerBlend.h"
#include "platform/parallel/ParallelFor.h"

namespace {

// A photo with edges, gradients and colour.
TBitmap32 Photo(int w = 61, int h = 43, int seed = 0)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Blocks of 12 by 9 pixels alternate, which gives hard steps for the edge detector.
            // With seed 0, x = 11 in row 0 lies in a block and gets red 189, while x = 12 falls
            // outside and gets 30.
            const bool block = (x / 12 + y / 9 + seed) % 2 == 0;
            b.SetPixel(x, y, Color32(uint8_t(block ? 200 - x : 30 + 2 * y), uint8_t((x * 7 + y * 3 + seed) & 0xFF),
                                     uint8_t(block ? 90 : 180 - y)));
        }
    return b;
}

TBitmap32 Solid(int w, int h, TColor32 c)
{
    TBitmap32 b(w, h);
    b.Clear(c | 0xFF000000u);
    return b;
}

// Reads a picture for the expected side of a comparison. A function that returns a value can't use
// ASSERT, so a failed load is recorded with its path and the test runs on.
TBitmap32 Load(const QString& path)
{
    TBitmap32 b;
    QString error;
    EXPECT_TRUE(LoadImageFile32(path, b, nullptr, &error, {})) << path.toStdString();
    MakeOpaque(b);
    return b;
}

TBitmap32 Nearest(const TBitmap32& src, int w, int h)
{
    TBitmap32 out;
    ResizeBitmap32(src, out, w, h, TNearestResampler());
    return out;
}

// The program folder of the tests: the paper, two wood boards and a texture.
class StylizeFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("Data/Full/Wood")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("Textures")));
        // The sizes differ from the test photos, so paper and boards have to be scaled. Boards 3
        // and 7 also differ in seed, so a mix-up shows. Board 5 is left out and serves the wood
        // test as its missing file.
        Picture(37, 29, 11).save(root + QStringLiteral("Data/Pencil.jpg"), "JPEG", 95);
        Picture(50, 40, 3).save(root + QStringLiteral("Data/Full/Wood/3.jpg"), "JPEG", 95);
        Picture(45, 33, 7).save(root + QStringLiteral("Data/Full/Wood/7.jpg"), "JPEG", 95);
        // By plain text 10.png sorts before 2.png, by number after it. The catalogue test tells
        // the two orders apart with this pair.
        Picture(9, 7, 5).save(root + QStringLiteral("Textures/10.png"), "PNG");
        Picture(8, 6, 2).save(root + QStringLiteral("Textures/2.png"), "PNG");
    }
    static QImage Picture(int w, int h, int seed)
    {
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, qRgb((x * 13 + seed * 7) & 0xFF, (y * 17 + seed) & 0xFF, ((x + y) * 5 + seed * 3) & 0xFF));
        return img;
    }
    // gtest builds a new fixture for each test, so a test may delete or add files here without
    // touching the others.
    QTemporaryDir dir;
    QString root;
};

// The edge layer of the recipe: Sobel, then the tone steps.
TBitmap32 EdgeLayer(const TBitmap32& photo, bool negative, double contrast, int times, bool box)
{
    // Works on a copy, as the callers still need the photo for other layers. The order counts:
    // contrast acts on the already inverted edges, and the box comes last so that its averages
    // aren't pushed apart again.
    TBitmap32 e = photo;
    EdgeDetect_Sobel(e);
    if (negative)
        NegativeBitmap(e);
    for (int i = 0; i < times; ++i)
        Contrast(e, contrast);
    if (box)
        BoxFilter3x3(e);
    return e;
}

}  // namespace

// ---- Pencil drawing ---------------------------------------------------------------

TEST_F(StylizeFolder, PencilMatchesTheLayerRecipeForEveryCanvasAndPencilSet)
{
    const TBitmap32 photo = Photo();
    const int w = photo.Width(), h = photo.Height();
    struct Case {
        int pencils;
        TPencilCanvas canvas;
        bool texture;
    };
    for (const Case c : {Case{0, TPencilCanvas::Colour, false}, Case{1, TPencilCanvas::Colour, false},
                         Case{2, TPencilCanvas::Texture, true}, Case{0, TPencilCanvas::Texture, false},
                         Case{0, TPencilCanvas::Hatching, false}, Case{1, TPencilCanvas::Hatching, false}}) {
        TPencilDrawing p;
        p.Pencils = c.pencils;
        p.Detail = 37;
        p.LineColour = Color32(0, 0, 128);
        p.CanvasColour = Color32(250, 240, 200);
        p.Canvas = c.canvas;
        if (c.texture)
            p.TextureFile = root + QStringLiteral("Textures/2.png");
        TBitmap32 got = photo;
        ASSERT_TRUE(PenArt(got, p, root));

        const TBitmap32 lines = EdgeLayer(photo, false, 37, 2, false);
        TBitmap32 layer2 = Solid(w, h, c.canvas == TPencilCanvas::Hatching ? clBlack32 : p.LineColour);
        // With pencils the lines take their colours from a converted copy of the photo, and
        // LineColour plays no part. One pencil converts with 4, two with 20.
        if (c.pencils > 0) {
            layer2 = photo;
            ConvertTo(layer2, c.pencils == 1 ? 4 : 20);
        }
        // Starting from the photo covers the texture canvas without a file: none of the branches
        // below then touches this layer.
        TBitmap32 layer0 = photo;
        if (c.canvas == TPencilCanvas::Colour)
            layer0 = Solid(w, h, p.CanvasColour);
        else if (c.canvas == TPencilCanvas::Hatching)
            layer0 = Solid(w, h, clWhite32);
        else if (c.texture)
            TileImageBT(Load(p.TextureFile), layer0);
        MergeWeighted(layer0, layer2, lines, ielNormal);
        // The paper goes on after the merge, so it lies over lines and canvas alike. Minimum
        // blending can't lighten: white 255 over a black paper pixel at 153 of 255 gives 102.
        if (c.canvas == TPencilCanvas::Hatching)
            BlendLayer32(layer0, Nearest(Load(root + QStringLiteral("Data/Pencil.jpg")), w, h), ielMIN, 153);
        EXPECT_EQ(got, layer0) << c.pencils << " " << int(c.canvas);
    }
}

// One pencil on the hatching canvas: black strokes over white paper.
TEST_F(StylizeFolder, HatchingDrawsBlackLinesOverWhite)
{
    TBitmap32 photo = Solid(40, 30, clWhite32);
    // FillRect leaves out the right and bottom bounds, so columns 20 to 39 are black and the one
    // edge runs between columns 19 and 20.
    photo.FillRect(20, 0, 40, 30, clBlack32);
    TPencilDrawing p;
    p.Canvas = TPencilCanvas::Hatching;
    p.LineColour = Color32(200, 0, 0);  // the hatching draws black whatever the line colour
    ASSERT_TRUE(PenArt(photo, p, root));
    for (int y = 0; y < 30; ++y) {
        for (int x : {19, 20}) {
            const TColor32 c = photo.Pixel(x, y);
            EXPECT_EQ(RedComponent(c), GreenComponent(c));
            EXPECT_LT(RedComponent(c), 10) << x << "," << y;
        }
        // These columns are at least nine pixels from the step, out of reach of the edge
        // detector's window. The darkest value the blend allows here is about 102, so 90 leaves
        // room for rounding.
        for (int x : {2, 10, 30, 37}) {
            // Flat areas: white paper, at most darkened by the hatching at 153 of 255.
            EXPECT_GT(RedComponent(photo.Pixel(x, y)), 90) << x << "," << y;
        }
    }
}

TEST_F(StylizeFolder, MissingPaperOrTextureNamesTheFileAndKeepsThePicture)
{
    const TBitmap32 photo = Photo();
    TPencilDrawing p;
    p.Canvas = TPencilCanvas::Hatching;
    TBitmap32 got = photo;
    QFile::remove(root + QStringLiteral("Data/Pencil.jpg"));
    TEffectResult r = PenArt(got, p, root);
    EXPECT_FALSE(r);
    EXPECT_TRUE(r.Error.contains(root + QStringLiteral("Data/Pencil.jpg")));
    EXPECT_EQ(got, photo);

    // A damaged texture: a picture's name over bytes that are none.
    QFile bad(root + QStringLiteral("Textures/bad.jpg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The first bytes are a JPEG signature, so a check of name and start alone would accept the
    // file. The space after \xE0 also ends the hex escape; a digit or a letter from a to f there
    // would be read as part of it.
    bad.write("\xFF\xD8\xFF\xE0 not a picture");
    bad.close();
    p.Canvas = TPencilCanvas::Texture;
    p.TextureFile = bad.fileName();
    r = PenArt(got, p, root);
    EXPECT_FALSE(r);
    EXPECT_TRUE(r.Error.contains(bad.fileName()));
    EXPECT_EQ(got, photo);
}

// ---- Wood burning -----------------------------------------------------------------

TEST_F(StylizeFolder, WoodMatchesTheRecipeAndTakesBoardThreeByDefault)
{
    const TBitmap32 photo = Photo(64, 48, 1);
    for (const bool press : {false, true}) {
        TStylizePanelValues v;  // no wood chosen
        v.WoodBrid = 63;
        v.NaDav = press;
        const TWoodBurning wood = WoodBurningOf(v);
        EXPECT_EQ(wood.WoodIndex, 3);
        TBitmap32 got = photo;
        ASSERT_TRUE(FireWood(got, wood, root));

        // WoodBrid 63 serves twice: as the contrast of the inverted, box-smoothed mask and as the
        // strength passed to DarkenPic.
        const TBitmap32 mask = EdgeLayer(photo, true, 63, 2, true);
        TBitmap32 want = Nearest(Load(WoodPicturePath(root, 3)), 64, 48);
        DarkenPic(want, mask, 63);
        if (press)
            SharpenBox(want, 10, 4);
        EXPECT_EQ(got, want) << press;
    }
    // Another board by its thumbnail's number; a board that is not there is named.
    TBitmap32 seven = photo, three = photo;
    ASSERT_TRUE(FireWood(seven, {7, 50, false}, root));
    // The folder holds boards 3 and 7 alone, so success with -1 and a result unlike board 7's
    // means that board 3 was taken.
    ASSERT_TRUE(FireWood(three, {-1, 50, false}, root));
    EXPECT_NE(seven, three);
    TBitmap32 missing = photo;
    const TEffectResult r = FireWood(missing, {5, 50, false}, root);
    EXPECT_FALSE(r);
    EXPECT_TRUE(r.Error.contains(WoodPicturePath(root, 5)));
    EXPECT_EQ(missing, photo);
}

// ---- Book illustration and glowing contours ---------------------------------------

TEST(StylizeOps, BookIllustrationMatchesTheRecipe)
{
    const TBitmap32 photo = Photo(57, 41, 2);
    struct Case {
        int mode, amount, contSat;
        bool bw, obvod;
    };
    // The first case has contSat 2, inside the band that leaves the photo alone; 80 and -100 lie
    // outside. The last sets obvod together with contSat -50: the black underlay wins and the
    // saturation is ignored.
    for (const Case c : {Case{2, 120, 2, false, false}, Case{80, 150, 0, false, false}, Case{-80, 200, 80, false, false},
                         Case{0, 200, -100, true, false}, Case{0, 190, 0, false, true}, Case{30, 20, -50, true, true}}) {
        TBitmap32 got = photo;
        AccentAges(got, c.mode, c.amount, c.contSat, c.bw, c.obvod);

        TBitmap32 bright = photo;
        AdjustBrightnessContrastSaturation32(bright, c.amount, 0, c.mode);
        if (c.bw)
            MonochromeBitmap(bright);
        TBitmap32 under = photo;
        if (c.obvod)
            under.Clear(clBlack32);
        else if (std::abs(c.contSat) > 3)
            AdjustSaturation(under, c.contSat);
        // The inverted mask is high in flat areas and low at edges. The bright layer therefore
        // covers the flat parts, while the contours show what lies under it: black, the
        // resaturated photo or the plain one.
        MergeWeighted(under, bright, EdgeLayer(photo, true, c.amount, 2, true), ielNormal);
        EXPECT_EQ(got, under) << c.mode << " " << c.amount;
    }
    // |ContSat| up to 3 leaves the photo under the edges as it is.
    TBitmap32 a = photo, b = photo;
    // 3 and -3 are the ends of the band, so both must match the run with 0; an effect that started
    // at 3 instead of above it would fail here.
    AccentAges(a, 10, 130, 3, false, false);
    AccentAges(b, 10, 130, -3, false, false);
    TBitmap32 c = photo;
    AccentAges(c, 10, 130, 0, false, false);
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, c);
}

// The preset "Чёрно-белая" then a preview: an all-grey picture.
TEST(StylizeOps, BlackAndWhitePresetGivesAnAllGreyPicture)
{
    TStylizePanelValues v;
    // Preset 3 needs two settings to get rid of colour: Mono greys the layer over the flat areas,
    // and Edges -100 greys the photo under the contours. With one alone, colour would remain.
    const TComicPreset& p = ComicPreset(3);
    v.ComxBrid = p.Brightness;
    v.ComxHue = p.Hue;
    v.ComxMono = p.Mono;
    v.ComxCont = p.Edges;
    v.ComxObvod = p.Outline;
    TBitmap32 picture = Photo(50, 40, 3);
    BookIllustration(picture, BookIllustrationOf(v));
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const TColor32 c = picture.Pixel(x, y);
            ASSERT_EQ(RedComponent(c), GreenComponent(c)) << x << "," << y;
            ASSERT_EQ(GreenComponent(c), BlueComponent(c)) << x << "," << y;
        }
}

TEST(StylizeOps, ComicPresetsHoldTheirValues)
{
    const TComicPreset want[5] = {{0, 0, false, 0, false}, {30, 80, false, 0, false}, {80, -80, false, 80, false},
                                  {80, 0, true, -100, false}, {70, 0, false, 0, true}};
    for (int i = 0; i < 5; ++i) {
        const TComicPreset& p = ComicPreset(i);
        EXPECT_EQ(p.Brightness, want[i].Brightness) << i;
        EXPECT_EQ(p.Hue, want[i].Hue) << i;
        EXPECT_EQ(p.Mono, want[i].Mono) << i;
        EXPECT_EQ(p.Edges, want[i].Edges) << i;
        EXPECT_EQ(p.Outline, want[i].Outline) << i;
    }
}

TEST(StylizeOps, GlowMatchesTheRecipeAndSoftContoursSkipTheBox)
{
    const TBitmap32 photo = Photo(52, 38, 4);
    for (const bool soft : {false, true})
        for (const int mode : {2, -200, 150}) {
            TBitmap32 got = photo;
            GlowSAges(got, mode, soft);
            TBitmap32 edges = EdgeLayer(photo, true, 90, 1, false);
            // The soft way blurs the mask before the merge; the other way keeps the mask sharp and
            // box-filters the finished picture. The two smoothings exclude each other.
            if (soft)
                GaussianBlurBitmap32(edges, 5);
            TBitmap32 want = photo;
            // The offset of 250 keeps the last argument positive: -200, the slider's lowest value,
            // gives 50, 2 gives 252 and 150 gives 400.
            AdjustBrightnessContrastSaturation32(want, 30, 0, mode + 250);
            MergeWeighted(want, Solid(52, 38, clBlack32), edges, ielNormal);
            if (!soft)
                BoxFilter3x3(want);
            EXPECT_EQ(got, want) << soft << " " << mode;
        }
}

// ---- Catalogue rows and the chain's values ----------------------------------------------

TEST_F(StylizeFolder, CatalogueRowsRunThePanelsValues)
{
    TEffectControls controls;
    controls.Stylize.PenDText = true;
    // These are plain flags without the exclusive behaviour of radio buttons, so PenDColor has to
    // be cleared by hand.
    controls.Stylize.PenDColor = false;
    controls.Stylize.TextureIndex = 1;  // natural order: 2.png, then 10.png
    TNoiseRandom rng(1);
    TEffectRun run{controls, {}, rng};
    run.Context.ProgramDir = root;
    const TBitmap32 photo = Photo();
    TBitmap32 got = photo;
    ASSERT_TRUE(ApplyEffectOperation(got, ecStylize, 3, 0, run));
    TPencilDrawing p = PencilDrawingOf(controls.Stylize, root);
    EXPECT_EQ(p.TextureFile, root + QStringLiteral("Textures/10.png"));
    TBitmap32 want = photo;
    ASSERT_TRUE(PenArt(want, p, root));
    EXPECT_EQ(got, want);

    // A texture index that names no texture leaves the canvas the photo.
    controls.Stylize.TextureIndex = 9;
    EXPECT_TRUE(PencilDrawingOf(controls.Stylize, root).TextureFile.isEmpty());
    // Modes 4, 5 and 6 are wood burning, book illustration and glowing contours. Their pixels are
    // compared in the tests above, so here they need to run and change the photo. Mode 4 has no
    // board chosen and relies on board 3 being in the folder.
    for (int mode = 4; mode <= 6; ++mode) {
        TBitmap32 b = photo;
        EXPECT_TRUE(ApplyEffectOperation(b, ecStylize, mode, 0, run)) << mode;
        EXPECT_NE(b, photo) << mode;
    }
}

// Row-parallel: the same bits on one thread and on several.
TEST_F(StylizeFolder, SameBitsOnOneThreadAndOnMany)
{
    // 213 rows don't divide evenly among five threads, so the shares differ in height and a filter
    // that mishandles neighbours at a share's border gives different bits.
    const TBitmap32 photo = Photo(97, 213, 5);
    auto runAll = [&] {
        std::vector<TBitmap32> out(5, photo);
        TPencilDrawing p;
        p.Canvas = TPencilCanvas::Hatching;
        EXPECT_TRUE(PenArt(out[0], p, root));
        EXPECT_TRUE(FireWood(out[1], {3, 40, true}, root));
        AccentAges(out[2], 20, 150, 30, false, false);
        GlowSAges(out[3], 10, true);
        GlowSAges(out[4], 10, false);
        return out;
    };
    qv::SetParallelThreadCount(1);
    const std::vector<TBitmap32> one = runAll();
    qv::SetParallelThreadCount(5);
    const std::vector<TBitmap32> many = runAll();
    // The thread count is a global setting, so it is given back before the comparisons. The checks
    // in runAll are EXPECTs, so a failure can't skip this reset.
    qv::SetParallelThreadCount(0);
    for (size_t i = 0; i < one.size(); ++i)
        EXPECT_EQ(one[i], many[i]) << i;
}
