// A whole start and close of the main window with the default settings:
// the run is logged locally and no request is opened.
#include <gtest/gtest.h>

#include <QTest>

#include <atomic>

#include "TrackingTestUtil.h"
#include "online/net/HttpClient.h"
#include "online/tracking/TTrackingAPI.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"
#include "support/TestEnv.h"

using namespace onlinetest;

namespace {

// Shows and closes the main window between InitSDK and FinalSDK while an HTTP spy counts requests,
// then reads the log file for its first entry, the test's own event and the closing line.
TEST(ProgramRun, DefaultSettingsLogLocallyAndOpenNoSocket)
{
    qvtest::PrepareProgramRun();
    SetTrackingSettings(QString(), false);
    std::atomic<int> spied{0};
    SetHttpSpy([&](const QUrl&) { ++spied; });
    // HttpRequestsOpened is a running total, so only its change during the run matters.
    const int opened = HttpRequestsOpened();

    const QString logs = GetUserDataPath(QStringLiteral("LogsQRVLINK/"));
    ASSERT_TRUE(TrackingAPI().InitSDK(QStringLiteral("QRVLINK"), ProgramVersion, QString(), logs, QString(),
                                      QString()));
    {
        TMainForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
        TrackingAPI().SendEvent(QStringLiteral("Проверка"), QStringLiteral("Тест"));
        ImageModified = false;
        form.close();
        // When close() has not started the closing work, it is started here, so the rest of the
        // test can rely on it.
        if (!form.closeform_started)
            form.FormClose();
    }
    // The form is already destroyed here, and the log is read only after this call, so END APP can
    // be expected as its last line.
    TrackingAPI().FinalSDK();
    SetHttpSpy({});

    EXPECT_EQ(spied.load(), 0);
    EXPECT_EQ(HttpRequestsOpened(), opened);
    const QString log = ReadLog(TrackingAPI().LogFileName());
    EXPECT_TRUE(log.startsWith("[+][ ] ")) << qPrintable(log.left(200));
    EXPECT_TRUE(log.contains(" - SystemInfo\r\nOSVersion="));
    EXPECT_TRUE(log.contains("EventName=Проверка\r\nValue1=Тест"));
    EXPECT_TRUE(log.endsWith(" - END APP\r\n"));
}

}  // namespace
