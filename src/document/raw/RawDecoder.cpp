#include "document/raw/RawDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cstring>

#include <libraw/libraw.h>

#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"

namespace {

TRawDecoderFactory& Factory()
{
    static TRawDecoderFactory factory;
    return factory;
}

// A camera file larger than this is no photo the program can develop.
constexpr qint64 kMaxRawFileBytes = qint64(2) * 1024 * 1024 * 1024;

void SilentMemoryError(void*, const char*, const char*) {}
void SilentDataError(void*, const char*, const int) {}

[[noreturn]] void Fail(int code)
{
    throw ERawError(QString::fromLatin1(libraw_strerror(code)));
}

struct ProcessedImageFree {
    void operator()(libraw_processed_image_t* p) const { libraw_dcraw_clear_mem(p); }
};
using ProcessedImagePtr = std::unique_ptr<libraw_processed_image_t, ProcessedImageFree>;

// Copies 8-bit samples (3 a pixel, or 1 grey sample) into 32-bit memory
// with alpha 255, row-parallel.
void CopySamples(const uint8_t* src, size_t size, int w, int h, int colors, TBitmap32& out)
{
    QString error;
    if (!CheckImageSize(w, h, &error))
        throw ERawError(error);
    if (size < size_t(w) * size_t(h) * size_t(colors))
        throw ERawError(QStringLiteral("Processed image is incomplete"));
    out.SetSizeUninitialized(w, h);
    TColor32* const bits = out.Bits();
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* __restrict s = src + size_t(y) * w * colors;
            TColor32* __restrict d = bits + size_t(y) * w;
            if (colors == 3) {
                for (int x = 0; x < w; ++x)
                    d[x] = 0xFF000000u | (uint32_t(s[3 * x]) << 16) | (uint32_t(s[3 * x + 1]) << 8) | s[3 * x + 2];
            } else {
                for (int x = 0; x < w; ++x)
                    d[x] = 0xFF000000u | (uint32_t(s[x]) * 0x010101u);
            }
        }
    });
}

void CopyProcessed(const libraw_processed_image_t& img, TBitmap32& out)
{
    if (img.type != LIBRAW_IMAGE_BITMAP || img.bits != 8 || (img.colors != 3 && img.colors != 1))
        throw ERawError(QStringLiteral("Unsupported processed image"));
    CopySamples(img.data, img.data_size, img.width, img.height, img.colors, out);
}

class LibRawDecoder final : public RawDecoder {
public:
    ~LibRawDecoder() override { Close(); }

    void Open(const QString& fileName) override
    {
        Close();
        // Only a regular file: LibRaw would wait on a FIFO and read a device.
        const QFileInfo info(fileName);
        if (!info.isFile())
            throw ERawError(QStringLiteral("\"%1\" is not a regular file").arg(info.fileName()));
        if (info.size() > kMaxRawFileBytes)
            throw ERawError(QStringLiteral("File too large"));
        m_raw = libraw_init(0);
        if (!m_raw)
            throw ERawError(QStringLiteral("Out of memory"));
        libraw_set_memerror_handler(m_raw, SilentMemoryError, nullptr);
        libraw_set_dataerror_handler(m_raw, SilentDataError, nullptr);
        const int rc = libraw_open_file(m_raw, QFile::encodeName(fileName).constData());
        if (rc != LIBRAW_SUCCESS)
            Fail(rc);
        QString error;
        if (!CheckImageSize(m_raw->sizes.raw_width, m_raw->sizes.raw_height, &error) ||
            !CheckImageSize(m_raw->sizes.width, m_raw->sizes.height, &error) ||
            !CheckImageMemory(m_raw->sizes.raw_width, m_raw->sizes.raw_height, &error))
            throw ERawError(error);
        ReadBack();
    }

    void Unpack() override
    {
        Need();
        const int rc = libraw_unpack(m_raw);
        if (rc != LIBRAW_SUCCESS)
            Fail(rc);
        ReadBack();
    }

    bool Thumbnail(TBitmap32& out) override
    {
        if (!m_raw || libraw_unpack_thumb(m_raw) != LIBRAW_SUCCESS)
            return false;
        const libraw_thumbnail_t& t = m_raw->thumbnail;
        if (!t.thumb || t.tlength == 0)
            return false;
        if (t.tformat == LIBRAW_THUMBNAIL_JPEG) {
            QImage image;
            if (!image.loadFromData(reinterpret_cast<const uchar*>(t.thumb), int(t.tlength), "JPEG"))
                return false;
            out.FromQImage(image);
            MakeOpaque(out);
            return true;
        }
        if (t.tformat == LIBRAW_THUMBNAIL_BITMAP) {
            if (t.twidth == 0 || t.theight == 0 || size_t(t.tlength) < size_t(t.twidth) * t.theight * 3)
                return false;
            try {
                CopySamples(reinterpret_cast<const uint8_t*>(t.thumb), t.tlength, t.twidth, t.theight, 3, out);
            } catch (const ERawError&) {
                return false;
            }
            return true;
        }
        return false;
    }

    TRawOutputParams& Params() override { return m_params; }
    const TRawImageData& Data() const override { return m_data; }

    void Process(const TProgress& progress) override
    {
        Need();
        WriteParams();
        m_progress = &progress;
        libraw_set_progress_handler(m_raw, &LibRawDecoder::OnProgress, this);
        const int rc = libraw_dcraw_process(m_raw);
        libraw_set_progress_handler(m_raw, nullptr, nullptr);
        m_progress = nullptr;
        if (rc != LIBRAW_SUCCESS)
            Fail(rc);
    }

    void MakeImage(TBitmap32& out) override
    {
        Need();
        // LibRaw writes its 8-bit rows straight into the picture's memory,
        // blue, green, red, in the first three quarters of each row; each row
        // is then widened in place to 32 bits. Same bytes as
        // libraw_dcraw_make_mem_image without its copy of the picture.
        auto* lr = static_cast<LibRaw*>(m_raw->parent_class);
        int w = 0, h = 0, colors = 0, bps = 0;
        if (lr)
            lr->get_mem_image_format(&w, &h, &colors, &bps);
        if (lr && colors == 3 && bps == 8 && w > 0 && h > 0) {
            QString error;
            if (!CheckImageSize(w, h, &error))
                throw ERawError(error);
            TBitmap32 picture;
            picture.SetSizeUninitialized(w, h);
            TColor32* const bits = picture.Bits();
            const int rc = lr->copy_mem_image(bits, w * 4, 1);
            if (rc != LIBRAW_SUCCESS)
                Fail(rc);
            qv::ParallelFor(h, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    TColor32* d = bits + size_t(y) * w;
                    const uint8_t* s = reinterpret_cast<const uint8_t*>(d);
                    // From the end: a pixel's 4 bytes never cover a source
                    // byte still to be read.
                    for (int x = w - 1; x >= 0; --x)
                        d[x] = 0xFF000000u | (uint32_t(s[3 * x + 2]) << 16) | (uint32_t(s[3 * x + 1]) << 8) | s[3 * x];
                }
            });
            out = std::move(picture);
            return;
        }
        int errc = 0;
        ProcessedImagePtr img(libraw_dcraw_make_mem_image(m_raw, &errc));
        if (!img)
            Fail(errc ? errc : LIBRAW_OUT_OF_ORDER_CALL);
        CopyProcessed(*img, out);
    }

    void Close() override
    {
        if (m_raw) {
            libraw_free_image(m_raw);
            libraw_close(m_raw);
            m_raw = nullptr;
        }
    }

private:
    static int OnProgress(void* data, enum LibRaw_progress stage, int, int)
    {
        auto* self = static_cast<LibRawDecoder*>(data);
        if (self->m_progress && *self->m_progress)
            (*self->m_progress)(unsigned(stage));
        return 0;
    }

    void Need() const
    {
        if (!m_raw)
            throw ERawError(QStringLiteral("No file is open"));
    }

    // The decoder's parameters and image data into the plain records.
    void ReadBack()
    {
        const libraw_output_params_t& p = m_raw->params;
        TRawOutputParams& o = m_params;
        o.half_size = p.half_size;
        std::copy(std::begin(p.gamm), std::end(p.gamm), o.gamm);
        o.bright = p.bright;
        o.user_sat = p.user_sat;
        o.use_auto_wb = p.use_auto_wb;
        o.use_camera_wb = p.use_camera_wb;
        std::copy(std::begin(p.user_mul), std::end(p.user_mul), o.user_mul);
        o.user_qual = p.user_qual;
        o.user_flip = p.user_flip;
        o.exp_correc = p.exp_correc;
        o.exp_shift = p.exp_shift;
        o.exp_preser = p.exp_preser;
        std::copy(std::begin(p.aber), std::end(p.aber), o.aber);
        o.user_black = p.user_black;
        std::copy(std::begin(p.user_cblack), std::end(p.user_cblack), o.user_cblack);
        o.threshold = p.threshold;
        o.adjust_maximum_thr = p.adjust_maximum_thr;
        o.fbdd_noiserd = p.fbdd_noiserd;
        o.use_camera_matrix = p.use_camera_matrix;
        o.med_passes = p.med_passes;
        o.output_color = p.output_color;
        o.no_auto_bright = p.no_auto_bright;

        TRawImageData& d = m_data;
        std::copy(std::begin(m_raw->color.pre_mul), std::end(m_raw->color.pre_mul), d.pre_mul);
        d.maximum = m_raw->color.maximum;
        d.black = m_raw->color.black;
        std::copy(m_raw->color.cblack, m_raw->color.cblack + 4, d.cblack);
        d.colors = m_raw->idata.colors;
        d.flip = m_raw->sizes.flip;
        d.width = m_raw->sizes.width;
        d.height = m_raw->sizes.height;
        d.iso_speed = m_raw->other.iso_speed;
        d.shutter = m_raw->other.shutter;
        d.aperture = m_raw->other.aperture;
        d.focal_len = m_raw->other.focal_len;
        d.timestamp = int64_t(m_raw->other.timestamp);
    }

    // The plain record into the decoder. The fields this LibRaw does not
    // have (aberration suppression, impulse and green noise) stay unused.
    void WriteParams()
    {
        libraw_output_params_t& p = m_raw->params;
        const TRawOutputParams& o = m_params;
        p.half_size = o.half_size;
        std::copy(std::begin(o.gamm), std::end(o.gamm), p.gamm);
        p.bright = o.bright;
        p.user_sat = o.user_sat;
        p.use_auto_wb = o.use_auto_wb;
        p.use_camera_wb = o.use_camera_wb;
        std::copy(std::begin(o.user_mul), std::end(o.user_mul), p.user_mul);
        p.user_qual = o.user_qual;
        p.user_flip = o.user_flip;
        p.exp_correc = o.exp_correc;
        p.exp_shift = o.exp_shift;
        p.exp_preser = o.exp_preser;
        std::copy(std::begin(o.aber), std::end(o.aber), p.aber);
        p.user_black = o.user_black;
        std::copy(std::begin(o.user_cblack), std::end(o.user_cblack), p.user_cblack);
        p.threshold = o.threshold;
        p.adjust_maximum_thr = o.adjust_maximum_thr;
        p.fbdd_noiserd = o.fbdd_noiserd;
        p.use_camera_matrix = o.use_camera_matrix;
        p.med_passes = o.med_passes;
        p.output_color = o.output_color;
        p.no_auto_bright = o.no_auto_bright;
    }

    libraw_data_t* m_raw = nullptr;
    TRawOutputParams m_params;
    TRawImageData m_data;
    const TProgress* m_progress = nullptr;
};

}  // namespace

std::unique_ptr<RawDecoder> MakeLibRawDecoder() { return std::make_unique<LibRawDecoder>(); }

std::unique_ptr<RawDecoder> MakeRawDecoder()
{
    if (Factory())
        return Factory()();
    return MakeLibRawDecoder();
}

void SetRawDecoderFactory(TRawDecoderFactory factory) { Factory() = std::move(factory); }
