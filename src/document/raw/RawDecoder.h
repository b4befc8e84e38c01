#pragma once

// The camera RAW decoder behind the development dialog. The program's own
// drives the RAW library in the decoder process (platform/rawproc); tests
// install a fake through the factory. Every failure raises ERawError with
// the reason in the program's words. Called on the window's thread, the
// program's own waits for its decoder process on a thread of its own while
// the window keeps answering: past 0.3 s the wait notice comes up with
// "Отмена", which ends the step (ERawCancelled).

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

#include "document/raw/RawSettings.h"

class TBitmap32;

class ERawError : public std::runtime_error {
public:
    explicit ERawError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A development the user stopped.
class ERawStopped : public ERawError {
public:
    using ERawError::ERawError;
};

// A wait for the decoder the user called off with the wait notice's
// "Отмена": the step did not happen; the file stays open in the decoder,
// which lays its session again for the next step.
class ERawCancelled : public ERawError {
public:
    using ERawError::ERawError;
};

class RawDecoder {
public:
    virtual ~RawDecoder() = default;

    // Opens the file and reads what it tells about itself; the output
    // parameters take the decoder's defaults.
    virtual void Open(const QString& fileName) = 0;
    // Reads the sensor data for development.
    virtual void Unpack() = 0;
    // The embedded thumbnail (JPEG or bitmap); false when there is none or
    // it does not decode.
    virtual bool Thumbnail(TBitmap32& out) = 0;

    virtual TRawOutputParams& Params() = 0;
    virtual const TRawImageData& Data() const = 0;

    // Develops with Params(). The progress handler gets each stage; the
    // development always goes on.
    using TProgress = std::function<void(unsigned stage)>;
    virtual void Process(const TProgress& progress) = 0;
    // Called from the progress handler: the development under way ends
    // (Process raises ERawStopped) and the file must be opened again.
    virtual void Stop() {}
    // The developed picture, 8 bits a sample, alpha 255.
    virtual void MakeImage(TBitmap32& out) = 0;
    virtual void Close() = 0;
};

using TRawDecoderFactory = std::function<std::unique_ptr<RawDecoder>()>;
// The decoder the dialog uses: the installed factory's, else the program's
// own, in its decoder process.
std::unique_ptr<RawDecoder> MakeRawDecoder();
// Installs a factory (tests); an empty one restores the program's own.
void SetRawDecoderFactory(TRawDecoderFactory factory);
std::unique_ptr<RawDecoder> MakeProcessRawDecoder();
