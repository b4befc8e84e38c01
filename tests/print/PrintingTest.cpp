// Printing without a window: the print resolution, the margin limits, the
// paper at print resolution and the page rendered from full-size photos.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "output/print/PageFormats.h"
#include "output/print/Printing.h"
#include "platform/gr32/TBitmap32.h"

TEST(PrintResolution, CappedBySixHundredForPhotoPapersElseThreeHundred)
{
    struct Case {
        int printerDpi, paperIndex, expected;
    } cases[] = {
        {1200, 0, 600}, {1200, 2, 600}, {1200, 3, 300}, {1200, 6, 300},
        {300, 0, 300},  {150, 4, 150},  {0, 1, 600},    {0, 5, 300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintDpi(c.printerDpi, c.paperIndex), c.expected) << c.printerDpi << " " << c.paperIndex;
}

TEST(PrintResolution, PaperSizeAndMarginLimits)
{
    TPageFormat a4;
    a4.PageUnits = TPageUnits::puMm;
    a4.PageWidth = 210;
    a4.PageHeight = 297;
    const TPageSizePx p = PrintPaperSizePx(a4, false, 300);
    EXPECT_EQ(p.Width, 2480);
    EXPECT_EQ(p.Height, 3508);
    const TPageSizePx l = PrintPaperSizePx(a4, true, 300);
    EXPECT_EQ(l.Width, 3508);
    EXPECT_EQ(l.Height, 2480);

    EXPECT_EQ(MarginMinimumMm(0), 0);
    EXPECT_EQ(MarginMinimumMm(5), 5);
    EXPECT_EQ(MarginMinimumMm(5.0000001), 5);
    EXPECT_EQ(MarginMinimumMm(4.2), 5);  // never inside the unprintable strip
    EXPECT_EQ(MarginMinimumMm(-1), 0);
}

namespace {

// A picture whose four quarters differ, so turns, mirrors and crops show.
TBitmap32 Quarters(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, x < w / 2 ? (y < h / 2 ? 0xFFFF0000u : 0xFF00FF00u) : (y < h / 2 ? 0xFF0000FFu : 0xFF000000u));
    return b;
}

}  // namespace

TEST(PrintRendering, PhotosLandWhereThePageShowsThem)
{
    // A 100 x 150 page at 3 print pixels per preview pixel, margins of 10.
    const TLayerRect margin{10, 10, 90, 140};
    TPrintPhoto a;
    a.Picture = std::make_shared<const TBitmap32>(Quarters(400, 200));
    a.Location = {20, 30, 60, 50};
    TPrintPhoto turned = a;
    turned.Angle = -90;  // a quarter turn to the right
    turned.Location = {20, 60, 40, 100};
    TPrintPhoto cut = a;
    cut.Crop = {0.5, 0, 1, 0.5};  // the top-right quarter only
    cut.Location = {60, 100, 80, 120};
    TBitmap32 out;
    int calls = 0;
    ASSERT_TRUE(RenderPrintPage(margin, 3, 3, {a, turned, cut}, out, [&](int) { return ++calls > 0; }));
    EXPECT_EQ(calls, 3);
    ASSERT_EQ(out.Width(), 240);
    ASSERT_EQ(out.Height(), 390);
    EXPECT_EQ(out.Pixel(5, 5), 0xFFFFFFFFu);  // white paper
    // a: (20..60, 30..50) -> (30..150, 60..120); red top-left, blue top-right.
    EXPECT_EQ(out.Pixel(35, 65), 0xFFFF0000u);
    EXPECT_EQ(out.Pixel(145, 65), 0xFF0000FFu);
    EXPECT_EQ(out.Pixel(145, 115), 0xFF000000u);
    EXPECT_EQ(out.Pixel(28, 65), 0xFFFFFFFFu);
    // Turned right: the red top-left quarter goes to the top-right.
    EXPECT_EQ(out.Pixel(30 + 55, 150 + 5), 0xFFFF0000u);
    EXPECT_EQ(out.Pixel(30 + 5, 150 + 5), 0xFF00FF00u);
    // The cut shows blue only.
    EXPECT_EQ(out.Pixel(150 + 5, 270 + 5), 0xFF0000FFu);
    EXPECT_EQ(out.Pixel(150 + 55, 270 + 55), 0xFF0000FFu);

    // A file that cannot be read is left out and named.
    TPrintPhoto gone;
    gone.FileName = QStringLiteral("/nonexistent/photo.jpg");
    gone.Location = {20, 30, 60, 50};
    QStringList failed;
    ASSERT_TRUE(RenderPrintPage(margin, 3, 3, {gone}, out, {}, &failed));
    EXPECT_EQ(failed, QStringList{gone.FileName});
    EXPECT_EQ(out.Pixel(35, 65), 0xFFFFFFFFu);

    // Stopping ends the rendering.
    EXPECT_FALSE(RenderPrintPage(margin, 3, 3, {a, a}, out, [](int i) { return i < 0; }));
    // An empty margin rectangle makes no page.
    EXPECT_FALSE(RenderPrintPage({10, 10, 10, 20}, 3, 3, {}, out));
}

TEST(PrintRendering, AFileIsReadAtFullSizeAndBlendedOverThePaper)
{
    QTemporaryDir dir;
    QImage image(1200, 800, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255, 128));
    const QString png = dir.filePath(QStringLiteral("half.png"));
    ASSERT_TRUE(image.save(png));
    TPrintPhoto p;
    p.FileName = png;
    p.Location = {0, 0, 60, 40};
    TBitmap32 out;
    ASSERT_TRUE(RenderPrintPage({0, 0, 100, 100}, 10, 10, {p}, out));
    ASSERT_EQ(out.Width(), 1000);
    const TColor32 c = out.Pixel(300, 200);
    EXPECT_EQ(AlphaComponent(c), 255);
    EXPECT_NEAR(RedComponent(c), 127, 2);
    EXPECT_NEAR(BlueComponent(c), 255, 1);
}
