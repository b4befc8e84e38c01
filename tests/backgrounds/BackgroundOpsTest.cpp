// The background operations on small pictures: tiling, the gradient list,
// stretching and cover-cutting, the pale and paper looks, file errors.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>

#include "compositions/backgrounds/BackgroundOps.h"
#include "effects/filters/TileImage.h"
#include "text/render/Gradient.h"

namespace {

// A picture whose pixels tell where they came from: red the column, green
// the row (both scaled to 0..255), blue a constant.
TBitmap32 Ramp(int w, int h, uint8_t blue = 60)
{
    // A picture one pixel wide or high would divide by zero, so its red or green stays 0.
    TBitmap32 bmp(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp.SetPixel(x, y, Color32(uint8_t(w > 1 ? x * 255 / (w - 1) : 0), uint8_t(h > 1 ? y * 255 / (h - 1) : 0), blue));
    return bmp;
}

TBitmap32 Solid(int w, int h, TColor32 c)
{
    TBitmap32 bmp(w, h);
    bmp.Clear(c);
    return bmp;
}

QString SavePicture(const QTemporaryDir& dir, const QString& name, const TBitmap32& bmp)
{
    const QString path = dir.filePath(name);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // PNG is lossless, so tests can compare loaded pixels exactly.
    EXPECT_TRUE(bmp.ToQImage().save(path, "PNG"));
    return path;
}

int Red(const TBitmap32& b, int x, int y) { return RedComponent(b.Pixel(x, y)); }
int Green(const TBitmap32& b, int x, int y) { return GreenComponent(b.Pixel(x, y)); }

}  // namespace

TEST(TileImage, HundredTileOnTwoFiftyByOneFiftyLandsAtTheGrid)
{
    TBitmap32 tile = Ramp(100, 100);
    // Marks the tile's origin with a colour the ramp does not hold, so it shows where each copy
    // starts.
    tile.SetPixel(0, 0, Color32(1, 2, 3));
    TBitmap32 page = Solid(250, 150, clBlack32);
    TileImageBT(tile, page);
    for (int ty : {0, 100})
        for (int tx : {0, 100, 200})
            EXPECT_EQ(page.Pixel(tx, ty), Color32(1, 2, 3)) << tx << "," << ty;
    // The last column and row are cut by the page's edges.
    EXPECT_EQ(page.Pixel(249, 149), tile.Pixel(49, 49));
    EXPECT_EQ(page.Pixel(199, 99), tile.Pixel(99, 99));
}

// ---- gradients ---------------------------------------------------------------------

TEST(GradientList, EntriesMapToTheRendererStyles)
{
    // For the calendar, entry 0 means no gradient and has no style, while the other two lists have
    // a real style there. From entry 1 on, the samples below are the same for the three kinds.
    EXPECT_EQ(GradientListStyle(TGradientKind::Calendar, 0), -1);
    // The collage's and the 3D composition's first entry is "Диагональный двусторонний".
    EXPECT_EQ(GradientListStyle(TGradientKind::Collage, 0), int(gsDiagonalRB));
    EXPECT_EQ(GradientListStyle(TGradientKind::Composition3D, 0), int(gsDiagonalRB));
    for (TGradientKind kind : {TGradientKind::Composition3D, TGradientKind::Calendar, TGradientKind::Collage}) {
        EXPECT_EQ(GradientListStyle(kind, 1), int(gsRadialC));
        EXPECT_EQ(GradientListStyle(kind, 11), int(gsLinearV));
        EXPECT_EQ(GradientListStyle(kind, 23), int(gsButterfly));
    }
    // Entry 23 is the last one; numbers past it or below zero give -1 instead of reading outside
    // the list.
    EXPECT_EQ(GradientListStyle(TGradientKind::Calendar, 24), -1);
    EXPECT_EQ(GradientListStyle(TGradientKind::Calendar, -3), -1);
}

TEST(GradFull, NoGradientIsAFlatFillOfTheBeginColour)
{
    // The page starts as a ramp, so a pixel the fill missed would stand out. The end colour must
    // have no effect.
    TBitmap32 page = Ramp(40, 30);
    GradFull(page, TGradientKind::Calendar, 0, Color32(10, 20, 30), Color32(200, 100, 50));
    EXPECT_EQ(page.Width(), 40);
    EXPECT_EQ(page.Height(), 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(page.Pixel(x, y), Color32(10, 20, 30));
}

namespace {

// Bit flags, so one gradient can have several symmetries. Turn180 compares a pixel with the one
// opposite through the page's centre.
enum Sym { None = 0, MirrorLR = 1, MirrorTB = 2, Turn180 = 4 };

// Positions are fractions so that they do not depend on the page size; 1 means the last column or
// row, which Level clamps to.
struct GradientCase {
    int index;
    double bx, by;  // where the begin colour is (fractions of the page)
    double ex, ey;  // where the end colour is
    int sym;
};

// Black to white: a pixel's level is its place on the ramp.
const GradientCase kGradientCases[] = {
    {1, 0.5, 0.5, 0, 0, MirrorLR | MirrorTB},   // radial centre
    {2, 0.5, 0, 0, 1, MirrorLR},                // radial top
    {3, 0.5, 1, 1, 0, MirrorLR},                // radial bottom
    {4, 0, 0.5, 1, 1, MirrorTB},                // radial left
    {5, 1, 0.5, 0, 0, MirrorTB},                // radial right
    {6, 0, 0, 1, 1, None},                      // corner top-left
    {7, 1, 0, 0, 1, None},                      // corner top-right
    {8, 0, 1, 1, 0, None},                      // corner bottom-left
    {9, 1, 1, 0, 0, None},                      // corner bottom-right
    {10, 0, 0.5, 1, 0.5, MirrorTB},             // horizontal
    {11, 0.5, 0, 0.5, 1, MirrorLR},             // vertical
    {12, 0.5, 0.5, 0.5, 0, MirrorLR | MirrorTB},  // reflected horizontal
    {13, 0.5, 0.5, 0, 0.5, MirrorLR | MirrorTB},  // reflected vertical
    {14, 0, 0, 1, 1, None},                     // diagonal forward
    {15, 1, 0, 0, 1, None},                     // diagonal back
    {16, 1, 0, 0, 0, Turn180},                  // diagonal reflected forward
    {17, 0, 0, 1, 0, Turn180},                  // diagonal reflected back
    {18, 1, 0.5, 0, 0, MirrorTB},               // arrow (its point on the right)
    {19, 0, 0.5, 1, 0, MirrorTB},               // arrow (its point on the left)
    {20, 0.5, 1, 0, 0, MirrorLR},               // arrow up
    {21, 0.5, 0, 0, 1, MirrorLR},               // arrow down
    {22, 0.5, 0.5, 0, 0, MirrorLR | MirrorTB},  // diamond
    {23, 0, 0.5, 0.5, 0, MirrorLR | MirrorTB},  // butterfly
};

int Level(const TBitmap32& page, double fx, double fy)
{
    // A fraction of 1 gives the width itself, one past the last column, hence the clamp. On a page
    // 300 wide, 0.5 reads column 150 and 1 reads column 299. Green stands for all channels because
    // the tested ramps are grey.
    const int x = std::min(page.Width() - 1, int(fx * page.Width()));
    const int y = std::min(page.Height() - 1, int(fy * page.Height()));
    return GreenComponent(page.Pixel(x, y));
}

}  // namespace

TEST(GradFull, EachGradientHasItsEndColoursAndSymmetry)
{
    constexpr int W = 300, H = 200;
    for (const GradientCase& c : kGradientCases) {
        SCOPED_TRACE(testing::Message() << "list entry " << c.index);
        TBitmap32 page(W, H);
        GradFull(page, TGradientKind::Calendar, c.index, clBlack32, clWhite32);
        ASSERT_EQ(page.Width(), W);
        // The ends may be 12 levels off pure black and white, as a sampled pixel need not lie
        // exactly on the end of the ramp.
        EXPECT_LE(Level(page, c.bx, c.by), 12);
        EXPECT_GE(Level(page, c.ex, c.ey), 243);
        EXPECT_EQ(AlphaComponent(page.Pixel(W / 3, H / 3)), 255);
        // Sampling each seventh pixel gives 43 by 29 points, enough to catch a lopsided gradient
        // without reading the whole page.
        for (int y = 0; y < H; y += 7)
            for (int x = 0; x < W; x += 7) {
                const int v = GreenComponent(page.Pixel(x, y));
                if (c.sym & MirrorLR) {
                    // Column x pairs with W - 1 - x, so 0 goes with 299. Four levels are allowed
                    // for rounding on the two sides.
                    ASSERT_NEAR(v, GreenComponent(page.Pixel(W - 1 - x, y)), 4) << x << "," << y;
                }
                if (c.sym & MirrorTB) {
                    ASSERT_NEAR(v, GreenComponent(page.Pixel(x, H - 1 - y)), 4) << x << "," << y;
                }
                if (c.sym & Turn180) {
                    ASSERT_NEAR(v, GreenComponent(page.Pixel(W - 1 - x, H - 1 - y)), 4) << x << "," << y;
                }
            }
    }
}

TEST(GradFull, CompositionFirstEntryIsTheReflectedDiagonal)
{
    TBitmap32 page(120, 80);
    GradFull(page, TGradientKind::Composition3D, 0, Color32(255, 0, 0), Color32(0, 0, 255));
    // The begin colour sits in the top-left corner and the end colour in both neighbouring
    // corners. A plain diagonal would have it in one far corner instead.
    EXPECT_EQ(page.Pixel(0, 0), Color32(255, 0, 0));
    EXPECT_GE(BlueComponent(page.Pixel(119, 0)), 245);
    EXPECT_GE(BlueComponent(page.Pixel(0, 79)), 245);
}

// ---- stretching and cutting ---------------------------------------------------------

TEST(FitBackground, StretchRuleAndCoverSize)
{
    // The stretch rule compares width / height of page and background: a small difference is
    // stretched away, a large one is cut unless stretching was asked for. The cover size takes the
    // larger of the two scales: 300 / 400 beats 200 / 300, so 400 x 300 becomes 300 x 225. It does
    // not depend on the request to stretch.
    struct Case {
        int pw, ph, bw, bh;
        bool asked;
        bool stretches;
        QSize cover;
    } cases[] = {
        {300, 200, 400, 300, false, true, QSize(300, 225)},   // 4:3 on 3:2: 0.17 apart
        {320, 180, 400, 300, false, false, QSize(320, 240)},  // 4:3 on 16:9: 0.44 apart
        {300, 400, 400, 300, false, false, QSize(533, 400)},  // 4:3 on 3:4
        {200, 300, 300, 200, false, false, QSize(450, 300)},  // 3:2 on 2:3
        {200, 300, 300, 200, true, true, QSize(450, 300)},    // asked to stretch
        {100, 100, 100, 100, false, true, QSize(100, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pw << "x" << c.ph << " <- " << c.bw << "x" << c.bh);
        EXPECT_EQ(BackgroundStretches(c.asked, c.pw, c.ph, c.bw, c.bh), c.stretches);
        EXPECT_EQ(CoverSize(c.pw, c.ph, c.bw, c.bh), c.cover);
    }
}

TEST(FitBackground, ThreeTwoBackgroundOnTwoThreePageKeepsItsMiddle)
{
    const TBitmap32 back = Ramp(300, 200);
    TBitmap32 page = Solid(200, 300, clBlack32);
    // The scale is 300 / 200 = 1.5, and (450 - 200) / 2 = 125 columns go on each side; 125 / 1.5
    // is source column 83. Its red level is 83 * 255 / 299 = 70.
    FitBackground(back, page, {false, 255});
    // Scaled to 450 x 300, columns 125..324 kept: source columns 83..216.
    EXPECT_NEAR(Red(page, 0, 150), 83 * 255 / 299, 3);
    EXPECT_NEAR(Red(page, 199, 150), 216 * 255 / 299, 3);
    EXPECT_NEAR(Red(page, 0, 150) + Red(page, 199, 150), 255, 3);  // the middle, centred
    EXPECT_LE(Green(page, 100, 0), 2);                             // full height kept
    EXPECT_GE(Green(page, 100, 299), 253);
}

TEST(FitBackground, CutsTopAndBottomOnAWiderPage)
{
    const TBitmap32 back = Ramp(400, 300);
    TBitmap32 page = Solid(320, 180, clBlack32);
    // Here the width decides: 320 / 400 = 0.8 makes the picture 240 high, and (240 - 180) / 2 = 30
    // rows go at top and bottom. Row 30 / 0.8 is 37.5 in the source, a green level near 32.
    FitBackground(back, page, {false, 255});
    // 320 x 240, rows 30..209 kept: source rows 37.5..261.
    EXPECT_LE(Red(page, 0, 90), 2);
    EXPECT_GE(Red(page, 319, 90), 253);
    EXPECT_NEAR(Green(page, 160, 0), 38 * 255 / 299, 3);
    // The ramp is symmetric about its middle, so equal cuts at both ends make the two levels add
    // up to 255.
    EXPECT_NEAR(Green(page, 160, 0) + Green(page, 160, 179), 255, 3);
    // Every pixel of the page comes from the picture, the last row and column too.
    EXPECT_EQ(BlueComponent(page.Pixel(319, 179)), 60);
}

TEST(FitBackground, RatioWithinSlackStretchesEvenWhenCutting)
{
    const TBitmap32 back = Ramp(400, 300);
    TBitmap32 page = Solid(300, 200, clBlack32);
    FitBackground(back, page, {false, 255});
    EXPECT_LE(Red(page, 0, 100), 2);
    EXPECT_GE(Red(page, 299, 100), 253);
    // This tells stretching from cutting. A cut would drop 12 of 225 rows at the top, so the first
    // row would show source row 16 with a green level near 14, well above 2.
    EXPECT_LE(Green(page, 150, 0), 2);
    EXPECT_GE(Green(page, 150, 199), 253);
}

TEST(FitBackground, ExtremeProportionsScaleOnlyThePartOnThePage)
{
    // Covering 300 x 200 with a 3000 x 2 strip would take a 300000 x 200 copy.
    const TBitmap32 strip = Ramp(3000, 2);
    TBitmap32 page = Solid(300, 200, clBlack32);
    // The scale is 200 / 2 = 100, so the page's 300 columns show just three source columns around
    // the middle, where red is about 127.
    FitBackground(strip, page, {false, 255});
    // The middle 0.2 % of the strip: every column near the ramp's middle.
    for (int x : {0, 150, 299})
        EXPECT_NEAR(Red(page, x, 100), 127, 2) << x;
    EXPECT_EQ(BlueComponent(page.Pixel(299, 199)), 60);
    // A tall one the same way.
    const TBitmap32 pole = Ramp(2, 3000);
    // Painted over the strip's result, whose green ran from dark at the top to bright at the
    // bottom, so 127 at both ends shows that the page was repainted. At a scale of 150 the 200
    // page rows cover little more than one source row.
    FitBackground(pole, page, {false, 255});
    EXPECT_NEAR(Green(page, 150, 0), 127, 2);
    EXPECT_NEAR(Green(page, 150, 199), 127, 2);
}

// ---- looks -----------------------------------------------------------------------

class BackgroundFiles : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so each has its own folder, removed
    // with the fixture, and the same file names can be reused.
    QTemporaryDir dir;
    const TColor32 kColour = Color32(0, 100, 200);
};

TEST_F(BackgroundFiles, PaleIsEightyEightOverWhiteAndOpaque)
{
    TCatalogueBackground bg;
    bg.FileName = SavePicture(dir, "b.png", Solid(40, 30, kColour));
    bg.Pale = true;
    TBitmap32 page = Solid(40, 30, clTransparent32);  // even a see-through page
    QString error;
    ASSERT_TRUE(PaintCatalogueBackground(page, bg, &error)) << error.toStdString();
    const TColor32 expected = BlendOver(kColour, clWhite32, kPaleAlpha);
    // The fixed numbers pin the strength itself, which the line above takes from the constant. The
    // colour counts 88 parts of 255 over white: red 0 gives 255 - 88 = 167, and green 100 gives
    // 255 - 155 * 88 / 255, rounded to 202.
    EXPECT_EQ(expected, Color32(167, 202, 236));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(page.Pixel(x, y), expected);
}

TEST_F(BackgroundFiles, TextureWinsOverPaleAtEightyFive)
{
    TBitmap32 paper = Ramp(16, 16, 250);
    TCatalogueBackground bg;
    bg.FileName = SavePicture(dir, "b.png", Solid(40, 30, kColour));
    bg.TextureFile = SavePicture(dir, "paper.png", paper);
    // Both looks are switched on. The expected pixels blend over the paper at the texture's
    // strength, with no pale step before or after.
    bg.Pale = true;
    bg.Texture = true;
    TBitmap32 page = Solid(40, 30, clBlack32);
    ASSERT_TRUE(PaintCatalogueBackground(page, bg, nullptr));
    // Rows 15 and 16 lie on both sides of a seam between tiles, and columns 17 and 39 fall in
    // later copies, so an offset in the tiling would show.
    for (int y : {0, 15, 16, 29})
        for (int x : {0, 17, 39})
            EXPECT_EQ(page.Pixel(x, y), BlendOver(kColour, paper.Pixel(x % 16, y % 16), kTextureAlpha)) << x << "," << y;
}

TEST_F(BackgroundFiles, PlainBackgroundReplacesThePage)
{
    TCatalogueBackground bg;
    bg.FileName = SavePicture(dir, "b.png", Solid(40, 30, kColour));
    // The page is twice the file's size, so the far corner shows that the picture was scaled up to
    // cover it. With neither look set, the colour arrives unblended.
    TBitmap32 page = Solid(80, 60, clWhite32);
    ASSERT_TRUE(PaintCatalogueBackground(page, bg, nullptr));
    EXPECT_EQ(page.Pixel(0, 0), kColour);
    EXPECT_EQ(page.Pixel(79, 59), kColour);
}

TEST_F(BackgroundFiles, UnreadableFilesLeaveThePageAsItWas)
{
    // The name promises a picture but the content cannot be decoded, so the failure comes from
    // reading, not from a missing file.
    QFile bad(dir.filePath("bad.jpg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture at all");
    bad.close();
    QDir(dir.path()).mkpath("folder.jpg");
    const QString good = SavePicture(dir, "b.png", Solid(40, 30, kColour));

    // The last field is the path the message has to name. In the fourth case the background itself
    // loads and only the texture fails, so the page must not be touched before both files are
    // read.
    struct Case {
        QString file, texture;
        bool pale, textured;
        QString named;
    } cases[] = {
        {dir.filePath("missing.jpg"), {}, true, false, dir.filePath("missing.jpg")},
        {dir.filePath("bad.jpg"), {}, true, false, dir.filePath("bad.jpg")},
        {dir.filePath("folder.jpg"), {}, false, false, dir.filePath("folder.jpg")},
        {good, dir.filePath("bad.jpg"), true, true, dir.filePath("bad.jpg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.toStdString());
        const TBitmap32 before = Ramp(50, 40);
        TBitmap32 page = before;
        TCatalogueBackground bg;
        bg.FileName = c.file;
        bg.TextureFile = c.texture;
        bg.Pale = c.pale;
        bg.Texture = c.textured;
        QString error;
        EXPECT_FALSE(PaintCatalogueBackground(page, bg, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Невозможно открыть файл.")));
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(c.named)));
        EXPECT_EQ(page, before);

        // The same unreadable file through the simpler entry point, on a new copy of the page.
        TBitmap32 page2 = before;
        EXPECT_FALSE(BackFromFile(page2, c.named, false, true, &error));
        EXPECT_EQ(page2, before);
    }
}

TEST_F(BackgroundFiles, BackFromFileMatteAndStretch)
{
    const QString file = SavePicture(dir, "b.png", Ramp(300, 200));
    TBitmap32 page = Solid(200, 300, clTransparent32);
    ASSERT_TRUE(BackFromFile(page, file, true, true, nullptr));
    // Stretched: the picture's left and right columns at the page's edges,
    // pale over white, opaque.
    EXPECT_EQ(page.Pixel(0, 0), BlendOver(Color32(0, 0, 60), clWhite32, kPaleAlpha));
    EXPECT_EQ(page.Pixel(199, 299), BlendOver(Color32(255, 255, 60), clWhite32, kPaleAlpha));

    TBitmap32 cut = Solid(200, 300, clBlack32);
    ASSERT_TRUE(BackFromFile(cut, file, false, false, nullptr));
    // Neither pale nor stretched: the first column shows source column 83 at its own level of
    // about 70. Stretching would give 0 there, and the pale look would lift it to about 191.
    EXPECT_NEAR(Red(cut, 0, 150), 83 * 255 / 299, 3);
}

TEST_F(BackgroundFiles, SetBitBackPicksTheChosenBackground)
{
    const TBitmap32 white = Solid(30, 20, clWhite32);
    TBitmap32 page = white;
    // A choice left at its defaults succeeds and paints nothing. The steps below reuse the same
    // page, each painting over the one before.
    TBackgroundChoice choice;
    ASSERT_TRUE(SetBitBack(page, choice, nullptr));
    EXPECT_EQ(page, white);

    choice.Kind = TBackgroundKind::Solid;
    // The alpha of 0 is dropped: the page comes out opaque.
    choice.Color = Color32(1, 2, 3, 0);
    ASSERT_TRUE(SetBitBack(page, choice, nullptr));
    EXPECT_EQ(page.Pixel(29, 19), Color32(1, 2, 3));

    choice.Kind = TBackgroundKind::Gradient;
    // Entry 10 runs from left to right, so the two ends are read on one row.
    choice.GradientIndex = 10;
    choice.GradientBegin = clBlack32;
    choice.GradientEnd = clWhite32;
    ASSERT_TRUE(SetBitBack(page, choice, nullptr));
    EXPECT_LE(RedComponent(page.Pixel(0, 10)), 12);
    EXPECT_GE(RedComponent(page.Pixel(29, 10)), 243);

    choice.Kind = TBackgroundKind::File;
    choice.FileName = SavePicture(dir, "b.png", Solid(30, 20, kColour));
    ASSERT_TRUE(SetBitBack(page, choice, nullptr));
    EXPECT_EQ(page.Pixel(5, 5), kColour);

    // FileName still holds the earlier picture, so the new colour shows that Kind decides which
    // field is used.
    choice.Kind = TBackgroundKind::Catalogue;
    choice.Catalogue.FileName = SavePicture(dir, "c.png", Solid(30, 20, Color32(9, 9, 9)));
    ASSERT_TRUE(SetBitBack(page, choice, nullptr));
    EXPECT_EQ(page.Pixel(5, 5), Color32(9, 9, 9));
    EXPECT_EQ(page.Width(), 30);
}

TEST_F(BackgroundFiles, ListsReadablePicturesWithoutCameraRaw)
{
    // The files are left empty, so the listing has to go by extension, whatever its letter case,
    // without opening them. The two camera raw files and the text file are left out.
    for (const char* name : {"b.png", "a.JPG", "c.nef", "d.cr2", "e.txt"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A folder with a picture's extension must not be listed.
    QDir(dir.path()).mkpath("sub.jpg");
    const QStringList files = ListBackgroundPictures(dir.path());
    ASSERT_EQ(files.size(), 2);
    // The order is by name, not by creation: b.png was made first but comes second.
    EXPECT_TRUE(files[0].endsWith("/a.JPG"));
    EXPECT_TRUE(files[1].endsWith("/b.png"));
    EXPECT_TRUE(ListBackgroundPictures(dir.filePath("none")).isEmpty());
}
