#include "platform/imagesuite/ImageIOInternal.h"

#include <cstring>
#include <vector>

#include "platform/rawproc/WrittenXmp.h"

// The layered picture format's merged (composite) image: read for 8- and
// 16-bit grey, RGB and CMYK, raw or run-length coded; written flat as 8-bit RGB
// with run-length coding.

namespace imageio {
namespace {

class Cursor {
public:
    Cursor(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    bool Has(size_t k) const { return k <= m_n - m_pos; }
    bool Skip(size_t k)
    {
        if (!Has(k))
            return false;
        m_pos += k;
        return true;
    }
    bool U16(uint32_t& v)
    {
        if (!Has(2))
            return false;
        v = (uint32_t(m_p[m_pos]) << 8) | m_p[m_pos + 1];
        m_pos += 2;
        return true;
    }
    bool U32(uint32_t& v)
    {
        if (!Has(4))
            return false;
        v = (uint32_t(m_p[m_pos]) << 24) | (uint32_t(m_p[m_pos + 1]) << 16) | (uint32_t(m_p[m_pos + 2]) << 8) |
            m_p[m_pos + 3];
        m_pos += 4;
        return true;
    }
    size_t Pos() const { return m_pos; }
    size_t Size() const { return m_n; }
    const uint8_t* At(size_t pos) const { return m_p + pos; }

private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_pos = 0;
};

// PackBits: false when the row's data runs out or overflows the row.
bool UnpackBits(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t dstLen)
{
    size_t i = 0, o = 0;
    while (o < dstLen) {
        if (i >= srcLen)
            return false;
        const int n = int8_t(src[i++]);
        if (n >= 0) {
            const size_t k = size_t(n) + 1;
            if (i + k > srcLen || o + k > dstLen)
                return false;
            std::memcpy(dst + o, src + i, k);
            i += k;
            o += k;
        } else if (n != -128) {
            const size_t k = size_t(1 - n);
            if (i >= srcLen || o + k > dstLen)
                return false;
            std::memset(dst + o, src[i++], k);
            o += k;
        }
    }
    return true;
}

void PackBits(const uint8_t* src, size_t n, QByteArray& out)
{
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && src[i + run] == src[i])
            ++run;
        if (run >= 2) {
            out.append(char(int8_t(1 - int(run))));
            out.append(char(src[i]));
            i += run;
            continue;
        }
        size_t lit = 1;
        while (i + lit < n && lit < 128 && !(i + lit + 1 < n && src[i + lit] == src[i + lit + 1]))
            ++lit;
        out.append(char(lit - 1));
        out.append(reinterpret_cast<const char*>(src + i), qsizetype(lit));
        i += lit;
    }
}

void PutU16(QByteArray& out, uint32_t v)
{
    out.append(char(v >> 8));
    out.append(char(v));
}

void PutU32(QByteArray& out, uint32_t v)
{
    PutU16(out, v >> 16);
    PutU16(out, v & 0xFFFF);
}

}  // namespace

bool ReadPsd(const QByteArray& data, TIEBitmap& out, TImageIOParams& params, QString& error)
{
    Cursor c(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    const auto broken = [&](const char* why) {
        out.Clear();
        error = LibraryFailure(QStringLiteral("Файл PSD повреждён."), why);
        return false;
    };
    const auto unsupported = [&](const char* why) {
        out.Clear();
        error = LibraryFailure(QStringLiteral("Этот вид файлов PSD не поддерживается."), why);
        return false;
    };
    if (!c.Has(26) || std::memcmp(c.At(0), "8BPS", 4) != 0)
        return broken("signature missing");
    c.Skip(4);
    uint32_t version = 0, channels = 0, height = 0, width = 0, depth = 0, mode = 0;
    c.U16(version);
    c.Skip(6);
    c.U16(channels);
    c.U32(height);
    c.U32(width);
    c.U16(depth);
    c.U16(mode);
    if (version != 1)
        return unsupported("large document version");
    if (channels < 1 || channels > 56)
        return broken("channel count");
    if (!CheckImageSize(width, height, &error))
        return false;
    if (depth != 8 && depth != 16)
        return unsupported("bit depth");
    const bool rgb = mode == 3;
    const bool cmyk = mode == 4;
    if (!(rgb || cmyk || mode == 1))
        return unsupported("colour mode");
    const uint32_t colourChannels = rgb ? 3 : cmyk ? 4 : 1;
    if (channels < colourChannels)
        return broken("too few channels for the colour mode");

    uint32_t len = 0;
    if (!c.U32(len) || !c.Skip(len))   // colour mode data
        return broken("colour mode data");
    if (!c.U32(len) || !c.Has(len))
        return broken("image resources");
    {
        // Resolution resource (the horizontal and vertical pixels per inch),
        // and what a save keeps: the colour profile, XMP and IPTC.
        Cursor r(c.At(c.Pos()), len);
        uint32_t sig = 0, id = 0, nameLen = 0, size = 0;
        while (r.Has(12)) {
            r.U32(sig);
            r.U16(id);
            if (!r.Has(1))
                break;
            nameLen = *r.At(r.Pos());
            if (!r.Skip((nameLen + 2) & ~1u) || !r.U32(size) || !r.Has(size))
                break;
            if (id == 0x03ED && size >= 16) {
                Cursor res(r.At(r.Pos()), size);
                uint32_t h = 0, hu = 0, wu = 0, v = 0;
                res.U32(h);
                res.U16(hu);
                res.U16(wu);
                res.U32(v);
                if (h > 0 && v > 0) {
                    params.DpiX = h / 65536.0;
                    params.DpiY = v / 65536.0;
                }
            }
            const QByteArray data =
                size > 0 ? QByteArray(reinterpret_cast<const char*>(r.At(r.Pos())), qsizetype(size)) : QByteArray();
            if (id == 0x040F)   // the colour profile
                params.IccProfile = data;
            else if (id == 0x0424)   // the XMP packet
                params.XmpPacket = data;
            else if (id == 0x0404)   // IPTC records
                params.IptcData = data;
            if (!r.Skip((size + 1) & ~1u))
                break;
        }
        c.Skip(len);
    }
    if (!c.U32(len) || !c.Has(len))
        return broken("layer section");
    bool mergedAlpha = false;
    if (len >= 6) {
        Cursor l(c.At(c.Pos()), len);
        uint32_t layerInfoLen = 0, count = 0;
        l.U32(layerInfoLen);
        if (layerInfoLen >= 2 && l.U16(count))
            mergedAlpha = int16_t(count) < 0;
    }
    c.Skip(len);
    const bool alpha = mergedAlpha && channels > colourChannels;
    const uint32_t used = colourChannels + (alpha ? 1 : 0);

    uint32_t compression = 0;
    if (!c.U16(compression))
        return broken("image data missing");
    if (compression > 1)
        return unsupported("compression");
    const size_t bytesPerSample = depth / 8;
    const size_t rowBytes = size_t(width) * bytesPerSample;
    std::vector<uint8_t> row(rowBytes);

    // Where each channel's rows start, and for coded data each row's length.
    // A file too short for the picture its header declares is refused here,
    // before the picture is allocated: a run of 128 bytes takes 2 coded bytes,
    // so no coded row is shorter than that allows.
    std::vector<uint32_t> counts;
    size_t dataStart = c.Pos();
    if (compression == 1) {
        const size_t rows = size_t(channels) * height;
        if (!c.Has(rows * 2))
            return broken("row length table");
        counts.resize(rows);
        for (size_t i = 0; i < rows; ++i)
            c.U16(counts[i]);
        dataStart = c.Pos();
        const size_t shortestRow = 2 * ((rowBytes + 127) / 128);
        size_t coded = 0;
        for (size_t i = 0; i < size_t(used) * height; ++i) {
            if (counts[i] < shortestRow)
                return broken("run-length row too short");
            coded += counts[i];
        }
        if (!c.Has(coded))
            return broken("pixel data past end of file");
    } else if (!c.Has(rowBytes * height * used)) {
        return broken("pixel data past end of file");
    }
    out.AllocateUninitialized(int(width), int(height));
    uint8_t* alphaBase = alpha ? out.AlphaChannel() : nullptr;
    // CMYK: cyan, magenta and yellow wait in the colour bytes, black here,
    // until the pixel is whole.
    std::vector<uint8_t> black(cmyk ? size_t(width) * height : 0);
    size_t offset = dataStart;
    for (uint32_t ch = 0; ch < used; ++ch) {
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* src = nullptr;
            if (compression == 1) {
                const uint32_t n = counts[size_t(ch) * height + y];
                if (offset > c.Size() || n > c.Size() - offset)
                    return broken("pixel data past end of file");
                if (!UnpackBits(c.At(offset), n, row.data(), rowBytes))
                    return broken("run-length data");
                offset += n;
                src = row.data();
            } else {
                src = c.At(offset);
                offset += rowBytes;
            }
            if (cmyk && ch == 3) {
                uint8_t* k = black.data() + size_t(y) * width;
                for (uint32_t x = 0; x < width; ++x)
                    k[x] = src[x * bytesPerSample];
            } else if (ch < colourChannels) {
                uint8_t* d = out.ScanLine(int(y));
                if (rgb || cmyk) {
                    d += ch;
                    for (uint32_t x = 0; x < width; ++x, d += 3)
                        *d = src[x * bytesPerSample];
                } else {
                    for (uint32_t x = 0; x < width; ++x, d += 3)
                        d[0] = d[1] = d[2] = src[x * bytesPerSample];
                }
            } else {
                uint8_t* a = alphaBase + size_t(y) * width;
                for (uint32_t x = 0; x < width; ++x)
                    a[x] = src[x * bytesPerSample];
            }
        }
    }
    if (cmyk) {
        // Stored as 255 - ink, as Adobe's CMYK JPEGs are.
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* d = out.ScanLine(int(y));
            const uint8_t* k = black.data() + size_t(y) * width;
            for (uint32_t x = 0; x < width; ++x, d += 3) {
                const uint8_t pixel[4] = {d[0], d[1], d[2], k[x]};
                CmykToRgb(pixel, true, d);
            }
        }
    }
    return true;
}

bool WritePsd(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error)
{
    const uint32_t w = uint32_t(bmp.Width()), h = uint32_t(bmp.Height());
    if (w > 30000 || h > 30000) {
        error = QStringLiteral("Изображение слишком велико для PSD");
        return false;
    }
    out.clear();
    out.append("8BPS", 4);
    PutU16(out, 1);
    out.append(6, '\0');
    PutU16(out, 3);
    PutU32(out, h);
    PutU32(out, w);
    PutU16(out, 8);
    PutU16(out, 3);
    PutU32(out, 0);   // no colour mode data
    QByteArray res;
    if (params.DpiX > 0 && params.DpiY > 0) {
        res.append("8BIM", 4);
        PutU16(res, 0x03ED);
        PutU16(res, 0);   // empty name, padded
        PutU32(res, 16);
        PutU32(res, uint32_t(params.DpiX * 65536.0 + 0.5));
        PutU16(res, 1);
        PutU16(res, 1);
        PutU32(res, uint32_t(params.DpiY * 65536.0 + 0.5));
        PutU16(res, 1);
        PutU16(res, 1);
    }
    // What the photo carries: IPTC records, the colour profile, the EXIF
    // block and the XMP packet, each a resource of its own.
    const auto resource = [&res](uint16_t id, const QByteArray& data) {
        if (data.isEmpty() || data.size() >= (1 << 24))
            return;
        res.append("8BIM", 4);
        PutU16(res, id);
        PutU16(res, 0);   // empty name, padded
        PutU32(res, uint32_t(data.size()));
        res.append(data);
        if (data.size() % 2)
            res.append('\0');
    };
    resource(0x0404, params.IptcData);
    resource(0x040F, params.IccProfile);
    resource(0x0422, ExifBlockForOtherFormats(bmp, params));
    resource(0x0424, params.XmpPacket.isEmpty()
                         ? QByteArray()
                         : QByteArray::fromStdString(writtenxmp::StampWrittenPicture(
                               std::string_view(params.XmpPacket.constData(), size_t(params.XmpPacket.size())),
                               bmp.Width(), bmp.Height())));
    PutU32(out, uint32_t(res.size()));
    out.append(res);
    PutU32(out, 0);   // no layers: the picture is the merged image
    PutU16(out, 1);   // run-length coded
    std::vector<uint8_t> plane(w);
    QByteArray body;
    std::vector<uint32_t> counts;
    counts.reserve(size_t(h) * 3);
    for (int ch = 0; ch < 3; ++ch) {
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* s = bmp.ScanLine(int(y)) + ch;
            for (uint32_t x = 0; x < w; ++x, s += 3)
                plane[x] = *s;
            const qsizetype before = body.size();
            PackBits(plane.data(), w, body);
            counts.push_back(uint32_t(body.size() - before));
        }
    }
    for (uint32_t n : counts)
        PutU16(out, n);
    out.append(body);
    return true;
}

}  // namespace imageio
