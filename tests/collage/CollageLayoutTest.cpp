// The automatic collage layout: the square grid, the crop to the cell's
// proportion, the shape, the random shift and tilt, the turn of a layer, and
// the window's advice, presets and sheet sizes.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

#include "compositions/collage/CollageOps.h"

#include "CollageTestPhotos.h"

namespace {

using collagetest::Near;
using collagetest::PhotoColor;

// Always answers the same draw (clamped into 0..n-1).
class TFixedRandom : public TCollageRandom {
public:
    explicit TFixedRandom(int value) : m_value(value) {}
    // std::clamp needs a low bound no greater than the high one, so an empty range is answered
    // before reaching it.
    int Random(int n) override { return n <= 0 ? 0 : std::clamp(m_value, 0, n - 1); }

private:
    int m_value;
};

// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
// Using std::round here could put an expected value one pixel off.
int RoundI(double v) { return int(std::nearbyint(v)); }

// ---- Grid ---------------------------------------------------------------------------------

struct GridCase {
    int photos;
    int n;
    // May be less than n: five photos need a 3 x 3 grid but reach just its second row.
    int rowsUsed;
};

class CollageGridFill : public ::testing::TestWithParam<GridCase> {};

// For five photos n = 3, cw = 512, ch = round(378.67) = 379 and g = round(10.24) = 10. Photo 4
// then falls in row 1, column 1, with Left = 512 + 32 + 10 = 554 and Right = 512 + 32 + 512 - 10 =
// 1046.
TEST_P(CollageGridFill, PhotosTakeTheCellsInRowOrder)
{
    const GridCase c = GetParam();
    QTemporaryDir dir;
    const QStringList files = collagetest::WritePhotos(dir, c.photos);
    TCollageSettings s;
    TFixedRandom random(0);
    // An empty shape bitmap means no mask: the photos keep their full rectangles.
    const TCollageResult r = FullAutoCollage(1600, 1200, files, s, TBitmap32(), random);
    ASSERT_EQ(int(r.Layers.size()), c.photos);
    EXPECT_TRUE(r.Failed.isEmpty());

    const TCollageGrid g = CollageGrid(1600, 1200, c.photos, s);
    EXPECT_EQ(g.n, c.n);
    // The margin is 0.02 of the width, 32, and comes off both sides of both axes: 1600 - 64 = 1536
    // and 1200 - 64 = 1136.
    EXPECT_EQ(g.m, 32);
    EXPECT_EQ(g.cw, RoundI(1536.0 / c.n));
    EXPECT_EQ(g.ch, RoundI(1136.0 / c.n));
    // The inset is taken from the cell's width and used for the height as well.
    EXPECT_EQ(g.g, RoundI(0.02 * g.cw));
    int lastRow = 0;
    for (int i = 0; i < c.photos; ++i) {
        const TCollageLayer& l = r.Layers[size_t(i)];
        const int row = i / c.n, col = i % c.n;
        lastRow = std::max(lastRow, row);
        EXPECT_EQ(l.Location.Left, col * g.cw + g.m + g.g) << i;
        EXPECT_EQ(l.Location.Top, row * g.ch + g.m + g.g) << i;
        EXPECT_EQ(l.Location.Right, col * g.cw + g.m + g.cw - g.g) << i;
        EXPECT_EQ(l.Location.Bottom, row * g.ch + g.m + g.ch - g.g) << i;
        // Shown one to one, in the photo's own colour.
        EXPECT_EQ(l.Bitmap.Width(), int(l.Location.Width()));
        EXPECT_EQ(l.Bitmap.Height(), int(l.Location.Height()));
        EXPECT_TRUE(Near(l.Bitmap.Pixel(l.Bitmap.Width() / 2, l.Bitmap.Height() / 2), PhotoColor(i)));
    }
    EXPECT_EQ(lastRow + 1, c.rowsUsed);
}

// The side n is the smallest whose square holds the photos. Five is the case that is no square: it
// takes n = 3 and leaves four cells empty.
INSTANTIATE_TEST_SUITE_P(Counts, CollageGridFill,
                         ::testing::Values(GridCase{4, 2, 2}, GridCase{9, 3, 3}, GridCase{16, 4, 4},
                                           GridCase{5, 3, 2}));

TEST(CollageGrid, OnePhotoFillsTheInnerAreaLessTheInset)
{
    QTemporaryDir dir;
    const QStringList files = collagetest::WritePhotos(dir, 1, 300, 220);
    TFixedRandom random(0);
    const TCollageResult r = FullAutoCollage(1600, 1200, files, TCollageSettings(), TBitmap32(), random);
    ASSERT_EQ(r.Layers.size(), 1u);
    // m = 32, cw = 1536, ch = 1136, g = round(30.72) = 31.
    EXPECT_EQ(r.Layers[0].Location.Left, 63);
    // The inset comes off each side of the cell: 32 + 31 = 63 at the left and top, 32 + 1536 - 31
    // = 1537 at the right, 32 + 1136 - 31 = 1137 at the bottom.
    EXPECT_EQ(r.Layers[0].Location.Top, 63);
    EXPECT_EQ(r.Layers[0].Location.Right, 1537);
    EXPECT_EQ(r.Layers[0].Location.Bottom, 1137);
}

TEST(CollageGrid, MarginGrowsWithTheRandomAmplitudes)
{
    TCollageSettings s;
    s.CanvasPole = 20;
    s.RandPos = true;
    s.PosAmp = 25;
    s.RandAngle = true;
    s.AngleAmp = 25;
    // k = 0.02 + 0.025 + 0.0125; taken from the width only.
    EXPECT_EQ(CollageGrid(3508, 2480, 9, s).m, RoundI(3508 * 0.0575));
    // A very wide sheet still gets a square grid, two by two for two photos. With no photos n is
    // 0, so code that divides by n has to check for it.
    EXPECT_EQ(CollageGrid(1000, 100, 2, TCollageSettings()).n, 2);
    EXPECT_EQ(CollageGrid(1000, 100, 0, TCollageSettings()).n, 0);
}

// ---- Crop --------------------------------------------------------------------------------------

struct CropCase {
    // The photo's size, then the cell's; of the cell just the proportion matters.
    int w, h, cw, ch;
    int newW, newH;
};

class CollageCrop : public ::testing::TestWithParam<CropCase> {};

// The rule compares width / height of photo and cell by plain difference, so it is not symmetric:
// 121 x 100 in a square cell differs by 0.21 and is cut, while 100 x 121 differs by 0.17 and is
// left to be stretched. A cut shortens one side and keeps the other: 100 x 100 for a 3 : 1 cell
// becomes 100 x 33.
TEST_P(CollageCrop, OnlyADifferenceAboveOneFifthIsCut)
{
    const CropCase c = GetParam();
    EXPECT_EQ(CollageCropSize(c.w, c.h, c.cw, c.ch), QSize(c.newW, c.newH));
}

INSTANTIATE_TEST_SUITE_P(Ratios, CollageCrop,
                         ::testing::Values(CropCase{120, 100, 100, 100, 120, 100},   // 0.20: stretched
                                           CropCase{121, 100, 100, 100, 100, 100},   // 0.21: cut
                                           CropCase{100, 121, 100, 100, 100, 121},   // 0.17: stretched
                                           CropCase{100, 130, 100, 100, 100, 100},   // 0.23: cut
                                           CropCase{300, 100, 200, 100, 200, 100},   // wider than the cell
                                           CropCase{100, 100, 300, 100, 100, 33}));  // taller than the cell

TEST(CollageCrop, TheMiddleIsKept)
{
    // The red value of a column is its index times 20, so a pixel tells which column it came from.
    TBitmap32 photo(10, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            photo.SetPixel(x, y, Color32(uint8_t(x * 20), 0, 0));
    CropToCell(photo, 50, 50);
    ASSERT_EQ(photo.Width(), 4);
    ASSERT_EQ(photo.Height(), 4);
    EXPECT_EQ(RedComponent(photo.Pixel(0, 0)), 60);  // left = round(6 / 2) = 3
    // Column 3 of the cut photo was column 3 + 3 = 6 before, and 6 * 20 = 120.
    EXPECT_EQ(RedComponent(photo.Pixel(3, 3)), 120);
}

// ---- Shape ---------------------------------------------------------------------------------------

TEST(CollageShape, TheMaskShapesEveryPhoto)
{
    QTemporaryDir dir;
    const QStringList files = collagetest::WritePhotos(dir, 4);
    // White keeps the photo and black hides it. The mask is 80 x 60 while a placed photo is 368 x
    // 268 here, so it has to be stretched to fit.
    QImage oval(80, 60, QImage::Format_RGB32);
    oval.fill(Qt::black);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&oval);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(0, 0, 80, 60));
    }
    TBitmap32 shape;
    shape.FromQImage(oval);
    TFixedRandom random(0);
    const TCollageResult r = FullAutoCollage(800, 600, files, TCollageSettings(), shape, random);
    ASSERT_EQ(r.Layers.size(), 4u);
    for (const TCollageLayer& l : r.Layers) {
        // Opposite corners of the box lie outside the oval and its middle lies inside, which also
        // shows that the mask reaches across the whole photo.
        EXPECT_EQ(AlphaComponent(l.Bitmap.Pixel(0, 0)), 0);
        EXPECT_EQ(AlphaComponent(l.Bitmap.Pixel(l.Bitmap.Width() - 1, l.Bitmap.Height() - 1)), 0);
        EXPECT_EQ(AlphaComponent(l.Bitmap.Pixel(l.Bitmap.Width() / 2, l.Bitmap.Height() / 2)), 255);
    }
}

// ---- Random shift and tilt --------------------------------------------------------------------------

TEST(CollageRandom, TheShiftMovesBothAxesAlike)
{
    QTemporaryDir dir;
    const QStringList files = collagetest::WritePhotos(dir, 4);
    TCollageSettings s;
    s.RandPos = true;
    s.PosAmp = 10;
    TFixedRandom random(3);
    const TCollageResult r = FullAutoCollage(1000, 1000, files, s, TBitmap32(), random);
    const TCollageGrid g = CollageGrid(1000, 1000, 4, s);
    // The amplitude widens the margin to round(1000 * 0.03) = 30, so cw = 470 and a = 47. The draw
    // is taken off the amplitude: a draw of 3 shifts by 44, a draw of 0 by the full 47.
    const int a = RoundI(0.1 * g.cw);
    ASSERT_EQ(r.Layers.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The unshifted cell comes from the same grid, so the wider margin cancels out and the
        // difference is the shift alone.
        const TCollageRect plain = CollageCellLocation(g, i, 0);
        EXPECT_EQ(r.Layers[size_t(i)].Location.Left - plain.Left, a - 3);
        EXPECT_EQ(r.Layers[size_t(i)].Location.Top - plain.Top, a - 3);
    }
}

TEST(CollageRandom, TiltsLieWithinTheAmplitude)
{
    // The fixed seed repeats the same draws in each run, so the check that both ends are reached
    // cannot fail by chance.
    TTwisterRandom random(7);
    int lo = 1000, hi = -1000;
    for (int i = 0; i < 5000; ++i) {
        const int a = CollageTilt(25, random);
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    // The range is lopsided: 25 less a draw from 0..49 gives 25 at one end and -24 at the other.
    EXPECT_EQ(lo, -24);
    EXPECT_EQ(hi, 25);
    // An empty range answers 0 instead of dividing by it.
    EXPECT_EQ(TTwisterRandom(1).Random(0), 0);
}

TEST(CollageRandom, TheFirstPhotoIsNeverTilted)
{
    QTemporaryDir dir;
    const QStringList files = collagetest::WritePhotos(dir, 4);
    TCollageSettings s;
    s.RandAngle = true;
    s.AngleAmp = 20;
    TFixedRandom random(0);  // every tilt is +20 degrees
    const TCollageResult r = FullAutoCollage(1000, 1000, files, s, TBitmap32(), random);
    ASSERT_EQ(r.Layers.size(), 4u);
    const TCollageGrid g = CollageGrid(1000, 1000, 4, s);
    const TCollageLayer& first = r.Layers[0];
    // The first photo keeps the plain size of its cell less the insets: 470 - 2 * 9 = 452.
    EXPECT_EQ(first.Bitmap.Width(), g.cw - 2 * g.g);
    EXPECT_EQ(AlphaComponent(first.Bitmap.Pixel(0, 0)), 255);
    for (size_t i = 1; i < 4; ++i) {
        const TCollageLayer& l = r.Layers[i];
        const TCollageRect cell = CollageCellLocation(g, int(i), 0);
        // A tilted layer grows to the box around the turned photo, here about 452 * (cos 20 + sin
        // 20) = 579 pixels wide, with transparent corners.
        EXPECT_GT(l.Bitmap.Width(), int(cell.Width())) << i;
        EXPECT_EQ(AlphaComponent(l.Bitmap.Pixel(0, 0)), 0) << i;
        // The box has to grow evenly on all sides, or the tilt would also move the photo out of
        // its cell.
        EXPECT_NEAR((l.Location.Left + l.Location.Right) / 2, (cell.Left + cell.Right) / 2, 0.01) << i;
        EXPECT_NEAR((l.Location.Top + l.Location.Bottom) / 2, (cell.Top + cell.Bottom) / 2, 0.01) << i;
    }
}

// ---- Turning a layer ---------------------------------------------------------------------------------------

TCollageLayer HalfAndHalf(int w, int h, double left, double top)
{
    TCollageLayer l;
    l.Bitmap.SetSize(w, h);
    // Red on the left and blue on the right show which way the layer was turned.
    l.Bitmap.FillRect(0, 0, w / 2, h, Color32(255, 0, 0));
    l.Bitmap.FillRect(w / 2, 0, w, h, Color32(0, 0, 255));
    l.Bitmap.SetDrawMode(TDrawMode::dmBlend);
    l.Location = {left, top, left + w, top + h};
    return l;
}

TEST(CollageTurn, ANinetyDegreeTurnSwapsTheSidesAndKeepsTheCentre)
{
    // The layer covers 100..140 by 100..120, so its centre is (120, 110). After the turn it must
    // cover 110..130 by 90..130.
    TCollageLayer l = HalfAndHalf(40, 20, 100, 100);
    FreeRotateLayer(l, 90);
    ASSERT_EQ(l.Bitmap.Width(), 20);
    ASSERT_EQ(l.Bitmap.Height(), 40);
    EXPECT_NEAR(l.Location.Width(), 20, 1e-6);
    EXPECT_NEAR(l.Location.Height(), 40, 1e-6);
    EXPECT_NEAR((l.Location.Left + l.Location.Right) / 2, 120, 1e-6);
    EXPECT_NEAR((l.Location.Top + l.Location.Bottom) / 2, 110, 1e-6);
    // Counter-clockwise: the right half ends on top.
    EXPECT_TRUE(Near(l.Bitmap.Pixel(10, 8), QColor(0, 0, 255), 2));
    EXPECT_TRUE(Near(l.Bitmap.Pixel(10, 32), QColor(255, 0, 0), 2));
    EXPECT_EQ(AlphaComponent(l.Bitmap.Pixel(10, 20)), 255);
    // The turned edge fades over two pixels.
    EXPECT_EQ(AlphaComponent(l.Bitmap.Pixel(0, 20)), 0);
    EXPECT_EQ(AlphaComponent(l.Bitmap.Pixel(10, 0)), 0);
}

TEST(CollageTurn, ALandscapeLayerKeepsItsCentreAtAnyAngle)
{
    for (double angle : {17.0, -30.0, 45.0, 120.0}) {
        TCollageLayer l = HalfAndHalf(200, 100, 50, 300);
        FreeRotateLayer(l, angle);
        const double rad = angle * 3.14159265358979 / 180;
        // The box around a turned rectangle adds up the reach of both sides. The absolute values
        // matter past 90 degrees: at 120 the cosine is -0.5, and w = 100 + 86.6 gives 187, h =
        // 173.2 + 50 gives 223.
        const double w = std::fabs(std::cos(rad) * 200) + std::fabs(std::sin(rad) * 100);
        const double h = std::fabs(std::sin(rad) * 200) + std::fabs(std::cos(rad) * 100);
        EXPECT_EQ(l.Bitmap.Width(), RoundI(w)) << angle;
        EXPECT_EQ(l.Bitmap.Height(), RoundI(h)) << angle;
        // The centre is 50 + 200 / 2 = 150 and 300 + 100 / 2 = 350. The location is kept in
        // fractions, so the rounded bitmap size must not shift it.
        EXPECT_NEAR((l.Location.Left + l.Location.Right) / 2, 150, 1e-6) << angle;
        EXPECT_NEAR((l.Location.Top + l.Location.Bottom) / 2, 350, 1e-6) << angle;
        // The box's corners lie outside the turned photo; its middle inside.
        EXPECT_EQ(AlphaComponent(l.Bitmap.Pixel(0, 0)), 0) << angle;
        EXPECT_EQ(AlphaComponent(l.Bitmap.Pixel(l.Bitmap.Width() / 2, l.Bitmap.Height() / 2)), 255) << angle;
    }
}

// ---- Unreadable photos ------------------------------------------------------------------------------------------

TEST(CollageFailures, AnUnreadablePhotoIsNamedAndTheOthersCloseUp)
{
    QTemporaryDir dir;
    QStringList files = collagetest::WritePhotos(dir, 3);
    const QString bad = collagetest::WriteDamaged(dir, QStringLiteral("bad.jpg"), "not a picture at all");
    // The insertions give p00, bad.jpg, missing.png, the folder, p01, p02: three ways to fail in a
    // row between good photos.
    files.insert(1, bad);
    files.insert(2, dir.filePath(QStringLiteral("missing.png")));
    files.insert(3, dir.path());  // a folder named like a photo is no photo either
    TFixedRandom random(0);
    const TCollageResult r = FullAutoCollage(1000, 1000, files, TCollageSettings(), TBitmap32(), random);
    // The failures are reported with their full paths, in the order they were listed.
    EXPECT_EQ(r.Failed, QStringList({bad, dir.filePath(QStringLiteral("missing.png")), dir.path()}));
    ASSERT_EQ(r.Layers.size(), 3u);
    // The grid is sized for the three photos read (2 x 2), not the six listed (3 x 3).
    const TCollageGrid g = CollageGrid(1000, 1000, 3, TCollageSettings());
    ASSERT_EQ(g.n, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.Layers[size_t(i)].Location.Left, CollageCellLocation(g, i, 0).Left);
        // The bitmaps have to close up along with the places: cell 1 shows p01, although that file
        // was fifth in the list.
        EXPECT_TRUE(Near(r.Layers[size_t(i)].Bitmap.Pixel(5, 5), PhotoColor(i)));
    }
}

TEST(CollageFailures, FlattenPaintsTheLayersInOrderAndClipsThem)
{
    TBitmap32 sheet(100, 100);
    sheet.Clear(clWhite32);
    std::vector<TCollageLayer> layers(2);
    layers[0].Bitmap.SetSize(60, 60);
    layers[0].Bitmap.Clear(Color32(255, 0, 0));
    layers[0].Bitmap.SetDrawMode(TDrawMode::dmBlend);
    // Ten rows and columns hang over the top left edge and are clipped. The right and bottom
    // bounds are exclusive, so the last painted pixel is 49.
    layers[0].Location = {-10, -10, 50, 50};
    layers[1].Bitmap.SetSize(30, 30);
    layers[1].Bitmap.Clear(Color32(0, 0, 255, 0));  // transparent: nothing shows
    layers[1].Bitmap.FillRect(10, 10, 30, 30, Color32(0, 0, 255));
    layers[1].Bitmap.SetDrawMode(TDrawMode::dmBlend);
    // The blue part starts 10 pixels into the layer, at 90 on the sheet. Point 85 is therefore
    // under the layer's transparent border and point 95 under the blue; the rest is clipped at
    // 100.
    layers[1].Location = {80, 80, 110, 110};
    FlattenCollage(sheet, layers);
    EXPECT_EQ(sheet.Pixel(0, 0), Color32(255, 0, 0));
    EXPECT_EQ(sheet.Pixel(49, 49), Color32(255, 0, 0));
    EXPECT_EQ(sheet.Pixel(50, 50), clWhite32);
    EXPECT_EQ(sheet.Pixel(85, 85), clWhite32);
    EXPECT_EQ(sheet.Pixel(95, 95), Color32(0, 0, 255));
}

// ---- Settings, advice and sheets --------------------------------------------------------------------------------

TEST(CollageSettings, PresetsSetTheirValuesAndKeepTheRest)
{
    struct Row {
        int canvas, photo;
        bool randPos;
        int posAmp;
        bool randAngle;
        int angleAmp;
    };
    // 33 and 44 are the values set before the call: where they reappear, the preset left that
    // amplitude alone. A preset writes an amplitude when it switches the matching effect on, but
    // it sets both flags either way.
    const Row expected[kCollagePresetCount] = {
        {20, 20, false, 33, false, 44}, {30, 80, false, 33, false, 44}, {5, 5, false, 33, false, 44},
        {20, 20, true, 25, false, 44},  {20, 20, true, 25, true, 25},  {1, 20, true, 45, true, 50},
    };
    for (int i = 0; i < kCollagePresetCount; ++i) {
        TCollageSettings s;
        s.PosAmp = 33;
        s.AngleAmp = 44;
        // Starts as true so that the presets without a tilt must be seen to clear it.
        s.RandAngle = true;
        ApplyCollagePreset(i, s);
        const Row& e = expected[i];
        EXPECT_EQ(s.CanvasPole, e.canvas) << i;
        EXPECT_EQ(s.PhotoPole, e.photo) << i;
        EXPECT_EQ(s.RandPos, e.randPos) << i;
        EXPECT_EQ(s.PosAmp, e.posAmp) << i;
        EXPECT_EQ(s.RandAngle, e.randAngle) << i;
        EXPECT_EQ(s.AngleAmp, e.angleAmp) << i;
    }
    // The space before the closing quote is part of the caption.
    EXPECT_EQ(CollagePresetCaption(5), QStringLiteral("Коллаж \"полный хаос\" "));
    EXPECT_EQ(CollageShapeFile(3), QStringLiteral("Masks/Mask17.png"));
    // Shape 0 stands for no mask, so it has no file.
    EXPECT_TRUE(CollageShapeFile(0).isEmpty());
}

// Text that is no number, or too large for an int, falls back to the upper bound, while a number
// below the range is raised to the lower one: "abc" gives 150 but "-5" gives 1.
TEST(CollageSettings, EditTextIsClampedToItsRange)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {{"abc", 150}, {"", 150}, {"150", 150}, {"999999999999", 150}, {"149", 149},
                 {"75", 75},   {"2", 2},  {"1", 1},     {"0", 1},            {"-5", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampEditText(QString::fromLatin1(c.text), 1, 150), c.value) << c.text;
}

TEST(CollageAdvice, CountsAroundTheSquares)
{
    const QString few = QStringLiteral("Слишком мало фотографий. Добавьте ещё несколько файлов.");
    const QString optimal = QStringLiteral("Вы добавили оптимальное число фотографий. Можно создавать коллаж.");
    // The advice picks the nearer square and puts that way first, in capitals. From 5 it is 1 down
    // to 4 or 4 up to 9, so removing wins; from 7 it is 3 down or 2 up, so adding wins. Below 4
    // the answer is "too few", even for 1, which is a square itself.
    const struct {
        int n;
        QString text;
        bool bold;
    } cases[] = {
        {1, few, false},
        {3, few, false},
        {4, optimal, true},
        {5, QStringLiteral("Для законченной композиции следует УДАЛИТЬ 1 ФОТО (или добавить 4 фото)"), false},
        {6, QStringLiteral("Для законченной композиции следует УДАЛИТЬ 2 ФОТО (или добавить 3 фото)"), false},
        {7, QStringLiteral("Для законченной композиции следует ДОБАВИТЬ 2 ФОТО (или удалить 3 фото)"), false},
        {9, optimal, true},
        {16, optimal, true},
    };
    for (const auto& c : cases) {
        const TCollageAdvice a = EstCollage(c.n);
        EXPECT_EQ(a.Text, c.text) << c.n;
        EXPECT_EQ(a.Bold, c.bold) << c.n;
    }
    EXPECT_EQ(CollagePhotoCountText(0), QStringLiteral("Фото не выбраны"));
    EXPECT_EQ(CollagePhotoCountText(7), QStringLiteral("Выбрано 7 фото"));
}

// The flag asks for the upright sheet and swaps the two sides. An index on either side of the
// table gives an empty size and not the default sheet, so callers can tell that it was wrong.
TEST(CollageSheets, OrientationDecidesTheWidth)
{
    EXPECT_EQ(SheetFormatSize(kDefaultSheetFormat, false), QSize(1600, 1200));
    EXPECT_EQ(SheetFormatSize(kDefaultSheetFormat, true), QSize(1200, 1600));
    EXPECT_EQ(SheetFormatSize(0, false), QSize(3508, 2480));
    EXPECT_EQ(SheetFormatSize(13, true), QSize(480, 640));
    EXPECT_EQ(SheetFormatSize(-1, false), QSize(0, 0));
    EXPECT_EQ(SheetFormatSize(kSheetFormatCount, false), QSize(0, 0));
    EXPECT_EQ(SheetFormatCaption(8), QStringLiteral("1600 x 1200 точек"));
}

}  // namespace

// QV_COLLAGE_SHEET=<file.png> test_collage --gtest_filter=CollageReview.*
// writes a "Случайный коллаж" of nine photos with the oval shape on a
// gradient for review by eye.
#include "compositions/backgrounds/BackgroundOps.h"
#include "platform/imagesuite/BitmapConversions.h"

namespace {

TEST(CollageReview, Sheet)
{
    const QString out = qEnvironmentVariable("QV_COLLAGE_SHEET");
    // Without the variable the test is skipped, so an ordinary run writes no picture.
    if (out.isEmpty())
        GTEST_SKIP() << "QV_COLLAGE_SHEET not set";
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 9; ++i) {
        // The widths run from 400 to 720 at one height, so the first photo is merely stretched
        // into its cell while the last is wide enough to be cropped.
        QImage img(400 + 40 * i, 300, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient grad(0, 0, img.width(), img.height());
        grad.setColorAt(0, collagetest::PhotoColor(i));
        grad.setColorAt(1, Qt::white);
        p.fillRect(img.rect(), grad);
        p.setPen(Qt::black);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 60));
        p.drawText(img.rect(), Qt::AlignCenter, QString::number(i));
        // The painter must let go of the image before it is saved, and its own scope ends too late
        // for that.
        p.end();
        files << dir.filePath(QStringLiteral("r%1.png").arg(i));
        img.save(files.last());
    }
    TBitmap32 sheet(3508, 2480);
    // The gradient goes on first, because FlattenCollage blends the photos over what the sheet
    // already holds.
    GradFull(sheet, TGradientKind::Collage, 10, Color32(0, 128, 255), Color32(250, 252, 233));
    TCollageSettings s;
    ApplyCollagePreset(4, s);
    QImage oval(400, 300, QImage::Format_RGB32);
    oval.fill(Qt::black);
    {
        QPainter p(&oval);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(6, 6, 388, 288), 40, 40);
    }
    TBitmap32 shape;
    shape.FromQImage(oval);
    // A real generator gives varied shifts and tilts; the fixed seed makes the same picture each
    // time.
    TTwisterRandom random(5);
    const TCollageResult r = FullAutoCollage(sheet.Width(), sheet.Height(), files, s, shape, random);
    FlattenCollage(sheet, r.Layers);
    // The single automatic check is that the file could be written.
    EXPECT_TRUE(sheet.ToQImage().save(out));
}

}  // namespace
