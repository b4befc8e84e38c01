/*
 * Turns the rectangle a drag proposes into the one the frame takes. ResolveResizeModes first
 * reduces the state of the tools to three flags, and ResizeRect then applies them: moves go
 * through MoveDirection and KeepSizeMove, side handles through ProportionalSide, and corners are
 * worked out in place. The old rectangle supplies the size, the proportion and the fixed edges;
 * the proposed one supplies the dragged edges. Nothing is stored between calls, and the two
 * validity tests at the end stand apart from ResizeRect.
 */
#include "document/layers/ResizeRules.h"

#include <algorithm>

TResizeModes ResolveResizeModes(const TResizeContext& c)
{
    TResizeModes m;
    // The text-style dialog outranks every tool, so the crop, text and card flags are not looked
    // at. One of Proportional and FreeCrop is then set whichever way its box stands, so a move in
    // the dialog keeps the frame's size.
    if (c.TextStyleDialog) {
        m.Proportional = c.TextStyleProportional;
        m.FreeCrop = !c.TextStyleProportional;
        m.Clamped = true;
        return m;
    }
    const bool cropPreset = c.CropButtonDown;
    // Proportional and FreeCrop can both end up true, for example with the Free preset while text
    // is being placed. ResizeRect tests Proportional first, so it wins for a frame that has an
    // area.
    m.Proportional = (cropPreset && c.Preset == TResizeContext::CropPreset::Proportional) || c.TextPlacing ||
                     c.CardMaking || c.WatermarkRubberband;
    m.FreeCrop = cropPreset && c.Preset == TResizeContext::CropPreset::Free;
    // A card frame may hang over the picture's border.
    m.Clamped = !c.CardMaking;
    return m;
}

namespace {

// The values are separate bits, so a diagonal move holds one horizontal and one vertical
// direction: up and left is 1 | 4 = 5.
enum Dir { None = 0, Left = 1, Right = 2, Up = 4, Down = 8 };

// The direction a move is treated as, from the displacement of the left and
// top edges; a move of zero length counts as a move to the right.
int MoveDirection(const TLayerRect& o, const TLayerRect& n)
{
    // Old minus new, so a positive difference means the frame went left or up.
    const double dx = o.Left - n.Left, dy = o.Top - n.Top;
    const int h = dx > 0 ? Left : dx < 0 ? Right : None;
    const int v = dy > 0 ? Up : dy < 0 ? Down : None;
    if (h == None && v == None)
        return Right;
    return h | v;
}

// Rebuilds the frame at size w x h after a move, one axis at a time. An axis without a direction
// bit is left as proposed and is not clamped either.
void KeepSizeMove(TLayerRect& r, int dir, double w, double h, bool clamped, double W, double H)
{
    if (dir & Left) {
        // Three steps: stop the leading edge at 0, derive the other edge and hold it to W, then
        // derive the leading edge again so the width survives. With w = 100, a proposed Left of
        // -20 gives 0..100. A frame wider than the picture ends with its right edge on W.
        if (clamped) {
            r.Left = std::max(r.Left, 0.0);
            r.Right = std::min(r.Left + w, W);
            r.Left = r.Right - w;
        } else {
            r.Right = r.Left + w;
        }
    } else if (dir & Right) {
        // The mirror image of the left case: with w = 100 and W = 500, a proposed Right of 530
        // gives 400..500. A frame wider than the picture ends with its left edge on 0, because the
        // last step restores the width.
        if (clamped) {
            r.Right = std::min(r.Right, W);
            r.Left = std::max(r.Right - w, 0.0);
            r.Right = r.Left + w;
        } else {
            r.Left = r.Right - w;
        }
    }
    if (dir & Up) {
        if (clamped) {
            r.Top = std::max(r.Top, 0.0);
            r.Bottom = std::min(r.Top + h, H);
            r.Top = r.Bottom - h;
        } else {
            r.Bottom = r.Top + h;
        }
    } else if (dir & Down) {
        if (clamped) {
            r.Bottom = std::min(r.Bottom, H);
            r.Top = std::max(r.Bottom - h, 0.0);
            r.Bottom = r.Top + h;
        } else {
            r.Top = r.Bottom - h;
        }
    }
}

// A side handle: the dragged edge (already clamped) and the fixed edge give
// the new extent along the drag; the other extent follows the proportion,
// centred on the old middle, and when clamping cuts it symmetrically at the
// border the dragged extent shrinks in the same ratio from the fixed edge.
// Works on one axis pair: (a0, a1) along the drag, (b0, b1) across it.
void ProportionalSide(double& a0, double& a1, double& b0, double& b1, bool draggedIsLow, double oldB0, double oldB1,
                      double ratio, bool clamped, double limitB)
{
    const double na = a1 - a0;
    const double nb = na * ratio;
    const double oldb = oldB1 - oldB0;
    // Half of the growth goes to each side. A 100 x 50 frame dragged to a width of 200 has ratio
    // 0.5, so its height becomes 100 and it grows 25 up and 25 down.
    b0 = oldB0 - (nb - oldb) / 2;
    b1 = b0 + nb;
    // The test nb > 0 guards the division below and skips a handle pulled onto or past the fixed
    // edge.
    if (clamped && (b0 < 0 || b1 > limitB) && nb > 0) {
        const double c = (b0 + b1) / 2;
        // The nearer border sets the half extent, which keeps the centre in place. If b was 10..60
        // and na = 200 asks for nb = 100, the result is -15..85 around 35; d becomes 35, b becomes
        // 0..70, and the dragged extent is cut to 200 * 70 / 100 = 140. A centre outside the
        // picture gives d = 0.
        const double d = std::max(0.0, std::min(c - std::max(b0, 0.0), std::min(b1, limitB) - c));
        b0 = c - d;
        b1 = c + d;
        const double cut = na * (b1 - b0) / nb;
        if (draggedIsLow)
            a0 = a1 - cut;
        else
            a1 = a0 + cut;
    }
}

}  // namespace

TResizeResult ResizeRect(const TLayerRect& o, const TLayerRect& proposed, TDragState ds, const TResizeModes& modes,
                         double W, double H, double freeCropW, double freeCropH)
{
    TResizeResult res;
    TLayerRect r = proposed;
    const double w = o.Width(), h = o.Height();
    if (ds == TDragState::None) {
        res.Rect = r;
        return res;
    }
    if (ds == TDragState::Move) {
        res.Tag = 0;
        // With neither mode set the proposed move is returned as it is, even when Clamped is on.
        if (modes.Proportional || modes.FreeCrop) {
            KeepSizeMove(r, MoveDirection(o, r), w, h, modes.Clamped, W, H);
            res.SizeKeepingMove = true;
        }
        res.Rect = r;
        return res;
    }
    res.Tag = 1;
    // Both extents serve as divisors below. A frame without width or height therefore skips this
    // branch and gets at most the free-crop clamping.
    if (modes.Proportional && w > 0 && h > 0) {
        const bool cl = modes.Clamped;
        switch (ds) {
        case TDragState::SizeL:
            // The clamp has to come before ProportionalSide, which takes the extent along the drag
            // from this edge.
            if (cl) r.Left = std::max(r.Left, 0.0);
            r.Right = o.Right;
            ProportionalSide(r.Left, r.Right, r.Top, r.Bottom, true, o.Top, o.Bottom, h / w, cl, H);
            break;
        case TDragState::SizeR:
            if (cl) r.Right = std::min(r.Right, W);
            r.Left = o.Left;
            ProportionalSide(r.Left, r.Right, r.Top, r.Bottom, false, o.Top, o.Bottom, h / w, cl, H);
            break;
        case TDragState::SizeT:
            if (cl) r.Top = std::max(r.Top, 0.0);
            r.Bottom = o.Bottom;
            // For the top and bottom handles the height leads, so the axis pairs swap places and
            // the ratio is width over height.
            ProportionalSide(r.Top, r.Bottom, r.Left, r.Right, true, o.Left, o.Right, w / h, cl, W);
            break;
        case TDragState::SizeB:
            if (cl) r.Bottom = std::min(r.Bottom, H);
            r.Top = o.Top;
            ProportionalSide(r.Top, r.Bottom, r.Left, r.Right, false, o.Left, o.Right, w / h, cl, W);
            break;
        default: {
            // Corners: the opposite corner stays; the dragged corner's x
            // gives the width, the height follows.
            const bool left = ds == TDragState::SizeTL || ds == TDragState::SizeBL;
            const bool top = ds == TDragState::SizeTL || ds == TDragState::SizeTR;
            const double fx = left ? o.Right : o.Left;
            const double fy = top ? o.Bottom : o.Top;
            double nw = left ? fx - r.Left : r.Right - fx;
            double nh = nw * h / w;
            // Each cut recomputes the other extent, and the second can only shrink the width
            // further, so the first limit still holds. Example: a 100 x 50 frame fixed at (100,
            // 200) in a 400 x 300 picture, right edge dragged to 380, asks for 280 x 140; roomY is
            // 100, so it becomes 200 x 100.
            if (cl) {
                const double roomX = left ? fx : W - fx;
                if (nw > roomX) {
                    nw = roomX;
                    nh = nw * h / w;
                }
                const double roomY = top ? fy : H - fy;
                if (nh > roomY) {
                    nh = roomY;
                    nw = nh * w / h;
                }
            }
            r.Left = left ? fx - nw : fx;
            r.Right = left ? fx : fx + nw;
            r.Top = top ? fy - nh : fy;
            r.Bottom = top ? fy : fy + nh;
            break;
        }
        }
    } else if (modes.FreeCrop) {
        // A corner handle sets two of these flags, a side handle one. The clamping uses the
        // free-crop bounds and does not consult Clamped.
        const bool l = ds == TDragState::SizeL || ds == TDragState::SizeTL || ds == TDragState::SizeBL;
        const bool t = ds == TDragState::SizeT || ds == TDragState::SizeTL || ds == TDragState::SizeTR;
        const bool rt = ds == TDragState::SizeR || ds == TDragState::SizeTR || ds == TDragState::SizeBR;
        const bool b = ds == TDragState::SizeB || ds == TDragState::SizeBL || ds == TDragState::SizeBR;
        if (l) r.Left = std::max(r.Left, 0.0);
        if (t) r.Top = std::max(r.Top, 0.0);
        if (rt) r.Right = std::min(r.Right, freeCropW);
        if (b) r.Bottom = std::min(r.Bottom, freeCropH);
    }
    res.Rect = r;
    return res;
}

// A frame of zero width or height passes, and so does one that covers the whole picture.
bool IsValidNewLocation(const TLayerRect& r, double W, double H)
{
    return 0 <= r.Left && r.Left <= W && 0 <= r.Right && r.Right <= W && r.Left <= r.Right && 0 <= r.Top &&
           r.Top <= H && 0 <= r.Bottom && r.Bottom <= H && r.Top <= r.Bottom;
}

// Both of those cases fail here, since every comparison is strict.
bool IsValidNewLocationNotEquil(const TLayerRect& r, double W, double H)
{
    return 0 < r.Left && r.Left < W && 0 < r.Right && r.Right < W && r.Left < r.Right && 0 < r.Top && r.Top < H &&
           0 < r.Bottom && r.Bottom < H && r.Top < r.Bottom;
}
