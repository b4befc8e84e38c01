#pragma once

#include <QImage>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {
bool InsideParallelBand();
}

// 32-bit pixel, 0xAARRGGBB.
using TColor32 = uint32_t;

constexpr TColor32 clBlack32 = 0xFF000000u;
constexpr TColor32 clWhite32 = 0xFFFFFFFFu;
constexpr TColor32 clTransparent32 = 0x00000000u;

constexpr uint8_t AlphaComponent(TColor32 c) { return uint8_t(c >> 24); }
constexpr uint8_t RedComponent(TColor32 c) { return uint8_t(c >> 16); }
constexpr uint8_t GreenComponent(TColor32 c) { return uint8_t(c >> 8); }
constexpr uint8_t BlueComponent(TColor32 c) { return uint8_t(c); }
constexpr TColor32 Color32(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return (TColor32(a) << 24) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
}

enum class TDrawMode { dmOpaque, dmBlend };

// The picture store of the editor: one contiguous block of Width x Height
// pixels, rows top to bottom, no padding.
//
// Copies share the pixel memory until one of them writes (copy on write):
// the picture in the view, the as-opened and base copies and the history
// points are one buffer until an edit changes one of them. Every non-const
// pixel access (Bits, ScanLine, SetPixel, ImageView, Clear...) first gives
// this bitmap memory of its own when the memory is shared. Inside the bands
// of a parallel loop that access takes a lock, so bands asking at once make
// one copy between them; a routine that writes rows from several threads
// still does best to take its pointers (or call Bits()) before the loop, so
// the copy runs on all threads and the rows take no lock.
class TBitmap32 {
public:
    TBitmap32() = default;
    TBitmap32(int width, int height);
    TBitmap32(const TBitmap32& other);
    TBitmap32(TBitmap32&& other) noexcept;
    TBitmap32& operator=(const TBitmap32& other);
    TBitmap32& operator=(TBitmap32&& other) noexcept;
    ~TBitmap32() = default;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Empty() const { return m_width <= 0 || m_height <= 0; }
    QRect BoundsRect() const { return QRect(0, 0, m_width, m_height); }
    size_t PixelCount() const { return size_t(m_width) * size_t(m_height); }
    size_t ByteSize() const { return PixelCount() * sizeof(TColor32); }

    // Resizes the store; the pixels are cleared to transparent black.
    // Negative sizes count as 0. Throws std::bad_alloc when memory runs out.
    void SetSize(int width, int height);
    // Same without clearing, for routines that write every pixel themselves.
    // With mapNow false, large memory new from the system is left unmapped
    // for a TPixelMapAhead and the writer (see PixelMemory.h).
    void SetSizeUninitialized(int width, int height, bool mapNow = true);
    void Delete() { SetSize(0, 0); }

    void Assign(const TBitmap32& src) { *this = src; }
    void Clear(TColor32 color = clBlack32);
    // Fills [x1, x2) x [y1, y2), clipped to the bitmap.
    void FillRect(int x1, int y1, int x2, int y2, TColor32 color);
    void FillRect(const QRect& r, TColor32 color) { FillRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1, color); }

    TColor32* Bits()
    {
        MakeUnique();
        if (m_opaqueKnown)
            m_opaqueKnown = false;  // the caller may write
        return m_data;
    }
    const TColor32* Bits() const { return m_data; }
    // Writing access for a routine that keeps every pixel's alpha as it is:
    // a picture known to be opaque stays known to be opaque, so its commit
    // need not check it again.
    TColor32* BitsKeepingAlpha()
    {
        MakeUnique();
        return m_data;
    }
    // Writing access for a routine about to write every pixel from the pixel
    // of `source` at the same place, keeping its alpha (a lookup through
    // colour tables): this bitmap takes source's size and memory of its own,
    // shared memory being let go rather than copied, and is known to be
    // opaque when source is, so its commit need not check it again.
    TColor32* BitsOverwrittenKeepingAlphaOf(const TBitmap32& source)
    {
        if (&source == this)
            return BitsKeepingAlpha();
        SetSizeUninitialized(source.m_width, source.m_height);
        m_opaqueKnown = source.m_opaqueKnown;
        return m_data;
    }
    const TColor32* ConstBits() const { return m_data; }
    TColor32* ScanLine(int y) { return Bits() + size_t(y) * size_t(m_width); }
    const TColor32* ScanLine(int y) const { return m_data + size_t(y) * size_t(m_width); }
    TColor32 Pixel(int x, int y) const { return ScanLine(y)[x]; }
    void SetPixel(int x, int y, TColor32 c) { ScanLine(y)[x] = c; }

    // True when another bitmap holds the same pixel memory.
    bool IsShared() const { return m_owner && m_owner.use_count() > 1; }
    bool SharesPixelsWith(const TBitmap32& other) const { return m_data && m_data == other.m_data; }
    // Gives this bitmap pixel memory of its own (a copy when it was shared).
    void MakeUnique()
    {
        if (qv::InsideParallelBand())
            MakeUniqueInBand();
        else if (IsShared())
            Detach();
    }

    // Pixel buffers alive in the process and their bytes (for memory checks).
    static long LiveBuffers();
    static long long LiveBufferBytes();
    // Bounds-checked access: reads outside give 0, writes outside are dropped.
    TColor32 PixelS(int x, int y) const;
    void SetPixelS(int x, int y, TColor32 c);

    // How this bitmap is drawn onto another one: copied, or blended by its
    // alpha scaled by MasterAlpha.
    TDrawMode DrawMode() const { return m_drawMode; }
    void SetDrawMode(TDrawMode m) { m_drawMode = m; }
    uint8_t MasterAlpha() const { return m_masterAlpha; }
    void SetMasterAlpha(uint8_t a) { m_masterAlpha = a; }

    // Draws this bitmap with its top-left corner at (x, y) of dst, clipped.
    void DrawTo(TBitmap32& dst, int x, int y) const;
    // Draws the part srcRect of this bitmap at (x, y) of dst, clipped.
    void DrawTo(TBitmap32& dst, int x, int y, const QRect& srcRect) const;

    // A QImage that paints straight into this bitmap's pixels (no copy);
    // valid until the bitmap is resized or destroyed.
    QImage ImageView();
    QImage ImageView() const;
    // A deep copy as an independent QImage (Format_ARGB32).
    QImage ToQImage() const;
    // Copies a QImage of any format (converted to non-premultiplied ARGB32).
    void FromQImage(const QImage& image);

    bool operator==(const TBitmap32& other) const;
    bool operator!=(const TBitmap32& other) const { return !(*this == other); }

private:
    void Detach();
    void MakeUniqueInBand();
    void Allocate(size_t count, bool mapNow = true);

    int m_width = 0;
    int m_height = 0;
    std::shared_ptr<TColor32> m_owner;  // the pixel memory, shared by copies
    TColor32* m_data = nullptr;         // m_owner.get(), kept for fast access
    friend bool IsOpaque(const TBitmap32& bmp);
    friend void MakeOpaque(TBitmap32& bmp);
    friend void CopyOpaque(const TBitmap32& src, TBitmap32& dst);
    friend void KeepKnownOpaqueness(bool wasOpaque, TBitmap32& bmp);
    friend bool KnownOpaque(const TBitmap32& bmp);
    TDrawMode m_drawMode = TDrawMode::dmOpaque;
    uint8_t m_masterAlpha = 255;
    // Every alpha is known to be 255 (set by IsOpaque and MakeOpaque, cleared
    // by every writing access), so a commit checks an opaque picture once.
    mutable bool m_opaqueKnown = false;
};

// True when every pixel's alpha is 255 (reads only).
bool IsOpaque(const TBitmap32& bmp);
// Whether every alpha is known to be 255 without a pass over the pixels, and
// that knowledge carried to a picture whose pixels were only moved (a turn
// or a mirror), so its commit does not check them again.
bool KnownOpaque(const TBitmap32& bmp);
void KeepKnownOpaqueness(bool wasOpaque, TBitmap32& bmp);
// Sets every pixel's alpha to 255, keeping its colour. A picture that is
// opaque already is left untouched (its memory stays shared).
void MakeOpaque(TBitmap32& bmp);
// dst (already of src's size) takes src's colours, fully opaque.
void CopyOpaque(const TBitmap32& src, TBitmap32& dst);
// Paints every pixel over a solid background by its alpha (the result is opaque).
void FlattenOnto(TBitmap32& bmp, TColor32 background);
// The outermost one-pixel ring gets alpha 0 (colours kept), so a warped or
// remapped picture fades into what lies under it instead of stepping.
void MakeBorderTransparent(TBitmap32& bmp);

// Blends foreground f over background b with weight alpha(f) * master / 255.
// The result's alpha is the usual "over" composite of the two alphas.
TColor32 BlendOver(TColor32 f, TColor32 b, uint8_t master = 255);
