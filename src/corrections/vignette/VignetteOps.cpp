/*
 * Darkens a picture around a mask: each pixel is mixed from its own colour and a darkened,
 * optionally blurred, one, with the mask's brightness as the weight. White in the mask keeps the
 * photo and black takes the dark colour. The depth setting gives the rectangle the mask is
 * stretched into, and everything outside it is fully darkened. Masks come from files in the
 * program folder, with a drawn one as the last resort. The dialog, the command and macro playback
 * all end in GenerateVignette, which changes the picture it is given.
 */
#include "corrections/vignette/VignetteOps.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "corrections/CorrectionOperations.h"
#include "effects/filters/GaussianBlur.h"
#include "platform/gr32/QuarterTurns.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/Globals.h"

// The getters clamp and also write the result back, which is why they are not const: a Transp of
// 130 is read as 100 and stays 100.
int TVignetteSettings::GetTransp() { return FTransp = std::clamp(FTransp, 0, 100); }
int TVignetteSettings::GetDepth() { return FDepth = std::clamp(FDepth, 5, 120); }
int TVignetteSettings::GetBlur()
{
    // Returns before the clamp, so the stored amount survives while the blur is off.
    if (!GetBlurUse())
        return 0;
    return FBlur = std::clamp(FBlur, 0, 100);
}
int TVignetteSettings::GetMaskFormNum() { return FMaskFormNum = std::clamp(FMaskFormNum, 0, 5); }

// A centred rectangle of depth percent of each side. It may reach past the picture: W = 1000 gives
// 0..1000 at depth 100 and -100..1100 at depth 120.
TVignetteRect VignetteRegion(int W, int H, int depth)
{
    const double d = depth;
    const double hw = (d / 100.0 * W) / 2.0, hh = (d / 100.0 * H) / 2.0;
    // nearbyint rounds halves to even in the default rounding mode.
    TVignetteRect r;
    r.Left = int(std::nearbyint(W / 2.0 - hw));
    r.Right = int(std::nearbyint(W / 2.0 + hw));
    r.Top = int(std::nearbyint(H / 2.0 - hh));
    r.Bottom = int(std::nearbyint(H / 2.0 + hh));
    return r;
}

int VignetteOpacity(int transp)
{
    // transp * 2.55 in whole numbers, so 50 gives exactly 127.5 -> 128.
    const int v = std::clamp(transp, 0, 100) * 255;
    int q = v / 100;
    const int rem = v % 100;
    // Halves go to the even neighbour: 50 gives 127.5 and becomes 128, while 30 gives 76.5 and
    // stays 76.
    if (rem > 50 || (rem == 50 && (q & 1)))
        ++q;
    return q;
}

// Turns the mask for clearly upright pictures only: 1000x1300 is turned, 1000x1100 is not. The
// turn swaps the mask's sides, so its size must be read after this call.
void RotateMaskIfNeed(TBitmap32& mask, int W, int H)
{
    if (W * 1.2 < H)
        Rotate90(mask);
}

namespace {

// round(x / 255) for 0 <= x <= 255 * 255 * 2.
inline uint32_t Div255(uint32_t x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Scales each channel by o / 255: 200 at o = 128 becomes 100. Alpha is set to opaque.
inline uint32_t Darken(uint32_t p, uint32_t o)
{
    const uint32_t r = Div255(((p >> 16) & 0xFF) * o), g = Div255(((p >> 8) & 0xFF) * o), b = Div255((p & 0xFF) * o);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// a is the share of p and the rest goes to d: 200 over 100 with a = 64 gives 125, and a = 255
// returns p exactly.
inline uint32_t Mix(uint32_t p, uint32_t d, uint32_t a)
{
    const uint32_t na = 255 - a;
    const uint32_t r = Div255(((p >> 16) & 0xFF) * a + ((d >> 16) & 0xFF) * na);
    const uint32_t g = Div255(((p >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * na);
    const uint32_t b = Div255((p & 0xFF) * a + (d & 0xFF) * na);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

}  // namespace

// An empty picture or mask leaves everything as it was. settings is not const because its getters
// write clamped values back.
void GenerateVignette(TBitmap32& picture, TVignetteSettings& settings, const TBitmap32& maskIn)
{
    const int W = picture.Width(), H = picture.Height();
    if (W <= 0 || H <= 0 || maskIn.Empty())
        return;
    const TVignetteRect R = VignetteRegion(W, H, settings.GetDepth());
    TBitmap32 mask(maskIn);  // shares the memory unless it is turned
    RotateMaskIfNeed(mask, W, H);
    const int mw = mask.Width(), mh = mask.Height();
    // At least 1, to keep the divisions below from dividing by zero: W = 4 at depth 5 rounds to
    // Left = Right = 2. All columns are then outside the rectangle.
    const int rw = std::max(1, R.Right - R.Left), rh = std::max(1, R.Bottom - R.Top);

    // The mask stretched into the rectangle, nearest sample (the fast draft
    // stretch); -1 marks columns and rows outside it, which stay black.
    std::vector<int> col(static_cast<size_t>(W)), row(static_cast<size_t>(H));
    for (int x = 0; x < W; ++x) {
        const long long dx = (long long)x - R.Left;
        // With W = 1000, depth 120 and a 400-pixel mask, x = 0 reads column 33 and x = 999 column
        // 366, so the mask's outer 33 columns on each side are cut off. The product is formed in
        // 64 bits before the division.
        col[size_t(x)] = (x < R.Left || x >= R.Right) ? -1 : int(dx * mw / rw);
    }
    for (int y = 0; y < H; ++y) {
        const long long dy = (long long)y - R.Top;
        row[size_t(y)] = (y < R.Top || y >= R.Bottom) ? -1 : int(dy * mh / rh);
    }
    // The mask's intensity, once per mask pixel.
    std::vector<uint8_t> level(size_t(mw) * size_t(mh));
    const TColor32* mbits = mask.ConstBits();
    for (size_t i = 0; i < level.size(); ++i) {
        const uint32_t c = mbits[i];
        // The weights add up to 256, so white comes out as exactly 255 after the shift.
        level[i] = uint8_t((61 * ((c >> 16) & 0xFF) + 174 * ((c >> 8) & 0xFF) + 21 * (c & 0xFF)) >> 8);
    }

    const uint32_t o = uint32_t(VignetteOpacity(settings.GetTransp()));
    const bool blur = settings.GetBlurUse();
    // The radius grows with the picture's width, so a shrunk preview looks like the full-size
    // result: blur 20 gives 2 at W = 1000 and 8 at W = 4000.
    const double radius = settings.GetBlur() / 10.0 * W / 1000.0;

    TBitmap32 dark;
    // The blur needs neighbouring pixels, so the whole dark picture must exist before the mixing
    // overwrites the source. Without blur each dark pixel is computed on the spot and no second
    // bitmap is needed.
    if (blur) {
        dark.SetSizeUninitialized(W, H);
        const TColor32* src = picture.ConstBits();
        TColor32* d = dark.Bits();
        qv::ParallelFor(H, [&](int y0, int y1) {
            for (size_t i = size_t(y0) * W, e = size_t(y1) * W; i < e; ++i)
                d[i] = Darken(src[i], o);
        });
        GaussianBlurBitmap32(dark, radius);
    }
    TColor32* bits = picture.Bits();
    const TColor32* dbits = blur ? dark.ConstBits() : nullptr;
    const int* colp = col.data();
    // Each band writes only its own rows and reads shared tables that no longer change, so the
    // bands need no locking.
    qv::ParallelFor(H, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* __restrict line = bits + size_t(y) * W;
            const TColor32* dline = dbits ? dbits + size_t(y) * W : nullptr;
            const uint8_t* mline = row[size_t(y)] < 0 ? nullptr : level.data() + size_t(row[size_t(y)]) * mw;
            for (int x = 0; x < W; ++x) {
                const int c = colp[x];
                // Outside the rectangle the weight is 0 and the pixel becomes the dark colour
                // entirely.
                const uint32_t a = (mline && c >= 0) ? mline[c] : 0;
                const uint32_t p = line[x];
                line[x] = Mix(p, dline ? dline[x] : Darken(p, o), a);
            }
        }
    });
}

// File names count from 1: index 0 is VignetteForm1.jpeg, and an index past 5 gives
// VignetteForm6.jpeg.
QString VignetteMaskFileName(int index)
{
    return QStringLiteral("VignetteForm%1.jpeg").arg(std::clamp(index, 0, 5) + 1);
}

QString VignetteThumbFileName(int index)
{
    return QStringLiteral("VignetteThumb%1.png").arg(std::clamp(index, 0, 5) + 1);
}

QString VignetteMasksFolder(const QString& programDir)
{
    return programDir + QStringLiteral("/VignetteMasksForms/");
}

// Tests only that the file is there; one that exists but cannot be decoded is dealt with in
// LoadVignetteMask.
QString GetVignetteFormMaskFileName(const QString& programDir, int maskFormNum)
{
    const QString chosen = VignetteMasksFolder(programDir) + VignetteMaskFileName(maskFormNum);
    if (QFileInfo(chosen).isFile())
        return chosen;
    return VignetteMasksFolder(programDir) + VignetteMaskFileName(0);
}

// Tries the chosen mask, then the first shape, then draws a soft ellipse, so the caller gets a
// mask with pixels even when the files cannot be read.
TBitmap32 LoadVignetteMask(const QString& programDir, int maskFormNum)
{
    const QString first = GetVignetteFormMaskFileName(programDir, maskFormNum);
    const QString fallback = VignetteMasksFolder(programDir) + VignetteMaskFileName(0);
    for (const QString& path : {first, fallback}) {
        TBitmap32 mask;
        QString error;
        LoadPictureToBitmap32(&mask, path, 0, 0, false, false, error);
        if (error.isEmpty() && !mask.Empty())
            return mask;
        qWarning().noquote() << QStringLiteral("Маска виньетки не прочитана: %1 (%2)").arg(path, error);
        // When the chosen path is already the first shape, this avoids reading the same file
        // twice.
        if (path == fallback)
            break;
    }
    return DrawVignetteMask(0, 400, 300);
}

namespace {
// Rises from 0 at e0 to 1 at e1 with flat ends; e0 must differ from e1. Between 0.5 and 1.1, x =
// 0.8 gives 0.5.
double SmoothStep(double e0, double e1, double x)
{
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}
}  // namespace

TBitmap32 DrawVignetteMask(int shape, int width, int height)
{
    TBitmap32 m(std::max(1, width), std::max(1, height));
    const int w = m.Width(), h = m.Height();
    for (int y = 0; y < h; ++y) {
        // Pixel centres are mapped to -1..1 on both axes, so the shapes stretch with the bitmap; r
        // is about 1 at the middle of an edge and 1.41 in a corner.
        const double ny = (y + 0.5) / h * 2 - 1;
        for (int x = 0; x < w; ++x) {
            const double nx = (x + 0.5) / w * 2 - 1;
            const double r = std::hypot(nx, ny);
            double keep = 1;
            switch (shape) {
            case 1:  // hard ellipse
                keep = 1 - SmoothStep(0.86, 0.92, r);
                break;
            case 2: {  // rounded rectangle
                // Distance beyond an inner box of half-size 0.55: along an axis the mask is white
                // up to 0.75 and black from 0.95.
                const double qx = std::max(std::abs(nx) - 0.55, 0.0), qy = std::max(std::abs(ny) - 0.55, 0.0);
                keep = 1 - SmoothStep(0.2, 0.4, std::hypot(qx, qy));
                break;
            }
            case 3:  // horizontal band
                keep = 1 - SmoothStep(0.35, 0.9, std::abs(ny));
                break;
            case 4: {  // circle, round on a 4:3 picture
                const double px = nx * w / double(h);
                keep = 1 - SmoothStep(0.75, 0.95, std::hypot(px, ny));
                break;
            }
            case 5:  // corners only
                keep = 1 - SmoothStep(1.0, 1.38, r);
                break;
            default:  // soft ellipse
                keep = 1 - SmoothStep(0.5, 1.1, r);
                break;
            }
            const int g = int(std::lround(std::clamp(keep, 0.0, 1.0) * 255));
            m.SetPixel(x, y, Color32(uint8_t(g), uint8_t(g), uint8_t(g)));
        }
    }
    return m;
}

// Plays a recorded step with the same names and units the recorder writes. On an empty picture it
// returns false, with a message if error is given.
bool ApplyVignetteOperation(TBitmap32& picture, const TOperationValues& values, bool, QString* error)
{
    TVignetteSettings s;
    s.SetMaskFormNum(values.Int("MaskFormNum"));
    s.SetTransp(values.Int("Transp"));
    s.SetDepth(values.Int("Depth"));
    s.SetBlur(values.Int("Blur"));
    s.SetBlurUse(values.Bool("BlurUse"));
    if (picture.Empty()) {
        if (error)
            *error = QStringLiteral("Нет изображения");
        return false;
    }
    const TBitmap32 mask = LoadVignetteMask(ProgramDir.isEmpty() ? DetectProgramDir() : ProgramDir, s.GetMaskFormNum());
    GenerateVignette(picture, s, mask);
    return true;
}
