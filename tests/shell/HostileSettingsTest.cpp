#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "platform/dialogs/Dialogs.h"
#include "platform/win/TIniFile.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"

namespace {

enum class TStandIn { Fifo, ZeroLink };

void PutStandIn(const QString& path, TStandIn kind)
{
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (kind == TStandIn::Fifo)
        ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
}

}  // namespace

// A FIFO or a link to /dev/zero in place of a settings file: the program
// starts, works and closes (a hang would stop the test here). The store and
// Confyg.ini read as missing and are written anew as plain files; Fotos.lst
// reads as missing, with the message that case has.
TEST(HostileSettings, FifoOrEndlessDeviceInPlaceOfEachSettingsFile)
{
    struct Case {
        const char* name;
        QString (*path)();
        bool missingMessage;
    } cases[] = {
        {"registry store", [] { return TRegistry::StoreFileName(); }, false},
        {"Confyg.ini", [] { return GetUserDataPath(QStringLiteral("Confyg.ini")); }, false},
        {"Fotos.lst", [] { return GetUserDataPath(QStringLiteral("Fotos.lst")); }, true},
    };
    for (const Case& c : cases)
        for (TStandIn kind : {TStandIn::Fifo, TStandIn::ZeroLink}) {
            SCOPED_TRACE(std::string(c.name) + (kind == TStandIn::Fifo ? " as FIFO" : " as /dev/zero link"));
            qvtest::PrepareProgramRun();
            const QString path = c.path();
            PutStandIn(path, kind);
            qvtest::ScriptedDialogs dialogs;
            if (c.missingMessage)
                dialogs.Message(IDOK);
            {
                TMainForm form;
                form.show();
                ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
                form.SavaModa = QStringLiteral("2");
                EXPECT_TRUE(form.close());
            }
            EXPECT_EQ(dialogs.Pending(), 0u);
            if (!c.missingMessage) {
                EXPECT_TRUE(dialogs.Seen().empty());
                EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());  // written anew
            }
            QFile::remove(path);
        }
}

// A settings store that cannot be written at close (here its path is a
// folder) is said in one plain message; the close still happens.
TEST(HostileSettings, UnwritableStoreAtCloseGivesOnePlainMessage)
{
    qvtest::PrepareProgramRun();
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    {
        TMainForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
        QFile::remove(TRegistry::StoreFileName());
        ASSERT_TRUE(QDir().mkpath(TRegistry::StoreFileName()));
        EXPECT_TRUE(form.close());
    }
    QDir(TRegistry::StoreFileName()).removeRecursively();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.LastText(), QStringLiteral("Не удалось сохранить настройки программы."));
}

// A folder or a FIFO named on the command line is not a picture, said once
// start-up is over; a missing file starts silently with the start panel.
TEST(HostileSettings, CommandLineNamesThatAreNotFiles)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("photo.jpg");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        QString name;
        bool message;
    } cases[] = {{dir.path(), true}, {fifo, true}, {dir.filePath("missing.jpg"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        qvtest::PrepareProgramRun();
        qvtest::ScriptedDialogs dialogs;
        if (c.message)
            dialogs.Message(IDOK);
        {
            TMainForm form(c.name);
            form.show();
            ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
            QTest::qWait(50);
            EXPECT_FALSE(form.HasPicture());
            EXPECT_TRUE(form.close());
        }
        EXPECT_EQ(dialogs.Pending(), 0u);
        if (c.message)
            EXPECT_EQ(dialogs.LastText(), QStringLiteral("Выбранный файл не является изображением."));
        else
            EXPECT_TRUE(dialogs.Seen().empty());
    }
}
