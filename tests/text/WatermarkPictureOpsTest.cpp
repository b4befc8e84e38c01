/*
 * Checks the parts of the picture watermarks that need no window: the clip folders, the tiled
 * grid, the boxes of single pictures and the two macro steps. Pictures are small and plainly
 * coloured, so expected pixels and boxes can be worked out by hand. The tiled apply is compared
 * with a reference put together from the same helpers, while single pictures are checked from
 * placement through turning to blending. The step tests write a record, split it into pieces and
 * read it back, also with damaged pieces. Files live in temporary folders that go away with each
 * test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>

#include "automation/MacroParams.h"
#include "automation/MacrosManager.h"
#include "platform/gr32/AffineTransform.h"
#include "platform/gr32/TLayers.h"
#include "platform/win/TIniFile.h"
#include "text/watermark/WatermarkOps.h"
#include "text/watermark/WatermarkPictureOps.h"

namespace {

// A failed save stops only this helper, as a gtest ASSERT returns from the function it stands in.
// The calling test goes on with the failure recorded.
void WritePng(const QString& path, int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    ASSERT_TRUE(img.save(path, "PNG"));
}

TBitmap32 Solid(int w, int h, TColor32 c)
{
    TBitmap32 b;
    b.SetSize(w, h);
    b.Clear(c);
    return b;
}

// ---- Clip lists ------------------------------------------------------------------------------

TEST(WatermarkClipsTest, CopiesGetUniqueNamesAndOnlyUserCopiesDelete)
{
    QTemporaryDir tmp;
    // The folders end in a slash because file names are appended to them as plain text.
    const QString user = tmp.path() + "/WatermarkClips/", def = tmp.path() + "/WatermarkDefaultClips/";
    QDir().mkpath(user);
    QDir().mkpath(def);
    const QString src = tmp.path() + "/logo.png";
    WritePng(src, 20, 10, qRgba(255, 0, 0, 128));

    // Both folders exist but are empty, which counts as having no clips.
    EXPECT_FALSE(ExistsAppDataCliparts(user, def));
    // The three copies are made from left to right, and that order decides the names: the first
    // keeps "logo.png", and the later ones take the lowest free number from 0.
    const QString a = AddClipToAppData(src, user), b = AddClipToAppData(src, user), c = AddClipToAppData(src, user);
    EXPECT_EQ(QFileInfo(a).fileName(), "logo.png");
    EXPECT_EQ(QFileInfo(b).fileName(), "logo_0.png");
    EXPECT_EQ(QFileInfo(c).fileName(), "logo_1.png");
    EXPECT_TRUE(ExistsAppDataCliparts(user, def));

    WritePng(def + "yourlogo.png", 40, 20, qRgba(0, 0, 0, 0));
    const QStringList files = ClipListFiles(user, def);
    ASSERT_EQ(files.size(), 4);
    EXPECT_TRUE(files.last().endsWith("yourlogo.png"));  // the user's first, defaults after

    EXPECT_TRUE(IsUserAddedFile(b, user));
    EXPECT_FALSE(IsUserAddedFile(def + "yourlogo.png", user));
    // Deletion goes by the folder a file lies in. A default clip is refused and must still be on
    // disk afterwards.
    EXPECT_FALSE(DelClipFile(def + "yourlogo.png", user));
    EXPECT_TRUE(QFileInfo::exists(def + "yourlogo.png"));
    EXPECT_TRUE(DelClipFile(b, user));
    EXPECT_FALSE(QFileInfo::exists(b));
    // A freed name is taken again first.
    EXPECT_EQ(QFileInfo(UniqueClipTarget(src, user)).fileName(), "logo_0.png");
}

TEST(WatermarkClipsTest, FailedCopyAndNonPictures)
{
    QTemporaryDir tmp;
    const QString src = tmp.path() + "/logo.png";
    WritePng(src, 4, 4, qRgb(1, 2, 3));
    // The target folder is not created on demand. An empty path is the only sign of failure, so
    // callers have to test for it before they list the clip.
    EXPECT_TRUE(AddClipToAppData(src, tmp.path() + "/missing/dir/").isEmpty());
    EXPECT_TRUE(AddClipToAppData(tmp.path() + "/none.png", tmp.path()).isEmpty());
    EXPECT_FALSE(IsWatermarkImageExt("notes.txt"));
    EXPECT_TRUE(IsWatermarkImageExt("a.PNG"));
    // A text file in the user's folder is no clip.
    QFile f(tmp.path() + "/u/readme.txt");
    // Opening a file for writing does not create its folder, so the folder has to exist first.
    QDir().mkpath(tmp.path() + "/u");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The second folder was never made; a missing folder is treated like an empty one.
    EXPECT_FALSE(ExistsAppDataCliparts(tmp.path() + "/u/", tmp.path() + "/d/"));
}

// ---- Tiled picture ---------------------------------------------------------------------------

TEST(WatermarkTiledImageTest, TileSizeAndGapTables)
{
    // Size 10 gives at most half the photo, size 1 an eleventh.
    EXPECT_EQ(TiledImageTileSize(1100, 1100, 10, 100, 100), QSize(550, 550));
    // The box is the photo divided by 12 minus the size: 1100 / 11 = 100 here, 1100 / 2 = 550 for
    // size 10, and 1200 / 8 by 800 / 8 for size 4.
    EXPECT_EQ(TiledImageTileSize(1100, 1100, 1, 100, 100), QSize(100, 100));
    EXPECT_EQ(TiledImageTileSize(1200, 800, 4, 400, 200), QSize(150, 75));  // 150 x 100 box, 2:1 fitted
    // For a 120 x 80 tile the wanted gaps are 2.5, 2.2, 1, 0.1 and 0 times 100, the mean of the
    // two sides. A higher density means a smaller gap.
    struct {
        int density, want;
    } gaps[] = {{0, 250}, {1, 220}, {4, 100}, {9, 10}, {10, 0}};
    for (auto g : gaps)
        EXPECT_EQ(GetDensityImgOffset(g.density, 120, 80), g.want) << g.density;
}

TEST(WatermarkTiledImageTest, GridStartsAtOriginReachesFarEdgesAndStaysTransparent)
{
    TBitmap32 tile = Solid(4, 3, 0x80FF0000u);
    const TBitmap32 canvas = FillWatermakrImgLayer(tile, 23, 17, 2);  // steps 6 x 5
    ASSERT_EQ(canvas.Width(), 23);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x) {
            // A tile takes columns 0 to 3 of every 6 and rows 0 to 2 of every 5. The last row of
            // tiles starts at 15 and is cut after two rows, so partial tiles are drawn too.
            const bool inTile = x % 6 < 4 && y % 5 < 3;
            const TColor32 c = canvas.Pixel(x, y);
            if (inTile)
                EXPECT_EQ(AlphaComponent(c), 0x80) << x << "," << y;
            else
                EXPECT_EQ(c, 0x00FFFFFFu) << x << "," << y;
        }
    // Edge to edge at gap 0: no transparent pixel at all.
    const TBitmap32 dense = FillWatermakrImgLayer(Solid(4, 3, 0xFF00FF00u), 10, 7, 0);
    // 10 x 7 is no multiple of 4 x 3, so the last column keeps two of its four pixels and the last
    // row one of its three.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(dense.Pixel(x, y), 0xFF00FF00u);
}

TEST(WatermarkTiledImageTest, ApplyMatchesTurnedCanvasAndKeepsTransparency)
{
    TBitmap32 photo = Solid(120, 80, 0xFF202020u);
    TBitmap32 logo = Solid(40, 20, 0x00000000u);
    for (int y = 5; y < 15; ++y)
        for (int x = 10; x < 30; ++x)
            logo.SetPixel(x, y, 0xFFFFFFFFu);
    TTiledImageParams p;
    p.Size = 4;
    p.Density = 4;
    p.Opacity = 100;
    p.Angle = 0;
    TBitmap32 out = photo;
    ASSERT_TRUE(ApplyTiledImageWatermark(out, logo, p));
    int white = 0, dark = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            const TColor32 c = out.Pixel(x, y);
            // Only pure white and the untouched photo colour are counted. Pixels mixed by
            // resampling at the logo's edge belong to neither group.
            white += c == 0xFFFFFFFFu;
            dark += c == 0xFF202020u;
        }
    EXPECT_GT(white, 0);
    EXPECT_GT(dark, white);  // the logo's transparent margin and the gaps show the photo

    // Opacity 0 and an empty picture leave the photo as it was.
    p.Opacity = 0;
    TBitmap32 faded = photo;
    ASSERT_TRUE(ApplyTiledImageWatermark(faded, logo, p));
    EXPECT_EQ(faded.Pixel(60, 40), 0xFF202020u);
    TBitmap32 none = photo;
    // An empty bitmap returns false, while opacity 0 above is a valid apply that changes nothing.
    EXPECT_FALSE(ApplyTiledImageWatermark(none, TBitmap32(), p));

    // Turned: the same as turning the square canvas and flattening it.
    p.Opacity = 60;
    p.Angle = -28;
    TBitmap32 turned = photo;
    ASSERT_TRUE(ApplyTiledImageWatermark(turned, logo, p));
    // The reference starts from the diagonal of 120 x 80, which is 144.22. The canvas gets 144
    // whole pixels a side, but the box below keeps the fraction so that its centre stays at (60,
    // 40).
    const double hip = Diagonal(120, 80);
    const int side = int(std::nearbyint(hip));
    const QSize ts = TiledImageTileSize(120, 80, 4, 40, 20);
    const TBitmap32 tile = MakeTile(logo, ts);
    TBitmap32 canvas = FillWatermakrImgLayer(tile, side, side, GetDensityImgOffset(4, tile.Width(), tile.Height()));
    canvas.SetMasterAlpha(OpacityToMasterAlpha(60));
    const TBitmap32 rot = RotateTiledBitmap(canvas, -28);
    const TLayerRect box =
        RecentredTiledBox({60 - hip / 2, 40 - hip / 2, 60 + hip / 2, 40 + hip / 2}, rot.Width(), rot.Height());
    TBitmap32 ref = photo;
    TAffineTransformation t;
    t.Translate(box.Left, box.Top);
    // The bitmap must be in blend mode before the transform. Drawn opaque, its transparent gaps
    // would replace the photo instead of letting it show through.
    TBitmap32 rotBlend = rot;
    rotBlend.SetDrawMode(TDrawMode::dmBlend);
    Transform(ref, rotBlend, t, TDraftResampler());
    int diff = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            diff += turned.Pixel(x, y) != ref.Pixel(x, y);
    EXPECT_LE(diff, 120 * 80 / 100);  // only rounding at the tile edges may differ
}

// ---- Pictures on the photo -------------------------------------------------------------------

TEST(WatermarkPicturesTest, PlacementBoxes)
{
    // The centred third, proportions kept.
    const QRectF c = CentredThirdBox(900, 600, 200, 100);
    // A third of 900 x 600 is 300 x 200. A 2:1 picture fills the width and takes 150 of the
    // height.
    EXPECT_DOUBLE_EQ(c.width(), 300);
    EXPECT_DOUBLE_EQ(c.height(), 150);
    EXPECT_DOUBLE_EQ(c.center().x(), 450);
    EXPECT_DOUBLE_EQ(c.center().y(), 300);

    // A drop near the bottom right corner is pushed fully inside.
    const QRectF d = DropBox(900, 600, 200, 100, 890, 595, 44, 44, 88, 88);
    // A grab at 44 of 88 puts the box's centre on the drop point, only 10 pixels from the right
    // edge and 5 from the bottom, so the box has to be moved to fit.
    EXPECT_TRUE(IsValidNewLocation(d, 900, 600));
    EXPECT_NEAR(d.right(), 900, 1e-9);
    // Grabbed at the thumbnail's middle: the drop point is the box's centre.
    const QRectF m = DropBox(900, 600, 200, 100, 300, 300, 44, 44, 88, 88);
    EXPECT_NEAR(m.center().x(), 300, 1e-9);
    EXPECT_NEAR(m.center().y(), 300, 1e-9);

    // Pulled back after a turn: left clamped, the width kept, the height follows.
    const QRectF back = CardAfterRotate(QRectF(-20, 10, 100, 50), 100, 900, 600);
    EXPECT_DOUBLE_EQ(back.left(), 0);
    EXPECT_DOUBLE_EQ(back.width(), 100);
    EXPECT_DOUBLE_EQ(back.height(), 50);
    // Only 50 of the 100 pixels remain between 850 and the right edge. The width is halved, and
    // the height goes from 50 to 25 with it.
    const QRectF cut = CardAfterRotate(QRectF(850, 10, 100, 50), 100, 900, 600);
    EXPECT_DOUBLE_EQ(cut.right(), 900);
    EXPECT_DOUBLE_EQ(cut.height(), 25);

    // A duplicate of a picture on the right half goes half its width left.
    const QRectF dup = DuplicateBox(QRectF(600, 100, 100, 60), 900, 600);
    EXPECT_DOUBLE_EQ(dup.left(), 550);
    // The source's centre lies in the upper half, so the copy moves down by half its height, from
    // 100 to 130. It overlaps the source but does not hide it.
    EXPECT_DOUBLE_EQ(dup.top(), 130);
}

// Tags 1 and 2 go to the top and the bottom, 3 and 4 one place up or down. The frame keeps index
// 3, so 2 is the highest place for a picture. A disabled item gives back the index it was given.
TEST(WatermarkPicturesTest, StackingItems)
{
    // Three pictures and the frame on top (count 4).
    struct {
        int index, tag, want;
        bool enabled;
    } cases[] = {
        {2, 1, 2, false}, {2, 3, 2, false}, {2, 2, 0, true}, {2, 4, 1, true},
        {0, 2, 0, false}, {0, 4, 0, false}, {0, 1, 2, true}, {1, 3, 2, true},
    };
    for (auto c : cases) {
        EXPECT_EQ(ReorderEnabled(c.index, 4, c.tag), c.enabled) << c.index << " " << c.tag;
        EXPECT_EQ(ReorderIndex(c.index, 4, c.tag), c.want) << c.index << " " << c.tag;
    }
    // An index of -1, as for a layer that is not in the collection, offers no move.
    EXPECT_FALSE(ReorderEnabled(-1, 4, 2));
}

TEST(WatermarkPicturesTest, TurnAndBackRestoresTheSize)
{
    TBitmap32 pic = Solid(90, 45, 0xFF0000FFu);
    QRectF box(100, 100, 90, 45);
    int oldLocW = 90, oldLocH = 45, oldBmpW = 90, oldBmpH = 45;
    // Each pass scales the unturned size by how far the box grew since the last drawing, then
    // turns the original picture. Nothing was resized here, so the size stays 90 x 45 although the
    // box at 45 degrees is about 95 on both sides.
    for (int angle : {45, 0}) {
        oldBmpW = ScaledBitmapSide(box.width(), oldLocW, oldBmpW);
        oldBmpH = ScaledBitmapSide(box.height(), oldLocH, oldBmpH);
        const TBitmap32 r = RenderClipPicture(pic, oldBmpW, oldBmpH, angle);
        box = RecentredClipBox(box, r.Width(), r.Height());
        oldLocW = r.Width();
        oldLocH = r.Height();
    }
    EXPECT_NEAR(box.width(), 90, 1);
    EXPECT_NEAR(box.height(), 45, 1);
    EXPECT_NEAR(box.center().x(), 145, 1);
    // A frame resize scales the unrotated picture with it.
    EXPECT_EQ(ScaledBitmapSide(180, 90, 90), 180);
}

// The apply finds a turned picture's size again from the box the page
// shows, within a pixel, whatever the angle.
TEST(WatermarkPicturesTest, UnturnedSizeComesBackFromTheShownBox)
{
    const TBitmap32 pic = Solid(90, 45, 0xFF0000FFu);
    for (int angle : {0, 30, 45, -60, 90, -120, 180, 137}) {
        const TBitmap32 shown = RenderClipPicture(pic, 180, 90, angle);
        // At 30 degrees the 180 x 90 picture shows in a box of about 201 x 168. Box, angle and the
        // 2:1 shape of the source are enough to solve for the unturned sides; the source's own
        // size does not matter.
        const QSize s = UnturnedClipSize(QRectF(10, 20, shown.Width(), shown.Height()), 90, 45, angle);
        EXPECT_NEAR(s.width(), 180, 1) << angle;
        EXPECT_NEAR(s.height(), 90, 1) << angle;
    }
    // A box smaller than a pixel still gives a 1 x 1 picture, so there is always something to
    // draw.
    EXPECT_EQ(UnturnedClipSize(QRectF(0, 0, 0.2, 0.2), 90, 45, 30), QSize(1, 1));
}

// Stored numbers keep 15 digits: a record is applied with the values its
// step reads back.
TEST(WatermarkPicturesTest, StoredRecordRoundTripsItsBox)
{
    DlgWatermark::TRecClipArt r;
    // Thirds and sevenths have no finite decimal form, so storing them has to round. This shows
    // whether the rounded values are then stable.
    r.SetBox(QRectF(1.0 / 3.0, 2.0 / 7.0, 100.0 / 3.0, 1e3 / 7.0));
    r.RTransparency = 255;
    const DlgWatermark::TRecClipArt s = StoredClipRecord(r);
    EXPECT_EQ(s.RTransparency, 100);
    // Exact equality is meant: once a record has been through StoredClipRecord, writing and
    // parsing it again must not change a single bit.
    for (double v : {s.RLeft, s.RTop, s.RRight, s.RBottom}) {
        double back = 0;
        ASSERT_TRUE(ParseDecimal(FormatDecimalComma(v), back));
        EXPECT_EQ(back, v);
    }
    EXPECT_NEAR(s.RLeft, r.RLeft, 1e-12);
}

TEST(WatermarkPicturesTest, ApplyBlendsEachPictureByItsOpacity)
{
    TBitmap32 photo = Solid(100, 80, 0xFF000000u);
    std::vector<TPlacedPicture> pics(2);
    pics[0].Picture = Solid(10, 10, 0xFFFFFFFFu);
    pics[0].Box = QRectF(10, 10, 20, 20);
    pics[0].Opacity = 100;
    pics[1].Picture = Solid(10, 10, 0xFFFFFFFFu);
    pics[1].Box = QRectF(60, 40, 20, 20);
    pics[1].Opacity = 50;
    // The box is square, so a quarter turn leaves the shape alone and (70, 50) is the centre of
    // the faded picture. White at 50 percent over black gives about 128.
    pics[1].Angle = 90;
    ApplyPicturesOnPhoto(photo, pics);
    EXPECT_EQ(photo.Pixel(20, 20), 0xFFFFFFFFu);
    // (9, 9) and (30, 30) lie just outside the first box, which covers pixels 10 to 29 both ways.
    // A picture placed one pixel off would touch one of them.
    EXPECT_EQ(photo.Pixel(9, 9), 0xFF000000u);
    EXPECT_EQ(photo.Pixel(30, 30), 0xFF000000u);
    EXPECT_NEAR(RedComponent(photo.Pixel(70, 50)), 128, 2);
}

// ---- Macro operations 48 and 49 --------------------------------------------------------------

TEST(WatermarkPictureMacroTest, ImgOnceRoundTripScalesBoxes)
{
    QTemporaryDir tmp;
    const QString logo = tmp.path() + "/logo.png";
    WritePng(logo, 8, 8, qRgb(9, 9, 9));
    std::vector<DlgWatermark::TRecClipArt> recs(2);
    recs[0].FileName = logo;
    recs[0].SetBox(QRectF(100, 200, 400, 200));  // centre (300, 300)
    recs[0].RAngle = 30;
    recs[0].RTransparency = 40;
    recs[1].FileName = tmp.path() + "/gone.png";  // skipped on replay
    recs[1].SetBox(QRectF(0, 0, 10, 10));
    const QString text = WriteWtmImgOnceStep(4000, 3000, recs);
    const QStringList pieces = SplitMacroParams(text);
    // The head holds the photo's width, its height and the record count. Seven pieces follow for
    // each record: the file, four box edges, the angle and the opacity.
    ASSERT_EQ(pieces.size(), 3 + 14);

    TWtmImgOnceReplay r;
    ASSERT_TRUE(ReadWtmImgOnceStep(pieces, 2000, 1500, r, nullptr));
    // The file of the second record does not exist. The record is dropped and the read still
    // succeeds, so callers must not rely on the recorded count.
    ASSERT_EQ(r.Records.size(), 1u);
    const DlgWatermark::TRecClipArt& a = r.Records[0];
    // Both sides of the photo are half the recorded ones, so the centre goes from 300 to 150 and
    // the 400 x 200 box becomes 200 x 100.
    EXPECT_DOUBLE_EQ(a.Box().center().x(), 150);
    EXPECT_DOUBLE_EQ(a.Box().center().y(), 150);
    EXPECT_DOUBLE_EQ(a.Box().width(), 200);
    EXPECT_DOUBLE_EQ(a.Box().height(), 100);
    EXPECT_EQ(a.RAngle, 30);
    EXPECT_EQ(a.RTransparency, 40);

    // On a photo of the recorded size the boxes come back to the last bit.
    std::vector<DlgWatermark::TRecClipArt> odd(1);
    odd[0].FileName = logo;
    odd[0].SetBox(QRectF(QPointF(0.1, 1.0 / 3.0), QPointF(0.7, 2.0 / 3.0)));
    // The box is rounded to its stored form first. Compared with the raw 1.0 / 3.0, the exact
    // checks below could fail through the writing alone.
    odd[0] = StoredClipRecord(odd[0]);
    ASSERT_TRUE(ReadWtmImgOnceStep(SplitMacroParams(WriteWtmImgOnceStep(4000, 3000, odd)), 4000, 3000, r, nullptr));
    ASSERT_EQ(r.Records.size(), 1u);
    EXPECT_EQ(r.Records[0].RLeft, odd[0].RLeft);
    EXPECT_EQ(r.Records[0].RTop, odd[0].RTop);
    EXPECT_EQ(r.Records[0].RRight, odd[0].RRight);
    EXPECT_EQ(r.Records[0].RBottom, odd[0].RBottom);

    // A stored 255 reads as fully opaque; a damaged angle takes 0.
    QStringList damaged = pieces;
    damaged[3 + 5] = "x";
    damaged[3 + 6] = "255";
    ASSERT_TRUE(ReadWtmImgOnceStep(damaged, 2000, 1500, r, nullptr));
    EXPECT_EQ(r.Records[0].RTransparency, 100);
    EXPECT_EQ(r.Records[0].RAngle, 0);

    // A count beyond the pieces fails; sizes of 0 do nothing.
    QStringList tooMany = pieces;
    // Three records would need 3 + 21 = 24 pieces, but only 17 are there. This is an error with a
    // message, unlike a missing picture file.
    tooMany[2] = "3";
    QString error;
    EXPECT_FALSE(ReadWtmImgOnceStep(tooMany, 2000, 1500, r, &error));
    EXPECT_FALSE(error.isEmpty());
    QStringList zero = pieces;
    zero[0] = "0";
    // A recorded width of 0 leaves nothing to scale by. The read succeeds with Nothing set, so a
    // caller has to look at that flag as well as at the result.
    ASSERT_TRUE(ReadWtmImgOnceStep(zero, 2000, 1500, r, nullptr));
    EXPECT_TRUE(r.Nothing);
    ASSERT_TRUE(ReadWtmImgOnceStep(pieces, 0, 1500, r, nullptr));
    EXPECT_TRUE(r.Nothing);
}

TEST(WatermarkPictureMacroTest, ImgSqRoundTripAndDefaults)
{
    QTemporaryDir tmp;
    const QString logo = tmp.path() + "/logo.png";
    WritePng(logo, 8, 8, qRgb(9, 9, 9));
    TTiledImageParams p;
    p.FileName = logo;
    p.Size = 7;
    p.Density = 2;
    p.Opacity = 35;
    p.Angle = 45;
    const QStringList pieces = SplitMacroParams(WriteWtmImgSqStep(p));
    ASSERT_EQ(pieces.size(), 5);
    TTiledImageParams r;
    ASSERT_TRUE(ReadWtmImgSqStep(pieces, r));
    EXPECT_EQ(r.Size, 7);
    EXPECT_EQ(r.Density, 2);
    EXPECT_EQ(r.Opacity, 35);
    EXPECT_EQ(r.Angle, 45);

    // The result variable still holds 7, 2, 35 and 45 from the read before, so the defaults have
    // to be written over them and not merely left in place.
    ASSERT_TRUE(ReadWtmImgSqStep({logo, "a", "", "b", "c"}, r));
    EXPECT_EQ(r.Size, 4);
    EXPECT_EQ(r.Density, 4);
    EXPECT_EQ(r.Opacity, 60);
    EXPECT_EQ(r.Angle, -28);
    // A tiled step has a single picture, so a missing file fails the whole read, whereas the step
    // with several pictures skips that record.
    EXPECT_FALSE(ReadWtmImgSqStep({tmp.path() + "/gone.png", "4", "4", "60", "-28"}, r));

    // The program's data folder stands behind its mark.
    const QString saved = MacrosAppDir;
    // The folder is a global that other tests see too, so the old value is kept and put back.
    MacrosAppDir = tmp.path();
    // The mark gives way to the folder and the slash comes from the stored text, which is why the
    // folder is set without one at its end.
    ASSERT_TRUE(ReadWtmImgSqStep({"$APPDIR#/logo.png", "4", "4", "60", "-28"}, r));
    EXPECT_EQ(r.FileName, logo);
    MacrosAppDir = saved;
}

}  // namespace
