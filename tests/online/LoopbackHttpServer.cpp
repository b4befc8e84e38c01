#include "LoopbackHttpServer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

// Held through a shared_ptr by the server object, its thread and each connection's handler, so it
// lasts as long as the last of them. Tls, Cert and Key are set before the thread starts and just
// read afterwards, so they need no lock.
struct LoopbackHttpServer::TState {
    bool Tls = false;
    QTemporaryDir CertDir;
    QSslCertificate Cert;
    QSslKey Key;
    // Mutable, like the condition variable, so that the const methods Requests and WaitForRequests
    // can lock and wait.
    mutable std::mutex Mutex;
    mutable std::condition_variable Changed;
    QList<TRecordedRequest> Requests;
    struct TAnswer {
        int Status;
        QByteArray Body;
        // Raw header lines, each ending in "\r\n", put into the reply unchanged.
        QByteArray Extra;
    };
    QMap<QByteArray, TAnswer> Answers;
    bool Dead = false;
    // The number of requests answered normally before the rest get a 500. The default, 1 << 30, is
    // more than a test will send, which leaves the failure switched off.
    int FailFrom = 1 << 30;
    quint16 Port = 0;
    QThread* Thread = nullptr;
    QTcpServer* Server = nullptr;  // lives in Thread
};

namespace {

QByteArray ReasonOf(int status) { return status < 300 ? "OK" : status < 400 ? "Moved" : "Error"; }

// Serves one connection: reads one request, records it, answers it.
void Serve(QTcpSocket* socket, const std::shared_ptr<LoopbackHttpServer::TState>& state)
{
    // A request may arrive in several pieces, so the bytes collect here between readyRead signals.
    // The handler owns the buffer, which therefore lives as long as the connection's socket.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, state, buffer] {
        *buffer += socket->readAll();
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        TRecordedRequest request;
        // Splitting at '\n' leaves a '\r' at the end of each line; the trimmed() calls take it
        // off.
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.Method = first.value(0);
        request.Target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // Header names were stored in lower case, so the lookup works however the client spelt
        // them. Without the header the body counts as empty.
        const qsizetype length = request.Headers.value("content-length", "0").toLongLong();
        // The 4 is the blank line "\r\n\r\n". With the headers ending at 100 and a length of 15
        // the request is complete at 119 bytes; until then the handler waits for more.
        if (buffer->size() < headerEnd + 4 + length)
            return;
        request.Body = buffer->mid(headerEnd + 4, length);
        buffer->clear();

        LoopbackHttpServer::TState::TAnswer answer{200, "OK", {}};
        bool dead = false;
        {
            // The lock covers recording the request and choosing its answer, so a change made by
            // the test falls wholly before or after this request. The reply is written without it.
            std::lock_guard<std::mutex> lock(state->Mutex);
            state->Requests.append(request);
            dead = state->Dead;
            // The full target with its query is looked up first, then the part before the '?', so
            // an answer set for "/a" also serves "/a?x=1".
            const QByteArray path = request.Target;
            if (state->Requests.size() > state->FailFrom)
                answer = {500, "failed", {}};
            else if (state->Answers.contains(request.Target))
                answer = state->Answers.value(request.Target);
            else if (state->Answers.contains(path.left(path.indexOf('?'))))
                answer = state->Answers.value(path.left(path.indexOf('?')));
        }
        state->Changed.notify_all();
        // The request is recorded and its waiters are woken, but the connection stays open without
        // a reply, which leaves the client to run into its time limit.
        if (dead)
            return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.Status) + ' ' + ReasonOf(answer.Status) +
                           "\r\nContent-Length: " + QByteArray::number(answer.Body.size()) +
                           "\r\nContent-Type: text/plain\r\nConnection: close\r\n" + answer.Extra + "\r\n" +
                           answer.Body;
        socket->write(reply);
        // Closes only after the pending reply has been written, so the client gets all of it.
        socket->disconnectFromHost();
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

// Makes a self-signed certificate and key with the openssl program in the temporary directory,
// which must outlive nothing but this call, as both files are read into memory. Returns false if
// the program is absent, fails or takes over a minute.
bool MakeCertificate(LoopbackHttpServer::TState& state)
{
    if (!state.CertDir.isValid())
        return false;
    const QString key = state.CertDir.filePath(QStringLiteral("key.pem"));
    const QString cert = state.CertDir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                   QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return false;
    QFile c(cert), k(key);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly))
        return false;
    state.Cert = QSslCertificate(c.readAll(), QSsl::Pem);
    state.Key = QSslKey(k.readAll(), QSsl::Rsa, QSsl::Pem);
    // Unreadable PEM data gives null objects rather than an error, hence the check.
    return !state.Cert.isNull() && !state.Key.isNull();
}

}  // namespace

// Gives an empty list if the request is not multipart/form-data or names no boundary; a piece
// without a blank line after its headers is skipped.
QList<TMultipartPart> ParseMultipart(const TRecordedRequest& request)
{
    QList<TMultipartPart> parts;
    const QByteArray type = request.Headers.value("content-type");
    const qsizetype b = type.indexOf("boundary=");
    if (!type.startsWith("multipart/form-data") || b < 0)
        return parts;
    QByteArray boundary = type.mid(b + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray delimiter = "--" + boundary;
    // Collects what lies between one delimiter and the next. The closing "--boundary--" begins
    // with the delimiter too and so ends the last part: two parts mean three delimiters and two
    // pieces.
    const QList<QByteArray> pieces = [&] {
        QList<QByteArray> out;
        qsizetype pos = request.Body.indexOf(delimiter);
        while (pos >= 0) {
            const qsizetype next = request.Body.indexOf(delimiter, pos + delimiter.size());
            if (next < 0)
                break;
            out.append(request.Body.mid(pos + delimiter.size(), next - pos - delimiter.size()));
            pos = next;
        }
        return out;
    }();
    for (QByteArray piece : pieces) {
        if (piece.startsWith("\r\n"))
            piece = piece.mid(2);
        // The line break before a delimiter belongs to the delimiter, not to the data, so exactly
        // one is removed.
        if (piece.endsWith("\r\n"))
            piece.chop(2);
        const qsizetype end = piece.indexOf("\r\n\r\n");
        if (end < 0)
            continue;
        TMultipartPart part;
        for (const QByteArray& line : piece.left(end).split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith("content-type:"))
                part.ContentType = l.mid(13).trimmed();
            if (l.toLower().startsWith("content-disposition:")) {
                // Returns the text between the quotes after key=, or nothing if the key is absent.
                // For filename="Log1.log" it skips the 8 letters of the key and the 2 characters
                // =" to reach the value.
                const auto field = [&](const QByteArray& key) {
                    const qsizetype at = l.indexOf(key + "=\"");
                    if (at < 0)
                        return QByteArray();
                    const qsizetype from = at + key.size() + 2;
                    return l.mid(from, l.indexOf('"', from) - from);
                };
                // The leading space keeps the search from matching the end of "filename".
                part.Name = field(" name");
                part.FileName = field("filename");
            }
        }
        part.Data = piece.mid(end + 4);
        parts.append(part);
    }
    return parts;
}

LoopbackHttpServer::LoopbackHttpServer(bool tls) : m_state(std::make_shared<TState>()) { m_state->Tls = tls; }

// Quitting ends the event loop, and the thread then destroys the server it created. The wait has
// to come before the delete, since destroying a running QThread aborts the program. If Start never
// got as far as the thread, there is nothing to stop.
LoopbackHttpServer::~LoopbackHttpServer()
{
    if (m_state->Thread) {
        m_state->Thread->quit();
        m_state->Thread->wait();
        delete m_state->Thread;
    }
}

bool LoopbackHttpServer::Start()
{
    if (m_state->Tls && !MakeCertificate(*m_state))
        return false;
    std::promise<quint16> ready;
    auto port = ready.get_future();
    auto state = m_state;
    m_state->Thread = QThread::create([state, &ready] {
        // Created inside the thread, because a QObject belongs to the thread that makes it and its
        // connections have to be handled by the loop below.
        std::unique_ptr<QTcpServer> server;
        if (state->Tls) {
            auto ssl = std::make_unique<QSslServer>();
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(state->Cert);
            config.setPrivateKey(state->Key);
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->setSslConfiguration(config);
            server = std::move(ssl);
        } else {
            server = std::make_unique<QTcpServer>();
        }
        QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(), [&server, state] {
            // One signal may find several connections waiting, so the queue is emptied each time.
            while (QTcpSocket* socket = server->nextPendingConnection())
                Serve(socket, state);
        });
        // Port 0 in listen asks the system for a free port, so servers can run side by side; 0 as
        // the result tells Start that listening failed.
        ready.set_value(server->listen(QHostAddress::LocalHost, 0) ? server->serverPort() : 0);
        QEventLoop loop;
        loop.exec();  // until the destructor quits the thread
    });
    m_state->Thread->start();
    // Blocks until the thread has tried to listen, so a client may connect as soon as Start
    // returns true.
    m_state->Port = port.get();
    return m_state->Port != 0;
}

// Ends in a slash, so callers append a path without one. The port is known only after Start.
QString LoopbackHttpServer::BaseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/").arg(m_state->Tls ? "https" : "http").arg(m_state->Port);
}

quint16 LoopbackHttpServer::Port() const { return m_state->Port; }

QSslCertificate LoopbackHttpServer::Certificate() const { return m_state->Cert; }

// The target starts with a slash, as in "/list.txt". Setting it again replaces the earlier answer.
void LoopbackHttpServer::SetAnswer(const QByteArray& target, int status, const QByteArray& body,
                                   const QByteArray& extraHeaders)
{
    std::lock_guard<std::mutex> lock(m_state->Mutex);
    m_state->Answers.insert(target, {status, body, extraHeaders});
}

// The first n requests since the start are answered normally: with 2 the third gets a 500, and
// with 0 the very first does.
void LoopbackHttpServer::SetFailFrom(int n)
{
    std::lock_guard<std::mutex> lock(m_state->Mutex);
    m_state->FailFrom = n;
}

void LoopbackHttpServer::SetDead(bool dead)
{
    std::lock_guard<std::mutex> lock(m_state->Mutex);
    m_state->Dead = dead;
}

// Returns a copy taken under the lock, so the caller can read it while the server goes on
// recording.
QList<TRecordedRequest> LoopbackHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_state->Mutex);
    return m_state->Requests;
}

// Counts the requests since the server started, not since this call, so it returns at once if
// enough have already come. False means that the time ran out first.
bool LoopbackHttpServer::WaitForRequests(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_state->Mutex);
    return m_state->Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [&] { return m_state->Requests.size() >= count; });
}
