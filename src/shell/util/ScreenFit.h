#pragma once

#include <QSize>

class TBitmap32;

// Layout of a thumbnail grid as many windows keep it: the view's width, the
// width of one thumbnail cell, the horizontal gap between cells and the
// number of columns (-1: as many as fit).
struct TThumbnailGrid {
    int Width = 0;
    int ThumbWidth = 1;
    int HorizBorder = 0;
    int GridWidth = -1;
};

// The width of the system's vertical scroll bar.
int SystemScrollBarWidth();

// As many columns as fit beside the scroll bar and a 4-pixel margin, the
// rest spread evenly as gaps of at least 4 pixels; a view narrower than one
// thumbnail gets one column without gaps. Nothing for a null view.
void BrowserResize(TThumbnailGrid* view, int scrollBarWidth = SystemScrollBarWidth());
// Exactly newColCount columns with the gap that fills the width beside the
// scroll bar (rounded to the nearest, ties to even); one column without gaps
// when they do not fit. Nothing for a null view or a count below 1.
void BrowserResizeColCount(TThumbnailGrid* view, int newColCount, int scrollBarWidth = SystemScrollBarWidth());

// The size of the screen the main window is on (the primary one without it).
QSize PreviewScreenSize();
// Resamples the bitmap in place to the screen's size over colour 0, keeping
// its proportions (never larger than the screen) when saveProportions is set.
void ResizeBitmap32ToConstParam(TBitmap32& bitmap, bool saveProportions, QSize screen = PreviewScreenSize());
