/*
 * Works out the crop rectangle's proportion, first position and limits, cuts the rectangle out of
 * a bitmap and computes the view scale. The functions keep no state; rectangles are in the pixels
 * of the bitmap whose size is passed in. CropRatio and KeepCropRatio work together, with 0 meaning
 * "no fixed proportion", and CropPhotoRect clamps for itself through ClampCropRect.
 */
#include "calendar/photo/PhotoCrop.h"

#include <QRect>

#include <algorithm>
#include <cmath>

#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TBitmap32.h"

namespace {
int Round(double v) { return int(std::nearbyint(v)); }
}  // namespace

double CropRatio(TCropMode mode, double templateRatio, int photoW, int photoH)
{
    const double own = photoH > 0 ? double(photoW) / photoH : 0.0;
    switch (mode) {
    case TCropMode::Template:
        return templateRatio > 0 ? templateRatio : own;
    case TCropMode::Photo:
        return own;
    case TCropMode::Free:
        break;
    }
    return 0.0;
}

TLayerRect KeepCropRatio(const TLayerRect& r, double ratio)
{
    if (ratio <= 0)
        return r;
    TLayerRect out = r;
    // Left, Top and Right stay, only Bottom moves: a width of 300 at ratio 1.5 puts it 200 below
    // Top.
    out.Bottom = r.Top + Round(std::abs(r.Right - r.Left) / ratio);
    return out;
}

TLayerRect ClampCropRect(const TLayerRect& r, int w, int h)
{
    // The corners are sorted first, so a rectangle dragged inside out still has Left <= Right and
    // Top <= Bottom. One wholly beside the photo collapses to zero width or height.
    TLayerRect c{std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
                 std::max(r.Top, r.Bottom)};
    c.Left = std::clamp(c.Left, 0.0, double(w));
    c.Top = std::clamp(c.Top, 0.0, double(h));
    c.Right = std::clamp(c.Right, 0.0, double(w));
    c.Bottom = std::clamp(c.Bottom, 0.0, double(h));
    return c;
}

TBitmap32 CropPhotoRect(const TBitmap32& photo, const TLayerRect& r)
{
    TBitmap32 out;
    const TLayerRect c = ClampCropRect(r, photo.Width(), photo.Height());
    const int w = Round(c.Width()), h = Round(c.Height());
    if (w <= 0 || h <= 0)
        return out;
    // The source rectangle in whole pixels; the result is stretched to the
    // rounded size (a no-op resize when they agree).
    const int x0 = int(std::floor(c.Left)), y0 = int(std::floor(c.Top));
    // The source is widened to whole pixels: Left 10.4 and Right 20.6 read columns 10 to 20, 11 in
    // all, which are then resized to Round(10.2) = 10.
    const int x1 = std::max(x0 + 1, int(std::ceil(c.Right))), y1 = std::max(y0 + 1, int(std::ceil(c.Bottom)));
    TBitmap32 part;
    part.SetSize(x1 - x0, y1 - y0);
    // The draw mode is changed on a copy because photo is const; the result gets the photo's own
    // mode back at the end.
    TBitmap32 src = photo;
    src.SetDrawMode(TDrawMode::dmOpaque);
    src.DrawTo(part, 0, 0, QRect(x0, y0, x1 - x0, y1 - y0));
    if (part.Width() == w && part.Height() == h)
        out = std::move(part);
    else
        ResizeBitmap32(part, out, w, h, TLinearResampler());
    out.SetDrawMode(photo.DrawMode());
    return out;
}

TLayerRect InitialCropRect(int w, int h)
{
    const double m = 0.1 * w;
    return TLayerRect{m, m, w - m, h - m};
}

double CropViewScale(int photoW, int photoH, int viewW, int viewH)
{
    if (photoW <= 0 || photoH <= 0 || viewW <= 0 || viewH <= 0)
        return 1.0;
    // A 1600 x 1200 photo in an 800 x 800 view is the wider one (1.33 against 1), so the scale is
    // 0.5 / 1.1, about 0.45, which leaves a margin round it.
    const bool wide = double(photoW) / photoH >= double(viewW) / viewH;
    const double s = wide ? double(viewW) / photoW : double(viewH) / photoH;
    return s / 1.1;
}
