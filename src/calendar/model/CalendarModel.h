#pragma once

// What a printed calendar shows before any layout: month and weekday names,
// the public holidays, and for every month its days with weekday and kind.
// The layouts fill the geometric fields; the drawing reads them.

#include <QDate>
#include <QString>

#include <array>
#include <memory>
#include <vector>

#include "calendar/model/CalendarTypes.h"

enum class Location { English, Russian };
enum class TCountry { Russia };

// Names of one language. The built-in texts are the calendar's own: the
// language file does not replace them.
class ManagerLocationNames {
public:
    ManagerLocationNames() { SetLocation(Location::Russian); }
    void SetLocation(Location loc);

    // Indexes are 0-based: 0 = Monday, 0 = January.
    const QString& GetLongDayName(int i) const { return m_longDays[size_t(i)]; }
    const QString& GetShortDayName(int i) const { return m_shortDays[size_t(i)]; }
    const QString& GetLongMonthName(int i) const { return m_longMonths[size_t(i)]; }
    const QString& GetShortMonthName(int i) const { return m_shortMonths[size_t(i)]; }
    void SetLongDayName(int i, const QString& s) { m_longDays[size_t(i)] = s; }
    void SetShortDayName(int i, const QString& s) { m_shortDays[size_t(i)] = s; }
    void SetLongMonthName(int i, const QString& s) { m_longMonths[size_t(i)] = s; }
    void SetShortMonthName(int i, const QString& s) { m_shortMonths[size_t(i)] = s; }

private:
    std::array<QString, 7> m_longDays, m_shortDays;
    std::array<QString, 12> m_longMonths, m_shortMonths;
};

struct Holiday {
    int month = 0;
    int day = 0;
};

class HolidayManager {
public:
    HolidayManager() { SetLocalHolidays(TCountry::Russia); }
    void SetLocalHolidays(TCountry country);
    bool FindHoliday(int month, int day) const;
    int countHolidays() const { return int(m_list.size()); }
    const std::vector<Holiday>& listHoliday() const { return m_list; }

private:
    std::vector<Holiday> m_list;
};

// Base of the two title kinds.
struct THead {
    TColor32 ColorOfText = 0;
    QPoint pointName;     // where the text goes, inside the title's rectangle
    TCalRect rectRegion;  // page coordinates
    TFontStyles StyleOfText = 0;
    QString Text = QStringLiteral("Unknown");
    QString TypeOfText;   // font name
};

// The name of one month.
struct TMonthHead : THead {
    TMonthHead() { ColorOfText = 0xFF000000; }
    TAlignHorizontal alignHorizontal = TAlignHorizontal::CenterH;
    int SizeText = 0;  // the fitted font size
};

// The calendar title; a new one has no text.
struct TCalendarHead : THead {
    TCalendarHead() { Text.clear(); }
    TAlignHorizontal alignHorizontal = TAlignHorizontal::LeftH;
    TAlignVertical alignVertical = TAlignVertical::TopV;
    long double CoefSizeText = 0;
    int SizeText = 0;
};

// One day; working day and weekend-or-holiday are always opposite.
class TDayCalendar {
public:
    int DayWeek = 1;  // ISO: 1 = Monday .. 7 = Sunday
    int Number = 1;
    QPoint pointText;     // month box coordinates
    TCalRect rectRegion;  // month box coordinates

    bool IsSimpleDay() const { return m_simple; }
    bool IsWeekendOrHoliday() const { return !m_simple; }
    void SetIsSimpleDay(bool v) { m_simple = v; }
    void SetIsWeekendOrHoliday(bool v) { m_simple = !v; }

private:
    bool m_simple = true;
};

// One month of a calendar.
class TMonthCalendar {
public:
    // first: the first day of the month.
    TMonthCalendar(const ManagerLocationNames& names, const HolidayManager& holidays, const QDate& first);

    TMonthHead HeadMonth;
    bool IsOwnDayWeek = false;
    PositionDayWeek PosDayWeek = PositionDayWeek::Before;

    int GetCountDays() const { return int(m_days.size()); }
    TDayCalendar& GetDay(int i) { return m_days[size_t(i)]; }
    const TDayCalendar& GetDay(int i) const { return m_days[size_t(i)]; }

    // Where weekday label i (0 = Monday) goes.
    QPoint GetDayWeekPoint(int i) const { return m_dayWeek[size_t(i)]; }
    void SetDayWeekPoint(int i, QPoint p) { m_dayWeek[size_t(i)] = p; }

    const TCalRect& Rect() const { return m_rect; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    QPoint CenterPoint() const { return m_center; }
    // Stores r with its size and middle.
    void SetRect(const TCalRect& r);
    // Moves the rectangle around p, keeping its size.
    void SetCenterPoint(QPoint p);
    void SetWidth(int v);
    void SetHeight(int v);

private:
    std::vector<TDayCalendar> m_days;
    std::array<QPoint, 7> m_dayWeek{};
    TCalRect m_rect;
    int m_width = 0, m_height = 0;
    QPoint m_center;
};

// The names and holidays a calendar's data is built with.
class DataCalendar {
public:
    const HolidayManager& dispatcherHoliday() const { return m_holidays; }
    ManagerLocationNames& dispatcherLocationNames() { return m_names; }
    const ManagerLocationNames& dispatcherLocationNames() const { return m_names; }

protected:
    HolidayManager m_holidays;
    ManagerLocationNames m_names;
};

// The twelve months of a year, January first.
class TYearDataCalendar : public DataCalendar {
public:
    explicit TYearDataCalendar(int year);
    int GetYear() const { return m_year; }
    void SetYear(int y) { m_year = y; }
    int GetCountMonths() const { return int(m_months.size()); }
    TMonthCalendar& GetMonth(int i) { return *m_months[size_t(i)]; }
    const TMonthCalendar& GetMonth(int i) const { return *m_months[size_t(i)]; }
    TTypeTemplate TypeTempl = TTypeTemplate::Year_Portrait_HeadTop1;

private:
    int m_year;
    std::vector<std::unique_ptr<TMonthCalendar>> m_months;
};

// One month of a year.
class TMonthDataCalendar : public DataCalendar {
public:
    TMonthDataCalendar(int year, int month);
    TMonthCalendar& GetMonth() { return *m_month; }
    const TMonthCalendar& GetMonth() const { return *m_month; }
    int Year() const { return m_year; }
    int NumberMonth() const { return m_numberMonth; }
    TTypeTemplate TypeTempl = TTypeTemplate::Month_Portrait_HeadTop1;

private:
    int m_year;
    int m_numberMonth;
    std::unique_ptr<TMonthCalendar> m_month;
};
