#pragma once

// What the image benchmarks share: the 24 MP test pictures and a temporary
// folder for the files a benchmark writes.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <string>

#include "bench/support/BenchTiming.h"
#include "bench/support/Compare.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/TIEBitmap.h"

namespace benchsupport {

// A photo-like 24 MP picture for the file benchmarks: smooth gradients with
// fine texture, the same every run.
inline TIEBitmap PhotoLikePicture()
{
    TIEBitmap ie(6000, 4000);
    uint32_t seed = 12345;
    for (int y = 0; y < ie.Height(); ++y) {
        uint8_t* p = ie.ScanLine(y);
        for (int x = 0; x < ie.Width(); ++x, p += 3) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28) - 8;
            p[0] = uint8_t(std::clamp(x / 24 + n, 0, 255));
            p[1] = uint8_t(std::clamp(y / 16 + n, 0, 255));
            p[2] = uint8_t(std::clamp(((x + y) / 40) + n, 0, 255));
        }
    }
    return ie;
}

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

const TBitmap32& Picture()
{
    static const TBitmap32 picture = [] {
        TBitmap32 bmp(kWidth, kHeight);
        uint32_t s = 12345;
        for (int y = 0; y < kHeight; ++y) {
            TColor32* row = bmp.ScanLine(y);
            for (int x = 0; x < kWidth; ++x) {
                s = s * 1664525u + 1013904223u;
                const int grain = int(s >> 28) - 8;
                auto ch = [grain](int v) { return uint8_t(std::clamp(v + grain, 0, 255)); };
                row[x] = Color32(ch(x * 255 / kWidth), ch(y * 255 / kHeight), ch(((x / 7) ^ (y / 5)) & 0xFF));
            }
        }
        return bmp;
    }();
    return picture;
}

// The same picture as the editor's document holds it: every point of the
// history is made opaque, so the picture a command gets is known opaque.
inline const TBitmap32& DocumentPicture()
{
    static const TBitmap32 picture = [] {
        TBitmap32 bmp = Picture();
        MakeOpaque(bmp);  // only reads: every alpha is 255 already
        return bmp;
    }();
    return picture;
}

// A temporary folder for the files a benchmark writes (removed at the end).
struct Workspace {
    QTemporaryDir dir;
    std::string File(const char* name) const { return dir.path().toStdString() + "/" + name; }
};

inline Workspace& Files()
{
    static Workspace w;
    return w;
}

}  // namespace benchsupport
