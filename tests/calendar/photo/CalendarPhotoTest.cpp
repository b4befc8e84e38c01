/*
 * Checks how a photo is fitted, masked, framed and placed as a layer on a calendar page. The first
 * tests call the single steps on small synthetic bitmaps whose colours reveal which source pixel
 * ended up where. The CalendarPhotoPlacement tests then run the same steps through AddAutoPhoto,
 * with real PNG files in a temporary directory. That fixture shares one page, one layer collection
 * and one options struct, so a second AddAutoPhoto call in a test sees the layer the first one
 * left, and the tests rely on this to check replacement and removal.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "calendar/photo/CalendarPhoto.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/gr32/TLayers.h"

namespace {

constexpr TColor32 kRed = Color32(255, 0, 0), kGreen = Color32(0, 255, 0), kBlue = Color32(0, 0, 255);

// Red band on top (rows < 40), blue at the bottom (rows >= h - 40), green between.
TBitmap32 Bands(int w, int h)
{
    TBitmap32 b;
    b.SetSize(w, h);
    // Red is tested before blue, so a bitmap lower than 80 rows loses part of its blue band, and
    // one of 40 rows or fewer is all red.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, y < 40 ? kRed : y >= h - 40 ? kBlue : kGreen);
    return b;
}

// A failed save is recorded but the path is still returned, so the test goes on and may fail again
// where the file is read.
QString SavePng(const QString& path, TBitmap32 b)
{
    EXPECT_TRUE(b.ImageView().save(path, "PNG"));
    return path;
}

// Picks layers by both type and tag, in collection order. The pointers are borrowed from the
// collection and go stale once a layer is replaced.
std::vector<TBitmapLayer*> PhotoLayers(const TLayerCollection& layers)
{
    std::vector<TBitmapLayer*> out;
    for (int i = 0; i < layers.Count(); ++i)
        if (auto* l = dynamic_cast<TBitmapLayer*>(layers.Items(i)); l && l->Tag == kCalendarPhotoTag)
            out.push_back(l);
    return out;
}

}  // namespace

TEST(CalendarPhotoFit, CoverKeepsTheMiddleBandAndStretchDistorts)
{
    // 4:3 into 3:2: scaled to the area's width (300 x 225), 12 rows cut on top.
    EXPECT_EQ(CoverScaledSize(400, 300, 300, 200), QSize(300, 225));
    // The larger of the two scales wins: 300 / 300 = 1 against 200 / 400 = 0.5, so the size stays
    // and the surplus is in the height.
    EXPECT_EQ(CoverScaledSize(300, 400, 300, 200), QSize(300, 400));
    // Here the height decides: 200 / 200 = 1 against 300 / 800, which leaves 800 columns to be cut
    // to 300.
    EXPECT_EQ(CoverScaledSize(800, 200, 300, 200), QSize(800, 200));

    // Scaling by 0.75 puts red in rows 0 to 29 and blue from row 195 of 225. With 12 rows cut on
    // top, blue starts near row 183, so row 190 is blue.
    TBitmap32 photo = Bands(400, 300);
    ASSERT_TRUE(FitPhotoToArea(photo, 300, 200, TPhotoFit::Cover));
    ASSERT_EQ(photo.Width(), 300);
    ASSERT_EQ(photo.Height(), 200);
    EXPECT_EQ(photo.Pixel(150, 5), kRed);     // 30 red rows scaled, 12 cut
    EXPECT_EQ(photo.Pixel(150, 25), kGreen);  // red ends near row 18, not 30
    EXPECT_EQ(photo.Pixel(150, 100), kGreen);
    EXPECT_EQ(photo.Pixel(150, 190), kBlue);

    // Stretch scales the axes separately, 0.75 across and 2/3 down, and cuts nothing. The first
    // row and the last corner must therefore keep the full band colours.
    TBitmap32 stretched = Bands(400, 300);
    ASSERT_TRUE(FitPhotoToArea(stretched, 300, 200, TPhotoFit::Stretch));
    EXPECT_EQ(stretched.Width(), 300);
    EXPECT_EQ(stretched.Height(), 200);
    EXPECT_EQ(stretched.Pixel(150, 0), kRed);
    EXPECT_EQ(stretched.Pixel(299, 199), kBlue);   // no transparent edge
}

TEST(CalendarPhotoFit, EqualRatioIsLeftForTheLayerToStretch)
{
    // 600:400 and 300:200 are both 1.5, so neither mode has anything to cut or distort. The bitmap
    // keeps its larger size, and success is still reported.
    for (TPhotoFit fit : {TPhotoFit::Cover, TPhotoFit::Stretch}) {
        TBitmap32 photo = Bands(600, 400);
        ASSERT_TRUE(FitPhotoToArea(photo, 300, 200, fit));
        EXPECT_EQ(photo.Width(), 600);
        EXPECT_EQ(photo.Height(), 400);
    }
    // A bitmap without pixels has no ratio to fit, and the call answers false.
    TBitmap32 empty;
    EXPECT_FALSE(FitPhotoToArea(empty, 300, 200, TPhotoFit::Cover));
}

TEST(CalendarPhotoMask, IntensityBecomesAlphaAndTinyMasksAreRefused)
{
    TBitmap32 photo;
    photo.SetSize(4, 4);
    photo.Clear(Color32(10, 20, 30));
    TBitmap32 mask;
    mask.SetSize(4, 4);
    mask.Clear(clWhite32);
    // The last column is black and must become fully transparent, while the colour channels of the
    // photo stay as they were.
    for (int y = 0; y < 4; ++y)
        mask.SetPixel(3, y, clBlack32);
    // A grey has three equal channels, so its intensity is the channel value itself, and 128
    // becomes alpha 128.
    mask.SetPixel(0, 0, Color32(128, 128, 128));
    // Pure red counts only by its weight: 61 * 255 = 15555, and 15555 / 256 = 60.76 is cut down to
    // 60.
    mask.SetPixel(1, 0, Color32(255, 0, 0));
    QString error;
    ASSERT_TRUE(ApplyMaskAsAlpha(photo, mask, &error));
    EXPECT_EQ(photo.Pixel(2, 2), Color32(10, 20, 30, 255));
    EXPECT_EQ(photo.Pixel(3, 1), Color32(10, 20, 30, 0));
    EXPECT_EQ(photo.Pixel(0, 0), Color32(10, 20, 30, 128));
    EXPECT_EQ(photo.Pixel(1, 0), Color32(10, 20, 30, 60));   // 61 * 255 / 256

    // One column is too narrow for a mask even though it has five rows. The refusal must also fill
    // the error text.
    TBitmap32 tiny;
    tiny.SetSize(1, 5);
    tiny.Clear(clWhite32);
    EXPECT_FALSE(ApplyMaskAsAlpha(photo, tiny, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(CalendarPhotoFrame, Geometry)
{
    // Input first (size, frame width in percent, whole picture or layer), then the expected values
    // in the order in which the loop compares them.
    struct Case {
        int W, H, dal;
        bool whole;
        int p, q, rw, rh, tx, ty;
    };
    // In the first row 1000 * 5 / 100 = 50, yet the picture is placed at 49 and the result is 1000
    // + 2 * 49 = 1098 wide. The whole picture has no such one-pixel overlap: it sits at 50 and
    // gives 1000 + 2 * 50 = 1100.
    const Case cases[] = {
        {1000, 800, 5, false, 50, 40, 1098, 880, 49, 40},   // landscape layer
        {800, 1000, 5, false, 31, 39, 862, 1078, 30, 39},   // portrait: p / 1.3
        {1000, 800, 5, true, 50, 50, 1100, 900, 50, 50},    // the whole picture
        {10, 10, 0, false, 1, 1, 10, 12, 0, 1},             // a zero width still frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " whole " << c.whole);
        // The two 20s are the tile's size. They affect only the canvas among the values examined
        // here, which is why the table has no column for them.
        const TAutoFrameGeometry g = AutoFrameGeometry(c.W, c.H, 20, 20, c.dal, c.whole);
        EXPECT_EQ(g.p, c.p);
        EXPECT_EQ(g.q, c.q);
        EXPECT_EQ(g.result, QSize(c.rw, c.rh));
        EXPECT_EQ(g.targetAt, QPoint(c.tx, c.ty));
    }
    // The canvas is at the tile's scale: 20 / 50 of (1100, 880).
    EXPECT_EQ(AutoFrameGeometry(1000, 800, 20, 20, 5, false).canvas, QSize(440, 352));
}

TEST(CalendarPhotoFrame, CornersAreMitredFromTheSidesTheyAdjoin)
{
    // Tile side = frame width, whole picture: the canvas equals R pixel for pixel.
    const int s = 4;
    // Red encodes x and green encodes y in steps of 60, so the 16 pixels all differ and a wrongly
    // turned tile can't pass by chance.
    TBitmap32 tile;
    tile.SetSize(s, s);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x)
            tile.SetPixel(x, y, Color32(uint8_t(x * 60), uint8_t(y * 60), 200));
    // The expected tile for each side: upright on top, mirrored vertically at the bottom, turned
    // clockwise on the right and counter-clockwise on the left. In all four, the tile's row 0
    // faces outwards.
    auto T = [&](int x, int y) { return tile.Pixel(x, y); };
    auto down = [&](int x, int y) { return tile.Pixel(x, s - 1 - y); };
    auto cw = [&](int x, int y) { return tile.Pixel(y, s - 1 - x); };
    auto ccw = [&](int x, int y) { return tile.Pixel(s - 1 - y, x); };

    TBitmap32 picture;
    picture.SetSize(40, 20);
    picture.Clear(kGreen);
    QString error;
    // 10 percent of 40 is 4, the tile's side, so no scaling blurs the comparison. The result is 40
    // + 2 * 4 by 20 + 2 * 4.
    ASSERT_TRUE(AutoFramingBitmap(picture, tile, 10, true, &error)) << error.toStdString();
    ASSERT_EQ(picture.Width(), 48);
    ASSERT_EQ(picture.Height(), 28);
    // 48 and 28 are multiples of 4, so a whole tile starts at the right and bottom corners too.
    const int bx = 48 - s, by = 28 - s;
    for (int y = 0; y < s; ++y) {
        for (int x = 0; x < s; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // The corner is split along its diagonal, and the diagonal itself belongs to the top
            // side. For example (1, 2) lies below it and comes from the left side: ccw(1, 2) is
            // tile pixel (1, 1).
            EXPECT_EQ(picture.Pixel(x, y), x >= y ? T(x, y) : ccw(x, y));
            // In this corner and the next the split runs along the other diagonal, x + y = 3. It
            // goes to the top side here and to the left side below.
            EXPECT_EQ(picture.Pixel(bx + x, y), x + y <= s - 1 ? T(x, y) : cw(x, y));
            EXPECT_EQ(picture.Pixel(x, by + y), x + y <= s - 1 ? ccw(x, y) : down(x, y));
            EXPECT_EQ(picture.Pixel(bx + x, by + y), x >= y ? cw(x, y) : down(x, y));
        }
    }
    EXPECT_EQ(picture.Pixel(4, 4), kGreen);          // the picture at (p, p)
    // The last picture pixel: 4 + 40 - 1 = 43 and 4 + 20 - 1 = 23.
    EXPECT_EQ(picture.Pixel(43, 23), kGreen);

    TBitmap32 empty;
    EXPECT_FALSE(AutoFramingBitmap(picture, empty, 10, true, &error));
    EXPECT_EQ(error, QStringLiteral("Пожалуйста, выберите рамку."));
}

// Prepares a white page and the photo, frame and mask files. Only the photo is entered in the
// options, so a test that wants a mask or frame must switch it on itself.
class CalendarPhotoPlacement : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        page.SetSize(600, 400);
        page.Clear(clWhite32);
        // 4:3 against the area's 3:2, so placing this photo really has to cut it.
        photoFile = SavePng(dir.filePath("photo.png"), Bands(400, 300));
        TBitmap32 tile;
        tile.SetSize(8, 8);
        tile.Clear(Color32(120, 60, 0));
        frameFile = SavePng(dir.filePath("23.bmp.png"), tile);
        TBitmap32 mask;
        // White 6 x 6 middle within a black rim two pixels wide: the corners of a masked photo
        // vanish and its centre stays opaque.
        mask.SetSize(10, 10);
        mask.Clear(clBlack32);
        for (int y = 2; y < 8; ++y)
            for (int x = 2; x < 8; ++x)
                mask.SetPixel(x, y, clWhite32);
        maskFile = SavePng(dir.filePath("mask.png"), mask);
        options.photoFile = photoFile;
    }

    QTemporaryDir dir;
    TBitmap32 page;
    TLayerCollection layers;
    QString photoFile, frameFile, maskFile;
    TCalendarPhotoOptions options;
    // Left, top, right, bottom: 300 x 200 at (10, 20).
    const TCalRect area{10, 20, 310, 220};
};

TEST_F(CalendarPhotoPlacement, ChoosingThePhotoAgainReplacesTheLayer)
{
    TCalendarPhotoResult r = AddAutoPhoto(page, layers, area, options, nullptr);
    EXPECT_TRUE(r.message.isEmpty()) << r.message.toStdString();
    r = AddAutoPhoto(page, layers, area, options, nullptr);
    const auto photos = PhotoLayers(layers);
    ASSERT_EQ(photos.size(), 1u);
    // The surviving layer has to be the one from the second call, not the first one kept.
    EXPECT_EQ(photos[0], r.layer);
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // list into macro arguments at its commas.
    EXPECT_EQ(photos[0]->Location(), (TLayerRect{10, 20, 310, 220}));
    EXPECT_TRUE(photos[0]->Scaled);
    EXPECT_EQ(photos[0]->Bitmap().Width(), 300);
    EXPECT_EQ(photos[0]->Bitmap().Height(), 200);
    EXPECT_EQ(page.Width(), 600);   // no frame asked: the page is untouched
}

TEST_F(CalendarPhotoPlacement, MaskShapesThePhotoAndAMissingMaskLeavesNoLayer)
{
    options.useMask = true;
    options.maskFile = maskFile;
    TCalendarPhotoResult r = AddAutoPhoto(page, layers, area, options, nullptr);
    ASSERT_NE(r.layer, nullptr);
    // The 10 x 10 mask is spread over the 300 x 200 photo, so (0, 0) falls in the black rim and
    // (150, 100) in the white middle.
    EXPECT_EQ(r.layer->Bitmap().Pixel(0, 0) >> 24, 0u);
    EXPECT_EQ(r.layer->Bitmap().Pixel(150, 100) >> 24, 255u);

    // The layer from the first call is still there. A missing mask must remove it as well, unlike
    // an unreadable photo, which leaves the old layer alone.
    options.maskFile = dir.filePath("gone.png");
    r = AddAutoPhoto(page, layers, area, options, nullptr);
    EXPECT_EQ(r.message, QStringLiteral("Пожалуйста, выберите маску."));
    EXPECT_EQ(r.layer, nullptr);
    EXPECT_TRUE(PhotoLayers(layers).empty());
    EXPECT_EQ(layers.Count(), 0);
}

TEST_F(CalendarPhotoPlacement, FrameGoesAroundThePhotoOrTheSelection)
{
    options.useFrame = true;
    options.frameFile = frameFile;
    options.dal = 5;
    TCalendarPhotoResult r = AddAutoPhoto(page, layers, area, options, nullptr);
    ASSERT_NE(r.layer, nullptr);
    // 300 x 200: p = 15, q = 10, R = 328 x 220; the layer keeps its place.
    EXPECT_EQ(r.layer->Bitmap().Width(), 328);
    EXPECT_EQ(r.layer->Bitmap().Height(), 220);
    EXPECT_EQ(r.layer->Location(), (TLayerRect{10, 20, 310, 220}));
    EXPECT_EQ(r.layer->Bitmap().Pixel(1, 1), Color32(120, 60, 0));
    // The photo starts at (14, 10) inside the framed bitmap, so this is photo pixel (150, 100), in
    // the green band.
    EXPECT_EQ(r.layer->Bitmap().Pixel(164, 110), kGreen);

    // No photo file: the frame still goes around what is selected, here nothing,
    // so around the whole page (p = 30).
    options.photoFile.clear();
    r = AddAutoPhoto(page, layers, area, options, nullptr);
    EXPECT_EQ(r.layer, nullptr);
    // The whole page grows by 30 on each side, 5 percent of its 600 width: 600 + 60 and 400 + 60.
    EXPECT_EQ(page.Width(), 660);
    EXPECT_EQ(page.Height(), 460);
    EXPECT_EQ(page.Pixel(1, 1), Color32(120, 60, 0));
    EXPECT_EQ(page.Pixel(100, 100), clWhite32);
}

TEST_F(CalendarPhotoPlacement, BadFilesKeepWhatIsThere)
{
    TCalendarPhotoResult r = AddAutoPhoto(page, layers, area, options, nullptr);
    // Kept to compare addresses later: an equal pointer shows that the layer was left in place,
    // not rebuilt.
    TBitmapLayer* first = r.layer;
    ASSERT_NE(first, nullptr);

    QFile junk(dir.filePath("junk.jpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The file exists and can be opened, so it is the decoding that has to fail.
    junk.write("not a picture at all");
    junk.close();
    options.photoFile = junk.fileName();
    r = AddAutoPhoto(page, layers, area, options, nullptr);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("Невозможно открыть файл.")));
    EXPECT_TRUE(r.message.contains(QStringLiteral("junk.jpg")));
    ASSERT_EQ(PhotoLayers(layers).size(), 1u);
    EXPECT_EQ(PhotoLayers(layers)[0], first);

    // A frame file that no longer exists: the message, the photo unframed.
    options.photoFile = photoFile;
    options.useFrame = true;
    options.frameFile = dir.filePath("gone.bmp");
    r = AddAutoPhoto(page, layers, area, options, nullptr);
    EXPECT_EQ(r.message, QStringLiteral("Пожалуйста, выберите рамку."));
    ASSERT_NE(r.layer, nullptr);
    // 300 and not 328: a missing frame costs only the frame, while the photo is still placed.
    EXPECT_EQ(r.layer->Bitmap().Width(), 300);
}

TEST_F(CalendarPhotoPlacement, ManualCropReplacesTheFileAndLayerHelpersMoveAndReplace)
{
    TBitmap32 crop = Bands(150, 100);
    options.manualCrop = true;
    // The options hold only a pointer, so the crop must outlive the AddAutoPhoto call.
    options.manualCropBitmap = &crop;
    // No such file exists, so a layer can only come from the crop.
    options.photoFile = dir.filePath("whatever-not-read.png");
    TCalendarPhotoResult r = AddAutoPhoto(page, layers, area, options, nullptr);
    ASSERT_NE(r.layer, nullptr) << r.message.toStdString();
    EXPECT_EQ(r.layer->Bitmap().Width(), 150);   // same ratio as the area: kept

    DinLayers(layers, 5, -3);
    EXPECT_EQ(r.layer->Location(), (TLayerRect{15, 17, 315, 217}));
    // ReBord swaps both the bitmap and the place of the layer at an index. The rectangle need not
    // match the bitmap's size.
    TBitmap32 b = Bands(7, 9);
    EXPECT_TRUE(ReBord(layers, b, 0, TLayerRect{1, 2, 3, 4}));
    EXPECT_EQ(r.layer->Bitmap().Width(), 7);
    EXPECT_EQ(r.layer->Location(), (TLayerRect{1, 2, 3, 4}));
    // The collection holds one layer, so index 5 is out of range and is reported with false.
    EXPECT_FALSE(ReBord(layers, b, 5, TLayerRect{}));
}
