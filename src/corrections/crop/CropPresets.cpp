/*
 * Holds the crop proportions and does the geometry from a frame to the cropped bitmap. A preset or
 * typed size is fitted around the current frame's centre, ApplyCropPreset passes the result
 * through the shared ResizeRect rule, and CropPicture rounds the frame to whole pixels and copies
 * that block. Frames are kept as doubles in picture coordinates, but the preset rule itself works
 * in float. Separate helpers carry a recorded frame over to another picture size and blend a
 * colour over the area outside the frame.
 */
#include "corrections/crop/CropPresets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/layers/ResizeRules.h"
#include "platform/parallel/ParallelFor.h"

void TCropPresetManager::Clear()
{
    CropPresetList.clear();
    ActiveID = -1;
}

// Refilling destroys the old presets, so pointers obtained from GetCropPreset before this call
// must not be used after it.
void TCropPresetManager::FillCropPresets(int W, int H)
{
    Clear();
    using O = TCropPresetOrientation;
    // The fitting rule uses only the ratio of a preset's sides, so the square's actual size has no
    // effect on the frame.
    const int side = std::min(W, H);
    const struct {
        O o;
        int w, h;
    } rows[PresetCount] = {
        {O::cpoFree, 1, 1},         {O::cpoOriginal, W, H},     {O::cpoSquare, side, side},
        {O::cpoHoriz, 3000, 2000},  {O::cpoHoriz, 4000, 3000},  {O::cpoHoriz, 16000, 9000},
        {O::cpoVert, 2000, 3000},   {O::cpoVert, 3000, 4000},   {O::cpoVert, 9000, 16000},
    };
    // Each id equals its index in the list; GetCropPreset, FileName and Label rely on this order.
    for (int i = 0; i < PresetCount; ++i)
        CropPresetList.push_back(std::make_unique<TCropPreset>(i, rows[i].o, rows[i].w, rows[i].h));
    ActiveID = 0;
}

// The id is stored unchecked; GetCropPreset answers null for one outside the list.
void TCropPresetManager::SetActiveCropPreset(int id) { ActiveID = id; }

const TCropPreset* TCropPresetManager::GetCropPreset(int id) const
{
    return id >= 0 && id < Count() ? CropPresetList[size_t(id)].get() : nullptr;
}

QString TCropPresetManager::FileName(int id)
{
    static const char* names[PresetCount] = {"Free.png", "Origin.png", "1_1.png",  "3_2.png", "4_3.png",
                                             "16_9.png", "2_3.png",    "3_4.png",  "9_16.png"};
    return id >= 0 && id < PresetCount ? QString::fromLatin1(names[id]) : QString();
}

QString TCropPresetManager::Label(int id)
{
    switch (id) {
    case 0: return QStringLiteral("Свободные\nпропорции");
    case 1: return QStringLiteral("Пропорции\nоригинала");
    case 2: return QStringLiteral("1:1");
    case 3: return QStringLiteral("3:2");
    case 4: return QStringLiteral("4:3");
    case 5: return QStringLiteral("16:9");
    case 6: return QStringLiteral("2:3");
    case 7: return QStringLiteral("3:4");
    case 8: return QStringLiteral("9:16");
    default: return {};
    }
}

TLayerRect InitialCropFrame(int W, int H)
{
    // A margin of 5 percent on each side: a 1000 by 800 picture starts with the frame (50, 40,
    // 950, 760).
    const double mx = 0.05 * W, my = 0.05 * H;
    return {mx, my, W - mx, H - my};
}

namespace {

// One axis pair of the preset rule, in single precision as the tool always
// computed it. (a0, a1) is the axis of the longer preset side, (b0, b1) the
// other; A and B the picture's extents along them; r the preset's long : short.
void PresetAxes(float& a0, float& a1, float& b0, float& b1, float A, float B, float r)
{
    const float wa = a1 - a0, wb = b1 - b0;
    // The longer current side becomes the length along a, and b follows from the ratio. With A =
    // 1000, B = 800, r = 1.5 and a frame of 50..950 by 40..760, a stays 900 long and b becomes
    // 600, at 100..700.
    const float e = std::max(wa, wb);
    const float ca = a0 + wa / 2, cb = b0 + wb / 2;
    const float m = float(kMinCropSide);
    a0 = ca - e / 2;
    a1 = a0 + e;
    // At an edge the frame shrinks evenly about its centre instead of sliding: with A = 1000,
    // 700..1100 centred on 900 becomes 800..1000. Only the kMinCropSide limit can move the centre.
    if (a0 < 0) {
        a0 = 0;
        a1 = std::max(2 * ca, m);
    }
    if (a1 > A) {
        a1 = A;
        a0 = std::min(A - m, 2 * ca - A);
    }
    // Taken from the a axis after its clamping, so that a shortened a side shortens b as well.
    float across = (a1 - a0) / r;
    b0 = cb - across / 2;
    b1 = b0 + across;
    bool clamped = false;
    if (b0 < 0) {
        b0 = 0;
        b1 = std::max(2 * cb, m);
        clamped = true;
    }
    if (b1 > B) {
        b1 = B;
        b0 = std::min(B - m, 2 * cb - B);
        clamped = true;
    }
    // A shortened b breaks the ratio, so a is worked out again from it: b cut to 200 with r = 1.5
    // gives a length of 300 about the old centre.
    if (clamped) {
        const float along = r * (b1 - b0);
        a0 = ca - along / 2;
        a1 = a0 + along;
    }
}

}  // namespace

TLayerRect GetNewCropLocation(const TLayerRect& f, double Wd, double Hd, const TCropPreset& p, bool proportional)
{
    float L = float(f.Left), T = float(f.Top), R = float(f.Right), B = float(f.Bottom);
    const float W = float(Wd), H = float(Hd);
    // Without a usable ratio the frame is only clipped to the picture; its sides are not adjusted
    // to each other.
    if (!proportional || p.Width <= 0 || p.Height <= 0) {
        L = std::max(L, 0.0f);
        R = std::min(R, W);
        T = std::max(T, 0.0f);
        B = std::min(B, H);
        return {L, T, R, B};
    }
    const float w = R - L, h = B - T;
    const float cx = L + w / 2, cy = T + h / 2;
    const float m = float(kMinCropSide);
    if (p.Width > p.Height) {
        const float r = float(p.Width) / float(p.Height);
        PresetAxes(L, R, T, B, W, H, r);
        if (R - L >= m && B - T >= m)
            return {L, T, R, B};
        // The fitted frame came out too small, so the short side takes kMinCropSide, the long one
        // r times that, about the old centre. The picture's edges are not checked in this branch.
        T = cy - 25;
        B = T + m;
        const float width = m * r;
        L = cx - width / 2;
        R = L + width;
        return {L, T, R, B};
    }
    // Square presets come here too, with r = 1. The vertical axis is now the long one, so the axes
    // and extents are passed swapped.
    const float r = float(p.Height) / float(p.Width);
    PresetAxes(T, B, L, R, H, W, r);
    if (R - L >= m && B - T >= m)
        return {L, T, R, B};
    L = cx - 25;
    R = L + m;
    if (R > W) {
        R = W;
        L = R - m;
    }
    if (L < 0) {
        L = 0;
        R = m;
    }
    const float height = m * r;
    T = cy - height / 2;
    B = T + height;
    if (B > H) {
        B = H;
        T = B - height;
    }
    // Checked last, so the top edge wins when the height exceeds the picture: T is 0 and B may lie
    // beyond H.
    if (T < 0) {
        T = 0;
        B = height;
    }
    return {L, T, R, B};
}

TLayerRect ApplyCropPreset(const TLayerRect& frame, double W, double H, const TCropPreset& preset, bool proportional)
{
    if (!proportional)
        return frame;
    // The fallback frames above can reach past the picture, so the result goes on to ResizeRect as
    // a move from r to r, with proportions and clamping requested.
    const TLayerRect r = GetNewCropLocation(frame, W, H, preset, proportional);
    TResizeModes modes;
    modes.Proportional = true;
    modes.Clamped = true;
    return ResizeRect(r, r, TDragState::Move, modes, W, H).Rect;
}

namespace {

// The typed-size rule on one axis pair: (a0, a1) is the typed axis of extent
// A, (b0, b1) the other of extent B; k the preset's a : b.
void TypedSide(double& a0, double& a1, double& b0, double& b1, double value, double A, double B, double k,
               bool proportional)
{
    const double ca = (a0 + a1) / 2, cb = (b0 + b1) / 2;
    const double oldB = b1 - b0;
    // The minimum is applied last, so it wins over the picture's extent when the two conflict.
    value = std::max(std::min(value, A), kMinCropSide);
    // Unlike PresetAxes, this keeps the typed length and slides the frame: 600 typed at centre 800
    // with A = 1000 gives 400..1000.
    a0 = std::max(ca - value / 2, 0.0);
    if (a0 + value <= A) {
        a1 = a0 + value;
    } else {
        a1 = A;
        a0 = std::max(A - value, 0.0);
    }
    // Without proportions the other side keeps its old length.
    const double across = proportional ? (a1 - a0) / k : oldB;
    b0 = std::max(cb - across / 2, 0.0);
    if (b0 + across <= B) {
        b1 = b0 + across;
    } else {
        // A length greater than B ends as 0..B, which breaks the ratio; the callers restore it
        // through GetNewCropLocation.
        b1 = B;
        b0 = std::max(B - across, 0.0);
    }
}

}  // namespace

bool CropFrameForTypedWidth(TLayerRect& f, int value, double W, double H, const TCropPreset& p, bool proportional)
{
    // Values below 50 are refused and leave f as it was.
    if (value <= 49)
        return false;
    TLayerRect r = f;
    TypedSide(r.Left, r.Right, r.Top, r.Bottom, value, W, H, double(p.Width) / std::max(1, p.Height), proportional);
    // ApplyCropPreset returns a free frame unchanged, so the inner call is what clips it to the
    // picture. With a ratio the typed width may shrink: 900 typed for 2:3 on a 1000 by 800 picture
    // ends as about 533 by 800.
    f = ApplyCropPreset(GetNewCropLocation(r, W, H, p, proportional), W, H, p, proportional);
    return true;
}

bool CropFrameForTypedHeight(TLayerRect& f, int value, double W, double H, const TCropPreset& p, bool proportional)
{
    if (value <= 49)
        return false;
    TLayerRect r = f;
    TypedSide(r.Top, r.Bottom, r.Left, r.Right, value, H, W, double(p.Height) / std::max(1, p.Width), proportional);
    f = ApplyCropPreset(GetNewCropLocation(r, W, H, p, proportional), W, H, p, proportional);
    return true;
}

// Crossed edges are put in order first. A frame wholly outside the picture collapses to zero width
// or height, which CropPicture then refuses.
TLayerRect ClampCropFrame(const TLayerRect& f, double W, double H)
{
    TLayerRect r{std::min(f.Left, f.Right), std::min(f.Top, f.Bottom), std::max(f.Left, f.Right),
                 std::max(f.Top, f.Bottom)};
    r.Left = std::clamp(r.Left, 0.0, W);
    r.Right = std::clamp(r.Right, 0.0, W);
    r.Top = std::clamp(r.Top, 0.0, H);
    r.Bottom = std::clamp(r.Bottom, 0.0, H);
    return r;
}

bool CropPicture(const TBitmap32& src, const TLayerRect& frame, TBitmap32& out, TLayerRect* clamped)
{
    // NaN would pass through the clamps, and converting it to int is undefined, so non-finite
    // edges are refused first.
    if (src.Empty() || !std::isfinite(frame.Left) || !std::isfinite(frame.Top) || !std::isfinite(frame.Right) ||
        !std::isfinite(frame.Bottom))
        return false;
    const TLayerRect r = ClampCropFrame(frame, src.Width(), src.Height());
    // Filled before the size check, so the caller gets the clamped frame even when it is too thin
    // to crop.
    if (clamped)
        *clamped = r;
    // Halves go to even in the default rounding mode. On a picture 101 wide, a frame from 1.5 to
    // 101 gives w = 100 and a corner at 2, which the clamp moves to 1.
    const int w = std::min(int(std::nearbyint(r.Width())), src.Width());
    const int h = std::min(int(std::nearbyint(r.Height())), src.Height());
    if (w <= 0 || h <= 0)
        return false;
    // The rounded corner, moved back inside when rounding pushed the block out.
    const int x0 = std::clamp(int(std::nearbyint(r.Left)), 0, src.Width() - w);
    const int y0 = std::clamp(int(std::nearbyint(r.Top)), 0, src.Height() - h);
    // The block is built apart and moved to out at the end, so a refused crop leaves out unchanged
    // and out may be src itself.
    TBitmap32 cut;
    cut.SetSizeUninitialized(w, h);
    // Row pointers taken before the bands: a writing access inside them
    // would take a lock on every row.
    TColor32* const cutBits = cut.Bits();
    qv::ParallelFor(h, [&](int a, int b) {
        for (int y = a; y < b; ++y)
            std::memcpy(cutBits + size_t(y) * size_t(w), src.ScanLine(y0 + y) + x0, size_t(w) * sizeof(TColor32));
    });
    cut.SetDrawMode(src.DrawMode());
    cut.SetMasterAlpha(src.MasterAlpha());
    // A part of an opaque picture is opaque: its commit need not look again.
    KeepKnownOpaqueness(KnownOpaque(src), cut);
    out = std::move(cut);
    return true;
}

bool ScaleRecordedCropFrame(const TLayerRect& rec, double recW, double recH, double W, double H, TLayerRect& out)
{
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes.
    if (!(recW > 0) || !(recH > 0) || !std::isfinite(recW) || !std::isfinite(recH) || !(W > 0) || !(H > 0))
        return false;
    // Recorded units per current unit: a frame recorded at width 1000 and used at 2000 has kx =
    // 0.5, so a left edge of 100 becomes 200.
    const double kx = recW / W, ky = recH / H;
    out.Left = rec.Left / kx;
    out.Top = rec.Top / ky;
    out.Right = out.Left + (rec.Right - rec.Left) / kx;
    out.Bottom = out.Top + (rec.Bottom - rec.Top) / ky;
    // Catches non-finite edges and overflow; out has already been written by then, so it is
    // meaningful only when the result is true.
    return std::isfinite(out.Left) && std::isfinite(out.Top) && std::isfinite(out.Right) && std::isfinite(out.Bottom);
}

void DimOutsideFrame(TBitmap32& buffer, const TLayerRect& picture, const TLayerRect& frame, TColor32 colour)
{
    const int bw = buffer.Width(), bh = buffer.Height();
    auto px = [](double v, int limit) { return std::clamp(int(std::lround(v)), 0, limit); };
    const int pl = px(picture.Left, bw), pr = px(picture.Right, bw), pt = px(picture.Top, bh), pb = px(picture.Bottom, bh);
    // The frame is limited to the picture's rectangle. One lying wholly outside becomes empty, and
    // the whole picture is then blended.
    const int fl = std::clamp(px(frame.Left, bw), pl, pr), fr = std::clamp(px(frame.Right, bw), pl, pr);
    const int ft = std::clamp(px(frame.Top, bh), pt, pb), fb = std::clamp(px(frame.Bottom, bh), pt, pb);
    if (pr <= pl || pb <= pt)
        return;
    auto blend = [colour](TColor32* row, int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            row[x] = BlendOver(colour, row[x]);
    };
    // The buffer is made its own before the bands, which then take no lock.
    TColor32* const bits = buffer.Bits();
    qv::ParallelFor(pb - pt, [&](int a, int b) {
        for (int y = pt + a; y < pt + b; ++y) {
            TColor32* row = bits + size_t(y) * size_t(bw);
            if (y < ft || y >= fb) {
                blend(row, pl, pr);  // above and below the frame: the picture's full width
            } else {
                // The strips are half-open and stop at the frame's edges, so with ordered edges no
                // pixel is blended twice, which would show with a translucent colour.
                blend(row, pl, fl);
                blend(row, fr, pr);
            }
        }
    });
}
