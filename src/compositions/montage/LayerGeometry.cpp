/*
 * Works out angles and sizes for montage layers and turns bitmaps with soft edges. The functions
 * share no state. MinPrevSize supplies the limit that IsNornmalSizeIE tests and WorkCopySize
 * scales to, while RotateBitmapAA stands apart and returns a new bitmap.
 */
#include "compositions/montage/LayerGeometry.h"

#include <algorithm>
#include <cmath>

#include "platform/gr32/AffineTransform.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/parallel/ParallelFor.h"

int GetUseabilityAngle(double badAngle)
{
    long long a = std::llround(badAngle);
    // Whole turns come off first, then one more if past a half turn: 725 becomes 365, then 5, and
    // 270 becomes -90. Both 180 and -180 stay as they are.
    while (std::llabs(a) > 360)
        a += a > 0 ? -360 : 360;
    if (std::llabs(a) > 180)
        a += a > 0 ? -360 : 360;
    return int(a);
}

QSize MinPrevSize(const QSize& screen)
{
    if (screen.width() <= 0 || screen.height() <= 0)
        return {1920, 1080};
    return {std::min(int(std::lround(0.7 * screen.width())), 1920),
            std::min(int(std::lround(0.7 * screen.height())), 1080)};
}

bool IsNornmalSizeIE(const QSize& picture, const QSize& minPrev)
{
    return picture.width() <= minPrev.width() && picture.height() <= minPrev.height();
}

QSize WorkCopySize(const QSize& picture, const QSize& minPrev)
{
    const double w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0)
        return {};
    // Only the longer side is set to the limit, the other follows the proportions: 4000x3000 with
    // 1344x756 gives 1344x1008. A square takes the height branch.
    if (w > h)
        return {minPrev.width(), std::max(1, int(std::lround(h / (w / minPrev.width()))))};
    return {std::max(1, int(std::lround(w / (h / minPrev.height())))), minPrev.height()};
}

QSize FitInBox(const QSize& picture, const QSize& box)
{
    if (picture.isEmpty())
        return {};
    // The smaller ratio keeps both sides within the box, and small pictures are enlarged: 100x50
    // in 400x400 becomes 400x200.
    const double s = std::min(double(box.width()) / picture.width(), double(box.height()) / picture.height());
    return {std::max(1, int(std::lround(picture.width() * s))), std::max(1, int(std::lround(picture.height() * s)))};
}

TBitmap32 RotateBitmapAA(const TBitmap32& src, double angle)
{
    if (src.Empty() || std::fmod(angle, 360.0) == 0)
        return src;
    // A transparent border of one pixel lets the bilinear samples fade the
    // edges out instead of cutting them. The samples weigh each colour by
    // its alpha, so the border's black never greys the edge.
    TBitmap32 padded(src.Width() + 2, src.Height() + 2);
    // Row pointers taken before the bands: a writing access inside them
    // would take a lock on every row.
    TColor32* const pBits = padded.Bits();
    const size_t pw = size_t(padded.Width());
    // Each band writes only its own rows, shifted by one pixel to leave the border untouched.
    qv::ParallelFor(src.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::copy(src.ScanLine(y), src.ScanLine(y) + src.Width(), pBits + size_t(y + 1) * pw + 1);
    });
    padded.SetDrawMode(TDrawMode::dmOpaque);

    const double rad = angle * M_PI / 180.0;
    const double c = std::abs(std::cos(rad)), s = std::abs(std::sin(rad));
    // The tolerance absorbs rounding noise: 100x50 turned by 90 degrees would otherwise come out
    // 51 wide.
    auto side = [](double v) { return std::max(1, int(std::ceil(v - 1e-6))); };
    const int w = side(src.Width() * c + src.Height() * s);
    const int h = side(src.Width() * s + src.Height() * c);

    TAffineTransformation t;
    // The centre must reach the origin before the rotation, or the picture would swing out of the
    // output.
    t.Translate(-padded.Width() / 2.0, -padded.Height() / 2.0);
    t.Rotate(angle);
    t.Translate(w / 2.0, h / 2.0);
    TBitmap32 out(w, h);  // transparent
    Transform(out, padded, t, TLinearResampler());
    out.SetDrawMode(TDrawMode::dmBlend);
    return out;
}
