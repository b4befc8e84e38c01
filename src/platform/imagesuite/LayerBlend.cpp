#include "platform/imagesuite/LayerBlend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/parallel/ParallelFor.h"

namespace {

uint8_t RoundToByte(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// Overlay and hard light share the formula; they differ in which channel
// picks the half: overlay the base, hard light the top.
uint8_t OverlayBy(uint8_t pick, uint8_t b, uint8_t c)
{
    if (pick < 128)
        return uint8_t((int(b) * c) / 128);
    return uint8_t(255 - ((255 - int(c)) * (255 - int(b))) / 128);
}

// Colour: the top's hue and saturation with the base's luminosity, the
// W3C compositing "color" mode: SetLum(c, Lum(b)) with
// Lum = 0.3 R + 0.59 G + 0.11 B and the result clipped towards its
// luminosity into 0..255.
TColor32 ColorMode(TColor32 b, TColor32 c)
{
    const double lb = 0.3 * RedComponent(b) + 0.59 * GreenComponent(b) + 0.11 * BlueComponent(b);
    const double lc = 0.3 * RedComponent(c) + 0.59 * GreenComponent(c) + 0.11 * BlueComponent(c);
    const double d = lb - lc;
    double r = RedComponent(c) + d, g = GreenComponent(c) + d, bl = BlueComponent(c) + d;
    const double l = lb;
    const double n = std::min({r, g, bl});
    const double x = std::max({r, g, bl});
    if (n < 0 && l - n > 1e-9) {
        r = l + (r - l) * l / (l - n);
        g = l + (g - l) * l / (l - n);
        bl = l + (bl - l) * l / (l - n);
    }
    if (x > 255 && x - l > 1e-9) {
        r = l + (r - l) * (255 - l) / (x - l);
        g = l + (g - l) * (255 - l) / (x - l);
        bl = l + (bl - l) * (255 - l) / (x - l);
    }
    return Color32(RoundToByte(r), RoundToByte(g), RoundToByte(bl), AlphaComponent(b));
}

// out[c * 256 + b]: the composited channel for one operation and transparency.
std::vector<uint8_t> CompositeTable(TIELayerOp op, uint8_t t)
{
    std::vector<uint8_t> table(256 * 256);
    for (int c = 0; c < 256; ++c)
        for (int b = 0; b < 256; ++b)
            table[size_t(c) * 256 + size_t(b)] = CompositeChannel(uint8_t(b), BlendChannel(op, uint8_t(b), uint8_t(c)), t);
    return table;
}

TColor32 CompositePixel(TColor32 b, TColor32 m, uint8_t t)
{
    return Color32(CompositeChannel(RedComponent(b), RedComponent(m), t),
                   CompositeChannel(GreenComponent(b), GreenComponent(m), t),
                   CompositeChannel(BlueComponent(b), BlueComponent(m), t), AlphaComponent(b));
}

}  // namespace

bool IsKnownLayerOp(int code)
{
    switch (code) {
    case ielNormal: case ielAdd: case ielSub: case ielAverage: case ielScreen:
    case ielOverlay: case ielHardLight: case ielSoftLight: case ielColor:
        return true;
    default:
        return false;
    }
}

uint8_t BlendChannel(TIELayerOp op, uint8_t b, uint8_t c)
{
    switch (op) {
    case ielAdd:  // min(255, b + c)
        return uint8_t(std::min(255, int(b) + c));
    case ielSub:  // |b - c|
        return uint8_t(std::abs(int(b) - int(c)));
    case ielAverage:  // (b + c) div 2
        return uint8_t((int(b) + c) / 2);
    case ielScreen:  // 255 - (255 - b)(255 - c) / 255, rounded
        return uint8_t(255 - ((255 - int(b)) * (255 - int(c)) + 127) / 255);
    case ielOverlay:
        return OverlayBy(b, b, c);
    case ielHardLight:
        return OverlayBy(c, b, c);
    case ielSoftLight: {
        // B, C in 0..1: C < 0.5 gives 2BC + B^2 (1 - 2C), else 2B (1 - C) + sqrt(B) (2C - 1).
        const double B = b / 255.0, C = c / 255.0;
        const double v = C < 0.5 ? 2 * B * C + B * B * (1 - 2 * C) : 2 * B * (1 - C) + std::sqrt(B) * (2 * C - 1);
        return RoundToByte(v * 255);
    }
    case ielMAX:
        return std::max(b, c);
    case ielMIN:
        return std::min(b, c);
    case ielColorEdge:
        return c == 255 ? uint8_t(255) : uint8_t(std::min(255, int(b) * 255 / (255 - int(c))));
    case ielNormal:
    case ielColor:
    default:
        return c;
    }
}

TColor32 BlendPixel(TIELayerOp op, TColor32 b, TColor32 c)
{
    if (op == ielColor)
        return ColorMode(b, c);
    return Color32(BlendChannel(op, RedComponent(b), RedComponent(c)),
                   BlendChannel(op, GreenComponent(b), GreenComponent(c)),
                   BlendChannel(op, BlueComponent(b), BlueComponent(c)), AlphaComponent(b));
}

void BlendLayer32(TBitmap32& base, const TBitmap32& top, TIELayerOp op, uint8_t transparency)
{
    const int w = std::min(base.Width(), top.Width());
    const int h = std::min(base.Height(), top.Height());
    if (w <= 0 || h <= 0 || transparency == 0)
        return;
    // The pointers are taken before the bands start: a shared picture gets
    // its own memory once, on this thread.
    TColor32* const baseBits = base.BitsKeepingAlpha();
    const TColor32* const topBits = top.ConstBits();
    const size_t baseStride = size_t(base.Width()), topStride = size_t(top.Width());
    if (op == ielColor) {
        qv::ParallelFor(h, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                TColor32* d = baseBits + size_t(y) * baseStride;
                const TColor32* s = topBits + size_t(y) * topStride;
                for (int x = 0; x < w; ++x)
                    d[x] = CompositePixel(d[x], ColorMode(d[x], s[x]), transparency);
            }
        });
        return;
    }
    const std::vector<uint8_t> table = CompositeTable(op, transparency);
    const uint8_t* tab = table.data();
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* d = baseBits + size_t(y) * baseStride;
            const TColor32* s = topBits + size_t(y) * topStride;
            for (int x = 0; x < w; ++x) {
                const TColor32 b = d[x], c = s[x];
                d[x] = (b & 0xFF000000u) | (TColor32(tab[((c >> 8) & 0xFF00u) | ((b >> 16) & 0xFFu)]) << 16) |
                       (TColor32(tab[(c & 0xFF00u) | ((b >> 8) & 0xFFu)]) << 8) |
                       TColor32(tab[((c & 0xFFu) << 8) | (b & 0xFFu)]);
            }
        }
    });
}

void BlendSolid32(TBitmap32& base, TColor32 colour, TIELayerOp op, uint8_t transparency)
{
    if (base.Empty() || transparency == 0)
        return;
    const int w = base.Width();
    TColor32* const bits = base.BitsKeepingAlpha();  // before the bands: see BlendLayer32
    if (op == ielColor) {
        qv::ParallelFor(base.Height(), [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                TColor32* d = bits + size_t(y) * size_t(w);
                for (int x = 0; x < w; ++x)
                    d[x] = CompositePixel(d[x], ColorMode(d[x], colour), transparency);
            }
        });
        return;
    }
    // The top is one colour: one table of 256 entries per channel.
    std::array<TColor32, 256> red{}, green{}, blue{};
    for (int b = 0; b < 256; ++b) {
        red[size_t(b)] = TColor32(CompositeChannel(uint8_t(b), BlendChannel(op, uint8_t(b), RedComponent(colour)), transparency)) << 16;
        green[size_t(b)] = TColor32(CompositeChannel(uint8_t(b), BlendChannel(op, uint8_t(b), GreenComponent(colour)), transparency)) << 8;
        blue[size_t(b)] = CompositeChannel(uint8_t(b), BlendChannel(op, uint8_t(b), BlueComponent(colour)), transparency);
    }
    qv::ParallelFor(base.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* d = bits + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                const TColor32 b = d[x];
                d[x] = (b & 0xFF000000u) | red[(b >> 16) & 0xFFu] | green[(b >> 8) & 0xFFu] | blue[b & 0xFFu];
            }
        }
    });
}
