#pragma once

// A text measurer with simple, exact metrics for layout tests: every
// character is half an em wide, the cell is 1.15 em high.

#include "calendar/layout/TextMeasure.h"

class TFakeCalendarMeasurer : public TCalendarTextMeasurer {
public:
    static int Em(const TCalFont& f) { return CalendarFontEmPixels(f, 1.15); }
    int TextWidth(const TCalFont& f, const QString& text) const override { return int(text.size()) * Em(f) / 2; }
    int TextHeight(const TCalFont& f, const QString&) const override { return Em(f) * 115 / 100; }
};
