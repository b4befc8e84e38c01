/*
 * Keeps a 256-step colour ramp as byte triples and paints it stretched over a bitmap's width or
 * height. The ramp comes from a channel number or from three caller tables, whichever was set
 * last, and drawing only reads it.
 */
#include "corrections/levels/GimpColorBar.h"

#include <cmath>

#include "platform/gr32/TBitmap32.h"

TGimpColorBar32::TGimpColorBar32() { set_channel(0); }

void TGimpColorBar32::set_channel(int channel)
{
    f_Channel = channel;
    double r = 1, g = 1, b = 1;
    switch (channel) {
    case 1: g = b = 0; break;
    case 2: r = b = 0; break;
    case 3: r = g = 0; break;
    default: break;
    }
    for (int i = 0; i < 256; ++i) {
        f_buf[size_t(i * 3)] = uint8_t(std::nearbyint(i * b));
        f_buf[size_t(i * 3 + 1)] = uint8_t(std::nearbyint(i * g));
        f_buf[size_t(i * 3 + 2)] = uint8_t(std::nearbyint(i * r));
    }
}

// Each table must hold 256 bytes; they are copied, and f_Channel keeps its earlier number.
void TGimpColorBar32::gimp_color_bar_set_buffers(const uint8_t* red, const uint8_t* green, const uint8_t* blue)
{
    for (int i = 0; i < 256; ++i) {
        f_buf[size_t(i * 3)] = blue[i];
        f_buf[size_t(i * 3 + 1)] = green[i];
        f_buf[size_t(i * 3 + 2)] = red[i];
    }
}

void TGimpColorBar32::gimp_color_bar_expose(TBitmap32& dest)
{
    const int W = dest.Width(), H = dest.Height();
    if (W <= 0 || H <= 0)
        return;
    auto entry = [this](int i) {
        return (TColor32(f_buf[size_t(i * 3 + 2)]) << 16) | (TColor32(f_buf[size_t(i * 3 + 1)]) << 8) |
               TColor32(f_buf[size_t(i * 3)]);
    };
    if (prty_orientation == 0) {
        // Rounds down: a height of 15 renews rows 0 to 6.
        const int rows = prty_Half_Process ? H / 2 : H;
        for (int y = 0; y < rows; ++y) {
            TColor32* p = dest.ScanLine(y);
            for (int x = 0; x < W; ++x)
                p[x] = (p[x] & 0xFF000000u) | entry(int(int64_t(x) * 256 / W));
        }
        // Belongs to this object, not to dest, and stays set until a caller clears it.
        prty_Half_Process = true;
    } else {
        for (int y = 0; y < H; ++y) {
            // With H = 128, row 0 takes entry 255 and row 127 takes entry 1.
            const TColor32 c = entry(255 - int(int64_t(y) * 256 / H));
            TColor32* p = dest.ScanLine(y);
            for (int x = 0; x < W; ++x)
                p[x] = (p[x] & 0xFF000000u) | c;
        }
    }
}
