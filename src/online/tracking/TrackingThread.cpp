/*
 * Runs the tracking worker: callers queue stamped messages, and one thread takes them out, logs
 * them and posts those meant for the web. The thread first writes its opening lines and, when
 * there is an endpoint, deals with the logs of earlier runs; then it sleeps on m_wake whenever the
 * queue is empty. Nothing leaves the queue until Start is called. A mutex guards the queue and the
 * log's name, while m_foundConnection belongs to the worker alone.
 */
#include "online/tracking/TrackingThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

#include "online/net/HttpClient.h"
#include "online/tracking/OldLogs.h"
#include "online/tracking/TrackingFormat.h"
#include "platform/fs/SafeFile.h"
#include "platform/parallel/WorkerFailure.h"

namespace {

const QString kExceptionShow = QStringLiteral("Exception_Show");
constexpr int kLogRetryMs = 5000;
constexpr qint64 kMaxAttachedLogBytes = 4 * 1024 * 1024;

bool IsWeb(TTrackingMessageType type) { return type != TTrackingMessageType::tmtLog; }

// Replaces whatever query the endpoint has. It works on a copy, so m_config.Endpoint stays usable
// for the plain JSON posts.
QUrl FormUrl(const QUrl& endpoint)
{
    QUrl url = endpoint;
    url.setQuery(QStringLiteral("form=1"));
    return url;
}

}  // namespace

TTrackingThread::TTrackingThread(TTrackingThreadConfig config) : m_config(std::move(config))
{
    // From here on the client is non-null, so the send methods dereference it without a test.
    if (!m_config.Client)
        m_config.Client = std::make_shared<TNullHttpClient>();
}

// Destroying a joinable std::thread terminates the program, so the worker is joined here. With a
// wait of 0 the abort is raised at once; call Stop with a time first to let the queue go out.
TTrackingThread::~TTrackingThread() { Stop(0); }

void TTrackingThread::Start()
{
    if (!m_thread.joinable())
        m_thread = std::thread(qv::Guarded([this] { Execute(); }));
}

void TTrackingThread::AddMessage(const QString& name, TTrackingMessageType type, const QString& values,
                                 bool lineBreak)
{
    // Stamped on the calling thread, so the log shows when the message was raised, not when the
    // worker reached it. The worker calls Stamp() as well, so a configured Clock must bear calls
    // from several threads.
    TTrackingMessage message{Stamp(), name, type, lineBreak, values};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(std::move(message));
    }
    m_wake.notify_one();
}

void TTrackingThread::Stop(int waitMs)
{
    {
        // Under the lock: the worker cannot be between its check and its
        // wait, where a wake-up would be lost.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_terminated = true;
    }
    m_wake.notify_one();
    if (!m_thread.joinable())
        return;
    // std::thread has no timed join, so m_finished is polled every 5 ms until the deadline. A wait
    // of 0 or less goes straight to the abort.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, waitMs));
    while (!m_finished && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Must precede the join: it refuses further sends, reaches the client for the request under
    // way, and ends WriteLog's retries, any of which could hold the join up.
    m_abort = true;
    m_thread.join();
}

QString TTrackingThread::LogFile() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logFile;
}

QDateTime TTrackingThread::Stamp() const
{
    const QDateTime now = m_config.Clock ? m_config.Clock() : QDateTime::currentDateTime();
    return TrackingStamp(now, m_config.TimeZone);
}

bool TTrackingThread::GetNextMessage(TTrackingMessage& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_messages.empty())
        return false;
    message = std::move(m_messages.front());
    m_messages.pop_front();
    return true;
}

void TTrackingThread::Execute()
{
    // The first line also picks the log's name, so LogFile() can already name this run's file when
    // SendOldLogs is called.
    WriteLog(true, false, Stamp(), QStringLiteral("BEGIN APP"), QString(), false);
    WriteLog(true, false, Stamp(), QStringLiteral("UserID"), m_config.Header, true);
    if (!m_config.Endpoint.isEmpty()) {
        TOldLogSender sender;
        sender.SendToWeb = [this](const QString& name, const QString& values, const QString& header) {
            return SendToWeb(name, values, header);
        };
        sender.SendLogFile = [this](const QString& header, const QStringList& lines) {
            return SendLogFile(header, lines);
        };
        const QString status = SendOldLogs(QDir(m_config.LogPath).absolutePath(), LogFile(), sender);
        WriteLog(true, false, Stamp(), QStringLiteral("Send_Old_Logs"), status, false);
    }
    // The queue is tried before the stop flag, so a backlog is worked off even after Stop. An
    // exception in Handle costs that one message, not the worker.
    for (;;) {
        TTrackingMessage message;
        if (GetNextMessage(message)) {
            try {
                Handle(message);
            } catch (...) {
            }
            continue;
        }
        if (m_terminated)
            break;
        // Asleep until a message or the stop comes: an idle program wakes no
        // thread of its own.
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate is tested under the lock before sleeping, so a message added since
        // GetNextMessage returned is not slept through.
        m_wake.wait(lock, [this] { return !m_messages.empty() || m_terminated.load(); });
    }
    // SendLogFile looks for this name after " - " to recognise a normal end, so the two texts must
    // stay in step.
    WriteLog(true, false, Stamp(), QStringLiteral("END APP"), QString(), false);
    m_finished = true;
}

void TTrackingThread::Handle(const TTrackingMessage& m)
{
    if (!IsWeb(m.MessageType) || m_config.Endpoint.isEmpty()) {
        // With no address the message is only kept in the log, as a local
        // line: nothing is waiting to be sent by a later run.
        WriteLog(true, false, m.DateTime, m.MessageName, m.MessageValues, m.MessageLineBreak);
        return;
    }
    if (m.MessageName != kExceptionShow) {
        const bool sent = SendToWeb(m.MessageName, m.MessageValues, m_config.Header);
        WriteLog(sent, true, m.DateTime, m.MessageName, m.MessageValues, m.MessageLineBreak);
        return;
    }
    // Other web messages are logged after sending, with the outcome. An exception is logged first,
    // so that the log attached to it already holds it; a failed send then adds a second line
    // marked as failed.
    WriteLog(true, false, m.DateTime, m.MessageName, m.MessageValues, m.MessageLineBreak);
    if (!SendToWeb(m.MessageName, m.MessageValues, m_config.Header))
        WriteLog(false, true, m.DateTime, m.MessageName, m.MessageValues, m.MessageLineBreak);
}

bool TTrackingThread::SendToWeb(const QString& name, const QString& values, const QString& header)
{
    // Once false, m_foundConnection is not set back: after one failure the later messages are
    // logged as unsent at once, instead of each waiting out a timeout.
    if (!m_foundConnection || m_abort || m_config.Endpoint.isEmpty())
        return false;
    m_foundConnection =
        SendMessageToWeb(*m_config.Client, m_config.Endpoint, name, values, header, LogFile(), &m_abort);
    return m_foundConnection;
}

bool TTrackingThread::SendMessageToWeb(THttpClient& client, const QUrl& endpoint, const QString& name,
                                       const QString& values, const QString& header, const QString& logFile,
                                       const std::atomic<bool>* abort)
{
    const QByteArray json = TrackingJson(name, header + QStringLiteral("; ") + values);
    THttpRequest request;
    request.Post = true;
    if (name == kExceptionShow && !header.isEmpty()) {
        QByteArray log;
        // The result of the read is not tested: the report goes out whether or not the log could
        // be read.
        if (!logFile.isEmpty())
            ReadWholeFile(logFile, log, kMaxAttachedLogBytes);
        request.Url = FormUrl(endpoint);
        request.Parts = {{"json", "application/json", {}, json},
                         {"filename", "application/octet-stream", QFileInfo(logFile).fileName().toUtf8(), log}};
        request.TimeoutMs = 5000;
    } else {
        request.Url = endpoint;
        request.ContentType = "application/json";
        request.Body = json;
        request.TimeoutMs = 10000;
    }
    return client.Send(request, abort).Ok;
}

bool TTrackingThread::SendLogFile(const QString& header, const QStringList& lines)
{
    const QString text = lines.join(QStringLiteral("\r\n"));
    if (!m_foundConnection || m_abort || m_config.Endpoint.isEmpty() || text.trimmed().isEmpty())
        return false;
    // A log holding a line that ends in " - END APP" gives Successful=1, one without it
    // Successful=0.
    const bool normalEnd = text.contains(QStringLiteral(" - END APP"));
    const QString values = header + QStringLiteral("\r\nSuccessful=") + (normalEnd ? QLatin1Char('1') : QLatin1Char('0'));
    THttpRequest request;
    request.Post = true;
    request.Url = FormUrl(m_config.Endpoint);
    request.Parts = {{"json", "application/json", {}, TrackingJson(QStringLiteral("Log_User"), values)},
                     {"log", "application/octet-stream", {}, text.toUtf8()}};
    request.TimeoutMs = 10000;
    m_foundConnection = m_config.Client->Send(request, &m_abort).Ok;
    return m_foundConnection;
}

void TTrackingThread::WriteLog(bool sent, bool web, const QDateTime& stamp, const QString& name,
                               const QString& values, bool lineBreak)
{
    QString file = LogFile();
    if (file.isEmpty()) {
        if (m_config.LogPath.isEmpty() || !QDir().mkpath(m_config.LogPath))
            return;
        file = NextLogFileName(m_config.LogPath);
        if (file.isEmpty())
            return;
        // Kept as an absolute path, so a later change of the working directory does not move the
        // log.
        file = QFileInfo(file).absoluteFilePath();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_logFile = file;
    }
    const QByteArray bytes = EncodeUtf16LE(TrackingLogLine(sent, web, stamp, name, values, lineBreak));
    // Opening is tried about every 100 ms for up to 5 s, then the line is dropped. After an abort
    // one attempt is still made, so remaining messages get their line if the file opens at once.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLogRetryMs);
    for (;;) {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
            f.write(bytes);
            return;
        }
        if (m_abort || std::chrono::steady_clock::now() >= giveUp)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
