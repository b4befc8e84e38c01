#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class THttpClient;

enum class TTrackingMessageType { tmtLog, tmtWeb, tmtAll };

struct TTrackingMessage {
    QDateTime DateTime;
    QString MessageName;
    TTrackingMessageType MessageType = TTrackingMessageType::tmtLog;
    bool MessageLineBreak = false;
    QString MessageValues;
};

struct TTrackingThreadConfig {
    QString LogPath;
    QString Header;
    int TimeZone = 0;
    // "<address>gate.php"; empty: nothing is sent, messages only go to the log.
    QUrl Endpoint;
    std::shared_ptr<THttpClient> Client;
    std::function<QDateTime()> Clock;  // local time
};

// The worker of the tracking client: takes queued messages oldest first,
// writes each into this run's log and sends those meant for the web.
class TTrackingThread {
public:
    explicit TTrackingThread(TTrackingThreadConfig config);
    ~TTrackingThread();
    TTrackingThread(const TTrackingThread&) = delete;
    TTrackingThread& operator=(const TTrackingThread&) = delete;

    void Start();
    void AddMessage(const QString& name, TTrackingMessageType type, const QString& values, bool lineBreak);
    // Lets the worker finish its queue for up to waitMs; after that the
    // request under way is cut and what is left is logged as not sent.
    // Returns once the worker has ended.
    void Stop(int waitMs);
    QString LogFile() const;

    // One message as the tracking service takes it: plain JSON to the
    // endpoint, or multipart to "?form=1" for an exception (with this run's
    // log). True when the server answered with success.
    static bool SendMessageToWeb(THttpClient& client, const QUrl& endpoint, const QString& name,
                                 const QString& values, const QString& header, const QString& logFile,
                                 const std::atomic<bool>* abort);

private:
    void Execute();
    bool GetNextMessage(TTrackingMessage& message);
    void Handle(const TTrackingMessage& message);
    bool SendToWeb(const QString& name, const QString& values, const QString& header);
    bool SendLogFile(const QString& header, const QStringList& lines);
    void WriteLog(bool sent, bool web, const QDateTime& stamp, const QString& name, const QString& values,
                  bool lineBreak);
    QDateTime Stamp() const;

    TTrackingThreadConfig m_config;
    mutable std::mutex m_mutex;  // guards m_messages and m_logFile
    std::condition_variable m_wake;
    std::deque<TTrackingMessage> m_messages;
    QString m_logFile;
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_finished{false};
    bool m_foundConnection = true;  // worker only
    std::thread m_thread;
};
