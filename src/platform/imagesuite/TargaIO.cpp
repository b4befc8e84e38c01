/*
 * Decodes Targa bytes held in memory into a bitmap and encodes a bitmap back into Targa bytes.
 * Reading goes in file order: an 18-byte header, an optional ID field, an optional palette, then
 * the pixels, with one offset carried through these stages and checked against the data size.
 * Palette entries and true-colour pixels share one colour decoder, and the descriptor's direction
 * bits decide where a pixel lands. Writing produces a single form, uncompressed true colour with
 * rows top to bottom, which the reader accepts.
 */
#include "platform/imagesuite/ImageIOInternal.h"

#include <cstring>
#include <vector>

namespace imageio {
namespace {

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// One decoded colour in B, G, R, A order from a stored pixel of 15/16/24/32 bits.
void DecodeColour(const uint8_t* s, int bytes, uint8_t* bgra)
{
    // Five-bit channels are stretched to 0..255 with rounding: 31 gives 255, and 16 gives (16 *
    // 255 + 15) / 31 = 132. The top bit becomes alpha, which the reader keeps only where it wants
    // an alpha channel.
    if (bytes == 2) {
        const int v = s[0] | (s[1] << 8);
        bgra[0] = uint8_t(((v & 0x1F) * 255 + 15) / 31);
        bgra[1] = uint8_t((((v >> 5) & 0x1F) * 255 + 15) / 31);
        bgra[2] = uint8_t((((v >> 10) & 0x1F) * 255 + 15) / 31);
        bgra[3] = (v & 0x8000) ? 255 : 0;
    } else {
        bgra[0] = s[0];
        bgra[1] = s[1];
        bgra[2] = s[2];
        bgra[3] = bytes == 4 ? s[3] : 255;
    }
}

}  // namespace

bool ReadTarga(const QByteArray& data, TIEBitmap& out, TImageIOParams&, QString& error)
{
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    const size_t size = size_t(data.size());
    // Failures reported here also clear the bitmap, so a half-decoded picture is not left in it.
    const auto broken = [&](const char* why) {
        out.Clear();
        error = LibraryFailure(QStringLiteral("Файл TGA повреждён."), why);
        return false;
    };
    if (size < 18)
        return broken("header too short");
    const int idLength = p[0], mapType = p[1], type = p[2];
    const int mapStart = Le16(p + 3), mapLength = Le16(p + 5), mapDepth = p[7];
    const int w = Le16(p + 12), h = Le16(p + 14), depth = p[16], descriptor = p[17];
    // Bit 3 of the type marks run-length coding and the rest names the kind: type 10 is kind 2
    // (true colour) with runs.
    const int base = type & ~8;
    const bool rle = (type & 8) != 0;
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
        return broken("unsupported image type");
    if (!CheckImageSize(w, h, &error))
        return false;
    const bool depthOk = base == 1 ? depth == 8
                       : base == 3 ? depth == 8
                                   : (depth == 15 || depth == 16 || depth == 24 || depth == 32);
    if (!depthOk)
        return broken("unsupported pixel depth");
    size_t pos = 18 + size_t(idLength);
    std::vector<uint8_t> palette;   // BGRA entries
    if (mapType == 1) {
        const int entryBytes = (mapDepth + 7) / 8;
        if (entryBytes < 2 || entryBytes > 4)
            return broken("unsupported palette depth");
        const size_t mapBytes = size_t(mapLength) * entryBytes;
        if (pos + mapBytes > size)
            return broken("palette past end of file");
        // Entries below mapStart are zero-filled, so a stored index addresses the table directly
        // without subtracting mapStart.
        palette.resize(size_t(mapStart + mapLength) * 4, 0);
        for (int i = 0; i < mapLength; ++i)
            DecodeColour(p + pos + size_t(i) * entryBytes, entryBytes, &palette[size_t(mapStart + i) * 4]);
        // A true-colour or grey file may carry a palette too; its bytes must be skipped to reach
        // the pixels.
        pos += mapBytes;
    } else if (mapType != 0 || base == 1) {
        return broken("missing palette");
    }

    const int bytesPerPixel = (depth + 7) / 8;
    // A file too short for the picture its header declares is refused before
    // the picture is allocated: a run packet codes at most 128 pixels.
    const size_t pixels = size_t(w) * size_t(h);
    // A lower bound, since a literal packet is never shorter than a run packet: 300 run-coded
    // pixels of 24 bits need at least 3 packets of 4 bytes, 12 in all.
    const size_t leastData = rle ? (pixels + 127) / 128 * size_t(1 + bytesPerPixel) : pixels * size_t(bytesPerPixel);
    // The first test must come first: size - pos is unsigned and would wrap if the ID field ran
    // past the end.
    if (pos > size || size - pos < leastData)
        return broken("pixel data past end of file");
    const int alphaBits = descriptor & 0x0F;
    // A 32-bit pixel's fourth byte counts as alpha only if the descriptor declares alpha bits; for
    // palette pictures the entry depth decides instead.
    const bool wantAlpha = (depth == 32 && alphaBits > 0) || (depth == 16 && alphaBits == 1) ||
                           (base == 1 && palette.size() && mapDepth == 32);
    out.AllocateUninitialized(w, h);
    uint8_t* alpha = wantAlpha ? out.AlphaChannel() : nullptr;
    const bool topDown = (descriptor & 0x20) != 0;
    const bool rightToLeft = (descriptor & 0x10) != 0;

    const size_t total = size_t(w) * size_t(h);
    size_t done = 0;
    // Packet state lives outside the pixel loop, so a packet may run on from one row into the
    // next.
    int runLeft = 0;
    bool runRepeat = false;
    const uint8_t* runPixel = nullptr;
    bool anyAlpha = false;
    while (done < total) {
        const uint8_t* src = nullptr;
        if (rle) {
            if (runLeft == 0) {
                if (pos >= size)
                    return broken("pixel data past end of file");
                const int head = p[pos++];
                runRepeat = (head & 0x80) != 0;
                // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times, 0x03
                // precedes 4 literal pixels.
                runLeft = (head & 0x7F) + 1;
                if (runRepeat) {
                    if (pos + size_t(bytesPerPixel) > size)
                        return broken("pixel data past end of file");
                    runPixel = p + pos;
                    pos += size_t(bytesPerPixel);
                }
            }
            if (runRepeat) {
                src = runPixel;
            } else {
                if (pos + size_t(bytesPerPixel) > size)
                    return broken("pixel data past end of file");
                src = p + pos;
                pos += size_t(bytesPerPixel);
            }
            --runLeft;
        } else {
            if (pos + size_t(bytesPerPixel) > size)
                return broken("pixel data past end of file");
            src = p + pos;
            pos += size_t(bytesPerPixel);
        }
        uint8_t bgra[4];
        if (base == 1) {
            const size_t idx = size_t(src[0]) * 4;
            if (idx + 4 > palette.size())
                return broken("palette index out of range");
            std::memcpy(bgra, &palette[idx], 4);
        } else if (base == 3) {
            bgra[0] = bgra[1] = bgra[2] = src[0];
            bgra[3] = 255;
        } else {
            DecodeColour(src, bytesPerPixel, bgra);
        }
        const int sx = int(done % size_t(w));
        const int sy = int(done / size_t(w));
        // Pixels are counted in stored order, then mirrored as needed: in a 4 x 3 picture stored
        // bottom-up, pixel 5 has sx 1, sy 1 and pixel 2 goes to x 2, y 2.
        const int x = rightToLeft ? w - 1 - sx : sx;
        const int y = topDown ? sy : h - 1 - sy;
        uint8_t* d = out.ScanLine(y) + size_t(x) * 3;
        d[0] = bgra[2];
        d[1] = bgra[1];
        d[2] = bgra[0];
        if (alpha) {
            alpha[size_t(y) * w + x] = bgra[3];
            anyAlpha = anyAlpha || bgra[3] != 0;
        }
        ++done;
    }
    // Many writers leave the alpha bytes at zero; such a picture is opaque.
    if (alpha && !anyAlpha)
        out.RemoveAlphaChannel();
    return true;
}

bool WriteTarga(const TIEBitmap& bmp, const TImageIOParams&, QByteArray& out, QString& error)
{
    const int w = bmp.Width(), h = bmp.Height();
    // The header holds each side in 16 bits.
    if (w > 65535 || h > 65535) {
        error = QStringLiteral("Изображение слишком велико для TGA");
        return false;
    }
    const bool alpha = bmp.HasAlphaChannel();
    const int bpp = alpha ? 4 : 3;
    // The size_t operand keeps the product from being computed in int, where a large picture would
    // overflow.
    out.resize(qsizetype(18 + size_t(w) * h * bpp));
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    // Zeroing leaves the ID length, palette fields and origin at 0, so pixels start right after
    // the header.
    std::memset(p, 0, 18);
    p[2] = 2;   // uncompressed true colour
    p[12] = uint8_t(w);
    p[13] = uint8_t(w >> 8);
    p[14] = uint8_t(h);
    p[15] = uint8_t(h >> 8);
    p[16] = uint8_t(bpp * 8);
    // The low bits declare 8 alpha bits; without them ReadTarga would ignore the fourth byte.
    p[17] = uint8_t(0x20 | (alpha ? 8 : 0));   // rows top to bottom
    uint8_t* d = p + 18;
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = bmp.ScanLine(y);
        const uint8_t* a = alpha ? bmp.AlphaScanLine(y) : nullptr;
        for (int x = 0; x < w; ++x, s += 3, d += bpp) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            if (a)
                d[3] = a[x];
        }
    }
    return true;
}

}  // namespace imageio
