// Every test program starts here: the tests run against temporary HOME and XDG
// folders (never the real user's files) with an offscreen QApplication.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "online/prompts/StartupPrompts.h"
#include "support/TestEnv.h"

namespace {

// The offscreen platform warns about every window that sizes itself; the
// noise hides what matters in a failing test's output.
QtMessageHandler g_previousHandler = nullptr;

void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + "/qvtest-XXXXXX");
    if (!home.isValid())
        return 2;
    const QByteArray root = home.path().toUtf8();
    setenv("HOME", root.constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    setenv("XDG_STATE_HOME", (root + "/state").constData(), 1);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QDir().mkpath(home.path() + "/config");
    QDir().mkpath(home.path() + "/data");

    g_previousHandler = qInstallMessageHandler(QuietMessages);
    QApplication app(argc, argv);
    qvtest::SetTestHome(home.path());
    // The start-up prompts (news, review, update check) and the close's
    // social window are modal and keep dates of their own; the tests of the
    // online services turn them on where they test them.
    SetStartupPromptsEnabled(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
