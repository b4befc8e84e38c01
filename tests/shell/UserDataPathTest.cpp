#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

#include "shell/Globals.h"
#include "shell/userdata/UserDataPath.h"

namespace {

void WriteText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QByteArray ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A fresh application-data folder and a tiny program folder for each test.
class UserDataPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldData = qgetenv("XDG_DATA_HOME");
        m_oldProgramDir = ProgramDir;
        setenv("XDG_DATA_HOME", m_data.path().toUtf8().constData(), 1);
        ProgramDir = m_program.path() + QLatin1Char('/');
        WriteText(ProgramDir + "Confyg.ini", "[Base]\r\nSaveMode=1\r\n");
        WriteText(ProgramDir + "Data/Cards/Nature/01.jpg", "nature");
        WriteText(ProgramDir + "Presets/raw.xml", "raw");
        appData = m_data.path() + QLatin1Char('/');
        userDir = appData + "Qov Software/Quarvelink";
    }
    void TearDown() override
    {
        setenv("XDG_DATA_HOME", m_oldData.constData(), 1);
        ProgramDir = m_oldProgramDir;
    }

    QString appData;
    QString userDir;

private:
    QTemporaryDir m_data;
    QTemporaryDir m_program;
    QByteArray m_oldData;
    QString m_oldProgramDir;
};

TEST_F(UserDataPathTest, AppDataFolderIsXdgDataHomeWithTrailingSlash)
{
    EXPECT_EQ(GetAppDataFolder(), appData);
}

TEST_F(UserDataPathTest, MapsNamesIntoTheUserFolder)
{
    struct Case {
        bool absolute;        // subPath follows the user folder's full path
        QString subPath;
        QString expected;     // relative to the user folder
        QString folder;       // must exist afterwards (relative), or empty
        QByteArray copied;    // content expected at the result, or empty
    };
    const Case cases[] = {
        {false, "Confyg.ini", "/Confyg.ini", "", "[Base]\r\nSaveMode=1\r\n"},
        {false, "Decor\\", "/Decor/", "/Decor", ""},
        {false, "\\Data\\Cards\\Nature\\01.jpg", "/Data/Cards/Nature/01.jpg", "/Data/Cards/Nature", "nature"},
        {false, "LogsQRVLINK\\", "/LogsQRVLINK/", "/LogsQRVLINK", ""},
        {false, "", "", "", ""},
        {true, "\\Presets/raw.xml", "/Presets/raw.xml", "/Presets", "raw"},
        // Edge cases: a relative name starting with the maker's name stays
        // relative; an absolute path inside the folder maps to itself;
        // doubled separators collapse.
        {false, "Qov Software\\x.txt", "/Qov Software/x.txt", "/Qov Software", ""},
        {true, "/Templates/a.txt", "/Templates/a.txt", "/Templates", ""},
        {false, "a/b\\\\c//", "/a/b/c/", "/a/b/c", ""},
    };
    for (const Case& c : cases) {
        const QString subPath = c.absolute ? userDir + c.subPath : c.subPath;
        SCOPED_TRACE(subPath.toStdString());
        const QString result = GetUserDataPath(subPath);
        EXPECT_EQ(result, userDir + c.expected);
        EXPECT_TRUE(QFileInfo(userDir).isDir());
        if (!c.folder.isEmpty()) {
            EXPECT_TRUE(QFileInfo(userDir + c.folder).isDir());
        }
        if (!c.copied.isEmpty()) {
            EXPECT_EQ(ReadText(result), c.copied);
        }
    }
    // Nothing is created for the last component when the program has no such file.
    EXPECT_FALSE(QFileInfo::exists(userDir + "/Qov Software/x.txt"));
    EXPECT_FALSE(QFileInfo::exists(userDir + "/Templates/a.txt"));
}

TEST_F(UserDataPathTest, FirstUseCopyNeverReplacesTheUsersFile)
{
    WriteText(userDir + "/Confyg.ini", "mine");
    EXPECT_EQ(ReadText(GetUserDataPath("Confyg.ini")), "mine");
    // Folders of the program are not copied by this road.
    EXPECT_EQ(GetUserDataPath("Data\\Cards"), userDir + "/Data/Cards");
    EXPECT_FALSE(QFileInfo::exists(userDir + "/Data/Cards"));
}

TEST_F(UserDataPathTest, NeverFailsWhenAFolderCannotBeMade)
{
    WriteText(userDir + "/Blocked", "a file where a folder should go");
    EXPECT_EQ(GetUserDataPath("Blocked\\Inner\\x.txt"), userDir + "/Blocked/Inner/x.txt");
    EXPECT_TRUE(QFileInfo(userDir + "/Blocked").isFile());
}

}  // namespace
