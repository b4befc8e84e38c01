/*
 * Converts between GIF bytes in memory and a TIEBitmap, using giflib. Giflib never touches a file
 * here: it pulls input through GifReadMem and pushes output through GifWriteMem, each finding its
 * buffer in the gif's UserData. Reading walks the records until the first image, checks the sizes
 * it claims against the bytes left, then paints that frame onto the logical screen. Writing first
 * turns the picture into palette indices, exactly if its colours fit and by quantizing otherwise,
 * and then emits header, transparency block, image descriptor and rows in that order. Both the
 * plain and the interlaced save share this writer.
 */
#include "platform/imagesuite/ImageIOInternal.h"
#include "platform/imagesuite/GifWrite.h"
#include "platform/imagesuite/ColourQuantizer.h"
#include "platform/fs/SafeFile.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <gif_lib.h>

namespace imageio {
namespace {

// Read cursor over bytes it doesn't own. pos never passes size, because GifReadMem clamps each
// step.
struct GifInput {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int GifReadMem(GifFileType* gif, GifByteType* buf, int n)
{
    auto* in = static_cast<GifInput*>(gif->UserData);
    if (n <= 0)
        return 0;
    // Near the end this gives fewer bytes than asked, and giflib takes a short count as a read
    // error, so a truncated file fails instead of reading past the buffer.
    const size_t k = std::min(size_t(n), in->size - in->pos);
    std::memcpy(buf, in->data + in->pos, k);
    in->pos += k;
    return int(k);
}

int GifWriteMem(GifFileType* gif, const GifByteType* buf, int n)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(buf), n);
    return n;
}

// Lets unique_ptr close the decoder on each return path of ReadGif. The close error is dropped, as
// the result is already decided by then.
struct GifCloser {
    void operator()(GifFileType* g) const
    {
        int err = 0;
        DGifCloseFile(g, &err);
    }
};

// The most pixels LZW data of this many bytes can decode to: a code of w
// bits stands for at most 2^w pixels (one more than the table has entries),
// and the table stops at 12-bit codes, so no byte yields more than
// 8 * 4096 / 12 pixels.
qint64 MaxLzwPixels(qint64 bytes) { return bytes * 8 * 4096 / 12; }

// The logical screen beyond the first frame is empty, so a screen larger than
// the frame is allowed up to this size whatever the data holds.
constexpr qint64 kMaxBlankScreenPixels = 4096LL * 4096;

// The library's text goes to the log through LibraryFailure; the caller gets only the Russian
// sentence. GifErrorString gives null for a code it doesn't know.
QString GifFailure(int code)
{
    const char* text = GifErrorString(code);
    return LibraryFailure(QStringLiteral("Файл GIF повреждён."), text ? text : "unknown error");
}

}  // namespace

// Reads the first picture of the file onto its logical screen.
bool ReadGif(const QByteArray& data, TIEBitmap& out, TImageIOParams&, QString& error)
{
    // Must be declared before gif: the decoder keeps a pointer to it until closed, and locals are
    // destroyed in reverse order.
    GifInput input{reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), 0};
    int err = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, GifReadMem, &err));
    if (!gif) {
        error = GifFailure(err);
        return false;
    }
    GifFileType* g = gif.get();
    // Pixel indices are 0 to 255, so -1 matches none and means no transparent colour.
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(g, &type) == GIF_ERROR) {
            error = GifFailure(g->Error);
            return false;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            error = QStringLiteral("Файл GIF не содержит изображения");
            return false;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) {
                error = GifFailure(g->Error);
                return false;
            }
            // ext[0] is the length of the sub-block and its data starts at ext + 1, so the length
            // is tested before four bytes are read from it.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
                    transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks have to be read up to the null that ends them, otherwise
            // the next record type would be taken from the middle of the extension.
            while (ext) {
                if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) {
                    error = GifFailure(g->Error);
                    return false;
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(g) == GIF_ERROR) {
            error = GifFailure(g->Error);
            return false;
        }
        const GifImageDesc& d = g->Image;
        // A frame's own palette takes precedence over the global one. Both belong to the decoder,
        // so map is valid only while gif is open.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
        if (!map || map->ColorCount <= 0) {
            error = QStringLiteral("Файл GIF без палитры");
            return false;
        }
        if (!CheckImageSize(d.Width, d.Height, &error))
            return false;
        int cw = g->SWidth, ch = g->SHeight;
        // The screen grows to enclose a frame that sticks out. A 100 x 80 screen with a 90 x 50
        // frame at (20, 10) becomes 110 x 80, so the row offsets below stay inside the bitmap.
        if (cw < d.Left + d.Width || ch < d.Top + d.Height || cw <= 0 || ch <= 0) {
            cw = std::max(cw, d.Left + d.Width);
            ch = std::max(ch, d.Top + d.Height);
        }
        if (!CheckImageSize(cw, ch, &error))
            return false;
        // Nothing is allocated for a size the rest of the file cannot hold:
        // the frame needs codes for every pixel, and a screen larger than a
        // photo's worth around it is only a claim.
        const qint64 framePixels = qint64(d.Width) * d.Height;
        // input.pos already stands past the image descriptor, so only bytes that can still hold
        // pixels count. With 1000 bytes left the limit is 2,730,666 pixels, and a 2000 x 2000
        // frame is refused.
        const qint64 decodable = MaxLzwPixels(qint64(input.size - input.pos));
        if (framePixels > decodable ||
            qint64(cw) * ch > std::max({framePixels, decodable, kMaxBlankScreenPixels})) {
            error = DamagedImageMessage();
            return false;
        }
        out.Allocate(cw, ch);
        uint8_t* alpha = nullptr;
        const bool frameCovers = d.Left == 0 && d.Top == 0 && d.Width == cw && d.Height == ch;
        // Alpha is needed only if some pixel may stay unpainted. It starts at 0 everywhere, and
        // the paint loop sets 255 for each pixel it writes.
        if (transparent >= 0 || !frameCovers) {
            alpha = out.AlphaChannel();
            std::memset(alpha, 0, size_t(cw) * size_t(ch));
        }
        std::vector<GifPixelType> line(size_t(d.Width));
        // rowOrder[i] is the frame row that the i-th stored line belongs to. For an interlaced
        // frame 10 rows high it is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9; the four passes visit each row
        // once, so k ends at d.Height.
        std::vector<int> rowOrder(size_t(d.Height));
        if (d.Interlace) {
            static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            int k = 0;
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < d.Height; y += step[pass])
                    rowOrder[size_t(k++)] = y;
        } else {
            for (int y = 0; y < d.Height; ++y)
                rowOrder[size_t(y)] = y;
        }
        for (int i = 0; i < d.Height; ++i) {
            if (DGifGetLine(g, line.data(), d.Width) == GIF_ERROR) {
                // Rows already painted are discarded, so a failed read leaves no partial picture.
                out.Clear();
                error = DamagedImageMessage();
                return false;
            }
            const int y = d.Top + rowOrder[size_t(i)];
            uint8_t* dst = out.ScanLine(y) + size_t(d.Left) * 3;
            uint8_t* a = alpha ? alpha + size_t(y) * cw + d.Left : nullptr;
            for (int x = 0; x < d.Width; ++x, dst += 3) {
                const int idx = line[size_t(x)];
                if (idx == transparent)
                    continue;
                // An index beyond the palette falls back to entry 0 instead of reading outside the
                // map: with 4 colours, index 6 becomes 0.
                const GifColorType c = map->Colors[idx < map->ColorCount ? idx : 0];
                dst[0] = c.Red;
                dst[1] = c.Green;
                dst[2] = c.Blue;
                if (a)
                    a[x] = 255;
            }
        }
        return true;
    }
}

namespace {

// Use out only when this returns true; a failure midway can leave part of a file in it.
bool WriteGifRows(const TIEBitmap& bmp, bool interlaced, QByteArray& out, QString& error)
{
    const int w = bmp.Width(), h = bmp.Height();
    // GIF stores width and height in 16 bits.
    if (w > 65535 || h > 65535) {
        error = QStringLiteral("Изображение слишком велико для GIF");
        return false;
    }
    const size_t n = size_t(w) * size_t(h);
    // An alpha channel that hides nothing costs no palette slot, so such a picture keeps all 256.
    const bool alpha = bmp.HasAlphaChannel() && bmp.HasTransparency();
    const int paletteSlots = alpha ? 255 : 256;   // the last slot marks transparent pixels
    std::vector<GifByteType> indices(n);
    GifColorType palette[256] = {};
    int used = 0;

    // Pictures with few colours keep them exactly; others are reduced.
    std::unordered_map<uint32_t, int> exact;
    bool fits = true;
    for (int y = 0; y < h && fits; ++y) {
        const uint8_t* s = bmp.ScanLine(y);
        for (int x = 0; x < w; ++x, s += 3) {
            // GIF pixels are either shown or hidden, so alpha is cut at the middle: 127 is hidden,
            // 128 is opaque.
            if (alpha && bmp.AlphaScanLine(y)[x] < 128) {
                indices[size_t(y) * w + x] = GifByteType(255);
                continue;
            }
            const uint32_t key = (uint32_t(s[0]) << 16) | (uint32_t(s[1]) << 8) | s[2];
            auto it = exact.find(key);
            if (it == exact.end()) {
                // Reached only for a colour not seen before, so a picture with exactly
                // paletteSlots colours still fits. With alpha the colours stop at index 254, which
                // keeps 255 for hidden pixels.
                if (used == paletteSlots) {
                    fits = false;
                    break;
                }
                palette[used] = GifColorType{s[0], s[1], s[2]};
                it = exact.emplace(key, used++).first;
            }
            indices[size_t(y) * w + x] = GifByteType(it->second);
        }
    }
    if (!fits) {
        // Photos: a palette made for the picture, with error diffusion.
        std::vector<uint8_t> hidden;
        if (alpha) {
            // Uses the same cut at 128 as the exact pass, so both ways hide the same pixels.
            hidden.resize(n);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    hidden[size_t(y) * w + x] = bmp.AlphaScanLine(y)[x] < 128;
        }
        TQuantizedPicture q = QuantizeColours(bmp, paletteSlots, alpha ? hidden.data() : nullptr, 255);
        indices = std::move(q.Indices);
        used = q.Colours;
        for (int i = 0; i < used; ++i)
            palette[i] = GifColorType{q.Palette[size_t(i) * 3], q.Palette[size_t(i) * 3 + 1],
                                      q.Palette[size_t(i) * 3 + 2]};
    }

    // giflib accepts only power-of-two palette sizes, so the full 256 entries are passed however
    // few are used. It copies them, and the map must be freed on each way out.
    ColorMapObject* map = GifMakeMapObject(256, palette);
    if (!map) {
        error = QStringLiteral("Недостаточно памяти для GIF");
        return false;
    }
    // GifWriteMem appends, so old contents would end up in front of the header.
    out.clear();
    int err = 0;
    GifFileType* gif = EGifOpen(&out, GifWriteMem, &err);
    if (!gif) {
        GifFreeMapObject(map);
        error = GifFailure(err);
        return false;
    }
    // The transparency extension belongs to GIF89a, and the version has to be set before the
    // screen descriptor call writes the header.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    if (ok && alpha) {
        // Index 255 is declared transparent, matching the indices above. The block applies to the
        // image that follows it, so it goes before the image descriptor.
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, 255};
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, interlaced, nullptr) == GIF_OK;
    // Interlaced rows go in four passes: every 8th from 0, every 8th from 4,
    // every 4th from 2, every 2nd from 1.
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    // Giflib writes lines in the order it gets them, so interlacing is done here. Plain output
    // enters at pass 3 and runs once with step 1.
    for (int pass = interlaced ? 0 : 3; ok && pass < 4; ++pass)
        for (int y = interlaced ? start[pass] : 0; ok && y < h; y += interlaced ? step[pass] : 1)
            ok = EGifPutLine(gif, indices.data() + size_t(y) * w, w) == GIF_OK;
    // Taken before the close, which releases gif.
    const int code = gif->Error;
    // Closing writes the file's trailer, so its failure also means an incomplete file.
    if (EGifCloseFile(gif, &err) == GIF_ERROR)
        ok = false;
    GifFreeMapObject(map);
    (void)used;
    if (!ok) {
        error = LibraryFailure(QStringLiteral("Ошибка записи GIF."), GifErrorString(code ? code : err));
        return false;
    }
    return true;
}

}  // namespace

bool WriteGif(const TIEBitmap& bmp, const TImageIOParams&, QByteArray& out, QString& error)
{
    return WriteGifRows(bmp, false, out, error);
}

}  // namespace imageio

// The whole file is encoded in memory first, so an encoding failure leaves the target untouched.
bool SaveInterlacedGif(const QString& path, const TIEBitmap& bmp, QString* error)
{
    QByteArray bytes;
    QString err;
    if (!imageio::WriteGifRows(bmp, true, bytes, err)) {
        if (error)
            *error = err;
        return false;
    }
    return WriteFileAtomic(path, bytes, error);
}
