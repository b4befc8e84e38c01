/*
 * Checks what GeneratorCalendar makes of a TInfoOfGen: a white page bitmap and, above it, a list
 * of layers for the months area, the title, the photo area and the months. Info builds a request,
 * TGenerated owns the page and layers and runs the generator on them, and Loc and InkIn read the
 * results. After Generate the calculated calendar is available from source1 for a year or source2
 * for a month, and layer positions are compared with its rectangles.
 */
#include <gtest/gtest.h>

#include <memory>

#include "calendar/generator/GeneratorCalendar.h"
#include "calendar/layout/TypeCalendar.h"
#include "document/layers/MainFormLayers.h"
#include "platform/gr32/TImgView32.h"
#include "platform/gr32/TLayers.h"

namespace {

constexpr TColor32 kRed = 0xFFFF0000, kBlack = 0xFF000000;

// The calendar type is derived from the layout so that the two agree; a test that wants a mismatch
// overwrites it. Title visibility is left at its default, which shows the title.
TInfoOfGen Info(TTypeTemplate layout, int w = 1200, int h = 900)
{
    TInfoOfGen info;
    info.Width = w;
    info.Height = h;
    info.TypeCalendar = IsYearTemplate(layout) ? TTypeCalendar::YearCalendar : TTypeCalendar::MonthCalendar;
    info.TypeTemplate = layout;
    info.TypeAntiAliasing = 1;
    info.ValueBorderCalendar = 1;
    info.DataCalendar.Year = 2026;
    info.DataCalendar.Month = 2;
    info.InfoHeadCalendar.HeadCalendarText = "2026";
    info.InfoHeadCalendar.CoefSizeText = 1;
    info.InfoHeadCalendar.ColorHeadCalendar = kBlack;
    // Black for working days and red for days off differ in the red channel, which is what the
    // colour tests look at.
    info.InfoMonths.ColorSimpleDay = kBlack;
    info.InfoMonths.ColorWeekendAndHoliday = kRed;
    info.InfoMonths.InfoHead.ColorHeadMonth = kBlack;
    return info;
}

// The generator works through pointers to page and layers. Members are destroyed in reverse order,
// so declaring gen last makes it go first.
struct TGenerated {
    TBitmap32 page;
    TLayerCollection layers;
    std::unique_ptr<GeneratorCalendar> gen;
    void Run(const TInfoOfGen& info)
    {
        gen = std::make_unique<GeneratorCalendar>(&page, &layers);
        gen->Generate(info);
    }
    // Gives null for a layer of another kind, which the tests check or rely on not happening.
    TBitmapLayer* Layer(int i) { return dynamic_cast<TBitmapLayer*>(layers.Items(i)); }
};

// Converts a layer position to whole pixels, so it can be compared with the rectangles of the
// layout.
TCalRect Loc(TBitmapLayer* l)
{
    const TLayerRect& r = l->Location();
    return {int(r.Left), int(r.Top), int(r.Right), int(r.Bottom)};
}

TEST(GeneratorCalendar, YearLayersInOrderWithTags)
{
    TGenerated g;
    g.Run(Info(TTypeTemplate::Year_Portrait_HeadTop1, 900, 1200));
    const TYearCalendar* c = g.gen->source1();
    ASSERT_NE(c, nullptr);
    // The months area, the title, the photo area and twelve months.
    ASSERT_EQ(g.layers.Count(), 15);
    for (int i = 0; i < g.layers.Count(); ++i) {
        TBitmapLayer* l = g.Layer(i);
        ASSERT_NE(l, nullptr);
        EXPECT_TRUE(l->Scaled);
        EXPECT_EQ(l->Bitmap().DrawMode(), TDrawMode::dmBlend);
        EXPECT_EQ(l->Bitmap().Width(), Loc(l).Width());
        EXPECT_EQ(l->Bitmap().Height(), Loc(l).Height());
        // The tag marks the months area and is how it can be told from the other layers.
        EXPECT_EQ(l->Tag, i == 0 ? kCalendarMonthsAreaTag : 0);
    }
    const TCalRect a = c->InternalRectMonths;
    // The area reaches a hundredth of its height further up than the layout says: 6 pixels for a
    // height of 600.
    EXPECT_EQ(Loc(g.Layer(0)), (TCalRect{a.Left, a.Top - a.Height() / 100, a.Right, a.Bottom}));
    EXPECT_EQ(Loc(g.Layer(1)), c->NameCalendar.rectRegion);
    EXPECT_EQ(Loc(g.Layer(2)), c->freeRectRegion);
    for (int m = 0; m < 12; ++m)
        EXPECT_EQ(Loc(g.Layer(3 + m)), c->data()->GetMonth(m).Rect());
    // The backing and the photo layer carry nothing.
    for (int i : {0, 2})
        for (int y = 0; y < g.Layer(i)->Bitmap().Height(); y += 7)
            for (int x = 0; x < g.Layer(i)->Bitmap().Width(); x += 7)
                ASSERT_EQ(g.Layer(i)->Bitmap().Pixel(x, y), 0u);
}

// The count is one layer per month, one for the months area, and one each for a title and a photo
// area if present. A year without a title has 12 + 1 + 1 = 14; a month page with everything has 4.
TEST(GeneratorCalendar, LayerListsPerKind)
{
    const struct {
        TTypeTemplate layout;
        bool title;
        int count;
        // Position of the tagged months area. It comes first in most of the year cases, but after
        // the title and photo, directly before the month, in the month layouts.
        int areaIndex;
    } cases[] = {
        {TTypeTemplate::Year_Portrait_HeadTop1, false, 14, 0},
        {TTypeTemplate::Year_Landscape_TopHead1, true, 14, 0},       // no photo area
        {TTypeTemplate::Year_Landscape_LeftHeadAllHieight, true, 14, 1},
        {TTypeTemplate::Year_Landscape_LeftHeadAllHieight, false, 13, 0},
        {TTypeTemplate::Year_Landscape_TopHeadAroundMonths, true, 15, 0},
        {TTypeTemplate::Month_Portrait_HeadTop1, true, 4, 2},
        {TTypeTemplate::Month_Portrait_HeadTop1, false, 3, 1},
        {TTypeTemplate::Month_Portrait_HeadTop2, true, 3, 1},     // no photo area
        {TTypeTemplate::Month_Landscape_AllWidth, false, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << int(c.layout) << (c.title ? " title" : " no title"));
        TGenerated g;
        TInfoOfGen info = Info(c.layout);
        info.InfoHeadCalendar.VisibleHeadCalendar = c.title;
        g.Run(info);
        ASSERT_EQ(g.layers.Count(), c.count);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(g.Layer(i)->Tag, i == c.areaIndex ? kCalendarMonthsAreaTag : 0) << i;
        // The two sources have different types, so one side is cast to the base class to give the
        // conditional a common type.
        const TypeCalendar* cal = g.gen->source1() ? static_cast<const TypeCalendar*>(g.gen->source1())
                                                   : g.gen->source2();
        ASSERT_NE(cal, nullptr);
        // In these layouts the months area is taken over unchanged, without the extension at the
        // top.
        if (!IsYearTemplate(c.layout) || c.layout == TTypeTemplate::Year_Landscape_LeftHeadAllHieight) {
            EXPECT_EQ(Loc(g.Layer(c.areaIndex)), cal->InternalRectMonths);
        }
        if (c.title) {
            // The title is the first layer, or the second when the months area comes before it.
            EXPECT_EQ(Loc(g.Layer(c.areaIndex == 0 ? 1 : 0)), cal->NameCalendar.rectRegion);
        }
        // The last layer belongs to the last month: December in a year, the one month otherwise.
        const TCalRect last = g.gen->source2() ? g.gen->source2()->data()->GetMonth().Rect()
                                               : g.gen->source1()->data()->GetMonth(11).Rect();
        EXPECT_EQ(Loc(g.Layer(c.count - 1)), last);
    }
}

// The calendar itself is in the layers, so the page under them must be plain white.
TEST(GeneratorCalendar, PageIsExactlyTheSizeAndWhite)
{
    TGenerated g;
    // Starts with a page of another size and colour, to show that Generate both resizes and
    // repaints it.
    g.page.SetSize(10, 10);
    g.page.Clear(0xFF123456);
    g.Run(Info(TTypeTemplate::Year_Landscape_TopHead1, 1201, 853));
    ASSERT_EQ(g.page.Width(), 1201);
    ASSERT_EQ(g.page.Height(), 853);
    for (int y = 0; y < g.page.Height(); y += 3)
        for (int x = 0; x < g.page.Width(); x += 3)
            ASSERT_EQ(g.page.Pixel(x, y), 0xFFFFFFFFu);
    EXPECT_EQ(g.page.Pixel(1200, 852), 0xFFFFFFFFu);
}

// Three requests that produce nothing. Page and layers must be untouched after them, which the
// marker colour and the layer count show.
TEST(GeneratorCalendar, QuarterAndMismatchedRequestsLeaveTheViewAlone)
{
    TGenerated g;
    g.page.SetSize(5, 5);
    g.page.Clear(0xFF123456);
    TInfoOfGen info = Info(TTypeTemplate::Year_Portrait_HeadTop1);
    info.TypeCalendar = TTypeCalendar::QuarterCalendar;
    g.Run(info);
    EXPECT_EQ(g.layers.Count(), 0);
    EXPECT_EQ(g.page.Width(), 5);
    EXPECT_EQ(g.page.Pixel(0, 0), 0xFF123456u);
    EXPECT_EQ(g.gen->source1(), nullptr);
    EXPECT_EQ(g.gen->source2(), nullptr);
    // A month layout asked for as a year calendar, and a page beyond the picture limits.
    info = Info(TTypeTemplate::Month_Portrait_HeadTop1);
    info.TypeCalendar = TTypeCalendar::YearCalendar;
    // A mismatch of type and layout counts as nothing to do and returns true, whereas the
    // oversized page that follows returns false and fills in the error text.
    EXPECT_TRUE(g.gen->Generate(info));
    info = Info(TTypeTemplate::Year_Portrait_HeadTop1, 40000, 40000);
    QString error;
    EXPECT_FALSE(g.gen->Generate(info, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(g.layers.Count(), 0);
    EXPECT_EQ(g.page.Pixel(0, 0), 0xFF123456u);
}

// The darkest pixel of a cell of a month layer: the glyph's own colour.
TColor32 InkIn(const TBitmap32& bmp, const TCalRect& r)
{
    // Selects by opacity, as the layer is transparent around the glyphs. The area is clipped to
    // the bitmap, and 0 comes back if nothing is drawn there. Of equally opaque pixels the first
    // one found is kept.
    TColor32 best = 0;
    for (int y = std::max(0, r.Top); y < std::min(bmp.Height(), r.Bottom); ++y)
        for (int x = std::max(0, r.Left); x < std::min(bmp.Width(), r.Right); ++x)
            if ((bmp.Pixel(x, y) >> 24) > (best >> 24))
                best = bmp.Pixel(x, y);
    return best;
}

TEST(GeneratorCalendar, WeekendAndHolidayNumbersAreRed)
{
    for (auto orientation : {TOrientationWeek::Vertical, TOrientationWeek::Horizontal}) {
        TGenerated g;
        TInfoOfGen info = Info(TTypeTemplate::Month_Landscape_AllWidth, 1400, 1000);
        info.DataPresentationCalendar.OrientationWeek = orientation;
        g.Run(info);
        const TMonthCalendar& feb = g.gen->source2()->data()->GetMonth();
        // The month is the last layer, and its bitmap shares the coordinates of the day cells,
        // counted from the corner of the box.
        const TBitmap32& bmp = g.Layer(g.layers.Count() - 1)->Bitmap();
        // 1 (Sunday), 23 (Monday, a holiday), 28 (Saturday) red; 2 and 24 black.
        for (int day : {1, 23, 28, 2, 24}) {
            const TCalRect& cell = feb.GetDay(day - 1).rectRegion;
            // Starts at the text point and not at the corner of the cell, and goes 40 pixels below
            // it in case a glyph is taller than its cell.
            const TCalRect ink{feb.GetDay(day - 1).pointText.x(), feb.GetDay(day - 1).pointText.y(), cell.Right,
                               cell.Bottom + 40};
            const TColor32 c = InkIn(bmp, ink);
            SCOPED_TRACE(testing::Message() << "day " << day << " colour " << std::hex << c);
            // Makes sure a nearly solid pixel was found; the colour of a faint edge pixel would
            // prove little.
            ASSERT_GT(c >> 24, 200u);
            const int r = (c >> 16) & 0xFF, gr = (c >> 8) & 0xFF;
            if (day == 2 || day == 24) {
                EXPECT_LT(r, 60);
            } else {
                EXPECT_GT(r, 200);
                EXPECT_LT(gr, 60);
            }
        }
        // Saturday's label is red, Monday's black.
        const QPoint sat = feb.GetDayWeekPoint(5), mon = feb.GetDayWeekPoint(0);
        EXPECT_GT((InkIn(bmp, {sat.x(), sat.y(), sat.x() + 60, sat.y() + 40}) >> 16) & 0xFF, 200u);
        EXPECT_LT((InkIn(bmp, {mon.x(), mon.y(), mon.x() + 60, mon.y() + 40}) >> 16) & 0xFF, 60u);
    }
}

// Uses the constructor that takes a view, whose bitmap and layers then serve as page and layer
// list.
TEST(GeneratorCalendar, YearCalendarDrawsOnAViewAndFlattens)
{
    TImgView32 view;
    GeneratorCalendar gen(&view);
    TInfoOfGen info = Info(TTypeTemplate::Year_Landscape_TopHead2, 1200, 800);
    // The year is limited to kCalendarLastYear instead of being refused.
    info.DataCalendar.Year = 3000;  // clamped
    gen.Generate(info);
    EXPECT_EQ(gen.source1()->Year, kCalendarLastYear);
    EXPECT_EQ(view.Bitmap().Width(), 1200);
    EXPECT_EQ(view.Layers().Count(), 15);
    TBitmap32 flat;
    // Merges the layers onto the page, so the text can be counted in a single picture.
    FlattenLayers(view.Bitmap(), view.Layers(), flat);
    int dark = 0, red = 0;
    for (int y = 0; y < flat.Height(); ++y)
        for (int x = 0; x < flat.Width(); ++x) {
            const TColor32 c = flat.Pixel(x, y);
            const int r = (c >> 16) & 0xFF, gg = (c >> 8) & 0xFF, b = c & 0xFF;
            // A comparison adds 1 or 0. The limits allow for smoothed edges, and the totals are
            // checked as lower bounds because the exact number depends on the drawn glyphs.
            dark += r < 80 && gg < 80 && b < 80;
            red += r > 200 && gg < 80 && b < 80;
        }
    EXPECT_GT(dark, 2000);
    EXPECT_GT(red, 200);
    gen.DeGenerate();
    // DeGenerate drops the calculated calendar, so pointers obtained from source1 earlier must not
    // be used after it.
    EXPECT_EQ(gen.source1(), nullptr);
    EXPECT_EQ(view.Layers().Count(), 15);  // the layers stay with the view
}

}  // namespace
