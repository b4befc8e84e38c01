#pragma once

// The two calendar kinds: a year on one page (layouts 0..7) and one month on
// one page (layouts 8..14). CalcData turns the page and the layout into
// rectangles and text points; DrawDestination draws the page and appends the
// calendar's bitmap layers. Everything is integer pixel arithmetic with
// division truncating toward zero.

#include <QString>

#include <memory>

#include "calendar/model/CalendarModel.h"

class TCalendarTextMeasurer;
class TLayerCollection;
struct TCalFont;

// Tag of the layer over the area of the months; the calendar panel uses it
// as the calendar's backing.
constexpr int kCalendarMonthsAreaTag = 57;

// What both kinds share: page, title, photo area, the look of days and names.
class TypeCalendar {
public:
    virtual ~TypeCalendar() = default;

    TColor32 ColorSimpleDay = 0xFF000000;
    TColor32 ColorWeekendAndHoliday = 0xFFFF0000;
    TCalRect rectRegion;      // the page
    TCalRect freeRectRegion;  // the photo area; all zero when there is none
    TCalendarHead NameCalendar;
    TOrientationWeek OrientationWeek = TOrientationWeek::Vertical;
    TTypeOutDays TypePositionDaysWeek = TTypeOutDays::BeforeLineMonths;
    TFontStyles StyleFontSimpleDay = 0;
    TFontStyles StyleFontWeekendAndHoliday = 0;
    QString TypeFontSimpleDay;
    QString TypeFontWeekendAndHoliday;
    int ValueBorderCalendar = 0;  // a multiplier until CalcData makes it the margin in pixels
    bool VisibleNameCalendar = true;
    bool VisibleNameMonth = true;
    int Year = 1;

    // Month-name look.
    TAlignHorizontal alignHorizontalTextHeadMonth = TAlignHorizontal::CenterH;
    TColor32 ColorTextHeadMonth = 0;
    TFontStyles StyleTextHeadMonth = 0;
    QString TypeTextHeadMonth;
    // Gap multipliers until CalcData makes them pixels.
    int HeightBetweenElementsCalendar = 0;
    int WidthBetweenElementsCalendar = 0;
    int SizeFontElementMonth = 0;  // fitted size of the day numbers
    int TypeAntiAliasing = 0;
    TCalRect InternalRect;        // the page less the margins
    TCalRect InternalRectMonths;  // the area of the months

    // Draws the white page into `page` (resized to the page) and appends the
    // calendar's layers to `layers`.
    virtual void DrawDestination(TBitmap32& page, TLayerCollection& layers) const = 0;

protected:
    TCalFont SimpleDayFont(int size) const;
    TCalFont WeekendFont(int size) const;
    TCalFont TitleFont() const;
    // Margin and gaps: turns the multipliers into pixels.
    void CalcMarginAndGaps();
    // Fits the month name's font to the head (size drops from head width / 4).
    void FitHeadFont(TMonthCalendar& month, const TCalendarTextMeasurer& m) const;
    // Draws one month into its own layer.
    void DrawMonth(const TMonthCalendar& month, const ManagerLocationNames& names, bool labels,
                   TLayerCollection& layers) const;
    void DrawTitle(TLayerCollection& layers, bool vertical) const;

    // The day-number size fitted to a month body of wB × hB, with the
    // reference weekday label's width and height at that size.
    struct TDayFit {
        int size = 0;
        int lw = 0;
        int lh = 0;
        int ref = 0;  // index of the reference label
    };
    TDayFit FitDayFont(const ManagerLocationNames& names, int wB, int hB, int px, int g,
                       const TCalendarTextMeasurer& m) const;
};

class TYearCalendar : public TypeCalendar {
public:
    TYearCalendar() = default;
    void CalcData(TTypeTemplate layout, const TCalendarTextMeasurer& m);
    void DrawDestination(TBitmap32& page, TLayerCollection& layers) const override;
    const TYearDataCalendar* data() const { return m_data.get(); }
    TYearDataCalendar* data() { return m_data.get(); }

    enum class TVerticalFit { Top, Centre, Bottom };
    // Squares a month box (side a multiple of 5) and lays out its name and days.
    void FitMonthBox(TMonthCalendar& month, TVerticalFit mode, const TCalendarTextMeasurer& m);

private:
    void AssignDayWeekLabels(TTypeTemplate layout);
    void CalcTitleText(const TCalendarTextMeasurer& m);
    void CalcVerticalTitleText(const TCalendarTextMeasurer& m);
    void CalcDataBodyMonth(TMonthCalendar& month, const TCalendarTextMeasurer& m);
    void CalcHeadMonthPoint(TMonthCalendar& month, const TCalendarTextMeasurer& m) const;

    std::unique_ptr<TYearDataCalendar> m_data;
};

class TMonthsCalendar : public TypeCalendar {
public:
    int NumberMonth = 1;
    void CalcData(TTypeTemplate layout, const TCalendarTextMeasurer& m);
    void DrawDestination(TBitmap32& page, TLayerCollection& layers) const override;
    const TMonthDataCalendar* data() const { return m_data.get(); }

    // The box of the month in an area: a square of a multiple of 35 (vertical
    // weekdays) or 7j × 6j with j a multiple of 5 (horizontal), centred.
    static TCalRect MonthBoxIn(const TCalRect& area, TOrientationWeek orientation);

private:
    void FitMonthBox(TMonthCalendar& month, const TCalendarTextMeasurer& m);
    void CalcTitleText(const TCalendarTextMeasurer& m);
    void CalcDataBodyMonth(TMonthCalendar& month, const TCalendarTextMeasurer& m);

    std::unique_ptr<TMonthDataCalendar> m_data;
};

// Shared pieces of the layouts, exposed for tests.
namespace calendarlayout {
// The cell of a c × r grid over rect, inset by (w2, h2).
TCalRect GridCell(const TCalRect& r, int cols, int rows, int col, int row, int w2, int h2);
// A rectangle whose right or bottom lies before its left or top becomes empty there.
TCalRect Collapsed(TCalRect r);
}  // namespace calendarlayout
