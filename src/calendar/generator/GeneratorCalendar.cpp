/*
 * Turns a set of calendar settings into a drawn page with layers. Generate checks the target, the
 * kind and the size, copies the settings into a new year or month calendar, lets it compute its
 * layout with the text measurer and then has it draw. The calendar object stays until the next one
 * of its kind or DeGenerate. DeGenerate also drops the target, after which Generate returns false.
 */
#include "calendar/generator/GeneratorCalendar.h"

#include <algorithm>

#include "calendar/layout/TextMeasure.h"
#include "calendar/layout/TypeCalendar.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/gr32/TLayers.h"

namespace {

// Has to run before CalcData, which lays the calendar out from these fields. Negative sizes become
// 0 and the year is held within the supported range.
void CopySettings(const TInfoOfGen& info, TypeCalendar& c)
{
    c.rectRegion = {0, 0, std::max(0, info.Width), std::max(0, info.Height)};
    c.Year = std::clamp(info.DataCalendar.Year, kCalendarFirstYear, kCalendarLastYear);
    const InfoMonthCalendar& m = info.InfoMonths;
    c.ColorSimpleDay = m.ColorSimpleDay;
    c.ColorWeekendAndHoliday = m.ColorWeekendAndHoliday;
    c.StyleFontSimpleDay = m.StyleFontSimpleDay;
    c.StyleFontWeekendAndHoliday = m.StyleFontWeekendAndHoliday;
    c.TypeFontSimpleDay = m.TypeFontSimpleDay;
    c.TypeFontWeekendAndHoliday = m.TypeFontWeekendAndHoliday;
    c.ColorTextHeadMonth = m.InfoHead.ColorHeadMonth;
    c.StyleTextHeadMonth = m.InfoHead.StyleFontHeadMonth;
    c.TypeTextHeadMonth = m.InfoHead.TypeFontHeadMonth;
    c.alignHorizontalTextHeadMonth = m.InfoHead.NameMonthAlignHorizontal;
    c.VisibleNameMonth = m.InfoHead.VisibleNameMonth;
    const TPresentationCalendar& p = info.DataPresentationCalendar;
    c.OrientationWeek = p.OrientationWeek;
    c.TypePositionDaysWeek = p.TypeOutDaysWeek;
    c.HeightBetweenElementsCalendar = p.HeightBetweenElementsCalendar;
    c.WidthBetweenElementsCalendar = p.WidthBetweenElementsCalendar;
    c.TypeAntiAliasing = info.TypeAntiAliasing;
    c.ValueBorderCalendar = info.ValueBorderCalendar;
    const InfoHeadCalendars& h = info.InfoHeadCalendar;
    c.VisibleNameCalendar = h.VisibleHeadCalendar;
    c.NameCalendar.alignHorizontal = h.HeadCalendarAlignHorizontal;
    c.NameCalendar.alignVertical = h.HeadCalendarAlignVertical;
    c.NameCalendar.ColorOfText = h.ColorHeadCalendar;
    c.NameCalendar.StyleOfText = h.StyleFontHeadCalendar;
    c.NameCalendar.Text = h.HeadCalendarText;
    c.NameCalendar.TypeOfText = h.TypeFontHeadCalendar;
    c.NameCalendar.CoefSizeText = h.CoefSizeText;
}

}  // namespace

// A null view leaves page and layers null as well, so Generate then returns false.
GeneratorCalendar::GeneratorCalendar(TImgView32* view)
    : m_view(view), m_page(view ? &view->Bitmap() : nullptr), m_layers(view ? &view->Layers() : nullptr)
{
}

GeneratorCalendar::GeneratorCalendar(TBitmap32* page, TLayerCollection* layers) : m_page(page), m_layers(layers) {}

GeneratorCalendar::~GeneratorCalendar() { DeGenerate(); }

// A measurer set here serves the following Generate calls; after a null one, the next Generate
// that needs it creates the Qt measurer.
void GeneratorCalendar::SetMeasurer(std::shared_ptr<const TCalendarTextMeasurer> measurer)
{
    m_measurer = std::move(measurer);
}

// True does not prove that something was drawn: a quarter calendar, or a template that does not
// suit the kind, also returns true and leaves the page untouched. A missing target returns false
// without filling in the error.
bool GeneratorCalendar::Generate(const TInfoOfGen& info, QString* error)
{
    if (!m_page || !m_layers)
        return false;
    if (info.TypeCalendar == TTypeCalendar::QuarterCalendar)
        return true;
    // Checked before any layout or page allocation, with the same limit at 0 that CopySettings
    // applies.
    if (!CheckImageSize(std::max(0, info.Width), std::max(0, info.Height), error))
        return false;
    if (!m_measurer)
        m_measurer = std::make_shared<TQtCalendarTextMeasurer>();
    const bool yearLayout = IsYearTemplate(info.TypeTemplate);
    TypeCalendar* drawn = nullptr;
    if (info.TypeCalendar == TTypeCalendar::YearCalendar) {
        if (!yearLayout)
            return true;
        // A new object for each run, so no layout from an earlier one carries over.
        m_year = std::make_unique<TYearCalendar>();
        CopySettings(info, *m_year);
        m_year->CalcData(info.TypeTemplate, *m_measurer);
        drawn = m_year.get();
    } else if (info.TypeCalendar == TTypeCalendar::MonthCalendar) {
        if (yearLayout || int(info.TypeTemplate) >= kTemplateCount)
            return true;
        m_month = std::make_unique<TMonthsCalendar>();
        CopySettings(info, *m_month);
        // Month 0 becomes 1 and 13 becomes 12. It is set before CalcData so that the layout is
        // made for the right month.
        m_month->NumberMonth = std::clamp(info.DataCalendar.Month, 1, 12);
        m_month->CalcData(info.TypeTemplate, *m_measurer);
        drawn = m_month.get();
    } else {
        return true;
    }
    drawn->DrawDestination(*m_page, *m_layers);
    // With the page and layers constructor there is no view to notify, and the caller has to
    // refresh its own display.
    if (m_view)
        m_view->Changed();
    return true;
}

// Frees only the calendar objects; the view, page and layers belong to the caller and are merely
// forgotten.
void GeneratorCalendar::DeGenerate()
{
    m_year.reset();
    m_month.reset();
    m_view = nullptr;
    m_page = nullptr;
    m_layers = nullptr;
}
