/*
 * Flattens a stack of layers into one picture, shows it zoomed and scrolled, and turns mouse input
 * into changes of those layers. Layer 0 is the background, whose bitmap size is the base for zoom,
 * scroll ranges and centring. Changed only marks the picture stale; the next paint or Composed
 * call runs Compose, which rebuilds m_composed and the m_image laid over its pixels. A press
 * stores the starting geometry, later moves write new values computed from it into the canvas, and
 * the release ends the drag. Painting and hit testing share Origin and m_zoom, so both see the
 * same positions.
 */
#include "compositions/montage/window/TMontageView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "compositions/montage/LayerGeometry.h"
#include "compositions/montage/LayeredCanvas.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/LayerBlend.h"

namespace {

constexpr int kGripSize = 5;  // box grips, 5 pixels
constexpr double kHandleDistance = 22;  // the rotation handle above the top edge
const QColor kField(192, 192, 192);  // silver

}  // namespace

TMontageView::TMontageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("IEN"));
    // Without tracking, move events come only while a button is down, and the cursor could not
    // change over the grips.
    viewport()->setMouseTracking(true);
    // paintEvent fills the whole viewport itself.
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::StyledPanel);
}

// Keeps a bare pointer and does not delete it, so the canvas has to live until another one or null
// is set here. The current layer index is kept; CurrentLayer checks it against the new canvas.
void TMontageView::SetCanvas(TLayeredCanvas* canvas)
{
    m_canvas = canvas;
    Changed();
}

// The stored index is checked at each call, because layers can go away after it was set: with
// m_current 3 and two layers left the answer is -1.
int TMontageView::CurrentLayer() const
{
    return m_canvas && m_current >= 0 && m_current < m_canvas->LayersCount() ? m_current : -1;
}

void TMontageView::SetCurrentLayer(int layer)
{
    // Stored unchecked. The frame is painted over the composed picture and is not part of it, so a
    // repaint is enough and m_dirty stays as it is.
    m_current = layer;
    viewport()->update();
}

// Has to follow a change to the layers' pixels or geometry, or the old composition stays on
// screen. Several calls before a paint cost one Compose.
void TMontageView::Changed()
{
    m_dirty = true;
    UpdateScrollBars();
    viewport()->update();
}

QSizeF TMontageView::PictureSize() const
{
    if (!m_canvas || m_canvas->Empty())
        return {};
    const TMontageLayer& bg = m_canvas->Layers.front();
    return QSizeF(bg.Bitmap.Width(), bg.Bitmap.Height());
}

double TMontageView::FitZoom() const
{
    const QSizeF s = PictureSize();
    if (s.isEmpty())
        return 100.0;
    const QSize v = viewport()->size();
    // Leaves 4 pixels free in each direction and takes the tighter side: a 1600 x 1200 picture in
    // an 804 x 604 viewport gives min(800 / 1600, 600 / 1200), so 50 percent.
    const double z = std::min((v.width() - 4) / s.width(), (v.height() - 4) / s.height()) * 100.0;
    return std::clamp(z, 1.0, 1200.0);
}

void TMontageView::SetZoom(double percent)
{
    const double zoom = std::clamp(percent, 1.0, 1200.0);
    // Compared after clamping, so asking for 5000 when the zoom is already 1200 emits nothing. A
    // listener that sets the same zoom again does not start a loop.
    const bool changed = zoom != m_zoom;
    m_zoom = zoom;
    UpdateScrollBars();
    viewport()->update();
    if (changed)
        emit ZoomChanged(m_zoom);
}

void TMontageView::Fit() { SetZoom(FitZoom()); }

void TMontageView::UpdateScrollBars()
{
    const QSizeF s = PictureSize() * (m_zoom / 100.0);
    const QSize v = viewport()->size();
    // Rounded up so that the last partial pixel can be reached: 1001 pixels at 50 percent are
    // 500.5, taken as 501, and a 400 pixel viewport gets the range 0 to 101. A picture that fits
    // gets the range 0 to 0.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(s.width())) - v.width()));
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(s.height())) - v.height()));
    horizontalScrollBar()->setPageStep(v.width());
    verticalScrollBar()->setPageStep(v.height());
}

// The viewport position of the picture's top left corner. Each axis is decided alone: a 400 pixel
// wide picture in a 1000 pixel viewport starts at 300, while a larger one starts at minus the
// scroll value.
QPointF TMontageView::Origin() const
{
    const QSizeF s = PictureSize() * (m_zoom / 100.0);
    const QSize v = viewport()->size();
    const double x = s.width() < v.width() ? (v.width() - s.width()) / 2 : -horizontalScrollBar()->value();
    const double y = s.height() < v.height() ? (v.height() - s.height()) / 2 : -verticalScrollBar()->value();
    return {x, y};
}

// With the origin at (30, 20) and 200 percent, the viewport point (130, 60) is the background
// point (50, 20). BitmapToView is the exact reverse, and the two must stay so.
QPointF TMontageView::ViewToBitmap(QPointF p) const { return (p - Origin()) / (m_zoom / 100.0); }
QPointF TMontageView::BitmapToView(QPointF p) const { return p * (m_zoom / 100.0) + Origin(); }

// Needs a canvas and a valid index; the callers check both. A Width or Height of 0 or less stands
// for the bitmap's own size. Rotate is not considered, so frame, grips and hit test use the
// unturned box.
QRectF TMontageView::LayerViewRect(int layer) const
{
    const TMontageLayer& l = m_canvas->Layers[size_t(layer)];
    const double w = l.Width > 0 ? l.Width : l.Bitmap.Width(), h = l.Height > 0 ? l.Height : l.Bitmap.Height();
    return QRectF(BitmapToView(QPointF(l.PosX, l.PosY)), QSizeF(w, h) * (m_zoom / 100.0));
}

int TMontageView::LayerAt(QPointF viewPoint) const
{
    if (!m_canvas)
        return -1;
    // Later layers are drawn over earlier ones, so the search runs from the end to find the
    // topmost first.
    for (int i = m_canvas->LayersCount() - 1; i >= 0; --i) {
        const TMontageLayer& l = m_canvas->Layers[size_t(i)];
        if (l.Visible && l.Selectable && LayerViewRect(i).contains(viewPoint))
            return i;
    }
    return -1;
}

std::vector<QPointF> TMontageView::GripPoints() const
{
    const int cur = CurrentLayer();
    // Index 0 is left out along with -1: the background has no frame and no grips.
    if (cur <= 0 || !m_canvas->Layers[size_t(cur)].ShowFrame)
        return {};
    const QRectF r = LayerViewRect(cur);
    const double cx = r.center().x(), cy = r.center().y();
    // GripAt, the drag code and the painting rely on this order. The handle's distance is in
    // viewport pixels and does not grow with the zoom.
    return {r.topLeft(), {cx, r.top()}, r.topRight(), {r.right(), cy}, r.bottomRight(), {cx, r.bottom()},
            r.bottomLeft(), {r.left(), cy}, {cx, r.top() - kHandleDistance}};
}

int TMontageView::GripAt(QPointF p) const
{
    const std::vector<QPointF> g = GripPoints();
    // Searched from the end, so the rotation handle wins where reaches overlap, as they do on a
    // very small layer.
    for (int i = int(g.size()) - 1; i >= 0; --i) {
        // The reach is 7 pixels to each side of the grip's centre, while the painted square
        // extends only 3.5, which makes the grips easier to catch.
        const double reach = i == 8 ? 7 : kGripSize + 2;
        if (std::abs(p.x() - g[size_t(i)].x()) <= reach && std::abs(p.y() - g[size_t(i)].y()) <= reach)
            return i;
    }
    return -1;
}

void TMontageView::Compose()
{
    m_dirty = false;
    m_composed = TBitmap32();
    if (!m_canvas || m_canvas->Empty() || m_canvas->Layers.front().Bitmap.Empty()) {
        // m_image has to go too, since it points into the pixels of the m_composed just replaced.
        m_image = QImage();
        m_cache.clear();
        return;
    }
    const TMontageLayer& bg = m_canvas->Layers.front();
    // A hidden background still sets the size of the composition. At a Transparency of 255 or more
    // it is taken over as it is, with no blending.
    if (!bg.Visible) {
        m_composed = TBitmap32(bg.Bitmap.Width(), bg.Bitmap.Height());
    } else if (bg.Transparency >= 255) {
        m_composed = bg.Bitmap;
    } else {
        m_composed = TBitmap32(bg.Bitmap.Width(), bg.Bitmap.Height());
        BlendLayerAt(m_composed, bg.Bitmap, 0, 0, ielNormal, bg.Transparency);
    }
    // Entries go by layer index, and entry 0 stays unused. After a reordering an entry may hold
    // another layer's picture, which the comparison below notices.
    m_cache.resize(size_t(m_canvas->LayersCount()));
    for (int i = 1; i < m_canvas->LayersCount(); ++i) {
        const TMontageLayer& l = m_canvas->Layers[size_t(i)];
        if (!l.Visible || l.Bitmap.Empty())
            continue;
        const int w = l.Width > 0 ? int(std::lround(l.Width)) : l.Bitmap.Width();
        const int h = l.Height > 0 ? int(std::lround(l.Height)) : l.Bitmap.Height();
        if (w <= 0 || h <= 0)
            continue;
        // The scaled (and turned) picture is kept while its layer only moves.
        TShownCache& c = m_cache[size_t(i)];
        // Position, Operation and Transparency are not compared, because they are applied at the
        // blend below and do not alter the cached picture.
        if (c.Source.ConstBits() != l.Bitmap.ConstBits() || c.Source.Width() != l.Bitmap.Width() ||
            c.Source.Height() != l.Bitmap.Height() || c.W != w || c.H != h || c.Rotate != l.Rotate) {
            c.Source = l.Bitmap;
            c.W = w;
            c.H = h;
            c.Rotate = l.Rotate;
            c.Shown = l.Bitmap;
            if (w != c.Shown.Width() || h != c.Shown.Height())
                ResizeBitmap32Alpha(l.Bitmap, c.Shown, w, h, TLinearResampler());
            // Whole turns such as 360 or -720 are skipped. The turn comes after the scaling, so it
            // works on the size that is shown.
            if (std::fmod(l.Rotate, 360.0) != 0)
                c.Shown = RotateBitmapAA(c.Shown, l.Rotate);
        }
        // A turned bitmap can be larger than the layer's box, so it is centred on the box: with
        // PosX 50, w 100 and a turned width of 140, left is 50 + (100 - 140) / 2 = 30.
        const int left = int(std::lround(l.PosX)) + (w - c.Shown.Width()) / 2;
        const int top = int(std::lround(l.PosY)) + (h - c.Shown.Height()) / 2;
        BlendLayerAt(m_composed, c.Shown, left, top, l.Operation, l.Transparency);
    }
    // This QImage does not copy the pixels. It holds only while m_composed keeps its buffer, so
    // the two are always renewed together here.
    m_image = QImage(reinterpret_cast<const uchar*>(m_composed.ConstBits()), m_composed.Width(), m_composed.Height(),
                     m_composed.Width() * 4, QImage::Format_ARGB32);
}

// The reference is to the member itself, so its content changes with the next Compose.
const TBitmap32& TMontageView::Composed()
{
    if (m_dirty)
        Compose();
    return m_composed;
}

void TMontageView::paintEvent(QPaintEvent*)
{
    if (m_dirty)
        Compose();
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), kField);
    if (m_image.isNull())
        return;
    const QRectF target(Origin(), PictureSize() * (m_zoom / 100.0));
    // Only the visible part of the picture is scaled.
    const QRectF visible = target.intersected(QRectF(viewport()->rect()));
    if (!visible.isEmpty()) {
        const double s = m_zoom / 100.0;
        // Takes the visible part back to picture pixels: at 200 percent, scrolled by 100, the
        // target starts at -100, the visible part at 0, and the source at 100 / 2 = 50.
        const QRectF source((visible.topLeft() - target.topLeft()) / s, visible.size() / s);
        // Smoothing is used only when shrinking; from 100 percent up the pixels keep hard edges.
        p.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 100);
        p.drawImage(visible, m_image, source);
    }
    const int cur = CurrentLayer();
    // The same condition as in GripPoints, which therefore returns all nine points here and makes
    // g[8] valid.
    if (cur > 0 && m_canvas->Layers[size_t(cur)].ShowFrame) {
        const QRectF r = LayerViewRect(cur);
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        const std::vector<QPointF> g = GripPoints();
        p.setPen(QPen(QColor(0, 255, 0), 1));
        p.drawLine(QPointF(r.center().x(), r.top()), g[8]);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(0, 255, 0));
        for (int i = 0; i < 8; ++i)
            p.drawRect(QRectF(g[size_t(i)].x() - kGripSize / 2.0 - 1, g[size_t(i)].y() - kGripSize / 2.0 - 1,
                              kGripSize + 2, kGripSize + 2));
        p.drawEllipse(g[8], 5, 5);
    }
}

void TMontageView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBars();
}

// Origin reads the scroll bars at paint time, so scrolling needs nothing more than a repaint.
void TMontageView::scrollContentsBy(int, int) { viewport()->update(); }

void TMontageView::mousePressEvent(QMouseEvent* e)
{
    if (!m_canvas || e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    const QPointF pos = e->position();
    m_moved = false;
    m_pressBitmap = ViewToBitmap(pos);
    m_grip = GripAt(pos);
    // Grips are asked first, because the handle and the outer halves of the grips lie outside the
    // layer's box, where LayerAt would find another layer or none. A press on empty ground gives
    // -1 and clears the current layer.
    int layer = m_grip >= 0 ? CurrentLayer() : LayerAt(pos);
    m_current = layer;
    m_dragLayer = layer;
    m_drag = TDragKind::None;
    if (layer >= 0) {
        const TMontageLayer& l = m_canvas->Layers[size_t(layer)];
        // The drag is computed from this box and the press point at each move, not from the
        // previous move, so rounding does not add up.
        m_startRect = l.ShownRect();
        if (m_grip == 8) {
            m_drag = TDragKind::Rotate;
            const QPointF c = LayerViewRect(layer).center();
            m_startAngle = std::atan2(pos.y() - c.y(), pos.x() - c.x());
        } else if (m_grip >= 0) {
            m_drag = TDragKind::Resize;
        } else if (!l.Locked) {
            m_drag = TDragKind::Move;
        }
    }
    // Sent after the drag state is set, so a listener can already read Dragging and CurrentLayer.
    emit LayerPressed(layer, m_pressBitmap);
    viewport()->update();
}

void TMontageView::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF pos = e->position();
    // The index is checked again at each move, since the canvas may have lost layers since the
    // press.
    if (m_drag == TDragKind::None || !m_canvas || m_dragLayer < 0 || m_dragLayer >= m_canvas->LayersCount()) {
        const int g = GripAt(pos);
        viewport()->setCursor(g == 8 ? Qt::CrossCursor
                              : g == 0 || g == 4 ? Qt::SizeFDiagCursor
                              : g == 2 || g == 6 ? Qt::SizeBDiagCursor
                              : g == 1 || g == 5 ? Qt::SizeVerCursor
                              : g == 3 || g == 7 ? Qt::SizeHorCursor
                                                 : Qt::ArrowCursor);
        return;
    }
    TMontageLayer& l = m_canvas->Layers[size_t(m_dragLayer)];
    const QPointF b = ViewToBitmap(pos);
    const QPointF d = b - m_pressBitmap;
    // A press without real movement leaves the layer untouched and m_moved false. Once moved, a
    // return to the starting point is still applied.
    if (!m_moved && d.manhattanLength() < 1e-9)
        return;
    // Sent once per drag, before the first new size is written, so a listener still finds the old
    // geometry.
    if (!m_moved && m_drag == TDragKind::Resize)
        emit LayerResizing(m_dragLayer);
    m_moved = true;
    const QRectF r0 = m_startRect;
    if (m_drag == TDragKind::Move) {
        l.PosX = std::round(r0.left() + d.x());
        l.PosY = std::round(r0.top() + d.y());
        emit LayerMoved(m_dragLayer);
    } else if (m_drag == TDragKind::Resize) {
        // The proportions stay: the width follows a side or corner grip's
        // horizontal pull, the height the top and bottom grips'.
        const double aspect = r0.height() > 0 ? r0.width() / r0.height() : 1.0;
        const bool left = m_grip == 0 || m_grip == 6 || m_grip == 7;
        const bool top = m_grip == 0 || m_grip == 1 || m_grip == 2;
        double w = r0.width(), h = r0.height();
        if (m_grip == 1 || m_grip == 5) {
            h = std::max(1.0, r0.height() + (top ? -d.y() : d.y()));
            w = h * aspect;
        } else {
            w = std::max(1.0, r0.width() + (left ? -d.x() : d.x()));
            h = w / aspect;
        }
        w = std::round(w);
        h = std::max(1.0, std::round(h));
        double x = r0.left(), y = r0.top();
        // The edge opposite the grip stays in place. Along the axis a middle grip does not pull,
        // the box grows evenly about its centre.
        if (left)
            x = r0.right() - w;
        else if (m_grip == 1 || m_grip == 5)
            x = std::round(r0.center().x() - w / 2);
        if (top)
            y = r0.bottom() - h;
        else if (m_grip == 3 || m_grip == 7)
            y = std::round(r0.center().y() - h / 2);
        l.PosX = x;
        l.PosY = y;
        l.Width = w;
        l.Height = h;
    } else if (m_drag == TDragKind::Rotate) {
        const QPointF c = LayerViewRect(m_dragLayer).center();
        const double now = std::atan2(pos.y() - c.y(), pos.x() - c.x());
        // The screen's y runs down: a clockwise pull is a negative turn.
        l.Rotate = -(now - m_startAngle) * 180.0 / M_PI;
    }
    Changed();
}

void TMontageView::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_canvas) {
        QAbstractScrollArea::mouseReleaseEvent(e);
        return;
    }
    const QPointF pos = e->position();
    if (e->button() == Qt::RightButton) {
        // A right release also selects the layer under it, or none, and leaves a running left drag
        // as it is.
        const int layer = LayerAt(pos);
        m_current = layer;
        viewport()->update();
        emit RightReleased(layer, e->globalPosition().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    // Copied and cleared before the signals go out, so listeners already see Dragging as None.
    const TDragKind kind = m_drag;
    const int layer = m_dragLayer;
    m_drag = TDragKind::None;
    m_dragLayer = -1;
    if (m_moved && layer >= 0 && layer < m_canvas->LayersCount()) {
        if (kind == TDragKind::Resize)
            emit LayerResized(layer);
        else if (kind == TDragKind::Rotate)
            emit LayerRotated(layer, m_canvas->Layers[size_t(layer)].Rotate);
    }
    // Comes after LayerResized or LayerRotated, and also for a plain click, where moved is false
    // and the layer may be -1.
    emit LayerReleased(layer, ViewToBitmap(pos), m_moved);
    m_moved = false;
}

void TMontageView::wheelEvent(QWheelEvent* e)
{
    // One wheel notch is 120 units; the division drops smaller remainders.
    const int steps = e->angleDelta().y() / 120;
    if (steps == 0)
        return;
    // The zoom a plain view would take; the window turns it round.
    double proposed = m_zoom;
    for (int i = 0; i < std::abs(steps); ++i)
        proposed = steps > 0 ? proposed * 1.2 : proposed / 1.2;
    // Only a proposal: m_zoom stays until someone calls SetZoom, which also does the clamping. Two
    // notches up from 100 propose 144.
    emit ZoomProposed(proposed);
    e->accept();
}
