// Every test program starts here: the tests run against temporary HOME and XDG
// folders (never the real user's files) with an offscreen QApplication.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

#include "support/TestEnv.h"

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

    QApplication app(argc, argv);
    qvtest::SetTestHome(home.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
