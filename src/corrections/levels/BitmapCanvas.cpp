#include "corrections/levels/BitmapCanvas.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "shell/errors/ApplicationErrors.h"

namespace {

// A canvas that says what it shows: its name, and its value as it changes.
class TCanvasAccessible : public QAccessibleWidget {
public:
    explicit TCanvasAccessible(TBitmapCanvas* c) : QAccessibleWidget(c, QAccessible::Graphic) {}
    QString text(QAccessible::Text t) const override
    {
        auto* c = static_cast<TBitmapCanvas*>(widget());
        if (t == QAccessible::Value && c->SpokenValue)
            return c->SpokenValue();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* CanvasFactory(const QString&, QObject* object)
{
    auto* c = dynamic_cast<TBitmapCanvas*>(object);
    return c && c->SpokenValue ? new TCanvasAccessible(c) : nullptr;
}

}  // namespace

TBitmapCanvas::TBitmapCanvas(QWidget* parent) : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(CanvasFactory);
        return true;
    }();
    (void)factoryInstalled;
    setMouseTracking(true);
}

void TBitmapCanvas::SpokenValueChanged()
{
    if (SpokenValue) {
        // An interface made while the canvas was being built is a plain
        // widget's, which says no value: it makes way for the canvas's own.
        QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(this);
        if (cached && !dynamic_cast<TCanvasAccessible*>(cached))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
        QAccessibleValueChangeEvent event(this, SpokenValue());
        QAccessible::updateAccessibility(&event);
    }
}

void TBitmapCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!Bitmap.Empty())
        p.drawImage(rect(), Bitmap.ImageView());
    if (OnPaintOver)
        OnPaintOver(p);
    // The focus shows as a frame around the canvas.
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void TBitmapCanvas::keyPressEvent(QKeyEvent* event)
{
    bool used = false;
    // No exception crosses the event frame: it goes to the error handler.
    try {
        used = OnKey && OnKey(event);
    } catch (...) {
        ReportCurrentException();
        used = true;
    }
    if (!used)
        QWidget::keyPressEvent(event);
}

void TBitmapCanvas::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void TBitmapCanvas::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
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
