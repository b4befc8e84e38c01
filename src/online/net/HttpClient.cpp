/*
 * Sends HTTP requests in a blocking way and lets callers run them in the background.
 * StartHttpRequest puts a task on a small thread pool, the task calls the client's Send, and the
 * result goes back as a queued call on the application object's thread, where `done` runs. The
 * network client's Send starts the reply, gathers the body in signal handlers while a local event
 * loop runs, and then turns the final state into a THttpResult. Failures travel in that result,
 * not as exceptions. The extra certificates and the spy are shared by all threads under one mutex,
 * while the request counter is atomic.
 */
#include "online/net/HttpClient.h"
#include "platform/parallel/WorkerFailure.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QTimer>

#include <mutex>

namespace {

std::mutex g_mutex;  // guards the trusted certificates and the spy
QList<QSslCertificate> g_trusted;
std::function<void(const QUrl&)> g_spy;
// Atomic, so Send can count and HttpRequestsOpened can read without taking g_mutex.
std::atomic<int> g_opened{0};

// A longer chain ends the reply with a network error, which Send reports through errorString.
constexpr int kMaxRedirects = 5;

// At most two requests run at once and a third waits in the queue. Time spent queued does not
// count against the request's time limit, since the timers start inside Send.
QThreadPool& RequestPool()
{
    // The lambda runs once, on first use, and the language makes that thread-safe, so no caller
    // can get the pool before its thread limit is set.
    static QThreadPool* pool = [] {
        static QThreadPool instance;
        instance.setMaxThreadCount(2);
        return &instance;
    }();
    return *pool;
}

// Works on the text alone, without a name lookup: besides "localhost", only a literal loopback
// address passes. Another host name that resolves to this machine fails setAddress and is refused.
bool IsLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

}  // namespace

bool IsAllowedHttpAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && IsLoopbackHost(url.host());
}

THttpClient::~THttpClient() = default;

void StartHttpRequest(std::shared_ptr<THttpClient> client, const THttpRequest& request, QObject* receiver,
                      std::function<void(const THttpResult&)> done)
{
    // With the null client in place a missing client gives an ordinary failed result, and the
    // worker always has an object to call.
    if (!client)
        client = std::make_shared<TNullHttpClient>();
    // Watches the receiver without keeping it alive.
    QPointer<QObject> guard(receiver);
    // The task holds its own copies of the client pointer and the request, because the caller's
    // may be gone before a pool thread is free.
    RequestPool().start(qv::Guarded([client, request, guard, done = std::move(done)] {
        THttpResult result;
        try {
            // No abort flag is passed, so a request started this way ends by itself or by its
            // limits.
            result = client->Send(request);
        } catch (...) {
            // The assignment did not happen when Send threw, so the result still has Ok false and
            // Status 0; only the message is added.
            result.Error = QStringLiteral("request failed");
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // The receiver is checked inside the queued call, not on the worker. A receiver living in
        // the application's thread cannot vanish between that check and `done`.
        QMetaObject::invokeMethod(
            app,
            [guard, done, result] {
                if (guard && done)
                    done(result);
            },
            Qt::QueuedConnection);
    }));
}

THttpResult TNullHttpClient::Send(const THttpRequest&, const std::atomic<bool>*)
{
    THttpResult result;
    result.Error = QStringLiteral("no service address");
    return result;
}

THttpResult TNetworkHttpClient::Send(const THttpRequest& request, const std::atomic<bool>* abort)
{
    // Refused addresses return before the spy and the counter, so neither ever sees them.
    THttpResult result;
    if (!IsAllowedHttpAddress(request.Url)) {
        result.Error = QStringLiteral("address not allowed: ") + request.Url.toDisplayString();
        return result;
    }
    {
        // The spy runs with g_mutex held, so it must not call SetHttpSpy or the certificate
        // functions, which lock the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_spy)
            g_spy(request.Url);
    }
    ++g_opened;

    // Local to the call, so the manager and its reply belong to the calling thread and are served
    // by the event loop below.
    QNetworkAccessManager manager;
    // Under this policy a redirect waits until redirectAllowed is emitted, which puts the decision
    // in the `redirected` handler below.
    manager.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkRequest netRequest(request.Url);
    netRequest.setMaximumRedirectsAllowed(kMaxRedirects);
    // This limit restarts whenever data moves, so a slow trickle could outlast it; the `deadline`
    // timer below bounds the whole request.
    netRequest.setTransferTimeout(request.TimeoutMs);
    if (!request.UserAgent.isEmpty())
        netRequest.setHeader(QNetworkRequest::UserAgentHeader, request.UserAgent);
    {
        // A copy of the default configuration: the added certificates hold for this request and
        // leave the process-wide default alone.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_trusted.isEmpty())
            ssl.addCaCertificates(g_trusted);
        netRequest.setSslConfiguration(ssl);
    }

    QNetworkReply* reply = nullptr;
    if (!request.Post) {
        reply = manager.get(netRequest);
    } else if (!request.Parts.isEmpty()) {
        auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const THttpPart& part : request.Parts) {
            QHttpPart p;
            QByteArray disposition = "form-data; name=\"" + part.Name + '"';
            if (!part.FileName.isEmpty())
                disposition += "; filename=\"" + part.FileName + '"';
            p.setRawHeader("Content-Disposition", disposition);
            if (!part.ContentType.isEmpty())
                p.setRawHeader("Content-Type", part.ContentType);
            p.setBody(part.Data);
            multi->append(p);
        }
        reply = manager.post(netRequest, multi);
        // The form data must outlive the upload; as a child of the reply it is freed together with
        // it.
        multi->setParent(reply);
    } else {
        if (!request.ContentType.isEmpty())
            netRequest.setHeader(QNetworkRequest::ContentTypeHeader, request.ContentType);
        reply = manager.post(netRequest, request.Body);
    }

    QEventLoop loop;
    bool refusedRedirect = false;
    // The handlers capture locals by reference. That holds because they run on this thread while
    // Send is still on the stack, and the reply is deleted before it returns.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& target) {
        // Stricter than the check on the first address: even a loopback http server may redirect
        // only to https.
        if (target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
            emit reply->redirectAllowed();
        } else {
            // The abort finishes the reply with a general cancel error; the flag lets the result
            // name the real cause.
            refusedRedirect = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        // With a cap of 1048576 bytes and 1048000 already held, room is 576. A chunk of 1000 bytes
        // then leaves 424 unread and the answer counts as truncated, while an answer of exactly
        // the cap does not.
        const qint64 room = request.MaxAnswerBytes - result.Body.size();
        if (room > 0)
            result.Body += reply->read(room);
        if (reply->bytesAvailable() > 0) {
            // Whatever the server sends past the cap is not read.
            result.Truncated = true;
            result.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    deadline.start(request.TimeoutMs);
    QTimer abortCheck;
    // An atomic flag sends no signal, so it is polled every 20 ms.
    if (abort) {
        QObject::connect(&abortCheck, &QTimer::timeout, reply, [&] {
            if (abort->load())
                reply->abort();
        });
        abortCheck.start(20);
    }
    // A reply that has already finished will not emit `finished` again, so the loop must not be
    // entered for it.
    if (!reply->isFinished())
        loop.exec();
    deadline.stop();
    abortCheck.stop();

    if (!result.Truncated) {
        // Picks up bytes that arrived without a further readyRead. An aborted reply is closed,
        // hence the isOpen test.
        result.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const qint64 room = request.MaxAnswerBytes - result.Body.size();
        if (room > 0 && reply->isOpen())
            result.Body += reply->read(room);
    }
    // Tested before the reply's error, because stopping at the cap is itself an abort. A truncated
    // answer with a 2xx status is therefore Ok, and callers that need the whole body must test
    // Truncated too.
    if (result.Truncated) {
        result.Ok = result.Status >= 200 && result.Status < 300;
    } else if (reply->error() == QNetworkReply::NoError) {
        // No network error does not yet mean success: a status such as 304 also lands here.
        result.Ok = result.Status >= 200 && result.Status < 300;
        if (!result.Ok)
            result.Error = QStringLiteral("HTTP status %1").arg(result.Status);
    } else if (refusedRedirect) {
        result.Error = QStringLiteral("redirect to a non-https address refused");
    } else if (timedOut) {
        result.Error = QStringLiteral("timed out");
    } else {
        result.Error = reply->errorString();
    }
    // Deleted directly, since no event loop runs here afterwards to serve a deleteLater, and
    // before the manager goes out of scope.
    delete reply;
    return result;
}

std::shared_ptr<THttpClient> MakeHttpClient(const QString& serviceAddress)
{
    // Only emptiness is tested here; scheme and host are checked for each request in Send.
    if (serviceAddress.trimmed().isEmpty())
        return std::make_shared<TNullHttpClient>();
    return std::make_shared<TNetworkHttpClient>();
}

void AddTrustedCertificates(const QList<QSslCertificate>& certificates)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_trusted += certificates;
}

void ClearTrustedCertificates()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_trusted.clear();
}

void SetHttpSpy(std::function<void(const QUrl&)> spy)
{
    // Send calls the spy under this lock, so once this returns the previous spy is neither running
    // nor called again.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_spy = std::move(spy);
}

int HttpRequestsOpened() { return g_opened.load(); }
