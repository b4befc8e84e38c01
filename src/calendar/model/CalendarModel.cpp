/*
 * Turns a year, or a year and month number, into months whose days carry a number, an ISO weekday
 * and a working or non-working kind. The two data constructors hand their base class's names and
 * holidays to TMonthCalendar, which reads them once while it is being built. After that the
 * setters keep each month's box, size and middle in step for the layouts, which place the month
 * later.
 */
#include "calendar/model/CalendarModel.h"

// Overwrites every name, including those replaced through the setters. Months already built keep
// their names, because the text was copied into HeadMonth.
void ManagerLocationNames::SetLocation(Location loc)
{
    static const char* const kDays[2][2][7] = {
        {{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
         {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}},
        {{"Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота", "Воскресенье"},
         {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"}},
    };
    static const char* const kMonths[2][2][12] = {
        {{"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
          "November", "December"},
         {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}},
        {{"Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль", "Август", "Сентябрь", "Октябрь",
          "Ноябрь", "Декабрь"},
         {"Янв", "Фев", "Мар", "Апр", "Май", "Июн", "Июл", "Авг", "Сен", "Окт", "Ноя", "Дек"}},
    };
    const int l = loc == Location::English ? 0 : 1;
    for (size_t i = 0; i < 7; ++i) {
        m_longDays[i] = QString::fromUtf8(kDays[l][0][i]);
        m_shortDays[i] = QString::fromUtf8(kDays[l][1][i]);
    }
    for (size_t i = 0; i < 12; ++i) {
        m_longMonths[i] = QString::fromUtf8(kMonths[l][0][i]);
        m_shortMonths[i] = QString::fromUtf8(kMonths[l][1][i]);
    }
}

void HolidayManager::SetLocalHolidays(TCountry country)
{
    m_list.clear();
    if (country == TCountry::Russia)
        m_list = {{1, 1}, {1, 2}, {1, 3}, {2, 23}, {3, 8}, {5, 1}, {5, 9}, {6, 12}, {11, 4}, {1, 7}};
}

bool HolidayManager::FindHoliday(int month, int day) const
{
    for (const Holiday& h : m_list)
        if (h.month == month && h.day == day)
            return true;
    return false;
}

TMonthCalendar::TMonthCalendar(const ManagerLocationNames& names, const HolidayManager& holidays,
                               const QDate& first)
{
    if (!first.isValid())
        return;  // no such date (year 0): a month without days named "Unknown"
    HeadMonth.Text = names.GetLongMonthName(first.month() - 1);
    const int count = first.daysInMonth();
    m_days.resize(size_t(count));
    for (int d = 1; d <= count; ++d) {
        TDayCalendar& day = m_days[size_t(d - 1)];
        const QDate date(first.year(), first.month(), d);
        day.Number = d;
        day.DayWeek = date.dayOfWeek();
        // DayWeek 6 and 7 are Saturday and Sunday. With the default list, 9 May is marked on a
        // Tuesday too, through the entry {5, 9}.
        day.SetIsWeekendOrHoliday(day.DayWeek >= 6 || holidays.FindHoliday(first.month(), d));
    }
}

void TMonthCalendar::SetRect(const TCalRect& r)
{
    m_rect = r;
    m_width = r.Right - r.Left;
    m_height = r.Bottom - r.Top;
    m_center = QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

// The edges come from the stored size, so width and height must be set first: width 10 around x =
// 50 gives 45..55.
void TMonthCalendar::SetCenterPoint(QPoint p)
{
    m_center = p;
    m_rect = {p.x() - m_width / 2, p.y() - m_height / 2, p.x() + m_width / 2, p.y() + m_height / 2};
}

// Only the right edge moves; the stored middle keeps its old value until SetCenterPoint or SetRect
// is called.
void TMonthCalendar::SetWidth(int v)
{
    m_width = v;
    m_rect.Right = m_rect.Left + v;
}

void TMonthCalendar::SetHeight(int v)
{
    m_height = v;
    m_rect.Bottom = m_rect.Top + v;
}

TYearDataCalendar::TYearDataCalendar(int year) : m_year(year)
{
    QDate first(year, 1, 1);
    for (int m = 0; m < 12; ++m) {
        m_months.push_back(std::make_unique<TMonthCalendar>(m_names, m_holidays, first));
        // An invalid date stays invalid here, so year 0 yields twelve months without days.
        first = first.addMonths(1);
    }
}

TMonthDataCalendar::TMonthDataCalendar(int year, int month)
    : m_year(year), m_numberMonth(month),
      m_month(std::make_unique<TMonthCalendar>(m_names, m_holidays, QDate(year, month, 1)))
{
}
