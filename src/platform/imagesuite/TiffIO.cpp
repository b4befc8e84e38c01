#include "platform/imagesuite/ImageIOInternal.h"
#include "platform/fs/WriteCancel.h"

#include <QScopeGuard>

#include <atomic>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include <tiffio.h>

namespace imageio {
namespace {

// A TIFF stream over memory, for reading a file's bytes or building one.
struct TiffMemory {
    QByteArray bytes;
    qint64 pos = 0;
    bool writable = false;
    char message[256] = {};
    // Every read of the picture's data comes through MemRead: a load called
    // off finds no more bytes, and libtiff fails whatever road it was on.
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled = false;
};

// The IPTC records (resource 0x0404) of a block of image resources, as
// other programs put it into a TIFF's Photoshop tag (34377): "8BIM", the
// resource's number, its name (a Pascal string padded to an even length),
// the size of its data and the data, padded to an even length. Empty when
// the block holds none or ends where a resource says it goes on.
QByteArray IptcOfImageResources(const uint8_t* p, uint32_t size)
{
    const auto be32 = [p](uint32_t at) {
        return uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3];
    };
    uint32_t at = 0;
    while (size - at >= 12 && std::memcmp(p + at, "8BIM", 4) == 0) {
        const uint32_t id = uint32_t(p[at + 4]) << 8 | p[at + 5];
        const uint32_t nameBytes = (1u + p[at + 6] + 1u) & ~1u;  // the length byte, the name, padding
        at += 6;
        if (size - at < nameBytes + 4)
            break;
        at += nameBytes;
        const uint32_t dataSize = be32(at);
        at += 4;
        if (dataSize > size - at)
            break;
        if (id == 0x0404)
            return QByteArray(reinterpret_cast<const char*>(p + at), qsizetype(dataSize));
        at += dataSize;
        if (dataSize % 2 && at < size)
            ++at;
    }
    return {};
}

// True when a block of IPTC records (IIM) reads to its end: each record a
// 0x1C marker, its record and dataset numbers and its length (an extended
// length: 0x8000 and the number of bytes that hold it), all within the
// block; zero bytes may pad the end. A writer that counted the records'
// length in 4-byte units left only their first quarter in the IPTC tag.
bool IsWholeIim(const QByteArray& block)
{
    const auto* p = reinterpret_cast<const uint8_t*>(block.constData());
    const size_t n = size_t(block.size());
    size_t at = 0;
    bool any = false;
    while (at < n && p[at] == 0x1C) {
        if (n - at < 5)
            return false;
        size_t length = size_t(p[at + 3]) << 8 | p[at + 4];
        at += 5;
        if (length & 0x8000) {
            const size_t bytes = length & 0x7FFF;
            if (bytes == 0 || bytes > 4 || n - at < bytes)
                return false;
            length = 0;
            for (size_t k = 0; k < bytes; ++k)
                length = length << 8 | p[at++];
        }
        if (length > n - at)
            return false;
        at += length;
        any = true;
    }
    for (; at < n; ++at)
        if (p[at] != 0)
            return false;
    return any;
}

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n)
{
    auto* m = static_cast<TiffMemory*>(h);
    if (m->cancel && m->cancel->load(std::memory_order_relaxed)) {
        m->cancelled = true;
        return -1;
    }
    if (n < 0 || m->pos < 0 || m->pos >= m->bytes.size())
        return 0;
    const tmsize_t avail = tmsize_t(m->bytes.size() - m->pos);
    const tmsize_t k = std::min(n, avail);
    std::memcpy(buf, m->bytes.constData() + m->pos, size_t(k));
    m->pos += k;
    return k;
}

tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t n)
{
    auto* m = static_cast<TiffMemory*>(h);
    if (!m->writable || n < 0)
        return 0;
    const qint64 end = m->pos + n;
    if (end > m->bytes.size())
        m->bytes.resize(qsizetype(end));
    std::memcpy(m->bytes.data() + m->pos, buf, size_t(n));
    m->pos = end;
    return n;
}

toff_t MemSeek(thandle_t h, toff_t off, int whence)
{
    auto* m = static_cast<TiffMemory*>(h);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = m->pos;
    else if (whence == SEEK_END)
        base = m->bytes.size();
    const qint64 target = base + qint64(off);
    if (target < 0 || target > (qint64(1) << 40))
        return toff_t(-1);
    m->pos = target;
    return toff_t(target);
}

int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return toff_t(static_cast<TiffMemory*>(h)->bytes.size()); }
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

int TiffErrorHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto* m = static_cast<TiffMemory*>(user);
    if (m->message[0] == 0) {
        char text[200];
        std::vsnprintf(text, sizeof text, fmt, ap);
        std::snprintf(m->message, sizeof m->message, "%s: %s", module ? module : "", text);
    }
    return 1;
}

int TiffWarningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

TiffPtr OpenMemory(TiffMemory& mem, const char* mode)
{
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffErrorHandler, &mem);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffWarningHandler, &mem);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(1) << 31);
    TIFF* t = TIFFClientOpenExt("memory", mode, &mem, MemRead, MemWrite, MemSeek, MemClose, MemSize,
                                MemMap, MemUnmap, opts);
    TIFFOpenOptionsFree(opts);
    return TiffPtr(t);
}

QString TiffFailure(const TiffMemory& mem)
{
    // A read called off fails inside the library too: no damage to log.
    if (mem.cancelled)
        return LoadCancelledMessage();
    return LibraryFailure(QStringLiteral("Файл TIFF повреждён."), mem.message);
}

void Unpremultiply(uint8_t* rgb, uint8_t a)
{
    if (a == 0 || a == 255)
        return;
    for (int c = 0; c < 3; ++c)
        rgb[c] = uint8_t(std::min(255, (rgb[c] * 255 + a / 2) / a));
}

// Plain 8-bit strips of grey or RGB, with or without an extra alpha sample:
// read as stored, so the file's bytes come through unchanged; colour stored
// multiplied by its alpha (associated alpha) is divided by it once.
bool ReadPlain(TIFF* tif, int w, int h, int spp, bool rgb, bool alpha, bool associated, TIEBitmap& out)
{
    const tmsize_t lineSize = TIFFScanlineSize(tif);
    if (lineSize < tmsize_t(w) * spp)
        return false;
    std::vector<uint8_t> line(static_cast<size_t>(lineSize));
    out.AllocateUninitialized(w, h);
    uint8_t* alphaBase = alpha ? out.AlphaChannel() : nullptr;
    for (int y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif, line.data(), uint32_t(y), 0) < 0)
            return false;
        const uint8_t* s = line.data();
        uint8_t* d = out.ScanLine(y);
        uint8_t* a = alphaBase ? alphaBase + size_t(y) * w : nullptr;
        for (int x = 0; x < w; ++x, s += spp, d += 3) {
            if (rgb) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            } else {
                d[0] = d[1] = d[2] = s[0];
            }
            if (a) {
                a[x] = s[rgb ? 3 : 1];
                if (associated)
                    Unpremultiply(d, a[x]);
            }
        }
    }
    return true;
}

// One sample as 8 bits: 16-bit integers scaled, floats taken as 0..1 and
// clamped (NaN is black).
template <typename T>
uint8_t To8(T v)
{
    if constexpr (std::is_floating_point_v<T>) {
        if (!(v > 0))
            return 0;
        if (v >= 1)
            return 255;
        return uint8_t(double(v) * 255.0 + 0.5);
    } else if constexpr (sizeof(T) == 1) {
        return v;
    } else {
        return uint8_t((uint32_t(v) * 255u + 32767u) / 65535u);
    }
}

// The largest tile read: a tile is decoded whole, so a tile declaring
// hundreds of megabytes over a few bytes would cost all of them.
constexpr tmsize_t kMaxTileBytes = tmsize_t(64) << 20;

// Hands every run of pixels of every plane to `run` (plane, row, first
// column, pixel count, their bytes), the same whether the picture is stored
// in strips or in tiles. Strips come a whole line at a time, and separate
// planes one whole plane after another (compressed planar strips cannot be
// read line by line across the planes): only a line is held whatever size a
// strip declares over however few bytes. Tiles come a tile's row at a time,
// only one tile held. Samples are whole bytes (8 bits or more).
template <typename Run>
bool ForEachRun(TIFF* tif, uint32_t w, uint32_t h, int planes, size_t pixelBytes, Run&& run)
{
    if (!TIFFIsTiled(tif)) {
        const tmsize_t lineSize = TIFFScanlineSize(tif);
        if (lineSize < tmsize_t(size_t(w) * pixelBytes))
            return false;
        std::vector<uint8_t> buf(static_cast<size_t>(lineSize) + 8);
        for (int p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < h; ++y) {
                if (TIFFReadScanline(tif, buf.data(), y, uint16_t(p)) < 0)
                    return false;
                run(p, y, 0u, w, buf.data());
            }
        return true;
    }
    uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    const tmsize_t tileSize = TIFFTileSize(tif);
    if (tw == 0 || th == 0 || tileSize > kMaxTileBytes || tileSize < tmsize_t(tw) * th * tmsize_t(pixelBytes))
        return false;
    std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
    for (uint32_t y0 = 0; y0 < h; y0 += th)
        for (int p = 0; p < planes; ++p)
            for (uint32_t x0 = 0; x0 < w; x0 += tw) {
                if (TIFFReadTile(tif, tile.data(), x0, y0, 0, uint16_t(p)) < 0)
                    return false;
                // A tile at the right or bottom edge holds more than the picture.
                const uint32_t rows = std::min(th, h - y0), cols = std::min(tw, w - x0);
                for (uint32_t r = 0; r < rows; ++r)
                    run(p, y0 + r, x0, cols, tile.data() + size_t(r) * tw * pixelBytes);
            }
    return true;
}

// One stored sample, unaligned in the line's buffer.
template <typename T>
T SampleAt(const uint8_t* line, size_t index)
{
    T v;
    std::memcpy(&v, line + index * sizeof(T), sizeof(T));
    return v;
}

// Deep samples (16-bit integers, 32- or 64-bit floats) of grey or RGB, with
// or without an alpha sample, stored planar (a plane a sample) in strips or
// tiles; each sample becomes 8 bits.
template <typename T>
bool ReadDeepPlanes(TIFF* tif, int w, int h, int spp, bool rgb, bool alpha, bool associated, TIEBitmap& out)
{
    out.AllocateUninitialized(w, h);
    uint8_t* alphaBase = alpha ? out.AlphaChannel() : nullptr;
    const int colours = rgb ? 3 : 1;
    const bool ok = ForEachRun(
        tif, uint32_t(w), uint32_t(h), spp, sizeof(T),
        [&](int p, uint32_t y, uint32_t x0, uint32_t count, const uint8_t* run) {
            uint8_t* d = out.ScanLine(int(y)) + size_t(x0) * 3;
            if (p < colours) {
                for (uint32_t x = 0; x < count; ++x, d += 3) {
                    const uint8_t v = To8(SampleAt<T>(run, size_t(x)));
                    if (rgb) {
                        d[p] = v;
                    } else {
                        d[0] = d[1] = d[2] = v;
                    }
                }
            } else if (p == colours && alphaBase) {
                uint8_t* a = alphaBase + size_t(y) * w + x0;
                for (uint32_t x = 0; x < count; ++x)
                    a[x] = To8(SampleAt<T>(run, size_t(x)));
            }
        });
    if (!ok)
        return false;
    if (associated && alphaBase) {
        for (int y = 0; y < h; ++y) {
            uint8_t* d = out.ScanLine(y);
            const uint8_t* a = alphaBase + size_t(y) * w;
            for (int x = 0; x < w; ++x, d += 3)
                Unpremultiply(d, a[x]);
        }
    }
    return true;
}

// CIE L*a*b* to sRGB: L*a*b* relative to the file's white (D50 when it
// names none, as colour management takes it), to XYZ, adapted to sRGB's D65
// white (Bradford), to linear sRGB, and coded with sRGB's curve, each
// channel rounded to the nearest 8-bit value.
class TLabToSrgb {
public:
    explicit TLabToSrgb(double whiteX = 0.96422, double whiteZ = 0.82521) : m_wx(whiteX), m_wz(whiteZ)
    {
        static constexpr double kBradford[3][3] = {
            {0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
        static constexpr double kBradfordInverse[3][3] = {
            {0.9869929, -0.1470543, 0.1599627}, {0.4323053, 0.5183603, 0.0492912}, {-0.0085287, 0.0400428, 0.9684867}};
        static constexpr double kXyzToSrgb[3][3] = {
            {3.2404542, -1.5371385, -0.4985314}, {-0.9692660, 1.8760108, 0.0415560}, {0.0556434, -0.2040259, 1.0572252}};
        const double from[3] = {whiteX, 1.0, whiteZ}, to[3] = {0.95047, 1.0, 1.08883};
        double cone[3];
        for (int i = 0; i < 3; ++i) {
            double f = 0, t = 0;
            for (int k = 0; k < 3; ++k) {
                f += kBradford[i][k] * from[k];
                t += kBradford[i][k] * to[k];
            }
            cone[i] = t / f;
        }
        double adapt[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                adapt[i][j] = 0;
                for (int k = 0; k < 3; ++k)
                    adapt[i][j] += kBradfordInverse[i][k] * cone[k] * kBradford[k][j];
            }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                m_m[i][j] = 0;
                for (int k = 0; k < 3; ++k)
                    m_m[i][j] += kXyzToSrgb[i][k] * adapt[k][j];
            }
        // The linear value halfway between each pair of neighbouring codes.
        for (int v = 0; v < 255; ++v) {
            const double c = (v + 0.5) / 255.0;
            m_steps[v] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
    }
    void Convert(double L, double a, double b, uint8_t* rgb) const
    {
        const auto finv = [](double t) {
            constexpr double d = 6.0 / 29.0;
            return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0);
        };
        const double fy = (L + 16.0) / 116.0;
        const double xyz[3] = {m_wx * finv(fy + a / 500.0), finv(fy), m_wz * finv(fy - b / 200.0)};
        for (int i = 0; i < 3; ++i) {
            const double lin = m_m[i][0] * xyz[0] + m_m[i][1] * xyz[1] + m_m[i][2] * xyz[2];
            rgb[i] = uint8_t(std::upper_bound(m_steps, m_steps + 255, lin) - m_steps);
        }
    }

private:
    double m_wx, m_wz;
    double m_m[3][3];
    double m_steps[255];
};

// The colour kinds of chunky samples read here rather than by the library's
// RGBA reader.
enum class TChunkyColour { Grey, Rgb, Cmyk, CieLab, IccLab };

// Chunky samples (one plane) in strips or tiles, with or without an alpha
// sample after the colour, each run of pixels handed to `put` (row, first
// column, count, R G B bytes, alpha bytes or null) as 8-bit RGB: grey and
// RGB as stored (deep samples scaled), CMYK (ink amounts, 0 none) as the JPEG
// reader turns it (each colour is what its ink and the black leave),
// L*a*b* through TLabToSrgb; colour stored multiplied by its alpha divided
// by it once. alphaAt: the sample of a pixel that holds its alpha, -1 for none.
template <typename T, typename Put>
bool ReadChunkyRuns(TIFF* tif, int w, int h, int spp, TChunkyColour colour, const TLabToSrgb& lab, int alphaAt,
                    bool associated, Put&& put)
{
    const bool alpha = alphaAt >= 0;
    std::vector<uint8_t> rgb, alphas;
    return ForEachRun(
        tif, uint32_t(w), uint32_t(h), 1, sizeof(T) * size_t(spp),
        [&](int, uint32_t y, uint32_t x0, uint32_t count, const uint8_t* run) {
            rgb.resize(size_t(count) * 3);
            alphas.resize(alpha ? count : 0);
            uint8_t* d = rgb.data();
            for (uint32_t x = 0; x < count; ++x, d += 3) {
                const size_t s = size_t(x) * spp;
                switch (colour) {
                case TChunkyColour::Grey:
                    d[0] = d[1] = d[2] = To8(SampleAt<T>(run, s));
                    break;
                case TChunkyColour::Rgb:
                    for (int c = 0; c < 3; ++c)
                        d[c] = To8(SampleAt<T>(run, s + c));
                    break;
                case TChunkyColour::Cmyk: {
                    const uint8_t ink[4] = {To8(SampleAt<T>(run, s)), To8(SampleAt<T>(run, s + 1)),
                                            To8(SampleAt<T>(run, s + 2)), To8(SampleAt<T>(run, s + 3))};
                    CmykToRgb(ink, false, d);
                    break;
                }
                case TChunkyColour::CieLab:
                case TChunkyColour::IccLab: {
                    if constexpr (std::is_integral_v<T>) {
                        // a* and b*: signed bytes, or 256ths in 16 bits;
                        // ICC's are offset by 128 (by 128 x 256).
                        const double unit = sizeof(T) == 1 ? 1.0 : 1.0 / 256.0;
                        const double L = SampleAt<T>(run, s) * (100.0 / double(std::numeric_limits<T>::max()));
                        double ab[2];
                        for (int i = 0; i < 2; ++i) {
                            const T v = SampleAt<T>(run, s + 1 + i);
                            ab[i] = colour == TChunkyColour::CieLab ? std::make_signed_t<T>(v) * unit
                                                                    : v * unit - 128.0;
                        }
                        lab.Convert(L, ab[0], ab[1], d);
                    }
                    break;
                }
                }
                if (alpha) {
                    alphas[x] = To8(SampleAt<T>(run, s + size_t(alphaAt)));
                    if (associated)
                        Unpremultiply(d, alphas[x]);
                }
            }
            put(y, x0, count, rgb.data(), alpha ? alphas.data() : nullptr);
        });
}

// The library's picture reader decodes a whole strip into one buffer, and a
// compressed strip that ends early is filled out with zeros: a strip
// declaring hundreds of megabytes over a few bytes would cost all of them.
// A strip that large is first decoded once line by line (a line held at a
// time), and the file is refused when it does not hold what it declares.
constexpr tmsize_t kLargeStripBytes = tmsize_t(64) << 20;

bool LargeStripsHoldTheirLines(TIFF* tif, uint32_t h)
{
    if (TIFFIsTiled(tif) || TIFFStripSize(tif) <= kLargeStripBytes)
        return true;
    uint16_t planar = PLANARCONFIG_CONTIG, photometric = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // Subsampled colour cannot be read line by line.
    if (planar != PLANARCONFIG_CONTIG || photometric == PHOTOMETRIC_YCBCR)
        return true;
    const tmsize_t lineSize = TIFFScanlineSize(tif);
    if (lineSize <= 0)
        return false;
    std::vector<uint8_t> line(static_cast<size_t>(lineSize));
    for (uint32_t y = 0; y < h; ++y)
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0)
            return false;
    return true;
}

// A picture read reduced by a whole factor, each output pixel the average of
// its factor x factor block, summed as the rows arrive: no full-size copy is
// ever held, so a picture far larger than a full decode may take still
// gives its small version (a thumbnail).
class TReducedPicture {
public:
    TReducedPicture(uint32_t w, uint32_t h, int factor)
        : m_factor(uint32_t(factor)), m_ow((w + m_factor - 1) / m_factor), m_oh((h + m_factor - 1) / m_factor),
          m_w(w), m_h(h), m_sums(size_t(m_ow) * m_oh * 5)
    {
    }
    // One stored pixel (x, y): red, green, blue, alpha.
    void Add(uint32_t x, uint32_t y, unsigned r, unsigned g, unsigned b, unsigned a)
    {
        uint64_t* s = m_sums.data() + (size_t(y / m_factor) * m_ow + x / m_factor) * 5;
        s[0] += r;
        s[1] += g;
        s[2] += b;
        s[3] += a;
        ++s[4];
    }
    void Finish(TIEBitmap& out, bool alpha) const
    {
        out.AllocateUninitialized(int(m_ow), int(m_oh));
        uint8_t* alphaBase = alpha ? out.AlphaChannel() : nullptr;
        for (uint32_t oy = 0; oy < m_oh; ++oy) {
            uint8_t* d = out.ScanLine(int(oy));
            for (uint32_t ox = 0; ox < m_ow; ++ox, d += 3) {
                const uint64_t* s = m_sums.data() + (size_t(oy) * m_ow + ox) * 5;
                const uint64_t n = std::max<uint64_t>(s[4], 1);
                for (int c = 0; c < 3; ++c)
                    d[c] = uint8_t((s[c] + n / 2) / n);
                if (alphaBase)
                    alphaBase[size_t(oy) * m_ow + ox] = uint8_t((s[3] + n / 2) / n);
            }
        }
    }
    uint32_t Width() const { return m_w; }
    uint32_t Height() const { return m_h; }

private:
    uint32_t m_factor, m_ow, m_oh, m_w, m_h;
    std::vector<uint64_t> m_sums;
};

// The largest buffer a reduced read decodes into at a time (a strip or a
// tile as 32-bit pixels).
constexpr qint64 kMaxReducedChunkBytes = qint64(64) << 20;

// 8-bit grey or RGB samples stored pixel after pixel in strips: line by line.
bool ReadPlainReduced(TIFF* tif, int spp, bool rgb, bool alpha, bool associated, TReducedPicture& picture)
{
    const tmsize_t lineSize = TIFFScanlineSize(tif);
    if (lineSize < tmsize_t(picture.Width()) * spp)
        return false;
    std::vector<uint8_t> line(static_cast<size_t>(lineSize));
    for (uint32_t y = 0; y < picture.Height(); ++y) {
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0)
            return false;
        const uint8_t* s = line.data();
        for (uint32_t x = 0; x < picture.Width(); ++x, s += spp) {
            uint8_t c[3] = {s[0], s[rgb ? 1 : 0], s[rgb ? 2 : 0]};
            const uint8_t a = alpha ? s[rgb ? 3 : 1] : 255u;
            if (associated)
                Unpremultiply(c, a);
            picture.Add(x, y, c[0], c[1], c[2], a);
        }
    }
    return true;
}

// Anything the library's RGBA reader takes, strip by strip or tile by tile.
// Its rows come bottom row first within each strip or tile.
bool ReadRgbaReduced(TIFF* tif, TReducedPicture& picture, bool& alpha)
{
    const uint32_t w = picture.Width(), h = picture.Height();
    alpha = false;
    {
        char emsg[1024] = {};
        TIFFRGBAImage img;
        if (!TIFFRGBAImageBegin(&img, tif, 1, emsg))
            return false;
        alpha = img.alpha != 0;
        TIFFRGBAImageEnd(&img);
    }
    auto add = [&](const uint32_t* raster, uint32_t rasterWidth, uint32_t x0, uint32_t y0, uint32_t cols,
                   uint32_t rows, uint32_t rasterRows) {
        for (uint32_t r = 0; r < rows; ++r) {
            const uint32_t* s = raster + size_t(rasterRows - 1 - r) * rasterWidth;
            for (uint32_t c = 0; c < cols; ++c) {
                const uint32_t p = s[c];
                unsigned red = TIFFGetR(p), green = TIFFGetG(p), blue = TIFFGetB(p);
                const unsigned a = TIFFGetA(p);
                if (alpha && a > 0 && a < 255) {
                    red = std::min(255u, (red * 255 + a / 2) / a);
                    green = std::min(255u, (green * 255 + a / 2) / a);
                    blue = std::min(255u, (blue * 255 + a / 2) / a);
                }
                picture.Add(x0 + c, y0 + r, red, green, blue, a);
            }
        }
    };
    if (TIFFIsTiled(tif)) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        if (tw == 0 || th == 0 || qint64(tw) * th * 4 > kMaxReducedChunkBytes)
            return false;
        std::vector<uint32_t> raster(size_t(tw) * th);
        for (uint32_t y = 0; y < h; y += th)
            for (uint32_t x = 0; x < w; x += tw) {
                if (!TIFFReadRGBATile(tif, x, y, raster.data()))
                    return false;
                // A tile at the edge keeps its rows at the tile's bottom.
                add(raster.data(), tw, x, y, std::min(tw, w - x), std::min(th, h - y), th);
            }
        return true;
    }
    uint32_t rowsPerStrip = h;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, h);
    if (qint64(w) * rowsPerStrip * 4 > kMaxReducedChunkBytes)
        return false;
    std::vector<uint32_t> raster(size_t(w) * rowsPerStrip);
    for (uint32_t y = 0; y < h; y += rowsPerStrip) {
        if (!TIFFReadRGBAStrip(tif, y, raster.data()))
            return false;
        const uint32_t rows = std::min(rowsPerStrip, h - y);
        add(raster.data(), w, 0, y, w, rows, rows);
    }
    return true;
}

// The sample of a pixel that holds its alpha, -1 for none: the first extra
// sample marked as alpha, associated or not; without extra samples
// declared, one sample beyond the colours. An extra sample of unspecified
// meaning (a spot colour) is no alpha.
int TiffAlphaSample(TIFF* tif, int colours, int spp, bool& associated)
{
    associated = false;
    uint16_t extraCount = 0;
    const uint16_t* extra = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) != 1 || !extra || extraCount == 0)
        return spp == colours + 1 ? colours : -1;
    for (int i = 0; i < extraCount; ++i) {
        if (extra[i] != EXTRASAMPLE_ASSOCALPHA && extra[i] != EXTRASAMPLE_UNASSALPHA)
            continue;
        const int at = spp - extraCount + i;
        if (at < colours || at >= spp)
            return -1;
        associated = extra[i] == EXTRASAMPLE_ASSOCALPHA;
        return at;
    }
    return -1;
}

}  // namespace

bool ReadTiff(const QByteArray& data, TIEBitmap& out, TImageIOParams& params, QString& error, int requestedWidth,
              int requestedHeight, const std::atomic<bool>* cancel)
{
    TiffMemory mem;
    mem.bytes = data;
    mem.cancel = cancel;
    const auto stopped = qScopeGuard([&] {
        if (mem.cancelled) {
            out.Clear();
            error = LoadCancelledMessage();
        }
    });
    TiffPtr tif = OpenMemory(mem, "rm");
    if (!tif) {
        error = TiffFailure(mem);
        return false;
    }
    uint32_t w = 0, h = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    // Asked for a small version of a large picture: it is read reduced by a
    // whole factor, holding only the small version, so only the picture's
    // sides and pixels as the program opens any picture, and the memory of
    // the small version, limit it.
    const int factor =
        requestedWidth > 0 && requestedHeight > 0 && w > 0 && h > 0
            ? int(std::max<uint32_t>(1, std::min(w / uint32_t(requestedWidth), h / uint32_t(requestedHeight))))
            : 1;
    if (factor > 1) {
        if (w > uint32_t(kMaxImageSide) || h > uint32_t(kMaxImageSide) || qint64(w) * h > kMaxImagePixels) {
            error = QStringLiteral("Изображение слишком велико (%1 x %2)").arg(w).arg(h);
            return false;
        }
        if (!CheckImageMemory((w + factor - 1) / factor, (h + factor - 1) / factor, &error))
            return false;
    } else if (!CheckImageSize(w, h, &error)) {
        return false;
    }
    TellHeaderRead(w, h, false);
    // A file too short for the picture its header declares is refused before
    // the picture is allocated: the whole file, coded at the best ratio its
    // compression allows, must hold the rows. Fax codes have no such bound
    // (a blank row takes a bit or two) and are left to the reader.
    {
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
        qint64 ratio = 0;
        switch (compression) {
        case COMPRESSION_NONE:
            ratio = 1;
            break;
        case COMPRESSION_PACKBITS:
            ratio = 64;  // 128 bytes from a 2-byte run
            break;
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_JPEG:
        case COMPRESSION_OJPEG:
            ratio = 1032;  // deflate's best; a JPEG block of 64 samples takes at least 2 bits
            break;
        case COMPRESSION_LZW:
            ratio = 4096;  // a code of 9 bits or more gives at most 4096 bytes
            break;
        default:
            break;
        }
        const tmsize_t line = TIFFScanlineSize(tif.get());
        if (ratio > 0 && line > 0 && qint64(data.size()) * ratio < qint64(line) * qint64(h)) {
            error = DamagedImageMessage();
            return false;
        }
    }
    uint16_t bps = 1, spp = 1, planar = PLANARCONFIG_CONTIG, photometric = 0, orientation = 1;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    const bool hasPhotometric = TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric) == 1;
    params.EXIF_Orientation = (orientation >= 1 && orientation <= 8) ? orientation : 1;
    float resX = 0, resY = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &resX) && TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &resY) &&
        resX > 0 && resY > 0 && unit != RESUNIT_NONE) {
        const double f = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        params.DpiX = resX * f;
        params.DpiY = resY * f;
    }

    // What a save keeps: the colour profile, the XMP packet and the IPTC records.
    uint32_t metaSize = 0;
    const char* meta = nullptr;
    if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &metaSize, &meta) == 1 && meta && metaSize > 0)
        params.IccProfile = QByteArray(meta, qsizetype(metaSize));
    if (TIFFGetField(tif.get(), TIFFTAG_XMLPACKET, &metaSize, &meta) == 1 && meta && metaSize > 0)
        params.XmpPacket = QByteArray(meta, qsizetype(metaSize));
    // The IPTC records lie in their own tag, or among the Photoshop image
    // resources (tag 34377), or in both, where the first may be cut short:
    // the records that read whole are kept. With neither whole, the
    // metadata reader behind the wall tries what it can.
    QByteArray iptcTag, iptcResource;
    if (TIFFGetField(tif.get(), TIFFTAG_RICHTIFFIPTC, &metaSize, &meta) == 1 && meta && metaSize > 0)
        iptcTag = QByteArray(meta, qsizetype(metaSize));
    if (TIFFGetField(tif.get(), TIFFTAG_PHOTOSHOP, &metaSize, &meta) == 1 && meta)
        iptcResource = IptcOfImageResources(reinterpret_cast<const uint8_t*>(meta), metaSize);
    params.IptcData = IsWholeIim(iptcTag) ? iptcTag : IsWholeIim(iptcResource) ? iptcResource : QByteArray();

    const bool plainRgb = hasPhotometric && photometric == PHOTOMETRIC_RGB && (spp == 3 || spp == 4);
    const bool plainGrey = hasPhotometric && photometric == PHOTOMETRIC_MINISBLACK && (spp == 1 || spp == 2);
    uint16_t inkSet = INKSET_CMYK;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_INKSET, &inkSet);
    const bool cmykInks = hasPhotometric && photometric == PHOTOMETRIC_SEPARATED && inkSet == INKSET_CMYK && spp >= 4;
    // Where the alpha is, and whether the colour is stored already
    // multiplied by it (associated alpha).
    bool associated = false;
    const int alphaAt = TiffAlphaSample(tif.get(),
                                        cmykInks ? 4 : photometric == PHOTOMETRIC_MINISBLACK ? 1 : 3, spp, associated);

    // Kinds read here rather than by the library's RGBA reader: deep grey or
    // RGB samples (16-bit integers, 32- and 64-bit floats; the RGBA reader
    // takes none of the floats), 16-bit CMYK, and L*a*b* of 8 or 16 bits
    // (8-bit CMYK is the RGBA reader's, which turns it the same way), in
    // strips or tiles alike.
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    const bool deepUint = bps == 16 && sampleFormat == SAMPLEFORMAT_UINT;
    const bool deepFloat = (bps == 32 || bps == 64) && sampleFormat == SAMPLEFORMAT_IEEEFP;
    const bool deepKind = (deepUint || deepFloat) && (plainRgb || plainGrey);
    // CMYK of 16 bits, and of 8 bits with alpha (the RGBA reader drops a
    // CMYK picture's alpha).
    const bool deepCmyk = cmykInks && (bps == 16 || (bps == 8 && alphaAt >= 0));
    const bool labKind = hasPhotometric && (photometric == PHOTOMETRIC_CIELAB || photometric == PHOTOMETRIC_ICCLAB) &&
                         (spp == 3 || spp == 4) && (bps == 8 || bps == 16);
    const bool greyKind = hasPhotometric && photometric == PHOTOMETRIC_MINISBLACK;
    const int colourCount = deepCmyk ? 4 : greyKind ? 1 : 3;
    // Grey or RGB whose alpha stands after other extra samples.
    const bool alphaFurther = alphaAt > colourCount && (bps == 8 || bps == 16) &&
                              (greyKind || (hasPhotometric && photometric == PHOTOMETRIC_RGB));
    const bool convertedKind = (deepCmyk || labKind || alphaFurther) && sampleFormat == SAMPLEFORMAT_UINT &&
                               planar == PLANARCONFIG_CONTIG;
    const bool separate = planar == PLANARCONFIG_SEPARATE;
    const bool ownAlpha = alphaAt == colourCount;
    const TChunkyColour chunky = deepCmyk                            ? TChunkyColour::Cmyk
                                 : labKind                           ? (photometric == PHOTOMETRIC_CIELAB
                                                                            ? TChunkyColour::CieLab
                                                                            : TChunkyColour::IccLab)
                                 : greyKind                          ? TChunkyColour::Grey
                                                                     : TChunkyColour::Rgb;
    // The white the L*a*b* values are relative to, given as its chromaticity.
    float* white = nullptr;
    const bool namedWhite = labKind && TIFFGetField(tif.get(), TIFFTAG_WHITEPOINT, &white) == 1 && white &&
                            white[1] > 0.01f && white[0] > 0 && white[0] + white[1] < 1;
    const TLabToSrgb lab =
        namedWhite ? TLabToSrgb(white[0] / white[1], (1.0 - white[0] - white[1]) / white[1]) : TLabToSrgb();
    // One plane of these kinds, run by run, to `put` (ReadChunkyRuns).
    const auto readChunky = [&](auto&& put) {
        const int iw = int(w), ih = int(h);
        const bool assoc = alphaAt >= 0 && associated;
        if (bps == 8)
            return ReadChunkyRuns<uint8_t>(tif.get(), iw, ih, spp, chunky, lab, alphaAt, assoc, put);
        if (bps == 16)
            return ReadChunkyRuns<uint16_t>(tif.get(), iw, ih, spp, chunky, lab, alphaAt, assoc, put);
        if (bps == 32)
            return ReadChunkyRuns<float>(tif.get(), iw, ih, spp, chunky, lab, alphaAt, assoc, put);
        return ReadChunkyRuns<double>(tif.get(), iw, ih, spp, chunky, lab, alphaAt, assoc, put);
    };
    const auto readOwnKind = [&](TIEBitmap& target) {
        const int iw = int(w), ih = int(h);
        const bool assoc = ownAlpha && associated;
        if (deepKind && separate) {
            if (bps == 16)
                return ReadDeepPlanes<uint16_t>(tif.get(), iw, ih, spp, plainRgb, ownAlpha, assoc, target);
            if (bps == 32)
                return ReadDeepPlanes<float>(tif.get(), iw, ih, spp, plainRgb, ownAlpha, assoc, target);
            return ReadDeepPlanes<double>(tif.get(), iw, ih, spp, plainRgb, ownAlpha, assoc, target);
        }
        target.AllocateUninitialized(iw, ih);
        uint8_t* alphaBase = alphaAt >= 0 ? target.AlphaChannel() : nullptr;
        return readChunky([&](uint32_t y, uint32_t x0, uint32_t count, const uint8_t* rgb, const uint8_t* a) {
            std::memcpy(target.ScanLine(int(y)) + size_t(x0) * 3, rgb, size_t(count) * 3);
            if (a)
                std::memcpy(alphaBase + size_t(y) * w + x0, a, count);
        });
    };

    if (factor > 1) {
        TReducedPicture picture(w, h, factor);
        const bool plain =
            bps == 8 && planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(tif.get()) && (plainRgb || plainGrey);
        bool alpha = plain && ownAlpha;
        bool read = false;
        if (plain) {
            read = ReadPlainReduced(tif.get(), spp, plainRgb, alpha, alpha && associated, picture);
        } else if ((convertedKind || (deepKind && deepFloat)) && orientation == ORIENTATION_TOPLEFT) {
            // Kinds the RGBA reader cannot take or turns wrong, added to the
            // small copy run by run (16-bit integers stay with the RGBA
            // reader, which does the same). Separate planes come one after
            // another: those are read whole first.
            alpha = alphaAt >= 0;
            const auto add = [&](uint32_t y, uint32_t x0, uint32_t count, const uint8_t* rgb, const uint8_t* a) {
                for (uint32_t x = 0; x < count; ++x, rgb += 3)
                    picture.Add(x0 + x, y, rgb[0], rgb[1], rgb[2], a ? a[x] : 255u);
            };
            if (!separate) {
                read = readChunky(add);
            } else {
                if (!CheckImageSize(w, h, &error))
                    return false;
                TIEBitmap whole;
                read = readOwnKind(whole);
                for (uint32_t y = 0; read && y < h; ++y)
                    add(y, 0, w, whole.ScanLine(int(y)), alpha ? whole.AlphaScanLine(int(y)) : nullptr);
            }
        } else {
            // The RGBA reader turns the rows of other orientations itself.
            char emsg[1024] = {};
            if (orientation != ORIENTATION_TOPLEFT || !TIFFRGBAImageOK(tif.get(), emsg)) {
                error = LibraryFailure(QStringLiteral("Этот вид файлов TIFF не поддерживается."), emsg);
                return false;
            }
            read = ReadRgbaReduced(tif.get(), picture, alpha);
        }
        if (!read) {
            error = TiffFailure(mem);
            return false;
        }
        picture.Finish(out, alpha);
        params.SourceWidth = int(w);
        params.SourceHeight = int(h);
        return true;
    }
    if (bps == 8 && planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(tif.get()) && (plainRgb || plainGrey)) {
        const bool alpha = ownAlpha;
        if (!ReadPlain(tif.get(), int(w), int(h), spp, plainRgb, alpha, alpha && associated, out)) {
            out.Clear();
            error = TiffFailure(mem);
            return false;
        }
        return true;
    }

    if (deepKind || convertedKind) {
        if (!readOwnKind(out)) {
            out.Clear();
            error = TiffFailure(mem);
            return false;
        }
        return true;
    }

    // Everything else (palette, bilevel and fax, CMYK, YCbCr, tiles,
    // separate planes) through the library's general RGBA reader, left in the
    // stored orientation so the common upright step handles every file alike.
    char emsg[1024] = {};
    if (!TIFFRGBAImageOK(tif.get(), emsg)) {
        error = LibraryFailure(QStringLiteral("Этот вид файлов TIFF не поддерживается."), emsg);
        return false;
    }
    if (!LargeStripsHoldTheirLines(tif.get(), h)) {
        error = TiffFailure(mem);
        return false;
    }
    TIFFRGBAImage img;
    // Stopping at the first strip or tile that cannot be read: going on
    // would fill the whole picture from a file that holds none of it.
    if (!TIFFRGBAImageBegin(&img, tif.get(), 1, emsg)) {
        error = LibraryFailure(QStringLiteral("Этот вид файлов TIFF не поддерживается."), emsg);
        return false;
    }
    img.req_orientation = img.orientation;
    // Left unfilled: only the rows the file really holds are touched, so a
    // header declaring a huge picture over a few bytes costs no memory.
    std::unique_ptr<uint32_t[]> raster(new (std::nothrow) uint32_t[size_t(w) * h]);
    if (!raster) {
        TIFFRGBAImageEnd(&img);
        error = QStringLiteral("Недостаточно памяти для изображения");
        return false;
    }
    const int ok = TIFFRGBAImageGet(&img, raster.get(), w, h);
    const bool alpha = img.alpha != 0;
    TIFFRGBAImageEnd(&img);
    if (!ok) {
        error = TiffFailure(mem);
        return false;
    }
    out.AllocateUninitialized(int(w), int(h));
    uint8_t* alphaBase = alpha ? out.AlphaChannel() : nullptr;
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t* s = raster.get() + size_t(y) * w;
        uint8_t* d = out.ScanLine(int(y));
        for (uint32_t x = 0; x < w; ++x, d += 3) {
            d[0] = uint8_t(TIFFGetR(s[x]));
            d[1] = uint8_t(TIFFGetG(s[x]));
            d[2] = uint8_t(TIFFGetB(s[x]));
            if (alphaBase) {
                const uint8_t a = uint8_t(TIFFGetA(s[x]));
                alphaBase[size_t(y) * w + x] = a;
                Unpremultiply(d, a);
            }
        }
    }
    return true;
}

bool EncodeTiff(const TRgbRows& rows, const TImageIOParams& params, QByteArray& out, QString& error)
{
    TiffMemory mem;
    mem.writable = true;
    {
        TiffPtr tif = OpenMemory(mem, "w");
        if (!tif) {
            error = TiffFailure(mem);
            return false;
        }
        const bool alpha = rows.Alpha;
        const int spp = alpha ? 4 : 3;
        TIFF* t = tif.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(rows.Width));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(rows.Height));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        if (alpha) {
            const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        if (params.DpiX > 0 && params.DpiY > 0) {
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            TIFFSetField(t, TIFFTAG_XRESOLUTION, float(params.DpiX));
            TIFFSetField(t, TIFFTAG_YRESOLUTION, float(params.DpiY));
        }
        TIFFSetField(t, TIFFTAG_SOFTWARE, "Quarvelink");
        if (!params.IccProfile.isEmpty())
            TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(params.IccProfile.size()), params.IccProfile.constData());
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        // One band of rows: the picture is converted into it a band at a time.
        const size_t stride = size_t(rows.Width) * spp;
        std::vector<uint8_t> band(stride * size_t(std::min(rows.Height, kEncodeBandRows)));
        for (int y0 = 0; y0 < rows.Height; y0 += kEncodeBandRows) {
            const int count = std::min(kEncodeBandRows, rows.Height - y0);
            rows.Fill(y0, count, band.data(), stride);
            for (int i = 0; i < count; ++i) {
                const int y = y0 + i;
                if (y % 16 == 0 && WriteCancelled()) {
                    error = WriteStoppedMessage();
                    return false;
                }
                if (TIFFWriteScanline(t, band.data() + size_t(i) * stride, uint32_t(y), 0) < 0) {
                    error = TiffFailure(mem);
                    return false;
                }
            }
        }
        if (!TIFFWriteDirectory(t)) {
            error = TiffFailure(mem);
            return false;
        }
    }
    out = mem.bytes;
    return true;
}

bool WriteTiff(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error)
{
    return EncodeTiff(RgbRowsOf(bmp), params, out, error);
}

}  // namespace imageio
