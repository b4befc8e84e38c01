/*
 * Holds the measuring steps shared by the calendar layouts and the whole geometry of the
 * twelve-month page. TYearCalendar::CalcData converts the margin and gaps to pixels, gives each
 * month a raw cell, then has the labels assigned and every month fitted. Fitting goes from box to
 * head font, day grid and finally name position, and each step reads what the previous one stored.
 * Some layouts place the title and free area from the fitted boxes, so there the months come
 * first. Month and title rectangles are in page coordinates; day cells, labels and names are
 * relative to the month's box.
 */
#include "calendar/layout/TypeCalendar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "calendar/layout/TextMeasure.h"

namespace calendarlayout {

// The gap is taken as a half from each side of the cell, so neighbours stand a whole gap apart.
// Four columns over 0..1000 with w2 = 5 put column 1 at 255..495. Pixels left over by the division
// stay unused at the right and bottom, and cols and rows must not be zero.
TCalRect GridCell(const TCalRect& r, int cols, int rows, int col, int row, int w2, int h2)
{
    const int cw = (r.Right - r.Left) / cols, rh = (r.Bottom - r.Top) / rows;
    return Collapsed({r.Left + col * cw + w2, r.Top + row * rh + h2, r.Left + (col + 1) * cw - w2,
                      r.Top + (row + 1) * rh - h2});
}

// An inside-out rectangle becomes an empty one at its left or top edge: left 10 and right 4 give
// 10..10. Widths and heights derived from it are then never negative.
TCalRect Collapsed(TCalRect r)
{
    r.Right = std::max(r.Right, r.Left);
    r.Bottom = std::max(r.Bottom, r.Top);
    return r;
}

}  // namespace calendarlayout

using calendarlayout::Collapsed;
using calendarlayout::GridCell;

namespace {

// The sample for two-digit days when columns and rows are sized.
const QString kSixteen = QStringLiteral("16");
const QString kOne = QStringLiteral("1");
const QString kNine = QStringLiteral("9");

// The size factor of the title: the ceiling of size × coefficient.
int WithCoef(int size, long double coef)
{
    // The limits are checked before the cast, because converting a floating value outside the
    // range of int is undefined.
    const long double v = std::ceil((long double)size * coef);
    if (v > 100000.0L)
        return 100000;
    if (v < -100000.0L)
        return -100000;
    return int(v);
}

}  // namespace

TCalFont TypeCalendar::SimpleDayFont(int size) const { return {TypeFontSimpleDay, StyleFontSimpleDay, size, false}; }

TCalFont TypeCalendar::WeekendFont(int size) const
{
    return {TypeFontWeekendAndHoliday, StyleFontWeekendAndHoliday, size, false};
}

// Takes SizeText as it is at the moment of the call, so a new size must be stored before the title
// is measured.
TCalFont TypeCalendar::TitleFont() const
{
    return {NameCalendar.TypeOfText, NameCalendar.StyleOfText, NameCalendar.SizeText, false};
}

// The border and gap fields go in as multipliers and come out as pixels; a second call without new
// settings would scale the pixels again.
void TypeCalendar::CalcMarginAndGaps()
{
    const int W = rectRegion.Width(), H = rectRegion.Height();
    // A margin wider than half the page would turn the inner rectangle inside out.
    const int limit = std::max(0, std::min(W, H) / 2);
    // On a page 1100 wide and 700 high a border setting of 2 gives 20 * 2 = 40 pixels. Below 55
    // pixels of width the division gives 0 and there is no margin.
    ValueBorderCalendar = std::clamp((W / 55) * std::max(0, ValueBorderCalendar), 0, limit);
    InternalRect = {rectRegion.Left + ValueBorderCalendar, rectRegion.Top + ValueBorderCalendar,
                    rectRegion.Right - ValueBorderCalendar, rectRegion.Bottom - ValueBorderCalendar};
    // The same page turns a setting of 10 into 3 * 10 = 30 pixels of height and 5 * 10 = 50 of
    // width. Gaps vanish on a side shorter than 195 pixels.
    HeightBetweenElementsCalendar = (H / 195) * std::max(0, HeightBetweenElementsCalendar);
    WidthBetweenElementsCalendar = (W / 195) * std::max(0, WidthBetweenElementsCalendar);
}

// Shrinks the month name from a quarter of the head's width until it is narrower than the head and
// lower than one and a half times its height. A start of 7 or more ends at 6 at the lowest, even
// if the name still does not fit.
void TypeCalendar::FitHeadFont(TMonthCalendar& month, const TCalendarTextMeasurer& m) const
{
    TMonthHead& head = month.HeadMonth;
    const int w = head.rectRegion.Width(), h = head.rectRegion.Height();
    TCalFont f{TypeTextHeadMonth, StyleTextHeadMonth, w / 4, false};
    while (m.TextWidth(f, head.Text) >= w || m.TextHeight(f, head.Text) >= 1.5 * h) {
        --f.Size;
        if (f.Size < 7)
            break;
    }
    head.SizeText = f.Size;
}

// Finds the largest day font, in points, for a body of wB by hB, and returns the label's width and
// height at that size so that the grid uses the same measures. Sizes are tried one by one
// downwards, each by measuring text.
TypeCalendar::TDayFit TypeCalendar::FitDayFont(const ManagerLocationNames& names, int wB, int hB, int px, int g,
                                               const TCalendarTextMeasurer& m) const
{
    TDayFit fit;
    // The reference label: the first short name wider or taller than those before it, at size 8.
    int maxW = 0, maxH = 0;
    for (int i = 0; i < 7; ++i) {
        const int w = m.TextWidth(SimpleDayFont(8), names.GetShortDayName(i));
        const int h = m.TextHeight(SimpleDayFont(8), names.GetShortDayName(i));
        if (w > maxW || h > maxH) {
            maxW = std::max(maxW, w);
            maxH = std::max(maxH, h);
            fit.ref = i;
        }
    }
    const QString& label = names.GetShortDayName(fit.ref);
    auto lw = [&](int s) { return m.TextWidth(SimpleDayFont(s), label); };
    auto lh = [&](int s) { return m.TextHeight(SimpleDayFont(s), label); };
    auto nw = [&](int s) { return m.TextWidth(SimpleDayFont(s), kSixteen); };
    auto nh = [&](int s) { return m.TextHeight(SimpleDayFont(s), kSixteen); };

    int size;
    std::function<bool(int)> tooBig;
    // The width decides here: one label, a gap and six padded number columns. With wB = 140, px =
    // 4 and g = 7, a label of 20 and numbers of 14 need 135 and fit, while numbers of 15 need 141
    // and do not.
    if (OrientationWeek == TOrientationWeek::Vertical && wB < hB) {
        size = wB / 2;
        tooBig = [&](int s) { return lw(s) + g + 6 * (nw(s) + px) > wB; };
    } else if (OrientationWeek == TOrientationWeek::Vertical) {
        size = hB / 2;
        tooBig = [&](int s) { return lw(s) + 6 * (nh(s) + px) > hB; };
    } else {
        // Seven label rows must fit the height and seven padded label columns the width. With 140
        // by 125 and px = 4, a label 16 wide and 15 high needs 140 by 121 and just fits.
        size = wB / 2;
        tooBig = [&](int s) { return 7 * lh(s) + 4 * px > hB || 7 * (lw(s) + px) > wB; };
    }
    // The floor ends the search at 6 when the start was 7 or more, so a very small body gets a
    // font that may be larger than its cells.
    while (tooBig(size)) {
        --size;
        if (size < 7)
            break;
    }
    // A start of 0 that does not fit leaves the loop at -1; the absolute value turns it into 1.
    fit.size = std::abs(size);
    fit.lw = lw(fit.size);
    fit.lh = lh(fit.size);
    return fit;
}

// ---------------------------------------------------------------- year layout

void TYearCalendar::CalcData(TTypeTemplate layout, const TCalendarTextMeasurer& m)
{
    // Replaces all months, so references to the previous ones are invalid from here on.
    m_data = std::make_unique<TYearDataCalendar>(Year);
    m_data->TypeTempl = layout;
    CalcMarginAndGaps();
    const int L = InternalRect.Left, T = InternalRect.Top, R = InternalRect.Right, B = InternalRect.Bottom;
    const int hb = HeightBetweenElementsCalendar, wb = WidthBetweenElementsCalendar;
    const int h2 = hb / 2, w2 = wb / 2;
    const bool title = VisibleNameCalendar;
    NameCalendar.rectRegion = {};
    freeRectRegion = {};
    auto month = [&](int i) -> TMonthCalendar& { return m_data->GetMonth(i); };
    // Stores the title's rectangle and positions its text at once; when the title is hidden the
    // rectangle stays zero.
    auto setTitle = [&](const TCalRect& r) {
        if (!title)
            return;
        NameCalendar.rectRegion = Collapsed(r);
        if (layout == TTypeTemplate::Year_Landscape_LeftHeadAllHieight)
            CalcVerticalTitleText(m);
        else
            CalcTitleText(m);
    };
    auto gridMonths = [&](const TCalRect& area, int cols, int rows) {
        for (int i = 0; i < 12; ++i)
            month(i).SetRect(GridCell(area, cols, rows, i % cols, i / cols, w2, h2));
    };
    // Labels are assigned first because the day grid reserves room according to them. The split
    // layout pushes its upper months up and its lower ones down, which keeps the middle of the
    // page free.
    auto fitAll = [&]() {
        AssignDayWeekLabels(layout);
        for (int i = 0; i < 12; ++i) {
            TVerticalFit mode = TVerticalFit::Centre;
            if (layout == TTypeTemplate::Year_Landscape_TopHeadBetweenHorizontal)
                mode = i < 6 ? TVerticalFit::Top : TVerticalFit::Bottom;
            FitMonthBox(month(i), mode, m);
        }
    };

    switch (layout) {
    case TTypeTemplate::Year_Portrait_HeadTop1:
        // With B = 1600 and h2 = 10 the title ends at 190, the free area runs from 210 to 790 and
        // the months start at 810, so each boundary has a whole gap around it.
        setTitle({L, T, R, B / 8 - h2});
        freeRectRegion = title ? TCalRect{L, B / 8 + h2, R, B / 2 - h2} : TCalRect{L, T, R, B / 2 - h2};
        InternalRectMonths = {L, B / 2 + h2, R, B};
        gridMonths(InternalRectMonths, 4, 3);
        break;
    case TTypeTemplate::Year_Portrait_HeadTop2:
        setTitle({L, T, R, B / 8 - h2});
        // The photo ends at the inner left edge above the months, not half a gap: the look kept.
        freeRectRegion = title ? TCalRect{L, B / 8 + h2, R, (B / 5) * 4 - L} : TCalRect{L, T, R, (B / 5) * 4 - L};
        InternalRectMonths = {L, (B / 5) * 4 + h2, R, B};
        gridMonths(InternalRectMonths, 6, 2);
        break;
    case TTypeTemplate::Year_Landscape_LeftHeadAllHieight:
        // The title is a strip over the last fifth of the width. With R = 1000 it starts at 800
        // and the months end at 790, a fixed distance that does not follow the gap setting. This
        // layout has no free area.
        setTitle({(R / 5) * 4, T, R, B});
        InternalRectMonths = {L, T, (R / 5) * 4 - 10, B};
        gridMonths(InternalRectMonths, 4, 3);
        break;
    case TTypeTemplate::Year_Landscape_TopHead1: {
        setTitle({L, T, R, (B - T) / 6});
        // The months take the middle half of the page height in a 14 to 10 block. T = 40 and B =
        // 760 give mid = 400 and q = 200, so the block runs from 200 to 600 and k = 280 makes it
        // 560 wide.
        const int mid = (B + T) / 2, q = (B + T) / 4;
        const int top = mid - q, bottom = mid + q;
        const int k = (((bottom - top) / 10) * 14) / 2;
        InternalRectMonths = {(R + L) / 2 - k, top, (R + L) / 2 + k, bottom};
        gridMonths(InternalRectMonths, 4, 3);
        break;
    }
    case TTypeTemplate::Year_Landscape_TopHead2:
        setTitle({L, T, R, B / 5 - h2});
        freeRectRegion = title ? TCalRect{L, B / 5 + h2, R, (B / 3) * 2 - h2} : TCalRect{L, T, R, (B / 3) * 2 - h2};
        InternalRectMonths = {L, (B / 3) * 2 + h2, R, B};
        gridMonths(InternalRectMonths, 6, 2);
        break;
    case TTypeTemplate::Year_Landscape_TopHeadBetweenVertical: {
        // Two columns, each an eighth of the inner width, hold six months each at the left and
        // right edges; the title and free area lie between them.
        const int e = (R - L) / 8;
        InternalRectMonths = InternalRect;
        const int step = (B - T) / 6;
        for (int i = 0; i < 12; ++i) {
            const int x0 = i < 6 ? L : R - e, x1 = i < 6 ? L + e : R;
            const int row = i % 6;
            month(i).SetRect(Collapsed({x0 + w2, T + row * step + h2, x1 - w2, T + (row + 1) * step - h2}));
        }
        fitAll();
        setTitle({L + 2 * e, T, R - 2 * e, B / 5 - h2});
        freeRectRegion = title ? TCalRect{2 * L + e, B / 5 + h2, R - e - L, B} : TCalRect{2 * L + e, T, R - e - L, B};
        break;
    }
    case TTypeTemplate::Year_Landscape_TopHeadBetweenHorizontal: {
        InternalRectMonths = InternalRect;
        const int band = (B - T) / 3, cw = (R - L) / 6;
        for (int i = 0; i < 12; ++i) {
            const int col = i % 6;
            const int y0 = i < 6 ? T : B - band, y1 = i < 6 ? T + band : B;
            month(i).SetRect(Collapsed({L + col * cw + w2, y0 + h2, L + (col + 1) * cw - w2, y1 - h2}));
        }
        fitAll();
        // The fitted boxes are needed here, not the raw cells: the free band runs from the bottom
        // of an upper month to the top of a lower one, so fitAll has to come first.
        const TCalRect& m2 = month(2).Rect();
        const TCalRect& m9 = month(9).Rect();
        const int c = (R + L) / 2, d = (R + L) / 5;
        setTitle({c - d, m2.Bottom + hb + (B - T) / 16, c + d, m9.Top - 4 * hb - (B - T) / 16});
        freeRectRegion = title ? TCalRect{NameCalendar.rectRegion.Right + wb, m2.Bottom + hb, R, m9.Top - hb}
                               : TCalRect{L, m2.Bottom + hb, R, m9.Top - hb};
        break;
    }
    case TTypeTemplate::Year_Landscape_TopHeadAroundMonths: {
        InternalRectMonths = InternalRect;
        // Clockwise along the border from the top-left cell.
        static const int kCells[12][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2},
                                          {3, 3}, {2, 3}, {1, 3}, {0, 3}, {0, 2}, {0, 1}};
        // Uses the twelve outer cells of a 4 by 4 grid and leaves the inner four for the title and
        // free area.
        for (int i = 0; i < 12; ++i)
            month(i).SetRect(GridCell(InternalRect, 4, 4, kCells[i][0], kCells[i][1], w2, h2));
        fitAll();
        // These months border the hole on each side: 11 on the left, 0 above, 4 on the right and 8
        // below.
        const TCalRect m0 = month(0).Rect(), m4 = month(4).Rect(), m8 = month(8).Rect(), m11 = month(11).Rect();
        // The title's bottom comes from September's left edge: the look kept.
        setTitle({m11.Right + wb, m0.Bottom + hb, m4.Left - wb, m8.Left - hb});
        freeRectRegion = title
                             ? TCalRect{m11.Right + wb, NameCalendar.rectRegion.Bottom + hb, m4.Left - wb, m8.Top - hb}
                             : TCalRect{m11.Right + wb, m0.Bottom + hb, m4.Left - wb, m8.Top - hb};
        break;
    }
    default:
        return;
    }
    // Relies on the order of the enum. A layout that does not call fitAll in its own case has to
    // be numbered no higher than this one, or its months keep their raw cells and get no day
    // positions.
    if (int(layout) <= int(TTypeTemplate::Year_Landscape_TopHead2))
        fitAll();
    InternalRectMonths = Collapsed(InternalRectMonths);
    if (!freeRectRegion.IsZero())
        freeRectRegion = Collapsed(freeRectRegion);
}

// Decides which months reserve room for weekday labels and on which side. The tables list month
// indexes at the edges of each arrangement, so they must change together with the month placement
// in CalcData.
void TYearCalendar::AssignDayWeekLabels(TTypeTemplate layout)
{
    struct TSets {
        std::vector<int> vBefore, vAfter, hBefore, hAfter;
    };
    // In a 4 by 3 grid, months 0, 4 and 8 begin the rows and 3, 7 and 11 end them; for horizontal
    // weekdays the first and last rows count instead. It also serves the layouts without a case
    // below.
    static const TSets kA{{0, 4, 8}, {3, 7, 11}, {0, 1, 2, 3}, {8, 9, 10, 11}};
    static const TSets kB{{0, 6}, {5, 11}, {0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11}};
    static const TSets kC{{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11}, {0, 6}, {5, 11}};
    static const TSets kD{{0, 9, 10, 11}, {3, 4, 5, 6}, {0, 1, 2, 3}, {6, 7, 8, 9}};
    const TSets* sets = &kA;
    switch (layout) {
    case TTypeTemplate::Year_Portrait_HeadTop2:
    case TTypeTemplate::Year_Landscape_TopHead2:
    case TTypeTemplate::Year_Landscape_TopHeadBetweenHorizontal: sets = &kB; break;
    case TTypeTemplate::Year_Landscape_TopHeadBetweenVertical: sets = &kC; break;
    case TTypeTemplate::Year_Landscape_TopHeadAroundMonths: sets = &kD; break;
    default: break;
    }
    const bool vertical = OrientationWeek == TOrientationWeek::Vertical;
    const std::vector<int>& before = vertical ? sets->vBefore : sets->hBefore;
    const std::vector<int>& after = vertical ? sets->vAfter : sets->hAfter;
    for (int i = 0; i < 12; ++i) {
        TMonthCalendar& month = m_data->GetMonth(i);
        month.IsOwnDayWeek = false;
        month.PosDayWeek = PositionDayWeek::Before;
        const bool inBefore = std::find(before.begin(), before.end(), i) != before.end();
        const bool inAfter = std::find(after.begin(), after.end(), i) != after.end();
        // With vertical weekdays in a 4 by 3 grid, month 7 has labels of its own in the first
        // mode, none in the second, and labels after its days in the third. Any other value leaves
        // a month without labels.
        switch (TypePositionDaysWeek) {
        case TTypeOutDays::BeforeMonths: month.IsOwnDayWeek = true; break;
        case TTypeOutDays::BeforeLineMonths: month.IsOwnDayWeek = inBefore; break;
        case TTypeOutDays::BeforeAndAfterLineMonths:
            if (inBefore) {
                month.IsOwnDayWeek = true;
            } else if (inAfter) {
                month.IsOwnDayWeek = true;
                month.PosDayWeek = PositionDayWeek::After;
            }
            break;
        }
    }
}

void TYearCalendar::FitMonthBox(TMonthCalendar& month, TVerticalFit mode, const TCalendarTextMeasurer& m)
{
    // A copy, because SetRect below replaces the month's rectangle.
    const TCalRect r = month.Rect();
    const int smaller = std::min(r.Width(), r.Height());
    // The box is a square with a side rounded down to a multiple of 5: a cell 143 pixels on its
    // shorter side gives 140. Less than 5 pixels gives an empty box.
    const int side = smaller < 5 ? 0 : smaller - smaller % 5;
    TCalRect box;
    const int cx = (r.Left + r.Right) / 2;
    // Centred with the whole side: an odd side keeps its last pixel.
    box.Left = cx - side / 2;
    box.Right = box.Left + side;
    switch (mode) {
    case TVerticalFit::Top: box.Top = r.Top; box.Bottom = r.Top + side; break;
    case TVerticalFit::Centre:
        box.Top = (r.Top + r.Bottom) / 2 - side / 2;
        box.Bottom = box.Top + side;
        break;
    case TVerticalFit::Bottom: box.Top = r.Bottom - side; box.Bottom = r.Bottom; break;
    }
    month.SetRect(box);
    if (VisibleNameMonth) {
        month.HeadMonth.rectRegion = {box.Left, box.Top, box.Right, box.Top + month.Height() / 9};
        FitHeadFont(month, m);
    }
    // The name is placed last, since its alignment follows the day cells, the label points and the
    // day font size found by the body step.
    CalcDataBodyMonth(month, m);
    CalcHeadMonthPoint(month, m);
}

void TYearCalendar::CalcTitleText(const TCalendarTextMeasurer& m)
{
    TCalendarHead& t = NameCalendar;
    const int w = t.rectRegion.Width(), h = t.rectRegion.Height();
    // Stored before measuring, as TitleFont reads it. The size comes from the width alone: 600
    // pixels give 40 points before the coefficient.
    t.SizeText = WithCoef(w / 15, t.CoefSizeText);
    const int tw = m.TextWidth(TitleFont(), t.Text), th = m.TextHeight(TitleFont(), t.Text);
    int x = 10, y = 1;
    switch (t.alignHorizontal) {
    case TAlignHorizontal::LeftH: x = 10; break;
    case TAlignHorizontal::CenterH: x = w / 2 - tw / 2; break;
    case TAlignHorizontal::RightH: x = w - tw; break;
    }
    switch (t.alignVertical) {
    case TAlignVertical::TopV: y = 1; break;
    // Raised by a tenth of the text height above the true middle: h = 100 and th = 40 give 50 - 20
    // - 4 = 26.
    case TAlignVertical::CenterV: y = h / 2 - th / 2 - th / 10; break;
    case TAlignVertical::BottomV: y = h - th; break;
    }
    t.pointName = QPoint(x, y);
}

void TYearCalendar::CalcVerticalTitleText(const TCalendarTextMeasurer& m)
{
    TCalendarHead& t = NameCalendar;
    const TCalRect& r = t.rectRegion;
    const int w = r.Width(), h = r.Height();
    TCalFont f = TitleFont();
    // Starts at a quarter of the height and shrinks until a "9" is narrower than the strip and
    // five of them are lower than it. At h = 500 a digit may be at most 99 pixels high; the
    // positions below count four digits, so some room remains.
    f.Size = std::max(1, h / 4);
    // Stops at 1: a page too small for any digit must not run the size below zero.
    while (f.Size > 1 && !(m.TextWidth(f, kNine) < w && 5 * m.TextHeight(f, kNine) < h))
        --f.Size;
    // The coefficient is applied after the fit, so a value above 1 can exceed the strip. The digit
    // is measured again below at the final size.
    t.SizeText = WithCoef(f.Size, t.CoefSizeText);
    const int w9 = m.TextWidth(TitleFont(), kNine), h9 = m.TextHeight(TitleFont(), kNine);
    int x = 10, y = 0;
    switch (t.alignHorizontal) {
    case TAlignHorizontal::LeftH: x = 10; break;
    case TAlignHorizontal::CenterH: x = w / 2 - w9 / 2; break;
    case TAlignHorizontal::RightH: x = w - w9; break;
    }
    // Page coordinates of the title's edges, although the point is used inside its layer: the look kept.
    switch (t.alignVertical) {
    case TAlignVertical::TopV: y = r.Top + 10; break;
    case TAlignVertical::CenterV: y = r.Bottom / 2 - (4 * h9) / 2; break;
    case TAlignVertical::BottomV: y = r.Bottom - 4 * h9 - r.Bottom / 30; break;
    }
    t.pointName = QPoint(x, y);
}

// Builds the grid lines x and y, puts each day between two neighbouring lines, then places the
// weekday labels. The position of the labels decides whether the first week takes slot 0 or slot
// 1.
void TYearCalendar::CalcDataBodyMonth(TMonthCalendar& month, const TCalendarTextMeasurer& m)
{
    const int y0 = VisibleNameMonth ? month.HeadMonth.rectRegion.Height() : 0;
    const int hB = VisibleNameMonth ? month.Rect().Bottom - month.HeadMonth.rectRegion.Bottom : month.Height();
    const int wB = month.Width();
    const int px = wB / 30, py = hB / 27, g = wB / 20;
    const ManagerLocationNames& names = m_data->dispatcherLocationNames();
    const TDayFit fit = FitDayFont(names, wB, hB, px, g, m);
    // One field serves all twelve months, so it holds the size of the month fitted last.
    SizeFontElementMonth = fit.size;
    const TCalFont font = SimpleDayFont(fit.size);
    const int w1 = m.TextWidth(font, kOne);
    const bool before = month.IsOwnDayWeek && month.PosDayWeek == PositionDayWeek::Before;
    const bool after = month.IsOwnDayWeek && month.PosDayWeek == PositionDayWeek::After;
    int x[8] = {}, y[8] = {};
    int week = 1;
    const bool vertical = OrientationWeek == TOrientationWeek::Vertical;
    if (vertical) {
        for (int k = 0; k <= 7; ++k)
            y[k] = y0 + k * ((hB - y0) / 7);
        const int tw = m.TextWidth(font, kSixteen);
        // The right edge comes from the text, not from the box: six two-digit columns, each with
        // padding on both sides.
        const int xr = 6 * tw + 12 * px;
        if (after) {
            x[7] = xr;
            // Set before the loop, which divides the space up to this line into six week columns.
            // Labels take slot 6 and the weeks start at 0.
            x[6] = x[7] - fit.lw - g;
            for (int k = 1; k <= 5; ++k)
                x[k] = x[k - 1] + (x[6] - x[0]) / 6;
            week = 0;
        } else {
            // Slot 0 holds the labels, or a narrower blank when the month has none, and the weeks
            // fill slots 1 to 6 in both cases.
            x[1] = before ? fit.lw + g : fit.lw / 2 + g;
            const int step = (xr - x[1]) / 6;
            for (int k = 2; k <= 7; ++k)
                x[k] = x[k - 1] + step;
        }
    } else {
        for (int k = 0; k <= 6; ++k)
            x[k] = k * (wB / 7);
        x[7] = wB;
        y[0] = y0;
        // The grid's bottom comes from the text heights. A label of 10, g = 7, y0 = 15, numbers of
        // 10 and py = 4 give 107, and a step of (107 - 15) / 7 = 13.
        const int yb = fit.lh + 2 * g + y0 + 6 * m.TextHeight(font, kSixteen) + 2 * py;
        const int step = (yb - y0) / 7;
        for (int k = 1; k <= 7; ++k)
            y[k] = y[k - 1] + step;
        // The seventh step would end at 106 in that example; the last row takes the odd pixel.
        // With labels after the days it keeps the even step.
        if (!after)
            y[7] = yb;
        // Only labels placed before the days use row 0; otherwise the weeks start there and row 6
        // is left for the labels or stays blank.
        week = before ? 1 : 0;
    }
    for (int i = 0; i < month.GetCountDays(); ++i) {
        TDayCalendar& day = month.GetDay(i);
        // Weeks run along the columns for vertical weekdays and along the rows for horizontal
        // ones. A 31-day month starting on a Sunday needs six weeks, which still fits from either
        // starting slot.
        const int c = vertical ? week : day.DayWeek - 1;
        const int r = vertical ? day.DayWeek - 1 : week;
        if (c >= 0 && c < 7 && r >= 0 && r < 7) {
            day.rectRegion = {x[c] + px, y[r] + py, x[c + 1] - px, y[r + 1] - py};
            day.pointText = QPoint(day.rectRegion.Left + (day.Number < 10 ? w1 : 0), day.rectRegion.Top);
        }
        if (day.DayWeek == 7)
            ++week;
    }
    // Points are stored even for a month without its own labels; IsOwnDayWeek tells whether they
    // count.
    for (int i = 0; i < 7; ++i) {
        QPoint p;
        if (vertical)
            p = QPoint(after ? x[6] + g / 2 : g, y[i] + py);
        else
            p = QPoint(x[i] + (wB / 7) / 5, after ? y[6] : y[0] + g / 2);
        month.SetDayWeekPoint(i, p);
    }
}

// Aligns the month name to the edges of the day grid instead of the box. It must follow
// CalcDataBodyMonth for the same month, whose cells, label points and font size it reads.
void TYearCalendar::CalcHeadMonthPoint(TMonthCalendar& month, const TCalendarTextMeasurer& m) const
{
    // Also keeps the index of the last day below from becoming -1.
    if (!VisibleNameMonth || month.GetCountDays() == 0)
        return;
    TMonthHead& head = month.HeadMonth;
    const TCalFont headFont{TypeTextHeadMonth, StyleTextHeadMonth, head.SizeText, true};
    const int nw = m.TextWidth(headFont, head.Text);
    int left = 0, right = 0;
    const TDayCalendar& first = month.GetDay(0);
    const TDayCalendar& last = month.GetDay(month.GetCountDays() - 1);
    const bool before = month.IsOwnDayWeek && month.PosDayWeek == PositionDayWeek::Before;
    const bool after = month.IsOwnDayWeek && month.PosDayWeek == PositionDayWeek::After;
    if (OrientationWeek == TOrientationWeek::Vertical) {
        const int mondayLabel = m.TextWidth(SimpleDayFont(SizeFontElementMonth),
                                            m_data->dispatcherLocationNames().GetShortDayName(0));
        // Labels that stand outside the days widen the span, so the name lines up with them and
        // not with the numbers.
        left = before ? month.GetDayWeekPoint(0).x() : first.rectRegion.Left;
        right = after ? month.GetDayWeekPoint(0).x() + mondayLabel : last.rectRegion.Right;
    } else {
        // The first Monday and the first Sunday give the outer columns, because day 1 and the last
        // day can fall in the middle of a week.
        for (int i = 0; i < month.GetCountDays(); ++i)
            if (month.GetDay(i).DayWeek == 1) {
                left = month.GetDay(i).rectRegion.Left;
                break;
            }
        for (int i = 0; i < month.GetCountDays(); ++i)
            if (month.GetDay(i).DayWeek == 7) {
                right = month.GetDay(i).rectRegion.Right;
                break;
            }
    }
    int x = left;
    switch (alignHorizontalTextHeadMonth) {
    case TAlignHorizontal::LeftH: x = left; break;
    // With left = 4, right = 136 and a name 60 wide, x is 70 - 30 = 40. Right alignment stays 5
    // pixels inside the edge.
    case TAlignHorizontal::CenterH: x = (left + right) / 2 - nw / 2; break;
    case TAlignHorizontal::RightH: x = right - nw - 5; break;
    }
    head.pointName = QPoint(x, 0);
}
