#include "platform/gr32/TBitmap32.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace {

// Large pictures get memory aligned to huge pages and ask the kernel for
// them: first touching 96 MB of ordinary pages costs far more than decoding
// a photo into them.
constexpr size_t kHugePage = size_t(2) << 20;

TColor32* AllocatePixels(size_t count)
{
    if (count > SIZE_MAX / sizeof(TColor32))
        throw std::bad_alloc();
    const size_t bytes = count * sizeof(TColor32);
    void* p = nullptr;
    if (bytes >= 2 * kHugePage) {
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (posix_memalign(&p, kHugePage, rounded) != 0)
            throw std::bad_alloc();
        madvise(p, rounded, MADV_HUGEPAGE);
    } else {
        p = std::malloc(bytes);
        if (!p)
            throw std::bad_alloc();
    }
    return static_cast<TColor32*>(p);
}

}  // namespace

void TBitmap32::FreeBits::operator()(TColor32* p) const { std::free(p); }

TBitmap32::TBitmap32(int width, int height) { SetSize(width, height); }

TBitmap32::TBitmap32(const TBitmap32& other)
    : m_drawMode(other.m_drawMode), m_masterAlpha(other.m_masterAlpha)
{
    SetSizeUninitialized(other.m_width, other.m_height);
    if (!Empty())
        std::memcpy(m_bits.get(), other.m_bits.get(), ByteSize());
}

TBitmap32::TBitmap32(TBitmap32&& other) noexcept
    : m_width(other.m_width), m_height(other.m_height), m_bits(std::move(other.m_bits)),
      m_drawMode(other.m_drawMode), m_masterAlpha(other.m_masterAlpha)
{
    other.m_width = other.m_height = 0;
}

TBitmap32& TBitmap32::operator=(const TBitmap32& other)
{
    if (this == &other)
        return *this;
    SetSizeUninitialized(other.m_width, other.m_height);
    if (!Empty())
        std::memcpy(m_bits.get(), other.m_bits.get(), ByteSize());
    m_drawMode = other.m_drawMode;
    m_masterAlpha = other.m_masterAlpha;
    return *this;
}

TBitmap32& TBitmap32::operator=(TBitmap32&& other) noexcept
{
    if (this == &other)
        return *this;
    m_width = other.m_width;
    m_height = other.m_height;
    m_bits = std::move(other.m_bits);
    m_drawMode = other.m_drawMode;
    m_masterAlpha = other.m_masterAlpha;
    other.m_width = other.m_height = 0;
    return *this;
}

void TBitmap32::SetSizeUninitialized(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == 0 || height == 0)
        width = height = 0;
    const size_t n = size_t(width) * size_t(height);
    if (n != PixelCount() || !m_bits)
        m_bits.reset(n ? AllocatePixels(n) : nullptr);
    m_width = width;
    m_height = height;
}

void TBitmap32::SetSize(int width, int height)
{
    SetSizeUninitialized(width, height);
    if (!Empty())
        std::memset(m_bits.get(), 0, ByteSize());
}

void TBitmap32::Clear(TColor32 color)
{
    if (!Empty())
        std::fill_n(m_bits.get(), PixelCount(), color);
}

void TBitmap32::FillRect(int x1, int y1, int x2, int y2, TColor32 color)
{
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, m_width);
    y2 = std::min(y2, m_height);
    if (x1 >= x2 || y1 >= y2)
        return;
    for (int y = y1; y < y2; ++y)
        std::fill(ScanLine(y) + x1, ScanLine(y) + x2, color);
}

TColor32 TBitmap32::PixelS(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return Pixel(x, y);
}

void TBitmap32::SetPixelS(int x, int y, TColor32 c)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    SetPixel(x, y, c);
}

TColor32 BlendOver(TColor32 f, TColor32 b, uint8_t master)
{
    const uint32_t fa = (uint32_t(AlphaComponent(f)) * master + 127) / 255;
    if (fa == 0)
        return b;
    if (fa == 255)
        return f | 0xFF000000u;
    const uint32_t ia = 255 - fa;
    auto mix = [&](uint32_t fc, uint32_t bc) { return (fc * fa + bc * ia + 127) / 255; };
    const uint32_t ba = AlphaComponent(b);
    const uint32_t a = fa + (ba * ia + 127) / 255;
    return (a << 24) | (mix(RedComponent(f), RedComponent(b)) << 16) |
           (mix(GreenComponent(f), GreenComponent(b)) << 8) | mix(BlueComponent(f), BlueComponent(b));
}

void TBitmap32::DrawTo(TBitmap32& dst, int x, int y) const { DrawTo(dst, x, y, BoundsRect()); }

void TBitmap32::DrawTo(TBitmap32& dst, int x, int y, const QRect& srcRect) const
{
    QRect src = srcRect.intersected(BoundsRect());
    if (src.isEmpty() || dst.Empty())
        return;
    // Clip the destination rectangle and shift the source along with it.
    QRect dest(x, y, src.width(), src.height());
    QRect clipped = dest.intersected(dst.BoundsRect());
    if (clipped.isEmpty())
        return;
    const int sx = src.left() + (clipped.left() - dest.left());
    const int sy = src.top() + (clipped.top() - dest.top());
    const int w = clipped.width();
    for (int row = 0; row < clipped.height(); ++row) {
        const TColor32* s = ScanLine(sy + row) + sx;
        TColor32* d = dst.ScanLine(clipped.top() + row) + clipped.left();
        if (m_drawMode == TDrawMode::dmOpaque) {
            std::memcpy(d, s, size_t(w) * sizeof(TColor32));
        } else {
            for (int i = 0; i < w; ++i)
                d[i] = BlendOver(s[i], d[i], m_masterAlpha);
        }
    }
}

QImage TBitmap32::ImageView()
{
    if (Empty())
        return QImage();
    return QImage(reinterpret_cast<uchar*>(m_bits.get()), m_width, m_height, m_width * 4,
                  QImage::Format_ARGB32);
}

QImage TBitmap32::ImageView() const
{
    if (Empty())
        return QImage();
    return QImage(reinterpret_cast<const uchar*>(m_bits.get()), m_width, m_height, m_width * 4,
                  QImage::Format_ARGB32);
}

QImage TBitmap32::ToQImage() const { return ImageView().copy(); }

void TBitmap32::FromQImage(const QImage& image)
{
    if (image.isNull()) {
        SetSize(0, 0);
        return;
    }
    const QImage img = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    SetSizeUninitialized(img.width(), img.height());
    for (int y = 0; y < m_height; ++y)
        std::memcpy(ScanLine(y), img.constScanLine(y), size_t(m_width) * 4);
}

bool TBitmap32::operator==(const TBitmap32& other) const
{
    if (m_width != other.m_width || m_height != other.m_height)
        return false;
    return Empty() || std::memcmp(m_bits.get(), other.m_bits.get(), ByteSize()) == 0;
}

namespace {

// Groups of eight pixels with no aliasing let the compiler vectorize.
void SetOpaque(const TColor32* __restrict s, TColor32* __restrict d, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (size_t k = 0; k < 8; ++k)
            d[i + k] = s[i + k] | 0xFF000000u;
    for (; i < n; ++i)
        d[i] = s[i] | 0xFF000000u;
}

}  // namespace

void MakeOpaque(TBitmap32& bmp)
{
    TColor32* d = bmp.Bits();
    const size_t n = bmp.PixelCount();
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (size_t k = 0; k < 8; ++k)
            d[i + k] |= 0xFF000000u;
    for (; i < n; ++i)
        d[i] |= 0xFF000000u;
}

void CopyOpaque(const TBitmap32& src, TBitmap32& dst)
{
    if (dst.Width() != src.Width() || dst.Height() != src.Height())
        dst.SetSizeUninitialized(src.Width(), src.Height());
    SetOpaque(src.Bits(), dst.Bits(), src.PixelCount());
}

void FlattenOnto(TBitmap32& bmp, TColor32 background)
{
    TColor32* d = bmp.Bits();
    const size_t n = bmp.PixelCount();
    for (size_t i = 0; i < n; ++i)
        d[i] = BlendOver(d[i], background);
}
