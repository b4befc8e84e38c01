/*
 * Pure calculations for a page preview, without widgets or stored state. LayoutPage yields the
 * scale in preview pixels per millimetre, which MarginRect and SizeLabelText take to go from paper
 * to preview and back. The remaining functions take rectangles in one common coordinate system and
 * return new rectangles, flags or small values, so the caller decides what to apply.
 */
#include "output/print/PageGeometry.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

TPageLayout LayoutPage(double viewW, double viewH, double widthMm, double heightMm, bool landscape)
{
    TPageLayout l;
    const double across = landscape ? heightMm : widthMm;
    const double down = landscape ? widthMm : heightMm;
    // Written as negations so that NaN is refused along with zero and negative sides; the scale
    // then stays 0, which means no usable page.
    if (!(across > 0) || !(down > 0))
        return l;
    // The smaller factor wins so both sides fit. A 210 x 297 page in a 1000 x 700 view gets 4.71
    // across and 2.33 down, so it becomes 490 x 693.
    const double kx = viewW / across * 0.99, ky = viewH / down * 0.99;
    l.ScaleKoef = std::min(kx, ky);
    l.PageW = across * l.ScaleKoef;
    l.PageH = down * l.ScaleKoef;
    l.BitmapW = std::max(0, int(std::nearbyint(l.PageW)));
    l.BitmapH = std::max(0, int(std::nearbyint(l.PageH)));
    return l;
}

TLayerRect MarginRect(double pageW, double pageH, double scaleKoef, double left, double top, double right,
                      double bottom)
{
    // Margins are measured inwards from their own edge: at scale 2 on a page 420 wide, margins of
    // 10 leave 20 to 400.
    return {left * scaleKoef, top * scaleKoef, pageW - right * scaleKoef, pageH - bottom * scaleKoef};
}

TEdgeFlags EdgesReached(const TLayerRect& m, const std::vector<TLayerRect>& photos)
{
    // Touching counts. A photo fitted inside a rectangle on the margin, or
    // scaled with the page, gets its edges back through a centre and a
    // size, which puts an edge on the margin a rounding error inside it:
    // an edge within a millionth of a pixel touches.
    constexpr double kTouch = 1e-6;
    TEdgeFlags f;
    // The flags add up over the photos, so one photo at an edge is enough to set it.
    for (const TLayerRect& p : photos) {
        f.Left = f.Left || p.Left <= m.Left + kTouch;
        f.Top = f.Top || p.Top <= m.Top + kTouch;
        f.Right = f.Right || m.Right - kTouch <= p.Right;
        f.Bottom = f.Bottom || m.Bottom - kTouch <= p.Bottom;
    }
    return f;
}

TLayerRect ProportionalResize(const TLayerRect& oldRect, const TLayerRect& proposed, TDragState state)
{
    // Single precision, as the frame's own arithmetic.
    const float w0 = float(oldRect.Width()), h0 = float(oldRect.Height());
    const float cx = float(oldRect.Left + oldRect.Right) / 2, cy = float(oldRect.Top + oldRect.Bottom) / 2;
    // A frame without width or height has no proportion to keep, and the divisions below would
    // fail on it.
    if (!(w0 > 0) || !(h0 > 0))
        return proposed;
    TLayerRect r = proposed;
    switch (state) {
    case TDragState::SizeL:
    case TDragState::SizeR: {
        // The dragged side sets the size: a 200 x 100 frame pulled to a width of 300 becomes 150
        // tall, spread evenly about the old centre.
        const float h = h0 * float(proposed.Width()) / w0;
        r.Top = cy - h / 2;
        r.Bottom = cy + h / 2;
        return r;
    }
    case TDragState::SizeT:
    case TDragState::SizeB: {
        const float w = w0 * float(proposed.Height()) / h0;
        r.Left = cx - w / 2;
        r.Right = cx + w / 2;
        return r;
    }
    case TDragState::SizeTL:
    case TDragState::SizeTR:
    case TDragState::SizeBL:
    case TDragState::SizeBR: {
        const bool left = state == TDragState::SizeTL || state == TDragState::SizeBL;
        const bool top = state == TDragState::SizeTL || state == TDragState::SizeTR;
        const float x = float(left ? proposed.Left : proposed.Right);
        const float y = float(top ? proposed.Top : proposed.Bottom);
        // Distances are measured from the old centre. For a frame 0,0 to 200,100 with its lower
        // right corner pulled to 260,120 they are 160 and 70; 160 decides, the other becomes 80,
        // and the corner lands at 260,130.
        const float dx = std::fabs(x - cx), dy = std::fabs(y - cy);
        float ox, oy;
        if (dx > dy) {
            if (dx == 0)
                return proposed;
            ox = dx;
            oy = h0 * dx / w0;
        } else {
            if (dy == 0)
                return proposed;
            oy = dy;
            ox = w0 * dy / h0;
        }
        const float nx = left ? cx - ox : cx + ox, ny = top ? cy - oy : cy + oy;
        // Starting from the old rectangle keeps the opposite corner where it was; only the two
        // dragged edges are replaced.
        r = oldRect;
        (left ? r.Left : r.Right) = nx;
        (top ? r.Top : r.Bottom) = ny;
        return r;
    }
    default:
        return proposed;
    }
}

QString SizeLabelText(double wPx, double hPx, double scaleKoef, bool truncate)
{
    // Without a scale both lengths read as 0 instead of dividing by zero.
    double w = scaleKoef > 0 ? wPx / scaleKoef : 0, h = scaleKoef > 0 ? hPx / scaleKoef : 0;
    const auto whole = [truncate](double v) {
        v = truncate ? std::trunc(v) : std::round(v);
        // Clamped before the conversion, since a double too large for the integer type has no
        // defined result.
        return qlonglong(std::clamp(v, -99999.0, 99999.0));
    };
    const QLocale locale;
    return locale.toString(whole(w)) + QStringLiteral("x") + locale.toString(whole(h)) + QStringLiteral("mm");
}

// The larger side decides: 280 x 140 gives 20. Frames up to 7 pixels give 0, at which
// SelectionPaint leaves the label out.
int SizeLabelFontSize(double wPx, double hPx) { return int(std::nearbyint(std::max(wPx, hPx) / 14)); }

TLayerRect FirstPhotoRect(double pw, double ph, double pageW, double pageH, bool hasPoint, double x, double y)
{
    if (!(pw > 0) || !(ph > 0))
        return {0, 0, pageW / 2, pageH / 2};
    // The picture is scaled to the full page side, then halved: 4000 x 3000 on a 400 x 600 page
    // has k 0.1 and lands as 200 x 150. A square counts as portrait.
    const double k = ph < pw ? pageW / pw : pageH / ph;
    const double w = pw * k / 2, h = ph * k / 2;
    const double cx = hasPoint ? x : pageW / 2, cy = hasPoint ? y : pageH / 2;
    return {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
}

TLayerRect FitPhotoRect(const TLayerRect& R, double ow, double oh, int angle)
{
    if (!(ow > 0) || !(oh > 0))
        return R;
    // A quarter turn swaps the displayed sides, so the ratio is inverted while ow and oh stay as
    // loaded.
    const bool turned = angle % 180 != 0;
    const double L = R.Left, T = R.Top, Rr = R.Right, B = R.Bottom;
    const double w = Rr - L, h = B - T;
    TLayerRect o = R;
    if (ow >= oh) {
        const double rho = turned ? oh / ow : ow / oh;  // displayed width / height
        if (w < h) {
            // The height is centred and then held inside R: a turned 400 x 300 picture in a 300 x
            // 320 rectangle asks for 400 and gets 320.
            const double nh = w / rho, c = (T + B) / 2;
            o.Top = std::max(T, c - nh / 2);
            o.Bottom = std::min(o.Top + nh, B);
        } else {
            if (w / h < rho) {
                const double nh = w / rho, c = (T + B) / 2;
                o.Top = c - nh / 2;
                o.Bottom = o.Top + nh;
            }
            // The width follows from the height, reduced above if needed: 400 x 300 in a 300 x 200
            // rectangle becomes about 267 x 200.
            const double nw = o.Height() * rho, c = (L + Rr) / 2;
            o.Left = c - nw / 2;
            o.Right = o.Left + nw;
        }
    } else {
        // The same steps with the axes exchanged, for a picture taller than wide.
        const double rho = turned ? ow / oh : oh / ow;  // displayed height / width
        if (w >= h) {
            const double nw = h / rho, c = (L + Rr) / 2;
            o.Left = c - nw / 2;
            o.Right = o.Left + nw;
        } else {
            if (h / w < rho) {
                const double nw = h / rho, c = (L + Rr) / 2;
                o.Left = std::max(L, c - nw / 2);
                o.Right = std::min(o.Left + nw, Rr);
            }
            const double nh = o.Width() * rho, c = (T + B) / 2;
            o.Top = c - nh / 2;
            o.Bottom = o.Top + nh;
        }
    }
    return o;
}

int RotateStep(int direction, bool flipVert, bool flipHoriz)
{
    // Any direction other than 90 counts as a left turn. Two mirrors cancel each other out, so
    // only a single one reverses the step.
    int step = direction == 90 ? -90 : 90;
    if (flipVert)
        step = -step;
    if (flipHoriz)
        step = -step;
    return step;
}

TLayerRect DuplicateRect(const TLayerRect& r, double pageW, double pageH)
{
    const double sx = r.Width() / 10, sy = r.Height() / 10;
    // The gaps on both sides are compared: a frame from 0 to 200 on a page 500 wide moves right by
    // 20. Equal gaps move it right, and down on the other axis.
    const double dx = r.Left > pageW - r.Right ? -sx : sx;
    const double dy = r.Top > pageH - r.Bottom ? -sy : sy;
    return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

TFitCheckBoxLook FitCheckBoxLook(int width)
{
    if (width < 415)
        return {false, QString()};
    if (width < 500)
        return {true, QString()};
    if (width < 570)
        return {true, QStringLiteral("Пропорции")};
    if (width < 660)
        return {true, QStringLiteral("Сохранять пропорции")};
    return {true, QStringLiteral("Сохранять пропорции фотографий")};
}
