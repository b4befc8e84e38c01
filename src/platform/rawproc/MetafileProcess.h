#pragma once

// The program's road to the WMF and EMF libraries: the decoder process
// (quarvelink-rawdecoder), started for one metafile and ended after it, so
// nothing of a render is ever left running. The process works under the
// limits of the request (processor time, address space); a file that makes
// a library loop or grow ends the process, and the file is refused. The
// program gives each read one time budget from its start: a process that
// says nothing, or trickles its answer, is ended when it runs out (Died). A
// wait is also called off by the thread's THelperCancelScope flag and by
// AbandonHelperWaits (Stopped).

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <functional>
#include <vector>
#include <sys/types.h>

#include "platform/rawproc/MetafileWire.h"

// What the decoder process answered for one metafile: a WMF's pixels and
// the Cyrillic text runs left for the program to draw, or the SVG of an EMF
// (of a WMF's EMF copy too) with the clip states the program applies while
// it draws it.
struct TMetafileAnswer {
    metafilewire::TMetafilePicture picture;
    QImage image;                                 // ARGB32, a WMF's drawing
    QByteArray texts;                             // metafilewire::TWmfTextRun records
    QByteArray svg;                               // empty for a WMF drawn as pixels
    std::vector<metafilewire::TEmfClip> clips;
    metafilewire::TMetafileRefusal refusal;
};

class TMetafileProcess {
public:
    // Beyond the refusals of metafilewire::TRefusal.
    enum : int {
        Died = 100,      // the process ended (a limit, a crash) or could not start
        Stopped = 101,   // the wait handler asked to stop
    };

    TMetafileProcess() = default;
    TMetafileProcess(const TMetafileProcess&) = delete;
    TMetafileProcess& operator=(const TMetafileProcess&) = delete;
    ~TMetafileProcess();

    // 0 with the answer, or a refusal (answer.refusal says more). command
    // is a metafilewire::TCommand; file the metafile's bytes as they are.
    // sizeOk is asked before the drawing starts; its false ends the process
    // (refusedTooLarge). Every size the process answers is checked against
    // its bound before anything is allocated for it: past one, the process
    // is ended and the answer is Died.
    using TSizeOk = std::function<bool(const metafilewire::TMetafilePicture&)>;
    int Render(uint32_t command, const QByteArray& file, const metafilewire::TMetafileRequest& request,
               const TSizeOk& sizeOk, TMetafileAnswer& answer);

    // What the interface does while a metafile is being read: Tick is
    // called on the reading thread about every 50 ms with the milliseconds
    // since the read began, and its false stops the read (Stopped); End is
    // called once the read is over, if Tick was. The interface installs
    // one that shows the wait notice; it decides itself on which thread it
    // does anything.
    struct TWaitHandler {
        std::function<bool(int waitedMs)> Tick;
        std::function<void()> End;
    };
    static void SetWaitHandler(TWaitHandler handler);
    // One read of a metafile, on this thread: its waits count from here.
    class TWaitScope {
    public:
        TWaitScope();
        ~TWaitScope();
        TWaitScope(const TWaitScope&) = delete;
        TWaitScope& operator=(const TWaitScope&) = delete;

    private:
        bool m_outer = false;
    };
    // Asks the handler (true when there is none): long work of the
    // program's own on a metafile asks it too.
    static bool KeepWaiting();
    // The limits every request carries (tests lower them).
    static void SetLimits(const metafilewire::TMetafileLimits& limits);
    static metafilewire::TMetafileLimits Limits();
    // The time budget of every read (tests shorten it); 0 puts back the
    // budget by the limits: twice the processor time a read may spend.
    static void SetTimeBudget(int milliseconds);
    static int TimeBudgetMs(const metafilewire::TMetafileLimits& limits);

private:
    bool Start();
    void Close();
    // How the file reaches the process: the one place that hands it over.
    bool Send(uint32_t command, const metafilewire::TMetafileRequest& request, const QByteArray& file);
    // The next frame's header; false (with why) when the process ended or
    // the wait was stopped.
    bool Next(rawwire::THeader& header, int& why);
    bool Receive(void* data, size_t size, int& why);
    bool Wait(int& why);

    pid_t m_pid = -1;
    int m_fd = -1;
    // When the read's budget runs out, and when its wait began.
    long long m_deadlineMs = 0;
    uint64_t m_waitStart = 0;
};
