/*
 * Lays the picture from before an effect back over the processed one, through a mask image, as a
 * centre rectangle or at one constant weight. ApplyAreaOrTransparency picks a single step, and an
 * area keeps the transparency from running. The loops index both pixel buffers with the same
 * offsets, so the entry points compare the sizes first. Rows are shared out in bands by
 * ParallelFor, and each band writes its own rows only.
 */
#include "effects/catalogue/EffectArea.h"

#include <QFileInfo>

#include <algorithm>
#include <vector>

#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"

namespace {

QString FileNotOpenText()
{
    const QString t = LangText(QStringLiteral("MSG_FILE_NOT_OPEN"));
    return t.isEmpty() ? QStringLiteral("Невозможно открыть файл.") : t;
}

// (b a + e (255 - a)) / 255 rounded, for the four bytes of a pixel at once:
// red with blue and alpha with green share a 32-bit word in 16-bit lanes
// (255 x 255 fits a lane), and round(x / 255) = (t + (t >> 8)) >> 8 with
// t = x + 128.
inline TColor32 Lerp255(TColor32 b, TColor32 e, uint32_t a)
{
    // Example for one channel: b = 200, e = 100, a = 64 gives 12800 + 19100 + 128 = 32028, then
    // (32028 + 125) >> 8 = 125. The largest lane value is 65025 + 128 + 254 = 65407, so nothing
    // carries into the neighbouring lane. This holds only while a is at most 255.
    const uint32_t na = 255u - a;
    uint32_t rb = (b & 0x00FF00FFu) * a + (e & 0x00FF00FFu) * na + 0x00800080u;
    uint32_t ag = ((b >> 8) & 0x00FF00FFu) * a + ((e >> 8) & 0x00FF00FFu) * na + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    ag = ((ag + ((ag >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    return rb | (ag << 8);
}

// Nearest source index of each destination index (the pixel whose area
// holds the destination pixel's centre).
std::vector<int> NearestMap(int from, int to)
{
    std::vector<int> map(size_t(std::max(to, 0)));
    // Enlarging 2 pixels to 4 gives the indices 0, 0, 1, 1. The product is formed in 64 bits, and
    // the cap keeps the last index inside the source.
    for (int i = 0; i < to; ++i)
        map[size_t(i)] = std::min(from - 1, int((int64_t(2 * i + 1) * from) / (2 * int64_t(to))));
    return map;
}

// Null means that the area has no mask file; EffectAreaMaskPath turns that into an empty path.
const char* MaskName(int area)
{
    switch (area) {
    case eaTop: return "Down.jpg";
    case eaBottom: return "Up.jpg";
    case eaCentre: return "Edges.jpg";
    case eaOval: return "VinMax.jpg";
    default: return nullptr;
    }
}

void MergeThroughMask(TBitmap32& picture, const TBitmap32& base, const TBitmap32& mask)
{
    const int W = picture.Width(), H = picture.Height();
    const std::vector<int> cols = NearestMap(mask.Width(), W), rows = NearestMap(mask.Height(), H);
    // Bits() is called once here, before the bands start, so that the picture gets its own pixels
    // on the calling thread and not inside a worker.
    TColor32* const out = picture.Bits();
    const TColor32* const in = base.ConstBits();
    qv::ParallelFor(H, [&](int y0, int y1) {
        // Each band has its own weight row. Collecting the mask values first leaves the blend loop
        // with plain consecutive reads.
        std::vector<uint32_t> weight(static_cast<size_t>(W), 0u);
        for (int y = y0; y < y1; ++y) {
            const TColor32* m = mask.ScanLine(rows[size_t(y)]);
            for (int x = 0; x < W; ++x)
                weight[size_t(x)] = RedComponent(m[cols[size_t(x)]]);
            TColor32* __restrict d = out + size_t(y) * size_t(W);
            const TColor32* __restrict s = in + size_t(y) * size_t(W);
            const uint32_t* __restrict a = weight.data();
            for (int x = 0; x < W; ++x)
                d[x] = Lerp255(s[x], d[x], a[x]);
        }
    });
}

// The effect survives only in the frame, because the base is copied over the centre. The outline
// is a larger white rectangle drawn first, of which the copy leaves a ring o pixels wide. Width
// 1000 gives d = 70 and o = 4 (3.5 rounded to even), so the white starts at 66 and the base at 70.
// Filling after the copy would wipe out the centre.
void MergeBorders(TBitmap32& picture, const TBitmap32& base, bool outlined)
{
    const int W = picture.Width(), H = picture.Height();
    const int d = EffectBorderInset(W);
    if (outlined) {
        const int o = EffectBorderLine(d);
        if (o > 0)
            picture.FillRect(d - o, d - o, W - d + o, H - d + o, 0xFFFFFFFFu);
    }
    const int x0 = d, x1 = W - d, y0 = d, y1 = H - d;
    // The inset comes from the width alone, so a low picture may have no centre: 1000 x 100 gives
    // rows 70 to 30, and no base is copied.
    if (x1 <= x0 || y1 <= y0)
        return;
    TColor32* const out = picture.Bits();
    const TColor32* const in = base.ConstBits();
    qv::ParallelFor(y1 - y0, [&](int a, int b) {
        for (int y = y0 + a; y < y0 + b; ++y)
            std::copy(in + size_t(y) * W + x0, in + size_t(y) * W + x1, out + size_t(y) * W + x0);
    });
}

}  // namespace

QString EffectAreaMaskPath(const QString& programDir, int area)
{
    const char* name = MaskName(area);
    if (!name)
        return {};
    // The folder the program found at start-up, where it has been set.
    QString dir = !programDir.isEmpty() ? programDir : !ProgramDir.isEmpty() ? ProgramDir : DetectProgramDir();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QStringLiteral("Area/") + QLatin1String(name);
}

namespace {
// n / m (n >= 0, m > 0) to the nearest integer, halves to even, exactly:
// 0.07 x 150 must give 10, which the nearest double to 10.5 would not.
int DivideHalfEven(int64_t n, int64_t m)
{
    // Working on the remainder avoids fractions: width 50 gives 350 / 100, q = 3 and r = 50, a tie
    // with q odd, so the result is 4.
    const int64_t q = n / m, r = n % m;
    if (2 * r > m || (2 * r == m && (q & 1)))
        return int(q + 1);
    return int(q);
}
}  // namespace

int EffectBorderInset(int width) { return width <= 0 ? 0 : DivideHalfEven(int64_t(width) * 7, 100); }
int EffectBorderLine(int inset) { return inset <= 0 ? 0 : DivideHalfEven(int64_t(inset) * 5, 100); }

TEffectResult ApplyEffectArea(TBitmap32& picture, const TBitmap32& base, int area, const QString& programDir)
{
    if (area <= eaWhole || area >= kEffectAreaCount || picture.Empty())
        return {};
    // A different size counts as success, not as an error, and the picture keeps the full effect.
    if (base.Width() != picture.Width() || base.Height() != picture.Height())
        return {};
    if (area == eaBorders || area == eaOutlinedBorders) {
        MergeBorders(picture, base, area == eaOutlinedBorders);
        return {};
    }
    const QString path = EffectAreaMaskPath(programDir, area);
    TBitmap32 mask;
    QString error;
    // The mask is loaded completely before the picture is touched, so a failure here needs no
    // undoing.
    if (!QFileInfo(path).isFile() || !LoadImageFile32(path, mask, nullptr, &error, TImageLoadOptions{}) ||
        mask.Empty())
        return TEffectResult::Failed(FileNotOpenText() + QStringLiteral("\n") + path);
    MergeThroughMask(picture, base, mask);
    return {};
}

void ApplyEffectTransparency(TBitmap32& picture, const TBitmap32& base, int level)
{
    if (level <= 0 || picture.Empty() || base.Width() != picture.Width() || base.Height() != picture.Height())
        return;
    // Without the cap, 255 - a in Lerp255 would wrap around for a level above 255.
    const uint32_t a = uint32_t(std::min(level, 255));
    const size_t W = size_t(picture.Width());
    TColor32* const out = picture.Bits();
    const TColor32* const in = base.ConstBits();
    qv::ParallelFor(picture.Height(), [&](int y0, int y1) {
        TColor32* __restrict d = out + size_t(y0) * W;
        const TColor32* __restrict s = in + size_t(y0) * W;
        // Rows follow each other without gaps, so a whole band is blended as one run of pixels.
        const size_t n = size_t(y1 - y0) * W;
        for (size_t i = 0; i < n; ++i)
            d[i] = Lerp255(s[i], d[i], a);
    });
}

TEffectResult ApplyAreaOrTransparency(TBitmap32& picture, const TBitmap32& base, int area, bool opas, int level,
                                      const QString& programDir)
{
    if (base.Width() != picture.Width() || base.Height() != picture.Height())
        return {};
    if (area != eaWhole)
        return ApplyEffectArea(picture, base, area, programDir);
    if (opas && level > 0)
        ApplyEffectTransparency(picture, base, level);
    return {};
}
