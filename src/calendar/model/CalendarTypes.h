#pragma once

// Shared enumerations and plain geometry of the calendar engine. Ordinal
// values matter: settings and templates store them as numbers.

#include <QPoint>

#include "platform/gr32/TBitmap32.h"
#include "text/render/TextRenderer.h"  // TFontStyles

enum class TTypeCalendar { YearCalendar, QuarterCalendar, MonthCalendar };

// 0..7 are year layouts, 8..14 month layouts.
enum class TTypeTemplate {
    Year_Portrait_HeadTop1,
    Year_Portrait_HeadTop2,
    Year_Landscape_LeftHeadAllHieight,
    Year_Landscape_TopHead1,
    Year_Landscape_TopHead2,
    Year_Landscape_TopHeadBetweenVertical,
    Year_Landscape_TopHeadBetweenHorizontal,
    Year_Landscape_TopHeadAroundMonths,
    Month_Portrait_HeadTop1,
    Month_Portrait_HeadTop2,
    Month_Portrait_HeadTopFalf,
    Month_Landscape_Left,
    Month_Landscape_Right,
    Month_Landscape_AllWidth,
    Month_Landscape_HalfWidtCalend,
};
constexpr int kTemplateCount = 15;
inline bool IsYearTemplate(TTypeTemplate t) { return int(t) >= 0 && int(t) <= 7; }

enum class TAlignHorizontal { LeftH, CenterH, RightH };
enum class TAlignVertical { TopV, CenterV, BottomV };
// Horizontal: weekdays side by side, weeks one under another; Vertical: the other way round.
enum class TOrientationWeek { Horizontal, Vertical };
// Which months of a year calendar carry weekday labels.
enum class TTypeOutDays { BeforeLineMonths, BeforeMonths, BeforeAndAfterLineMonths };
enum class PositionDayWeek { Before, After };

// A rectangle by its edges; Right and Bottom lie just outside.
struct TCalRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsZero() const { return Left == 0 && Top == 0 && Right == 0 && Bottom == 0; }
    bool operator==(const TCalRect&) const = default;
};
