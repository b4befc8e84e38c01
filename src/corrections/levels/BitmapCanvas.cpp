#include "corrections/levels/BitmapCanvas.h"

#include <QMouseEvent>
#include <QPainter>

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
    // Exceptions must not cross the event frame; the handlers only do maths
    // and drawing, so anything thrown here is a fault to drop, not to show.
    try {
        canvas.OnMouse(kind, at.x(), at.y(), e->buttons().testFlag(Qt::LeftButton));
    } catch (...) {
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
