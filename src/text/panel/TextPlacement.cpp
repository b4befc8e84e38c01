/*
 * Works out where the text rectangle goes, as arithmetic on edges held in doubles. No function
 * changes its arguments or keeps state, so the order of calls is up to the caller. SquareAround
 * feeds CorrectTextLocation, and CentredAt serves BringRectIntoPicture, which hands it a box at
 * the origin merely to carry a size. ScaleRecordedTextRect gets its factor k from the caller.
 */
#include "text/panel/TextPlacement.h"

#include <algorithm>
#include <cmath>

#include "document/layers/ResizeRules.h"

TLayerRect FirstTextLocation(double W, double H, double fontHeight)
{
    // In the default rounding mode halves go to the even number: a font height of 20.5 makes the
    // box 20 wide, while its height stays 20.5.
    const double rounded = std::nearbyint(fontHeight);
    TLayerRect r;
    r.Left = W / 2;
    r.Right = W / 2 + rounded;
    r.Bottom = H / 2 + fontHeight / 2;
    r.Top = r.Bottom - fontHeight;
    return r;
}

TLayerRect CentredAt(const TLayerRect& r, double cx, double cy)
{
    const double w = r.Width(), h = r.Height();
    return {cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
}

TLayerRect ShrinkIntoPicture(const TLayerRect& r, double W, double H, int maxSteps)
{
    TLayerRect cur = r;
    // The centre never moves, so 99 steps leave about 37 % of the size (0.99 to the 99th) and the
    // result may still cross an edge. A box from 0 to 200 in a picture 200 wide needs one step, to
    // 1..199.
    for (int i = 0; i < maxSteps && !IsValidNewLocationNotEquil(cur, W, H); ++i) {
        const double cx = (cur.Left + cur.Right) / 2, cy = (cur.Top + cur.Bottom) / 2;
        const double w = cur.Width(), h = cur.Height();
        // Written as a negation so that NaN stops the loop too; a zero height would divide by zero
        // below.
        if (!(w > 0) || !(h > 0))
            break;  // no proportion to keep
        const double ratio = w / h;
        const double nw = w - w * 0.01, nh = nw / ratio;
        cur = {cx - nw / 2, cy - nh / 2, cx + nw / 2, cy + nh / 2};
    }
    return cur;
}

TLayerRect SquareAround(const TLayerRect& r)
{
    const double w = r.Width(), h = r.Height();
    const double cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
    if (w > h)
        return {r.Left, cy - w / 2, r.Right, cy + w / 2};
    return {cx - h / 2, r.Top, cx + h / 2, r.Bottom};
}

TLayerRect CorrectTextLocation(bool backingOn, const TLayerRect& backing, const TLayerRect& text,
                               const TLayerRect& actual)
{
    const TLayerRect s = SquareAround(actual);
    // Equal sizes would give e = 1, so the text needs no scaling.
    if (!backingOn || (backing.Width() == s.Width() && backing.Height() == s.Height()))
        return text;
    if (!(s.Width() > 0) || !(s.Height() > 0))
        return text;
    // A start of 100 x 40 gives a square of side 100; with a backing of 200 x 150, e is 2 and a
    // text of 80 x 30 becomes 40 x 15 about the same centre.
    const double e = std::max(backing.Width() / s.Width(), backing.Height() / s.Height());
    if (!(e > 0) || !std::isfinite(e))
        return text;
    const double cx = (text.Left + text.Right) / 2, cy = (text.Top + text.Bottom) / 2;
    const double w = text.Width(), h = text.Height();
    TLayerRect out;
    out.Left = cx - w / (2 * e);
    out.Right = out.Left + w / e;
    out.Top = cy - h / (2 * e);
    out.Bottom = out.Top + h / e;
    return out;
}

bool IsIdentLocations(const TLayerRect& a, const TLayerRect& b)
{
    // Exact comparison without a tolerance; a rectangle holding NaN differs even from itself.
    return a.Left == b.Left && a.Right == b.Right && a.Top == b.Top && a.Bottom == b.Bottom;
}

TLayerRect NudgeRect(const TLayerRect& r, int direction, int step, double W, double H)
{
    TLayerRect n = r;
    const double s = step;
    switch (direction) {
    case 1:
        if (n.Left - s >= 0) {
            n.Left -= s;
            n.Right -= s;
        } else {
            // Right must change before Left is zeroed, since it needs the old Left: 3..53 moved by
            // 5 ends at 0..50. A rectangle already past the edge is pulled back to it.
            n.Right -= n.Left;
            n.Left = 0;
        }
        break;
    case 3:
        if (n.Top - s >= 0) {
            n.Top -= s;
            n.Bottom -= s;
        } else {
            n.Bottom -= n.Top;
            n.Top = 0;
        }
        break;
    case 2:
        if (n.Right + s <= W) {
            n.Left += s;
            n.Right += s;
        } else {
            n.Left += W - n.Right;
            n.Right = W;
        }
        break;
    case 4:
        if (n.Bottom + s <= H) {
            n.Top += s;
            n.Bottom += s;
        } else {
            n.Top += H - n.Bottom;
            n.Bottom = H;
        }
        break;
    default:
        break;
    }
    return n;
}

double RecordedTextScale(double W0, double H0, double W, double H)
{
    if (!(W0 > 0) || !(H0 > 0))
        return 1.0;
    return std::min(W / W0, H / H0);
}

TLayerRect ScaleRecordedTextRect(const TLayerRect& r, double W0, double H0, double W, double H, double k)
{
    const double w = r.Width(), h = r.Height();
    const double cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
    TLayerRect out;
    // A tie goes to the top edge here and to the left edge below. With k = 1 and the width growing
    // from 1000 to 2000, a text at 800..900 keeps its 100 pixels to the right edge and lands at
    // 1800..1900.
    if (cy <= H0 - cy) {
        out.Top = r.Top * k;
        out.Bottom = out.Top + k * h;
    } else {
        out.Bottom = H - k * (H0 - r.Bottom);
        out.Top = out.Bottom - k * h;
    }
    if (cx <= W0 - cx) {
        out.Left = r.Left * k;
        out.Right = out.Left + k * w;
    } else {
        out.Right = W - k * (W0 - r.Right);
        out.Left = out.Right - k * w;
    }
    return out;
}

TLayerRect BringRectIntoPicture(const TLayerRect& r, double W, double H)
{
    // The steps below keep one pixel free on each side, and std::clamp needs its lower bound not
    // above the upper one, so smaller pictures are covered whole.
    if (!(W > 2) || !(H > 2))
        return {0, 0, std::max(W, 1.0), std::max(H, 1.0)};
    TLayerRect n{std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
                 std::max(r.Top, r.Bottom)};
    const bool finite = std::isfinite(n.Left) && std::isfinite(n.Top) && std::isfinite(n.Right) &&
                        std::isfinite(n.Bottom) && std::fabs(n.Left) < 1e9 && std::fabs(n.Right) < 1e9 &&
                        std::fabs(n.Top) < 1e9 && std::fabs(n.Bottom) < 1e9;
    if (!finite || !(n.Width() >= 1) || !(n.Height() >= 1)) {
        // An 800 x 600 picture gets a box of side 60 at 370..430 by 270..330.
        const double side = std::max(1.0, std::min(W, H) / 10);
        return CentredAt({0, 0, side, side}, W / 2, H / 2);
    }
    if (IsValidNewLocationNotEquil(n, W, H))
        return n;
    // The centre inside, then no larger than the picture less a pixel each side.
    const double cx = std::clamp((n.Left + n.Right) / 2, 1.0, W - 1), cy = std::clamp((n.Top + n.Bottom) / 2, 1.0, H - 1);
    double w = n.Width(), h = n.Height();
    // The 1.0 in the list keeps a small rectangle from being enlarged.
    const double fit = std::min({1.0, (W - 2) / w, (H - 2) / h});
    w *= fit;
    h *= fit;
    n = CentredAt({0, 0, w, h}, cx, cy);
    // Slide it off the edges it still crosses.
    if (n.Left <= 0) { n.Right += 1 - n.Left; n.Left = 1; }
    // The size is at most W - 2 by now, so sliding off one edge cannot push the box over the
    // opposite one.
    if (n.Right >= W) { n.Left -= n.Right - (W - 1); n.Right = W - 1; }
    if (n.Top <= 0) { n.Bottom += 1 - n.Top; n.Top = 1; }
    if (n.Bottom >= H) { n.Top -= n.Bottom - (H - 1); n.Bottom = H - 1; }
    return n;
}
