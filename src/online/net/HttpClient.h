#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

class QObject;
class QSslCertificate;

// The program's one way onto the network. Every online service builds its
// requests here, so the rules hold everywhere: only https addresses (plain
// http only to this machine's loopback, which the tests use), certificates
// always checked, redirects followed only to https, a time limit per request
// and a cap on what an answer may bring.

// One part of a multipart form.
struct THttpPart {
    QByteArray Name;
    QByteArray ContentType;
    QByteArray FileName;  // empty: a plain field
    QByteArray Data;
};

struct THttpRequest {
    QUrl Url;
    bool Post = false;
    QByteArray ContentType;  // of Body
    QByteArray Body;
    QList<THttpPart> Parts;  // when not empty, the request is multipart form data
    int TimeoutMs = 10000;
    qint64 MaxAnswerBytes = 1024 * 1024;
    QByteArray UserAgent;  // empty: Qt's own
};

struct THttpResult {
    bool Ok = false;        // an answer with a success status came back
    int Status = 0;         // HTTP status, 0 when none came
    QByteArray Body;        // at most MaxAnswerBytes of the answer
    bool Truncated = false; // the answer was longer than the cap; the rest was not read
    QString Error;
};

// True for https addresses with a host, and for http addresses whose host is
// this machine's loopback.
bool IsAllowedHttpAddress(const QUrl& url);

class THttpClient {
public:
    virtual ~THttpClient();
    // Runs the request in the calling thread (its own manager and event
    // loop) and returns when it is done, failed, timed out or `abort` became
    // true. Safe to call from any thread that may run a Qt event loop.
    virtual THttpResult Send(const THttpRequest& request, const std::atomic<bool>* abort = nullptr) = 0;
};

// Runs the request on a worker thread (the client is kept alive meanwhile)
// and hands the result to the interface thread by a queued call; nothing is
// delivered when `receiver` is gone by then.
void StartHttpRequest(std::shared_ptr<THttpClient> client, const THttpRequest& request, QObject* receiver,
                      std::function<void(const THttpResult&)> done);

// The real client over QNetworkAccessManager.
class TNetworkHttpClient final : public THttpClient {
public:
    THttpResult Send(const THttpRequest& request, const std::atomic<bool>* abort = nullptr) override;
};

// The client of a service with no address: it never touches the network and
// every request fails.
class TNullHttpClient final : public THttpClient {
public:
    THttpResult Send(const THttpRequest& request, const std::atomic<bool>* abort = nullptr) override;
};

// The null client for an empty address, else the real one.
std::shared_ptr<THttpClient> MakeHttpClient(const QString& serviceAddress);

// Certificates trusted besides the system's (a test's own server).
void AddTrustedCertificates(const QList<QSslCertificate>& certificates);
void ClearTrustedCertificates();

// Sees every request the real client is about to open, from whatever thread
// (tests check that nothing leaves the machine). Empty: no spy.
void SetHttpSpy(std::function<void(const QUrl&)> spy);
// The number of requests the real client has opened in this process.
int HttpRequestsOpened();
