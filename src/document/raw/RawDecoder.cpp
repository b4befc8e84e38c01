#include "document/raw/RawDecoder.h"

#include <QCoreApplication>
#include <QImage>
#include <QThread>

#include <atomic>

#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"
#include "platform/rawproc/RawProcess.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/lang/QovLocalization.h"

namespace {

TRawDecoderFactory& Factory()
{
    static TRawDecoderFactory factory;
    return factory;
}

// Rows for the decoder process: RGB triples in the first three quarters of
// each 32-bit row, widened in place once all have come.
TRawDecoderProcess::TRowsFor RowsInto(TBitmap32& picture)
{
    return [&picture](int w, int h, size_t& stride) {
        picture.SetSizeUninitialized(w, h);
        stride = size_t(w) * 4;
        return reinterpret_cast<uint8_t*>(picture.Bits());
    };
}

void WidenRows(TBitmap32& picture)
{
    const int w = picture.Width();
    TColor32* const bits = picture.Bits();
    qv::ParallelFor(picture.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* d = bits + size_t(y) * w;
            const uint8_t* s = reinterpret_cast<const uint8_t*>(d);
            // From the end: a pixel's 4 bytes never cover a source byte
            // still to be read.
            for (int x = w - 1; x >= 0; --x)
                d[x] = 0xFF000000u | (uint32_t(s[3 * x]) << 16) | (uint32_t(s[3 * x + 1]) << 8) | s[3 * x + 2];
        }
    });
}

// Runs a step that waits for the decoder process. On the window's thread
// it runs on a thread of its own, the window answering meanwhile and the
// open road's wait notice coming up after its delay; the notice's "Отмена"
// ends the helper's wait at once (ERawCancelled). Elsewhere (a worker) it
// runs here.
template <class F>
void OffTheWindow(F&& step)
{
    if (!qApp || QThread::currentThread() != qApp->thread()) {
        step();
        return;
    }
    const bool cancelled = RunCancellableWork(
        [&](const std::atomic<bool>& cancel) {
            const THelperCancelScope scope(&cancel);
            try {
                step();
            } catch (const ERawError&) {
                // What a called-off wait raised is no failure to tell.
                if (!cancel)
                    throw;
            }
        },
        TWaitNoticeTexts{CAPTION_WAIT_OPENING_FILE, MSG_WAIT_READING_FILE});
    if (cancelled)
        throw ERawCancelled(QStringLiteral("Ожидание декодера RAW отменено."));
}

// Drives one file's session in a helper. A helper that ends under a step is
// replaced: the session is laid again in a fresh one (the file opened,
// unpacked and developed as far as it had come) and the step asked once
// more; a second crash there is the file's. A helper killed from outside
// is named as such, and the next step lays the session again.
class ProcessRawDecoder final : public RawDecoder {
public:
    void Open(const QString& fileName) override
    {
        m_stop = false;
        m_file = fileName;
        m_opened = m_unpacked = m_developed = false;
        rawwire::TOpened opened;
        OffTheWindow([&] { Guard([&] { AskHelperTwice([&] { m_process.Open(fileName, opened); }); }); });
        m_params = opened.params;
        m_data = opened.data;
        m_opened = true;
    }

    void Unpack() override
    {
        Step([&] { m_process.Unpack(); });
        m_unpacked = true;
    }

    bool Thumbnail(TBitmap32& out) override
    {
        bool ok = false;
        Step([&] {
            QByteArray jpeg;
            TBitmap32 picture;
            switch (m_process.Thumbnail(jpeg, RowsInto(picture))) {
            case TRawDecoderProcess::TThumbnail::Jpeg: {
                QImage image;
                if (image.loadFromData(reinterpret_cast<const uchar*>(jpeg.constData()), int(jpeg.size()), "JPEG")) {
                    out.FromQImage(image);
                    MakeOpaque(out);
                    ok = true;
                }
                break;
            }
            case TRawDecoderProcess::TThumbnail::Bitmap:
                WidenRows(picture);
                out = std::move(picture);
                ok = true;
                break;
            case TRawDecoderProcess::TThumbnail::None:
                break;
            }
        });
        return ok;
    }

    TRawOutputParams& Params() override { return m_params; }
    const TRawImageData& Data() const override { return m_data; }

    void Process(const TProgress& progress) override
    {
        m_developed = false;
        const TRawOutputParams params = m_params;
        Step([&] {
            m_process.Process(params, [&](unsigned stage) {
                if (progress && !m_stop)
                    progress(stage);
                return !m_stop;
            });
        });
        m_developedWith = params;
        m_developed = true;
    }

    void Stop() override { m_stop = true; }

    void MakeImage(TBitmap32& out) override
    {
        Step([&] {
            TBitmap32 picture;
            m_process.Image(RowsInto(picture));
            WidenRows(picture);
            out = std::move(picture);
        });
    }

    void Close() override { m_process.Close(); }

private:
    // The decoder process's failures as the dialog's.
    template <class F>
    static void Guard(F&& f)
    {
        try {
            f();
        } catch (const ERawDecoding& e) {
            if (e.Kind == ERawDecoding::Stopped)
                throw ERawStopped(e.Message);
            throw ERawError(e.Message);
        }
    }

    // The session laid again in a fresh helper, as far as it had come.
    void Restore()
    {
        rawwire::TOpened opened;
        m_process.Open(m_file, opened);
        if (m_unpacked)
            m_process.Unpack();
        if (m_developed)
            m_process.Process(m_developedWith, [this](unsigned) { return !m_stop; });
    }

    // One step of the session; after the helper ended (or its wait was
    // called off), in a fresh one.
    template <class F>
    void Step(F&& step)
    {
        OffTheWindow([&] {
            Guard([&] {
                AskHelperTwice(
                    [&] {
                        if (m_opened && !m_process.Running())
                            Restore();
                        step();
                    },
                    false);
            });
        });
    }

    TRawDecoderProcess m_process;
    TRawOutputParams m_params;
    TRawImageData m_data;
    QString m_file;
    bool m_opened = false;
    bool m_unpacked = false;
    // The session in the helper holds a development of these parameters.
    bool m_developed = false;
    TRawOutputParams m_developedWith;
    // Set from the window's thread while a step waits on another.
    std::atomic<bool> m_stop{false};
};

}  // namespace

std::unique_ptr<RawDecoder> MakeProcessRawDecoder() { return std::make_unique<ProcessRawDecoder>(); }

std::unique_ptr<RawDecoder> MakeRawDecoder()
{
    if (Factory())
        return Factory()();
    return MakeProcessRawDecoder();
}

void SetRawDecoderFactory(TRawDecoderFactory factory) { Factory() = std::move(factory); }
