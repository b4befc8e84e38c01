#pragma once

#include <QColor>
#include <QPixmap>

// A glyph is a picture drawn in one ink on a clear ground (a tool's sign, the
// notices bell), perhaps with a few spots of other colours (a badge, colour
// dots). Drawn on a dark desktop palette a dark ink is lost in the ground:
// there the glyph takes the palette's text colour, as the captions beside it
// do.

// How far two colours stand apart, from 1 : 1 to 21 : 1, as contrast
// ratios for the reading of texts reckon it.
double ColourContrast(const QColor& a, const QColor& b);

// The colour a glyph is drawn in on `ground` where the words beside it are
// drawn in `text`: its own `ink` on a light palette (dark text on a light
// ground), and on a dark one while the ink stands out from the ground at
// least 3 : 1; else `text`, when that stands out more.
QColor GlyphInkOn(const QColor& ink, const QColor& ground, const QColor& text);

// `picture` with its ink (the colour most of its solid pixels have) turned
// to GlyphInkOn(ink, ground, text); its edges keep their softness and the
// pixels of other colours stay. A picture that fills most of its square (a
// tile with a sign on it brings its own ground) and one whose ink stands out
// already come back as they are.
QPixmap GlyphForPalette(const QPixmap& picture, const QColor& ground, const QColor& text);

class QObject;
class QPalette;

// A dark desktop palette may keep a light one's faint dark colour for the
// hint a box shows while empty ("Поиск функций..."), lost on the dark box.
// The palette comes back with that hint in the text colour softened toward
// the box's, where it stood out less than 3 : 1; else as it was.
QPalette WithReadablePlaceholder(const QPalette& palette);
// An application-wide watch that keeps the program's palette so, now and
// whenever the desktop's palette changes. Owned by `parent`.
QObject* NewPlaceholderInk(QObject* parent);
