#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "platform/text/Encoding.h"
#include "platform/win/TIniFile.h"

namespace {

QString WriteBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

}  // namespace

TEST(IniFile, WindowsRules)
{
    TIniFile ini;
    ini.LoadFromText(QStringLiteral(
        "orphan=1\r\n"
        "; a comment\r\n"
        "[Base]\r\n"
        "  SaveMode = 2  \r\n"
        "savemode=9\r\n"
        "Empty=\r\n"
        "Hex=$1F\r\n"
        "Num=abc\r\n"
        "Dec=2,5\r\n"
        "[base]\r\n"
        "Later=x=y\r\n"));
    EXPECT_EQ(ini.ReadSections(), QStringList{"Base"});
    EXPECT_EQ(ini.ReadInteger("BASE", "SAVEMODE", 1), 2);  // first duplicate wins, any case
    EXPECT_EQ(ini.ReadString("Base", "Empty", "def"), QString());
    EXPECT_EQ(ini.ReadString("Base", "Missing", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("Base", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Base", "Num", 7), 7);
    EXPECT_TRUE(ini.ReadBool("Base", "SaveMode", false));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Base", "Dec", 0), 2.5);
    EXPECT_EQ(ini.ReadString("Base", "Later", ""), "x=y");  // re-opened section merges
    EXPECT_FALSE(ini.ValueExists("Base", "orphan"));
}

TEST(IniFile, WritesKeepFileOrderAndRoundTrip)
{
    QTemporaryDir dir;
    const QString path = WriteBytes(dir, "a.ini", "[Form]\r\nInterpolate=0\r\n[Base]\r\nSaveMode=1\r\n");
    TIniFile ini(path);
    ini.WriteInteger("Base", "SaveMode", 0);
    ini.WriteInteger("Form", "Cool", 2);
    ini.WriteString("New", "Text", "line1\nline2");
    ASSERT_TRUE(ini.UpdateFile());

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(),
              QByteArray("[Form]\r\nInterpolate=0\r\nCool=2\r\n\r\n[Base]\r\nSaveMode=0\r\n\r\n[New]\r\nText=line1 line2\r\n"));
}

TEST(IniFile, EncodingsByByteOrderMarkAndContent)
{
    QTemporaryDir dir;
    const QString text = QStringLiteral("[S]\r\nK=Яркость\r\n");
    struct Case {
        const char* name;
        QByteArray bytes;
        TTextEncoding expected;
    } cases[] = {
        {"utf8bom", EncodeText(text, TTextEncoding::Utf8Bom), TTextEncoding::Utf8Bom},
        {"utf8", EncodeText(text, TTextEncoding::Utf8), TTextEncoding::Utf8},
        {"utf16le", EncodeText(text, TTextEncoding::Utf16LE), TTextEncoding::Utf16LE},
        {"utf16be", EncodeText(text, TTextEncoding::Utf16BE), TTextEncoding::Utf16BE},
        {"cp1251", EncodeText(text, TTextEncoding::Cp1251), TTextEncoding::Cp1251},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIniFile ini(WriteBytes(dir, c.name, c.bytes));
        EXPECT_EQ(ini.ReadString("s", "k", ""), QStringLiteral("Яркость"));
        EXPECT_EQ(ini.Encoding(), c.expected);
    }
    EXPECT_EQ(EncodeCp1251(QStringLiteral("Ёж")), QByteArray("\xA8\xE6"));
}

TEST(IniFile, MissingOrBinaryFilesGiveDefaults)
{
    TIniFile missing(QStringLiteral("/nonexistent/x.ini"));
    EXPECT_EQ(missing.ReadInteger("Base", "SaveMode", 1), 1);

    QTemporaryDir dir;
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 7919) & 0xFF));
    TIniFile garbage(WriteBytes(dir, "junk.ini", junk));
    EXPECT_EQ(garbage.ReadInteger("Base", "SaveMode", 1), 1);
}

// Lookups go through hashes beside the ordered lists: removing a section or
// a key in the middle must leave every later name found, in order.
TEST(IniFile, RemovalsKeepLaterNamesFound)
{
    TIniFile ini;
    ini.LoadFromText(QStringLiteral("[A]\nk1=1\nk2=2\nk3=3\n[B]\nx=1\n[C]\ny=2\n"));
    ini.DeleteKey("a", "K1");
    EXPECT_EQ(ini.ReadSection("A"), (QStringList{"k2", "k3"}));
    EXPECT_EQ(ini.ReadInteger("A", "k3", 0), 3);
    ini.WriteInteger("A", "K2", 20);  // replaces, keeps the place
    ini.WriteInteger("A", "k4", 4);
    EXPECT_EQ(ini.ReadSection("A"), (QStringList{"k2", "k3", "k4"}));
    EXPECT_EQ(ini.ReadInteger("A", "k2", 0), 20);
    ini.EraseSection("b");
    EXPECT_EQ(ini.ReadSections(), (QStringList{"A", "C"}));
    EXPECT_EQ(ini.ReadInteger("c", "Y", 0), 2);
    EXPECT_FALSE(ini.SectionExists("B"));
    ini.WriteInteger("B", "z", 5);
    EXPECT_EQ(ini.ReadSections(), (QStringList{"A", "C", "B"}));
    EXPECT_EQ(ini.ReadInteger("C", "y", 0), 2);
}

// A FIFO in place of the file (no writer) reads as a missing file, at once.
TEST(IniFile, FifoInPlaceOfTheFileIsMissing)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("Confyg.ini");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TIniFile ini;
    EXPECT_FALSE(ini.LoadFromFile(fifo));
    EXPECT_EQ(ini.ReadInteger("Base", "SaveMode", 1), 1);
}
