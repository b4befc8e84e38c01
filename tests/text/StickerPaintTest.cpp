// The sticker backing's painting: texture tiles per text line, the
// three-part picture with its caps and stretched centre.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "platform/imagesuite/BitmapConversions.h"
#include "platform/parallel/ParallelFor.h"
#include "text/render/StickerFile.h"
#include "text/sticker/StickerPaint.h"

namespace {

// A picture whose every column has its own colour: the red channel is the
// column, so a painted pixel tells which source column it came from.
TBitmap32 ColumnPicture(int w, int h)
{
    // Red wraps at 256, so column 299 reads as 43. The fixed alpha of 200 shows whether painting
    // copies alpha or blends it.
    TBitmap32 b;
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x % 256), uint8_t(y % 256), 7, 200));
    return b;
}

TBitmap32 Blank(int w, int h)
{
    // The fill is a marker: a pixel that still holds it was not painted.
    TBitmap32 b;
    b.SetSize(w, h);
    b.Clear(0x11223344u);
    return b;
}

// The height is H / (lines x percent), rounded up: 101 / (2 x 2) = 25.25 gives 26, and 7 / (3 x
// 10) gives 1.
TEST(StickerPaint, TileHeightFollowsLinesAndPercent)
{
    struct Case {
        int H, stored, lines, tile;
    } cases[] = {
        {100, 2, 2, 25},  // two lines, two rows a line: four rows of 25
        {100, 0, 1, 100}, // percent 0 reads as 1
        {100, 15, 1, 10}, // percent 15 reads as 10
        {7, 10, 3, 1},    // never below 1
        {101, 2, 2, 26},  // raised to the next whole number
        {100, 2, 0, 50},  // no lines count as one
    };
    for (const Case& c : cases) {
        // Going through the creator's setter and getter tests the limits on the percent together
        // with the height.
        TStickerCreator sticker;
        sticker.SetTexturePercent(c.stored);
        EXPECT_EQ(TextureTileHeight(c.H, sticker.TexturePercent(), c.lines), c.tile)
            << c.H << " " << c.stored << " " << c.lines;
    }
}

TEST(StickerPaint, TextureRepeatsAcrossAndDown)
{
    TBitmap32 texture = ColumnPicture(20, 10);
    TBitmap32 dest = Blank(100, 100);
    TStickerPaintParams p;
    p.TexturePercent = 2;
    p.TextLines = 2;
    PaintTexture(dest, texture, p);
    // Tiles of 25 rows and 50 columns (aspect 2:1 kept), repeated.
    for (int y : {0, 24, 25, 60, 99})
        for (int x : {0, 49, 50, 99}) {
            // The samples sit on both sides of the seams at row 25 and column 50; (99, 99), for
            // example, must match (49, 24).
            EXPECT_EQ(dest.Pixel(x, y), dest.Pixel(x % 50, y % 25)) << x << "," << y;
            EXPECT_EQ(AlphaComponent(dest.Pixel(x, y)), 200);
        }
    // Guards the comparison above, which a single flat colour would also pass.
    EXPECT_NE(dest.Pixel(0, 0), dest.Pixel(49, 0));
}

TEST(StickerPaint, PictureCapsAndCentreFromTheWorkedExample)
{
    // 300 x 100 with caps of 40 and 60 on a 400 x 60 backing.
    const TBitmap32 picture = ColumnPicture(300, 100);
    TBitmap32 dest = Blank(400, 60);
    TStickerPaintParams p;
    p.PicturePXLeft = 40;
    p.PicturePXRight = 60;
    TStickerPaintState state;
    PaintPicture(dest, picture, p, &state);
    // The scale is 60 / 100. A cap takes one column more than its set width, 40 + 1 here, and
    // shares that edge column with the centre. 24.6 rounds to 25, and 363.4 below to 363.
    EXPECT_EQ(state.StartXc, 25);  // 41 columns x 0.6
    EXPECT_EQ(state.FinXc, 363);   // 400 - 61 x 0.6
    // The left cap shows source columns 0..40, the centre 40..239, the right cap 239..299.
    EXPECT_LE(RedComponent(dest.Pixel(0, 30)), 1);
    // Columns 24 and 25 lie on either side of the first joint, 362 and 363 on either side of the
    // second, so equal reds mean the parts meet without a jump. The tolerance allows for
    // resampling.
    EXPECT_NEAR(RedComponent(dest.Pixel(24, 30)), 40, 2);
    EXPECT_NEAR(RedComponent(dest.Pixel(25, 30)), 40, 2);
    EXPECT_NEAR(RedComponent(dest.Pixel(362, 30)), 239, 2);
    EXPECT_NEAR(RedComponent(dest.Pixel(363, 30)), 239, 2);
    EXPECT_NEAR(RedComponent(dest.Pixel(399, 30)), 299 % 256, 2);
    // The bottom row is scanned over the full width to catch a gap between the parts or a last row
    // left unpainted.
    for (int x = 0; x < 400; ++x)
        ASSERT_NE(dest.Pixel(x, 59), 0x11223344u) << x;
}

TEST(StickerPaint, CapsWiderThanTheBackingLeaveNoCentre)
{
    const TBitmap32 picture = ColumnPicture(300, 100);
    TBitmap32 dest = Blank(50, 60);
    TStickerPaintParams p;
    p.PicturePXLeft = 40;
    p.PicturePXRight = 60;
    TStickerPaintState state;
    PaintPicture(dest, picture, p, &state);
    // The caps need 24.6 and 36.6 columns, together more than 50, so the right one starts before
    // the left one ends.
    EXPECT_GE(state.StartXc, state.FinXc);
    // Only the caps: the right cap (written second) covers its columns, the
    // left cap the rest.
    EXPECT_LE(RedComponent(dest.Pixel(0, 0)), 1);
    EXPECT_NEAR(RedComponent(dest.Pixel(49, 0)), 299 % 256, 2);
}

TEST(StickerPaint, ZeroWidthCapDrawsNoCap)
{
    const TBitmap32 picture = ColumnPicture(200, 50);
    TBitmap32 dest = Blank(300, 50);
    TStickerPaintParams p;
    p.PicturePXLeft = 0;
    p.PicturePXRight = 0;
    TStickerPaintState state;
    PaintPicture(dest, picture, p, &state);
    // A cap of 0 must not get the extra shared column: at scale 50 / 50 that would put the bounds
    // at 1 and 299.
    EXPECT_EQ(state.StartXc, 0);
    EXPECT_EQ(state.FinXc, 300);
    // The whole picture stretched over the whole width.
    EXPECT_LE(RedComponent(dest.Pixel(0, 10)), 1);
    EXPECT_GE(RedComponent(dest.Pixel(299, 10)), 198);
}

TEST(StickerPaint, UniversalTextureCutsAtFinishAndWritesCapsOnce)
{
    const TBitmap32 slice = ColumnPicture(30, 4);
    TBitmap32 dest = Blank(100, 10);
    // The bitmap has room for more copies both ways, so the untouched pixels next to the slice
    // prove that a cap is not tiled.
    UniversalTexture(dest, slice, rrrrleftPic, 30, 4, 0, 30);
    EXPECT_EQ(dest.Pixel(29, 3), slice.Pixel(29, 3));
    EXPECT_EQ(dest.Pixel(30, 0), 0x11223344u);  // once across
    EXPECT_EQ(dest.Pixel(0, 4), 0x11223344u);   // once down
    TBitmap32 tiled = Blank(100, 10);
    UniversalTexture(tiled, slice, rrrrcentrePic, 30, 4, 10, 75);
    EXPECT_EQ(tiled.Pixel(9, 0), 0x11223344u);
    EXPECT_EQ(tiled.Pixel(10, 0), slice.Pixel(0, 0));
    // Column 74 is 64 past the start, and 64 - 2 x 30 = 4; row 9 is 9 - 2 x 4 = 1. The third tile
    // is cut after 5 columns because the finish, 75, is exclusive.
    EXPECT_EQ(tiled.Pixel(74, 9), slice.Pixel(4, 1));
    EXPECT_EQ(tiled.Pixel(75, 0), 0x11223344u);
}

TEST(StickerPaint, StartFinishColumnsByKind)
{
    // No valid bound is negative, so one left unwritten by the first call would show.
    int st = -5, fin = -5;
    SetStartFinishX(400, st, fin, rrrrTextures, 30, 10);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(fin, 400);
    SetStartFinishX(400, st, fin, rrrrleftPic, 30, 10);
    EXPECT_EQ(fin, 30);
    SetStartFinishX(400, st, fin, rrrrRightPic, 30, 10);
    // The right part is anchored to the right edge: 400 - 30 = 370.
    EXPECT_EQ(st, 370);
    EXPECT_EQ(fin, 400);
    EXPECT_EQ(getTexturesVerticalRepeat(rrrrTextures, 4), 4);
    EXPECT_EQ(getTexturesVerticalRepeat(rrrrcentrePic, 4), 1);
}

TEST(StickerPaint, MissingOrDamagedFileLeavesTheBitmap)
{
    QTemporaryDir dir;
    const QString damaged = dir.filePath(QStringLiteral("bad.png"));
    {
        // The file closes at the end of this block, which puts the bytes on disk before they are
        // read back.
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The PNG signature is valid and the rest is junk, so the file can be recognised as PNG
        // and still fail to decode.
        f.write("\x89PNG\r\n\x1a\nbroken");
    }
    TBitmap32 dest = Blank(40, 20);
    TStickerPaintParams p;
    // The third name is the folder itself: a path that exists but is no image file.
    for (const QString& name : {dir.filePath(QStringLiteral("none.png")), damaged, dir.path()}) {
        EXPECT_FALSE(ApplayTexture(name, dest, p));
        EXPECT_FALSE(ApplayPicture(name, dest, p));
    }
    for (int x = 0; x < 40; ++x)
        ASSERT_EQ(dest.Pixel(x, 10), 0x11223344u);
}

TEST(StickerPaint, PictureFromFileKeepsAlphaAndOpaqueJpeg)
{
    QTemporaryDir dir;
    QImage png(60, 20, QImage::Format_ARGB32);
    png.fill(qRgba(10, 20, 30, 90));
    const QString pngName = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(png.save(pngName));
    QImage jpg(60, 20, QImage::Format_RGB32);
    jpg.fill(qRgb(200, 100, 50));
    const QString jpgName = dir.filePath(QStringLiteral("p.jpg"));
    ASSERT_TRUE(jpg.save(jpgName));
    TStickerPaintParams p;
    p.PicturePXLeft = 10;
    p.PicturePXRight = 10;
    TBitmap32 a = Blank(120, 40), b = Blank(120, 40);
    ASSERT_TRUE(ApplayPicture(pngName, a, p));
    ASSERT_TRUE(ApplayPicture(jpgName, b, p));
    // This pixel lies in the stretched centre: at scale 2 the caps take 11 x 2 = 22 columns each,
    // leaving 22 to 98. JPEG stores no alpha, so the other picture must come out fully opaque.
    EXPECT_EQ(AlphaComponent(a.Pixel(60, 20)), 90);
    EXPECT_EQ(AlphaComponent(b.Pixel(60, 20)), 255);
}

TEST(StickerPaint, SameBitsOnOneThreadAndMany)
{
    const TBitmap32 picture = ColumnPicture(300, 100);
    TStickerPaintParams p;
    p.PicturePXLeft = 40;
    p.PicturePXRight = 60;
    p.TexturePercent = 3;
    p.TextLines = 2;
    // The thread count outlives this test, so it is put back before the comparisons: a failing
    // ASSERT returns at once and would skip a later restore.
    const int saved = qv::ParallelThreadCount();
    TBitmap32 one = Blank(1500, 700), many = Blank(1500, 700), t1 = Blank(1500, 700), t8 = Blank(1500, 700);
    qv::SetParallelThreadCount(1);
    PaintPicture(one, picture, p);
    PaintTexture(t1, picture, p);
    qv::SetParallelThreadCount(8);
    PaintPicture(many, picture, p);
    PaintTexture(t8, picture, p);
    qv::SetParallelThreadCount(saved);
    for (int y = 0; y < 700; y += 7)
        for (int x = 0; x < 1500; ++x) {
            // Equality is exact, with no tolerance, so the result may not depend on how the work
            // is divided.
            ASSERT_EQ(one.Pixel(x, y), many.Pixel(x, y));
            ASSERT_EQ(t1.Pixel(x, y), t8.Pixel(x, y));
        }
}

}  // namespace
