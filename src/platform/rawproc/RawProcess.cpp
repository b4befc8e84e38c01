#include "platform/rawproc/RawProcess.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/imagesuite/ImageIO.h"

extern char** environ;

namespace {

using namespace rawwire;

std::mutex g_programMutex;
QString& ProgramOverride()
{
    static QString path;
    return path;
}
// Generous: a large photo's slowest stage on a slow machine takes seconds,
// and progress frames come between stages only.
std::atomic<int> g_timeLimitMs{60000};
// How often a waiting development hands the last stage to its progress
// handler, so the window stays alive and a cancel is seen.
constexpr int kTickMs = 100;

QString DamagedText() { return QStringLiteral("Файл повреждён: декодер RAW не смог его прочитать."); }

[[noreturn]] void Raise(ERawDecoding::TKind kind, const QString& message) { throw ERawDecoding(kind, message); }

}  // namespace

void TRawDecoderProcess::SetProgram(const QString& path)
{
    const std::lock_guard<std::mutex> lock(g_programMutex);
    ProgramOverride() = path;
}

QString TRawDecoderProcess::Program()
{
    {
        const std::lock_guard<std::mutex> lock(g_programMutex);
        if (!ProgramOverride().isEmpty())
            return ProgramOverride();
    }
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kDecoderProgramName);
}

void TRawDecoderProcess::SetTimeLimit(int milliseconds) { g_timeLimitMs = std::max(1, milliseconds); }

TRawDecoderProcess::~TRawDecoderProcess() { Close(); }

void TRawDecoderProcess::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_pid > 0) {
        // Nothing the decoder holds is worth waiting for.
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
}

void TRawDecoderProcess::Start()
{
    Close();
    const QByteArray program = QFile::encodeName(Program());
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        Raise(ERawDecoding::NoDecoder, QStringLiteral("Не удалось запустить декодер RAW."));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The decoder's end as descriptor 3; its standard streams lead nowhere,
    // so whatever the library prints while it fails stays out of sight.
    posix_spawn_file_actions_adddup2(&actions, sv[1], 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* const argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(kDecoderArgument), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sv[1]);
    if (rc != 0) {
        ::close(sv[0]);
        qWarning().noquote() << "The RAW decoder" << Program() << "could not be started:" << strerror(rc);
        Raise(ERawDecoding::NoDecoder, QStringLiteral("Не удалось запустить декодер RAW."));
    }
    m_pid = pid;
    m_fd = sv[0];
    m_lastStage = 0;
}

void TRawDecoderProcess::Died(const char* during)
{
    int status = 0;
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    Close();
    if (WIFSIGNALED(status))
        qWarning().noquote() << "The RAW decoder ended by signal" << WTERMSIG(status) << during << m_file;
    else
        qWarning().noquote() << "The RAW decoder ended" << during << m_file;
    Raise(ERawDecoding::Damaged, DamagedText());
}

void TRawDecoderProcess::Send(uint32_t command, const void* payload, uint64_t size)
{
    if (m_fd < 0)
        Raise(ERawDecoding::Damaged, DamagedText());
    if (!SendFrame(m_fd, command, payload, size))
        Died("while taking a command");
}

void TRawDecoderProcess::Receive(void* data, size_t size)
{
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(g_timeLimitMs.load());
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::recv(m_fd, p, size, MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= size_t(n);
            deadline = Clock::now() + std::chrono::milliseconds(g_timeLimitMs.load());
            continue;
        }
        if (n == 0)
            Died("while answering");
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            Died("while answering");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            qWarning().noquote() << "The RAW decoder ran past its time limit on" << m_file;
            Died("past its time limit");
        }
        pollfd pfd{m_fd, POLLIN, 0};
        ::poll(&pfd, 1, int(std::min<long long>(left, INT32_MAX)));
    }
}

THeader TRawDecoderProcess::Next(const TProgress* progress)
{
    using Clock = std::chrono::steady_clock;
    for (;;) {
        if (progress && *progress) {
            // Wait in short slices: the handler keeps the window alive and
            // may stop the decoder.
            const auto deadline = Clock::now() + std::chrono::milliseconds(g_timeLimitMs.load());
            for (;;) {
                pollfd pfd{m_fd, POLLIN, 0};
                const int r = ::poll(&pfd, 1, kTickMs);
                if (r > 0)
                    break;
                if (r < 0 && errno != EINTR)
                    Died("while developing");
                if (!(*progress)(m_lastStage)) {
                    Close();
                    Raise(ERawDecoding::Stopped, QStringLiteral("Обработка RAW прервана."));
                }
                if (Clock::now() >= deadline) {
                    qWarning().noquote() << "The RAW decoder ran past its time limit on" << m_file;
                    Died("past its time limit");
                }
            }
        }
        THeader h;
        Receive(&h, sizeof h);
        if (h.kind != okProgress)
            return h;
        uint32_t stage = 0;
        if (h.size != sizeof stage)
            Died("out of step");
        Receive(&stage, sizeof stage);
        m_lastStage = stage;
        if (progress && *progress && !(*progress)(stage)) {
            Close();
            Raise(ERawDecoding::Stopped, QStringLiteral("Обработка RAW прервана."));
        }
    }
}

void TRawDecoderProcess::Failed(const THeader& h)
{
    TFailure f;
    if (h.size != sizeof f)
        Died("out of step");
    Receive(&f, sizeof f);
    qWarning().noquote() << "The RAW decoder refused" << m_file << "cause" << f.cause << "code" << f.code;
    switch (f.cause) {
    case failNotRegularFile: Raise(ERawDecoding::NotAFile, QStringLiteral("Это не обычный файл."));
    case failOutOfMemory: Raise(ERawDecoding::OutOfMemory, QStringLiteral("Недостаточно памяти для изображения"));
    case failUnsupported:
        Raise(ERawDecoding::Unsupported, QStringLiteral("Файл повреждён или не является снимком RAW."));
    default: Raise(ERawDecoding::Damaged, DamagedText());
    }
}

void TRawDecoderProcess::Open(const QString& path, TOpened& out)
{
    m_file = path;
    const QFileInfo info(path);
    if (!info.isFile())
        Raise(ERawDecoding::NotAFile, QStringLiteral("Это не обычный файл."));
    Start();
    const QByteArray name = QFile::encodeName(info.absoluteFilePath());
    if (uint64_t(name.size()) > kMaxPathBytes)
        Raise(ERawDecoding::NotAFile, QStringLiteral("Слишком длинное имя файла."));
    Send(cmdOpen, name.constData(), uint64_t(name.size()));
    const THeader h = Next();
    if (h.kind == answerFailed)
        Failed(h);
    if (h.kind != okOpened || h.size != sizeof out)
        Died("out of step");
    Receive(&out, sizeof out);
    out.make[sizeof out.make - 1] = out.model[sizeof out.model - 1] = '\0';
    QString error;
    if (!CheckImageSize(out.rawWidth, out.rawHeight, &error) || !CheckImageSize(out.data.width, out.data.height, &error))
        Raise(ERawDecoding::TooLarge, error);
    if (!CheckImageMemory(out.rawWidth, out.rawHeight, &error))
        Raise(ERawDecoding::OutOfMemory, error);
}

void TRawDecoderProcess::Unpack()
{
    Send(cmdUnpack);
    const THeader h = Next();
    if (h.kind == answerFailed)
        Failed(h);
    if (h.kind != okDone || h.size != 0)
        Died("out of step");
}

void TRawDecoderProcess::ReadRows(const THeader& h, const TRowsFor& rows)
{
    TPictureHeader ph;
    if (h.size < sizeof ph)
        Died("out of step");
    Receive(&ph, sizeof ph);
    QString error;
    if (ph.width <= 0 || ph.height <= 0 || !CheckImageSize(ph.width, ph.height, &error)) {
        // A size past the caps is no picture of this file's; the stream
        // past it is not read.
        Close();
        Raise(ERawDecoding::TooLarge, error.isEmpty() ? DamagedText() : error);
    }
    const size_t row = size_t(ph.width) * 3;
    if (h.size != sizeof ph + uint64_t(row) * uint64_t(ph.height))
        Died("out of step");
    size_t stride = 0;
    uint8_t* base = rows(ph.width, ph.height, stride);
    // Straight into the caller's rows: no picture-sized buffer between.
    for (int y = 0; y < ph.height; ++y)
        Receive(base + size_t(y) * stride, row);
}

TRawDecoderProcess::TThumbnail TRawDecoderProcess::Thumbnail(QByteArray& jpeg, const TRowsFor& rows)
{
    Send(cmdThumbnail);
    const THeader h = Next();
    switch (h.kind) {
    case okNone:
        return TThumbnail::None;
    case okJpeg:
        if (h.size == 0 || h.size > kMaxJpegBytes)
            Died("out of step");
        jpeg.resize(qsizetype(h.size));
        Receive(jpeg.data(), size_t(h.size));
        return TThumbnail::Jpeg;
    case okBitmap:
        ReadRows(h, rows);
        return TThumbnail::Bitmap;
    case answerFailed:
        Failed(h);
    default:
        Died("out of step");
    }
}

void TRawDecoderProcess::Process(const TRawOutputParams& params, const TProgress& progress)
{
    Send(cmdProcess, &params, sizeof params);
    const THeader h = Next(&progress);
    if (h.kind == answerFailed)
        Failed(h);
    if (h.kind != okDone || h.size != 0)
        Died("out of step");
}

void TRawDecoderProcess::Image(const TRowsFor& rows)
{
    Send(cmdImage);
    const THeader h = Next();
    if (h.kind == answerFailed)
        Failed(h);
    if (h.kind != okPicture)
        Died("out of step");
    ReadRows(h, rows);
}
