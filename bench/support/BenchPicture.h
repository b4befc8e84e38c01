#pragma once

// What the image benchmarks share: one 24 MP test picture, and timing of a
// command-line tool on the same picture for comparison when it is installed.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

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

// ---- external tools -------------------------------------------------------

std::string FindTool(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

bool WritePpm(const TBitmap32& bmp, const std::string& file)
{
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", bmp.Width(), bmp.Height());
    std::string row(size_t(bmp.Width()) * 3, '\0');
    for (int y = 0; y < bmp.Height(); ++y) {
        const TColor32* s = bmp.ScanLine(y);
        for (int x = 0; x < bmp.Width(); ++x) {
            row[size_t(x) * 3] = char(RedComponent(s[x]));
            row[size_t(x) * 3 + 1] = char(GreenComponent(s[x]));
            row[size_t(x) * 3 + 2] = char(BlueComponent(s[x]));
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

struct Workspace {
    QTemporaryDir dir;
    std::string ppm;
    Workspace()
    {
        ppm = dir.path().toStdString() + "/picture.ppm";
        WritePpm(Picture(), ppm);
    }
    std::string File(const char* name) const { return dir.path().toStdString() + "/" + name; }
};

Workspace& Files()
{
    static Workspace w;
    return w;
}

// vips set to one thread, or empty (and said so) when it is not installed.
inline std::string OneThreadVips()
{
    const std::string vips = FindTool("vips");
    if (vips.empty()) {
        std::fprintf(stderr, "vips not found: comparison skipped\n");
        return {};
    }
    setenv("VIPS_CONCURRENCY", "1", 1);
    return vips;
}

// vips on one thread with the test picture in vips's own format: `in` is
// the quoted command and a blank ("'<vips>' "), `v` the picture's path.
// Empty (and said why) when vips is missing or cannot read the picture.
struct VipsPicture {
    std::string in;
    std::string v;
    explicit operator bool() const { return !in.empty(); }
    // vips's plain copy of the picture, the baseline of a comparison.
    std::string Copy() const { return in + "copy '" + v + "' '" + Files().File("o_copy.v") + "'"; }
};

inline VipsPicture PrepareVipsPicture()
{
    const std::string vips = OneThreadVips();
    if (vips.empty())
        return {};
    const Workspace& w = Files();
    VipsPicture p{"'" + vips + "' ", w.File("picture.v")};
    if (std::system((p.in + "copy '" + w.ppm + "' '" + p.v + "'").c_str()) != 0) {
        std::fprintf(stderr, "vips could not prepare the picture: comparison skipped\n");
        return {};
    }
    return p;
}

// Registers vips (one thread) copying and scaling the test picture, the
// comparison of the tone operations; says so when vips is missing.
inline void RegisterVipsLinear()
{
    const VipsPicture vips = PrepareVipsPicture();
    if (!vips)
        return;
    RegisterToolRuns("vips_linear", vips.Copy(),
                     vips.in + "linear '" + vips.v + "' '" + Files().File("o_linear.v") +
                         "' '1.1 1.2 0.9' '5 -3 10' --uchar",
                     3);
}

}  // namespace benchsupport
