#pragma once

// A RAW decoder standing in for the decoder process, installed with
// SetRawDecoderFactory: it reads nothing, develops a grey 40x30 picture (half
// that at half size, turned with the flip asked) and keeps the parameters of
// each development for the test to read.
#include <functional>
#include <utility>
#include <vector>

#include "document/raw/RawDecoder.h"
#include "platform/gr32/TBitmap32.h"

namespace rawtest {

struct FakeState {
    bool failOpen = false;
    TRawImageData data;
    std::vector<TRawOutputParams> developed;  // the parameters of each development
    std::function<void()> duringProcess;      // runs inside a development, once
    bool stopped = false;                     // the dialog stopped a development
};

class FakeDecoder : public RawDecoder {
public:
    explicit FakeDecoder(FakeState& s) : m_s(s) {}
    void Open(const QString&) override
    {
        if (m_s.failOpen)
            throw ERawError(QStringLiteral("Файл повреждён: декодер RAW не смог его прочитать."));
    }
    void Unpack() override {}
    bool Thumbnail(TBitmap32&) override { return false; }
    TRawOutputParams& Params() override { return m_params; }
    const TRawImageData& Data() const override { return m_s.data; }
    void Process(const TProgress& progress) override
    {
        if (progress) {
            progress(1);
            progress(4);
        }
        if (auto f = std::exchange(m_s.duringProcess, {})) {
            f();
            if (progress)
                progress(8);
        }
        if (m_s.stopped)
            throw ERawStopped(QStringLiteral("Обработка RAW прервана."));
        m_s.developed.push_back(m_params);
    }
    void MakeImage(TBitmap32& out) override
    {
        int w = 40, h = 30;
        if (m_params.half_size)
            w /= 2, h /= 2;
        if (m_params.user_flip == 5 || m_params.user_flip == 6)
            std::swap(w, h);
        out.SetSize(w, h);
        out.Clear(0xFF808080u);
    }
    void Close() override {}
    void Stop() override { m_s.stopped = true; }

private:
    FakeState& m_s;
    TRawOutputParams m_params;
};

}  // namespace rawtest
