// The tracking client sending to the loopback server: the bodies and part
// names the service takes, the one-failure rule, the old logs of earlier
// runs, and a close that does not hang on a dead server.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "LoopbackHttpServer.h"
#include "TrackingTestUtil.h"
#include "online/tracking/TTrackingAPI.h"

using namespace onlinetest;

namespace {

// Lets the tracking client send real HTTP requests to a loopback server and compares what arrived
// with what the log says. A worker does the sending, so a test calls FinalSDK before it looks at
// the server's requests or the log. Names and Json reduce the recorded bodies to message names and
// members, which makes the order of a whole session one comparison. Old logs have to be in the
// folder before Init, because they are sent ahead of the new session's greeting.
class TrackingServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server must be running before its address goes into the settings; if it fails to
        // start, the assertion also skips the test body.
        ASSERT_TRUE(server.Start());
        SetTrackingSettings(server.BaseUrl(), true);
    }
    // The settings outlast the fixture, so the address of a server about to vanish is cleared.
    void TearDown() override { SetTrackingSettings(QString(), false); }

    // The last argument comes back in the requests as the member ID-AB.
    bool Init() { return api.InitSDK("QRVLINK", "17.0", QString(), logs.path(), QString(), "B"); }
    QString LogPath(const char* name) const { return QDir(logs.path()).filePath(name); }
    // The one member of a JSON body: its name and its object.
    static QPair<QString, QJsonObject> Json(const QByteArray& body)
    {
        // Bytes that are not JSON parse to an empty object, so they give an empty pair, and Names
        // shows an empty string in that place.
        const QJsonObject outer = QJsonDocument::fromJson(body).object();
        if (outer.size() != 1)
            return {};
        return {outer.begin().key(), outer.begin().value().toObject()};
    }
    QStringList Names() const
    {
        QStringList names;
        for (const TRecordedRequest& r : server.Requests()) {
            // A plain JSON body yields no parts and is read whole; in a multipart body the JSON is
            // the first part.
            const QList<TMultipartPart> parts = ParseMultipart(r);
            names << Json(parts.isEmpty() ? r.Body : parts[0].Data).first;
        }
        return names;
    }

    // Declared before api so that the server and the log folder are still there while the client
    // is destroyed.
    LoopbackHttpServer server;
    QTemporaryDir logs;
    TTrackingAPI api;
};

TEST_F(TrackingServer, EventsArePostedAsJsonWithTheHeader)
{
    ASSERT_TRUE(Init());
    api.SendEvent("Обрезка", "Тулбар", "", "a; b; Extra=1");
    api.FinalSDK();
    EXPECT_EQ(Names(), (QStringList{"Hello_Tracking", "SystemInfo", "Events", "GoodBye_Tracking"}));
    // Index 2 follows Hello_Tracking and SystemInfo. For a list that is too short, value() returns
    // an empty request, so the checks fail instead of reading past the end.
    const TRecordedRequest event = server.Requests().value(2);
    EXPECT_EQ(event.Method, "POST");
    EXPECT_EQ(event.Target, "/gate.php");
    EXPECT_EQ(event.Headers.value("content-type"), "application/json");
    const auto [name, members] = Json(event.Body);
    EXPECT_EQ(name, "Events");
    // keys() is sorted, so this shows which members exist, not their order; the raw body is
    // compared for that below. "Extra=1" became a member of its own because the value was split at
    // its semicolons.
    EXPECT_EQ(members.keys(), (QStringList{"EventName", "Extra", "HardID", "ID-AB", "ID-Project", "ID-Version",
                                           "MacID", "SessionID", "Value1", "Value3"}));
    EXPECT_EQ(members.value("EventName").toString(), "Обрезка");
    EXPECT_EQ(members.value("Value3").toString(), "a");  // "b" has no name and is dropped
    EXPECT_EQ(members.value("ID-AB").toString(), "B");
    EXPECT_EQ(members.value("SessionID").toString().size(), 32);
    // The members keep the order of the lines.
    EXPECT_TRUE(event.Body.startsWith(R"({"Events":{"ID-Project":"QRVLINK","ID-Version":"17.0","ID-AB":"B","HardID":)"));

    const QString log = ReadLog(api.LogFileName());
    EXPECT_TRUE(log.contains("[+][!] "));
    // [-] marks an entry whose sending failed, so none may appear in a good run.
    EXPECT_FALSE(log.contains("[-]"));
    EXPECT_TRUE(log.contains("Send_Old_Logs: No error"));
}

TEST_F(TrackingServer, FirstExceptionGoesAsMultipartWithTheScrubbedLog)
{
    ASSERT_TRUE(Init());
    // The home path is put into the log on purpose, so that the attachment has something to scrub.
    api.SendEvent("Открыть фото", QDir::homePath() + "/Pictures/a.jpg");
    api.SendException("EFirst", "broke", "MainForm", "Image");
    api.SendException("ESecond", "again", "MainForm", "Image");
    api.FinalSDK();
    // Two exceptions were raised but only one Exception_Show arrives: the second goes to the log
    // alone.
    EXPECT_EQ(Names(), (QStringList{"Hello_Tracking", "SystemInfo", "Events", "Exception_Show", "GoodBye_Tracking"}));
    const TRecordedRequest exception = server.Requests().value(3);
    EXPECT_EQ(exception.Target, "/gate.php?form=1");
    const QList<TMultipartPart> parts = ParseMultipart(exception);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].Name, "json");
    EXPECT_EQ(parts[0].ContentType, "application/json");
    const auto [name, members] = Json(parts[0].Data);
    EXPECT_EQ(name, "Exception_Show");
    EXPECT_EQ(members.value("Class").toString(), "EFirst");
    EXPECT_EQ(members.value("Control").toString(), "Image");
    EXPECT_EQ(parts[1].Name, "filename");
    EXPECT_EQ(parts[1].ContentType, "application/octet-stream");
    QString attached;
    // The attachment is the log of the running session, in UTF-16 as in the file, so it already
    // holds the event sent before the exception.
    ASSERT_TRUE(DecodeUtf16LE(parts[1].Data, attached));
    EXPECT_TRUE(attached.contains("Value1=~/Pictures/a.jpg"));
    EXPECT_FALSE(attached.contains(QDir::homePath()));

    const QString log = ReadLog(api.LogFileName());
    EXPECT_TRUE(log.contains("[+][ ] ") && log.contains(" - Exception_Show\r\nClass=ESecond"));
    EXPECT_EQ(log.count("Class=EFirst"), 1);  // sent: logged once
}

TEST_F(TrackingServer, OneFailureStopsEveryLaterRequest)
{
    // Requests are counted from 0, so the very first one, Hello_Tracking, fails.
    server.SetFailFrom(0);
    ASSERT_TRUE(Init());
    api.SendEvent("one");
    api.SendException("EFirst", "broke", "", "");
    api.FinalSDK();
    EXPECT_EQ(server.Requests().size(), 1);
    const QString log = ReadLog(api.LogFileName());
    EXPECT_TRUE(log.contains("[-][!] ") && log.contains(" - Hello_Tracking"));
    EXPECT_TRUE(log.contains(" - Events\r\nEventName=one"));
    // Entries that were never tried are marked as waiting just like the one that failed, so a
    // later run can send them.
    EXPECT_EQ(log.count("[-][!] "), 5);  // Hello, SystemInfo, Events, the exception, GoodBye
    // A failed exception report is logged twice: once as sent locally, once waiting.
    EXPECT_EQ(log.count("Class=EFirst"), 2);
}

TEST_F(TrackingServer, OldLogsAreResentInNaturalOrderAndUploaded)
{
    // Builds an entry as an earlier run leaves it after a failure: [-][!] with its original time.
    const auto failed = [](const char* value) {
        return TrackingLogLine(false, true, QDateTime(QDate(2026, 3, 2), QTime(8, 0, 1)), "Events",
                               QStringLiteral("EventName=") + value, true);
    };
    // Log10 is written first and also sorts before Log2 as text, so only a comparison by number
    // sends "two" before "ten".
    ASSERT_TRUE(WriteLog(LogPath("Log10.log"), OldLogText("S10", failed("ten"), false)));
    ASSERT_TRUE(WriteLog(LogPath("Log2.log"), OldLogText("S2", failed("two"), true)));
    ASSERT_TRUE(Init());
    api.FinalSDK();
    EXPECT_EQ(QFileInfo(api.LogFileName()).fileName(), "Log1.log");
    // Each old log sends its waiting events and then itself as Log_User, all before the new
    // session's greeting.
    EXPECT_EQ(Names(), (QStringList{"Events", "Log_User", "Events", "Log_User", "Hello_Tracking", "SystemInfo",
                                    "GoodBye_Tracking"}));
    const QList<TRecordedRequest> seen = server.Requests();
    const auto two = Json(seen[0].Body).second;
    EXPECT_EQ(two.value("EventName").toString(), "two");
    // The resent event carries the time and the session of the old entry, not those of this run.
    EXPECT_EQ(two.value("UserDate").toString(), "02.03.2026 8:00:01");
    EXPECT_EQ(two.value("SessionID").toString(), "S2");
    const QList<TMultipartPart> upload = ParseMultipart(seen[1]);
    EXPECT_EQ(seen[1].Target, "/gate.php?form=1");
    ASSERT_EQ(upload.size(), 2);
    EXPECT_EQ(upload[0].Name, "json");
    EXPECT_EQ(upload[1].Name, "log");
    // Successful follows the last argument of OldLogText: true for S2 gives "1", false for S10
    // gives "0".
    EXPECT_EQ(Json(upload[0].Data).second.value("Successful").toString(), "1");
    EXPECT_EQ(Json(upload[0].Data).second.value("SessionID").toString(), "S2");
    // An old log is uploaded as UTF-8, unlike the log attached to an exception, which is UTF-16.
    EXPECT_TRUE(QString::fromUtf8(upload[1].Data).contains("EventName=two"));
    EXPECT_EQ(Json(seen[2].Body).second.value("EventName").toString(), "ten");
    EXPECT_EQ(Json(ParseMultipart(seen[3])[0].Data).second.value("Successful").toString(), "0");
    // An old log is removed once it has been uploaded, so no later run sends it again.
    EXPECT_FALSE(QFile::exists(LogPath("Log2.log")));
    EXPECT_FALSE(QFile::exists(LogPath("Log10.log")));
}

TEST_F(TrackingServer, FailedResendWritesTheOldLogBack)
{
    const auto failed = [](const char* value) {
        return TrackingLogLine(false, true, QDateTime(QDate(2026, 3, 2), QTime(8, 0, 1)), "Events",
                               QStringLiteral("EventName=") + value, true);
    };
    ASSERT_TRUE(WriteLog(LogPath("Log2.log"), OldLogText("S2", failed("a") + failed("b"), true)));
    ASSERT_TRUE(WriteLog(LogPath("Log3.log"), OldLogText("S3", failed("c"), true)));
    // Request 0 carries "a" and succeeds; request 1 carries "b" and fails.
    server.SetFailFrom(1);
    ASSERT_TRUE(Init());
    api.FinalSDK();
    EXPECT_EQ(server.Requests().size(), 2);  // "a" sent, "b" failed, nothing after
    const QString two = ReadLog(LogPath("Log2.log"));
    // The file is written back with the progress made: "a" turns to [+] and will not be sent
    // twice, "b" keeps [-].
    EXPECT_TRUE(two.contains("[+][!] 02.03.2026 8:00:01 - Events\r\nEventName=a"));
    EXPECT_TRUE(two.contains("[-][!] 02.03.2026 8:00:01 - Events\r\nEventName=b"));
    // Log3 comes after the failure, so its entry must still be waiting.
    EXPECT_TRUE(ReadLog(LogPath("Log3.log")).contains("[-][!] 02.03.2026 8:00:01 - Events\r\nEventName=c"));
    EXPECT_EQ(QFileInfo(api.LogFileName()).fileName(), "Log1.log");
}

TEST_F(TrackingServer, NothingIsSentWithoutConsentAndOldLogsStay)
{
    // The address stays valid and only the consent is withdrawn, so consent alone must hold back
    // both new events and old logs.
    SetTrackingSettings(server.BaseUrl(), false);
    ASSERT_TRUE(WriteLog(LogPath("Log2.log"), OldLogText("S2", QString(), true)));
    ASSERT_TRUE(Init());
    api.SendEvent("x");
    api.FinalSDK();
    EXPECT_TRUE(server.Requests().isEmpty());
    EXPECT_TRUE(QFile::exists(LogPath("Log2.log")));
}

TEST_F(TrackingServer, ClosingWithADeadServerTakesAboutTwoSeconds)
{
    // Set before Init, so that already the first request hangs and the five events queue up behind
    // it.
    server.SetDead(true);
    ASSERT_TRUE(Init());
    for (int i = 0; i < 5; ++i)
        api.SendEvent("waiting", QString::number(i));
    // Started right before FinalSDK, so that only the close is measured.
    QElapsedTimer timer;
    timer.start();
    api.FinalSDK();
    EXPECT_GE(timer.elapsed(), 1900);  // the worker was given its time
    EXPECT_LT(timer.elapsed(), 3500);  // and no more: the request under way was cut
    const QString log = ReadLog(api.LogFileName());
    // Events still in the queue when the worker is stopped are written to the log, each once, and
    // END APP still comes last.
    EXPECT_EQ(log.count("EventName=waiting"), 5);  // kept for a later run
    EXPECT_TRUE(log.endsWith(" - END APP\r\n"));
}

}  // namespace
