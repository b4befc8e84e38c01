/*
 * Keeps a picture in two separately owned planes, packed RGB and optional opacity, and converts it
 * to and from QImage. New sizes go through AllocateUninitialized, which drops the opacity plane,
 * so code that needs one creates it again afterwards. Pixel counts are multiplied as size_t, which
 * keeps large pictures from overflowing int. Copies to and from QImage go row by row, because
 * QImage pads its rows to four bytes and these planes have no padding.
 */
#include "platform/imagesuite/TIEBitmap.h"
#include "platform/gr32/PixelMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Large planes ask the kernel for huge pages: a 24 MP picture is then
// mapped with a few dozen page faults instead of tens of thousands.
uint8_t* NewPlane(size_t bytes)
{
    auto* p = new uint8_t[bytes];
    AdviseHugePages(p, bytes);
    return p;
}

}  // namespace

// Reuses the RGB plane when the pixel count stays the same: going from 200x100 to 100x200 keeps
// the buffer and its old bytes. The size fields change only after NewPlane has returned, so if it
// throws, the old plane and size still match, though the alpha is gone.
void TIEBitmap::AllocateUninitialized(int width, int height)
{
    width = width < 0 ? 0 : width;
    height = height < 0 ? 0 : height;
    m_alpha.reset();
    if (width == 0 || height == 0) {
        m_rgb.reset();
        m_width = width;
        m_height = height;
        return;
    }
    // A defaulted move takes the planes but leaves the sizes behind, so a moved-from bitmap can
    // have a matching count and no buffer; the null test makes it allocate again.
    if (size_t(width) * size_t(height) != size_t(m_width) * size_t(m_height) || !m_rgb)
        m_rgb.reset(NewPlane(size_t(width) * size_t(height) * 3));
    m_width = width;
    m_height = height;
}

void TIEBitmap::Allocate(int width, int height)
{
    AllocateUninitialized(width, height);
    if (m_rgb)
        std::memset(m_rgb.get(), 0, size_t(m_width) * size_t(m_height) * 3);
}

// src must be a different object, since the resize drops this bitmap's alpha before src's is read.
// The copy assignment operator tests for that.
void TIEBitmap::Assign(const TIEBitmap& src)
{
    AllocateUninitialized(src.m_width, src.m_height);
    if (m_rgb)
        std::memcpy(m_rgb.get(), src.m_rgb.get(), size_t(m_width) * size_t(m_height) * 3);
    if (src.m_alpha && m_rgb) {
        m_alpha.reset(NewPlane(size_t(m_width) * size_t(m_height)));
        std::memcpy(m_alpha.get(), src.m_alpha.get(), size_t(m_width) * size_t(m_height));
    }
}

void TIEBitmap::Fill(uint8_t r, uint8_t g, uint8_t b)
{
    for (int y = 0; y < m_height; ++y) {
        uint8_t* p = ScanLine(y);
        for (int x = 0; x < m_width; ++x, p += 3) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }
}

// Returns null for an empty bitmap. The non-const AlphaScanLine comes through here, so even
// reading a row that way creates the plane.
uint8_t* TIEBitmap::AlphaChannel()
{
    if (!m_alpha && !Empty()) {
        m_alpha.reset(NewPlane(size_t(m_width) * size_t(m_height)));
        std::memset(m_alpha.get(), 255, size_t(m_width) * size_t(m_height));
    }
    return m_alpha.get();
}

bool TIEBitmap::HasTransparency() const
{
    if (!m_alpha)
        return false;
    const size_t n = size_t(m_width) * size_t(m_height);
    for (size_t i = 0; i < n; ++i)
        if (m_alpha[i] != 255)
            return true;
    return false;
}

void TIEBitmap::FlattenAlpha(uint8_t r, uint8_t g, uint8_t b)
{
    if (!m_alpha)
        return;
    const int bg[3] = {r, g, b};
    for (int y = 0; y < m_height; ++y) {
        uint8_t* p = ScanLine(y);
        const uint8_t* a = AlphaScanLine(y);
        for (int x = 0; x < m_width; ++x, p += 3) {
            const int al = a[x];
            if (al == 255)
                continue;
            // Adding 127 rounds to the nearest value: 200 at alpha 128 over 255 gives (25600 +
            // 32385 + 127) / 255 = 227. Alpha 0 yields exactly the background.
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t((p[c] * al + bg[c] * (255 - al) + 127) / 255);
        }
    }
    m_alpha.reset();
}

QImage TIEBitmap::ToQImage() const
{
    if (Empty())
        return {};
    // Qt answers a failed allocation with a null picture: nothing is
    // written into it.
    if (!m_alpha) {
        QImage img(m_width, m_height, QImage::Format_RGB888);
        if (img.isNull())
            throw std::bad_alloc();
        for (int y = 0; y < m_height; ++y)
            std::memcpy(img.scanLine(y), ScanLine(y), RowBytes());
        return img;
    }
    QImage img(m_width, m_height, QImage::Format_ARGB32);
    if (img.isNull())
        throw std::bad_alloc();
    for (int y = 0; y < m_height; ++y) {
        const uint8_t* s = ScanLine(y);
        const uint8_t* a = AlphaScanLine(y);
        auto* d = reinterpret_cast<uint32_t*>(img.scanLine(y));
        // Format_ARGB32 is one 32-bit word per pixel, 0xAARRGGBB, with colours not premultiplied,
        // so the bytes go in unscaled.
        for (int x = 0; x < m_width; ++x, s += 3)
            d[x] = (uint32_t(a[x]) << 24) | (uint32_t(s[0]) << 16) | (uint32_t(s[1]) << 8) | s[2];
    }
    return img;
}

void TIEBitmap::FromQImage(const QImage& image)
{
    if (image.isNull()) {
        Clear();
        return;
    }
    if (!image.hasAlphaChannel()) {
        const QImage src = image.format() == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888);
        AllocateUninitialized(src.width(), src.height());
        for (int y = 0; y < m_height; ++y)
            std::memcpy(ScanLine(y), src.constScanLine(y), RowBytes());
        return;
    }
    const QImage src = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    AllocateUninitialized(src.width(), src.height());
    // Has to follow the resize, which drops any alpha. The 255 fill is overwritten pixel by pixel
    // below.
    uint8_t* alpha = AlphaChannel();
    for (int y = 0; y < m_height; ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(src.constScanLine(y));
        uint8_t* d = ScanLine(y);
        uint8_t* a = alpha + size_t(y) * size_t(m_width);
        for (int x = 0; x < m_width; ++x, d += 3) {
            const uint32_t c = s[x];
            d[0] = uint8_t(c >> 16);
            d[1] = uint8_t(c >> 8);
            d[2] = uint8_t(c);
            a[x] = uint8_t(c >> 24);
        }
    }
}

bool TIEBitmap::operator==(const TIEBitmap& other) const
{
    if (m_width != other.m_width || m_height != other.m_height)
        return false;
    const size_t n = size_t(m_width) * size_t(m_height);
    if (n == 0)
        return true;
    if (std::memcmp(m_rgb.get(), other.m_rgb.get(), n * 3) != 0)
        return false;
    // A missing plane counts as fully opaque, so it equals a plane holding only 255.
    if (bool(m_alpha) != bool(other.m_alpha))
        return !HasTransparency() && !other.HasTransparency();
    return !m_alpha || std::memcmp(m_alpha.get(), other.m_alpha.get(), n) == 0;
}
