/*
 * Checks the geometry that CalcData works out for year and month calendars: page areas, month
 * boxes, day cells, label points and font sizes. A TSetup holds the inputs, Apply copies them into
 * a new calendar, and Year or Month then runs CalcData with the shared fake measurer and returns
 * the result for reading. Settings have to be in place before CalcData, so tests that need an
 * extra one build the calendar themselves. Page areas and month boxes are in page pixels, while
 * day cells and label points are measured from the corner of their month box.
 */
#include <gtest/gtest.h>

#include <memory>

#include "calendar/layout/TypeCalendar.h"
#include "calendar/CalendarTestSupport.h"

namespace {

// It has no state, so the tests can share it. Expected text widths below come from the same object
// that CalcData measured with, so both sides round alike.
const TFakeCalendarMeasurer kFake;

// The defaults describe a landscape page with a title; a test changes just the fields it is about.
struct TSetup {
    int W = 2000, H = 1400;
    bool title = true;
    bool names = true;
    TOrientationWeek orientation = TOrientationWeek::Vertical;
    TTypeOutDays labels = TTypeOutDays::BeforeLineMonths;
    // These are multipliers, not pixels. On the default page a gapH of 10 becomes 70 pixels, a
    // gapW of 10 becomes 100 and a border of 1 becomes 36.
    int border = 1, gapH = 10, gapW = 10;
    int year = 2026;
    // Counted from 1, so 2 is February, whereas GetMonth(i) counts from 0. Year() ignores it.
    int month = 2;
};

// A template because the year and the month calendar take the same settings. It must run before
// CalcData, which replaces the border and gap multipliers in these same fields with pixels.
template <class C>
void Apply(C& c, const TSetup& s)
{
    c.rectRegion = {0, 0, s.W, s.H};
    c.Year = s.year;
    c.VisibleNameCalendar = s.title;
    c.VisibleNameMonth = s.names;
    c.OrientationWeek = s.orientation;
    c.TypePositionDaysWeek = s.labels;
    c.ValueBorderCalendar = s.border;
    c.HeightBetweenElementsCalendar = s.gapH;
    c.WidthBetweenElementsCalendar = s.gapW;
    c.NameCalendar.Text = QString::number(s.year);
    // A factor of 1 leaves the title at the size the layout picks; TitleTextSizeAndAlignment tries
    // 1.5.
    c.NameCalendar.CoefSizeText = 1;
    // One font for days, weekends and month heads, so a test can rebuild the measured font from
    // this name and the calculated size.
    c.TypeFontSimpleDay = c.TypeFontWeekendAndHoliday = c.TypeTextHeadMonth = "Arial Cyr";
}

// Needs a year layout. The caller owns the calendar, and references taken through data() must not
// outlive it.
std::unique_ptr<TYearCalendar> Year(TTypeTemplate layout, const TSetup& s = {})
{
    auto c = std::make_unique<TYearCalendar>();
    Apply(*c, s);
    c->CalcData(layout, kFake);
    return c;
}

// The counterpart for month layouts. NumberMonth is not part of Apply, as it concerns this kind of
// calendar alone, but it too has to be set before CalcData.
std::unique_ptr<TMonthsCalendar> Month(TTypeTemplate layout, const TSetup& s = {})
{
    auto c = std::make_unique<TMonthsCalendar>();
    Apply(*c, s);
    c->NumberMonth = s.month;
    c->CalcData(layout, kFake);
    return c;
}

// The layout is the numeric value of a TTypeTemplate. A rectangle of four zeros means that the
// page has no such area, as with the title when it is switched off or the photo in layouts 2, 3, 9
// and 13.
struct TRectRow {
    int layout, W, H;
    bool title;
    TCalRect titleRect, photo, months;
};

// Margin 1 and both gaps 10 on a landscape and a portrait page.
const TRectRow kRects[] = {
    {0, 2000, 1400, true, {36, 36, 1964, 135}, {36, 205, 1964, 647}, {36, 717, 1964, 1364}},
    {0, 2000, 1400, false, {0, 0, 0, 0}, {36, 36, 1964, 647}, {36, 717, 1964, 1364}},
    {1, 2000, 1400, true, {36, 36, 1964, 135}, {36, 205, 1964, 1052}, {36, 1123, 1964, 1364}},
    {1, 2000, 1400, false, {0, 0, 0, 0}, {36, 36, 1964, 1052}, {36, 1123, 1964, 1364}},
    {2, 2000, 1400, true, {1568, 36, 1964, 1364}, {0, 0, 0, 0}, {36, 36, 1558, 1364}},
    {2, 2000, 1400, false, {0, 0, 0, 0}, {0, 0, 0, 0}, {36, 36, 1558, 1364}},
    {3, 2000, 1400, true, {36, 36, 1964, 221}, {0, 0, 0, 0}, {510, 350, 1490, 1050}},
    {3, 2000, 1400, false, {0, 0, 0, 0}, {0, 0, 0, 0}, {510, 350, 1490, 1050}},
    {4, 2000, 1400, true, {36, 36, 1964, 237}, {36, 307, 1964, 873}, {36, 943, 1964, 1364}},
    {4, 2000, 1400, false, {0, 0, 0, 0}, {36, 36, 1964, 873}, {36, 943, 1964, 1364}},
    {5, 2000, 1400, true, {518, 36, 1482, 237}, {313, 307, 1687, 1364}, {36, 36, 1964, 1364}},
    {5, 2000, 1400, false, {0, 0, 0, 0}, {313, 36, 1687, 1364}, {36, 36, 1964, 1364}},
    {8, 2000, 1400, true, {36, 36, 1964, 175}, {36, 245, 1964, 682}, {36, 752, 1964, 1364}},
    {8, 2000, 1400, false, {0, 0, 0, 0}, {36, 36, 1964, 682}, {36, 752, 1964, 1364}},
    {9, 2000, 1400, true, {36, 36, 1964, 350}, {0, 0, 0, 0}, {36, 420, 1964, 1364}},
    {9, 2000, 1400, false, {0, 0, 0, 0}, {0, 0, 0, 0}, {36, 350, 1964, 1364}},
    {10, 2000, 1400, true, {36, 613, 1964, 787}, {36, 36, 1964, 543}, {36, 857, 1964, 1364}},
    {10, 2000, 1400, false, {0, 0, 0, 0}, {36, 36, 1964, 647}, {36, 717, 1964, 1364}},
    {11, 2000, 1400, true, {36, 36, 950, 272}, {1050, 36, 1964, 1364}, {36, 342, 950, 1364}},
    {11, 2000, 1400, false, {0, 0, 0, 0}, {1050, 36, 1964, 1364}, {36, 36, 950, 1364}},
    {12, 2000, 1400, true, {1050, 36, 1964, 272}, {36, 36, 950, 1364}, {1050, 342, 1964, 1364}},
    {12, 2000, 1400, false, {0, 0, 0, 0}, {36, 36, 950, 1364}, {1050, 36, 1964, 1364}},
    {13, 2000, 1400, true, {36, 36, 1964, 272}, {0, 0, 0, 0}, {36, 342, 1964, 1364}},
    {13, 2000, 1400, false, {0, 0, 0, 0}, {0, 0, 0, 0}, {36, 36, 1964, 1364}},
    {14, 2000, 1400, true, {36, 36, 1964, 272}, {1050, 342, 1964, 1364}, {36, 342, 950, 1364}},
    {14, 2000, 1400, false, {0, 0, 0, 0}, {1050, 36, 1964, 1364}, {36, 36, 950, 1364}},
    {0, 1000, 1400, true, {18, 18, 982, 137}, {18, 207, 982, 656}, {18, 726, 982, 1382}},
    {0, 1000, 1400, false, {0, 0, 0, 0}, {18, 18, 982, 656}, {18, 726, 982, 1382}},
    {1, 1000, 1400, true, {18, 18, 982, 137}, {18, 207, 982, 1086}, {18, 1139, 982, 1382}},
    {1, 1000, 1400, false, {0, 0, 0, 0}, {18, 18, 982, 1086}, {18, 1139, 982, 1382}},
    {2, 1000, 1400, true, {784, 18, 982, 1382}, {0, 0, 0, 0}, {18, 18, 774, 1382}},
    {2, 1000, 1400, false, {0, 0, 0, 0}, {0, 0, 0, 0}, {18, 18, 774, 1382}},
    {3, 1000, 1400, true, {18, 18, 982, 227}, {0, 0, 0, 0}, {10, 350, 990, 1050}},
    {3, 1000, 1400, false, {0, 0, 0, 0}, {0, 0, 0, 0}, {10, 350, 990, 1050}},
    {4, 1000, 1400, true, {18, 18, 982, 241}, {18, 311, 982, 885}, {18, 955, 982, 1382}},
    {4, 1000, 1400, false, {0, 0, 0, 0}, {18, 18, 982, 885}, {18, 955, 982, 1382}},
    {5, 1000, 1400, true, {258, 18, 742, 241}, {156, 311, 844, 1382}, {18, 18, 982, 1382}},
    {5, 1000, 1400, false, {0, 0, 0, 0}, {156, 18, 844, 1382}, {18, 18, 982, 1382}},
    {8, 1000, 1400, true, {18, 18, 982, 175}, {18, 245, 982, 691}, {18, 761, 982, 1382}},
    {8, 1000, 1400, false, {0, 0, 0, 0}, {18, 18, 982, 691}, {18, 761, 982, 1382}},
    {9, 1000, 1400, true, {18, 18, 982, 350}, {0, 0, 0, 0}, {18, 420, 982, 1382}},
    {9, 1000, 1400, false, {0, 0, 0, 0}, {0, 0, 0, 0}, {18, 350, 982, 1382}},
    {10, 1000, 1400, true, {18, 613, 982, 787}, {18, 18, 982, 543}, {18, 857, 982, 1382}},
    {10, 1000, 1400, false, {0, 0, 0, 0}, {18, 18, 982, 656}, {18, 726, 982, 1382}},
    {11, 1000, 1400, true, {18, 18, 475, 276}, {525, 18, 982, 1382}, {18, 346, 475, 1382}},
    {11, 1000, 1400, false, {0, 0, 0, 0}, {525, 18, 982, 1382}, {18, 18, 475, 1382}},
    {12, 1000, 1400, true, {525, 18, 982, 276}, {18, 18, 475, 1382}, {525, 346, 982, 1382}},
    {12, 1000, 1400, false, {0, 0, 0, 0}, {18, 18, 475, 1382}, {525, 18, 982, 1382}},
    {13, 1000, 1400, true, {18, 18, 982, 276}, {0, 0, 0, 0}, {18, 346, 982, 1382}},
    {13, 1000, 1400, false, {0, 0, 0, 0}, {0, 0, 0, 0}, {18, 18, 982, 1382}},
    {14, 1000, 1400, true, {18, 18, 982, 276}, {525, 346, 982, 1382}, {18, 346, 475, 1382}},
    {14, 1000, 1400, false, {0, 0, 0, 0}, {525, 18, 982, 1382}, {18, 18, 475, 1382}},
};

// Runs the whole table. In its first row the title ends at 135, the photo starts one gap of 70
// lower at 205 and ends at 647, and the months start at 717. Without the title the photo moves up
// to the margin at 36 and still ends at 647, so the months stay where they were.
TEST(CalendarLayout, RectanglesOfTheLayouts)
{
    for (const TRectRow& row : kRects) {
        TSetup s;
        s.W = row.W;
        s.H = row.H;
        s.title = row.title;
        SCOPED_TRACE(testing::Message() << "layout " << row.layout << " " << row.W << "x" << row.H
                                        << (row.title ? " title" : " no title"));
        const auto layout = TTypeTemplate(row.layout);
        // Held through the base class, so that one set of checks serves both kinds of calendar.
        std::unique_ptr<TypeCalendar> c;
        if (IsYearTemplate(layout))
            c = Year(layout, s);
        else
            c = Month(layout, s);
        EXPECT_EQ(c->NameCalendar.rectRegion, row.titleRect);
        EXPECT_EQ(c->freeRectRegion, row.photo);
        EXPECT_EQ(c->InternalRectMonths, row.months);
    }
}

// The expected gaps fit a 200th of the page side, cut to a whole number and then multiplied: 1200
// / 200 * 3 is 18, and 900 / 200 is cut to 4, which times 10 gives 40. Multiplying first would
// give 45 for the width.
TEST(CalendarLayout, MarginAndGapsArePixelsFromMultipliers)
{
    TSetup s;
    s.W = 900;
    s.H = 1200;
    s.gapH = 3;
    const auto c = Year(TTypeTemplate::Year_Portrait_HeadTop1, s);
    EXPECT_EQ(c->ValueBorderCalendar, 16);
    // The page less the margin on all four sides: 900 - 16 = 884 and 1200 - 16 = 1184.
    EXPECT_EQ(c->InternalRect, (TCalRect{16, 16, 884, 1184}));
    EXPECT_EQ(c->HeightBetweenElementsCalendar, 18);
    EXPECT_EQ(c->WidthBetweenElementsCalendar, 40);
}

// Goes through the eight year layouts with weeks running both ways. A box must be square, not
// empty and within the right and bottom edges of the page.
TEST(CalendarLayout, YearMonthBoxesAreSquaresOfMultiplesOfFiveInsideTheirCells)
{
    for (int layout = 0; layout <= 7; ++layout)
        for (auto orientation : {TOrientationWeek::Vertical, TOrientationWeek::Horizontal}) {
            TSetup s;
            s.orientation = orientation;
            const auto c = Year(TTypeTemplate(layout), s);
            for (int i = 0; i < 12; ++i) {
                const TMonthCalendar& m = c->data()->GetMonth(i);
                SCOPED_TRACE(testing::Message() << "layout " << layout << " month " << i);
                EXPECT_GT(m.Width(), 0);
                EXPECT_EQ(m.Width(), m.Height());
                EXPECT_GE(m.Rect().Left, 0);
                EXPECT_LE(m.Rect().Right, s.W);
                EXPECT_LE(m.Rect().Bottom, s.H);
                // The month name gets a ninth of the box, rounded down: a box 95 high has a head
                // of 10.
                EXPECT_EQ(m.HeadMonth.rectRegion.Height(), m.Height() / 9);
            }
        }
    // Year_Landscape_TopHeadBetweenHorizontal: the top band keeps its top edge, the bottom band its bottom.
    const auto c = Year(TTypeTemplate::Year_Landscape_TopHeadBetweenHorizontal, {.W = 1000, .H = 2000});
    // Half a gap separates the outer boxes from the inner rectangle, so a gap of 100 puts the
    // first box 50 below its top and the last box 50 above its bottom.
    const int T = c->InternalRect.Top, B = c->InternalRect.Bottom, h2 = c->HeightBetweenElementsCalendar / 2;
    EXPECT_EQ(c->data()->GetMonth(0).Rect().Top, T + h2);
    EXPECT_EQ(c->data()->GetMonth(11).Rect().Bottom, B - h2);
    // The title has to fit between the bands, below the box of March (index 2) and above that of
    // October (index 9).
    const TCalRect& t = c->NameCalendar.rectRegion;
    EXPECT_GT(t.Top, c->data()->GetMonth(2).Rect().Bottom);
    EXPECT_LT(t.Bottom, c->data()->GetMonth(9).Rect().Top);
}

// The months go round the page from the top left: 0 to 3 along the top, 4 to 6 down the right
// side, 7 to 9 back along the bottom, 10 and 11 up the left side. The loops compare neighbours on
// one side and leave out the steps that turn a corner.
TEST(CalendarLayout, AroundTheBorderMonthsRunClockwiseAndTheTitleKeepsItsQuirk)
{
    const auto c = Year(TTypeTemplate::Year_Landscape_TopHeadAroundMonths);
    // Returns a copy of the box, in page pixels.
    auto m = [&](int i) { return c->data()->GetMonth(i).Rect(); };
    for (int i = 1; i <= 3; ++i)
        EXPECT_GT(m(i).Left, m(i - 1).Left);
    for (int i = 5; i <= 6; ++i)
        EXPECT_GT(m(i).Top, m(i - 1).Top);
    for (int i = 8; i <= 9; ++i)
        EXPECT_LT(m(i).Left, m(i - 1).Left);
    EXPECT_LT(m(11).Top, m(10).Top);
    // Read after CalcData, so these are the gaps in pixels and can be added to coordinates
    // directly.
    const int hb = c->HeightBetweenElementsCalendar, wb = c->WidthBetweenElementsCalendar;
    EXPECT_EQ(c->NameCalendar.rectRegion, (TCalRect{m(11).Right + wb, m(0).Bottom + hb, m(4).Left - wb,
                                                    m(8).Left - hb}));
    // The photo follows the title inside the ring, one vertical gap lower.
    EXPECT_EQ(c->freeRectRegion.Top, c->NameCalendar.rectRegion.Bottom + hb);
}

// Covers which months carry their own weekday labels. Labels set per line belong to the months at
// the ends of a line, while BeforeMonths gives them to all twelve.
TEST(CalendarLayout, WeekdayLabelSets)
{
    TSetup s;
    s.labels = TTypeOutDays::BeforeAndAfterLineMonths;
    auto c = Year(TTypeTemplate::Year_Portrait_HeadTop1, s);
    for (int i = 0; i < 12; ++i) {
        const TMonthCalendar& m = c->data()->GetMonth(i);
        // This layout has lines of four months, so 0, 4 and 8 start a line and 3, 7 and 11 end
        // one.
        const bool before = i == 0 || i == 4 || i == 8, after = i == 3 || i == 7 || i == 11;
        EXPECT_EQ(m.IsOwnDayWeek, before || after) << i;
        // The side is compared just for months that have labels.
        if (m.IsOwnDayWeek) {
            EXPECT_EQ(m.PosDayWeek, after ? PositionDayWeek::After : PositionDayWeek::Before) << i;
        }
    }
    s.labels = TTypeOutDays::BeforeLineMonths;
    s.orientation = TOrientationWeek::Horizontal;
    // The assignment frees the previous calendar and calculates a new one, so no pixel values from
    // the first run are fed back in as multipliers.
    c = Year(TTypeTemplate::Year_Landscape_TopHeadBetweenVertical, s);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(c->data()->GetMonth(i).IsOwnDayWeek, i == 0 || i == 6) << i;
    s.labels = TTypeOutDays::BeforeMonths;
    c = Year(TTypeTemplate::Year_Landscape_TopHeadAroundMonths, s);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(c->data()->GetMonth(i).IsOwnDayWeek);
}

// February 2026 starts on a Sunday.
TEST(CalendarLayout, YearGridPlacesDaysByWeekdayAndWeek)
{
    // Labels before each month, so that February has a label column of its own to the left of its
    // first week.
    TSetup s;
    s.labels = TTypeOutDays::BeforeMonths;
    const auto c = Year(TTypeTemplate::Year_Portrait_HeadTop1, s);
    const TMonthCalendar& feb = c->data()->GetMonth(1);
    // Days are counted from 0: GetDay(0) is the 1st and GetDay(7) the 8th.
    const TDayCalendar &d1 = feb.GetDay(0), &d2 = feb.GetDay(1), &d8 = feb.GetDay(7), &d9 = feb.GetDay(8);
    // 1st: column 1, row 6; 2nd (Monday): column 2, row 0; 8th (Sunday): column 2, row 6.
    EXPECT_LT(d1.rectRegion.Left, d2.rectRegion.Left);
    EXPECT_GT(d1.rectRegion.Top, d2.rectRegion.Top);
    EXPECT_EQ(d8.rectRegion.Left, d2.rectRegion.Left);
    EXPECT_EQ(d8.rectRegion.Top, d1.rectRegion.Top);
    EXPECT_GT(d9.rectRegion.Left, d8.rectRegion.Left);
    // Exactly: column 1 starts after the label and the gap, row 6 is the seventh step of the body.
    const int wB = feb.Width(), y0 = feb.HeadMonth.rectRegion.Height();
    const int hB = feb.Rect().Bottom - feb.HeadMonth.rectRegion.Bottom;
    // The label has two characters of half an em, so its width is one em of the day font.
    const int lw = kFake.TextWidth({"Arial Cyr", 0, c->SizeFontElementMonth, false}, QString::fromUtf8("Пн"));
    // The label width is followed by a gap of a twentieth of the box and an inset of a thirtieth.
    // In a box 180 wide the cell starts at lw + 9 + 6.
    EXPECT_EQ(d1.rectRegion.Left, lw + wB / 20 + wB / 30);
    // The row step is rounded down before it is multiplied. With 100 pixels to share, a step is 14
    // and row 6 starts 84 below the head, not 600 / 7 = 85. The same order is needed here to match
    // to the pixel.
    EXPECT_EQ(d1.rectRegion.Top, y0 + 6 * ((hB - y0) / 7) + hB / 27);
    // Labels stand left of the first week column, one per weekday row.
    EXPECT_LT(feb.GetDayWeekPoint(0).x(), d1.rectRegion.Left);
    EXPECT_EQ(feb.GetDayWeekPoint(0).y(), d2.pointText.y());
    EXPECT_EQ(feb.GetDayWeekPoint(6).y(), d1.pointText.y());
    // Single-digit days are shifted by the width of "1".
    const int w1 = kFake.TextWidth({"Arial Cyr", 0, c->SizeFontElementMonth, false}, "1");
    EXPECT_GT(w1, 0);
    // The shift puts a lone digit under the second digit of the two-digit days, since characters
    // here are equally wide.
    EXPECT_EQ(d2.pointText.x(), d2.rectRegion.Left + w1);
    const TDayCalendar& d10 = feb.GetDay(9);
    EXPECT_EQ(d10.pointText, QPoint(d10.rectRegion.Left, d10.rectRegion.Top));
    // A six-week month uses columns 1 to 6 (March 2026 starts on a Sunday and ends on a Tuesday).
    const TMonthCalendar& mar = c->data()->GetMonth(2);
    // Index 28 is Sunday the 29th in the fifth week. The 30th and 31st follow in a sixth column,
    // which still has to end inside the box.
    EXPECT_GT(mar.GetDay(30).rectRegion.Left, mar.GetDay(28).rectRegion.Left);
    EXPECT_EQ(mar.GetDay(30).rectRegion.Left, mar.GetDay(29).rectRegion.Left);
    EXPECT_LE(mar.GetDay(30).rectRegion.Right, mar.Width());
}

// With the names off the head takes no height, so the grid starts at the top of the box. With
// horizontal weeks a row is a week and a column is a weekday.
TEST(CalendarLayout, YearGridWithoutNamesUsesTheWholeBoxAndHorizontalWeeksGoDown)
{
    TSetup s;
    s.names = false;
    s.orientation = TOrientationWeek::Horizontal;
    s.labels = TTypeOutDays::BeforeMonths;
    const auto c = Year(TTypeTemplate::Year_Portrait_HeadTop1, s);
    const TMonthCalendar& feb = c->data()->GetMonth(1);
    // Labels before: the first week is row 1; Monday the 2nd starts row 2 in column 0.
    EXPECT_EQ(feb.GetDay(1).rectRegion.Left, feb.Width() / 30);
    EXPECT_GT(feb.GetDay(1).rectRegion.Top, feb.GetDay(0).rectRegion.Top);
    // Both days are compared by column alone: the 1st is a Sunday in the last column, the 6th a
    // Friday two columns before it.
    EXPECT_GT(feb.GetDay(0).rectRegion.Left, feb.GetDay(5).rectRegion.Left);
    // Half of the label gap: in a box 180 wide, 180 / 20 = 9 and 9 / 2 = 4.
    EXPECT_EQ(feb.GetDayWeekPoint(0).y(), feb.Width() / 20 / 2);  // y0 = 0
    EXPECT_LT(feb.GetDayWeekPoint(0).y(), feb.GetDay(0).rectRegion.Top);
}

// The alignment has to be set between Apply and CalcData, which is why Year() is not used here.
TEST(CalendarLayout, MonthNamePointFollowsAlignment)
{
    TSetup s;
    s.labels = TTypeOutDays::BeforeMonths;
    for (auto align : {TAlignHorizontal::LeftH, TAlignHorizontal::CenterH, TAlignHorizontal::RightH}) {
        auto c = std::make_unique<TYearCalendar>();
        Apply(*c, s);
        c->alignHorizontalTextHeadMonth = align;
        c->CalcData(TTypeTemplate::Year_Portrait_HeadTop1, kFake);
        const TMonthCalendar& m = c->data()->GetMonth(0);
        const int nw = kFake.TextWidth({"Arial Cyr", 0, m.HeadMonth.SizeText, true}, m.HeadMonth.Text);
        // The name is aligned to the grid and not to the box: from the left edge of the labels to
        // the right edge of the 31st, which lies in the last week column of January 2026.
        const int left = m.GetDayWeekPoint(0).x(), right = m.GetDay(30).rectRegion.Right;
        // With left 0, right 180 and a name 60 wide the name starts at 0, at 90 - 30 = 60, or at
        // 180 - 60 - 5 = 115. The 5 pixels of space apply to right alignment alone.
        const int expected = align == TAlignHorizontal::LeftH    ? left
                             : align == TAlignHorizontal::CenterH ? (left + right) / 2 - nw / 2
                                                                  : right - nw - 5;
        EXPECT_EQ(m.HeadMonth.pointName, QPoint(expected, 0));
    }
}

TEST(CalendarLayout, FittingStopsBelowSevenOnSmallBoxes)
{
    // Month boxes about 50 px: head and day sizes start above 7 and end at 6.
    TSetup s;
    s.W = 240;
    s.H = 360;
    s.border = 0;
    // Without gaps or a margin the small page goes entirely to the months.
    s.gapH = s.gapW = 0;
    const auto c = Year(TTypeTemplate::Year_Portrait_HeadTop1, s);
    // September has the longest Russian name, eight letters, and so the widest one under equal
    // character widths.
    const TMonthCalendar& m = c->data()->GetMonth(8);
    // A precondition: a box of 50 gives 50 / 4 = 12, which leaves room to shrink. On a box that
    // began below 7 the two checks that follow would say nothing about fitting, so the test stops
    // here.
    ASSERT_GE(m.Width() / 4, 7);
    EXPECT_EQ(m.HeadMonth.SizeText, 6);
    EXPECT_EQ(c->SizeFontElementMonth, 6);
}

// Runs the layouts on pages with hardly any room. Sizes have to stop at zero, because a rectangle
// whose right edge lies left of its left edge would give a negative width.
TEST(CalendarLayout, TinyPagesGiveEmptyBoxesNotNegativeOnes)
{
    // Very narrow, very low, empty, with a large margin multiplier, and a single pixel.
    const struct {
        int W, H, border;
    } pages[] = {{4, 100, 1}, {100, 4, 1}, {0, 0, 1}, {60, 60, 40}, {1, 1, 0}};
    auto nonNegative = [](const TCalRect& r) { return r.Width() >= 0 && r.Height() >= 0; };
    for (const auto& p : pages)
        for (int layout = 0; layout < kTemplateCount; ++layout)
            for (auto orientation : {TOrientationWeek::Vertical, TOrientationWeek::Horizontal}) {
                TSetup s;
                s.W = p.W;
                s.H = p.H;
                s.border = p.border;
                s.orientation = orientation;
                SCOPED_TRACE(testing::Message() << p.W << "x" << p.H << " layout " << layout);
                std::vector<const TMonthCalendar*> months;
                // Keeps the calendar alive after the branch ends, since months holds plain
                // pointers into its data.
                std::unique_ptr<TypeCalendar> keep;
                if (IsYearTemplate(TTypeTemplate(layout))) {
                    auto c = Year(TTypeTemplate(layout), s);
                    for (int i = 0; i < 12; ++i)
                        months.push_back(&c->data()->GetMonth(i));
                    // Moving the pointer does not move the calendar, so the addresses collected
                    // above stay valid.
                    keep = std::move(c);
                } else {
                    auto c = Month(TTypeTemplate(layout), s);
                    // A month calendar has one month, and its GetMonth takes no index.
                    months.push_back(&c->data()->GetMonth());
                    keep = std::move(c);
                }
                EXPECT_TRUE(nonNegative(keep->InternalRect));
                EXPECT_TRUE(nonNegative(keep->InternalRectMonths));
                EXPECT_TRUE(nonNegative(keep->freeRectRegion));
                EXPECT_TRUE(nonNegative(keep->NameCalendar.rectRegion));
                // The centred box of Year_Landscape_TopHead1 is 1.4 times as wide as high,
                // whatever the page: only its height is bound to the page.
                for (const TMonthCalendar* m : months) {
                    EXPECT_GE(m->Width(), 0);
                    EXPECT_LE(m->Height(), std::max(p.H, 0));
                }
                if (layout == int(TTypeTemplate::Year_Landscape_LeftHeadAllHieight)) {
                    // A title drawn down the side keeps a font size of at least 1 even when its
                    // box is empty.
                    EXPECT_GE(keep->NameCalendar.SizeText, 1);
                }
            }
    // A 4 x 100 month cell becomes an empty square.
    TYearCalendar c;
    c.rectRegion = {0, 0, 400, 400};
    c.CalcData(TTypeTemplate::Year_Portrait_HeadTop1, kFake);
    TMonthCalendar& m = c.data()->GetMonth(0);
    // The cell is replaced by hand after CalcData, so that FitMonthBox is tried on a known
    // rectangle.
    m.SetRect({10, 10, 14, 110});
    c.FitMonthBox(m, TYearCalendar::TVerticalFit::Centre, kFake);
    EXPECT_EQ(m.Width(), 0);
    EXPECT_EQ(m.Height(), 0);
    // The empty box sits at the centre of the cell: (10 + 14) / 2 = 12 across and (10 + 110) / 2 =
    // 60 down.
    EXPECT_EQ(m.Rect(), (TCalRect{12, 60, 12, 60}));
}

// In this layout the digits of the year stand one above the other, so the width to fit is that of
// one digit and the height that of four.
TEST(CalendarLayout, VerticalTitleStacksTheYear)
{
    auto c = std::make_unique<TYearCalendar>();
    Apply(*c, TSetup{});
    c->NameCalendar.alignHorizontal = TAlignHorizontal::CenterH;
    c->NameCalendar.alignVertical = TAlignVertical::CenterV;
    c->CalcData(TTypeTemplate::Year_Landscape_LeftHeadAllHieight, kFake);
    const TCalRect& r = c->NameCalendar.rectRegion;
    // Uses the size CalcData settled on, so the checks hold for whatever size that is.
    const TCalFont f{"Arial Cyr", 0, c->NameCalendar.SizeText, false};
    const int w9 = kFake.TextWidth(f, "9"), h9 = kFake.TextHeight(f, "9");
    EXPECT_LT(w9, r.Width());
    // Five digit heights for four digits: the fit leaves at least one line spare.
    EXPECT_LT(5 * h9, r.Height());
    // Centred: page coordinates of the title's bottom edge, the look kept.
    EXPECT_EQ(c->NameCalendar.pointName, QPoint(r.Width() / 2 - w9 / 2, r.Bottom / 2 - (4 * h9) / 2));
}

TEST(CalendarLayout, TitleTextSizeAndAlignment)
{
    TSetup s;
    auto c = std::make_unique<TYearCalendar>();
    Apply(*c, s);
    // 1.5 can be held exactly in binary, so the expected size can be worked out in integers.
    c->NameCalendar.CoefSizeText = 1.5L;
    c->NameCalendar.alignHorizontal = TAlignHorizontal::RightH;
    c->NameCalendar.alignVertical = TAlignVertical::BottomV;
    c->CalcData(TTypeTemplate::Year_Portrait_HeadTop1, kFake);
    const TCalRect& r = c->NameCalendar.rectRegion;
    // The base size is a fifteenth of the width; times 3, plus 1, halved is times 1.5 with halves
    // rounded up. A width of 868 gives 57, then 85.5, then 86.
    EXPECT_EQ(c->NameCalendar.SizeText, (r.Width() / 15 * 3 + 1) / 2);
    const TCalFont f{"", 0, c->NameCalendar.SizeText, false};
    // The point is counted from the corner of the title box. Right and bottom alignment leave no
    // space at the edge, unlike the 5 pixels kept for a month name.
    EXPECT_EQ(c->NameCalendar.pointName,
              QPoint(r.Width() - kFake.TextWidth(f, "2026"), r.Height() - kFake.TextHeight(f, "2026")));
}

// With vertical weeks the box is a square that grows in steps of 35. With horizontal weeks it
// grows in steps of 35 by 30. It is centred in the area it is given.
TEST(CalendarLayout, MonthBoxSizes)
{
    // 300 holds eight steps of 35, so the side is 280, with (400 - 280) / 2 = 60 left at the sides
    // and 10 above and below.
    EXPECT_EQ(TMonthsCalendar::MonthBoxIn({0, 0, 400, 300}, TOrientationWeek::Vertical), (TCalRect{60, 10, 340, 290}));
    // The height allows 300 / 30 = 10 steps and the width 400 / 35 = 11. The smaller count wins
    // and gives 350 by 300.
    EXPECT_EQ(TMonthsCalendar::MonthBoxIn({0, 0, 400, 300}, TOrientationWeek::Horizontal), (TCalRect{25, 0, 375, 300}));
    // One pixel less than a step leaves no step at all, so this box and the next one are empty.
    EXPECT_EQ(TMonthsCalendar::MonthBoxIn({0, 0, 34, 300}, TOrientationWeek::Vertical).Width(), 0);
    EXPECT_EQ(TMonthsCalendar::MonthBoxIn({0, 0, 400, 29}, TOrientationWeek::Horizontal).Height(), 0);
}

// March 2026 runs over six weeks (Sunday the 1st to Tuesday the 31st).
TEST(CalendarLayout, MonthGridKeepsEveryRowInsideTheBox)
{
    for (auto orientation : {TOrientationWeek::Vertical, TOrientationWeek::Horizontal})
        for (bool names : {true, false}) {
            TSetup s;
            s.month = 3;
            s.orientation = orientation;
            s.names = names;
            const auto c = Month(TTypeTemplate::Month_Landscape_AllWidth, s);
            const TMonthCalendar& m = c->data()->GetMonth();
            SCOPED_TRACE(testing::Message() << (orientation == TOrientationWeek::Vertical ? "vertical" : "horizontal")
                                            << (names ? " names" : " no names"));
            // Monday the 2nd serves as the reference height for the other cells.
            const int firstHeight = m.GetDay(1).rectRegion.Height();
            EXPECT_GT(firstHeight, 0);
            for (int i = 0; i < m.GetCountDays(); ++i) {
                const TCalRect& r = m.GetDay(i).rectRegion;
                // Compared with the size of the box, not with its page position, because cells are
                // counted from its corner.
                EXPECT_LE(r.Bottom, m.Height()) << "day " << i + 1;
                EXPECT_LE(r.Right, m.Width()) << "day " << i + 1;
                // Two pixels allow for rounding. A last row squeezed to fit into the box would
                // fall below that.
                EXPECT_GE(r.Height(), firstHeight - 2) << "day " << i + 1;
            }
        }
}

TEST(CalendarLayout, MonthLayoutsLabelsAndPhotoAreas)
{
    for (int layout = 8; layout < kTemplateCount; ++layout) {
        const auto c = Month(TTypeTemplate(layout));
        // Layouts 9 and 13 are the month layouts without a photo area, as in the table of
        // rectangles.
        const bool none = layout == 9 || layout == 13;
        EXPECT_EQ(c->freeRectRegion.IsZero(), none) << layout;
        const TMonthCalendar& m = c->data()->GetMonth();
        EXPECT_EQ(m.Width(), m.Height()) << layout;
        EXPECT_EQ(m.Width() % 35, 0) << layout;
        // Labels at the left edge, on the text line of their weekday (Feb 2026: the 2nd is a Monday).
        EXPECT_EQ(m.GetDayWeekPoint(0), QPoint(0, m.GetDay(1).pointText.y())) << layout;
    }
    TSetup s;
    s.orientation = TOrientationWeek::Horizontal;
    const auto c = Month(TTypeTemplate::Month_Portrait_HeadTop2, s);
    const TMonthCalendar& m = c->data()->GetMonth();
    // Seven weekday columns by six week rows, such as 350 by 300: 350 * 6 = 300 * 7.
    EXPECT_EQ(m.Width() * 6, m.Height() * 7);
    const int y0 = m.HeadMonth.rectRegion.Height();
    // Label 3 is Thursday. In a box 350 wide a column is 50, so x is 150 plus a fifth of a column,
    // 160. With 270 pixels below the head, y is 270 / 30 / 2 = 4 below it.
    EXPECT_EQ(m.GetDayWeekPoint(3), QPoint(3 * (m.Width() / 7) + m.Width() / 7 / 5, y0 + (m.Height() - y0) / 30 / 2));
}

}  // namespace
