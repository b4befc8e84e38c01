#include "platform/gr32/TImgView32.h"

#include "platform/gr32/TLayers.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gr32/BoxReducer.h"
#include "platform/gr32/QuarterTurns.h"
#include "platform/parallel/ParallelFor.h"

void ReduceBitmapBox(const TBitmap32& src, int factor, TBitmap32& dst)
{
    if (factor < 2 || src.Empty()) {
        dst = src;
        return;
    }
    factor = std::min(factor, 256);  // the sums hold 256 rows
    const int w = src.Width();
    const int h = src.Height();
    const QSize out = ReducedBoxSize(w, h, factor);
    const int ow = out.width();
    const int oh = out.height();
    dst.SetSizeUninitialized(ow, oh);
    TColor32* outBits = dst.Bits();  // made unique before the threads start
    // Output rows are independent; each band keeps its own sums.
    qv::ParallelFor(oh, [&](int oy0, int oy1) {
        std::vector<uint16_t> sums(size_t(w) * 4);
        for (int oy = oy0; oy < oy1; ++oy) {
            const int y0 = oy * factor;
            const int y1 = std::min(h, y0 + factor);
            for (int y = y0; y < y1; ++y)
                AddRowToBoxSums(src.ScanLine(y), w, sums.data(), y == y0);
            WriteBoxRow(sums.data(), w, factor, y1 - y0, outBits + size_t(oy) * size_t(ow));
        }
    }, 4);
}

TImgView32::TImgView32(QWidget* parent) : QAbstractScrollArea(parent), m_layers(std::make_unique<TLayerCollection>())
{
    m_layers->OnChange = [this] { viewport()->update(); };
    setFrameShape(QFrame::NoFrame);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    UpdateScrollBars();
}

TImgView32::~TImgView32()
{
    m_layers->OnChange = nullptr;
    m_layers->Clear();
}

TCustomLayer* TImgView32::PressedLayer() const
{
    // Only while it is still in the collection.
    return m_layers->Contains(m_pressedLayer) ? m_pressedLayer : nullptr;
}

TLayerMapping TImgView32::LayerMapping() const
{
    const QPointF o = Origin();
    return TLayerMapping{m_scale, o.x(), o.y()};
}

void TImgView32::Changed()
{
    m_reducedFactor = 0;
    // The reduced copy is rebuilt on the next paint; its memory is kept for
    // that (a picture of the same size needs the same block), so a command's
    // repaint writes into pages already mapped. A copy that shares the
    // picture itself would keep the old picture alive: that one goes.
    if (m_reduced.IsShared())
        m_reduced.Delete();
    UpdateScrollBars();
    viewport()->update();
    Q_EMIT BitmapChanged();
}

void TImgView32::ChangedRect(const QRect& pictureRect)
{
    const QRect r = pictureRect.intersected(m_bitmap.BoundsRect());
    if (r.isEmpty())
        return;
    const int factor = m_reducedFactor;
    if (factor > 1 && !m_reduced.Empty()) {
        // The blocks of the reduced copy that the rectangle touches, averaged again.
        const int w = m_bitmap.Width();
        const int h = m_bitmap.Height();
        const int ow = m_reduced.Width();
        const int ox0 = r.left() / factor;
        const int ox1 = std::min(ow, r.right() / factor + 1);
        const int oy0 = r.top() / factor;
        const int oy1 = std::min(m_reduced.Height(), r.bottom() / factor + 1);
        TColor32* out = m_reduced.Bits();
        const int xs = ox0 * factor;
        const int xe = std::min(w, ox1 * factor);
        std::vector<uint16_t> sums(size_t(xe - xs) * 4);
        for (int oy = oy0; oy < oy1; ++oy) {
            const int y0 = oy * factor;
            const int y1 = std::min(h, y0 + factor);
            for (int y = y0; y < y1; ++y)
                AddRowToBoxSums(m_bitmap.ScanLine(y) + xs, xe - xs, sums.data(), y == y0);
            WriteBoxRow(sums.data(), xe - xs, factor, y1 - y0, out + size_t(oy) * size_t(ow) + size_t(ox0));
        }
    }
    const QPointF tl = BitmapToViewport(QPointF(r.topLeft()));
    const QPointF br = BitmapToViewport(QPointF(r.right() + 1, r.bottom() + 1));
    viewport()->update(QRectF(tl, br).toAlignedRect().adjusted(-2, -2, 2, 2));
    Q_EMIT BitmapChanged();
}

void TImgView32::SetScale(double scale)
{
    scale = std::clamp(scale, 0.001, 100.0);
    if (scale == m_scale)
        return;
    // Keep the picture point in the middle of the viewport where it was.
    const QPointF centre = ViewportToBitmap(QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
    m_scale = scale;
    UpdateScrollBars();
    const QPointF now = BitmapToViewport(centre);
    ScrollBy(int(std::lround(now.x() - viewport()->width() / 2.0)),
             int(std::lround(now.y() - viewport()->height() / 2.0)));
    viewport()->update();
    Q_EMIT ScaleChanged(m_scale);
}

void TImgView32::SetSmoothDisplay(bool on)
{
    if (on == m_smooth)
        return;
    m_smooth = on;
    viewport()->update();
    Q_EMIT SmoothDisplayChanged(on);
}

void TImgView32::SetBackground(const QColor& c)
{
    m_background = c;
    viewport()->update();
}

void TImgView32::SetCursorId(int id, const QCursor& cursor)
{
    m_cursorId = id;
    viewport()->setCursor(cursor);
}

QSize TImgView32::ScaledSize() const
{
    return QSize(int(std::lround(m_bitmap.Width() * m_scale)), int(std::lround(m_bitmap.Height() * m_scale)));
}

// Top-left of the picture in viewport coordinates: centred when smaller than
// the viewport, else shifted by the scroll bars.
QPointF TImgView32::Origin() const
{
    const QSize s = ScaledSize();
    const double x = s.width() < viewport()->width() ? (viewport()->width() - s.width()) / 2.0
                                                      : -horizontalScrollBar()->value();
    const double y = s.height() < viewport()->height() ? (viewport()->height() - s.height()) / 2.0
                                                        : -verticalScrollBar()->value();
    return QPointF(std::floor(x), std::floor(y));
}

QPointF TImgView32::ViewportToBitmap(const QPointF& p) const { return (p - Origin()) / m_scale; }

QPointF TImgView32::BitmapToViewport(const QPointF& p) const { return p * m_scale + Origin(); }

void TImgView32::ScrollBy(int dx, int dy)
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

void TImgView32::UpdateScrollBars()
{
    const QSize s = ScaledSize();
    const QSize v = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, s.width() - v.width()));
    verticalScrollBar()->setRange(0, std::max(0, s.height() - v.height()));
    horizontalScrollBar()->setPageStep(v.width());
    verticalScrollBar()->setPageStep(v.height());
    horizontalScrollBar()->setSingleStep(std::max(1, v.width() / 20));
    verticalScrollBar()->setSingleStep(std::max(1, v.height() / 20));
}

void TImgView32::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    Q_EMIT Resized();
}

void TImgView32::scrollContentsBy(int, int) { viewport()->update(); }

int TImgView32::ReductionFactor() const { return ReductionFactorAt(m_scale); }

int TImgView32::ReductionFactorAt(double scale)
{
    // Below half size, draw from a copy shrunk by the largest power of two
    // that still leaves it at least as big as what the screen shows.
    int factor = 1;
    while (scale * factor * 2 <= 1.0 && factor < 256)
        factor *= 2;
    return factor;
}

namespace {

// A copy offered to the view fits its picture: reduced by `factor`, the
// right and bottom blocks cut short.
bool IsReducedCopyOf(const TBitmap32& reduced, int factor, const TBitmap32& picture)
{
    return factor >= 2 && !reduced.Empty() && !picture.Empty() &&
           QSize(reduced.Width(), reduced.Height()) == ReducedBoxSize(picture.Width(), picture.Height(), factor);
}

}  // namespace

void TImgView32::OfferReducedCopy(TBitmap32&& reduced, int factor)
{
    if (!IsReducedCopyOf(reduced, factor, m_bitmap))
        return;
    m_reduced = std::move(reduced);
    m_reducedFactor = factor;
}

void TImgView32::OfferReducedCopyFrom(const TBitmap32& reduced, int factor)
{
    if (!IsReducedCopyOf(reduced, factor, m_bitmap))
        return;
    std::memcpy(m_reduced.BitsOverwrittenKeepingAlphaOf(reduced), reduced.ConstBits(), reduced.ByteSize());
    m_reducedFactor = factor;
}

TBitmap32 TImgView32::TakeReducedCopy(int& factor)
{
    factor = m_reducedFactor;
    m_reducedFactor = 0;
    return factor > 1 ? std::move(m_reduced) : TBitmap32();
}

void TImgView32::OfferTurnedReducedCopy(TBitmap32&& reduced, int factor, int degrees)
{
    // Turned for nothing when the view now draws at another factor (a
    // landscape photo fitted to the window is shown smaller once upright).
    // A block cut short by the right or bottom edge would land at the left
    // or top, where the copy of the turned picture has whole blocks.
    if (reduced.Empty() || factor < 2 || factor != ReductionFactor() || m_bitmap.Width() % factor != 0 ||
        m_bitmap.Height() % factor != 0)
        return;
    RotateFixed(reduced, degrees);
    OfferReducedCopy(std::move(reduced), factor);
}

const TBitmap32& TImgView32::ReducedCopy(int factor)
{
    if (factor != m_reducedFactor) {
        ReduceBitmapBox(m_bitmap, factor, m_reduced);
        m_reducedFactor = factor;
        ++m_reducedBuilds;
        if (m_reducedBuilt)
            m_reducedBuilt(m_reduced, factor);
    }
    return m_reduced;
}

void TImgView32::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    p.fillRect(event->rect(), m_background);
    if (m_bitmap.Empty()) {
        PaintFocus(p);
        return;
    }
    // Draw only the part of the picture that the exposed rectangle shows; the
    // picture is never copied for a paint.
    const QPointF origin = Origin();
    const QRectF target = QRectF(event->rect()).intersected(QRectF(origin, QSizeF(ScaledSize())));
    if (target.isEmpty()) {
        PaintFocus(p);
        return;
    }
    const int factor = ReductionFactor();
    const TBitmap32& src = factor > 1 ? ReducedCopy(factor) : m_bitmap;
    const double s = m_scale * factor;
    QRectF source((target.topLeft() - origin) / s, target.size() / s);
    source = source.intersected(QRectF(0, 0, src.Width(), src.Height()));
    if (!m_layers->HasVisibleLayers()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, m_smooth);
        p.drawImage(target, src.ImageView(), source);
        PaintFocus(p);
        return;
    }
    // With layers: the exposed part alone is composed in a screen-sized
    // buffer, picture first, then the layers over it.
    const QRect area = event->rect();
    TBitmap32 buffer(area.width(), area.height());
    buffer.Clear(Color32(uint8_t(m_background.red()), uint8_t(m_background.green()), uint8_t(m_background.blue())));
    {
        QImage view = buffer.ImageView();
        QPainter bp(&view);
        bp.setRenderHint(QPainter::SmoothPixmapTransform, m_smooth);
        bp.drawImage(target.translated(-area.topLeft()), src.ImageView(), source);
    }
    TLayerMapping mapping = LayerMapping();
    mapping.Dx -= area.left();
    mapping.Dy -= area.top();
    m_layers->PaintTo(buffer, mapping);
    if (m_clipLayers) {
        QImage view = buffer.ImageView();
        QPainter bp(&view);
        const QRect picture = QRectF(origin, QSizeF(ScaledSize())).toAlignedRect().translated(-area.topLeft());
        bp.setClipRegion(QRegion(view.rect()) - QRegion(picture));
        bp.fillRect(view.rect(), m_background);
    }
    p.drawImage(area.topLeft(), buffer.ImageView());
    PaintFocus(p);
}

// The keyboard's place shows as a frame along the view's edges, over the
// picture where it reaches them, when Tab or a shortcut brought it here: a
// click on the photo needs no frame to say where the keys go, and one would
// stay drawn over every photo the user works on.
void TImgView32::PaintFocus(QPainter& p) const
{
    if (!m_keyboardFocus || !hasFocus())
        return;
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
}

// The view is repainted for its focus only when the frame appears or goes.
// Focus coming back as a dialog closes, or going as one opens, changes
// nothing on the screen; a repaint of the whole view then (the base class
// repaints the widget for every focus change) would scale the picture to
// the screen once more, after the command's own repaint, and on a slow
// machine keep the user waiting that long again for nothing.
void TImgView32::focusInEvent(QFocusEvent* event)
{
    const bool shown = FocusFrameShown();
    const Qt::FocusReason reason = event->reason();
    m_keyboardFocus =
        reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    if (FocusFrameShown() != shown)
        viewport()->update();
}

void TImgView32::focusOutEvent(QFocusEvent* event)
{
    const bool shown = m_keyboardFocus;
    m_keyboardFocus = false;
    if (shown)
        viewport()->update();
}

bool TImgView32::event(QEvent* event)
{
    // The window becoming active or inactive (a dialog opened or closed
    // over it) changes nothing the view draws: the picture has no active
    // and inactive look, and the focus frame is gone while the window is
    // inactive (the focus leaves with it). The base class would repaint
    // the whole view where the palette has such looks; the scroll bars are
    // told as usual.
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowActivate || type == QEvent::WindowDeactivate) {
        for (QObject* child : children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (w && w != viewport() && w->isVisible() && !w->isWindow())
                QCoreApplication::sendEvent(w, event);
        }
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void TImgView32::SetClipsLayers(bool on)
{
    if (m_clipLayers == on)
        return;
    m_clipLayers = on;
    viewport()->update();
}

void TImgView32::mousePressEvent(QMouseEvent* event)
{
    m_pressPos = event->position().toPoint();
    m_pressed = true;
    const TLayerMapping mapping = LayerMapping();
    m_pressedLayer = m_layers->MouseDown(event->button(), event->modifiers(), mapping.ToPicture(event->position()), mapping);
    Q_EMIT MouseDown(event->button(), event->modifiers(), m_pressPos);
}

void TImgView32::mouseMoveEvent(QMouseEvent* event)
{
    const TLayerMapping mapping = LayerMapping();
    m_layers->MouseMove(event->modifiers(), mapping.ToPicture(event->position()), mapping);
    Q_EMIT MouseMove(event->buttons(), event->position().toPoint());
}

void TImgView32::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    m_layers->MouseUp(event->button(), LayerMapping().ToPicture(event->position()));
    Q_EMIT MouseUp(event->button(), pos);
    if (m_pressed && event->button() == Qt::LeftButton && viewport()->rect().contains(pos))
        Q_EMIT Clicked(pos);
    m_pressed = false;
}

void TImgView32::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is a press as well.
    mousePressEvent(event);
    Q_EMIT DoubleClicked(event->position().toPoint());
}

void TImgView32::wheelEvent(QWheelEvent* event)
{
    if (!m_wheelZooms) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    m_wheelRest += event->angleDelta().y();
    const QPoint global = event->globalPosition().toPoint();
    while (std::abs(m_wheelRest) >= 120) {
        const bool up = m_wheelRest > 0;
        m_wheelRest += up ? -120 : 120;
        Q_EMIT MouseWheel(up, global);
    }
}
