/*
 * Shows bitmap layers, guides and a polygon outline under one zoom and one scroll position.
 * PictureRect turns zoom, scroll and view size into the picture's place on screen, and painting
 * and both coordinate conversions start from it, so they agree. Scroll changes pass through
 * UpdateScrollBars, which clamps the position and then sets the bars to it. Mouse clicks and the
 * simulated clicks feed AddPoint and ClosePolygon, which keep the outline in bitmap coordinates
 * and signal its start and its closing.
 */
#include "platform/imagesuite/TLayerStackView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// Mouse tracking delivers moves with no button down, which the line from the last point to the
// cursor needs. Each bar changes its own axis and passes the other through from m_scroll.
TLayerStackView::TLayerStackView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(64, 64);
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_hbar->hide();
    m_vbar->hide();
    connect(m_hbar, &QScrollBar::valueChanged, this, [this](int v) { ScrollTo(QPointF(v, m_scroll.y())); });
    connect(m_vbar, &QScrollBar::valueChanged, this, [this](int v) { ScrollTo(QPointF(m_scroll.x(), v)); });
}

QSizeF TLayerStackView::ScaledSize() const
{
    const QSize s = PictureSize();
    const double k = m_zoom / 100.0;
    return QSizeF(s.width() * k, s.height() * k);
}

// The scroll range is the part of the picture that doesn't fit: 2000 pixels at 50 % in a 600-pixel
// view give 0 to 400. The inner max keeps the upper bound from going below 0 when the picture
// fits, as std::clamp requires.
void TLayerStackView::ClampScroll()
{
    const QSizeF s = ScaledSize();
    m_scroll.setX(std::clamp(m_scroll.x(), 0.0, std::max(0.0, s.width() - width())));
    m_scroll.setY(std::clamp(m_scroll.y(), 0.0, std::max(0.0, s.height() - height())));
}

void TLayerStackView::UpdateScrollBars()
{
    ClampScroll();
    const QSizeF s = ScaledSize();
    const int bar = m_hbar->sizeHint().height();
    // Each axis is compared with the whole view: the bars lie over its edge and don't make it
    // smaller.
    const bool h = s.width() > width(), v = s.height() > height();
    // Without the blockers, setRange and setValue would call ScrollTo and come back here,
    // replacing a fractional scroll position with the bar's whole number.
    const QSignalBlocker bh(m_hbar), bv(m_vbar);
    m_hbar->setVisible(h);
    m_vbar->setVisible(v);
    if (h) {
        m_hbar->setGeometry(0, height() - bar, width() - (v ? bar : 0), bar);
        // Rounded up so that the bar can reach the last fraction of a pixel: an overhang of 400.4
        // gives 401, and ClampScroll then holds the position at 400.4.
        m_hbar->setRange(0, int(std::ceil(s.width() - width())));
        m_hbar->setPageStep(width());
        m_hbar->setValue(int(std::lround(m_scroll.x())));
    }
    if (v) {
        m_vbar->setGeometry(width() - bar, 0, bar, height() - (h ? bar : 0));
        m_vbar->setRange(0, int(std::ceil(s.height() - height())));
        m_vbar->setPageStep(height());
        m_vbar->setValue(int(std::lround(m_scroll.y())));
    }
}

void TLayerStackView::ScrollTo(QPointF viewPixels)
{
    m_scroll = viewPixels;
    UpdateScrollBars();
    update();
}

// A larger view shortens the scroll range, so the old position may need clamping again.
void TLayerStackView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    UpdateScrollBars();
}

// Replaces the whole stack by one layer. Zoom, guides and outline stay as they are; the scroll
// position is only clamped to the new size.
void TLayerStackView::SetPicture(const TBitmap32& bitmap)
{
    m_layers.clear();
    TLayer l;
    l.Bitmap = bitmap;
    m_layers.push_back(std::move(l));
    UpdateScrollBars();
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
    // Keep the point in the middle of the view where it was.
    const QSizeF before = ScaledSize();
    // The centre is kept as a fraction of the picture. With a 600-pixel view on 1000 pixels
    // scrolled to 200 it is (200 + 300) / 1000 = 0.5; at double zoom the new scroll is 0.5 * 2000
    // - 300 = 700. The min makes a picture that fits count from its own middle.
    const double cx = before.width() > 0 ? (m_scroll.x() + std::min<double>(width(), before.width()) / 2.0) / before.width() : 0.5;
    const double cy = before.height() > 0 ? (m_scroll.y() + std::min<double>(height(), before.height()) / 2.0) / before.height() : 0.5;
    m_zoom = std::clamp(percent, 1.0, 1200.0);
    const QSizeF after = ScaledSize();
    m_scroll = QPointF(cx * after.width() - width() / 2.0, cy * after.height() - height() / 2.0);
    UpdateScrollBars();
    update();
    // Sent on every call, even when the zoom is unchanged, so a listener must not answer it with
    // an unconditional SetZoom.
    emit ZoomChanged(m_zoom);
}

// The tighter axis decides: 2000x1000 in a 600x400 view gives 30 % and 40 %, so 30. A picture
// smaller than the view stays at 100, as does an empty view.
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
    const QSizeF s = ScaledSize();
    const double w = s.width(), h = s.height();
    // Centred while it fits, scrolled once it is larger than the view.
    const double x = w > width() ? -m_scroll.x() : (width() - w) / 2.0;
    const double y = h > height() ? -m_scroll.y() : (height() - h) / 2.0;
    return QRectF(x, y, w, h);
}

// floor, not a cast, so that a spot half a pixel left of the picture becomes -1 and not 0. The
// result may lie outside the picture; AddPoint clamps it.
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

// Points are taken as given, without clamping to the picture. Fewer than three leave the outline
// open, so later clicks extend it.
void TLayerStackView::SetPolygon(const std::vector<QPoint>& points)
{
    m_points = points;
    m_closed = points.size() >= 3;
    update();
}

void TLayerStackView::DeSelect()
{
    // Counts calls so that AddPoint can notice a DeSelect made while its signal is being handled;
    // the point list is already empty by then and couldn't show it.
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
    // A click outside lands on the nearest edge pixel: in a picture 800 wide, x = 900 becomes 799.
    // The inner max keeps the bounds in order when there is no picture.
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
    // Too few distinct points drop the outline without SelectionChange. This also happens on a
    // double click over a closed outline, whose first press has just started a new one with a
    // single point.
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

// Adds the point itself, because no mouse press came before it as with a real double click.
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
    // Squares are counted from the picture's corner, so the pattern moves with the picture when it
    // scrolls.
    for (int y = int(r.top()); y < r.bottom(); y += sq)
        for (int x = int(r.left()); x < r.right(); x += sq)
            p.fillRect(x, y, sq, sq, ((x - int(r.left())) / sq + (y - int(r.top())) / sq) % 2 ? QColor(204, 204, 204) : Qt::white);
    p.restore();
    // Smoothing applies only when shrinking; enlarged pixels keep hard edges.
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
        // The path is mapped instead of the painter, so the pen's width isn't scaled by the zoom.
        QTransform t;
        t.translate(r.left(), r.top());
        t.scale(k, k);
        p.drawPath(t.map(g.Path));
    }
    if (!m_points.empty()) {
        QPolygonF poly;
        // Half a pixel is added to draw through pixel centres, the same convention
        // TSelectionMask::FromPolygon uses.
        for (const QPoint& pt : m_points)
            poly << BitmapToView(QPointF(pt) + QPointF(0.5, 0.5));
        if (!m_closed && m_hover != QPointF())
            poly << m_hover;
        QPen pen(Qt::black, 1, Qt::DashLine);
        // Solid white first, black dashes on top, so the outline shows on dark and light pictures
        // alike.
        p.setPen(QPen(Qt::white, 1));
        m_closed ? p.drawPolygon(poly) : p.drawPolyline(poly);
        p.setPen(pen);
        m_closed ? p.drawPolygon(poly) : p.drawPolyline(poly);
    }
    // The square between the two scroll bars belongs to neither picture nor
    // bar: it shows the window's background, not the picture under it.
    if (m_hbar->isVisible() && m_vbar->isVisible())
        p.fillRect(QRect(m_vbar->x(), m_hbar->y(), m_vbar->width(), m_hbar->height()), palette().window());
}

void TLayerStackView::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    // The middle (or right) button drags the picture when it is larger than the view.
    if (e->button() == Qt::MiddleButton || e->button() == Qt::RightButton) {
        m_panning = true;
        m_panStart = e->position();
        m_panScroll = m_scroll;
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (e->button() == Qt::LeftButton)
        AddPoint(ViewToBitmap(e->position()));
    emit Clicked();
}

void TLayerStackView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        ClosePolygon();
}

void TLayerStackView::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_panning && (e->button() == Qt::MiddleButton || e->button() == Qt::RightButton)) {
        m_panning = false;
        unsetCursor();
    }
    QWidget::mouseReleaseEvent(e);
}

void TLayerStackView::mouseMoveEvent(QMouseEvent* e)
{
    if (m_panning) {
        // Measured from the press, not from the last move, so dragging past the limit and back
        // returns to the same place. Moving the mouse right lowers the scroll, so the picture
        // follows the hand.
        ScrollTo(m_panScroll - (e->position() - m_panStart));
        return;
    }
    m_hover = e->position();
    if (!m_closed && !m_points.empty())
        update();
}

void TLayerStackView::wheelEvent(QWheelEvent* e)
{
    // One notch is 120 units; a smaller delta gives zero steps and is ignored. Two notches up from
    // 100 propose 121. The zoom itself changes only when someone calls SetZoom.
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
        // The press is only swallowed here, which keeps it from the parent widget; listeners learn
        // of the key from KeyReleased.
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
