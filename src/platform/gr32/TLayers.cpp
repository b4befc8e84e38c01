/*
 * Paints a stack of layers into a pixel buffer and routes pointer input to them. A layer registers
 * with its collection on construction and takes itself out on destruction, so deleting a layer is
 * what shortens the list. Painting runs from index 0 upwards and hit testing from the top down.
 * Locations and pointer positions are in picture coordinates, and a TLayerMapping turns them into
 * buffer pixels. A press picks a layer, which may capture the pointer; moves and the release then
 * go to that layer until the capture ends. Location and option changes end in the collection's
 * OnChange callback, which asks for a repaint.
 */
#include "platform/gr32/TLayers.h"

#include "platform/gr32/AlphaMix.h"

#include <algorithm>
#include <cmath>

#include "platform/parallel/ParallelFor.h"

// ---- TCustomLayer ------------------------------------------------------------------

TCustomLayer::TCustomLayer(TLayerCollection* owner) : m_owner(owner)
{
    // Insert calls OnChange while the object is still a bare TCustomLayer: derived constructors
    // have not run yet, so a handler that paints or hit-tests at once gets the base versions of
    // the virtual methods.
    if (m_owner)
        m_owner->Insert(this);
}

TCustomLayer::~TCustomLayer()
{
    // By now the derived parts are already destroyed. Whoever hears of the removal may compare the
    // pointer but must not use it as the derived type.
    if (m_owner)
        m_owner->Remove(this);
}

int TCustomLayer::Index() const { return m_owner ? m_owner->IndexOf(this) : -1; }

void TCustomLayer::SetIndex(int index)
{
    // For a layer without an owner nothing happens. Move clamps the target, so an index past the
    // end puts the layer on top.
    if (m_owner)
        m_owner->Move(Index(), index);
}

void TCustomLayer::BringToFront()
{
    if (m_owner)
        SetIndex(m_owner->Count() - 1);
}

void TCustomLayer::SendToBack() { SetIndex(0); }

void TCustomLayer::SetLayerOptions(unsigned options)
{
    if (options == m_options)
        return;
    m_options = options;
    // Goes to the owner directly instead of through TCustomLayer::Changed, so LOB_NO_UPDATE does
    // not hold back the repaint when a layer is shown or hidden.
    if (m_owner)
        m_owner->Changed();
}

void TCustomLayer::SetVisible(bool on) { SetLayerOptions(on ? (m_options | LOB_VISIBLE) : (m_options & ~LOB_VISIBLE)); }

void TCustomLayer::Changed()
{
    if (m_owner && !(m_options & LOB_NO_UPDATE))
        m_owner->Changed();
}

bool TCustomLayer::HitTest(double, double) const { return false; }

void TCustomLayer::Paint(TBitmap32& buffer, const TLayerMapping& mapping)
{
    if (OnPaint)
        OnPaint(this, buffer, mapping);
}

// ---- TPositionedLayer ---------------------------------------------------------------

void TPositionedLayer::SetLocation(const TLayerRect& r)
{
    // An unchanged location stops here and requests no repaint. TRubberbandLayer::SetLocation
    // relies on this when it passes the same rectangle on to its child again.
    if (r == m_location)
        return;
    m_location = r;
    Changed();
}

TLayerRect TPositionedLayer::GetAdjustedLocation(const TLayerMapping& m) const
{
    if (!Scaled)
        return m_location;
    // With Scale 2 and Dx 10, a left edge at picture x 5 lands at buffer x 20. The result stays
    // fractional; rounding is left to the drawing code.
    return {m_location.Left * m.Scale + m.Dx, m_location.Top * m.Scale + m.Dy, m_location.Right * m.Scale + m.Dx,
            m_location.Bottom * m.Scale + m.Dy};
}

bool TPositionedLayer::HitTest(double x, double y) const
{
    // Edges are put in order first, so a location with Left beyond Right can still be hit. The
    // test is half-open: of two layers that share an edge, a point on that edge belongs to the
    // right or lower one.
    const double l = std::min(m_location.Left, m_location.Right), r = std::max(m_location.Left, m_location.Right);
    const double t = std::min(m_location.Top, m_location.Bottom), b = std::max(m_location.Top, m_location.Bottom);
    return x >= l && x < r && y >= t && y < b;
}

void TPositionedLayer::Paint(TBitmap32& buffer, const TLayerMapping& mapping) { TCustomLayer::Paint(buffer, mapping); }

// ---- TBitmapLayer -------------------------------------------------------------------

TBitmapLayer::TBitmapLayer(TLayerCollection* owner) : TPositionedLayer(owner) {}

bool TBitmapLayer::HitTest(double x, double y) const
{
    if (!TPositionedLayer::HitTest(x, y))
        return false;
    if (!AlphaHit || m_bitmap.Empty())
        return true;
    const double w = m_location.Width(), h = m_location.Height();
    if (w == 0 || h == 0)
        return false;
    // Scales the point from the location to a bitmap column. For a location from 0 to 200 and a
    // bitmap 100 wide, x = 199.5 gives 99.75 and so column 99. The clamp keeps a rounding error at
    // the far edge from reading past the row.
    const int px = std::clamp(int(std::floor((x - m_location.Left) / w * m_bitmap.Width())), 0, m_bitmap.Width() - 1);
    const int py = std::clamp(int(std::floor((y - m_location.Top) / h * m_bitmap.Height())), 0, m_bitmap.Height() - 1);
    return AlphaComponent(m_bitmap.Pixel(px, py)) != 0;
}

namespace {

// The blend of f over b by f's alpha times master, the same arithmetic as
// BlendOver, written inline so that the row loops stay tight.
inline TColor32 BlendPixel(TColor32 f, TColor32 b, uint32_t master)
{
    // The effective alpha, rounded to nearest: alpha 128 with master 128 gives (16384 + 127) / 255
    // = 64.
    const uint32_t fa = ((f >> 24) * master + 127) / 255;
    if (fa == 0)
        return b;
    if (fa == 255)
        return f | 0xFF000000u;
    const uint32_t ia = 255 - fa;
    const uint32_t ba = b >> 24;
    // Over an opaque b the result stays opaque: with fa = 64 the rest is 191, and 64 + 191 = 255.
    const uint32_t a = fa + (ba * ia + 127) / 255;
    const uint32_t r = (((f >> 16) & 0xFF) * fa + ((b >> 16) & 0xFF) * ia + 127) / 255;
    const uint32_t g = (((f >> 8) & 0xFF) * fa + ((b >> 8) & 0xFF) * ia + 127) / 255;
    const uint32_t bl = ((f & 0xFF) * fa + (b & 0xFF) * ia + 127) / 255;
    return (a << 24) | (r << 16) | (g << 8) | bl;
}

// Blends n pixels of s over d. Blocks of fully transparent source pixels
// (most of a text or calendar layer) leave d as it is and fully opaque blocks
// are copied: what BlendPixel gives them, without its arithmetic.
__attribute__((target_clones("avx2", "default"))) void BlendRow(const TColor32* __restrict s, TColor32* __restrict d,
                                                                int n, uint32_t master)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        // The top byte of any is zero when all eight alphas are zero, and the top byte of all is
        // 0xFF when all eight are 255. Two comparisons thus classify the whole block.
        uint32_t any = 0, all = 0xFFFFFFFFu;
        for (int k = 0; k < 8; ++k) {
            any |= s[i + k];
            all &= s[i + k];
        }
        if ((any >> 24) == 0)
            continue;
        // Opaque pixels may be copied only at full master alpha; below that BlendPixel would still
        // mix in the destination.
        if ((all >> 24) == 0xFF && master == 255) {
            std::copy(s + i, s + i + 8, d + i);
            continue;
        }
        for (int k = 0; k < 8; ++k)
            d[i + k] = BlendPixel(s[i + k], d[i + k], master);
    }
    // The last n % 8 pixels, which do not fill a block.
    for (; i < n; ++i)
        d[i] = BlendPixel(s[i], d[i], master);
}

// One axis of a bilinear sample: the two source indices (edges clamped)
// and the 8-bit weight of the second, for the buffer position p whose
// source coordinate is (p + 0.5 - origin) * factor.
struct Tap {
    int i0, i1;
    uint32_t w;
};

inline Tap BilinearTap(double u, int size)
{
    // Pixel centres sit at half positions, hence the shift. u = 2.0 lies midway between the
    // centres of pixels 1 and 2: f = 1.5, i = 1, weight 128. At u = 0, i is -1 and both indices
    // clamp to 0, so the edge pixel is repeated. Rounding can bring the weight up to 256, which
    // Bilinear accepts, since 256 - 256 leaves 0 for the other pixel.
    const double f = u - 0.5;
    const int i = int(std::floor(f));
    return {std::clamp(i, 0, size - 1), std::clamp(i + 1, 0, size - 1), uint32_t(std::lround((f - i) * 256.0))};
}

inline TColor32 Bilinear(TColor32 c00, TColor32 c10, TColor32 c01, TColor32 c11, uint32_t wx, uint32_t wy)
{
    TColor32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t top = ((c00 >> shift) & 0xFF) * (256 - wx) + ((c10 >> shift) & 0xFF) * wx;
        const uint32_t bot = ((c01 >> shift) & 0xFF) * (256 - wx) + ((c11 >> shift) & 0xFF) * wx;
        // The horizontal and vertical weights each sum to 256, so the total is scaled by 65536,
        // and adding 32768 rounds to nearest. The largest sum, 255 * 65536 + 32768, fits easily in
        // 32 bits.
        out |= (((top * (256 - wy) + bot * wy) + 32768) >> 16) << shift;
    }
    return out;
}

// The same sample for a picture drawn over another (see AlphaMix.h).
inline TColor32 BilinearOver(TColor32 c00, TColor32 c10, TColor32 c01, TColor32 c11, uint32_t wx, uint32_t wy)
{
    return AlphasDiffer(c00, c10, c01, c11) ? BilinearAlphaWeighted(c00, c10, c01, c11, wx, wy)
                                            : Bilinear(c00, c10, c01, c11, wx, wy);
}

}  // namespace

void StretchDrawLayer(TBitmap32& buffer, const TLayerRect& dst, const TBitmap32& src, bool smooth)
{
    if (src.Empty() || buffer.Empty())
        return;
    const double dl = std::min(dst.Left, dst.Right), dr = std::max(dst.Left, dst.Right);
    const double dt = std::min(dst.Top, dst.Bottom), db = std::max(dst.Top, dst.Bottom);
    const double dw = dr - dl, dh = db - dt;
    // Written as a negated comparison so that a NaN size is turned away along with an empty one.
    if (!(dw > 0) || !(dh > 0))
        return;
    // Pixels whose centre lies in [dl, dr) x [dt, db).
    const int x0 = std::max(0, int(std::ceil(dl - 0.5)));
    // With dl = 2.5 and dr = 5.5 the range is columns 2 to 4, whose centres are 2.5, 3.5 and 4.5.
    // Rectangles that share an edge therefore neither overlap nor leave a gap.
    const int x1 = std::min(buffer.Width(), int(std::ceil(dr - 0.5)));
    const int y0 = std::max(0, int(std::ceil(dt - 0.5)));
    const int y1 = std::min(buffer.Height(), int(std::ceil(db - 0.5)));
    if (x0 >= x1 || y0 >= y1)
        return;
    // Source pixels per buffer pixel: above 1 when shrinking, below 1 when enlarging.
    const double fx = src.Width() / dw, fy = src.Height() / dh;
    const bool blend = src.DrawMode() == TDrawMode::dmBlend;
    const uint32_t master = src.MasterAlpha();
    const int sw = src.Width(), sh = src.Height();
    // The source column of every covered buffer column, once.
    std::vector<int> cols(size_t(x1 - x0));
    for (int x = x0; x < x1; ++x)
        cols[size_t(x - x0)] = std::clamp(int(std::floor((x + 0.5 - dl) * fx)), 0, sw - 1);
    // At a horizontal scale of 1 the source columns are consecutive, so a row can be used straight
    // from the source, starting at cols[0]. The vertical scale does not matter here, because the
    // source row is looked up afresh for each buffer row.
    const bool identity = !smooth && std::fabs(fx - 1.0) < 1e-12;
    std::vector<Tap> xtaps;
    if (smooth) {
        xtaps.resize(size_t(x1 - x0));
        for (int x = x0; x < x1; ++x)
            xtaps[size_t(x - x0)] = BilinearTap((x + 0.5 - dl) * fx, sw);
    }
    // The buffer is made its own before the bands, which then take no lock.
    TColor32* const bufferBits = buffer.Bits();
    const size_t bufferWidth = size_t(buffer.Width());
    qv::ParallelFor(y1 - y0, [&](int b0, int b1) {
        const int n = x1 - x0;
        // Scratch for one resampled row, local to the band so that parallel bands do not share it.
        // It stays empty on the paths that read the source row directly.
        std::vector<TColor32> row(smooth || (blend && !identity) ? size_t(n) : 0);
        for (int y = y0 + b0; y < y0 + b1; ++y) {
            TColor32* d = bufferBits + size_t(y) * bufferWidth + x0;
            if (smooth) {
                // The vertical tap is the same for the whole row, while the horizontal taps are
                // the same for all rows and were worked out beforehand.
                const Tap ty = BilinearTap((y + 0.5 - dt) * fy, sh);
                const TColor32* r0 = src.ScanLine(ty.i0);
                const TColor32* r1 = src.ScanLine(ty.i1);
                for (int i = 0; i < n; ++i) {
                    const Tap& tx = xtaps[size_t(i)];
                    row[size_t(i)] = blend ? BilinearOver(r0[tx.i0], r0[tx.i1], r1[tx.i0], r1[tx.i1], tx.w, ty.w)
                                           : Bilinear(r0[tx.i0], r0[tx.i1], r1[tx.i0], r1[tx.i1], tx.w, ty.w);
                }
                // An opaque source replaces the buffer pixels, alpha included, and master alpha
                // plays no part.
                if (!blend)
                    std::copy(row.begin(), row.end(), d);
                else
                    BlendRow(row.data(), d, n, master);
                continue;
            }
            const int sy = std::clamp(int(std::floor((y + 0.5 - dt) * fy)), 0, sh - 1);
            const TColor32* s = src.ScanLine(sy);
            if (identity) {
                const TColor32* sp = s + cols[0];
                if (!blend)
                    std::copy(sp, sp + n, d);
                else
                    BlendRow(sp, d, n, master);
            } else if (!blend) {
                for (int i = 0; i < n; ++i)
                    d[i] = s[cols[size_t(i)]];
            } else {
                for (int i = 0; i < n; ++i)
                    row[size_t(i)] = s[cols[size_t(i)]];
                BlendRow(row.data(), d, n, master);
            }
        }
    }, 8);
}

void TBitmapLayer::Paint(TBitmap32& buffer, const TLayerMapping& mapping)
{
    StretchDrawLayer(buffer, GetAdjustedLocation(mapping), m_bitmap, Smooth);
    // The base Paint runs the OnPaint handler, which therefore draws on top of the bitmap.
    TPositionedLayer::Paint(buffer, mapping);
}

// ---- drawing helpers ---------------------------------------------------------------------

void DrawStippleFrame(TBitmap32& buffer, int left, int top, int right, int bottom, const std::vector<TColor32>& pattern)
{
    if (pattern.empty() || right <= left || bottom <= top)
        return;
    // One counter runs clockwise around the whole frame, so the pattern carries on across the
    // corners instead of restarting on each side.
    size_t counter = 0;
    auto put = [&](int x, int y) {
        buffer.SetPixelS(x, y, pattern[counter % pattern.size()]);
        ++counter;
    };
    const int r = right - 1, b = bottom - 1;
    for (int x = left; x <= r; ++x)
        put(x, top);
    for (int y = top + 1; y <= b; ++y)
        put(r, y);
    // This check and the next keep a frame one pixel high or wide from being walked back over
    // itself. Each side also skips the corner already drawn: a 4 by 3 frame takes 4 + 2 + 3 + 1 =
    // 10 pixels, its exact outline.
    if (b > top)
        for (int x = r - 1; x >= left; --x)
            put(x, b);
    if (r > left)
        for (int y = b - 1; y > top; --y)
            put(left, y);
}

void DrawMarkerCentred(TBitmap32& buffer, const TBitmap32& marker, int cx, int cy)
{
    if (marker.Empty())
        return;
    // Integer halves: a marker 7 wide covers cx - 3 to cx + 3, one 8 wide covers cx - 4 to cx + 3.
    const int x = cx - marker.Width() / 2, y = cy - marker.Height() / 2;
    for (int j = 0; j < marker.Height(); ++j) {
        const int by = y + j;
        if (by < 0 || by >= buffer.Height())
            continue;
        const TColor32* s = marker.ScanLine(j);
        TColor32* d = buffer.ScanLine(by);
        for (int i = 0; i < marker.Width(); ++i) {
            const int bx = x + i;
            if (bx >= 0 && bx < buffer.Width())
                d[bx] = BlendPixel(s[i], d[bx], marker.MasterAlpha());
        }
    }
}

// ---- TRubberbandLayer ----------------------------------------------------------------

TRubberbandLayer::TRubberbandLayer(TLayerCollection* owner) : TPositionedLayer(owner)
{
    // Keeps the frame out of PaintContentTo, and so out of a flattened picture.
    ScreenOnly = true;
    SetLayerOptions(LOB_VISIBLE | LOB_MOUSE_EVENTS);
}

void TRubberbandLayer::SetChildLayer(TPositionedLayer* child)
{
    m_child = child;
    // Sets the field directly, because SetLocation would write the rectangle back to the child.
    if (m_child)
        m_location = m_child->Location();
    Changed();
}

void TRubberbandLayer::SetLocation(const TLayerRect& r)
{
    m_location = r;
    if (m_child)
        m_child->SetLocation(r);
    Changed();
}

void TRubberbandLayer::LayerRemoved(TCustomLayer* layer)
{
    // The child is not owned. Without this, the next SetLocation would write to a deleted layer.
    if (layer == m_child)
        m_child = nullptr;
}

TDragState TRubberbandLayer::GetDragState(const QPointF& p, const TLayerMapping& mapping) const
{
    // Remembering the mapping is a side effect that TLayerCollection::MouseDown depends on: it
    // calls this method for that alone, so that HitTest, which receives no mapping, measures the
    // handles at the current zoom.
    m_lastMapping = mapping;
    const TLayerRect r = GetAdjustedLocation(mapping);
    const QPointF b = Scaled ? QPointF(p.x() * mapping.Scale + mapping.Dx, p.y() * mapping.Scale + mapping.Dy) : p;
    // One pixel more than the drawn handle. With HandleSize 3, a press 4 buffer pixels from a
    // handle's centre still takes it and one 5 away does not.
    const double tol = HandleSize + 1;
    const double cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
    // The closest handle within reach wins, so that a small frame on screen
    // still gives each handle its own spot.
    TDragState best = TDragState::None;
    double bestDistance = tol;
    auto consider = [&](TDragState state, double hx, double hy) {
        // The larger of the two axis distances, which makes the reach a square like the handle
        // itself.
        const double d = std::max(std::fabs(b.x() - hx), std::fabs(b.y() - hy));
        // The second condition admits a handle exactly at the limit while none has been found.
        // After that a tie keeps the earlier candidate, so corners win over sides.
        if (d < bestDistance || (d == bestDistance && best == TDragState::None)) {
            best = state;
            bestDistance = d;
        }
    };
    if (Handles & rhCorners) {
        if (!(Handles & rhNotTLCorner)) consider(TDragState::SizeTL, r.Left, r.Top);
        if (!(Handles & rhNotTRCorner)) consider(TDragState::SizeTR, r.Right, r.Top);
        if (!(Handles & rhNotBLCorner)) consider(TDragState::SizeBL, r.Left, r.Bottom);
        if (!(Handles & rhNotBRCorner)) consider(TDragState::SizeBR, r.Right, r.Bottom);
    }
    if (Handles & rhSides) {
        if (!(Handles & rhNotLeftSide)) consider(TDragState::SizeL, r.Left, cy);
        if (!(Handles & rhNotTopSide)) consider(TDragState::SizeT, cx, r.Top);
        if (!(Handles & rhNotRightSide)) consider(TDragState::SizeR, r.Right, cy);
        if (!(Handles & rhNotBottomSide)) consider(TDragState::SizeB, cx, r.Bottom);
    }
    if (best != TDragState::None)
        return best;
    // Reached only when no handle is near enough, so resizing takes precedence over moving.
    if (b.x() >= r.Left && b.x() < r.Right && b.y() >= r.Top && b.y() < r.Bottom)
        return TDragState::Move;
    return TDragState::None;
}

bool TRubberbandLayer::HitTest(double x, double y) const
{
    return GetDragState(QPointF(x, y), m_lastMapping) != TDragState::None;
}

TLayerRect TRubberbandLayer::ProposeDrag(const TLayerRect& old, TDragState state, double dx, double dy) const
{
    TLayerRect r = old;
    switch (state) {
    case TDragState::Move:
        r.Left += dx; r.Right += dx; r.Top += dy; r.Bottom += dy;
        // A move keeps the size and so skips the size rules below.
        return r;
    case TDragState::SizeL: r.Left += dx; break;
    case TDragState::SizeT: r.Top += dy; break;
    case TDragState::SizeR: r.Right += dx; break;
    case TDragState::SizeB: r.Bottom += dy; break;
    case TDragState::SizeTL: r.Left += dx; r.Top += dy; break;
    case TDragState::SizeTR: r.Right += dx; r.Top += dy; break;
    case TDragState::SizeBL: r.Left += dx; r.Bottom += dy; break;
    case TDragState::SizeBR: r.Right += dx; r.Bottom += dy; break;
    case TDragState::None: return r;
    }
    const bool movesLeft = state == TDragState::SizeL || state == TDragState::SizeTL || state == TDragState::SizeBL;
    const bool movesTop = state == TDragState::SizeT || state == TDragState::SizeTL || state == TDragState::SizeTR;
    // Minimum size: the dragged edge stops.
    if (r.Width() < MinWidth) {
        if (movesLeft)
            r.Left = r.Right - MinWidth;
        else
            r.Right = r.Left + MinWidth;
    }
    if (r.Height() < MinHeight) {
        if (movesTop)
            r.Top = r.Bottom - MinHeight;
        else
            r.Bottom = r.Top + MinHeight;
    }
    // Depends on the order of TDragState, where the four corner kinds come last.
    const bool corner = state >= TDragState::SizeTL;
    if ((Options & roProportional) && corner && old.Width() > 0 && old.Height() > 0) {
        // Corners keep the proportion: the larger relative change wins.
        const double kx = r.Width() / old.Width(), ky = r.Height() / old.Height();
        // Resizing 100 by 50 to 150 by 60 gives factors 1.5 and 1.2; the larger makes it 150 by
        // 75. As neither side gets smaller in this step, the minimum sizes applied above still
        // hold.
        const double k = std::max(kx, ky);
        const double nw = old.Width() * k, nh = old.Height() * k;
        if (movesLeft) r.Left = r.Right - nw; else r.Right = r.Left + nw;
        if (movesTop) r.Top = r.Bottom - nh; else r.Bottom = r.Top + nh;
    }
    if (Options & roConstrained) {
        // The frame never turns inside out.
        if (r.Right < r.Left) std::swap(r.Left, r.Right);
        if (r.Bottom < r.Top) std::swap(r.Top, r.Bottom);
    }
    return r;
}

bool TRubberbandLayer::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, const QPointF& p,
                                 const TLayerMapping& mapping)
{
    if (button != Qt::LeftButton)
        return false;
    m_dragState = GetDragState(p, mapping);
    if (m_dragState == TDragState::None)
        return false;
    // The press point and the location at that moment stay fixed for the whole drag. MouseMove
    // works from them each time, so rounding and minimum-size stops do not add up from one move to
    // the next.
    m_dragStart = p;
    m_dragOld = m_location;
    return true;
}

void TRubberbandLayer::MouseMove(Qt::KeyboardModifiers shift, const QPointF& p, const TLayerMapping&)
{
    // SetDragging(false) can end the drag while the collection still routes moves here; those
    // moves are then ignored.
    if (m_dragState == TDragState::None)
        return;
    TLayerRect r = ProposeDrag(m_dragOld, m_dragState, p.x() - m_dragStart.x(), p.y() - m_dragStart.y());
    // The handler edits r in place before it is applied, so the frame and its child both receive
    // the corrected rectangle.
    if (OnResizing)
        OnResizing(this, m_dragOld, r, m_dragState, shift);
    SetLocation(r);
}

// The location was already applied by the last move, so ending the drag needs nothing more.
void TRubberbandLayer::MouseUp(Qt::MouseButton, const QPointF&) { m_dragState = TDragState::None; }

void TRubberbandLayer::PaintFrameAndHandles(TBitmap32& buffer, const TLayerRect& r)
{
    const int l = int(std::lround(r.Left)), t = int(std::lround(r.Top));
    const int rr = int(std::lround(r.Right)), b = int(std::lround(r.Bottom));
    if (Handles & rhFrame)
        DrawStippleFrame(buffer, l, t, rr, b, FrameStipple);
    auto handle = [&](int cx, int cy) {
        // The larger square goes first and a square one pixel smaller on each side covers its
        // middle, leaving a one-pixel border.
        buffer.FillRect(cx - HandleSize, cy - HandleSize, cx + HandleSize + 1, cy + HandleSize + 1, HandleFrame);
        buffer.FillRect(cx - HandleSize + 1, cy - HandleSize + 1, cx + HandleSize, cy + HandleSize, HandleFill);
    };
    const int cx = (l + rr) / 2, cy = (t + b) / 2;
    if (Handles & rhCorners) {
        if (!(Handles & rhNotTLCorner)) handle(l, t);
        if (!(Handles & rhNotTRCorner)) handle(rr, t);
        if (!(Handles & rhNotBLCorner)) handle(l, b);
        if (!(Handles & rhNotBRCorner)) handle(rr, b);
    }
    if (Handles & rhSides) {
        if (!(Handles & rhNotTopSide)) handle(cx, t);
        if (!(Handles & rhNotLeftSide)) handle(l, cy);
        if (!(Handles & rhNotRightSide)) handle(rr, cy);
        if (!(Handles & rhNotBottomSide)) handle(cx, b);
    }
}

void TRubberbandLayer::Paint(TBitmap32& buffer, const TLayerMapping& mapping)
{
    // Saved for HitTest. The base Paint is not called, so OnPaint does not run for a rubber band.
    m_lastMapping = mapping;
    PaintFrameAndHandles(buffer, GetAdjustedLocation(mapping));
}

// ---- TLayerCollection ---------------------------------------------------------------

TLayerCollection::~TLayerCollection() { Clear(); }

int TLayerCollection::IndexOf(const TCustomLayer* layer) const
{
    const auto it = std::find(m_layers.begin(), m_layers.end(), layer);
    return it == m_layers.end() ? -1 : int(it - m_layers.begin());
}

void TLayerCollection::Insert(TCustomLayer* layer)
{
    m_layers.push_back(layer);
    Changed();
}

void TLayerCollection::Remove(TCustomLayer* layer)
{
    const int i = IndexOf(layer);
    if (i < 0)
        return;
    // The layer leaves the list before anyone is told, so the loop below does not call into the
    // object being destroyed. LayerRemoved must not add or remove layers, since that would upset
    // this loop.
    m_layers.erase(m_layers.begin() + i);
    if (m_capture == layer)
        m_capture = nullptr;
    for (TCustomLayer* other : m_layers)
        other->LayerRemoved(layer);
    if (OnLayerRemoved)
        OnLayerRemoved(layer);
    if (!m_clearing)
        Changed();
}

void TLayerCollection::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    delete m_layers[size_t(index)];  // the destructor takes it out
}

// A pointer that is not in this collection gives index -1, which the other overload ignores, so a
// foreign layer is not freed.
void TLayerCollection::Delete(TCustomLayer* layer) { Delete(IndexOf(layer)); }

void TLayerCollection::Clear()
{
    m_clearing = true;
    // The loop ends because each destructor calls Remove, which shortens the list. The flag holds
    // back the repaint requests in between, leaving a single one at the end. The collection's
    // destructor comes through here too, so OnChange can still fire at that point.
    while (!m_layers.empty())
        delete m_layers.back();
    m_clearing = false;
    m_capture = nullptr;
    Changed();
}

void TLayerCollection::Move(int from, int to)
{
    if (from < 0 || from >= Count())
        return;
    to = std::clamp(to, 0, Count() - 1);
    if (from == to)
        return;
    TCustomLayer* layer = m_layers[size_t(from)];
    // The target index counts after the removal, so it is the layer's final position: moving index
    // 0 to 2 in a, b, c, d gives b, c, a, d.
    m_layers.erase(m_layers.begin() + from);
    m_layers.insert(m_layers.begin() + to, layer);
    Changed();
}

void TLayerCollection::PaintTo(TBitmap32& buffer, const TLayerMapping& mapping)
{
    // A copy of the order: painting never changes it, but a handler might.
    const std::vector<TCustomLayer*> layers = m_layers;
    for (TCustomLayer* layer : layers)
        if (layer->Visible())
            layer->Paint(buffer, mapping);
}

bool TLayerCollection::HasVisibleLayers() const
{
    return std::any_of(m_layers.begin(), m_layers.end(), [](const TCustomLayer* l) { return l->Visible(); });
}

void TLayerCollection::PaintContentTo(TBitmap32& buffer, const TLayerMapping& mapping)
{
    // As in PaintTo, the copy withstands reordering by a handler but does not keep layers alive: a
    // handler must not delete a layer that is still to be painted.
    const std::vector<TCustomLayer*> layers = m_layers;
    for (TCustomLayer* layer : layers)
        if (layer->Visible() && !layer->ScreenOnly)
            layer->PaintContent(buffer, mapping);
}

bool TLayerCollection::HasVisibleContent() const
{
    return std::any_of(m_layers.begin(), m_layers.end(),
                       [](const TCustomLayer* l) { return l->Visible() && !l->ScreenOnly; });
}

TCustomLayer* TLayerCollection::FindLayerAt(double x, double y) const
{
    // Walks from the top of the stack down, the reverse of the paint order, so the layer seen in
    // front gets the press.
    for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it) {
        const TCustomLayer* l = *it;
        if (l->Visible() && l->MouseEvents() && l->HitTest(x, y))
            return *it;
    }
    return nullptr;
}

TCustomLayer* TLayerCollection::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, const QPointF& p,
                                          const TLayerMapping& mapping)
{
    // The rubber band answers hit tests through the mapping of its last
    // paint; give it the current one first.
    for (TCustomLayer* l : m_layers)
        if (auto* rb = dynamic_cast<TRubberbandLayer*>(l))
            rb->GetDragState(p, mapping);
    TCustomLayer* hit = FindLayerAt(p.x(), p.y());
    m_capture = nullptr;
    if (hit) {
        // The capture depends on the layer's answer, but OnMouseDown runs either way. A returned
        // layer therefore does not imply a drag; MouseCaptureLayer tells that.
        if (hit->MouseDown(button, mods, p, mapping))
            m_capture = hit;
        if (hit->OnMouseDown)
            hit->OnMouseDown(hit, button, mods, p);
    }
    return hit;
}

bool TLayerCollection::MouseMove(Qt::KeyboardModifiers mods, const QPointF& p, const TLayerMapping& mapping)
{
    if (!m_capture)
        return false;
    m_capture->MouseMove(mods, p, mapping);
    return true;
}

bool TLayerCollection::MouseUp(Qt::MouseButton button, const QPointF& p)
{
    if (!m_capture)
        return false;
    TCustomLayer* l = m_capture;
    // Cleared before the call, so code reached from the layer's MouseUp already finds the pointer
    // free.
    m_capture = nullptr;
    l->MouseUp(button, p);
    return true;
}
