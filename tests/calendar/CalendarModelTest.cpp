/*
 * Checks the calendar data on its own, before a layout is calculated: month lengths, weekdays,
 * weekend and holiday flags, names and the rectangle arithmetic of a month. Constructing a
 * TYearDataCalendar or TMonthDataCalendar fills in the days, and the tests read them back. Months
 * and days are indexed from 0, while DayWeek runs from 1 for Monday to 7 for Sunday.
 */
#include <gtest/gtest.h>

#include "calendar/model/CalendarModel.h"

namespace {

TEST(CalendarModel, LeapFebruaryHasTwentyNineDaysAndItsLastIsAWorkingDayOnWeekdays)
{
    // Together these cover the leap year rule: 2024 divides by 4, 2023 does not, 2100 divides by
    // 100 but not by 400, and 2000 divides by 400.
    const TYearDataCalendar leap(2024), plain(2023), century(2100), y2000(2000);
    EXPECT_EQ(leap.GetMonth(1).GetCountDays(), 29);
    EXPECT_EQ(plain.GetMonth(1).GetCountDays(), 28);
    EXPECT_EQ(century.GetMonth(1).GetCountDays(), 28);
    EXPECT_EQ(y2000.GetMonth(1).GetCountDays(), 29);
    const TDayCalendar& feb29 = leap.GetMonth(1).GetDay(28);  // a Thursday
    EXPECT_EQ(feb29.Number, 29);
    EXPECT_EQ(feb29.DayWeek, 4);
    EXPECT_TRUE(feb29.IsSimpleDay());
    const TYearDataCalendar y2020(2020);
    const TDayCalendar& feb29sat = y2020.GetMonth(1).GetDay(28);
    EXPECT_EQ(feb29sat.DayWeek, 6);
    EXPECT_TRUE(feb29sat.IsWeekendOrHoliday());
}

TEST(CalendarModel, HolidaysAreWeekendWhateverTheWeekdayAndNothingElseIs)
{
    // Month and day are counted from 1 here, hence the subtractions where they are looked up.
    const struct {
        int month, day;
    } holidays[] = {{1, 1}, {1, 2}, {1, 3}, {1, 7}, {2, 23}, {3, 8}, {5, 1}, {5, 9}, {6, 12}, {11, 4}};
    for (int year = 2020; year <= 2026; ++year) {
        const TYearDataCalendar y(year);
        for (auto h : holidays) {
            const TDayCalendar& d = y.GetMonth(h.month - 1).GetDay(h.day - 1);
            EXPECT_TRUE(d.IsWeekendOrHoliday()) << year << "-" << h.month << "-" << h.day;
            EXPECT_FALSE(d.IsSimpleDay());
        }
        // 31 December is an ordinary day unless it falls on a weekend.
        const TDayCalendar& dec31 = y.GetMonth(11).GetDay(30);
        // Ties the flag to the weekday alone, so an extra holiday on this date would fail in a
        // year when it is a weekday.
        EXPECT_EQ(dec31.IsWeekendOrHoliday(), dec31.DayWeek >= 6) << year;
    }
    // 9 May 2026 is a Saturday: simply a weekend day.
    const TYearDataCalendar y2026(2026);
    const TDayCalendar& may9 = y2026.GetMonth(4).GetDay(8);
    EXPECT_EQ(may9.DayWeek, 6);
    EXPECT_TRUE(may9.IsWeekendOrHoliday());
    HolidayManager m;
    // Has to agree with the number of rows in the holidays table above.
    EXPECT_EQ(m.countHolidays(), 10);
    EXPECT_TRUE(m.FindHoliday(1, 7));
    EXPECT_FALSE(m.FindHoliday(12, 31));
    EXPECT_FALSE(m.FindHoliday(7, 1));
}

// Weekend-or-holiday days per month: Saturdays and Sundays plus the
// holidays falling on weekdays (counted from the calendar independently).
TEST(CalendarModel, WeekendCountsPerMonth)
{
    const struct {
        int year;
        int counts[12];
    } table[] = {
        {2024, {11, 9, 11, 8, 10, 11, 8, 9, 9, 8, 10, 9}},
        {2025, {12, 8, 10, 8, 11, 10, 8, 10, 8, 8, 11, 8}},
        {2026, {12, 9, 9, 8, 11, 9, 8, 10, 8, 9, 10, 8}},
    };
    for (const auto& row : table) {
        const TYearDataCalendar y(row.year);
        ASSERT_EQ(y.GetCountMonths(), 12);
        for (int m = 0; m < 12; ++m) {
            int n = 0;
            for (int d = 0; d < y.GetMonth(m).GetCountDays(); ++d) {
                const TDayCalendar& day = y.GetMonth(m).GetDay(d);
                // A day is exactly one of the two, so the flags must differ.
                EXPECT_NE(day.IsSimpleDay(), day.IsWeekendOrHoliday());
                n += day.IsWeekendOrHoliday();
            }
            EXPECT_EQ(n, row.counts[m]) << row.year << " month " << m + 1;
        }
    }
}

TEST(CalendarModel, RectAndCentreArithmetic)
{
    TYearDataCalendar y(2026);
    TMonthCalendar& m = y.GetMonth(0);
    m.SetRect({10, 20, 111, 71});
    EXPECT_EQ(m.Width(), 101);
    EXPECT_EQ(m.Height(), 51);
    // Halves are rounded down: 10 + 101 / 2 = 60 and 20 + 51 / 2 = 45.
    EXPECT_EQ(m.CenterPoint(), QPoint(60, 45));
    m.SetCenterPoint(QPoint(200, 300));
    // The box is laid out as half a size to either side of the centre, 50 and 25, so an odd 101 by
    // 51 comes out as 100 by 50.
    EXPECT_EQ(m.Rect(), (TCalRect{150, 275, 250, 325}));
    EXPECT_EQ(m.CenterPoint(), QPoint(200, 300));
    m.SetWidth(40);
    m.SetHeight(30);
    // Setting a size keeps the left and top edges and moves the right and bottom ones.
    EXPECT_EQ(m.Rect(), (TCalRect{150, 275, 190, 305}));
}

TEST(CalendarModel, NamesHeadsAndNewObjects)
{
    TYearDataCalendar y(2026);
    EXPECT_EQ(y.GetMonth(0).HeadMonth.Text, QString::fromUtf8("Январь"));
    EXPECT_EQ(y.GetMonth(11).HeadMonth.Text, QString::fromUtf8("Декабрь"));
    EXPECT_EQ(y.GetMonth(0).GetDay(0).DayWeek, 4);  // 1 January 2026 is a Thursday
    ManagerLocationNames n;
    EXPECT_EQ(n.GetShortDayName(6), QString::fromUtf8("Вс"));
    // Names are Russian until the location is changed.
    n.SetLocation(Location::English);
    EXPECT_EQ(n.GetShortDayName(6), "Sun");
    EXPECT_EQ(n.GetLongMonthName(8), "September");
    EXPECT_EQ(n.GetShortMonthName(4), "May");
    EXPECT_EQ(TMonthHead().Text, "Unknown");
    EXPECT_EQ(TMonthHead().ColorOfText, 0xFF000000u);
    EXPECT_EQ(TMonthHead().alignHorizontal, TAlignHorizontal::CenterH);
    EXPECT_TRUE(TCalendarHead().Text.isEmpty());
    TDayCalendar d;
    EXPECT_TRUE(d.IsSimpleDay());
    d.SetIsSimpleDay(false);
    EXPECT_TRUE(d.IsWeekendOrHoliday());
    const TYearDataCalendar none(0);  // no year 0 in the calendar
    EXPECT_EQ(none.GetCountMonths(), 12);
    // The months still exist, but January has no days, so loops over its days do nothing.
    EXPECT_EQ(none.GetMonth(0).GetCountDays(), 0);
    // The constructor takes the month counted from 1: 2 is February.
    const TMonthDataCalendar md(2026, 2);
    EXPECT_EQ(md.GetMonth().GetCountDays(), 28);
    EXPECT_EQ(md.GetMonth().GetDay(0).DayWeek, 7);
}

}  // namespace
