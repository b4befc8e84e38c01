#include "effects/filters/LensEffects.h"

#include <algorithm>
#include <cmath>

#include "effects/filters/TileShrunk.h"
#include "platform/parallel/ParallelFor.h"

namespace {

// Sources further than this are treated as the lens's singularity.
constexpr float kFar = 1.0e8f;

// Builds the picture from map(x, y, &fx, &fy) -> false keeps the own pixel.
template <class Map>
void Remap(TBitmap32& bmp, const TEffectProgress& progress, Map map)
{
    if (bmp.Empty()) {
        if (progress.Done)
            progress.Done();
        return;
    }
    const TBitmap32 src(bmp);
    TBitmap32 out;
    out.SetSizeUninitialized(bmp.Width(), bmp.Height());
    TColor32* const bits = out.Bits();
    const int w = bmp.Width();
    ForRowsWithProgress(bmp.Height(), progress, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* d = bits + size_t(y) * size_t(w);
            const TColor32* own = src.ScanLine(y);
            for (int x = 0; x < w; ++x) {
                float fx, fy;
                if (map(x, y, fx, fy) && std::fabs(fx) < kFar && std::fabs(fy) < kFar)
                    d[x] = WrapBilinearSample(src, fx, fy);
                else
                    d[x] = own[x];
            }
        }
    });
    out.SetDrawMode(bmp.DrawMode());
    out.SetMasterAlpha(bmp.MasterAlpha());
    bmp = std::move(out);
}

const TEffectProgress& ProgressFor(int mode, const TEffectContext& ctx)
{
    static const TEffectProgress none;
    return mode == 33 ? ctx.Progress : none;
}

}  // namespace

TColor32 WrapBilinearSample(const TBitmap32& src, float fx, float fy)
{
    const int W = src.Width(), H = src.Height();
    int ix = int(fx), iy = int(fy);
    float wx[2], wy[2];
    if (fx >= 0) {
        wx[1] = fx - float(ix);
        wx[0] = 1 - wx[1];
    } else {
        wx[0] = -(fx - float(ix));
        wx[1] = 1 - wx[0];
    }
    if (fy >= 0) {
        wy[1] = fy - float(iy);
        wy[0] = 1 - wy[1];
    } else {
        wy[0] = -(fy - float(iy));
        wy[1] = 1 - wy[0];
    }
    if (ix < 0)
        ix = W - 1 - ((-ix) % W);
    else if (ix > W - 1)
        ix %= W;
    if (iy < 0)
        iy = H - 1 - ((-iy) % H);
    else if (iy > H - 1)
        iy %= H;
    float acc[4] = {0, 0, 0, 0};
    for (int j = 0; j < 2; ++j) {
        const int row = iy + j >= H ? H - iy - j : iy + j;
        const TColor32* line = src.ScanLine(row);
        for (int i = 0; i < 2; ++i) {
            const int col = ix + i >= W ? W - ix - i : ix + i;
            const TColor32 c = line[col];
            const float k = wx[i] * wy[j];
            acc[0] += float(c & 0xFF) * k;
            acc[1] += float((c >> 8) & 0xFF) * k;
            acc[2] += float((c >> 16) & 0xFF) * k;
            acc[3] += float(c >> 24) * k;
        }
    }
    auto ch = [](float v) { return TColor32(std::clamp(RoundHalfEven(v), 0, 255)); };
    return ch(acc[0]) | (ch(acc[1]) << 8) | (ch(acc[2]) << 16) | (ch(acc[3]) << 24);
}

void Fisha(TBitmap32& bmp, const TLensParams& p, const TEffectContext& ctx)
{
    const float cx = float(bmp.Width()) / 2, cy = float(bmp.Height()) / 2;
    const float r0 = float(std::max(bmp.Width(), bmp.Height())) * float(0.05 * p.amount + 0.6);
    Remap(bmp, ProgressFor(p.mode, ctx), [=](int x, int y, float& fx, float& fy) {
        const float dx = float(x) - cx, dy = float(y) - cy;
        const float r = std::sqrt(dx * dx + dy * dy);
        if (r == 0) {
            fx = cx;
            fy = cy;
            return true;
        }
        const float q = 1 - r / r0;
        if (q == 0 || r0 == 0)
            return false;  // the lens's edge: the pixel stays
        const float f = (1 / q - 1) * r0 / 2;
        fx = cx + dx * f / r;
        fy = cy + dy * f / r;
        return true;
    });
}

void Multy(TBitmap32& bmp, const TLensParams& p, const TEffectContext& ctx)
{
    if (bmp.Empty() || p.amount + 5 == 0) {
        if (p.mode == 33 && ctx.Progress.Done)
            ctx.Progress.Done();
        return;
    }
    TileShrunkCopy(bmp, RoundHalfEven(bmp.Width() / (p.amount + 5)));
    if (p.amount == 5 || p.amount == 6) {
        if (p.mode == 33 && ctx.Progress.Done)
            ctx.Progress.Done();
        return;
    }
    Fisha(bmp, p, ctx);
}

void MyTwist(TBitmap32& Bmp, const TTwistParams& p, const TEffectContext& ctx)
{
    const int T = (16 - p.amount) * RoundHalfEven(Bmp.Width() / 20.0);
    if (T == 0 || Bmp.Empty()) {
        if (p.mode == 33 && ctx.Progress.Done)
            ctx.Progress.Done();
        return;
    }
    const float cx = float(Bmp.Width() - 1) / 2, cy = float(Bmp.Height() - 1) / 2;
    const float invT = 1.0f / float(T);
    Remap(Bmp, ProgressFor(p.mode, ctx), [=](int x, int y, float& fx, float& fy) {
        const float dx = float(x) - cx, dy = float(y) - cy;
        const float r = std::sqrt(dx * dx + dy * dy);
        if (r == 0) {
            fx = cx;
            fy = cy;
            return true;
        }
        // theta = angle(dx, dy) - r / T + pi / 2; the angle's cosine and sine
        // are dx / r and dy / r, so the turn is one rotation of (dx, dy).
        const float phi = 1.5707964f - r * invT;
        const float c = std::cos(phi), s = std::sin(phi);
        fx = cx + dx * c - dy * s;
        fy = cy + dx * s + dy * c;
        return true;
    });
}

void ApplyBloatDistortion(TBitmap32& Bitmap, float power)
{
    const float hx = std::max(1.0f, float(Bitmap.Width() - 1) / 2), hy = std::max(1.0f, float(Bitmap.Height() - 1) / 2);
    const float cx = float(Bitmap.Width() - 1) / 2, cy = float(Bitmap.Height() - 1) / 2;
    const bool fishEye = power == 10.0f;
    Remap(Bitmap, {}, [=](int x, int y, float& fx, float& fy) {
        const float u = (float(x) - cx) / hx, v = (float(y) - cy) / hy;
        const float rho2 = u * u + v * v;
        if (rho2 >= 1)
            return false;
        float s;
        if (fishEye) {
            const float rho = std::sqrt(rho2);
            s = rho > 0 ? float(2 / M_PI) * std::asin(rho) / rho : float(2 / M_PI);
        } else {
            const float k = 1 - rho2;
            s = 1 - power * k * k;
        }
        fx = cx + u * s * hx;
        fy = cy + v * s * hy;
        return true;
    });
}
