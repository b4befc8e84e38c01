#include "corrections/levels/BitmapCanvas.h"

#include <QMouseEvent>
#include <QPainter>

#include "shell/errors/ApplicationErrors.h"

TBitmapCanvas::TBitmapCanvas(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void TBitmapCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!Bitmap.Empty())
        p.drawImage(rect(), Bitmap.ImageView());
}

namespace {

void Report(TBitmapCanvas& canvas, TBitmapCanvas::TMouse kind, QMouseEvent* e)
{
    if (!canvas.OnMouse)
        return;
    const QPoint at = e->position().toPoint();
    // No exception crosses the event frame: it goes to the error handler.
    try {
        canvas.OnMouse(kind, at.x(), at.y(), e->buttons().testFlag(Qt::LeftButton));
    } catch (...) {
        ReportCurrentException();
    }
}

}  // namespace

void TBitmapCanvas::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        Report(*this, TMouse::Down, e);
}

void TBitmapCanvas::mouseMoveEvent(QMouseEvent* e) { Report(*this, TMouse::Move, e); }

void TBitmapCanvas::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        Report(*this, TMouse::Up, e);
}
