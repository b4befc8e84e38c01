// Drawing of both calendar kinds: the white page and the calendar's bitmap
// layers, each drawn in its own coordinates.

#include "calendar/layout/TextMeasure.h"
#include "calendar/layout/TypeCalendar.h"
#include "platform/gr32/TLayers.h"

namespace {

// A transparent blended bitmap layer appended over a page rectangle.
TBitmapLayer* AddLayer(TLayerCollection& layers, int left, int top, int right, int bottom, int tag = 0)
{
    auto* layer = new TBitmapLayer(&layers);
    layer->Scaled = true;
    layer->Tag = tag;
    TBitmap32& bmp = layer->Bitmap();
    // A reversed rectangle gives an empty bitmap, and SetLocation below limits its edges the same
    // way, so bitmap and location keep equal sizes: left 10 and right 4 give width 0 at 10..10.
    bmp.SetSize(std::max(0, right - left), std::max(0, bottom - top));  // transparent
    bmp.SetDrawMode(TDrawMode::dmBlend);
    layer->SetLocation({double(left), double(top), double(std::max(left, right)), double(std::max(top, bottom))});
    return layer;
}

TBitmapLayer* AddLayer(TLayerCollection& layers, const TCalRect& r, int tag = 0)
{
    return AddLayer(layers, r.Left, r.Top, r.Right, r.Bottom, tag);
}

// The page is sized by the right and bottom edges, not by width and height, so the rectangle is
// expected to start at 0, 0. The fill must follow at once, because the resize leaves the pixels
// undefined.
void WhitePage(TBitmap32& page, const TCalRect& r)
{
    page.SetSizeUninitialized(std::max(0, r.Right), std::max(0, r.Bottom));
    page.Clear(0xFFFFFFFF);
}

// An edge at 0 counts as no photo area even when the width is positive, as with -50..0.
bool HasPhotoArea(const TCalRect& r) { return r.Right != 0 && r.Bottom != 0 && r.Width() > 0 && r.Height() > 0; }

}  // namespace

void TypeCalendar::DrawTitle(TLayerCollection& layers, bool vertical) const
{
    TBitmapLayer* layer = AddLayer(layers, NameCalendar.rectRegion);
    TCalendarTextPainter painter(layer->Bitmap(), TypeAntiAliasing);
    const TCalFont font = TitleFont();
    const QPoint p = NameCalendar.pointName;
    if (!vertical) {
        painter.Draw(font, p.x(), p.y(), NameCalendar.Text, NameCalendar.ColorOfText);
        return;
    }
    // The year one digit under another.
    const int step = TQtCalendarTextMeasurer().TextHeight(font, QStringLiteral("9"));
    // Stops after four characters, or sooner when the text is shorter. With a step of 30 the
    // digits stand 0, 30, 60 and 90 below pointName.
    for (int i = 0; i < std::min<int>(4, int(NameCalendar.Text.size())); ++i)
        painter.Draw(font, p.x(), p.y() + i * step, NameCalendar.Text.mid(i, 1), NameCalendar.ColorOfText);
}

// Draws one month into a single layer of its own, from points the layout has already computed, so
// CalcData has to run first. The labels flag decides only whether the weekday names are added; the
// day numbers are drawn either way.
void TypeCalendar::DrawMonth(const TMonthCalendar& month, const ManagerLocationNames& names, bool labels,
                             TLayerCollection& layers) const
{
    TBitmapLayer* layer = AddLayer(layers, month.Rect());
    TCalendarTextPainter painter(layer->Bitmap(), TypeAntiAliasing);
    if (VisibleNameMonth) {
        // The name is drawn with the fitted size as its pixel height.
        const TMonthHead& head = month.HeadMonth;
        painter.Draw({TypeTextHeadMonth, StyleTextHeadMonth, head.SizeText, true}, head.pointName.x(),
                     head.pointName.y(), head.Text, ColorTextHeadMonth);
    }
    const TCalFont simple = SimpleDayFont(SizeFontElementMonth);
    const TCalFont weekend = WeekendFont(SizeFontElementMonth);
    for (int i = 0; i < month.GetCountDays(); ++i) {
        const TDayCalendar& day = month.GetDay(i);
        const bool free = day.IsWeekendOrHoliday();
        painter.Draw(free ? weekend : simple, day.pointText.x(), day.pointText.y(), QString::number(day.Number),
                     free ? ColorWeekendAndHoliday : ColorSimpleDay);
    }
    if (!labels)
        return;
    for (int i = 0; i < 7; ++i) {
        // Indexes 5 and 6 take the weekend look, so GetDayWeekPoint and GetShortDayName must both
        // put the days off last.
        const bool free = i >= 5;
        const QPoint p = month.GetDayWeekPoint(i);
        painter.Draw(free ? weekend : simple, p.x(), p.y(), names.GetShortDayName(i),
                     free ? ColorWeekendAndHoliday : ColorSimpleDay);
    }
}

// The page turns white even when there is no layout data; layers are added only when there is.
// Their order matters, since later ones lie over earlier ones: the tagged backing has to come
// before the months.
void TYearCalendar::DrawDestination(TBitmap32& page, TLayerCollection& layers) const
{
    WhitePage(page, rectRegion);
    if (!m_data)
        return;
    const TCalRect& area = InternalRectMonths;
    if (m_data->TypeTempl == TTypeTemplate::Year_Landscape_LeftHeadAllHieight) {
        if (VisibleNameCalendar)
            DrawTitle(layers, true);
        // In this template the title runs down the page, the backing keeps the exact months area,
        // and no photo layer is made.
        AddLayer(layers, area, kCalendarMonthsAreaTag);
    } else {
        // The backing reaches a little above the months.
        AddLayer(layers, area.Left, area.Top - area.Height() / 100, area.Right, area.Bottom, kCalendarMonthsAreaTag);
        if (VisibleNameCalendar)
            DrawTitle(layers, false);
        if (HasPhotoArea(freeRectRegion))
            AddLayer(layers, freeRectRegion);
    }
    for (int i = 0; i < m_data->GetCountMonths(); ++i) {
        const TMonthCalendar& month = m_data->GetMonth(i);
        DrawMonth(month, m_data->dispatcherLocationNames(), month.IsOwnDayWeek, layers);
    }
}

// The photo layer goes in before the backing here, and the single month comes last, so it lies on
// top of both. Its weekday names are always drawn.
void TMonthsCalendar::DrawDestination(TBitmap32& page, TLayerCollection& layers) const
{
    WhitePage(page, rectRegion);
    if (!m_data)
        return;
    if (VisibleNameCalendar)
        DrawTitle(layers, false);
    if (HasPhotoArea(freeRectRegion))
        AddLayer(layers, freeRectRegion);
    AddLayer(layers, InternalRectMonths, kCalendarMonthsAreaTag);
    DrawMonth(m_data->GetMonth(), m_data->dispatcherLocationNames(), true, layers);
}
