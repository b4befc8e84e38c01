#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>

enum class TIEPixelFormat { ie24RGB };

// The image suite's bitmap: 24-bit RGB pixels (bytes R, G, B), rows top to
// bottom with no padding, plus an optional separate alpha channel of one byte
// a pixel (0 transparent .. 255 opaque). Copies are deep.
class TIEBitmap {
public:
    TIEBitmap() = default;
    TIEBitmap(int width, int height) { Allocate(width, height); }
    TIEBitmap(const TIEBitmap& other) { Assign(other); }
    TIEBitmap(TIEBitmap&&) noexcept = default;
    TIEBitmap& operator=(const TIEBitmap& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    TIEBitmap& operator=(TIEBitmap&&) noexcept = default;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Empty() const { return m_width <= 0 || m_height <= 0; }
    TIEPixelFormat PixelFormat() const { return TIEPixelFormat::ie24RGB; }
    // Only 24-bit RGB exists; kept so callers can state the format they want.
    void SetPixelFormat(TIEPixelFormat) {}
    size_t RowBytes() const { return size_t(m_width) * 3; }

    // Resizes the store; pixels become black and any alpha channel is dropped.
    // Negative sizes count as 0. Throws std::bad_alloc when memory runs out.
    void Allocate(int width, int height);
    // Same without clearing, for decoders that write every pixel.
    void AllocateUninitialized(int width, int height);
    void Clear() { Allocate(0, 0); }
    void Assign(const TIEBitmap& src);
    void Fill(uint8_t r, uint8_t g, uint8_t b);

    uint8_t* ScanLine(int y) { return m_rgb.get() + size_t(y) * RowBytes(); }
    const uint8_t* ScanLine(int y) const { return m_rgb.get() + size_t(y) * RowBytes(); }
    uint8_t* Bits() { return m_rgb.get(); }
    const uint8_t* Bits() const { return m_rgb.get(); }

    // 0x00RRGGBB of one pixel; no bounds check.
    uint32_t Pixel(int x, int y) const
    {
        const uint8_t* p = ScanLine(y) + size_t(x) * 3;
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    void SetPixel(int x, int y, uint8_t r, uint8_t g, uint8_t b)
    {
        uint8_t* p = ScanLine(y) + size_t(x) * 3;
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }

    // Alpha channel. AlphaChannel() creates it (fully opaque) when missing.
    bool HasAlphaChannel() const { return bool(m_alpha); }
    uint8_t* AlphaChannel();
    const uint8_t* AlphaData() const { return m_alpha.get(); }
    uint8_t* AlphaScanLine(int y) { return AlphaChannel() + size_t(y) * size_t(m_width); }
    const uint8_t* AlphaScanLine(int y) const { return m_alpha.get() + size_t(y) * size_t(m_width); }
    uint8_t Alpha(int x, int y) const { return m_alpha ? AlphaScanLine(y)[x] : 255; }
    void RemoveAlphaChannel() { m_alpha.reset(); }
    // True when an alpha channel exists and some pixel is not fully opaque.
    bool HasTransparency() const;

    // Paints every pixel over a solid colour by its alpha and drops the alpha.
    void FlattenAlpha(uint8_t r, uint8_t g, uint8_t b);

    // Deep copies to and from QImage (RGB888, or ARGB32 when alpha exists).
    // ToQImage throws std::bad_alloc when memory runs out.
    QImage ToQImage() const;
    void FromQImage(const QImage& image);

    bool operator==(const TIEBitmap& other) const;
    bool operator!=(const TIEBitmap& other) const { return !(*this == other); }

private:
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<uint8_t[]> m_rgb;
    std::unique_ptr<uint8_t[]> m_alpha;
};
