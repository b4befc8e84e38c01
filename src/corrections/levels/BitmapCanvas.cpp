#include "corrections/levels/BitmapCanvas.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "shell/errors/ApplicationErrors.h"

namespace {

// A canvas that says what it shows: its name, and its value as it changes.
// The bus carries a value only for a control with a number (a value change
// of any other is dropped on its way), so the canvas gives its number as
// well, and says in full what it shows as its description.
class TCanvasAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TCanvasAccessible(TBitmapCanvas* c) : QAccessibleWidget(c, QAccessible::Graphic) {}
    TBitmapCanvas* Canvas() const { return static_cast<TBitmapCanvas*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        TBitmapCanvas* c = Canvas();
        if ((t == QAccessible::Value || t == QAccessible::Description) && c->SpokenValue)
            return c->SpokenValue();
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface && Canvas()->SpokenNumber)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QVariant currentValue() const override
    {
        TBitmapCanvas* c = Canvas();
        const std::optional<int> n = c->SpokenNumber ? c->SpokenNumber() : std::nullopt;
        return n ? QVariant(*n) : QVariant();
    }
    void setCurrentValue(const QVariant& value) override
    {
        TBitmapCanvas* c = Canvas();
        bool ok = false;
        const int v = value.toInt(&ok);
        if (!ok || !c->SetSpokenNumber)
            return;
        // No exception crosses into the caller from the bus.
        try {
            c->SetSpokenNumber(std::clamp(v, c->SpokenMin, c->SpokenMax));
        } catch (...) {
            ReportCurrentException();
        }
    }
    QVariant maximumValue() const override { return Canvas()->SpokenMax; }
    QVariant minimumValue() const override { return Canvas()->SpokenMin; }
    QVariant minimumStepSize() const override { return 1; }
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
        const std::optional<int> n = SpokenNumber ? SpokenNumber() : std::nullopt;
        QAccessibleValueChangeEvent event(this, n ? QVariant(*n) : QVariant(SpokenValue()));
        QAccessible::updateAccessibility(&event);
        QAccessibleEvent described(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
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
