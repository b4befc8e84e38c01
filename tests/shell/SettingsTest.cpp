/*
 * Checks that settings survive a save and a reload, and that damaged or absent ones fall back to
 * defaults. It covers the registry values, the main window placement, the ini file and the
 * line-based list file. The fixture first points the configuration, data and program folders into
 * a temporary directory, so the tests work on files of their own. Most tests write raw content,
 * load it through the class under test and compare, and the round trips then load once more
 * through a new object or read the bytes from disk.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>

#include "platform/text/Encoding.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/settings/ConfygIni.h"
#include "shell/settings/FotosList.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/settings/WindowPlacement.h"
#include "shell/userdata/FirstCopyData.h"
#include "support/TestEnv.h"

namespace {

// A failed ASSERT returns from this helper only: the test is marked as failed, but its caller goes
// on.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The marker text keeps a file that cannot be opened apart from one that is empty.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Fresh registry store and data folders for each test.
class SettingsTest : public ::testing::Test {
protected:
    // The old values are read before anything is overwritten, as TearDown needs them. ProgramDir
    // ends with a slash because file names are appended to it directly.
    void SetUp() override
    {
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        m_oldData = qgetenv("XDG_DATA_HOME");
        m_oldProgramDir = ProgramDir;
        setenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").toUtf8().constData(), 1);
        setenv("XDG_DATA_HOME", (m_dir.path() + "/data").toUtf8().constData(), 1);
        ProgramDir = m_dir.path() + "/program/";
        QDir().mkpath(ProgramDir);
        dir = m_dir.path();
    }
    void TearDown() override
    {
        // A variable that was unset comes back as set but empty, which the XDG base directory
        // rules treat like unset.
        setenv("XDG_CONFIG_HOME", m_oldConfig.constData(), 1);
        setenv("XDG_DATA_HOME", m_oldData.constData(), 1);
        ProgramDir = m_oldProgramDir;
    }

    // The registry object is destroyed on return, so a test that loads afterwards sees what
    // reached the store and not the state of an open object. If the key does not open, the
    // callback is not run.
    static void WriteStored(const std::function<void(TRegistry&)>& write)
    {
        TRegistry registry;
        ASSERT_TRUE(OpenProgramRegistryKey(&registry));
        write(registry);
    }

    QString dir;

private:
    // GoogleTest builds a new fixture object for each test, so each gets its own directory, which
    // is deleted with its content when the fixture is destroyed after TearDown.
    QTemporaryDir m_dir;
    QByteArray m_oldConfig;
    QByteArray m_oldData;
    QString m_oldProgramDir;
};

const QRect kScreen(0, 0, 1920, 1080);
// All four numbers differ from those of kScreen and of the saved rectangles, so a result shows
// which source it was taken from.
const QRect kDesigned(50, 60, 900, 700);

TEST_F(SettingsTest, ProgramKeyOpensCreatingIt)
{
    EXPECT_FALSE(OpenProgramRegistryKey(nullptr));
    TRegistry registry;
    ASSERT_TRUE(OpenProgramRegistryKey(&registry));
    registry.WriteInteger("Probe", 5);
    TRegistry other;
    // The path is spelled out here and built from the constants below. Changing a constant would
    // move the key away from settings already saved, and this pair of checks would then fail. It
    // also shows that a path works with and without the leading backslash.
    EXPECT_TRUE(other.KeyExists("\\Software\\Qov Software\\Quarvelink"));
    ASSERT_TRUE(other.OpenKey("Software\\" + MakerName + "\\" + ProductName, false));
    EXPECT_EQ(other.ReadInteger("Probe"), 5);
}

TEST_F(SettingsTest, ShellValuesDefaults)
{
    TRegistry registry;
    ASSERT_TRUE(OpenProgramRegistryKey(&registry));
    EXPECT_EQ(ReadMacCategoryIndex(registry), 0);
    WriteMacCategoryIndex(registry, -1);
    // The raw value is read to show that -1 is already turned into 0 on writing, not only when it
    // is read back.
    EXPECT_EQ(registry.ReadInteger(RegValue::MacCategoryMain), 0);
    WriteMacCategoryIndex(registry, 3);
    EXPECT_EQ(ReadMacCategoryIndex(registry), 3);
    // Text where a number belongs reads as the default 0 and raises no error.
    registry.WriteString(RegValue::MacCategoryMain, "junk");
    EXPECT_EQ(ReadMacCategoryIndex(registry), 0);

    EXPECT_EQ(MainFormWindowStateValue(false, false), 0);
    EXPECT_EQ(MainFormWindowStateValue(true, false), 2);
    EXPECT_EQ(MainFormWindowStateValue(false, true), 2);
    EXPECT_EQ(FormPlacementValue::FirstOpen("FormVignette"), "FormVignetteFirstOpen");
    EXPECT_EQ(FormPlacementValue::Left("FormVignette"), "FormVignetteL");
}

TEST_F(SettingsTest, FirstRunOpensMaximizedOverSeventyPercentCentred)
{
    // The key exists but no placement was saved yet.
    WriteStored([](TRegistry& r) { r.WriteInteger(RegValue::MainWindowState, 0); });
    const TMainWindowPlacementDecision first = DecideMainWindowPlacement(LoadMainWindowPlacement(), kDesigned, kScreen);
    EXPECT_TRUE(first.isFirstRun);
    EXPECT_TRUE(first.maximized);
    // 15% of 1920 x 1080 is 288 and 162, and 70% is 1344 and 756. On 1366 x 768 below, the 956.2 x
    // 537.6 is rounded to the nearest pixel, 956 x 538, and the margins 204.9 and 115.2 become 205
    // and 115.
    EXPECT_EQ(first.normalGeometry, QRect(288, 162, 1344, 756));
    EXPECT_EQ(FirstRunPlacement(QRect(0, 0, 1366, 768)).normalGeometry, QRect(205, 115, 956, 538));

    // No program key at all: the window keeps its designed placement.
    QFile::remove(TRegistry::StoreFileName());
    // An absent key gives nullopt, while the key without placement values above gave a result that
    // counts as a first run. The two must stay apart, because only the latter maximizes the
    // window.
    EXPECT_FALSE(LoadMainWindowPlacement().has_value());
    EXPECT_TRUE(DecideMainWindowPlacement(std::nullopt, kDesigned, kScreen).keepDesigned);
}

TEST_F(SettingsTest, SavedPlacementRoundTrips)
{
    struct Case {
        bool minimized, maximized;
        int storedState;
        bool reopensMaximized;
    };
    const Case cases[] = {
        {false, false, 0, false},
        {false, true, 2, true},
        {true, false, 0, false},  // a minimized window reopens normal
    };
    const QRect normal(10, 20, 800, 600);
    // The cases save over one another in the same store, so the third also proves that a stored 2
    // goes back to 0. The rectangle passed in is the normal one even for a maximized window, so
    // that it can be restored to that size later.
    for (const Case& c : cases) {
        SaveMainWindowPlacement(c.minimized, c.maximized, normal);
        const auto stored = LoadMainWindowPlacement();
        ASSERT_TRUE(stored.has_value());
        EXPECT_TRUE(stored->firstOpen);
        EXPECT_EQ(stored->state, c.storedState);
        const auto decision = DecideMainWindowPlacement(stored, kDesigned, kScreen);
        EXPECT_FALSE(decision.isFirstRun);
        EXPECT_EQ(decision.maximized, c.reopensMaximized);
        EXPECT_EQ(decision.normalGeometry, normal);
    }
}

TEST_F(SettingsTest, StoredStateOneMaximizesAndMissingValuesKeepTheDesign)
{
    WriteStored([](TRegistry& r) {
        r.WriteBool(RegValue::MainFormFirstOpen, true);
        r.WriteInteger(RegValue::MainWindowState, 1);
        r.WriteInteger(RegValue::MainWindowX, 5);
        r.WriteString(RegValue::MainWindowCY, "not a number");
    });
    // Each value falls back by itself: x is the stored 5, y and the width are absent and come from
    // kDesigned as 60 and 900, and the unreadable height becomes 700. State 1 maximizes just like
    // the 2 that saving writes.
    const auto decision = DecideMainWindowPlacement(LoadMainWindowPlacement(), kDesigned, kScreen);
    EXPECT_TRUE(decision.maximized);
    EXPECT_EQ(decision.normalGeometry, QRect(5, 60, 900, 700));
}

TEST_F(SettingsTest, PlacementAppliesToAWindow)
{
    QWidget window;
    ApplyMainWindowPlacement(&window, FirstRunPlacement(QRect(0, 0, 1000, 800)));
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    // With the maximized state taken off, the normal geometry underneath must be in place: 15% of
    // 1000 x 800 is 150 and 120, and 70% is 700 x 560.
    window.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(window.pos(), QPoint(150, 120));
    EXPECT_EQ(window.size(), QSize(700, 560));
}

TEST_F(SettingsTest, ConfygDefaultsWhenMissingOrDamaged)
{
    const QString file = dir + "/Confyg.ini";
    struct Case {
        std::optional<QByteArray> content;  // nullopt: no file
        int saveMode;
        bool interpolate;
    };
    // The garbage case passes its length because the literal holds a NUL, at which the conversion
    // from a plain string would stop. In the last case the key name is cut off, so Interpolate
    // gets its default while the complete SaveMode=0 before it still counts.
    const Case cases[] = {
        {std::nullopt, 1, false},
        {QByteArray("\xff\xfe\x00 garbage \x01[[[=\n=\n", 19), 1, false},
        {"[Base]\r\nSaveMode=abc\r\n[Form]\r\nInterpolate=x", 1, false},
        {"[Base]\r\nSaveMode=7\r\n[Form]\r\nInterpolate=1\r\n", 7, true},
        {"[Base]\r\nSaveMode=0\r\n[Form]\r\nInterpo", 0, false},  // truncated
    };
    for (const Case& c : cases) {
        // Removing the file first keeps the content of the previous case from standing in for a
        // missing one.
        QFile::remove(file);
        if (c.content)
            WriteBytes(file, *c.content);
        SCOPED_TRACE(c.content ? c.content->toStdString() : "(none)");
        const TConfygIni ini(file);
        EXPECT_EQ(ini.SaveMode(), c.saveMode);
        EXPECT_EQ(ini.Interpolate(), c.interpolate);
    }
}

TEST_F(SettingsTest, ConfygRoundTripKeepsOtherKeys)
{
    const QString file = dir + "/Confyg.ini";
    WriteBytes(file, "[Base]\r\nSaveMode=1\r\nStyle=2\r\n[Form]\r\nInterpolate=0\r\n[Slide]\r\nTime=2\r\n");
    TConfygIni ini(file);
    ini.SetSaveModeText("2");
    ini.SetInterpolate(true);
    ini.SetCool(3);
    ASSERT_TRUE(ini.Save());
    // A second object reads the file from disk, so the values cannot come from the memory of the
    // first. Style and Time were never set through the class and must survive the rewrite.
    TConfygIni reread(file);
    EXPECT_EQ(reread.SaveMode(), 2);
    EXPECT_TRUE(reread.Interpolate());
    EXPECT_EQ(reread.Ini().ReadInteger("Form", "Cool", 0), 3);
    EXPECT_EQ(reread.Ini().ReadInteger("Base", "Style", 0), 2);
    EXPECT_EQ(reread.Ini().ReadInteger("Slide", "Time", 0), 2);

    // Text that is no number ends up as save mode 1, the same default that a missing file gives.
    reread.SetSaveModeText("not a number");
    ASSERT_TRUE(reread.Save());
    EXPECT_EQ(TConfygIni(file).SaveMode(), 1);
}

TEST_F(SettingsTest, FotosListReadsItsLinesWithDefaults)
{
    const QString file = dir + "/Fotos.lst";
    TFotosList list;
    EXPECT_FALSE(list.Load(file));  // missing: the caller stops the start-up

    struct Case {
        QByteArray content;
        std::optional<int> month;
        int year;
        bool recent;
    };
    const int thisYear = QDate::currentDate().year();
    // Settings are found by position: the ninth line is the month, the tenth the year and the
    // eleventh the recent flag. A line that is there but unreadable and a line that is absent have
    // different defaults: "x" and "abc" give month 0 and year 2019, while missing lines give no
    // month and the current year.
    const Case cases[] = {
        {"0\r\n1\r\nFixed\r\n3\r\n4\r\n5\r\n6\r\n7\r\n5\r\n2021\r\n1\r\n", 5, 2021, true},
        {"0\n1\nFree\n3\n4\n5\n6\n7\nx\nabc\n0\n", 0, 2019, false},
        {"0\n1\n2\n3\n4\n5\n6\n7\n4", 4, thisYear, false},  // line 9 missing
        {"0\n1\n2\n3\n4\n5\n6\n7\n", std::nullopt, thisYear, false},
        {"", std::nullopt, thisYear, false},
    };
    for (const Case& c : cases) {
        WriteBytes(file, c.content);
        SCOPED_TRACE(c.content.toStdString());
        // One list object loads all the cases in turn, so values left over from the case before
        // would show up here.
        ASSERT_TRUE(list.Load(file));
        EXPECT_EQ(list.CalendarMonthIndex(), c.month);
        // The default is this year, which may turn during the run.
        if (c.year == thisYear)
            EXPECT_TRUE(list.CalendarYear() >= thisYear && list.CalendarYear() <= QDate::currentDate().year())
                << list.CalendarYear();
        else
            EXPECT_EQ(list.CalendarYear(), c.year);
        EXPECT_EQ(list.SaveAsToRecent(), c.recent);
    }
    // Bytes that are no text (a NUL among them) are a damaged list.
    WriteBytes(file, QByteArray("\x00\x01\xff\xfe\x80", 5));
    EXPECT_FALSE(list.Load(file));
    EXPECT_TRUE(list.Lines().isEmpty());
}

TEST_F(SettingsTest, FotosListRoundTripKeepsOtherLines)
{
    const QString file = dir + "/Fotos.lst";
    // The sample holds Cyrillic text, a blank line, outer spaces and an extra last line. Loading
    // and saving without a change must give back the same bytes, so nothing may be trimmed,
    // dropped or re-encoded.
    const QByteArray original = EncodeCp1251("Фото\r\n\r\nFixed\r\n  spaced  \r\n4\r\n5\r\n6\r\n7\r\n0\r\n2019\r\n1\r\nlast\r\n");
    WriteBytes(file, original);
    TFotosList list;
    ASSERT_TRUE(list.Load(file));
    ASSERT_TRUE(list.Save(file));
    EXPECT_EQ(ReadBytes(file), original);

    list.SetFreeLayout(true);
    list.SetCalendarMonthIndex(11);
    list.SetCalendarYearText("2025");
    list.SetSaveAsToRecent(false);
    ASSERT_TRUE(list.Save(file));
    EXPECT_EQ(ReadBytes(file),
              EncodeCp1251("Фото\r\n\r\nFree\r\n  spaced  \r\n4\r\n5\r\n6\r\n7\r\n11\r\n2025\r\n0\r\nlast\r\n"));

    // A short list only gets the lines it already has.
    list.SetLines({"a", "b", "c", "d", "e", "f", "g", "h", "i"});
    // With nine lines there is no tenth for the year, so this call changes nothing, while the
    // month replaces "i" at index 8. With the single line further down, neither the layout at
    // index 2 nor the month has a place, and the list stays as it is.
    list.SetCalendarYearText("2030");
    list.SetCalendarMonthIndex(2);
    EXPECT_EQ(list.Lines().size(), 9);
    EXPECT_EQ(list.Lines()[8], "2");
    list.SetLines({"a"});
    list.SetFreeLayout(true);
    list.SetCalendarMonthIndex(2);
    EXPECT_EQ(list.Lines(), QStringList({"a"}));
}

TEST_F(SettingsTest, FactorySettingsFilesAndFoldersShipInTheProgramFolder)
{
    const QString built = qvtest::BuiltProgramDir();
    TFotosList list;
    ASSERT_TRUE(list.Load(built + "Fotos.lst"));
    // Eleven lines are the least that hold the month, the year and the recent flag; a shorter list
    // would fall back to the defaults for absent lines.
    ASSERT_GE(list.Lines().size(), 11);
    EXPECT_EQ(list.Lines()[2], "Fixed");
    EXPECT_EQ(list.CalendarMonthIndex(), 0);
    EXPECT_EQ(list.CalendarYear(), 2019);
    EXPECT_TRUE(list.SaveAsToRecent());

    const TConfygIni ini(built + "Confyg.ini");
    EXPECT_EQ(ini.SaveMode(), 1);
    EXPECT_FALSE(ini.Interpolate());
    EXPECT_EQ(ini.Ini().ReadString("Slide", "Color", ""), "clBlack");

    EXPECT_EQ(TFirstCopyData::ProgramVersionOf(built + "Actions/VersionInfo.txt"), 1700);
    EXPECT_EQ(TFirstCopyData::UserVersionOf(built + "Actions/VersionInfo.txt"), 1700);
    for (const QString& folder : TFirstCopyData::DataFolders())
        EXPECT_TRUE(QFileInfo(built + folder).isDir()) << folder.toStdString();

    // The user's copy comes from the program folder on first use.
    ProgramDir = built;
    // The fixture's configuration and data folders are still empty, so these loads without a path
    // can only get the shipped values by way of the program folder. TearDown puts ProgramDir back.
    EXPECT_EQ(TConfygIni().SaveMode(), 1);
    TFotosList userList;
    EXPECT_TRUE(userList.Load());
    EXPECT_EQ(userList.Lines(), list.Lines());
}

}  // namespace
