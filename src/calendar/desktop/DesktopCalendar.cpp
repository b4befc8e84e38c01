#include "calendar/desktop/DesktopCalendar.h"

#include "platform/gr32/ResampleKernels.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"
#include "platform/wallpaper/WallpaperSetter.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

TRect DesktopPictureRect(int pictureWidth, int pictureHeight, int screenWidth, int screenHeight)
{
    if (pictureWidth < 1 || pictureHeight < 1 || screenWidth < 1 || screenHeight < 1)
        return {};
    const TFloatRect box{0, 0, float(screenWidth), float(screenHeight)};
    TRect r = FloatRectToRect(FitAspectInRect(box, pictureHeight, pictureWidth, 2, 2));
    // A picture many times wider than high still keeps one row on screen.
    r.Left = std::clamp(r.Left, 0, screenWidth - 1);
    r.Top = std::clamp(r.Top, 0, screenHeight - 1);
    r.Right = std::clamp(r.Right, r.Left + 1, screenWidth);
    r.Bottom = std::clamp(r.Bottom, r.Top + 1, screenHeight);
    return r;
}

namespace {

// The sums of k neighbouring pixels of a row of channel sums, for every
// whole block; a fixed k lets the compiler keep the four channels in one
// vector.
template <int K>
void SumBlocks(const uint32_t* __restrict a, uint32_t* __restrict o, int blocks)
{
    for (int x = 0; x < blocks; ++x) {
        const uint32_t* p = a + size_t(x) * 4 * K;
        for (int ch = 0; ch < 4; ++ch) {
            uint32_t s = 0;
            for (int j = 0; j < K; ++j)
                s += p[4 * j + ch];
            o[4 * x + ch] = s;
        }
    }
}

void SumBlocks(const uint32_t* a, uint32_t* o, int blocks, int k)
{
    switch (k) {
    case 2: SumBlocks<2>(a, o, blocks); return;
    case 3: SumBlocks<3>(a, o, blocks); return;
    case 4: SumBlocks<4>(a, o, blocks); return;
    default: break;
    }
    for (int x = 0; x < blocks; ++x)
        for (int ch = 0; ch < 4; ++ch) {
            uint32_t s = 0;
            for (int j = 0; j < k; ++j)
                s += a[(size_t(x) * size_t(k) + size_t(j)) * 4 + size_t(ch)];
            o[4 * x + ch] = s;
        }
}

// The mean of every k x k block (the blocks of the last column and row take
// what is left), from whole-number sums: a large picture is brought near the
// screen's size this way before the linear filter does the rest.
TBitmap32 BoxShrink(const TBitmap32& src, int k)
{
    const int sw = src.Width(), sh = src.Height();
    const int w = (sw + k - 1) / k, h = (sh + k - 1) / k;
    const int whole = sw / k;  // blocks of full width
    TBitmap32 dst;
    dst.SetSizeUninitialized(w, h);
    TColor32* out = dst.Bits();  // made unique before the threads start
    const TBitmap32* source = &src;
    // Everything the loops read is a local value: stores through the byte
    // pointers could otherwise alias captured variables and stop the
    // vectorizer.
    qv::ParallelFor(h, [source, out, sw, sh, w, k, whole](int y0, int y1) {
        const int n = 4 * sw, wholeN = 4 * whole;
        std::vector<uint32_t> acc(static_cast<size_t>(n));
        std::vector<uint32_t> sums(size_t(w) * 4);
        uint32_t* __restrict a = acc.data();
        uint32_t* __restrict o = sums.data();
        for (int y = y0; y < y1; ++y) {
            const int r0 = y * k, r1 = std::min(r0 + k, sh);
            {
                const uint8_t* __restrict s = reinterpret_cast<const uint8_t*>(source->ScanLine(r0));
                for (int i = 0; i < n; ++i)
                    a[i] = s[i];
            }
            for (int r = r0 + 1; r < r1; ++r) {
                const uint8_t* __restrict s = reinterpret_cast<const uint8_t*>(source->ScanLine(r));
                for (int i = 0; i < n; ++i)
                    a[i] += s[i];
            }
            SumBlocks(a, o, whole, k);
            uint8_t* __restrict d = reinterpret_cast<uint8_t*>(out + size_t(y) * size_t(w));
            // Multiplied by the reciprocal, in one pass the compiler vectorizes.
            const float full = 1.0f / float(k * (r1 - r0));
            for (int i = 0; i < wholeN; ++i)
                d[i] = uint8_t(float(o[i]) * full + 0.5f);
            if (whole < w) {
                const int c0 = whole * k;
                const float part = 1.0f / float((sw - c0) * (r1 - r0));
                for (int ch = 0; ch < 4; ++ch) {
                    uint32_t sum = 0;
                    for (int c = c0; c < sw; ++c)
                        sum += a[size_t(c) * 4 + size_t(ch)];
                    d[wholeN + ch] = uint8_t(float(sum) * part + 0.5f);
                }
            }
        }
    });
    return dst;
}

}  // namespace

TBitmap32 MakeDesktopPicture(const TBitmap32& picture, int screenWidth, int screenHeight)
{
    TBitmap32 desktop(screenWidth, screenHeight);
    desktop.Clear(0xFF000000u);
    const TRect r = DesktopPictureRect(picture.Width(), picture.Height(), screenWidth, screenHeight);
    if (r.Width() < 1 || r.Height() < 1)
        return desktop;
    // The linear filter widened by the reduction gives a clean picture, but
    // its cost grows with the reduction: whole-block means take the picture
    // down by the whole part of the reduction first, and the filter does the
    // rest (less than twice), so a large photo costs about one pass over it.
    const double reduction = std::min(double(picture.Width()) / r.Width(), double(picture.Height()) / r.Height());
    // 256 x 256 blocks of 255 still fit the 32-bit sums.
    const int k = std::min(int(reduction), 256);
    TBitmap32 shrunk;
    if (k >= 2)
        shrunk = BoxShrink(picture, k);
    const TBitmap32& source = k >= 2 ? shrunk : picture;
    TBitmap32 fitted;
    ResizeBitmap32(source, fitted, r.Width(), r.Height(), TKernelResampler(std::make_shared<TTriangleKernel>()));
    TColor32* out = desktop.Bits();  // made unique before the threads start
    const int w = r.Width();
    const TColor32* const fittedBits = fitted.ConstBits();
    qv::ParallelFor(r.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* s = fittedBits + size_t(y) * size_t(w);
            TColor32* d = out + size_t(r.Top + y) * size_t(screenWidth) + size_t(r.Left);
            // The desktop shows no transparency: every pixel opaque.
            for (int x = 0; x < w; ++x)
                d[x] = s[x] | 0xFF000000u;
        }
    });
    return desktop;
}

bool PlaceOnDesktop(const TBitmap32& picture, QSize screen, const QString& file, TWallpaperSetter& setter,
                    QString* error, bool* fileWritten)
{
    QString reason;
    if (fileWritten)
        *fileWritten = false;
    if (picture.Empty() || screen.width() < 1 || screen.height() < 1) {
        reason = QStringLiteral("нет изображения или размера экрана");
    } else {
        try {
            const TBitmap32 desktop = MakeDesktopPicture(picture, screen.width(), screen.height());
            TImageIOParams params;
            if (SaveImageFile(file, Bitmap32ToNewIEBitmap(desktop), params, &reason)) {
                if (fileWritten)
                    *fileWritten = true;
                if (setter.SetWallpaper(file, &reason))
                    return true;
            }
        } catch (const std::bad_alloc&) {
            reason = QStringLiteral("недостаточно памяти");
        }
    }
    if (error)
        *error = reason;
    return false;
}
