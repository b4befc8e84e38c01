// The preview pipeline without the main window: backing, background,
// photo, merge, and what a missing file does.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "calendar/generator/GeneratorCalendar.h"
#include "calendar/layout/TypeCalendar.h"
#include "calendar/panel/CalendarPanelState.h"
#include "calendar/panel/CalendarPreview.h"
#include "calendar/photo/CalendarPhoto.h"
#include "platform/gr32/TLayers.h"

namespace {

// Builds calendar previews on a bare bitmap and layer collection and checks the outcome by reading
// single pixels, layer counts and messages. The first test calls the whitening step directly on
// hand-made layers. The others go through the fixture: a test adjusts the state from State(), and
// Run() resets the page and layers, hands both to the generator and to MakeCalendarPreview, then
// returns the result. Sources are flat, distinct colours (blue background, green photo, white
// backing), so an exact colour match tells which stage painted a pixel.
TEST(CalendarBackingTest, EveryMonthsAreaLayerTurnsWhiteAtTheAlpha)
{
    TLayerCollection layers;
    auto* other = new TBitmapLayer(&layers);
    other->Bitmap().SetSize(4, 4);
    other->Bitmap().Clear(Color32(10, 20, 30));
    for (int i = 0; i < 2; ++i) {  // the last layer counts too
        auto* area = new TBitmapLayer(&layers);
        area->Tag = kCalendarMonthsAreaTag;
        area->Bitmap().SetSize(4, 4);
        area->Bitmap().Clear(clTransparent32);
    }
    // 50 percent of 255 is 127.5, so the 128 expected below also pins the rounding up.
    WhitenCalendarBacking(layers, BackingAlpha(50));
    for (int i = 1; i < 3; ++i) {
        const TBitmap32& b = static_cast<TBitmapLayer*>(layers.Items(i))->Bitmap();
        EXPECT_EQ(b.Pixel(3, 3), clWhite32);
        EXPECT_EQ(b.MasterAlpha(), 128);
        EXPECT_EQ(b.DrawMode(), TDrawMode::dmBlend);
    }
    EXPECT_EQ(other->Bitmap().Pixel(0, 0), Color32(10, 20, 30));
    EXPECT_EQ(other->Bitmap().MasterAlpha(), 255);
}

class CalendarPreviewTest : public ::testing::Test {
protected:
    CalendarPanelState State()
    {
        CalendarPanelState s;
        s.year = QStringLiteral("2026");
        s.pageWidth = 600;
        s.pageHeight = 800;
        s.antiAlias = 1;
        s.background = TCalBackground::Solid;
        s.solidColor = Color32(0, 0, 200);
        return s;
    }
    TCalendarPreviewResult Run(const CalendarPanelState& s)
    {
        // A repeated Run starts from an empty page and no layers, but steps is not reset and would
        // keep adding up within one test.
        page = TBitmap32();
        layers.Clear();
        GeneratorCalendar generator(&page, &layers);
        TCalendarPreviewInput input;
        input.state = &s;
        input.headK = s.headK;
        input.step = [this] { ++steps; };
        return MakeCalendarPreview(page, layers, generator, input);
    }
    QString Photo()
    {
        // One flat colour survives scaling and cropping, so tests can look for the photo without
        // knowing how it was fitted.
        TBitmap32 p(300, 200);
        p.Clear(Color32(0, 220, 0));
        const QString file = dir.filePath(QStringLiteral("photo.png"));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a QString.
        EXPECT_TRUE(p.ImageView().save(file, "PNG"));
        return file;
    }

    QTemporaryDir dir;
    TBitmap32 page;
    TLayerCollection layers;
    int steps = 0;
};

TEST_F(CalendarPreviewTest, MergesEverythingIntoThePageAndStepsThroughTheStages)
{
    CalendarPanelState s = State();
    s.photoFile = Photo();
    const TCalendarPreviewResult r = Run(s);
    ASSERT_TRUE(r.generated);
    EXPECT_TRUE(r.messages.isEmpty());
    EXPECT_EQ(layers.Count(), 0);
    EXPECT_EQ(page.Width(), 600);
    EXPECT_EQ(steps, 8);
    EXPECT_EQ(page.Pixel(0, 0), Color32(0, 0, 200));  // the solid background
    // An empty area would make the centre computed next meaningless, so the test stops here.
    ASSERT_GT(r.photoArea.Width(), 0);
    const int cx = (r.photoArea.Left + r.photoArea.Right) / 2, cy = (r.photoArea.Top + r.photoArea.Bottom) / 2;
    EXPECT_EQ(page.Pixel(cx, cy), Color32(0, 220, 0));  // the photo in its area
}

TEST_F(CalendarPreviewTest, TheBackingWhitensTheMonthsOverTheBackground)
{
    CalendarPanelState s = State();
    s.photo = false;
    s.backing = true;
    // Full opacity is needed for the exact match below: at 50 the blue would show through and no
    // backed pixel would equal clWhite32.
    s.backingOpacity = 100;
    ASSERT_TRUE(Run(s).generated);
    // Some pixel of the months' area is white now (blue without the backing).
    int white = 0;
    // Samples the lower half on a 7-pixel grid: 58 rows by 86 columns on a 600x800 page, 4988
    // points, of which more than 100 must be white.
    for (int y = page.Height() / 2; y < page.Height(); y += 7)
        for (int x = 0; x < page.Width(); x += 7)
            white += page.Pixel(x, y) == clWhite32;
    EXPECT_GT(white, 100);
}

TEST_F(CalendarPreviewTest, MissingFilesAreToldAndTheCalendarIsDrawnWithoutThem)
{
    CalendarPanelState s = State();
    // The photo does exist, so exactly two messages are expected, background first and mask
    // second.
    s.photoFile = Photo();
    s.background = TCalBackground::File;
    s.backFile = dir.filePath(QStringLiteral("gone.jpg"));
    s.decor = TCalDecor::Mask;
    s.maskFile = dir.filePath(QStringLiteral("gone-mask.jpg"));
    const TCalendarPreviewResult r = Run(s);
    ASSERT_TRUE(r.generated);
    ASSERT_EQ(r.messages.size(), 2);
    EXPECT_TRUE(r.messages[0].startsWith(QStringLiteral("Невозможно открыть файл.")));
    EXPECT_EQ(r.messages[1], QStringLiteral("Пожалуйста, выберите маску."));
    // solidColor is still set to blue here, so white also shows that a failed background file does
    // not fall back to it.
    EXPECT_EQ(page.Pixel(0, 0), clWhite32);  // the white page stays
    EXPECT_EQ(layers.Count(), 0);
}

TEST_F(CalendarPreviewTest, ALayoutWithoutAPhotoAreaPlacesNoPhoto)
{
    CalendarPanelState s = State();
    s.photoFile = Photo();
    s.yearStyle = 2;  // "Простой горизонтальный"
    s.pageWidth = 800;
    s.pageHeight = 600;
    const TCalendarPreviewResult r = Run(s);
    ASSERT_TRUE(r.generated);
    // Leaving the photo out is not reported as an error.
    EXPECT_TRUE(r.messages.isEmpty());
    for (int y = 0; y < page.Height(); y += 5)
        for (int x = 0; x < page.Width(); x += 5)
            ASSERT_NE(page.Pixel(x, y), Color32(0, 220, 0)) << x << "," << y;
}

}  // namespace
