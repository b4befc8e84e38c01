#pragma once

// One call makes a calendar: the caller fills TInfoOfGen and the generator
// builds a year or a month calendar, lays it out and draws it onto a view as
// a white page with bitmap layers.

#include <QString>

#include <memory>

#include "calendar/model/CalendarTypes.h"

class TBitmap32;
class TCalendarTextMeasurer;
class TImgView32;
class TLayerCollection;
class TYearCalendar;
class TMonthsCalendar;

struct TDataForCalendar {
    int Year = -1;
    int Quarter = -1;
    int Month = -1;  // 1..12
};

struct TPresentationCalendar {
    int HeightBetweenElementsCalendar = 10;
    int WidthBetweenElementsCalendar = 10;
    TOrientationWeek OrientationWeek = TOrientationWeek::Horizontal;
    TTypeOutDays TypeOutDaysWeek = TTypeOutDays::BeforeLineMonths;
};

struct InfoHeadCalendars {
    long double CoefSizeText = 0;
    TColor32 ColorHeadCalendar = 0;
    TAlignHorizontal HeadCalendarAlignHorizontal = TAlignHorizontal::CenterH;
    TAlignVertical HeadCalendarAlignVertical = TAlignVertical::CenterV;
    QString HeadCalendarText;
    TFontStyles StyleFontHeadCalendar = 0;
    QString TypeFontHeadCalendar = QStringLiteral("Arial Cyr");
    bool VisibleHeadCalendar = true;
};

struct InfoHeadMonthCalendar {
    TColor32 ColorHeadMonth = 0;
    TAlignHorizontal NameMonthAlignHorizontal = TAlignHorizontal::CenterH;
    TFontStyles StyleFontHeadMonth = 0;
    QString TypeFontHeadMonth = QStringLiteral("Arial Cyr");
    bool VisibleNameMonth = true;
};

struct InfoMonthCalendar {
    TColor32 ColorSimpleDay = 0;
    TColor32 ColorWeekendAndHoliday = 0;
    TFontStyles StyleFontSimpleDay = 0;
    TFontStyles StyleFontWeekendAndHoliday = 0;
    QString TypeFontSimpleDay = QStringLiteral("Arial Cyr");
    QString TypeFontWeekendAndHoliday = QStringLiteral("Arial Cyr");
    InfoHeadMonthCalendar InfoHead;
};

// The generation settings; one instance lives for the whole run.
struct TInfoOfGen {
    int Width = 0;
    int Height = 0;
    TTypeCalendar TypeCalendar = TTypeCalendar::YearCalendar;
    TTypeTemplate TypeTemplate = TTypeTemplate::Year_Portrait_HeadTop1;
    int TypeAntiAliasing = 0;
    int ValueBorderCalendar = 0;
    TDataForCalendar DataCalendar;
    TPresentationCalendar DataPresentationCalendar;
    InfoHeadCalendars InfoHeadCalendar;
    InfoMonthCalendar InfoMonths;
};

// The years a calendar is made for; callers clamp to them.
constexpr int kCalendarFirstYear = 1900;
constexpr int kCalendarLastYear = 2100;

class GeneratorCalendar {
public:
    // Draws onto the view's picture and layers; the view is not owned.
    explicit GeneratorCalendar(TImgView32* view);
    // Draws onto a picture and a layer list (no view).
    GeneratorCalendar(TBitmap32* page, TLayerCollection* layers);
    ~GeneratorCalendar();
    GeneratorCalendar(const GeneratorCalendar&) = delete;
    GeneratorCalendar& operator=(const GeneratorCalendar&) = delete;

    // Measures with this instead of the installed fonts (layout tests).
    void SetMeasurer(std::shared_ptr<const TCalendarTextMeasurer> measurer);

    // Builds, lays out and draws the calendar; a quarter calendar, or a
    // layout of the other kind, does nothing. A page larger than the program
    // can hold is refused (false, with the reason in error) and nothing changes.
    bool Generate(const TInfoOfGen& info, QString* error = nullptr);
    // Frees the calendars and forgets the view (the layers stay with it).
    void DeGenerate();

    const TYearCalendar* source1() const { return m_year.get(); }
    const TMonthsCalendar* source2() const { return m_month.get(); }

private:
    TImgView32* m_view = nullptr;
    TBitmap32* m_page = nullptr;
    TLayerCollection* m_layers = nullptr;
    std::shared_ptr<const TCalendarTextMeasurer> m_measurer;
    std::unique_ptr<TYearCalendar> m_year;
    std::unique_ptr<TMonthsCalendar> m_month;
};
