/*
 * Computes thumbnail grid gaps and column counts, and fits bitmaps to the screen the main window
 * is on. The grid functions read the view's width and cell width and write back only the gap and
 * the column setting, so they must run again after either width changes.
 */
#include "shell/util/ScreenFit.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "shell/mainform/TMainForm.h"

int SystemScrollBarWidth()
{
    return QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
}

void BrowserResize(TThumbnailGrid* view, int scrollBarWidth)
{
    if (!view || view->ThumbWidth <= 0)
        return;
    const int room = view->Width - scrollBarWidth - 4;
    // Integer division truncating toward zero, as the layout always had.
    const int cols = room / view->ThumbWidth;
    if (cols > 0) {
        // A width of 500 with a 16-pixel bar and cells of 150 leaves room 480: 3 columns, rest 30,
        // and 30 / 4 gives gaps of 7.
        const int rest = room % view->ThumbWidth;
        view->HorizBorder = std::max(rest / (cols + 1), 4);
        view->GridWidth = -1;
    } else {
        view->HorizBorder = 0;
        view->GridWidth = 1;
    }
}

void BrowserResizeColCount(TThumbnailGrid* view, int newColCount, int scrollBarWidth)
{
    if (!view || newColCount <= 0)
        return;
    const int room = view->Width - scrollBarWidth;
    if (newColCount * view->ThumbWidth > room) {
        view->HorizBorder = 0;
        view->GridWidth = 1;
        return;
    }
    // The added newColCount makes each gap one pixel wider than an even share: room 484 with 3
    // cells of 150 gives 37 / 3, rounded to 12.
    const double border = double(room - newColCount * view->ThumbWidth + newColCount) / newColCount;
    view->HorizBorder = int(std::nearbyint(border));
    view->GridWidth = newColCount;
}

QSize PreviewScreenSize()
{
    const QScreen* screen = MainForm && MainForm->screen() ? MainForm->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

void ResizeBitmap32ToConstParam(TBitmap32& bitmap, bool saveProportions, QSize screen)
{
    ResizeBitmap32(&bitmap, screen.width(), screen.height(), saveProportions, 0);
}
