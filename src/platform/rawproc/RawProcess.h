#pragma once

// The program's one road to the libraries that parse file bytes and are weak
// on hostile files (the camera RAW library, the metadata library): a helper
// process of its own (quarvelink-rawdecoder, beside the program) that the
// program starts, hands a file or bytes, and reads the answer back from. A
// helper that runs past the limits the program set for the request, breaks
// the framing, or says nothing for longer than the time limit, means a
// damaged file; the program stays up. A helper that ends in the middle of a
// request is not taken for the file's fault at once: ended by a signal only
// another process sends (SIGKILL, SIGTERM...) it is a failure of the helper
// (HelperKilled); crashed (SIGSEGV, SIGABRT, an exit) it may be either, and
// AskHelperTwice tells them apart by asking a fresh helper once more.
//
// Helpers are kept alive between requests: an object takes an idle one from
// a small pool (or starts one) and gives it back when its last command was
// answered in full; a helper that failed is ended, and the next request
// starts another. Before each command the program sets the helper's limits
// for it: the address space it may add (RLIMIT_AS) and the processor time
// it may spend (RLIMIT_CPU, all its threads together); an answer larger than
// the request's bound is not read.
// A helper nobody is talking to (idle in the pool, or held between commands)
// is watched by a thread of its own: one that ends is reaped at once, not
// left a zombie until the next request.
//
// Every request has one time budget, counted by the program from the moment
// it sends the command to the last byte of the answer: a helper that says
// nothing, or trickles its answer a byte at a time, is ended when the budget
// runs out, as a damaged file. The waits look, about every 50 ms, at the
// calling thread's cancel flag (THelperCancelScope) too.
//
// Every failure raises ERawDecoding with the reason in the program's words.
// One object drives one helper from one thread at a time.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/types.h>

#include "platform/rawproc/RawWire.h"

class ERawDecoding : public std::runtime_error {
public:
    // HelperKilled: ended by a signal from outside; HelperCrashed: ended by
    // itself (a crash, an abort, an exit), the file's fault or the helper's.
    enum TKind { Damaged, NotAFile, TooLarge, OutOfMemory, NoDecoder, Stopped, Unsupported, HelperKilled, HelperCrashed };
    ERawDecoding(TKind kind, const QString& message)
        : std::runtime_error(message.toStdString()), Kind(kind), Message(message)
    {
    }
    // The helper ended in the middle of the request.
    bool HelperEnded() const { return Kind == HelperKilled || Kind == HelperCrashed; }
    TKind Kind;
    QString Message;
};

// Lets whoever waits for a helper call the wait off. While a scope lives,
// every wait for a helper on its thread (a RAW request, a metadata command,
// a metafile read) looks at `cancel` about every 50 ms; once it is set the
// helper is ended and the call fails as stopped (ERawDecoding::Stopped,
// CallMetadataHelper's false, TMetafileProcess::Stopped). A worker thread
// that asks a helper wraps its calls in one:
//     std::atomic<bool> cancel{false};          // set from any thread
//     const THelperCancelScope scope(&cancel);
//     CallMetadataHelper(...);                  // ends soon after cancel is set
// Scopes nest: the inner flag counts while it lives. A null flag leaves
// only the budget and AbandonHelperWaits.
class THelperCancelScope {
public:
    explicit THelperCancelScope(const std::atomic<bool>* cancel);
    ~THelperCancelScope();
    THelperCancelScope(const THelperCancelScope&) = delete;
    THelperCancelScope& operator=(const THelperCancelScope&) = delete;

private:
    const std::atomic<bool>* m_previous;
};

// The program is ending: every wait for a helper under way, on any thread,
// ends now (as stopped) and its helper with it; requests sent afterwards
// are served as usual.
void AbandonHelperWaits();

// A wait for a helper that began at `since` (HelperWaitStart) is to end
// now: its thread's cancel flag is set, or the waits were abandoned since.
uint64_t HelperWaitStart();
bool HelperWaitCalledOff(uint64_t since);

// Sends to a helper's channel without blocking: while the helper does not
// read, waits in slices and asks keepOn, whose false gives up. A frame's
// header (with a file's descriptor when file is not -1), then its payload.
// False when the helper is gone or keepOn gave up.
bool SendToHelper(int fd, const void* data, size_t size, const std::function<bool()>& keepOn);
bool SendFrameToHelper(int fd, uint32_t kind, int file, const void* payload, uint64_t size,
                       const std::function<bool()>& keepOn);

// Runs a request (one that opens its file again when its helper is gone);
// a helper that crashes under it is replaced and the request asked once
// more, and so is one killed from outside unless afterKill is false. A
// second crash on the same request is the file's (Damaged); a helper killed
// from outside stays the helper's failure (HelperKilled).
void AskHelperTwice(const std::function<void()>& request, bool afterKill = true);

// The reason given when the helper ended in the middle of a request, and
// when it could not be started; whether a reason is one of them (a failure
// of the helper, not of the file: worth asking again later).
QString HelperEndedText();
QString HelperMissingText();
bool IsHelperFailure(const QString& reason);
// The last attempt to start a helper failed (none has started since).
bool HelperStartFailed();

// The limits of one request; 0 leaves that one unbounded.
struct THelperLimits {
    // The address space the request may add to what the helper holds when
    // it starts (its libraries, its idle heap).
    uint64_t AddressBytes = 0;
    // The processor time it may spend, in seconds.
    unsigned CpuSeconds = 0;
    // The largest answer the program reads.
    uint64_t AnswerBytes = 0;
};

// The limits of a camera file's requests: opening a file of fileBytes, and
// developing it by the sizes opening reported. The fuzz harness runs the
// helper's requests under the same ones.
THelperLimits RawOpenLimits(uint64_t fileBytes);
THelperLimits RawDevelopLimits(const rawwire::TOpened& opened, uint64_t fileBytes);

// Starts the helper program with one end of a new socket pair as its
// descriptor 3; fd receives the other end. 0, or the error's errno. The
// first helper of a run is waited for until it reports its confinement;
// a layer the kernel refused it is named in the run log.
int SpawnHelperProcess(const QString& program, pid_t& pid, int& fd);

// The helper opens no file itself: the program opens a user's file for it
// with this and hands over the descriptor (rawwire::SendFrameWithFile).
// Read-only, closed on exec; -1 (errno set) when it is no regular file or
// cannot be opened. The caller closes it.
int OpenFileForHelper(const QString& path);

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
    // Lets go of the helper: back to the pool when its last command was
    // answered in full, ended otherwise.
    void Close();
    bool Running() const { return m_pid > 0; }

    // One command of MetaWire.h: its payload, and its answer record's
    // payload. about names the file in the log; file, when not -1, is
    // handed over with the command (and stays the caller's).
    std::string Call(uint32_t command, const std::string& payload, const THelperLimits& limits,
                     const QString& about, int file = -1);
    // The limits of the commands that follow.
    void SetLimits(const THelperLimits& limits) { m_limits = limits; }
    // The helper's process id while it runs (tests).
    pid_t Pid() const { return m_pid; }

    // The decoder program: the one in the program's own folder, and no
    // other; tests, benchmarks and the fuzz harnesses, which live outside
    // it, name theirs here.
    static void SetProgram(const QString& path);
    static QString Program();
    // The time budget of every request, from its command to the last byte
    // of its answer (tests shorten it); 0 puts back the budget by the
    // request: a minute, or twice the processor time it may spend.
    static void SetTimeLimit(int milliseconds);
    // The budget a request under these limits gets.
    static int TimeBudgetMs(const THelperLimits& limits);
    // Tests: every request runs under these limits instead of its own
    // (an empty one restores them).
    static void SetLimitsForTests(const THelperLimits* limits);
    // The next helper started reports its confinement again, as the first
    // of a run does (tests).
    static void ReadNextConfinementReport();
    // How many helpers were started since the program started (tests,
    // benchmarks).
    static int HelpersStarted();
    // Whether a helper can serve now: one is idle, or one could be started
    // (and is kept idle).
    static bool CanStart();
    // Ends the idle helpers (tests; and at the end, when a sanitizer
    // build waits for their reports).
    static void EndIdleHelpers();
    // How many helpers ended with a sanitizer's report (the sanitizer build
    // keeps the helpers' standard error and counts them; tests fail on it).
    static int SanitizerReports();

private:
    friend struct TParkAfter;
    // Takes an idle helper from the pool, or starts one.
    void Attach();
    // Between commands the helper is watched, and reaped when it ends;
    // Unpark raises the helper's end when it ended meanwhile.
    void Park();
    void Unpark();
    void Start();
    // The helper ended by itself (ours false) or the program ends it for
    // the file's fault (ours true: a limit passed, the framing broken).
    [[noreturn]] void Died(const char* during, bool ours = false);
    [[noreturn]] void Ended(int status, const char* during);
    void Send(uint32_t command, const void* payload = nullptr, uint64_t size = 0, int file = -1);
    // The next frame's header; progress frames are handed to progress.
    rawwire::THeader Next(const TProgress* progress = nullptr);
    void Receive(void* data, size_t size);
    // Ends the request past its budget (Damaged) or called off (Stopped).
    void CheckWait();
    [[noreturn]] void Failed(const rawwire::THeader& h);
    void ReadRows(const rawwire::THeader& h, const TRowsFor& rows);

    pid_t m_pid = -1;
    int m_fd = -1;
    QString m_file;
    QString m_program;
    unsigned m_lastStage = 0;
    // The last command was answered in full: the helper may serve another.
    bool m_clean = false;
    // A file is open in it: let go before the helper goes back.
    bool m_holdsFile = false;
    THelperLimits m_limits;
    // The limits the running command was sent under.
    THelperLimits m_applied;
    // The address space budget last set on the helper.
    uint64_t m_addressBudget = 0;
    // The helper is watched between commands.
    bool m_parked = false;
    // When the running command's budget runs out, and when its wait began.
    std::chrono::steady_clock::time_point m_deadline{};
    uint64_t m_waitStart = 0;
};

// One metadata command (MetaWire.h) in a helper of the pool, under limits by
// the size of its payload and of the file handed over with it (file, of
// fileBytes; it stays the caller's). False, with the reason in the
// program's words, when the helper refused, failed or could not start;
// about names the file in the log.
bool CallMetadataHelper(uint32_t command, const std::string& payload, std::string& answer, const QString& about,
                        uint64_t fileBytes = 0, QString* reason = nullptr, int file = -1);
