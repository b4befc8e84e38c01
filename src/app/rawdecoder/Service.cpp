// The helper's work, apart from its process: reads requests from the
// channel and answers each in turn (app/rawdecoder/Service.h). The fuzz
// harness runs this same loop on a socket pair inside itself.
#include "app/rawdecoder/Service.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "app/rawdecoder/FileBytes.h"
#include "app/rawdecoder/Metadata.h"
#include "platform/rawproc/MetaWire.h"
#include "platform/rawproc/RawWire.h"

#include "MetafileService.h"

namespace {

using namespace rawwire;

// A camera file larger than this is no photo the program develops.
constexpr long long kMaxRawFileBytes = 2LL * 1024 * 1024 * 1024;

// How many pixels a camera file's data can hold per byte at most, by how it
// is stored. Lossless JPEG spends at least one bit on every sample. Deflate
// (at most about 1032 to 1) and lossy JPEG (two bits for a flat 8 x 8 block)
// stay below the bound for the others.
constexpr uint64_t kLosslessPixelsPerByte = 8;
constexpr uint64_t kAnyPixelsPerByte = 2048;

// Whether a file declares a larger picture than its bytes can hold: such a
// header lies, and the decoder would spend gigabytes and a minute on a few
// kilobytes of data. Refused from the header alone, before anything is
// allocated for the picture.
bool DeclaresMoreThanItHolds(LibRaw& raw, long long fileBytes)
{
    const libraw_data_t& d = raw.imgdata;
    const uint64_t pixels = uint64_t(d.sizes.raw_width) * uint64_t(d.sizes.raw_height);
    libraw_decoder_info_t info{};
    uint64_t perByte = kAnyPixelsPerByte;
    if (raw.get_decoder_info(&info) == LIBRAW_SUCCESS && info.decoder_name &&
        (std::strstr(info.decoder_name, "lossless") || std::strstr(info.decoder_name, "ljpeg")))
        perByte = kLosslessPixelsPerByte;
    return pixels > uint64_t(std::max(0LL, fileBytes)) * perByte;
}

bool Fail(int channel, int32_t cause, int32_t code = 0)
{
    TFailure f;
    f.cause = cause;
    f.code = code;
    return SendFrame(channel, answerFailed, &f, sizeof f);
}

bool FailLibrary(int channel, int rc)
{
    switch (rc) {
    case LIBRAW_UNSUFFICIENT_MEMORY: return Fail(channel, failOutOfMemory, rc);
    case LIBRAW_FILE_UNSUPPORTED: return Fail(channel, failUnsupported, rc);
    case LIBRAW_OUT_OF_ORDER_CALL: return Fail(channel, failOutOfOrder, rc);
    default: return Fail(channel, failDamaged, rc);
    }
}

void SilentMemoryError(void*, const char*, const char*) {}
void SilentDataError(void*, const char*, const int) {}

// The library may report progress from its worker threads: one frame at a
// time on the channel.
std::mutex g_sendMutex;

int OnProgress(void* channel, enum LibRaw_progress stage, int, int)
{
    const uint32_t s = uint32_t(stage);
    const std::lock_guard<std::mutex> lock(g_sendMutex);
    SendFrame(*static_cast<const int*>(channel), okProgress, &s, sizeof s);
    return 0;
}

void CopyText(char (&to)[64], const char* from)
{
    std::strncpy(to, from, sizeof to - 1);
    to[sizeof to - 1] = '\0';
}

class TSession {
public:
    explicit TSession(int channel) : m_channel(channel)
    {
        m_raw->set_memerror_handler(SilentMemoryError, nullptr);
        m_raw->set_dataerror_handler(SilentDataError, nullptr);
        CopyParams(m_raw->imgdata.params, m_defaults);
    }

    // Opens the camera file of the descriptor the program handed over.
    bool Open(int file)
    {
        m_raw->recycle();
        m_file.Reset();
        // The library keeps the last development's settings through a
        // recycle: a helper taken from the pool would hand them out as the
        // next file's own (a thumbnail, another RAW window, "Сброс").
        CopyParams(m_defaults, m_raw->imgdata.params);
        m_opened = m_unpacked = m_processed = false;
        // Only a regular file: the library would wait on a FIFO and read a device.
        if (!m_file.Load(file, kMaxRawFileBytes))
            return Fail(m_channel, failNotRegularFile);
        const int rc = m_raw->open_buffer(m_file.Data(), m_file.Size());
        if (rc != LIBRAW_SUCCESS) {
            Release();
            return FailLibrary(m_channel, rc);
        }
        if (DeclaresMoreThanItHolds(*m_raw, (long long)m_file.Size())) {
            Release();
            return Fail(m_channel, failDamaged);
        }
        m_opened = true;
        const libraw_data_t& d = m_raw->imgdata;
        TOpened o;
        CopyParams(d.params, o.params);
        std::copy(std::begin(d.color.pre_mul), std::end(d.color.pre_mul), o.data.pre_mul);
        o.data.maximum = d.color.maximum;
        o.data.black = d.color.black;
        std::copy(d.color.cblack, d.color.cblack + 4, o.data.cblack);
        o.data.colors = d.idata.colors;
        o.data.flip = d.sizes.flip;
        o.data.width = d.sizes.width;
        o.data.height = d.sizes.height;
        o.data.iso_speed = d.other.iso_speed;
        o.data.shutter = d.other.shutter;
        o.data.aperture = d.other.aperture;
        o.data.focal_len = d.other.focal_len;
        o.data.timestamp = int64_t(d.other.timestamp);
        o.rawWidth = d.sizes.raw_width;
        o.rawHeight = d.sizes.raw_height;
        CopyText(o.make, d.idata.make);
        CopyText(o.model, d.idata.model);
        return SendFrame(m_channel, okOpened, &o, sizeof o);
    }

    bool Unpack()
    {
        if (!m_opened)
            return Fail(m_channel, failOutOfOrder);
        const int rc = m_raw->unpack();
        if (rc != LIBRAW_SUCCESS)
            return FailLibrary(m_channel, rc);
        m_unpacked = true;
        return SendFrame(m_channel, okDone);
    }

    bool Thumbnail()
    {
        if (!m_opened || m_raw->unpack_thumb() != LIBRAW_SUCCESS)
            return SendFrame(m_channel, okNone);
        const libraw_thumbnail_t& t = m_raw->imgdata.thumbnail;
        if (!t.thumb || t.tlength == 0)
            return SendFrame(m_channel, okNone);
        if (t.tformat == LIBRAW_THUMBNAIL_JPEG && t.tlength <= kMaxJpegBytes)
            return SendFrame(m_channel, okJpeg, t.thumb, t.tlength);
        if (t.tformat == LIBRAW_THUMBNAIL_BITMAP && t.twidth > 0 && t.theight > 0) {
            const uint64_t bytes = uint64_t(t.twidth) * t.theight * 3;
            if (uint64_t(t.tlength) < bytes)
                return SendFrame(m_channel, okNone);
            TPictureHeader h;
            h.width = t.twidth;
            h.height = t.theight;
            THeader frame;
            frame.kind = okBitmap;
            frame.size = sizeof h + bytes;
            return SendAll(m_channel, &frame, sizeof frame) && SendAll(m_channel, &h, sizeof h) &&
                   SendAll(m_channel, t.thumb, size_t(bytes));
        }
        return SendFrame(m_channel, okNone);
    }

    bool Process(const TRawOutputParams& params)
    {
        if (!m_unpacked)
            return Fail(m_channel, failOutOfOrder);
        CopyParams(params, m_raw->imgdata.params);
        m_raw->set_progress_handler(OnProgress, &m_channel);
        const int rc = m_raw->dcraw_process();
        m_raw->set_progress_handler(nullptr, nullptr);
        if (rc != LIBRAW_SUCCESS)
            return FailLibrary(m_channel, rc);
        m_processed = true;
        return SendFrame(m_channel, okDone);
    }

    // Lets go of the last file, so an idle helper holds no picture.
    void Release()
    {
        m_raw->recycle();
        m_file.Reset();
        m_opened = m_unpacked = m_processed = false;
        ::malloc_trim(0);
    }

    bool Image()
    {
        if (!m_processed)
            return Fail(m_channel, failOutOfOrder);
        int w = 0, h = 0, colors = 0, bps = 0;
        m_raw->get_mem_image_format(&w, &h, &colors, &bps);
        if (w <= 0 || h <= 0 || bps != 8 || (colors != 1 && colors != 3))
            return Fail(m_channel, failDamaged);
        const size_t pixels = size_t(w) * size_t(h);
        std::vector<uint8_t> rgb;
        try {
            rgb.resize(pixels * 3);
        } catch (const std::bad_alloc&) {
            return Fail(m_channel, failOutOfMemory);
        }
        const int rc = m_raw->copy_mem_image(rgb.data(), w * colors, 0);
        if (rc != LIBRAW_SUCCESS)
            return FailLibrary(m_channel, rc);
        if (colors == 1)
            for (size_t i = pixels; i-- > 0;)
                rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = rgb[i];
        TPictureHeader ph;
        ph.width = w;
        ph.height = h;
        THeader frame;
        frame.kind = okPicture;
        frame.size = sizeof ph + rgb.size();
        return SendAll(m_channel, &frame, sizeof frame) && SendAll(m_channel, &ph, sizeof ph) &&
               SendAll(m_channel, rgb.data(), rgb.size());
    }

private:
    // The settings travel in a record whose fields carry the library's own
    // names, so one copy serves both ways. The fields this library does not
    // have (aberration suppression, impulse and green noise) stay unused.
    template <class From, class To>
    static void CopyParams(const From& f, To& t)
    {
        t.half_size = f.half_size;
        std::copy(std::begin(f.gamm), std::end(f.gamm), t.gamm);
        t.bright = f.bright;
        t.user_sat = f.user_sat;
        t.use_auto_wb = f.use_auto_wb;
        t.use_camera_wb = f.use_camera_wb;
        std::copy(std::begin(f.user_mul), std::end(f.user_mul), t.user_mul);
        t.user_qual = f.user_qual;
        t.user_flip = f.user_flip;
        t.exp_correc = f.exp_correc;
        t.exp_shift = f.exp_shift;
        t.exp_preser = f.exp_preser;
        std::copy(std::begin(f.aber), std::end(f.aber), t.aber);
        t.user_black = f.user_black;
        std::copy(std::begin(f.user_cblack), std::end(f.user_cblack), t.user_cblack);
        t.threshold = f.threshold;
        t.adjust_maximum_thr = f.adjust_maximum_thr;
        t.fbdd_noiserd = f.fbdd_noiserd;
        t.use_camera_matrix = f.use_camera_matrix;
        t.med_passes = f.med_passes;
        t.output_color = f.output_color;
        t.no_auto_bright = f.no_auto_bright;
    }

    // The library's object is large (hundreds of KB): on the heap.
    std::unique_ptr<LibRaw> m_raw = std::make_unique<LibRaw>(0);
    // The open file's bytes, read by the library until the next file.
    TFileBytes m_file;
    int m_channel;
    // The library's own settings before any development.
    TRawOutputParams m_defaults;
    bool m_opened = false, m_unpacked = false, m_processed = false;
};

// Closes a descriptor when the request that brought it is done.
struct TClosing {
    explicit TClosing(int f) : fd(f) {}
    TClosing(const TClosing&) = delete;
    TClosing& operator=(const TClosing&) = delete;
    ~TClosing()
    {
        if (fd >= 0)
            ::close(fd);
    }
    const int fd;
};

bool ReceivePayload(int channel, uint64_t size, std::string& payload)
{
    payload.resize(size_t(size));
    return ReceiveAll(channel, payload.data(), payload.size());
}

}  // namespace

int ServeRequests(int channel, std::atomic<bool>& busy, const TExtraCommand& extra)
{
    TSession session(channel);
    std::string payload;
    for (;;) {
        busy = false;
        THeader h;
        int received = -1;
        if (!ReceiveHeader(channel, h, received))
            return 0;
        // The file handed over with a request is held for that request only.
        const TClosing file(received);
        busy = true;
        bool ok = true;
        switch (h.kind) {
        case cmdOpen:
            if (h.size != 0)
                return 3;
            ok = session.Open(file.fd);
            break;
        case cmdProcess: {
            TRawOutputParams params;
            if (h.size != sizeof params)
                return 3;
            if (!ReceiveAll(channel, &params, sizeof params))
                return 0;
            ok = session.Process(params);
            break;
        }
        case cmdUnpack: ok = session.Unpack(); break;
        case cmdThumbnail: ok = session.Thumbnail(); break;
        case cmdImage: ok = session.Image(); break;
        case cmdRelease:
            // No answer: the program puts this helper back among the idle ones.
            session.Release();
            break;
        default:
            if (extra && extra(channel, h, file.fd, ok))
                break;
            if (metafileservice::IsMetafileCommand(h.kind)) {
                ok = metafileservice::Serve(channel, h);
                break;
            }
            if (metawire::IsMetadataCommand(h.kind)) {
                if (h.size > metawire::kMaxPayloadBytes)
                    return 3;
                try {
                    if (!ReceivePayload(channel, h.size, payload))
                        return 0;
                    ok = RunMetadataCommand(channel, h.kind, payload, file.fd);
                } catch (const std::bad_alloc&) {
                    // Past the address space the program allowed: the rest
                    // of the payload is not read, so the stream is out of step.
                    Fail(channel, failOutOfMemory);
                    return 3;
                }
                // A large payload's memory goes back before the next request.
                if (payload.capacity() > (1u << 20))
                    std::string().swap(payload);
                break;
            }
            // The stream is out of step: nothing more can be trusted.
            Fail(channel, failBadCommand);
            return 3;
        }
        if (!ok)
            return 0;
    }
}
