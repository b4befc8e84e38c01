#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QString>

#include <memory>

// A small HTTP (or HTTPS) server on 127.0.0.1 for the online tests, running
// on its own thread so a client may block the test's thread while it waits.
// It records every request and answers from fixtures; the HTTPS one uses a
// self-signed certificate made with `openssl req` when it starts.
struct TRecordedRequest {
    QByteArray Method;
    QByteArray Target;  // path and query
    QMap<QByteArray, QByteArray> Headers;  // names in lower case
    QByteArray Body;
};

struct TMultipartPart {
    QByteArray Name;
    QByteArray FileName;
    QByteArray ContentType;
    QByteArray Data;
};
// The parts of a multipart/form-data request; empty when it is not one.
QList<TMultipartPart> ParseMultipart(const TRecordedRequest& request);

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(bool tls = false);
    ~LoopbackHttpServer();

    // False when it cannot listen (or, for TLS, no certificate could be made).
    bool Start();
    QString BaseUrl() const;  // "http://127.0.0.1:<port>/" or https
    quint16 Port() const;
    QSslCertificate Certificate() const;

    // The answer for one target (path with query), else 200 "OK".
    void SetAnswer(const QByteArray& target, int status, const QByteArray& body,
                   const QByteArray& extraHeaders = {});
    // Requests from the n-th on (counting from 0) are answered with 500.
    void SetFailFrom(int n);
    // A dead server accepts connections and reads requests but never answers.
    void SetDead(bool dead);

    QList<TRecordedRequest> Requests() const;
    bool WaitForRequests(int count, int timeoutMs) const;

    struct TState;

private:
    std::shared_ptr<TState> m_state;
};
