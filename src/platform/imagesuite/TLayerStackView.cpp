#include "platform/imagesuite/TLayerStackView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

TLayerStackView::TLayerStackView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(64, 64);
}

void TLayerStackView::SetPicture(const TBitmap32& bitmap)
{
    m_layers.clear();
    TLayer l;
    l.Bitmap = bitmap;
    m_layers.push_back(std::move(l));
    update();
}

void TLayerStackView::Clear()
{
    m_layers.clear();
    update();
}

QSize TLayerStackView::PictureSize() const
{
    if (m_layers.empty())
        return {};
    return {m_layers[0].Bitmap.Width(), m_layers[0].Bitmap.Height()};
}

void TLayerStackView::SetZoom(double percent)
{
    m_zoom = std::clamp(percent, 1.0, 1200.0);
    update();
    emit ZoomChanged(m_zoom);
}

double TLayerStackView::FitZoom() const
{
    const QSize s = PictureSize();
    if (s.isEmpty() || width() <= 0 || height() <= 0)
        return 100.0;
    const double z = std::min(double(width()) / s.width(), double(height()) / s.height()) * 100.0;
    return std::clamp(std::min(z, 100.0), 1.0, 1200.0);
}

void TLayerStackView::Fit() { SetZoom(FitZoom()); }

QRectF TLayerStackView::PictureRect() const
{
    const QSize s = PictureSize();
    const double k = m_zoom / 100.0;
    const double w = s.width() * k, h = s.height() * k;
    return QRectF((width() - w) / 2.0, (height() - h) / 2.0, w, h);
}

QPoint TLayerStackView::ViewToBitmap(QPointF p) const
{
    const QRectF r = PictureRect();
    const double k = m_zoom / 100.0;
    return QPoint(int(std::floor((p.x() - r.left()) / k)), int(std::floor((p.y() - r.top()) / k)));
}

QPointF TLayerStackView::BitmapToView(QPointF p) const
{
    const QRectF r = PictureRect();
    const double k = m_zoom / 100.0;
    return QPointF(r.left() + p.x() * k, r.top() + p.y() * k);
}

void TLayerStackView::SetPolygon(const std::vector<QPoint>& points)
{
    m_points = points;
    m_closed = points.size() >= 3;
    update();
}

void TLayerStackView::DeSelect()
{
    ++m_deselects;
    m_points.clear();
    m_closed = false;
    update();
}

void TLayerStackView::AddPoint(QPoint bitmapPoint)
{
    if (!m_polygonEnabled)
        return;
    if (m_closed || m_points.empty()) {
        m_points.clear();
        m_closed = false;
        const int serial = m_deselects;
        emit SelectionChanging();
        // The listener may have dropped the starting outline.
        if (!m_polygonEnabled || serial != m_deselects)
            return;
    }
    const QSize s = PictureSize();
    m_points.push_back(QPoint(std::clamp(bitmapPoint.x(), 0, std::max(0, s.width() - 1)),
                              std::clamp(bitmapPoint.y(), 0, std::max(0, s.height() - 1))));
    update();
}

void TLayerStackView::ClosePolygon()
{
    if (!m_polygonEnabled || m_closed)
        return;
    // The double click's own press added its point already; drop repeats.
    m_points.erase(std::unique(m_points.begin(), m_points.end()), m_points.end());
    if (m_points.size() < 3) {
        m_points.clear();
        update();
        return;
    }
    m_closed = true;
    update();
    emit SelectionChange();
}

void TLayerStackView::ClickAt(QPoint bitmapPoint)
{
    AddPoint(bitmapPoint);
    emit Clicked();
}

void TLayerStackView::DoubleClickAt(QPoint bitmapPoint)
{
    AddPoint(bitmapPoint);
    ClosePolygon();
}

void TLayerStackView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QRectF r = PictureRect();
    if (m_layers.empty())
        return;
    // Chessboard under the picture (8-pixel squares on screen).
    p.save();
    p.setClipRect(r);
    const int sq = 8;
    for (int y = int(r.top()); y < r.bottom(); y += sq)
        for (int x = int(r.left()); x < r.right(); x += sq)
            p.fillRect(x, y, sq, sq, ((x - int(r.left())) / sq + (y - int(r.top())) / sq) % 2 ? QColor(204, 204, 204) : Qt::white);
    p.restore();
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 100.0);
    const double k = m_zoom / 100.0;
    for (const TLayer& l : m_layers) {
        if (!l.Visible || l.Bitmap.Empty())
            continue;
        const QRectF target(r.left() + l.Pos.x() * k, r.top() + l.Pos.y() * k, l.Bitmap.Width() * k, l.Bitmap.Height() * k);
        p.drawImage(target, l.Bitmap.ImageView());
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const TGuide& g : m_guides) {
        p.setPen(g.Pen);
        p.setBrush(Qt::NoBrush);
        QTransform t;
        t.translate(r.left(), r.top());
        t.scale(k, k);
        p.drawPath(t.map(g.Path));
    }
    if (!m_points.empty()) {
        QPolygonF poly;
        for (const QPoint& pt : m_points)
            poly << BitmapToView(QPointF(pt) + QPointF(0.5, 0.5));
        if (!m_closed && m_hover != QPointF())
            poly << m_hover;
        QPen pen(Qt::black, 1, Qt::DashLine);
        p.setPen(QPen(Qt::white, 1));
        m_closed ? p.drawPolygon(poly) : p.drawPolyline(poly);
        p.setPen(pen);
        m_closed ? p.drawPolygon(poly) : p.drawPolyline(poly);
    }
}

void TLayerStackView::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    if (e->button() == Qt::LeftButton)
        AddPoint(ViewToBitmap(e->position()));
    emit Clicked();
}

void TLayerStackView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        ClosePolygon();
}

void TLayerStackView::mouseMoveEvent(QMouseEvent* e)
{
    m_hover = e->position();
    if (!m_closed && !m_points.empty())
        update();
}

void TLayerStackView::wheelEvent(QWheelEvent* e)
{
    const int steps = e->angleDelta().y() / 120;
    if (steps == 0)
        return;
    // The view's own proposal: a tenth more or less per notch.
    emit ZoomProposed(m_zoom * std::pow(1.1, steps));
}

void TLayerStackView::keyPressEvent(QKeyEvent* e)
{
    // Esc drops the outline here; it must not also close the dialog around.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TLayerStackView::keyReleaseEvent(QKeyEvent* e)
{
    emit KeyReleased(e->key(), e->modifiers().testFlag(Qt::KeypadModifier));
    QWidget::keyReleaseEvent(e);
}
