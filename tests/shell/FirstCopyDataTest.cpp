#include <QTimer>
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstdlib>

#include "shell/Globals.h"
#include "shell/userdata/FirstCopyData.h"
#include "shell/userdata/TFirstCopyDataForm.h"
#include "shell/userdata/UserDataPath.h"
#include "support/ScriptedDialogs.h"

namespace {

const QString kPopular = QStringLiteral("Популярные");

void WriteText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList FilesUnder(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

// An empty application-data folder and a tiny program folder holding every
// data folder of the table, for each test.
class FirstCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldData = qgetenv("XDG_DATA_HOME");
        m_oldProgramDir = ProgramDir;
        m_oldUserDir = UserDataDir;
        setenv("XDG_DATA_HOME", m_data.path().toUtf8().constData(), 1);
        ProgramDir = m_program.path() + QLatin1Char('/');
        program = m_program.path();
        for (const QString& folder : TFirstCopyData::DataFolders())
            WriteText(program + folder + "item.txt", folder.toUtf8());
        WriteText(program + "/Templates/Year/Hor/01.jpg", "year");
        WriteText(program + "/Actions/VersionInfo.txt", "1700\r\n");
        WriteText(program + "/Actions/" + kPopular + "/Рамка.txt", "ready-made v1700");
        WriteText(program + "/FunctionsList/ListFunction12.txt", "list 12");
        UserDataDir = GetUserDataPath(QString());
        user = UserDataDir;
    }
    void TearDown() override
    {
        setenv("XDG_DATA_HOME", m_oldData.constData(), 1);
        ProgramDir = m_oldProgramDir;
        UserDataDir = m_oldUserDir;
    }

    // One start-up: the decision, and the copies when the form would show.
    bool Start()
    {
        TFirstCopyData data;
        const bool show = data.NoExistSomeDir() || data.ActionsReload();
        if (show) {
            if (data.ActionsReload())
                data.CheckAndCopyActions(TFirstCopyData::ActionsFolder());
            data.CopyAllFolders();
        }
        return show;
    }

    QString program;
    QString user;

private:
    QTemporaryDir m_data;
    QTemporaryDir m_program;
    QByteArray m_oldData;
    QString m_oldProgramDir;
    QString m_oldUserDir;
};

TEST_F(FirstCopyTest, FirstRunCopiesEveryFolderAndSecondRunNothing)
{
    EXPECT_EQ(user, GetAppDataFolder() + "Qov Software/Quarvelink");
    EXPECT_TRUE(Start());
    for (const QString& folder : TFirstCopyData::DataFolders())
        EXPECT_EQ(ReadText(user + folder + "item.txt"), folder.toUtf8()) << folder.toStdString();
    EXPECT_EQ(ReadText(user + "/Templates/Year/Hor/01.jpg"), "year");
    EXPECT_EQ(ReadText(user + "/Actions/" + kPopular + "/Рамка.txt"), "ready-made v1700");
    EXPECT_TRUE(QFileInfo(user + "/Data").isDir());
    EXPECT_TRUE(QFileInfo(user + "/Batch").isDir());
    EXPECT_EQ(FilesUnder(user + "/FunctionsList"), QStringList({"ListFunction12.txt", "item.txt"}));

    // The user's changes survive the next start, which copies nothing.
    WriteText(user + "/Templates/Year/Hor/01.jpg", "changed");
    TFirstCopyData second;
    EXPECT_FALSE(second.NoExistSomeDir());
    EXPECT_FALSE(second.ActionsReload());
    second.CopyAllFolders();
    EXPECT_EQ(ReadText(user + "/Templates/Year/Hor/01.jpg"), "changed");
    EXPECT_EQ(FilesUnder(user + "/Templates"), QStringList({"Year/Hor/01.jpg", "item.txt"}));
}

TEST_F(FirstCopyTest, MissingTemplatesBringTheFormBackMissingActionsEnglishDoesNot)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(QDir(user + "/ActionsEnglish").removeRecursively());
    EXPECT_FALSE(Start());
    EXPECT_FALSE(QFileInfo::exists(user + "/ActionsEnglish"));

    ASSERT_TRUE(QDir(user + "/Templates").removeRecursively());
    EXPECT_TRUE(Start());
    EXPECT_EQ(ReadText(user + "/Templates/Year/Hor/01.jpg"), "year");
    // Shown for another reason, the form also restores the English macros.
    EXPECT_TRUE(QFileInfo::exists(user + "/ActionsEnglish/item.txt"));
}

TEST_F(FirstCopyTest, NewerMacrosRefreshOnlyActionsAndKeepTheUsersMacros)
{
    ASSERT_TRUE(Start());
    const QString actions = user + "/Actions/";
    WriteText(actions + "VersionInfo.txt", "1699\r\n");
    WriteText(actions + kPopular + "/Рамка.txt", "ready-made v1699");
    WriteText(actions + kPopular + "/Мой сценарий.txt", "saved by the user in a ready-made category");
    WriteText(actions + UsersMacrosFolderName() + "/Сепия.txt", "user's own category");
    WriteText(actions + "Старая категория/Старый.txt", "category the program no longer ships");
    WriteText(user + "/Templates/item.txt", "user's template");

    TFirstCopyData data;
    EXPECT_FALSE(data.NoExistSomeDir());
    EXPECT_TRUE(data.ActionsReload());
    EXPECT_TRUE(Start());

    EXPECT_EQ(ReadText(actions + "VersionInfo.txt"), "1700\r\n");
    EXPECT_EQ(ReadText(actions + kPopular + "/Рамка.txt"), "ready-made v1700");
    EXPECT_EQ(ReadText(actions + kPopular + "/Мой сценарий.txt"), "saved by the user in a ready-made category");
    EXPECT_EQ(ReadText(actions + UsersMacrosFolderName() + "/Сепия.txt"), "user's own category");
    EXPECT_EQ(ReadText(actions + "Старая категория/Старый.txt"), "category the program no longer ships");
    EXPECT_EQ(FilesUnder(actions + kPopular), QStringList({"Мой сценарий.txt", "Рамка.txt"}));
    EXPECT_EQ(ReadText(user + "/Templates/item.txt"), "user's template");

    TFirstCopyData after;
    EXPECT_FALSE(after.NoExistSomeDir());
    EXPECT_FALSE(after.ActionsReload());
}

TEST_F(FirstCopyTest, VersionFilesDefaults)
{
    const QString file = program + "/v.txt";
    struct Case {
        const char* content;  // nullptr: no file
        int programVersion;
        int userVersion;
    };
    const Case cases[] = {
        {nullptr, 1700, 0}, {"", 1700, 0}, {"\r\n1800\r\n", 1700, 0},
        {"abc", 1700, 0},   {"1699\r\n", 1699, 1699}, {"\xEF\xBB\xBF" "1701", 1701, 1701},
    };
    for (const Case& c : cases) {
        QFile::remove(file);
        if (c.content)
            WriteText(file, c.content);
        SCOPED_TRACE(c.content ? c.content : "(none)");
        EXPECT_EQ(TFirstCopyData::ProgramVersionOf(file), c.programVersion);
        EXPECT_EQ(TFirstCopyData::UserVersionOf(file), c.userVersion);
    }

    ASSERT_TRUE(Start());
    // An empty user file counts as 0 against an empty program file's 1700.
    WriteText(user + "/Actions/VersionInfo.txt", "");
    WriteText(program + "/Actions/VersionInfo.txt", "");
    TFirstCopyData data;
    data.NoExistSomeDir();
    EXPECT_TRUE(data.ActionsReload());
    // Without a program version file nothing is reloaded.
    QFile::remove(program + "/Actions/VersionInfo.txt");
    data.NoExistSomeDir();
    EXPECT_FALSE(data.ActionsReload());
}

TEST_F(FirstCopyTest, NewerFunctionListIsAddedBesideTheOldOne)
{
    ASSERT_TRUE(Start());
    const QString lists = user + "/FunctionsList";
    ASSERT_TRUE(QDir(lists).removeRecursively());
    WriteText(lists + "/ListFunction11.txt", "list 11");

    TFirstCopyData data;
    EXPECT_TRUE(data.NoExistSomeDir());
    EXPECT_EQ(FilesUnder(lists), QStringList({"ListFunction11.txt", "ListFunction12.txt"}));
    data.CopyAllFolders();
    EXPECT_EQ(FilesUnder(lists), QStringList({"ListFunction11.txt", "ListFunction12.txt"}));
    EXPECT_FALSE(Start());
}

TEST_F(FirstCopyTest, OutdatedFunctionListIsReplacedWhenAnotherFolderWasMissing)
{
    ASSERT_TRUE(Start());
    const QString lists = user + "/FunctionsList";
    ASSERT_TRUE(QDir(lists).removeRecursively());
    WriteText(lists + "/ListFunction11.txt", "list 11");
    ASSERT_TRUE(QDir(user + "/Templates").removeRecursively());

    TFirstCopyData data;
    EXPECT_TRUE(data.NoExistSomeDir());
    EXPECT_EQ(FilesUnder(lists), QStringList({"ListFunction11.txt"}));  // not consulted
    data.CopyAllFolders();
    EXPECT_EQ(FilesUnder(lists), QStringList({"ListFunction12.txt", "item.txt"}));
}

TEST_F(FirstCopyTest, UserFolderWithoutListGetsOnlyTheNewest)
{
    WriteText(program + "/FunctionsList/ListFunction9.txt", "list 9");
    WriteText(program + "/FunctionsList/ListFunctionEnglish30.txt", "not a number");
    ASSERT_TRUE(Start());
    const QString lists = user + "/FunctionsList";
    ASSERT_TRUE(QDir(lists).removeRecursively());

    TFirstCopyData data;
    EXPECT_TRUE(data.NeedUpdateFunctionsList(TFirstCopyData::FunctionsListFolder()));
    EXPECT_EQ(FilesUnder(lists), QStringList({"ListFunction12.txt"}));
    EXPECT_FALSE(data.NeedUpdateFunctionsList(TFirstCopyData::FunctionsListFolder()));

    // A program folder without any numbered list has nothing newer to offer.
    for (const QString& name : QDir(program + "/FunctionsList").entryList({"ListFunction*"}))
        QFile::remove(program + "/FunctionsList/" + name);
    ASSERT_TRUE(QDir(lists).removeRecursively());
    EXPECT_FALSE(data.NeedUpdateFunctionsList(TFirstCopyData::FunctionsListFolder()));
}

TEST_F(FirstCopyTest, CopyDirMergesFoldersAndRenamesCollidingFiles)
{
    const QString from = program + "/from";
    const QString to = program + "/to";
    WriteText(from + "/a.txt", "new a");
    WriteText(from + "/sub/b.txt", "new b");
    WriteText(from + "/sub/c", "new c");
    WriteText(to + "/a.txt", "old a");
    WriteText(to + "/a (2).txt", "old a2");
    WriteText(to + "/sub/b.txt", "old b");
    TFirstCopyData::CopyDir(from, to);
    EXPECT_EQ(FilesUnder(to), QStringList({"a (2).txt", "a (3).txt", "a.txt", "sub/b (2).txt", "sub/b.txt", "sub/c"}));
    EXPECT_EQ(ReadText(to + "/a.txt"), "old a");
    EXPECT_EQ(ReadText(to + "/a (3).txt"), "new a");
    EXPECT_EQ(ReadText(to + "/sub/b (2).txt"), "new b");

    // Deleting a link removes the link, not what it points to.
    ASSERT_TRUE(QFile::link(to, program + "/link"));
    EXPECT_TRUE(TFirstCopyData::DelDir(program + "/link/"));
    EXPECT_TRUE(QFileInfo::exists(to + "/a.txt"));
    EXPECT_TRUE(TFirstCopyData::DelDir(to));
    EXPECT_FALSE(QFileInfo::exists(to));
}

// The disk fills during the first start's copy: the start says once that
// the copy could not be finished, and why; the next start, the disk freed,
// copies what is missing and nothing else (the user's own changes and files
// stay, nothing comes twice), and the one after that has nothing to do.
TEST_F(FirstCopyTest, ACopyCutShortByAFullDiskIsSaidAndFinishedByTheNextStart)
{
    auto freed = qScopeGuard([] { TFirstCopyData::WriteBudgetForTest() = -1; });
    // Room for a few of the small files only.
    TFirstCopyData::WriteBudgetForTest() = 60;
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDOK);
        ASSERT_TRUE(RunFirstCopyData());
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        const QString text = dialogs.LastText();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Не удалось скопировать все файлы программы"))) << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("Причина: На диске недостаточно места."))) << qPrintable(text);
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(user))) << qPrintable(text);
    }
    const QStringList afterFirst = FilesUnder(user);
    ASSERT_FALSE(afterFirst.contains("Templates/Year/Hor/01.jpg"));
    ASSERT_FALSE(afterFirst.filter(QStringLiteral("item.txt")).isEmpty()) << "some files were copied";
    // Nothing half-written is left under a name.
    for (const QString& name : afterFirst)
        EXPECT_FALSE(QFileInfo(name).fileName().startsWith(QStringLiteral(".copying-"))) << name.toStdString();
    // Meanwhile the user changed a copied file and put one of their own in.
    const QString copied = user + QLatin1Char('/') + afterFirst.filter(QStringLiteral("item.txt")).first();
    WriteText(copied, "the user's");
    WriteText(user + "/Masks/mine.png", "mine");

    TFirstCopyData::WriteBudgetForTest() = -1;
    {
        qvtest::ScriptedDialogs none;
        EXPECT_TRUE(RunFirstCopyData());
        EXPECT_TRUE(none.Seen().empty());
    }
    for (const QString& folder : TFirstCopyData::DataFolders()) {
        if (user + folder + "item.txt" != copied)
            EXPECT_EQ(ReadText(user + folder + "item.txt"), folder.toUtf8()) << folder.toStdString();
    }
    EXPECT_EQ(ReadText(user + "/Templates/Year/Hor/01.jpg"), "year");
    EXPECT_EQ(ReadText(copied), "the user's");
    EXPECT_EQ(ReadText(user + "/Masks/mine.png"), "mine");
    EXPECT_EQ(FilesUnder(user + "/Masks"), QStringList({"item.txt", "mine.png"}));
    EXPECT_EQ(FilesUnder(user + "/Templates"), QStringList({"Year/Hor/01.jpg", "item.txt"}));

    qvtest::ScriptedDialogs none;
    EXPECT_FALSE(RunFirstCopyData());
    EXPECT_TRUE(none.Seen().empty());
}

TEST_F(FirstCopyTest, FormShowsCopiesAndClosesItself)
{
    WriteText(user + "/Actions/VersionInfo.txt", "1600");
    WriteText(user + "/Actions/" + kPopular + "/Мой.txt", "mine");
    TFirstCopyDataForm form;
    EXPECT_EQ(form.size(), QSize(524, 228));
    EXPECT_EQ(form.TimerCopyDirs->interval(), 55);
    EXPECT_FALSE(form.TimerCopyDirs->isActive());
    ASSERT_TRUE(form.NoExistSomeDir());
    ASSERT_TRUE(form.ActionsReload());
    form.exec();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.ProgressBarCopyDir->value(), 14);
    EXPECT_EQ(ReadText(user + "/Templates/Year/Hor/01.jpg"), "year");
    EXPECT_EQ(ReadText(user + "/Actions/VersionInfo.txt"), "1700\r\n");
    EXPECT_EQ(ReadText(user + "/Actions/" + kPopular + "/Рамка.txt"), "ready-made v1700");
    EXPECT_EQ(ReadText(user + "/Actions/" + kPopular + "/Мой.txt"), "mine");
    EXPECT_FALSE(form.NoExistSomeDir());
}

}  // namespace
