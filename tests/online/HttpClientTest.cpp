// The HTTP client against the loopback server: the address rules, the
// certificate check, redirects, the answer cap and the hand-over to the
// interface thread.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>

#include "LoopbackHttpServer.h"
#include "online/net/HttpClient.h"

namespace {

// The client of the program, telling when a request's answer is back in
// the worker (the hand-over to the interface thread follows at once).
class TAnsweredClient final : public THttpClient {
public:
    explicit TAnsweredClient(std::shared_ptr<THttpClient> inner) : m_inner(std::move(inner)) {}
    // Counts after the inner client has returned, failed answers included. The counter is atomic
    // because this runs in the worker while the test polls it from its own thread.
    THttpResult Send(const THttpRequest& request, const std::atomic<bool>* abort = nullptr) override
    {
        THttpResult result = m_inner->Send(request, abort);
        ++answered;
        return result;
    }
    std::atomic<int> answered{0};

private:
    std::shared_ptr<THttpClient> m_inner;
};

// Plain http passes for the whole 127.x.x.x range, localhost and ::1, but not for a private
// network address such as 10.0.0.1. Even https needs a host, and an empty address is refused.
TEST(HttpAddress, OnlyHttpsOrLoopbackHttp)
{
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://service.example/gate.php", true},   {"http://service.example/gate.php", false},
        {"http://127.0.0.1:5000/", true},             {"http://127.8.9.1/", true},
        {"http://localhost/", true},                  {"http://[::1]:80/", true},
        {"http://10.0.0.1/", false},                  {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},                {"https:///nohost", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAllowedHttpAddress(QUrl(c.url)), c.allowed) << c.url;
}

TEST(HttpClient, RefusedAddressesAndTheNullClientOpenNothing)
{
    // The count goes on across requests, so the test compares it with its value at the start
    // instead of expecting zero.
    const int before = HttpRequestsOpened();
    TNetworkHttpClient client;
    THttpRequest request;
    request.Url = QUrl("http://192.0.2.1/gate.php");
    THttpResult result = client.Send(request);
    EXPECT_FALSE(result.Ok);
    EXPECT_TRUE(result.Error.contains("not allowed"));

    // A blank server address yields a client that fails each request, even one to an https address
    // that the rules would allow.
    auto none = MakeHttpClient("  ");
    request.Url = QUrl("https://service.example/");
    result = none->Send(request);
    EXPECT_FALSE(result.Ok);  // never reported as sent
    EXPECT_EQ(HttpRequestsOpened(), before);
}

TEST(HttpClient, GetAndPostReachTheLoopbackServer)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.Start());
    server.SetAnswer("/list.txt", 200, "fixture");
    server.SetAnswer("/missing", 404, "no");
    TNetworkHttpClient client;

    THttpRequest get;
    get.Url = QUrl(server.BaseUrl() + "list.txt");
    THttpResult result = client.Send(get);
    EXPECT_TRUE(result.Ok) << qPrintable(result.Error);
    EXPECT_EQ(result.Status, 200);
    EXPECT_EQ(result.Body, "fixture");

    THttpRequest post;
    // No answer is set for gate.php, so the server falls back to its default, 200 with the body
    // "OK".
    post.Url = QUrl(server.BaseUrl() + "gate.php");
    post.Post = true;
    post.ContentType = "application/json";
    post.Body = R"({"a":{"b":"c"}})";
    EXPECT_TRUE(client.Send(post).Ok);

    // The copy keeps Post, ContentType and Body, yet once Parts is filled the request goes out as
    // multipart; the parsed parts below confirm it.
    THttpRequest form = post;
    form.Parts = {{"json", "application/json", {}, "{}"}, {"log", "application/octet-stream", "Log1.log", "L"}};
    EXPECT_TRUE(client.Send(form).Ok);

    get.Url = QUrl(server.BaseUrl() + "missing");
    result = client.Send(get);
    EXPECT_FALSE(result.Ok);
    // An HTTP error clears Ok but keeps the status, which tells it apart from a failed connection,
    // where Status stays 0.
    EXPECT_EQ(result.Status, 404);

    // The server records in order of arrival: the GET, the JSON post, the multipart form and the
    // request for the missing page.
    const QList<TRecordedRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[1].Method, "POST");
    EXPECT_EQ(seen[1].Headers.value("content-type"), "application/json");
    EXPECT_EQ(seen[1].Body, post.Body);
    const QList<TMultipartPart> parts = ParseMultipart(seen[2]);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].Name, "json");
    EXPECT_EQ(parts[0].ContentType, "application/json");
    EXPECT_EQ(parts[1].Name, "log");
    EXPECT_EQ(parts[1].FileName, "Log1.log");
    EXPECT_EQ(parts[1].Data, "L");
}

TEST(HttpClient, AnswersPastTheCapAreNotRead)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.Start());
    server.SetAnswer("/big", 200, QByteArray(3 * 1024 * 1024, 'x'));
    TNetworkHttpClient client;
    THttpRequest get;
    get.Url = QUrl(server.BaseUrl() + "big");
    // The answer is 3 MiB, the cap 1000 bytes. The body is cut to exactly the cap and Ok stays
    // true, so a caller that needs the whole answer must look at Truncated.
    get.MaxAnswerBytes = 1000;
    const THttpResult result = client.Send(get);
    EXPECT_TRUE(result.Truncated);
    EXPECT_EQ(result.Body.size(), 1000);
    EXPECT_TRUE(result.Ok);
}

TEST(HttpClient, DeadServerTimesOutAndAbortStopsAtOnce)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.Start());
    // A dead server takes the request but never replies, so only the client's own time limit of
    // 300 ms can end the call. The bound of 3 seconds leaves room for a slow machine.
    server.SetDead(true);
    TNetworkHttpClient client;
    THttpRequest get;
    get.Url = QUrl(server.BaseUrl() + "x");
    get.TimeoutMs = 300;
    QElapsedTimer timer;
    timer.start();
    THttpResult result = client.Send(get);
    EXPECT_FALSE(result.Ok);
    EXPECT_LT(timer.elapsed(), 3000);

    // The flag is already set when Send begins, and the limit is now a minute: returning within 3
    // seconds can only come from the abort.
    std::atomic<bool> abort{true};
    get.TimeoutMs = 60000;
    timer.restart();
    result = client.Send(get, &abort);
    EXPECT_FALSE(result.Ok);
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST(HttpClient, SelfSignedServerIsRefusedUntilItsCertificateIsTrusted)
{
    LoopbackHttpServer server(true);
    ASSERT_TRUE(server.Start()) << "openssl req could not make a certificate";
    TNetworkHttpClient client;
    THttpRequest get;
    get.Url = QUrl(server.BaseUrl() + "secure");
    get.TimeoutMs = 5000;
    THttpResult result = client.Send(get);
    EXPECT_FALSE(result.Ok);
    // The TLS handshake fails before any HTTP is sent, so there is no status and the server has
    // recorded nothing.
    EXPECT_EQ(result.Status, 0);
    EXPECT_TRUE(server.Requests().isEmpty());

    // The added certificates are shared by the clients of the process. They are cleared right
    // after the request, before the checks, so that later tests start without them.
    AddTrustedCertificates({server.Certificate()});
    result = client.Send(get);
    ClearTrustedCertificates();
    EXPECT_TRUE(result.Ok) << qPrintable(result.Error);
    EXPECT_EQ(server.Requests().size(), 1);
}

// The loopback http address is fine when asked for directly, but not as the target of a redirect;
// the same request succeeds when it is sent on to https.
TEST(HttpClient, RedirectsAreFollowedOnlyToHttps)
{
    LoopbackHttpServer secure(true);
    ASSERT_TRUE(secure.Start());
    secure.SetAnswer("/there", 200, "arrived");
    LoopbackHttpServer plain;
    ASSERT_TRUE(plain.Start());
    // The server copies extra headers into its reply as they are, so the line has to bring its own
    // "\r\n".
    plain.SetAnswer("/to-plain", 302, "", "Location: " + (plain.BaseUrl() + "other").toUtf8() + "\r\n");
    plain.SetAnswer("/to-secure", 302, "", "Location: " + (secure.BaseUrl() + "there").toUtf8() + "\r\n");
    // Trusted before both requests, so a refused redirect cannot be mistaken for a refused
    // certificate.
    AddTrustedCertificates({secure.Certificate()});
    TNetworkHttpClient client;
    THttpRequest get;
    get.Url = QUrl(plain.BaseUrl() + "to-plain");
    THttpResult result = client.Send(get);
    EXPECT_FALSE(result.Ok);
    EXPECT_TRUE(result.Error.contains("redirect"));
    EXPECT_EQ(plain.Requests().size(), 1);  // "/other" never asked for

    get.Url = QUrl(plain.BaseUrl() + "to-secure");
    result = client.Send(get);
    ClearTrustedCertificates();
    EXPECT_TRUE(result.Ok) << qPrintable(result.Error);
    EXPECT_EQ(result.Body, "arrived");
}

TEST(HttpClient, StartHandsTheResultToTheInterfaceThreadWhileTheReceiverLives)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.Start());
    server.SetAnswer("/a", 200, "A");
    auto client = std::make_shared<TAnsweredClient>(MakeHttpClient(server.BaseUrl()));
    THttpRequest get;
    get.Url = QUrl(server.BaseUrl() + "a");

    QObject alive;
    bool delivered = false;
    QThread* deliveredOn = nullptr;
    StartHttpRequest(client, get, &alive, [&](const THttpResult& r) {
        delivered = r.Ok && r.Body == "A";
        deliveredOn = QThread::currentThread();
    });
    // qWaitFor runs this thread's event loop, without which the queued result would never be
    // delivered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return delivered; }, 10000));
    EXPECT_EQ(deliveredOn, QThread::currentThread());

    auto gone = std::make_unique<QObject>();
    bool called = false;
    StartHttpRequest(client, get, gone.get(), [&](const THttpResult&) { called = true; });
    // The receiver dies before this thread handles events again, so the answer cannot have been
    // delivered earlier, however quickly the worker finished.
    gone.reset();
    // The first request already counted one, so 2 means that the answer for the dead receiver is
    // back as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->answered >= 2; }, 10000));
    // A request started now is answered over the network after the dropped
    // answer was queued: once it is delivered, the dropped one had its turn.
    bool later = false;
    StartHttpRequest(client, get, &alive, [&](const THttpResult&) { later = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, 10000));
    EXPECT_FALSE(called);
}

}  // namespace
