// The tracking client with a fake clock, a temporary log folder and the
// default settings (no address: nothing leaves the machine).
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "TrackingTestUtil.h"
#include "online/net/HttpClient.h"
#include "online/tracking/TTrackingAPI.h"

using namespace onlinetest;

namespace {

// Drives the tracking client through whole sessions and judges it by the log file it leaves
// behind. A test starts a session with Init, sends through api, and ends it with FinalSDK before
// reading the log. The clock lambda reads the fixture's now when it is called, so moving now
// between two sends moves the later stamps. The request counter taken in SetUp is compared again
// in TearDown, which makes every test here also a check that no request was opened.
class TrackingApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings live outside the fixture, so they are put back to no address and no consent
        // before a session can start.
        SetTrackingSettings(QString(), false);
        api.Clock = [this] { return now; };
        // A fixed offset keeps the expected stamps independent of the machine's own time zone.
        api.TimeZoneOverride = 5;
        // The counter is not reset here, so only its difference over the test means anything.
        opened = HttpRequestsOpened();
    }
    void TearDown() override { EXPECT_EQ(HttpRequestsOpened(), opened) << "a request left the machine"; }

    bool Init(const QString& id = "QRVLINK", const QString& version = "17.0")
    {
        return api.InitSDK(id, version, QString(), logs.path(), QString(), QString());
    }
    // The closing lines, END APP among them, are in the file only once FinalSDK has run;
    // LogFileName still answers after that.
    QString FinishAndReadLog()
    {
        api.FinalSDK();
        return ReadLog(api.LogFileName());
    }

    // Members are destroyed in reverse order: logs and now stand before api so that the folder and
    // the clock's source outlive the client.
    QTemporaryDir logs;
    QDateTime now{QDate(2026, 3, 31), QTime(12, 0)};
    TTrackingAPI api;
    int opened = 0;
};

TEST_F(TrackingApi, EventsAreQueuedOnlyWhileRunningNamedAndByTheUser)
{
    api.SendEvent("before");
    EXPECT_FALSE(Init("", "17.0"));
    EXPECT_FALSE(api.ThreadRunning());
    EXPECT_FALSE(Init("QRVLINK", ""));
    EXPECT_FALSE(api.ThreadRunning());
    // A refused start must not leave even an empty log behind.
    EXPECT_TRUE(QDir(logs.path()).entryList(QDir::Files).isEmpty());

    ASSERT_TRUE(Init());
    EXPECT_TRUE(api.ThreadRunning());
    EXPECT_TRUE(Init());  // already running
    api.SendEvent("");
    api.CanSendEventsByUser = false;
    api.SendEvent("on behalf");
    api.CanSendEventsByUser = true;
    api.SendEvent("kept");
    EXPECT_TRUE(api.FinalSDK());
    // The session has already ended, so a second call has nothing to finish and says so.
    EXPECT_FALSE(api.FinalSDK());
    api.SendEvent("after");

    // Joining the matches lets one comparison check both number and text: a second queued event
    // would appear after a "|". Empty values add no lines, so the name stands alone.
    const QString events = api.Messages().filter("Events").join("|");
    EXPECT_EQ(events, "Events\r\nEventName=kept");
    const QString log = ReadLog(api.LogFileName());
    EXPECT_FALSE(log.contains("before"));
    EXPECT_FALSE(log.contains("on behalf"));
    EXPECT_FALSE(log.contains("after"));
    EXPECT_TRUE(log.contains("EventName=kept"));
}

TEST_F(TrackingApi, LogHoldsTheRunInOrderWithUtcPlus3Stamps)
{
    ASSERT_TRUE(Init());
    api.SendEvent("Обрезка", "Тулбар", "", "3");
    api.SendLogMessage("note");
    const QString log = FinishAndReadLog();
    EXPECT_EQ(QFileInfo(api.LogFileName()).fileName(), "Log1.log");

    // UTC+5 at 12:00 local is 10:00 in the zone the stamps use.
    EXPECT_TRUE(log.startsWith("[+][ ] 31.03.2026 10:00:00 - BEGIN APP\r\n"));
    EXPECT_TRUE(log.contains("[+][ ] 31.03.2026 10:00:00 - UserID\r\nID-Project=QRVLINK\r\nID-Version=17.0\r\n"));
    // An empty value loses its line but the others keep their numbers: "Тулбар", "", "3" gives
    // Value1 and Value3.
    EXPECT_TRUE(log.contains("[+][ ] 31.03.2026 10:00:00 - Events\r\nEventName=Обрезка\r\nValue1=Тулбар\r\nValue3=3\r\n\r\n"));
    EXPECT_FALSE(log.contains("Value2"));
    EXPECT_TRUE(log.contains(" - note\r\n"));
    EXPECT_TRUE(log.endsWith(" - END APP\r\n"));
    const QStringList order = {"BEGIN APP", "UserID", "Hello_Tracking", "SystemInfo", "Events", "note",
                               "GoodBye_Tracking", "END APP"};
    // Each search starts at the previous hit, so a name logged too early is not found and fails.
    // The maximum keeps the last good position when indexOf returns -1, so the remaining names are
    // still checked.
    qsizetype at = 0;
    for (const QString& name : order) {
        const qsizetype found = log.indexOf(" - " + name, at);
        EXPECT_GE(found, at) << qPrintable(name);
        at = std::max(at, found);
    }
    // With no address nothing waits to be sent: every line is a local one.
    EXPECT_FALSE(log.contains("[!]"));
    EXPECT_FALSE(log.contains("Send_Old_Logs"));
}

TEST_F(TrackingApi, LogNumberIsTheSmallestFree)
{
    // ASSERT_TRUE needs a function returning void, which this lambda is; a failure leaves the
    // lambda, not the test.
    const auto touch = [&](const char* name) { ASSERT_TRUE(WriteLog(QDir(logs.path()).filePath(name), "x")); };
    touch("Log1.log");
    touch("Log2.log");
    ASSERT_TRUE(Init());
    FinishAndReadLog();
    EXPECT_EQ(QFileInfo(api.LogFileName()).fileName(), "Log3.log");

    // Only Log2.log remains, so the gap at 1 must be taken rather than the number after the
    // highest. The same api object is started a second time here.
    QFile::remove(QDir(logs.path()).filePath("Log1.log"));
    QFile::remove(QDir(logs.path()).filePath("Log3.log"));
    ASSERT_TRUE(Init());
    FinishAndReadLog();
    EXPECT_EQ(QFileInfo(api.LogFileName()).fileName(), "Log1.log");
    // Old logs stay where they are while nothing may be sent.
    EXPECT_TRUE(QFile::exists(QDir(logs.path()).filePath("Log2.log")));
}

TEST_F(TrackingApi, SecondExceptionIsOnlyLoggedAndPathsShowHomeAsTilde)
{
    ASSERT_TRUE(Init());
    api.SendException("EFirst", "in " + QDir::homePath() + "/Pictures/a.jpg", "MainForm", "");
    api.SendException("ESecond", "two", "MainForm", "Button");
    // An exception without a class name is dropped: three calls leave two messages.
    api.SendException("", "no class", "", "");
    const QString log = FinishAndReadLog();
    EXPECT_EQ(api.Messages().filter("Exception_Show").size(), 2);
    // Unlike an empty event value, an empty Control keeps its line.
    EXPECT_TRUE(log.contains("Class=EFirst\r\nMessage=in ~/Pictures/a.jpg\r\nForm=MainForm\r\nControl=\r\n"));
    EXPECT_FALSE(log.contains(QDir::homePath()));
    EXPECT_TRUE(log.contains("Class=ESecond"));
}

TEST_F(TrackingApi, WindowTimesGoIntoCloseWindow)
{
    ASSERT_TRUE(Init());
    api.SendOpenWindow("Levels");
    // Both the later stamp and the duration come from now: opened at 10:00:00, closed at 10:00:42,
    // hence 42.
    now = now.addSecs(42);
    api.SendCloseWindow("Levels");
    const QString log = FinishAndReadLog();
    EXPECT_TRUE(log.contains(" - Open_Window: Window=Levels\r\n"));
    EXPECT_TRUE(log.contains("10:00:42 - Close_Window: Window=Levels; Duration=42\r\n"));
}

TEST_F(TrackingApi, TrackingDisabledOfAnyTypeStopsEverything)
{
    // The presence of the value decides, not its content: an empty string, the integer 0 and a
    // single byte must all disable tracking.
    for (int kind = 0; kind < 3; ++kind) {
        {
            // The inner block ends the life of reg before the client looks at the key.
            TRegistry reg;
            ASSERT_TRUE(OpenProgramRegistryKey(&reg));
            if (kind == 0)
                reg.WriteString("TrackingDisabled", "");
            else if (kind == 1)
                reg.WriteInteger("TrackingDisabled", 0);
            else
                reg.WriteBinaryData("TrackingDisabled", QByteArray("\x01", 1));
        }
        EXPECT_FALSE(TTrackingAPI::IsEnabledAPIInRegistry());
        EXPECT_FALSE(Init());
        EXPECT_FALSE(api.ThreadRunning());
        api.SendEvent("x");
        EXPECT_FALSE(api.FinalSDK());
        EXPECT_TRUE(QDir(logs.path()).entryList(QDir::Files).isEmpty());
    }
    // This call must also lift the block, as the next check shows; otherwise the value would
    // outlast the test.
    SetTrackingSettings(QString(), false);
    EXPECT_TRUE(TTrackingAPI::IsEnabledAPIInRegistry());
}

TEST(TrackingSettings, EndpointNeedsAnAllowedHttpsAddressAndConsent)
{
    // gate.php is joined with exactly one slash whether or not the address ends in one. Without
    // consent the endpoint is empty even for a good address, and plain http passes here just for
    // the loopback host.
    const struct {
        const char* address;
        bool allowed;
        const char* endpoint;
    } cases[] = {
        {"", true, ""},
        {"https://track.example/", false, ""},
        {"https://track.example/", true, "https://track.example/gate.php"},
        {"https://track.example/t", true, "https://track.example/t/gate.php"},
        {"http://track.example/", true, ""},  // plain http leaves the machine unprotected
        {"http://127.0.0.1:8080/", true, "http://127.0.0.1:8080/gate.php"},
        {"file:///etc/", true, ""},
    };
    for (const auto& c : cases) {
        TTrackingSettings s;
        s.Address = c.address;
        s.Allowed = c.allowed;
        EXPECT_EQ(TrackingEndpoint(s), c.endpoint) << c.address;
    }
    SetTrackingSettings(QString(), false);
    const TTrackingSettings stored = ReadTrackingSettings();
    EXPECT_TRUE(stored.Address.isEmpty());
    EXPECT_FALSE(stored.Allowed);
    EXPECT_EQ(stored.InstallId.size(), 32);
    EXPECT_EQ(ReadTrackingSettings().InstallId, stored.InstallId);  // made once, then kept
}

}  // namespace
