#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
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

enum class TStandIn { Fifo, ZeroLink, Oversized };

const char* StandInName(TStandIn kind)
{
    switch (kind) {
    case TStandIn::Fifo: return " as FIFO";
    case TStandIn::ZeroLink: return " as /dev/zero link";
    case TStandIn::Oversized: return " of 5 MB";
    }
    return "";
}

void PutStandIn(const QString& path, TStandIn kind)
{
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (kind == TStandIn::Fifo) {
        ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    } else if (kind == TStandIn::ZeroLink) {
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
    } else {
        // Lines that would read as settings, then a sparse tail past 4 MB.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Base]\r\nSaveMode=3\r\n0\r\n1\r\nFree\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n2020\r\n");
        ASSERT_TRUE(f.resize(qint64(5) * 1024 * 1024));
    }
}

// What stands under a name: its type and size, links not followed.
QString Shape(const QString& path)
{
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("nothing");
    return QStringLiteral("type %1 size %2").arg(st.st_mode & S_IFMT, 0, 8).arg(qint64(st.st_size));
}

}  // namespace

// A FIFO, a link to /dev/zero or a file of more than 4 MB in place of a
// settings file: the program starts, works and closes (a hang would stop the
// test here). The store and Confyg.ini read as missing and are written anew
// as plain files that only their user can read; Fotos.lst reads as missing,
// with the message that case has, and is left as it was, so the next start
// says so again.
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
        for (TStandIn kind : {TStandIn::Fifo, TStandIn::ZeroLink, TStandIn::Oversized}) {
            SCOPED_TRACE(std::string(c.name) + StandInName(kind));
            qvtest::PrepareProgramRun();
            const QString path = c.path();
            PutStandIn(path, kind);
            const QString before = Shape(path);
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
            if (c.missingMessage) {
                EXPECT_EQ(Shape(path), before);
            } else {
                EXPECT_TRUE(dialogs.Seen().empty());
                EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());  // written anew
                EXPECT_LT(QFileInfo(path).size(), 4 * 1024 * 1024);
                struct stat st {};
                ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
                if (kind != TStandIn::Oversized) {
                    EXPECT_EQ(st.st_mode & 0777, 0600u);
                }
            }
            QFile::remove(path);
        }
}

// A binary Fotos.lst is damaged, with NUL bytes or without (random bytes
// with every NUL, CR and LF replaced, which would read as one long line): it
// is set aside as it was, the program's copy serves, and the file written at
// close is that list, not the binary decoded as lines. Settings files others
// could read or write are written back for their user only.
TEST(HostileSettings, BinaryFotosListIsSetAsideAndSettingsBecomePrivate)
{
    QByteArray withNul(300000, '\0');
    for (int i = 0; i < withNul.size(); ++i)
        withNul[i] = char((unsigned(i) * 7919u + unsigned(i >> 5)) & 0xFFu);
    QByteArray oneLine = withNul;
    for (char& c : oneLine)
        if (c == '\0' || c == '\r' || c == '\n')
            c = 'A';
    for (const QByteArray& binary : {withNul, oneLine}) {
        SCOPED_TRACE(binary.contains('\0') ? "with NUL bytes" : "without NUL, CR or LF");
        qvtest::PrepareProgramRun();
        const QString fotos = GetUserDataPath(QStringLiteral("Fotos.lst"));
        const QString confyg = GetUserDataPath(QStringLiteral("Confyg.ini"));
        QFile::remove(fotos + QStringLiteral(".damaged"));
        QDir().mkpath(QFileInfo(fotos).absolutePath());
        {
            QFile f(fotos);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(binary), binary.size());
        }
        {
            QFile f(confyg);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("[Base]\r\nSaveMode=1\r\n");
        }
        ASSERT_EQ(chmod(QFile::encodeName(confyg).constData(), 0666), 0);
        ASSERT_EQ(chmod(QFile::encodeName(fotos).constData(), 0666), 0);
        qvtest::ScriptedDialogs dialogs;
        {
            TMainForm form;
            form.show();
            ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
            EXPECT_GT(form.NSN.size(), 10);
            EXPECT_TRUE(form.close());
        }
        EXPECT_TRUE(dialogs.Seen().empty());
        QFile aside(fotos + QStringLiteral(".damaged"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), binary);
        QFile written(fotos);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray list = written.readAll();
        EXPECT_LT(list.size(), 64 * 1024);
        EXPECT_FALSE(list.contains('\0'));
        for (const QString& path : {fotos, confyg}) {
            SCOPED_TRACE(path.toStdString());
            struct stat st {};
            ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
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

// A FIFO named like a picture on the command line is not one, said once
// start-up is over; a folder, even one named like a picture, and a missing
// file start silently with the start panel.
TEST(HostileSettings, CommandLineNamesThatAreNotFiles)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("photo.jpg");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        QString name;
        bool message;
    } cases[] = {{dir.path(), false}, {dir.filePath("album.jpg"), false}, {fifo, true},
                 {dir.filePath("missing.jpg"), false}};
    ASSERT_TRUE(QDir(dir.path()).mkdir("album.jpg"));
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
            // The file named at start is opened, and its message answered,
            // before start-up ends.
            EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.Pending() == 0; }, 5000));
            EXPECT_FALSE(form.HasPicture());
            EXPECT_TRUE(form.ActionPanel->isVisible());
            EXPECT_TRUE(form.close());
        }
        EXPECT_EQ(dialogs.Pending(), 0u);
        if (c.message)
            EXPECT_EQ(dialogs.LastText(), QStringLiteral("Выбранный файл не является изображением."));
        else
            EXPECT_TRUE(dialogs.Seen().empty());
    }
}
