#include "shell/errors/CrashReport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dialogs/Dialogs.h"
#include "shell/Globals.h"
#include "shell/errors/OutOfMemory.h"
#include "shell/errors/StackTrace.h"
#include "shell/lang/QovLocalization.h"
#include "shell/userdata/UserDataPath.h"

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 128;
// Naming the frames takes well under a second; longer means it waits on a
// lock the crashed code held.
constexpr unsigned kNamingSeconds = 5;
// Room for the handler and for naming the frames (libdwfl reads the modules'
// symbol tables); mapped, so only the pages used are ever taken.
constexpr size_t kHandlerStackBytes = 1 << 20;

// Everything the handler needs is made ready when it is installed: the
// handler itself allocates nothing before the plain part is written.
char g_folder[4096];
char g_newFolder[4096];
char g_path[4096];
char g_header[512];
std::atomic<bool> g_handling{false};
volatile sig_atomic_t g_signal = 0;

void WriteAll(int fd, const char* text, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        size -= size_t(n);
    }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

void WriteNumber(int fd, unsigned long value, int base)
{
    char digits[32];
    int n = 0;
    do {
        const int d = int(value % unsigned(base));
        digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
        value /= unsigned(base);
    } while (value > 0 && n < int(sizeof digits));
    char text[34];
    int k = 0;
    if (base == 16) {
        text[k++] = '0';
        text[k++] = 'x';
    }
    while (n > 0)
        text[k++] = digits[--n];
    WriteAll(fd, text, size_t(k));
}

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Ends the process by the signal with its default action.
[[noreturn]] void RaiseAgain(int sig)
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

// The naming took too long: the plain part stands, the run ends by its signal.
void OnNamingTimeout(int) { RaiseAgain(g_signal ? int(g_signal) : SIGABRT); }

void OnCrash(int sig, siginfo_t* info, void*)
{
    EndCrashForLackOfMemory();
    // A second thread crashing meanwhile waits for the first to end the run.
    if (g_handling.exchange(true)) {
        for (;;)
            ::pause();
    }
    g_signal = sig;
    ::mkdir(g_folder, 0700);
    ::mkdir(g_newFolder, 0700);
    const int fd = ::open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        WriteText(fd, g_header);
        WriteText(fd, "ErrorName: ");
        WriteText(fd, SignalName(sig));
        WriteText(fd, "\nErrorMessage: signal ");
        WriteNumber(fd, unsigned(sig), 10);
        if (info && sig != SIGABRT && info->si_code > 0) {  // > 0: raised by the processor, not sent
            WriteText(fd, " at address ");
            WriteNumber(fd, reinterpret_cast<unsigned long>(info->si_addr), 16);
        } else if (info && info->si_code <= 0) {
            WriteText(fd, " sent by process ");
            WriteNumber(fd, unsigned(info->si_pid), 10);
        }
        WriteText(fd, "\n");
        // Whether the picture had changes not yet saved: the window thread
        // keeps the flag, read here as one plain load (no call).
        WriteText(fd, *static_cast<const volatile bool*>(&ImageModified) ? "UnsavedChanges: yes\n"
                                                                           : "UnsavedChanges: no\n");

        void* frames[kMaxFrames];
        // Frame 0 is this handler.
        const int count = ::backtrace(frames, kMaxFrames);
        WriteText(fd, "RawStackTrace:\n");
        if (count > 1)
            ::backtrace_symbols_fd(frames + 1, count - 1, fd);

        struct sigaction timeout {};
        timeout.sa_handler = OnNamingTimeout;
        sigemptyset(&timeout.sa_mask);
        ::sigaction(SIGALRM, &timeout, nullptr);
        ::alarm(kNamingSeconds);
        // A crash where memory ran out leaves none for the names either.
        try {
            const QStringList named = count > 1 ? SymbolizeFrames(frames + 1, count - 1) : QStringList();
            QByteArray text = QByteArrayLiteral("ErrorStackTrace: \nStart- \n");
            for (const QString& line : named)
                text += line.toUtf8() + '\n';
            text += "-Finish\n";
            WriteAll(fd, text.constData(), size_t(text.size()));
        } catch (...) {
            WriteText(fd, "ErrorStackTrace: nil\n");
        }
        ::alarm(0);
        ::fsync(fd);
        ::close(fd);
    }
    RaiseAgain(sig);
}

bool Copy(char* to, size_t size, const QByteArray& from)
{
    if (from.isEmpty() || size_t(from.size()) >= size)
        return false;
    std::memcpy(to, from.constData(), size_t(from.size()) + 1);
    return true;
}

// The handler's own stack for the calling thread: a crash by stack
// overflow has no stack left to run it on. Given back when the thread ends.
class TThreadHandlerStack {
public:
    TThreadHandlerStack()
    {
        void* memory = ::mmap(nullptr, kHandlerStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
        stack_t stack {};
        stack.ss_sp = memory;
        stack.ss_size = kHandlerStackBytes;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(memory, kHandlerStackBytes);
            return;
        }
        m_memory = memory;
    }
    ~TThreadHandlerStack()
    {
        if (!m_memory)
            return;
        stack_t off {};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(m_memory, kHandlerStackBytes);
    }
    TThreadHandlerStack(const TThreadHandlerStack&) = delete;
    TThreadHandlerStack& operator=(const TThreadHandlerStack&) = delete;

private:
    void* m_memory = nullptr;
};

void GiveThreadHandlerStack()
{
    thread_local TThreadHandlerStack stack;
}

// What a report says of unsaved changes: 1 lost, 0 none, -1 not said (a
// report of an older version) or unreadable.
int UnsavedChangesOf(const QString& report)
{
    const QFileInfo info(report);
    if (!info.isFile() || info.isSymLink())
        return -1;
    QFile file(report);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The line comes before the frames, well within the first block.
    const QByteArray head = file.read(64 * 1024);
    if (head.contains("\nUnsavedChanges: yes\n"))
        return 1;
    if (head.contains("\nUnsavedChanges: no\n"))
        return 0;
    return -1;
}

const QRegularExpression& ReportName()
{
    static const QRegularExpression name(QStringLiteral("^Crash-[0-9]{8}-[0-9]{6}-([0-9]+)\\.txt$"));
    return name;
}

}  // namespace

void InstallCrashReporter(const QString& reportFolder)
{
    if (reportFolder.isEmpty())
        return;
    const QString folder = QDir::cleanPath(reportFolder);
    const QString name = QStringLiteral("Crash-%1-%2.txt")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                             .arg(::getpid());
    if (!Copy(g_folder, sizeof g_folder, QFile::encodeName(folder)) ||
        !Copy(g_newFolder, sizeof g_newFolder, QFile::encodeName(folder + QStringLiteral("/new"))) ||
        !Copy(g_path, sizeof g_path, QFile::encodeName(folder + QStringLiteral("/new/") + name)) ||
        !Copy(g_header, sizeof g_header,
              (QStringLiteral("App: ") + ProductName + QStringLiteral("; Version: ") + ProgramVersion +
               QLatin1Char('\n'))
                  .toUtf8()))
        return;
    // backtrace() loads the unwinder the first time: done here, not in the handler.
    void* warm[4];
    ::backtrace(warm, 4);
    GiveThreadHandlerStack();
    struct sigaction action {};
    action.sa_sigaction = OnCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : kCrashSignals)
        ::sigaction(sig, &action, nullptr);
}

void GiveThreadCrashStack() { GiveThreadHandlerStack(); }

QString CrashReportFolder()
{
    const QString data = GetUserDataPath(QString());
    return data.isEmpty() ? QString() : data + QStringLiteral("/CrashReports/");
}

QStringList TakeNewCrashReports(const QString& reportFolder)
{
    QStringList taken;
    if (reportFolder.isEmpty())
        return taken;
    const QDir folder(reportFolder);
    const QDir fresh(folder.filePath(QStringLiteral("new")));
    if (!fresh.exists())
        return taken;
    QStringList names = fresh.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = ReportName().match(name);
        if (!match.hasMatch())
            continue;
        // A process of that number still running and the report written just
        // now: the crash may still be being written down.
        const pid_t pid = pid_t(match.captured(1).toLongLong());
        const QFileInfo info(fresh.filePath(name));
        if (pid != ::getpid() && ::kill(pid, 0) == 0 &&
            info.lastModified().secsTo(QDateTime::currentDateTime()) < 60)
            continue;
        const QString to = folder.filePath(name);
        QFile::remove(to);
        if (QFile::rename(info.filePath(), to))
            taken << to;
    }
    QStringList kept = folder.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::Reversed);
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [](const QString& n) { return !ReportName().match(n).hasMatch(); }),
               kept.end());
    for (qsizetype i = kKeptCrashReports; i < kept.size(); ++i) {
        const QString path = folder.filePath(kept.at(i));
        QFile::remove(path);
        taken.removeAll(path);
    }
    return taken;
}

QString CrashNoticeText(const QStringList& reports)
{
    QString text = reports.size() == 1
        ? QStringLiteral("Прошлый сеанс работы программы завершился сбоем. Отчёт о сбое сохранён в файле:\n") +
              QDir::toNativeSeparators(reports.first())
        : QStringLiteral("Прошлые сеансы работы программы завершились сбоем. Отчёты о сбоях сохранены в файлах:\n") +
              QDir::toNativeSeparators(reports.join(QLatin1Char('\n')));
    // Lost when any of the crashed runs had unsaved changes; none only when
    // every report says so.
    bool lost = false;
    bool allSaved = !reports.isEmpty();
    for (const QString& report : reports) {
        const int unsaved = UnsavedChangesOf(report);
        lost = lost || unsaved == 1;
        allSaved = allSaved && unsaved == 0;
    }
    if (lost)
        text += QStringLiteral("\n\n") + MSG_CRASH_UNSAVED_LOST;
    else if (allSaved)
        text += QStringLiteral("\n\n") + MSG_CRASH_NOTHING_UNSAVED;
    return text;
}

void ShowCrashReportNotice(QWidget* parent)
{
    const QStringList reports = TakeNewCrashReports(CrashReportFolder());
    if (!reports.isEmpty())
        MessageBox(parent, CrashNoticeText(reports), ProgramDisplayName, MB_OK | MB_ICONWARNING);
}
