#pragma once

// The program's one road to the camera RAW library: a decoder process of its
// own (quarvelink-rawdecoder, beside the program) that the program starts,
// hands a file and its development settings, and reads the pixels back
// from. A decoder that dies, or says nothing for longer than the time limit,
// means a damaged file; the program stays up.
//
// Every failure raises ERawDecoding with the reason in the program's words.
// One object drives one decoder process from one thread at a time.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <sys/types.h>

#include "platform/rawproc/RawWire.h"

class ERawDecoding : public std::runtime_error {
public:
    enum TKind { Damaged, NotAFile, TooLarge, OutOfMemory, NoDecoder, Stopped, Unsupported };
    ERawDecoding(TKind kind, const QString& message)
        : std::runtime_error(message.toStdString()), Kind(kind), Message(message)
    {
    }
    TKind Kind;
    QString Message;
};

class TRawDecoderProcess {
public:
    TRawDecoderProcess() = default;
    TRawDecoderProcess(const TRawDecoderProcess&) = delete;
    TRawDecoderProcess& operator=(const TRawDecoderProcess&) = delete;
    ~TRawDecoderProcess();

    // Starts a decoder (ending one already running) and opens the file in
    // it. The sizes it reports are checked against the picture caps.
    void Open(const QString& path, rawwire::TOpened& out);
    void Unpack();
    // Where the rows of a picture of w x h go: the first row's memory and
    // the distance between rows, each row taking w RGB triples. Called once
    // the size is checked.
    using TRowsFor = std::function<uint8_t*(int w, int h, size_t& stride)>;
    enum class TThumbnail { None, Jpeg, Bitmap };
    // The embedded preview: a JPEG's bytes, or an RGB bitmap into rows.
    TThumbnail Thumbnail(QByteArray& jpeg, const TRowsFor& rows);
    // Develops with params. progress gets each stage the decoder reports,
    // and the last one again while a stage goes on; its false stops the
    // decoder (ERawDecoding::Stopped).
    using TProgress = std::function<bool(unsigned stage)>;
    void Process(const TRawOutputParams& params, const TProgress& progress);
    // The developed picture (8-bit RGB rows).
    void Image(const TRowsFor& rows);
    // Ends the decoder process; the next Open starts another.
    void Close();
    bool Running() const { return m_pid > 0; }

    // The decoder program: set by tests and the fuzz harness; otherwise
    // the one in the program's own folder.
    static void SetProgram(const QString& path);
    static QString Program();
    // The longest the decoder may stay silent while working (tests shorten it).
    static void SetTimeLimit(int milliseconds);

private:
    void Start();
    [[noreturn]] void Died(const char* during);
    void Send(uint32_t command, const void* payload = nullptr, uint64_t size = 0);
    // The next frame's header; progress frames are handed to progress.
    rawwire::THeader Next(const TProgress* progress = nullptr);
    void Receive(void* data, size_t size);
    [[noreturn]] void Failed(const rawwire::THeader& h);
    void ReadRows(const rawwire::THeader& h, const TRowsFor& rows);

    pid_t m_pid = -1;
    int m_fd = -1;
    QString m_file;
    unsigned m_lastStage = 0;
};
