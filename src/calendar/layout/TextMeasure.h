#pragma once

// Text measuring and drawing for the calendar with the sizes its layouts
// are written for: a font is asked for by point size at 96 DPI (the em is
// size × 96 / 72 pixels, rounded), or by pixel height, where a positive height
// is the whole cell (ascent + descent) and a negative one the em. TextWidth
// is the advance of the text, TextHeight the font's cell height.

#include <QString>

#include <memory>

#include "calendar/model/CalendarTypes.h"

class QFont;
class QPainter;

struct TCalFont {
    QString Name;
    TFontStyles Style = 0;
    int Size = 0;           // point size, or the pixel height when ByHeight
    bool ByHeight = false;
};

// The em in pixels that a font request gives, for a face whose cell is
// cellPerEm times its em; 0 when the request names no size.
int CalendarFontEmPixels(const TCalFont& font, double cellPerEm);

class TCalendarTextMeasurer {
public:
    virtual ~TCalendarTextMeasurer() = default;
    virtual int TextWidth(const TCalFont& font, const QString& text) const = 0;
    virtual int TextHeight(const TCalFont& font, const QString& text) const = 0;
};

// Measures with the installed faces; "Arial" and "Arial Cyr" are Liberation Sans.
class TQtCalendarTextMeasurer : public TCalendarTextMeasurer {
public:
    int TextWidth(const TCalFont& font, const QString& text) const override;
    int TextHeight(const TCalFont& font, const QString& text) const override;
};

// The Qt font for a request, without hinting (em 0: an empty request).
QFont MakeCalendarFont(const TCalFont& font);

// Draws texts into one bitmap: (x, y) is the top-left of the text's cell.
// antiAliasing 0 or below draws hard edges, above 0 smooth ones.
class TCalendarTextPainter {
public:
    TCalendarTextPainter(TBitmap32& target, int antiAliasing);
    ~TCalendarTextPainter();
    TCalendarTextPainter(const TCalendarTextPainter&) = delete;
    TCalendarTextPainter& operator=(const TCalendarTextPainter&) = delete;
    void Draw(const TCalFont& font, int x, int y, const QString& text, TColor32 color);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
