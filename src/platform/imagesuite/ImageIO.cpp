#include "platform/imagesuite/ImageIO.h"

#include "platform/fs/SafeFile.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/fs/WriteCancel.h"
#include "platform/imagesuite/FormatTable.h"
#include "platform/imagesuite/HeaderRead.h"
#include "platform/imagesuite/ImageIOInternal.h"
#include "platform/imagesuite/MetafileIO.h"
#include "platform/imagesuite/PictureResolution.h"
#include "platform/parallel/ParallelFor.h"

#include <QFile>
#include <QDebug>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSize>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using F = TImageFileFormat;

// Every extension of the format table: first the names the open road
// accepts, the open dialog's formats in its order and then the others that
// open; then the names read or written on request only.
const std::vector<TImageExtEntry>& ExtTable()
{
    static const std::vector<TImageExtEntry> table = [] {
        static std::vector<QByteArray> names;  // the entries point into these
        const TFormatList open = OpenDialogFormats();
        std::vector<TImageFileFormat> order(open.begin(), open.end());
        for (const TImageFormatRow& row : ImageFormatTable())
            if (std::find(order.begin(), order.end(), row.Format) == order.end())
                order.push_back(row.Format);
        struct Item {
            QString ext;
            TImageFileFormat format;
            bool openable;
        };
        std::vector<Item> items;
        for (TImageFileFormat f : order) {
            const bool opens = CanReadFormat(f);
            const QStringList refused = FormatRefusedExtensions(f);
            for (const QString& e : FormatExtensions(f))
                items.push_back({e, f, opens && !refused.contains(e)});
        }
        for (TImageFileFormat f : order)
            for (const QString& e : FormatMoreExtensions(f))
                items.push_back({e, f, false});
        std::stable_partition(items.begin(), items.end(), [](const Item& i) { return i.openable; });
        names.reserve(items.size());
        std::vector<TImageExtEntry> out;
        for (const Item& i : items) {
            names.push_back(i.ext.toLatin1());
            out.push_back({names.back().constData(), i.format, i.openable});
        }
        return out;
    }();
    return table;
}

QString ExtOf(const QString& nameOrExt)
{
    const int slash = std::max(nameOrExt.lastIndexOf(u'/'), nameOrExt.lastIndexOf(u'\\'));
    const int dot = nameOrExt.lastIndexOf(u'.');
    if (dot > slash)
        return nameOrExt.mid(dot + 1).toLower();
    return slash < 0 ? nameOrExt.toLower() : QString();
}

const TImageExtEntry* FindExt(const QString& nameOrExt)
{
    const QByteArray ext = ExtOf(nameOrExt).toLatin1();
    for (const TImageExtEntry& e : ExtTable())
        if (ext == e.Ext)
            return &e;
    return nullptr;
}

const char* PnmQtFormat(const QString& ext)
{
    if (ext == u"pgm")
        return "pgm";
    if (ext == u"pbm")
        return "pbm";
    return "ppm";
}

// The pixel ceiling of the load running on this thread.
thread_local qint64 t_maxPixels = kMaxImagePixels;
// False while a JPEG decodes reduced: its declared size is not what it costs.
thread_local bool t_checkMemory = true;
// Who is told the sizes headers give on this thread.
thread_local const THeaderReadScope::TTold* t_headerRead = nullptr;

const QString kNotAnImage = QStringLiteral("Выбранный файл не является изображением.");

// The size a PNG or TIFF file declares, from its first bytes (a TIFF's from
// its first directory), for whoever waits on the read: those readers take
// the whole file in before they look at it, which for a large file on a
// busy machine takes a good part of a second. Nothing else is read from
// it; the reader checks the file again in full. Null when the bytes say
// nothing plain (BigTIFF, a directory out of the file). `interlaced`: a
// PNG stored in seven passes.
QSize DeclaredSize(const QString& path, TImageFileFormat format, bool& interlaced)
{
    interlaced = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(33);
    const auto* b = reinterpret_cast<const uint8_t*>(head.constData());
    if (format == F::Png) {
        // Signature, then the IHDR chunk: its length, its name, width, height.
        if (head.size() < 29 || head.mid(12, 4) != "IHDR")
            return {};
        interlaced = b[28] != 0;
        const auto be32 = [b](int at) { return qint64(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]; };
        return QSize(int(std::min<qint64>(be32(16), INT_MAX)), int(std::min<qint64>(be32(20), INT_MAX)));
    }
    if (format != F::Tiff || head.size() < 8)
        return {};
    const bool little = head.startsWith("II*");
    if (!little && !head.startsWith(QByteArray("MM\0*", 4)))
        return {};
    const auto u16 = [little](const uint8_t* d) { return little ? d[0] | d[1] << 8 : d[0] << 8 | d[1]; };
    const auto u32 = [little](const uint8_t* d) {
        return little ? quint32(d[0]) | quint32(d[1]) << 8 | quint32(d[2]) << 16 | quint32(d[3]) << 24
                      : quint32(d[0]) << 24 | quint32(d[1]) << 16 | quint32(d[2]) << 8 | quint32(d[3]);
    };
    if (!file.seek(u32(b + 4)))
        return {};
    const QByteArray countBytes = file.read(2);
    if (countBytes.size() < 2)
        return {};
    const int entries = std::min(u16(reinterpret_cast<const uint8_t*>(countBytes.constData())), 512);
    const QByteArray dir = file.read(qint64(entries) * 12);
    qint64 width = 0, height = 0;
    for (int i = 0; i + 12 <= dir.size(); i += 12) {
        const auto* e = reinterpret_cast<const uint8_t*>(dir.constData()) + i;
        const int tag = u16(e), type = u16(e + 2);
        if ((tag != 256 && tag != 257) || u32(e + 4) != 1 || (type != 3 && type != 4))
            continue;
        (tag == 256 ? width : height) = type == 3 ? u16(e + 8) : u32(e + 8);
    }
    if (width <= 0 || height <= 0)
        return {};
    return QSize(int(std::min<qint64>(width, INT_MAX)), int(std::min<qint64>(height, INT_MAX)));
}

}  // namespace

bool imageio::ProfileFitsRgbPixels(const QByteArray& icc)
{
    // The data colour space stands at bytes 16..19 of the profile's header.
    return icc.size() >= 128 && icc.mid(16, 4) == "RGB ";
}

QString imageio::LibraryFailure(const QString& ownWords, const QString& libraryWords)
{
    if (!libraryWords.isEmpty())
        qWarning().noquote() << ownWords << libraryWords;
    return ownWords;
}

imageio::TLoadLimitScope::TLoadLimitScope(qint64 maxPixels, bool decodesReduced)
    : m_saved(t_maxPixels), m_savedCheck(t_checkMemory)
{
    t_maxPixels = std::min(maxPixels, kMaxImagePixels);
    if (decodesReduced)
        t_checkMemory = false;
}

void imageio::TellHeaderRead(qint64 width, qint64 height, bool manyPasses) noexcept
{
    const THeaderReadScope::TTold* told = t_headerRead;
    if (!told || !*told)
        return;
    try {
        (*told)(width, height, manyPasses);
    } catch (...) {
        // Only a wait put up sooner is lost.
    }
}

THeaderReadScope::THeaderReadScope(TTold told) : m_told(std::move(told)), m_saved(t_headerRead)
{
    t_headerRead = &m_told;
}

THeaderReadScope::~THeaderReadScope() { t_headerRead = m_saved; }

imageio::TLoadLimitScope::~TLoadLimitScope()
{
    t_maxPixels = m_saved;
    t_checkMemory = m_savedCheck;
}

std::span<const TImageExtEntry> ImageExtTable() { return ExtTable(); }

TImageFileFormat ImageFormatFromName(const QString& nameOrExt)
{
    const TImageExtEntry* e = FindExt(nameOrExt);
    return e ? e->Format : F::Unknown;
}

TImageFileFormat ImageFormatFromContent(const QByteArray& head)
{
    for (const TImageFormatRow& row : ImageFormatTable())
        if (row.Recognise && row.Recognise(head))
            return row.Format;
    return F::Unknown;
}

TImageFileFormat ImageFormatOfFile(const QString& path)
{
    const TImageFileFormat byName = ImageFormatFromName(path);
    QFile file(path);
    if (!IsRegularFile(path) || !file.open(QIODevice::ReadOnly))
        return byName;
    const TImageFileFormat byContent = ImageFormatFromContent(file.read(64));
    const TImageFormatRow* named = ImageFormatRow(byName);
    if (byContent == F::Unknown || (named && named->Container == byContent))
        return byName;
    return byContent;
}

bool IsOpenableImageName(const QString& name)
{
    const TImageExtEntry* e = FindExt(name);
    return e && e->Openable;
}

bool CanReadFormat(TImageFileFormat f)
{
    const TImageFormatRow* row = ImageFormatRow(f);
    return row && row->Opens;
}

bool CanWriteFormat(TImageFileFormat f)
{
    const TImageFormatRow* row = ImageFormatRow(f);
    return row && row->Saves;
}

bool CheckImageSize(qint64 width, qint64 height, QString* error)
{
    if (width <= 0 || height <= 0) {
        if (error)
            *error = QStringLiteral("Неверный размер изображения (%1 x %2)").arg(width).arg(height);
        return false;
    }
    if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels ||
        width * height > t_maxPixels) {
        if (error)
            *error = QStringLiteral("Изображение слишком велико (%1 x %2)").arg(width).arg(height);
        return false;
    }
    return !t_checkMemory || CheckImageMemory(width, height, error);
}

bool CheckImageMemory(qint64 width, qint64 height, QString* error)
{
    const qint64 need = width * height * kBytesKeptPerPixel;
    const qint64 available = AvailableMemoryBytes();
    if (available > 0 && need > available) {
        if (error)
            *error = QStringLiteral("Недостаточно памяти, чтобы открыть изображение %1 x %2: нужно около %3 МБ, "
                                    "свободно %4 МБ.")
                         .arg(width)
                         .arg(height)
                         .arg(need >> 20)
                         .arg(available >> 20);
        return false;
    }
    return true;
}

qint64 AvailableMemoryBytes()
{
    qint64 available = -1;
    // MemAvailable counts the page cache the system can drop; free pages
    // alone would understate it badly.
    if (FILE* f = std::fopen("/proc/meminfo", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            long long kb = 0;
            if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) {
                available = kb * 1024;
                break;
            }
        }
        std::fclose(f);
    }
    if (available < 0) {
        const long pages = sysconf(_SC_AVPHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0)
            available = qint64(pages) * pageSize;
    }
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        qint64 used = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "re")) {
            long long pages = 0;
            if (std::fscanf(f, "%lld", &pages) == 1)
                used = pages * sysconf(_SC_PAGESIZE);
            std::fclose(f);
        }
        const qint64 left = std::max<qint64>(0, qint64(limit.rlim_cur) - used);
        available = available < 0 ? left : std::min(available, left);
    }
    return available;
}

QString DamagedImageMessage()
{
    return QStringLiteral("Файл повреждён: изображение в нём записано не полностью или с ошибками.");
}

QString LoadCancelledMessage() { return QStringLiteral("Открытие файла отменено."); }

namespace {

const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// Walks the chunk headers: read(offset, 8 bytes) gives a chunk's length and
// type; total is the size of the whole.
template <typename ReadHeader>
bool PngChunksFit(qint64 total, ReadHeader&& readHeader)
{
    qint64 at = 8;
    uint8_t h[8];
    while (at + 12 <= total) {
        if (!readHeader(at, h))
            return true;
        const qint64 length = (qint64(h[0]) << 24) | (h[1] << 16) | (h[2] << 8) | h[3];
        if (length > total - at - 12)
            return false;
        if (std::memcmp(h + 4, "IDAT", 4) != 0 && length > kMaxPngChunkBytes)
            return false;
        if (std::memcmp(h + 4, "IEND", 4) == 0)
            return true;
        at += 12 + length;
    }
    return true;  // cut short between chunks: the reader says so
}

}  // namespace

bool PngChunkLengthsFit(const QByteArray& bytes)
{
    if (bytes.size() < 8 || std::memcmp(bytes.constData(), kPngSignature, 8) != 0)
        return true;
    return PngChunksFit(bytes.size(), [&](qint64 at, uint8_t* h) {
        std::memcpy(h, bytes.constData() + at, 8);
        return true;
    });
}

bool PngFileChunkLengthsFit(const QString& path)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return true;
    char sig[8];
    if (f.read(sig, 8) != 8 || std::memcmp(sig, kPngSignature, 8) != 0)
        return true;
    return PngChunksFit(f.size(), [&](qint64 at, uint8_t* h) {
        return f.seek(at) && f.read(reinterpret_cast<char*>(h), 8) == 8;
    });
}

bool LoadImageFile(const QString& path, TIEBitmap& out, TImageIOParams* params, QString* error,
                   const TImageLoadOptions& options)
{
    out.Clear();
    TImageIOParams local;
    TImageIOParams& p = params ? *params : local;
    p = TImageIOParams();
    QString err;
    const auto fail = [&](const QString& text) {
        out.Clear();
        if (error)
            *error = text;
        return false;
    };

    const TImageFileFormat format = options.ForceFormat != F::Unknown ? options.ForceFormat : ImageFormatOfFile(path);
    p.FileType = format;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return fail(QStringLiteral("Файл не найден: %1").arg(path));
    if (info.size() == 0)
        return fail(QStringLiteral("Файл пуст: %1").arg(path));
    if (!CanReadFormat(format))
        return fail(kNotAnImage);

    const qint64 savedLimit = t_maxPixels;
    t_maxPixels = std::min(options.MaxPixels, kMaxImagePixels);
    // Readers that decode reduced check the memory of the size they decode to.
    t_checkMemory =
        !((format == F::Jpeg || format == F::Png) && options.RequestedWidth > 0 && options.RequestedHeight > 0);
    const auto restoreLimit = qScopeGuard([&] {
        t_maxPixels = savedLimit;
        t_checkMemory = true;
    });
    try {
        // Someone waiting on a PNG or TIFF hears its size before the whole
        // file is read in, when it is one the readers take.
        if (t_headerRead && (format == F::Png || format == F::Tiff)) {
            bool interlaced = false;
            const QSize declared = DeclaredSize(path, format, interlaced);
            if (declared.width() > 0 && declared.height() > 0 && declared.width() <= kMaxImageSide &&
                declared.height() <= kMaxImageSide && qint64(declared.width()) * declared.height() <= t_maxPixels)
                imageio::TellHeaderRead(declared.width(), declared.height(), interlaced);
        }
        bool ok = false;
        // Only a full load whose caller keeps the parameters can be saved
        // again; previews and thumbnails skip the extra parse.
        const bool keepable = params && (options.RequestedWidth <= 0 || options.RequestedHeight <= 0);
        if (format == F::CameraRaw) {
            ok = imageio::ReadCameraRaw(path, out, p, options, err);
            // Developed in the decoder's standard colours: the file's profile
            // no longer describes them.
            if (ok && keepable && !options.RawPreview)
                ReadCameraRawMetadata(path, p, false);
        } else {
            QByteArray data;
            if (!ReadWholeFile(path, data, 1024LL * 1024 * 1024, &err))
                return fail(err);
            switch (format) {
            case F::Jpeg: ok = imageio::ReadJpeg(data, out, p, options, err); break;
            case F::Png: ok = imageio::ReadPng(data, out, p, options, err); break;
            case F::Tiff:
                ok = imageio::ReadTiff(data, out, p, err, options.RequestedWidth, options.RequestedHeight,
                                       options.Cancel);
                break;
            case F::Gif: ok = imageio::ReadGif(data, out, p, err); break;
            case F::Targa: ok = imageio::ReadTarga(data, out, p, err); break;
            case F::Psd: ok = imageio::ReadPsd(data, out, p, err); break;
            case F::Bmp: ok = imageio::ReadWithQt(data, "bmp", out, p, err); break;
            case F::Ico: ok = imageio::ReadWithQt(data, "ico", out, p, err); break;
            case F::Pnm: ok = imageio::ReadWithQt(data, "ppm", out, p, err); break;
            case F::Metafile: ok = imageio::ReadMetafile(data, out, p, options, err); break;
            // Read above (camera RAW), or by no reader of the program.
            case F::CameraRaw:
            case F::Pdf:
            case F::Unknown: err = kNotAnImage; break;
            }
            // A load called off once its rows were in ends here, before the
            // metadata parse.
            if (ok && options.Cancel && options.Cancel->load(std::memory_order_relaxed)) {
                ok = false;
                out.Clear();
                err = LoadCancelledMessage();
            }
            if (ok && keepable && (format == F::Jpeg || format == F::Png || format == F::Tiff || format == F::Psd))
                imageio::ReadKeptMetadata(data, p, format == F::Jpeg);
        }
        if (!ok || out.Empty())
            return fail(err.isEmpty() ? kNotAnImage : err);
        if (p.SourceWidth == 0) {
            p.SourceWidth = out.Width();
            p.SourceHeight = out.Height();
        }
        if (options.ApplyOrientation && format != F::CameraRaw)
            ApplyExifOrientation(out, p.EXIF_Orientation);
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("Недостаточно памяти для изображения"));
    } catch (const std::exception& e) {
        return fail(imageio::LibraryFailure(DamagedImageMessage(), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        return fail(kNotAnImage);
    }
    if (error)
        error->clear();
    return true;
}

namespace imageio {

TRgbRows RgbRowsOf(const TIEBitmap& bmp)
{
    return TRgbRows{bmp.Width(), bmp.Height(), bmp.HasAlphaChannel(),
                    [&bmp](int y, int count, uint8_t* rows, size_t stride) {
                        const int w = bmp.Width();
                        for (int r = 0; r < count; ++r) {
                            const uint8_t* s = bmp.ScanLine(y + r);
                            uint8_t* d = rows + size_t(r) * stride;
                            if (!bmp.HasAlphaChannel()) {
                                std::memcpy(d, s, bmp.RowBytes());
                                continue;
                            }
                            const uint8_t* a = bmp.AlphaScanLine(y + r);
                            for (int x = 0; x < w; ++x, s += 3, d += 4) {
                                d[0] = s[0];
                                d[1] = s[1];
                                d[2] = s[2];
                                d[3] = a[x];
                            }
                        }
                    }};
}

}  // namespace imageio

namespace {

// Encodes a picture of width x height with `encode` into the file path names
// (its format by the extension), adds the metadata params carry and writes
// it in place of the old file. `encode` gets the parameters as they are
// written (a resolution always; a profile only when it fits RGB pixels).
using TEncodeFile = std::function<bool(TImageFileFormat, const TImageIOParams&, QByteArray&, QString&)>;
bool SaveEncodedFile(const QString& path, int width, int height, const TImageIOParams& params,
                     const TEncodeFile& encode, QString* error)
{
    QString err;
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (width <= 0 || height <= 0)
        return fail(QStringLiteral("Нет изображения для записи"));
    const TImageFileFormat format = ImageFormatFromName(path);
    if (!CanWriteFormat(format))
        return fail(QStringLiteral("Запись в этот формат не поддерживается: %1").arg(path));
    // Every file states a resolution: a picture without one counts as a
    // screen's, and a writer left alone would store none (JPEG: an aspect
    // ratio that other programs read as 1 DPI).
    TImageIOParams withDpi = params;
    if (!(withDpi.DpiX > 0 && withDpi.DpiY > 0))
        withDpi.DpiX = withDpi.DpiY = DefaultPictureDpi;
    // The pixels go out as RGB: a profile of another colour space would
    // make colour-managed readers refuse the file or show it wrong.
    if (!imageio::ProfileFitsRgbPixels(withDpi.IccProfile)) {
        withDpi.IccProfile.clear();
        withDpi.IccProfileName.clear();
    }
    const TImageIOParams& p = withDpi;
    QByteArray bytes;
    try {
        if (!encode(format, p, bytes, err))
            return fail(err.isEmpty() ? QStringLiteral("Не удалось записать изображение") : err);
    } catch (const imageio::EMetadataStepFailed&) {
        return fail(MetadataStepFailureText());
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("Недостаточно памяти для записи изображения"));
    } catch (const std::exception& e) {
        return fail(imageio::LibraryFailure(QStringLiteral("Не удалось записать изображение"),
                                            QString::fromLocal8Bit(e.what())));
    }
    // A save stopped during the encode asks the helper nothing more.
    if (WriteCancelled())
        return fail(WriteStoppedMessage());
    try {
        bytes = imageio::WithKeptMetadata(format, bytes, width, height, p);
    } catch (const imageio::EMetadataStepFailed&) {
        // A step the user stopped is no failure of the helper.
        return fail(WriteCancelled() ? WriteStoppedMessage() : MetadataStepFailureText());
    }
    if (!WriteFileAtomic(path, bytes, &err))
        return fail(err);
    if (error)
        error->clear();
    return true;
}

bool EncodeFile(const QString& path, TImageFileFormat format, const TIEBitmap& bmp, const TImageIOParams& p,
                QByteArray& bytes, QString& err)
{
    switch (format) {
    case F::Jpeg: return imageio::WriteJpeg(bmp, p, bytes, err);
    case F::Png: return imageio::WritePng(bmp, p, bytes, err);
    case F::Tiff: return imageio::WriteTiff(bmp, p, bytes, err);
    case F::Gif: return imageio::WriteGif(bmp, p, bytes, err);
    case F::Targa: return imageio::WriteTarga(bmp, p, bytes, err);
    case F::Psd: return imageio::WritePsd(bmp, p, bytes, err);
    case F::Pdf: return imageio::WritePdf(bmp, p, bytes, err);
    case F::Bmp: return imageio::WriteWithQt(bmp, "bmp", p, bytes, err);
    case F::Ico: return imageio::WriteWithQt(bmp, "ico", p, bytes, err);
    case F::Pnm: return imageio::WriteWithQt(bmp, PnmQtFormat(ExtOf(path)), p, bytes, err);
    // Formats the program reads only.
    case F::CameraRaw:
    case F::Metafile:
    case F::Unknown: break;
    }
    return false;
}

}  // namespace

bool SaveImageFile(const QString& path, const TIEBitmap& bmp, const TImageIOParams& params,
                   QString* error)
{
    return SaveEncodedFile(path, bmp.Width(), bmp.Height(), params,
                           [&](TImageFileFormat format, const TImageIOParams& p, QByteArray& bytes, QString& err) {
                               return EncodeFile(path, format, bmp, p, bytes, err);
                           },
                           error);
}

// The opaque 24-bit pixels of a 32-bit picture's rows: a 0xAARRGGBB pixel
// goes out as R, G, B.
void Bitmap32RowsToRgb(const TBitmap32& src, int y, int count, uint8_t* rows, size_t stride)
{
    const int w = src.Width();
    for (int r = 0; r < count; ++r) {
        const TColor32* s = src.ScanLine(y + r);
        uint8_t* d = rows + size_t(r) * stride;
        for (int x = 0; x < w; ++x, d += 3) {
            const TColor32 c = s[x];
            d[0] = uint8_t(c >> 16);
            d[1] = uint8_t(c >> 8);
            d[2] = uint8_t(c);
        }
    }
}

bool SaveFlattenedPicture(const QString& path, const TBitmap32& picture, const TImageIOParams& params,
                          QString* error)
{
    const TImageFileFormat format = ImageFormatFromName(path);
    if (format == F::Png || format == F::Tiff) {
        const imageio::TRgbRows rows{picture.Width(), picture.Height(), false,
                                     [&picture](int y, int count, uint8_t* out, size_t stride) {
                                         Bitmap32RowsToRgb(picture, y, count, out, stride);
                                     }};
        return SaveEncodedFile(
            path, picture.Width(), picture.Height(), params,
            [&](TImageFileFormat, const TImageIOParams& p, QByteArray& bytes, QString& err) {
                return format == F::Png ? imageio::EncodePng(rows, p, bytes, err)
                                        : imageio::EncodeTiff(rows, p, bytes, err);
            },
            error);
    }
    // The other writers take the picture whole, as a 24-bit copy (made on
    // several threads).
    TIEBitmap rgb;
    try {
        rgb.AllocateUninitialized(picture.Width(), picture.Height());
    } catch (const std::bad_alloc&) {
        if (error)
            *error = QStringLiteral("Недостаточно памяти для записи изображения");
        return false;
    }
    qv::ParallelFor(picture.Height(), [&](int y0, int y1) {
        Bitmap32RowsToRgb(picture, y0, y1 - y0, rgb.ScanLine(y0), size_t(rgb.RowBytes()));
    });
    return SaveImageFile(path, rgb, params, error);
}

void ApplyExifOrientation(TIEBitmap& bmp, int orientation)
{
    if (orientation < 2 || orientation > 8 || bmp.Empty())
        return;
    const int w = bmp.Width(), h = bmp.Height();
    const bool hasAlpha = bmp.HasAlphaChannel();
    // Orientations 2..4 keep the size and are done in place.
    if (orientation <= 4) {
        const bool flipH = orientation == 2 || orientation == 3;
        const bool flipV = orientation == 3 || orientation == 4;
        if (flipV) {
            std::vector<uint8_t> tmp(bmp.RowBytes());
            for (int y = 0; y < h / 2; ++y) {
                uint8_t* a = bmp.ScanLine(y);
                uint8_t* b = bmp.ScanLine(h - 1 - y);
                std::copy(a, a + bmp.RowBytes(), tmp.data());
                std::copy(b, b + bmp.RowBytes(), a);
                std::copy(tmp.begin(), tmp.end(), b);
                if (hasAlpha)
                    std::swap_ranges(bmp.AlphaScanLine(y), bmp.AlphaScanLine(y) + w, bmp.AlphaScanLine(h - 1 - y));
            }
        }
        if (flipH) {
            for (int y = 0; y < h; ++y) {
                uint8_t* row = bmp.ScanLine(y);
                for (int x = 0; x < w / 2; ++x)
                    std::swap_ranges(row + x * 3, row + x * 3 + 3, row + (w - 1 - x) * 3);
                if (hasAlpha)
                    std::reverse(bmp.AlphaScanLine(y), bmp.AlphaScanLine(y) + w);
            }
        }
        return;
    }
    // 5..8 swap the sides. The destination pixel (dx, dy) takes the source
    // pixel (sx, sy) with sx, sy linear in dy, dx:
    //   5 transpose: sx = dy, sy = dx          6 (90 clockwise): sx = dy, sy = h-1-dx
    //   7 transverse: sx = w-1-dy, sy = h-1-dx 8 (90 counter-clockwise): sx = w-1-dy, sy = dx
    TIEBitmap dst;
    dst.AllocateUninitialized(h, w);
    if (hasAlpha)
        dst.AlphaChannel();
    const bool mirrorX = orientation == 7 || orientation == 8;   // sx from w-1-dy
    const bool mirrorY = orientation == 6 || orientation == 7;   // sy from h-1-dx
    for (int dy = 0; dy < w; ++dy) {
        const int sx = mirrorX ? w - 1 - dy : dy;
        uint8_t* d = dst.ScanLine(dy);
        uint8_t* da = hasAlpha ? dst.AlphaScanLine(dy) : nullptr;
        for (int dx = 0; dx < h; ++dx, d += 3) {
            const int sy = mirrorY ? h - 1 - dx : dx;
            const uint8_t* s = bmp.ScanLine(sy) + size_t(sx) * 3;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            if (da)
                da[dx] = bmp.AlphaScanLine(sy)[sx];
        }
    }
    bmp = std::move(dst);
}
