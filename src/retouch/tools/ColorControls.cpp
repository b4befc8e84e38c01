#include "retouch/tools/ColorControls.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "platform/dialogs/QovColorDialog.h"
#include "shell/errors/ApplicationErrors.h"

// ---- Colour selector ------------------------------------------------------------------

TColorSelector::TColorSelector(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(40, 22);
}

void TColorSelector::SetColor(const QColor& value)
{
    if (value == FColor)
        return;
    FColor = value;
    update();
    emit Change();
}

void TColorSelector::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(rect().adjusted(2, 2, -2, -2), FColor);
    QFrame::paintEvent(event);
}

void TColorSelector::mousePressEvent(QMouseEvent* event)
{
    Tag = 1;
    emit MouseDown();
    QFrame::mousePressEvent(event);
}

void TColorSelector::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    DeliverReportingErrors([this] {
        TQovColorDialog dlg;
        dlg.Color = FColor;
        if (dlg.Execute(window()))
            SetColor(dlg.Color);
        return true;
    });
}

// ---- Hue, saturation and value box ---------------------------------------------------------

namespace {
constexpr int kHueBarWidth = 35;
constexpr int kBarGap = 10;
}  // namespace

TPalBox::TPalBox(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(150, 100);
    setCursor(Qt::CrossCursor);
}

QRect TPalBox::SquareRect() const { return QRect(0, 0, std::max(1, width() - kHueBarWidth - kBarGap), height()); }

QRect TPalBox::HueRect() const
{
    return QRect(width() - kHueBarWidth, 0, kHueBarWidth, height());
}

QColor TPalBox::Color() const { return QColor::fromHsv(FHue % 360, FSat * 255 / 100, FVal * 255 / 100); }

void TPalBox::SetColor(const QColor& value)
{
    const QColor hsv = value.toHsv();
    FHue = std::max(0, hsv.hsvHue());  // grey keeps hue 0
    FSat = (hsv.hsvSaturation() * 100 + 127) / 255;
    FVal = (hsv.value() * 100 + 127) / 255;
    update();
}

void TPalBox::PickAt(const QPoint& p)
{
    const QRect sq = SquareRect();
    if (FDragHue) {
        const QRect hr = HueRect();
        FHue = std::clamp((p.y() - hr.top()) * 359 / std::max(1, hr.height() - 1), 0, 359);
    } else {
        FSat = std::clamp((p.x() - sq.left()) * 100 / std::max(1, sq.width() - 1), 0, 100);
        FVal = std::clamp(100 - (p.y() - sq.top()) * 100 / std::max(1, sq.height() - 1), 0, 100);
    }
    update();
    emit Change();
}

void TPalBox::mousePressEvent(QMouseEvent* event)
{
    FDragHue = event->position().x() >= HueRect().left() - kBarGap / 2;
    PickAt(event->position().toPoint());
}

void TPalBox::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        PickAt(event->position().toPoint());
}

void TPalBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect sq = SquareRect();
    // Saturation across (white to the pure hue), value down (to black).
    QLinearGradient across(sq.topLeft(), sq.topRight());
    across.setColorAt(0, Qt::white);
    across.setColorAt(1, QColor::fromHsv(FHue % 360, 255, 255));
    p.fillRect(sq, across);
    QLinearGradient down(sq.topLeft(), sq.bottomLeft());
    down.setColorAt(0, QColor(0, 0, 0, 0));
    down.setColorAt(1, Qt::black);
    p.fillRect(sq, down);
    const QRect hr = HueRect();
    QLinearGradient hue(hr.topLeft(), hr.bottomLeft());
    for (int i = 0; i <= 6; ++i)
        hue.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
    p.fillRect(hr, hue);
    // Markers of the chosen colour.
    p.setPen(FVal > 50 ? Qt::black : Qt::white);
    const QPoint at(sq.left() + FSat * (sq.width() - 1) / 100, sq.top() + (100 - FVal) * (sq.height() - 1) / 100);
    p.drawEllipse(at, 4, 4);
    const int hy = hr.top() + FHue * (hr.height() - 1) / 359;
    p.setPen(Qt::black);
    p.drawRect(hr.left(), hy - 1, hr.width() - 1, 2);
}
