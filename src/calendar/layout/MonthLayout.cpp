/*
 * Works out the geometry of a one-month page: the title's place, the free area, the month's box,
 * the day cells and the points where texts start. CalcData drives it: it makes fresh month data,
 * turns the margin and gap settings into pixels, and places the title before the areas that start
 * below it. FitMonthBox then sizes the box and its head, and CalcDataBodyMonth fills the grid from
 * the fitted font. Page areas are in page coordinates, while the texts, day cells and weekday
 * labels are measured from the corner of the box that holds them.
 */
#include <algorithm>
#include <cmath>

#include "calendar/layout/TextMeasure.h"
#include "calendar/layout/TypeCalendar.h"

using calendarlayout::Collapsed;

namespace {

const QString kOne = QStringLiteral("1");

// Rounds up, so 41 at a coefficient of 0.5 gives 21. The clamp comes before the cast because
// converting a floating value outside the range of int is undefined.
int WithCoef(int size, long double coef)
{
    const long double v = std::ceil((long double)size * coef);
    return int(std::clamp(v, -100000.0L, 100000.0L));
}

}  // namespace

// Takes the largest box that fits the area and divides evenly. Vertical weekdays get a square with
// a side divisible by 35: 500 by 400 gives 385. Horizontal weekdays get 7 by 6 square units, each
// a multiple of 5: the same area gives a unit of 65 and a box of 455 by 390. An area smaller than
// one step gives an empty box.
TCalRect TMonthsCalendar::MonthBoxIn(const TCalRect& area, TOrientationWeek orientation)
{
    const int w = std::max(0, area.Width()), h = std::max(0, area.Height());
    int bw, bh;
    if (orientation == TOrientationWeek::Vertical) {
        const int smaller = std::min(w, h);
        bw = bh = smaller - smaller % 35;
    } else {
        int j = std::min(w / 7, h / 6);
        j -= j % 5;
        bw = 7 * j;
        bh = 6 * j;
    }
    const int cx = (area.Left + area.Right) / 2, cy = (area.Top + area.Bottom) / 2;
    // Centred with the whole size: an odd size keeps its last pixel.
    return {cx - bw / 2, cy - bh / 2, cx - bw / 2 + bw, cy - bh / 2 + bh};
}

void TMonthsCalendar::CalcData(TTypeTemplate layout, const TCalendarTextMeasurer& m)
{
    m_data = std::make_unique<TMonthDataCalendar>(Year, std::clamp(NumberMonth, 1, 12));
    m_data->TypeTempl = layout;
    // Reads the gap and border settings and writes pixels back into the same fields, so the
    // settings must be assigned again before another layout run. The gaps are copied to locals
    // only after this call.
    CalcMarginAndGaps();
    const int L = InternalRect.Left, T = InternalRect.Top, R = InternalRect.Right, B = InternalRect.Bottom;
    const int H = rectRegion.Height();
    const int hb = HeightBetweenElementsCalendar, wb = WidthBetweenElementsCalendar;
    const int h2 = hb / 2, w2 = wb / 2;
    const bool title = VisibleNameCalendar;
    NameCalendar.rectRegion = {};
    freeRectRegion = {};
    auto setTitle = [&](const TCalRect& r) {
        if (!title)
            return;
        NameCalendar.rectRegion = Collapsed(r);
        CalcTitleText(m);
    };
    // A reference, not a copy: the cases below read t.Bottom and t.Top after setTitle has stored
    // the rectangle. With a hidden title it stays zero, which is why each case has a second form
    // that does not use it.
    const TCalRect& t = NameCalendar.rectRegion;
    const int mid = (L + R) / 2;
    switch (layout) {
    case TTypeTemplate::Month_Portrait_HeadTop1:
        setTitle({L, T, R, H / 8});
        freeRectRegion = title ? TCalRect{L, t.Bottom + hb, R, B / 2} : TCalRect{L, T, R, B / 2};
        InternalRectMonths = {L, freeRectRegion.Bottom + hb, R, B};
        break;
    case TTypeTemplate::Month_Portrait_HeadTop2:
        setTitle({L, T, R, H / 4});
        InternalRectMonths = title ? TCalRect{L, t.Bottom + hb, R, B} : TCalRect{L, H / 4, R, B};
        break;
    case TTypeTemplate::Month_Portrait_HeadTopFalf:
        setTitle({L, H / 2 - H / 16, R, H / 2 + H / 16});
        freeRectRegion = title ? TCalRect{L, T, R, t.Top - hb} : TCalRect{L, T, R, B / 2 - h2};
        InternalRectMonths = title ? TCalRect{L, t.Bottom + hb, R, B} : TCalRect{L, B / 2 + h2, R, B};
        break;
    case TTypeTemplate::Month_Landscape_Left:
        setTitle({L, T, mid - w2, B / 5});
        freeRectRegion = {mid + w2, T, R, B};
        InternalRectMonths = title ? TCalRect{L, t.Bottom + hb, mid - w2, B} : TCalRect{L, T, mid - w2, B};
        break;
    case TTypeTemplate::Month_Landscape_Right:
        setTitle({mid + w2, T, R, B / 5});
        freeRectRegion = {L, T, mid - w2, B};
        InternalRectMonths = title ? TCalRect{mid + w2, t.Bottom + hb, R, B} : TCalRect{mid + w2, T, R, B};
        break;
    case TTypeTemplate::Month_Landscape_AllWidth:
        setTitle({L, T, R, B / 5});
        InternalRectMonths = title ? TCalRect{L, t.Bottom + hb, R, B} : TCalRect{L, T, R, B};
        break;
    case TTypeTemplate::Month_Landscape_HalfWidtCalend:
        setTitle({L, T, R, B / 5});
        freeRectRegion = title ? TCalRect{mid + w2, t.Bottom + hb, R, B} : TCalRect{mid + w2, T, R, B};
        InternalRectMonths = title ? TCalRect{L, t.Bottom + hb, mid - w2, B} : TCalRect{L, T, mid - w2, B};
        break;
    default:
        // An unlisted layout leaves here with new month data and cleared title and free areas, but
        // with no month box fitted.
        return;
    }
    // A zero rectangle means that the layout has no free area, so it is left as it is.
    if (!freeRectRegion.IsZero())
        freeRectRegion = Collapsed(freeRectRegion);
    InternalRectMonths = Collapsed(InternalRectMonths);
    FitMonthBox(m_data->GetMonth(), m);
}

// The size is a fifteenth of the title's width times the coefficient: 600 pixels and a coefficient
// of 1 give 40 points. SizeText must be set before measuring, because TitleFont reads it.
void TMonthsCalendar::CalcTitleText(const TCalendarTextMeasurer& m)
{
    TCalendarHead& t = NameCalendar;
    const int w = t.rectRegion.Width(), h = t.rectRegion.Height();
    t.SizeText = WithCoef(w / 15, t.CoefSizeText);
    const int tw = m.TextWidth(TitleFont(), t.Text), th = m.TextHeight(TitleFont(), t.Text);
    int x = 10, y = 10;
    switch (t.alignHorizontal) {
    case TAlignHorizontal::LeftH: x = 10; break;
    case TAlignHorizontal::CenterH: x = w / 2 - tw / 2; break;
    case TAlignHorizontal::RightH: x = w - tw - tw / 55; break;
    }
    switch (t.alignVertical) {
    case TAlignVertical::TopV: y = 10; break;
    case TAlignVertical::CenterV: y = h / 2 - th / 2; break;
    case TAlignVertical::BottomV: y = h - th; break;
    }
    t.pointName = QPoint(x, y);
}

void TMonthsCalendar::FitMonthBox(TMonthCalendar& month, const TCalendarTextMeasurer& m)
{
    // The box has to be stored first, since the head and the body both take their measures from
    // it. A 390 pixel high box gets a head of 43 pixels, a ninth.
    month.SetRect(MonthBoxIn(InternalRectMonths, OrientationWeek));
    const TCalRect& box = month.Rect();
    if (VisibleNameMonth) {
        TMonthHead& head = month.HeadMonth;
        head.rectRegion = {box.Left, box.Top, box.Right, box.Top + month.Height() / 9};
        FitHeadFont(month, m);
        // The number found by FitHeadFont as a point size is taken here as a cell height in
        // pixels, and the name is aligned by that width.
        const int nw = m.TextWidth({TypeTextHeadMonth, StyleTextHeadMonth, head.SizeText, true}, head.Text);
        const int w = head.rectRegion.Width();
        int x = 3;
        switch (alignHorizontalTextHeadMonth) {
        case TAlignHorizontal::LeftH: x = 3; break;
        case TAlignHorizontal::CenterH: x = w / 2 - nw / 2; break;
        case TAlignHorizontal::RightH: x = w - nw - 10; break;
        }
        head.pointName = QPoint(x, 0);
    }
    CalcDataBodyMonth(month, m);
}

void TMonthsCalendar::CalcDataBodyMonth(TMonthCalendar& month, const TCalendarTextMeasurer& m)
{
    // Cells count from the top of the month's box, so the grid starts below the head at y0. A 390
    // pixel box with a 43 pixel head gives hB = 347 and a row step of (347 - 43) / 7 = 43.
    const int y0 = VisibleNameMonth ? month.HeadMonth.rectRegion.Height() : 0;
    const int hB = VisibleNameMonth ? month.Rect().Bottom - month.HeadMonth.rectRegion.Bottom : month.Height();
    const int wB = month.Width();
    const int px = wB / 30, py = hB / 580, g = wB / 20, gv = hB / 30;
    const TDayFit fit = FitDayFont(m_data->dispatcherLocationNames(), wB, hB, px, g, m);
    SizeFontElementMonth = fit.size;
    const TCalFont font = SimpleDayFont(fit.size);
    const int w1 = m.TextWidth(font, kOne);
    // Seven rows share the body: a step of a sixth would put the Sunday row
    // (vertical weekdays) below the box and squeeze the sixth week row
    // (horizontal weekdays) to what is left.
    const int rs = (hB - y0) / 7;
    // Vertical puts weekdays in rows and weeks in columns, horizontal the reverse. Either way slot
    // 0 along the week axis holds the labels and slots 1 to 6 hold the weeks.
    const bool vertical = OrientationWeek == TOrientationWeek::Vertical;
    int x[8] = {}, y[8] = {};
    if (vertical) {
        for (int k = 0; k <= 7; ++k)
            y[k] = y0 + k * rs;
        x[1] = fit.lw;
        for (int k = 2; k <= 7; ++k)
            x[k] = x[k - 1] + (wB - fit.lw) / 6;
    } else {
        for (int k = 0; k <= 6; ++k)
            x[k] = k * (wB / 7);
        x[7] = wB;
        y[0] = y0;
        for (int k = 1; k <= 6; ++k)
            y[k] = y[k - 1] + rs;
        // The last row ends at hB instead of one step further, so it takes up the pixels lost by
        // the integer division.
        y[7] = hB;
    }
    // Weeks start at 1 to skip the label slot. A 31-day month that begins on a Sunday puts the
    // 30th and 31st in week 6, the last slot.
    int week = 1;
    int labelY[7] = {};
    for (int i = 0; i < month.GetCountDays(); ++i) {
        TDayCalendar& day = month.GetDay(i);
        const int c = vertical ? week : day.DayWeek - 1;
        const int r = vertical ? day.DayWeek - 1 : week;
        // Keeps c + 1 and r + 1 within the eight grid lines.
        if (c >= 0 && c < 7 && r >= 0 && r < 7) {
            day.rectRegion = {x[c] + px, y[r] + py, x[c + 1] - px, y[r + 1] - py};
            // A one-digit day moves right by the width of "1", so that its digit stands under the
            // units of two-digit days.
            const int tx = day.rectRegion.Left + (day.Number < 10 ? w1 : 0);
            int ty = day.rectRegion.Top;
            if (vertical)
                ty = (day.rectRegion.Top + day.rectRegion.Bottom) / 2 -
                     m.TextHeight(font, QString::number(day.Number)) / 2;
            day.pointText = QPoint(tx, ty);
            // Each weekday keeps the height of its latest day, which puts the vertical labels on
            // the same line as the numbers in their row.
            labelY[day.DayWeek - 1] = ty;
        }
        if (day.DayWeek == 7)
            ++week;
    }
    for (int i = 0; i < 7; ++i)
        month.SetDayWeekPoint(i, vertical ? QPoint(0, labelY[i]) : QPoint(x[i] + (wB / 7) / 5, y0 + gv / 2));
}
