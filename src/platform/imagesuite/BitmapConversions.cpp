#include "platform/imagesuite/BitmapConversions.h"

#include "platform/gr32/AlphaMix.h"
#include "platform/gr32/BoxReducer.h"
#include "platform/gr32/PixelMemory.h"
#include "platform/gr32/Resamplers.h"

#include "platform/fs/SafeFile.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/ImageIOInternal.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <emmintrin.h>

#include <unistd.h>

#include "platform/parallel/ParallelFor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Rounds to the nearest integer, halves to the even neighbour.
int RoundEven(double v) { return int(std::nearbyint(v)); }

void CopyToIE(const TBitmap32& src, TIEBitmap& dst)
{
    const int w = std::min(src.Width(), dst.Width());
    const int h = std::min(src.Height(), dst.Height());
    if (w <= 0 || h <= 0)
        return;
    uint8_t* alpha = dst.AlphaChannel();
    uint8_t* rgb = dst.Bits();
    const size_t rowBytes = dst.RowBytes();
    const size_t alphaStride = size_t(dst.Width());
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* __restrict s = src.ScanLine(y);
            uint8_t* __restrict d = rgb + size_t(y) * rowBytes;
            uint8_t* __restrict a = alpha + size_t(y) * alphaStride;
            for (int x = 0; x < w; ++x) {
                const TColor32 c = s[x];
                d[3 * x] = uint8_t(c >> 16);
                d[3 * x + 1] = uint8_t(c >> 8);
                d[3 * x + 2] = uint8_t(c);
                a[x] = uint8_t(c >> 24);
            }
        }
    });
}

void CopyToB32(const TIEBitmap& src, TBitmap32& dst)
{
    const int w = std::min(src.Width(), dst.Width());
    const int h = std::min(src.Height(), dst.Height());
    if (w <= 0 || h <= 0)
        return;
    TColor32* base = dst.Bits();  // made unique here, before the threads start
    const size_t stride = size_t(dst.Width());
    const bool hasAlpha = src.HasAlphaChannel();
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* __restrict s = src.ScanLine(y);
            TColor32* __restrict d = base + size_t(y) * stride;
            if (hasAlpha) {
                const uint8_t* __restrict a = src.AlphaScanLine(y);
                for (int x = 0; x < w; ++x)
                    d[x] = (TColor32(a[x]) << 24) | (TColor32(s[3 * x]) << 16) | (TColor32(s[3 * x + 1]) << 8)
                         | s[3 * x + 2];
            } else {
                for (int x = 0; x < w; ++x)
                    d[x] = 0xFF000000u | (TColor32(s[3 * x]) << 16) | (TColor32(s[3 * x + 1]) << 8) | s[3 * x + 2];
            }
        }
    });
}

// Bilinear sample of src at (fx, fy) in pixel-centre coordinates.
TColor32 SampleLinear(const TBitmap32& src, float fx, float fy)
{
    const int w = src.Width(), h = src.Height();
    fx = std::clamp(fx, 0.0f, float(w - 1));
    fy = std::clamp(fy, 0.0f, float(h - 1));
    const int x0 = int(fx), y0 = int(fy);
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const int wx = int((fx - x0) * 256), wy = int((fy - y0) * 256);
    const TColor32 c00 = src.Pixel(x0, y0), c10 = src.Pixel(x1, y0);
    const TColor32 c01 = src.Pixel(x0, y1), c11 = src.Pixel(x1, y1);
    // Where transparency changes, colours count by their alpha.
    if (AlphasDiffer(c00, c10, c01, c11))
        return BilinearAlphaWeighted(c00, c10, c01, c11, uint32_t(wx), uint32_t(wy));
    TColor32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((c00 >> shift) & 0xFF), b = int((c10 >> shift) & 0xFF);
        const int c = int((c01 >> shift) & 0xFF), d = int((c11 >> shift) & 0xFF);
        const int top = a * 256 + (b - a) * wx;
        const int bottom = c * 256 + (d - c) * wx;
        const int v = (top * 256 + (bottom - top) * wy + 32768) >> 16;
        out |= TColor32(std::clamp(v, 0, 255)) << shift;
    }
    return out;
}

// The eight EXIF orientations on a 32-bit bitmap (see ApplyExifOrientation).
void OrientBitmap32(TBitmap32& bmp, int orientation)
{
    if (orientation < 2 || orientation > 8 || bmp.Empty())
        return;
    const int w = bmp.Width(), h = bmp.Height();
    if (orientation <= 4) {
        if (orientation == 3 || orientation == 4)
            for (int y = 0; y < h / 2; ++y)
                std::swap_ranges(bmp.ScanLine(y), bmp.ScanLine(y) + w, bmp.ScanLine(h - 1 - y));
        if (orientation == 2 || orientation == 3)
            for (int y = 0; y < h; ++y)
                std::reverse(bmp.ScanLine(y), bmp.ScanLine(y) + w);
        return;
    }
    TBitmap32 dst;
    dst.SetSizeUninitialized(h, w);
    dst.SetDrawMode(bmp.DrawMode());
    const bool mirrorX = orientation == 7 || orientation == 8;
    const bool mirrorY = orientation == 6 || orientation == 7;
    const TColor32* src = bmp.ConstBits();
    TColor32* out = dst.Bits();
    qv::ParallelFor(w, [&](int dy0, int dy1) {
        for (int dy = dy0; dy < dy1; ++dy) {
            const int sx = mirrorX ? w - 1 - dy : dy;
            TColor32* d = out + size_t(dy) * size_t(h);
            for (int dx = 0; dx < h; ++dx)
                d[dx] = src[size_t(mirrorY ? h - 1 - dx : dx) * size_t(w) + size_t(sx)];
        }
    });
    bmp = std::move(dst);
}

// A picture stored turned or mirrored (EXIF orientations 2..8) placed
// upright while it decodes: the decoder writes a strip of rows into a small
// buffer that stays in the cache, and each finished strip goes straight to
// its place in the picture the view keeps. No second full-size buffer is
// made, nothing is read back from memory, and the turned photo costs about
// what the upright one does.
class TUprightStrips {
public:
    // Rows a strip holds on one thread: 32 rows of a camera photo (768 KB)
    // stay in the second-level cache, and each turned strip writes two whole
    // cache lines to every upright row. With more threads the strip is as
    // many times taller (four at most), so the threads meet once for a
    // larger piece of work instead of waking for every small one.
    static int RowsPerStrip() { return 32 * std::clamp(qv::ParallelThreadCount(), 1, 4); }

    // `picture` is already of the upright size; the stored picture is
    // width x height; `rows` is RowsPerStrip() as the decoder was told it.
    TUprightStrips(TBitmap32& picture, int width, int height, int orientation, int rows)
        : m_width(width), m_height(height), m_orientation(orientation), m_rows(rows), m_picture(picture.Bits()),
          m_strip(size_t(width) * size_t(rows))
    {
    }

    uint8_t* Row(int y) { return reinterpret_cast<uint8_t*>(m_strip.data() + size_t(y % m_rows) * size_t(m_width)); }

    // Rows [y, y + count) are written; a strip is placed once it is whole
    // (or the picture ends). `reducer` (optional) gets the stored rows.
    void RowsDone(int y, int count, TBoxReducer* reducer)
    {
        const int end = y + count;
        if (end % m_rows != 0 && end != m_height)
            return;
        Place(end - 1 - (end - 1) % m_rows, end, reducer);
    }

private:
    void Place(int first, int end, TBoxReducer* reducer)
    {
        const int n = end - first, w = m_width, h = m_height;
        const TColor32* strip = m_strip.data();
        TColor32* out = m_picture;
        // The reducer reads the strip in the first band while the others
        // place it; every row lands in one band, whatever the thread count.
        const auto reduce = [&](int begin) {
            if (reducer && begin == 0)
                for (int j = 0; j < n; ++j)
                    reducer->AddRow(strip + size_t(j) * size_t(w));
        };
        if (m_orientation <= 4) {
            // Same size: rows go down or up, mirrored or not.
            const bool up = m_orientation == 3 || m_orientation == 4;
            const bool mirror = m_orientation == 2 || m_orientation == 3;
            qv::ParallelFor(n, [&](int j0, int j1) {
                reduce(j0);
                for (int j = j0; j < j1; ++j) {
                    const int sy = first + j;
                    const TColor32* s = strip + size_t(j) * size_t(w);
                    TColor32* d = out + size_t(up ? h - 1 - sy : sy) * size_t(w);
                    if (mirror)
                        std::reverse_copy(s, s + w, d);
                    else
                        std::memcpy(d, s, size_t(w) * sizeof(TColor32));
                }
            }, 4);
            return;
        }
        // Turned: the upright picture is h wide and w tall; stored row sy
        // becomes column (mirrorY ? h - 1 - sy : sy), stored column sx row
        // (mirrorX ? w - 1 - sx : sx).
        const bool mirrorX = m_orientation == 7 || m_orientation == 8;
        const bool mirrorY = m_orientation == 6 || m_orientation == 7;
        qv::ParallelFor(w, [&](int y0, int y1) {
            reduce(y0);
            // Each upright row takes n neighbouring pixels, one from each
            // row of the strip: blocks of 4 x 4 pixels are turned in
            // registers, and the strip's lines stay in the first-level cache
            // from one upright row to the next. The sizes are copied here:
            // the pixel stores could change them through the captured
            // references, so they would be read again on every pixel.
            const size_t stride = size_t(w), upright = size_t(h), rows = size_t(n);
            const size_t column = mirrorY ? upright - 1 - size_t(first) : size_t(first);
            // The picture is written past the caches where every block of
            // four lands on 16 bytes of its own: the strips' rows fill whole
            // lines of it, so nothing needs to be read from memory first.
            const bool stream = upright % 4 == 0 && reinterpret_cast<uintptr_t>(out) % 16 == 0;
            const auto one = [&](int dy) {
                const TColor32* __restrict s = strip + (mirrorX ? stride - 1 - size_t(dy) : size_t(dy));
                TColor32* __restrict d = out + size_t(dy) * upright + column;
                if (mirrorY)
                    for (size_t j = 0; j < rows; ++j)
                        d[-std::ptrdiff_t(j)] = s[j * stride];
                else
                    for (size_t j = 0; j < rows; ++j)
                        d[j] = s[j * stride];
            };
            int dy = y0;
            if (rows % 4 == 0) {
                for (; dy + 4 <= y1; dy += 4) {
                    // Stored columns of the four upright rows, left to right.
                    const size_t sx = mirrorX ? stride - 4 - size_t(dy) : size_t(dy);
                    TColor32* d[4];
                    for (int i = 0; i < 4; ++i)
                        d[mirrorX ? 3 - i : i] = out + size_t(dy + i) * upright + column;
                    for (size_t j = 0; j < rows; j += 4) {
                        const TColor32* s = strip + j * stride + sx;
                        const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                        const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + stride));
                        const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * stride));
                        const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * stride));
                        const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
                        const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
                        __m128i c[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                                        _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
                        for (int i = 0; i < 4; ++i) {
                            auto* at = reinterpret_cast<__m128i*>(mirrorY ? d[i] - j - 3 : d[i] + j);
                            const __m128i v = mirrorY ? _mm_shuffle_epi32(c[i], _MM_SHUFFLE(0, 1, 2, 3)) : c[i];
                            if (stream)
                                _mm_stream_si128(at, v);
                            else
                                _mm_storeu_si128(at, v);
                        }
                    }
                }
            }
            for (; dy < y1; ++dy)
                one(dy);
            if (stream)
                _mm_sfence();  // the streamed rows are seen by whoever takes the picture next
        }, 64);
    }

    int m_width, m_height, m_orientation, m_rows;
    TColor32* m_picture;
    std::vector<TColor32> m_strip;
};

// JPEG straight into 32-bit pixels, without an intermediate 24-bit copy and
// without clearing memory the decoder overwrites.
bool LoadJpegToBitmap32(const QString& fileName, TBitmap32& out, TImageIOParams& params,
                        const TImageLoadOptions& options, QString& error, TReduceWhileLoading* reduce = nullptr)
{
    const QFileInfo info(fileName);
    if (!info.exists() || !info.isFile()) {
        error = QStringLiteral("Файл не найден: %1").arg(fileName);
        return false;
    }
    // The file is read piece by piece as the decoder goes: its bytes are
    // never held whole.
    constexpr qint64 kMaxFileBytes = 1024LL * 1024 * 1024;
    qint64 size = 0;
    const int fd = OpenFileForReading(fileName, kMaxFileBytes, &size, &error);
    if (fd < 0)
        return false;
    const auto closeFile = qScopeGuard([fd] { close(fd); });
    if (size == 0) {
        error = QStringLiteral("Файл пуст: %1").arg(fileName);
        return false;
    }
    const imageio::TLoadLimitScope limit(options.MaxPixels, options.RequestedWidth > 0 && options.RequestedHeight > 0);
    TBitmap32 decoded;
    TColor32* bits = nullptr;
    // Maps the picture's pages ahead of the rows the decoder writes; stopped
    // before the picture goes (it is declared after it).
    std::optional<TPixelMapAhead> ahead;
    size_t rowBytes = 0;
    TBoxReducer reducer;
    // The shrunk copy is made on a thread of its own behind the decoder
    // (which has none), so the photo is on show no later for it.
    std::optional<TBoxReducerBehind> behind;
    if (reduce) {
        reduce->Reduced = TBitmap32();
        reduce->Factor = 0;
    }
    // The EXIF block is read before the picture is made: a photo stored
    // turned or mirrored is placed upright strip by strip as it decodes.
    std::optional<TUprightStrips> upright;
    int orientation = 1;
    const int stripRows = TUprightStrips::RowsPerStrip();
    const imageio::TJpegTarget target{
        true,
        [&](int w, int h) {
            try {
                if (options.ApplyOrientation && params.EXIF_Orientation >= 2 && params.EXIF_Orientation <= 8)
                    orientation = params.EXIF_Orientation;
                const bool turned = orientation >= 5;
                // A photo placed upright strip by strip is written all over
                // from its first strip: its memory is mapped at once.
                decoded.SetSizeUninitialized(turned ? h : w, turned ? w : h, orientation != 1);
                bits = decoded.Bits();
                rowBytes = size_t(decoded.Width()) * sizeof(TColor32);
                if (orientation == 1) {
                    ahead.emplace(bits, decoded.ByteSize());
                    // Mapping the picture on the workers started them all;
                    // without it the first command after the open would.
                    qv::StartParallelWorkers();
                }
                if (orientation != 1)
                    upright.emplace(decoded, w, h, orientation, stripRows);
                if (reduce && reduce->FactorFor) {
                    // The factor is asked for the picture as it will stand;
                    // the stored rows are reduced, and the copy turned after.
                    const int factor = turned ? reduce->FactorFor(h, w) : reduce->FactorFor(w, h);
                    if (factor >= 2 && factor <= 256) {
                        reducer.Start(w, h, factor);
                        if (!upright)
                            behind.emplace(reducer, bits, w, qv::ParallelThreadCount() > 1);
                    }
                }
                return true;
            } catch (const std::bad_alloc&) {
                return false;
            }
        },
        [&](int y) {
            if (upright)
                return upright->Row(y);
            if (ahead)
                ahead->WaitUntilMapped(size_t(y + 1) * rowBytes);
            return reinterpret_cast<uint8_t*>(bits + size_t(y) * size_t(decoded.Width()));
        },
        [&] {
            if (behind)
                behind->Stop();  // before the rows it reads go
            ahead.reset();
            upright.reset();
            decoded.Delete();
        },
        [&](int y, int count) {
            if (upright)
                upright->RowsDone(y, count, reducer.Factor() > 0 ? &reducer : nullptr);
            else if (behind)
                behind->RowsFinished(y + count);
        },
        stripRows};
    QByteArray head;
    if (!imageio::DecodeJpegFile(fd, kMaxFileBytes, head, params, options, target, error)) {
        behind.reset();
        return false;
    }
    if (behind)
        behind->Finish();
    ahead.reset();
    upright.reset();  // the strip goes before the metadata is read
    // A full load can be saved again: the colour profile, XMP and IPTC go
    // with it. Previews skip the extra parse.
    if (options.RequestedWidth <= 0 || options.RequestedHeight <= 0)
        imageio::ReadKeptMetadata(head, params, true);
    TBitmap32 reduced;
    const int factor = reducer.Factor();
    if (reducer.Done())
        reduced = reducer.Take();
    if (orientation != 1) {
        // Turning and shrinking give the same copy in either order only when
        // every block is whole.
        if (!reduced.Empty() && decoded.Width() % factor == 0 && decoded.Height() % factor == 0)
            OrientBitmap32(reduced, orientation);
        else
            reduced = TBitmap32();
    }
    // The decoder writes every alpha as 255 (its BGRA output, and the CMYK
    // rows widened here): the history need not read the photo to find out.
    KeepKnownOpaqueness(true, decoded);
    out = std::move(decoded);
    if (reduce && !reduced.Empty()) {
        reduce->Reduced = std::move(reduced);
        reduce->Factor = factor;
    }
    return true;
}

}  // namespace

TIEBitmap Bitmap32ToNewIEBitmap(const TBitmap32& src)
{
    TIEBitmap dst(src.Width(), src.Height());
    CopyToIE(src, dst);
    return dst;
}

TIEBitmap& Bitmap32ToIEBitmap(const TBitmap32& src, TIEBitmap& dst)
{
    CopyToIE(src, dst);
    return dst;
}

TIEBitmap& AssignBitmap32ToIEBitmap(const TBitmap32& src, TIEBitmap& dst)
{
    dst.AllocateUninitialized(src.Width(), src.Height());
    CopyToIE(src, dst);
    return dst;
}

TBitmap32 IEBitmapToNewBitmap32(const TIEBitmap& src)
{
    TBitmap32 dst;
    dst.SetSizeUninitialized(src.Width(), src.Height());
    CopyToB32(src, dst);
    dst.SetDrawMode(TDrawMode::dmBlend);
    return dst;
}

TBitmap32& IEBitmapToBitmap32(const TIEBitmap& src, TBitmap32& dst, bool resize)
{
    if (resize && (dst.Width() != src.Width() || dst.Height() != src.Height()))
        dst.SetSize(src.Width(), src.Height());
    CopyToB32(src, dst);
    dst.SetDrawMode(TDrawMode::dmBlend);
    return dst;
}

bool LoadImageFile32(const QString& path, TBitmap32& out, TImageIOParams* params, QString* error,
                     const TImageLoadOptions& options, TReduceWhileLoading* reduce)
{
    TImageIOParams local;
    TImageIOParams& p = params ? *params : local;
    // A caller that keeps no parameters has no use for the file's metadata.
    std::optional<imageio::TMetadataUnwanted> unwanted;
    if (!params)
        unwanted.emplace();
    const TImageFileFormat format =
        options.ForceFormat != TImageFileFormat::Unknown ? options.ForceFormat : ImageFormatOfFile(path);
    QString err;
    bool ok = false;
    try {
        if (format == TImageFileFormat::Jpeg) {
            p = TImageIOParams();
            p.FileType = format;
            ok = LoadJpegToBitmap32(path, out, p, options, err, reduce);
        } else {
            // The other readers give 24-bit rows (and alpha); they are widened
            // row by row on the worker threads, then the 24-bit copy goes.
            TIEBitmap picture;
            TImageLoadOptions known = options;  // the first bytes are not read again
            known.ForceFormat = format;
            ok = LoadImageFile(path, picture, &p, &err, known);
            // A load called off as the last rows came in is not widened:
            // a second or more for a very large picture.
            if (ok && options.Cancel && options.Cancel->load(std::memory_order_relaxed)) {
                ok = false;
                err = LoadCancelledMessage();
            }
            if (ok) {
                TBitmap32 wide;
                wide.SetSizeUninitialized(picture.Width(), picture.Height());
                CopyToB32(picture, wide);
                out = std::move(wide);
            }
        }
    } catch (const std::bad_alloc&) {
        ok = false;
        err = QStringLiteral("Недостаточно памяти для изображения");
    } catch (const std::exception& e) {
        ok = false;
        err = QString::fromLocal8Bit(e.what());
    }
    if (ok) {
        out.SetDrawMode(TDrawMode::dmBlend);
        if (p.SourceWidth == 0) {
            p.SourceWidth = out.Width();
            p.SourceHeight = out.Height();
        }
    }
    if (error)
        *error = ok ? QString() : err;
    return ok;
}

QImage LoadJpegFittedInto(const QString& path, QSize box, QString* error, QSize* sourceSize)
{
    box = box.expandedTo(QSize(1, 1));
    TImageLoadOptions options;
    options.ForceFormat = TImageFileFormat::Jpeg;
    options.RequestedWidth = box.width();
    options.RequestedHeight = box.height();
    options.FitRequested = true;
    options.ApplyOrientation = true;
    TImageIOParams params;
    TBitmap32 decoded;
    QString why;
    if (!LoadImageFile32(path, decoded, &params, &why, options) || decoded.Empty()) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("Недостаточно памяти для изображения") : why;
        return {};
    }
    if (sourceSize) {
        const bool turned = params.EXIF_Orientation >= 5 && params.EXIF_Orientation <= 8;
        *sourceSize = params.SourceWidth > 0 ? QSize(params.SourceWidth, params.SourceHeight) : QSize();
        if (turned)
            sourceSize->transpose();
    }
    try {
        const QSize fitted = decoded.Width() <= box.width() && decoded.Height() <= box.height()
                                 ? QSize(decoded.Width(), decoded.Height())
                                 : QSize(decoded.Width(), decoded.Height()).scaled(box, Qt::KeepAspectRatio)
                                       .expandedTo(QSize(1, 1));
        if (fitted != QSize(decoded.Width(), decoded.Height())) {
            TBitmap32 small;
            ResizeBitmap32(decoded, small, fitted.width(), fitted.height(), TKernelResampler());
            decoded = std::move(small);
        }
    } catch (const std::bad_alloc&) {
        if (error)
            *error = QStringLiteral("Недостаточно памяти для изображения");
        return {};
    }
    // The decoder wrote every alpha as 255 (and the resampler keeps it): the
    // rows are already what an opaque 32-bit QImage holds, so the picture
    // takes the memory over.
    auto* owner = new TBitmap32(std::move(decoded));
    QImage image(reinterpret_cast<uchar*>(owner->Bits()), owner->Width(), owner->Height(),
                 qsizetype(owner->Width()) * 4, QImage::Format_RGB32,
                 [](void* p) { delete static_cast<TBitmap32*>(p); }, owner);
    if (image.isNull()) {
        delete owner;
        if (error)
            *error = QStringLiteral("Недостаточно памяти для изображения");
        return {};
    }
    if (error)
        error->clear();
    return image;
}

void LoadPictureToBitmap32(TBitmap32* dst, const QString& fileName, int width, int height, bool rawPreview,
                           bool /*rawDialog*/, QString& errorText)
{
    errorText.clear();
    // The parameters stay here: nothing of the file's metadata is kept.
    const imageio::TMetadataUnwanted unwanted;
    if (!dst) {
        errorText = QStringLiteral("Bitmap32 for LoadPictureToBitmap32 is nil");
        return;
    }
    if (!QFileInfo::exists(fileName)) {
        errorText = QStringLiteral("File not found for LoadPictureToBitmap32");
        return;
    }
    TImageLoadOptions options;
    if (width > 0 && height > 0) {
        options.RequestedWidth = width;
        options.RequestedHeight = height;
    }
    options.RawPreview = rawPreview;
    if (fileName.endsWith(QStringLiteral(".mask"), Qt::CaseInsensitive))
        options.ForceFormat = TImageFileFormat::Jpeg;
    const TImageFileFormat format =
        options.ForceFormat != TImageFileFormat::Unknown ? options.ForceFormat : ImageFormatOfFile(fileName);
    QString error;
    if (format == TImageFileFormat::Jpeg) {
        TBitmap32 decoded;
        TImageIOParams params;
        if (!LoadJpegToBitmap32(fileName, decoded, params, options, error)) {
            errorText = QStringLiteral("LoadPictureToBitmap32: ") + error;
            dst->SetDrawMode(TDrawMode::dmBlend);
            return;
        }
        *dst = std::move(decoded);
        dst->SetDrawMode(TDrawMode::dmBlend);
        return;
    }
    TIEBitmap picture;
    options.ForceFormat = format;  // the first bytes are not read again
    // A metafile the renderer refuses is one nothing was drawn from.
    if (!CanReadFormat(format) || (!LoadImageFile(fileName, picture, nullptr, &error, options) &&
                                   (error.isEmpty() || format == TImageFileFormat::Metafile))) {
        errorText = QStringLiteral("Invalid image format for LoadPictureToBitmap32");
        dst->SetDrawMode(TDrawMode::dmBlend);
        return;
    }
    if (picture.Empty()) {
        errorText = QStringLiteral("LoadPictureToBitmap32: ") + error;
        dst->SetDrawMode(TDrawMode::dmBlend);
        return;
    }
    try {
        dst->SetSizeUninitialized(picture.Width(), picture.Height());
    } catch (const std::bad_alloc&) {
        errorText = QStringLiteral("LoadPictureToBitmap32: Out of memory");
        return;
    }
    CopyToB32(picture, *dst);
    dst->SetDrawMode(TDrawMode::dmBlend);
}

bool SaveBitmap32ToFile(const TBitmap32& src, const QString& fileName)
{
    try {
        if (ImageFormatFromName(fileName) == TImageFileFormat::Jpeg && !src.Empty()) {
            // JPEG straight from the 32-bit pixels, without a 24-bit copy.
            const imageio::TJpegSource source{true, src.Width(), src.Height(), [&](int y) {
                                                  return reinterpret_cast<const uint8_t*>(src.ScanLine(y));
                                              }};
            QByteArray bytes;
            QString error;
            return imageio::EncodeJpeg(source, TImageIOParams(), {}, bytes, error) &&
                   WriteFileAtomic(fileName, bytes, &error);
        }
        const TIEBitmap picture = Bitmap32ToNewIEBitmap(src);
        return SaveImageFile(fileName, picture, TImageIOParams(), nullptr);
    } catch (...) {
        return false;
    }
}

bool ResizeBitmap32(TBitmap32* bmp, int newWidth, int newHeight, bool keepAspect, TColor32 fill)
{
    if (!bmp)
        return false;
    if (newWidth == bmp->Width() && newHeight == bmp->Height())
        return true;
    const TBitmap32 copy(*bmp);
    if (keepAspect) {
        const TRect r = FloatRectToRect(FitAspectInRect(TFloatRect{0, 0, float(newWidth), float(newHeight)},
                                                         copy.Height(), copy.Width(), 2, 2));
        newWidth = r.Width();
        newHeight = r.Height();
    }
    bmp->SetSize(newWidth, newHeight);
    bmp->Clear(fill);
    if (copy.Empty() || bmp->Empty())
        return true;
    const bool blend = copy.DrawMode() == TDrawMode::dmBlend;
    const float sx = float(copy.Width()) / float(newWidth);
    const float sy = float(copy.Height()) / float(newHeight);
    std::vector<float> xs(static_cast<size_t>(newWidth));
    for (int x = 0; x < newWidth; ++x)
        xs[size_t(x)] = (x + 0.5f) * sx - 0.5f;
    TColor32* bits = bmp->Bits();  // made unique before the threads start
    qv::ParallelFor(newHeight, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float fy = (y + 0.5f) * sy - 0.5f;
            TColor32* d = bits + size_t(y) * size_t(newWidth);
            for (int x = 0; x < newWidth; ++x) {
                const TColor32 c = SampleLinear(copy, xs[size_t(x)], fy);
                d[x] = blend ? BlendOver(c, d[x], copy.MasterAlpha()) : c;
            }
        }
    });
    return true;
}

void ApplyMaskToAlpha(TBitmap32& bmp, const TBitmap32& mask, bool invert)
{
    const size_t n = std::min(bmp.PixelCount(), mask.PixelCount());
    if (n == 0)
        return;
    TColor32* p = bmp.Bits();  // made unique before the threads start
    const TColor32* m = mask.ConstBits();
    constexpr size_t kChunk = 1 << 16;
    qv::ParallelFor(int((n + kChunk - 1) / kChunk), [&](int c0, int c1) {
        const size_t end = std::min(n, size_t(c1) * kChunk);
        for (size_t i = size_t(c0) * kChunk; i < end; ++i) {
            const uint32_t v = invert ? 255u - MaskIntensity(m[i]) : MaskIntensity(m[i]);
            const uint32_t a = p[i] >> 24;
            p[i] = (p[i] & 0x00FFFFFFu) | ((a > v ? v : a) << 24);
        }
    }, 1);
}

void AdjustBrightnessContrastSaturation32(TBitmap32& bmp, int b, int c, int s)
{
    const int lb = int(std::trunc((b / 100.0 + 1) * 256));
    const int ls = int(std::trunc((s / 100.0 + 1) * 256));
    const int cc = c >= 100 ? 99 : c;
    const double k = cc >= 1 ? 1.0 / std::cos(cc * M_PI / 200.0) : std::cos(cc * 0.015708);
    uint8_t tc[256], t[256];
    for (int i = 0; i < 256; ++i)
        tc[i] = uint8_t(std::clamp(RoundEven((i - 170) * k + 170), 0, 255));
    for (int j = 0; j < 256; ++j) {
        const int g = std::clamp(((j - 1) * lb + 256) / 256, 0, 255);
        t[j] = tc[g];
    }
    uint16_t sat[256];
    int diff[768];
    for (int x = 0; x < 256; ++x)
        sat[x] = uint16_t(((x + 1) * ls) >> 8);
    for (int m = 0; m < 256; ++m)
        diff[3 * m] = diff[3 * m + 1] = diff[3 * m + 2] = m - sat[m];
    if (bmp.Empty())
        return;
    TColor32* bits = bmp.Bits();  // made unique before the threads start
    const size_t w = size_t(bmp.Width());
    qv::ParallelFor(bmp.Height(), [&](int y0, int y1) {
        TColor32* p = bits + size_t(y0) * w;
        const size_t n = size_t(y1 - y0) * w;
        for (size_t i = 0; i < n; ++i) {
            const TColor32 px = p[i];
            const int r = int((px >> 16) & 0xFF), g = int((px >> 8) & 0xFF), bl = int(px & 0xFF);
            const int d = diff[r + g + bl];
            const int r1 = std::clamp(sat[r] + d, 0, 255);
            const int g1 = std::clamp(sat[g] + d, 0, 255);
            const int b1 = std::clamp(sat[bl] + d, 0, 255);
            p[i] = (px & 0xFF000000u) | (TColor32(t[r1]) << 16) | (TColor32(t[g1]) << 8) | t[b1];
        }
    });
}

void AddOutline32(TBitmap32& bmp, TColor32 colour, float size)
{
    if (size < 1)
        return;
    const int w = bmp.Width(), h = bmp.Height();
    const int m = RoundEven(size * ((w + h) / 2) / 100.0);
    if (m <= 0)
        return;
    TBitmap32 grown(w + 2 * m, h + 2 * m);
    grown.Clear(clTransparent32);
    grown.SetDrawMode(bmp.DrawMode());
    grown.SetMasterAlpha(bmp.MasterAlpha());
    bmp.DrawTo(grown, m, m);
    const int gw = grown.Width(), gh = grown.Height();
    grown.FillRect(0, 0, gw, m, colour);
    grown.FillRect(0, gh - m, gw, gh, colour);
    grown.FillRect(0, m, m, gh - m, colour);
    grown.FillRect(gw - m, m, gw, gh - m, colour);
    bmp = std::move(grown);
}

TFloatRect FitAspectInRect(const TFloatRect& box, int pictureHeight, int pictureWidth, int hAlign, int vAlign)
{
    TFloatRect r = box;
    if (pictureWidth < 1 || pictureHeight < 1)
        return r;
    const double f = double(pictureWidth) / double(pictureHeight);
    const int g = RoundEven(box.Right - box.Left);
    const int h = RoundEven(box.Bottom - box.Top);
    if (f > double(g) / double(h)) {
        r.Left = box.Left;
        r.Right = r.Left + float(g);
        r.Top = float(box.Top + (h - g / f) / 2);
        r.Bottom = r.Top + float(RoundEven(g / f));
    } else {
        const double l = double(h) * pictureWidth / pictureHeight;
        r.Left = float(box.Left + (g - l) / 2);
        r.Right = r.Left + float(RoundEven(l));
        r.Top = box.Top;
        r.Bottom = r.Top + float(h);
    }
    const float rw = r.Right - r.Left, rh = r.Bottom - r.Top;
    if (hAlign == 0) {
        r.Left = box.Left;
        r.Right = r.Left + rw;
    } else if (hAlign == 1) {
        r.Right = box.Right;
        r.Left = r.Right - rw;
    }
    if (vAlign == 0) {
        r.Top = box.Top;
        r.Bottom = r.Top + rh;
    } else if (vAlign == 1) {
        r.Bottom = box.Bottom;
        r.Top = r.Bottom - rh;
    }
    return r;
}

TRect FloatRectToRect(const TFloatRect& r)
{
    return TRect{RoundEven(r.Left), RoundEven(r.Top), RoundEven(r.Right), RoundEven(r.Bottom)};
}

void FitSizeInBox(float& width, float& height, float boxWidth, float boxHeight, float srcWidth, float srcHeight)
{
    width = boxWidth;
    height = boxHeight;
    if (boxWidth <= 0 || boxHeight <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return;
    const float scale = srcWidth > srcHeight ? boxWidth / srcWidth : boxHeight / srcHeight;
    width = srcWidth * scale;
    height = srcHeight * scale;
    if (srcWidth > srcHeight && boxHeight < height) {
        const float k = boxHeight / height;
        width *= k;
        height *= k;
    } else if (srcWidth <= srcHeight && boxWidth < width) {
        const float k = boxWidth / width;
        width *= k;
        height *= k;
    }
}
