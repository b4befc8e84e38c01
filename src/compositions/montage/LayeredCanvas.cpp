/*
 * Holds the montage's list of layers and flattens it into one bitmap. A merge starts from the
 * background and hands the visible upper layers, in list order, to ComboRender, which scales and
 * turns the picture; BlendLayerAt then clips it and combines it with the base. A pixel goes
 * through two integer stages: a blend value per channel, then CombinePixel's alpha compositing.
 * The parallel bands write separate rows, so they need no lock.
 */
#include "compositions/montage/LayeredCanvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "compositions/montage/LayerGeometry.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/LayerBlend.h"
#include "platform/parallel/ParallelFor.h"

int TLayeredCanvas::LayersAdd()
{
    Layers.emplace_back();
    CurrentLayer = int(Layers.size()) - 1;
    return CurrentLayer;
}

void TLayeredCanvas::LayersRemove(int idx)
{
    if (idx < 0 || idx >= LayersCount())
        return;
    Layers.erase(Layers.begin() + idx);
    // Removing a layer at or below the current one moves the index down by one: with current 2,
    // removing 1 gives 1, still the same picture. Index 0 stays 0, and an emptied list also gives
    // 0.
    CurrentLayer = std::clamp(CurrentLayer >= idx && CurrentLayer > 0 ? CurrentLayer - 1 : CurrentLayer, 0,
                              std::max(0, LayersCount() - 1));
}

void TLayeredCanvas::LayersClear()
{
    Layers.clear();
    CurrentLayer = 0;
}

void TLayeredCanvas::LayersMove(int from, int to)
{
    if (from < 0 || to < 0 || from >= LayersCount() || to >= LayersCount() || from == to)
        return;
    std::swap(Layers[size_t(from)], Layers[size_t(to)]);
}

TBitmap32 TLayeredCanvas::MergeWithAlpha() const
{
    if (Layers.empty())
        return {};
    TBitmap32 out = Layers.front().Bitmap;  // shared until the first layer writes
    // Starts at 1 because the background is the canvas itself: its own Visible, Transparency and
    // position play no part here.
    for (size_t i = 1; i < Layers.size(); ++i)
        if (Layers[i].Visible)
            ComboRender(out, Layers[i]);
    return out;
}

void TLayeredCanvas::LayersMergeAll()
{
    if (Layers.empty())
        return;
    // Merged before the list is cut, since the merge reads the layers that resize destroys. Hidden
    // layers are lost without being painted.
    TBitmap32 merged = MergeWithAlpha();
    Layers.resize(1);
    Layers.front().Bitmap = std::move(merged);
    CurrentLayer = 0;
}

namespace {

// For an opaque base pixel: b + (m - b) a / 255, rounded.
inline uint8_t OverOpaque(uint32_t b, uint32_t m, uint32_t a) { return uint8_t((b * (255 - a) + m * a + 127) / 255); }

// The general "over" with a blend for a base that is not opaque (see the
// header); den = ao * 255 (in 255ths squared), never 0 here.
inline uint8_t OverGeneral(uint32_t b, uint32_t c, uint32_t m, uint32_t as, uint32_t ab, uint32_t den)
{
    // The three weights add up to den, so this is a weighted average. For as = ab = 128 they are
    // 16256, 16384 and 16256, together 48896. The sum is at most 255 * 65025, well within 32 bits.
    const uint32_t num = as * (255 - ab) * c + as * ab * m + (255 - as) * ab * b;
    return uint8_t(std::min<uint32_t>(255, (num + den / 2) / den));
}

inline TColor32 CombinePixel(TColor32 b, TColor32 c, TColor32 m, uint32_t opacity)
{
    const uint32_t as = (uint32_t(AlphaComponent(c)) * opacity + 127) / 255;
    const uint32_t ab = AlphaComponent(b);
    // With ab = 255 the weight of c is 0 and den is 65025, so the general formula reduces to this
    // cheaper one and the alpha stays 255.
    if (ab == 255)
        return 0xFF000000u | (TColor32(OverOpaque(RedComponent(b), RedComponent(m), as)) << 16) |
               (TColor32(OverOpaque(GreenComponent(b), GreenComponent(m), as)) << 8) |
               TColor32(OverOpaque(BlueComponent(b), BlueComponent(m), as));
    const uint32_t den = as * 255 + ab * (255 - as);
    if (den == 0)
        return b;
    const uint32_t ao = (den + 127) / 255;
    return (TColor32(ao) << 24) |
           (TColor32(OverGeneral(RedComponent(b), RedComponent(c), RedComponent(m), as, ab, den)) << 16) |
           (TColor32(OverGeneral(GreenComponent(b), GreenComponent(c), GreenComponent(m), as, ab, den)) << 8) |
           TColor32(OverGeneral(BlueComponent(b), BlueComponent(c), BlueComponent(m), as, ab, den));
}

}  // namespace

void BlendLayerAt(TBitmap32& base, const TBitmap32& top, int left, int topY, int op, int opacity)
{
    opacity = std::clamp(opacity, 0, 255);
    if (!IsKnownLayerOp(op))
        op = ielNormal;
    // The common rectangle in base pixels. With left = -30, a top 100 wide and a base 80 wide,
    // columns 0 to 69 are drawn and reading starts at column 30 of top (x0 - left).
    const int x0 = std::max(0, left), y0 = std::max(0, topY);
    const int x1 = std::min(base.Width(), left + top.Width()), y1 = std::min(base.Height(), topY + top.Height());
    if (x1 <= x0 || y1 <= y0 || opacity == 0)
        return;
    // Pointers before the bands: a shared background gets its own memory once.
    TColor32* const baseBits = base.Bits();
    const TColor32* const topBits = top.ConstBits();
    const size_t bs = size_t(base.Width()), ts = size_t(top.Width());
    const uint32_t opa = uint32_t(opacity);
    const int w = x1 - x0;
    const TIELayerOp lop = TIELayerOp(op);
    // Colour needs the three channels together for its luminosity, so it cannot use the
    // per-channel table below.
    if (lop == ielColor) {
        qv::ParallelFor(y1 - y0, [&](int r0, int r1) {
            for (int r = r0; r < r1; ++r) {
                TColor32* d = baseBits + size_t(y0 + r) * bs + size_t(x0);
                const TColor32* s = topBits + size_t(y0 + r - topY) * ts + size_t(x0 - left);
                for (int x = 0; x < w; ++x)
                    d[x] = CombinePixel(d[x], s[x], BlendPixel(ielColor, d[x] | 0xFF000000u, s[x]), opa);
            }
        });
        return;
    }
    if (lop == ielNormal) {
        qv::ParallelFor(y1 - y0, [&](int r0, int r1) {
            for (int r = r0; r < r1; ++r) {
                TColor32* __restrict d = baseBits + size_t(y0 + r) * bs + size_t(x0);
                const TColor32* __restrict s = topBits + size_t(y0 + r - topY) * ts + size_t(x0 - left);
                for (int x = 0; x < w; ++x)
                    d[x] = CombinePixel(d[x], s[x], s[x], opa);
            }
        });
        return;
    }
    // The blend of one channel through a table of every pair: m = tab[c * 256 + b].
    std::vector<uint8_t> table(256 * 256);
    for (int c = 0; c < 256; ++c)
        for (int b = 0; b < 256; ++b)
            table[size_t(c) * 256 + size_t(b)] = BlendChannel(lop, uint8_t(b), uint8_t(c));
    const uint8_t* tab = table.data();
    qv::ParallelFor(y1 - y0, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            TColor32* __restrict d = baseBits + size_t(y0 + r) * bs + size_t(x0);
            const TColor32* __restrict s = topBits + size_t(y0 + r - topY) * ts + size_t(x0 - left);
            for (int x = 0; x < w; ++x) {
                const TColor32 b = d[x], c = s[x];
                // The masks place the layer's channel in the high byte of the index and the base's
                // in the low one: red 0x80 over red 0x40 reads tab[0x8040].
                const TColor32 m = (TColor32(tab[((c >> 8) & 0xFF00u) | ((b >> 16) & 0xFFu)]) << 16) |
                                   (TColor32(tab[(c & 0xFF00u) | ((b >> 8) & 0xFFu)]) << 8) |
                                   TColor32(tab[((c & 0xFFu) << 8) | (b & 0xFFu)]);
                d[x] = CombinePixel(b, c, m, opa);
            }
        }
    });
}

void ComboRender(TBitmap32& base, const TMontageLayer& layer)
{
    if (layer.Bitmap.Empty() || base.Empty())
        return;
    // 0 or less means the pixel size, while a positive size that rounds to 0, such as 0.4, draws
    // nothing.
    const int w = layer.Width > 0 ? int(std::lround(layer.Width)) : layer.Bitmap.Width();
    const int h = layer.Height > 0 ? int(std::lround(layer.Height)) : layer.Bitmap.Height();
    if (w <= 0 || h <= 0)
        return;
    TBitmap32 shown = layer.Bitmap;  // shared when no scaling or turn is needed
    if (w != shown.Width() || h != shown.Height())
        ResizeBitmap32Alpha(layer.Bitmap, shown, w, h, TLinearResampler());
    int left = int(std::lround(layer.PosX)), top = int(std::lround(layer.PosY));
    if (std::fmod(layer.Rotate, 360.0) != 0) {
        TBitmap32 turned = RotateBitmapAA(shown, layer.Rotate);
        // Turning can enlarge the bitmap, so the corner moves back by half the growth to keep the
        // centre: 100 wide turned to 141 shifts left by 20.
        left += (w - turned.Width()) / 2;
        top += (h - turned.Height()) / 2;
        shown = std::move(turned);
    }
    BlendLayerAt(base, shown, left, top, layer.Operation, layer.Transparency);
}
