/*
 * Builds two 256-entry offset tables from the sine and cosine of the map byte, then recolours each
 * destination pixel from the displaced source position. Out-of-range reads leave the destination
 * pixel as it was. Only the in-place case depends on visiting order.
 */
#include "effects/filters/DisplaceMap.h"

#include <algorithm>
#include <cmath>

#include "platform/parallel/ParallelFor.h"

void DisplaceByMap(const TBitmap32& Src, const TBitmap32& Map, TBitmap32& Dst, double Amplitude, double Period)
{
    if (Period < 10)
        Period = 10;
    if (Amplitude < 5)
        Amplitude = 5;
    // The angle is v / Period in radians. With Amplitude 5 and Period 10, v = 0 gives (0, 5) and v
    // = 16 gives (-5, 0).
    int dx[256], dy[256];
    for (int v = 0; v < 256; ++v) {
        dx[v] = int(std::nearbyint(-Amplitude * std::sin(v / Period)));
        dy[v] = int(std::nearbyint(Amplitude * std::cos(v / Period)));
    }

    const int sw = Src.Width();
    const int sh = Src.Height();
    const int w = std::min({sw, Map.Width(), Dst.Width()});
    const int h = std::min({sh, Map.Height(), Dst.Height()});
    if (w <= 0 || h <= 0)
        return;
    // When Src is Dst the reads below see the writes already made, so that
    // case keeps one thread; otherwise rows are independent.
    const bool inPlace = &Src == &Dst;
    TColor32* dstBits = Dst.Bits();  // made unique before the threads start
    // Fetched after Dst.Bits(), so that an in-place run reads the memory it writes.
    const TColor32* src = Src.ConstBits();
    const size_t dw = size_t(Dst.Width());
    auto rows = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* map = Map.ScanLine(y);
            TColor32* out = dstBits + size_t(y) * dw;
            for (int x = 0; x < w; ++x) {
                const int v = int(map[x] & 0xFF);
                const int sx = x + dx[v];
                const int sy = y + dy[v];
                // A negative coordinate becomes a huge unsigned value, so one comparison tests
                // both ends.
                if (unsigned(sx) < unsigned(sw) && unsigned(sy) < unsigned(sh))
                    out[x] = (out[x] & 0xFF000000u) | (src[size_t(sy) * size_t(sw) + size_t(sx)] & 0x00FFFFFFu);
            }
        }
    };
    if (inPlace)
        rows(0, h);
    else
        qv::ParallelFor(h, rows);
}
