/*
 * Checks how toning presets live in memory, travel to and from a library file, and get their
 * names. Files are built in temporary folders, either from hand-written XML wrapped in the project
 * container or by SavePresetLibraryFile, then loaded into a TPresetManager and compared record by
 * record. The loader's result code tells a normal load from a missing, replaced or unreadable
 * file. The name tests depend on rules registered globally for each owner form, which the fixture
 * installs before each test and clears afterwards.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include "corrections/common/ToningPresetNameDlg.h"
#include "corrections/toning/ToningPresets.h"
#include "shell/lang/QovLocalization.h"
#include "shell/project/ProjectFile.h"
#include "shell/userdata/UserDataPath.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

using namespace DlgToning;

namespace {

// The loader expects a project container, not bare XML, so the text goes through
// BuildProjectContainer first. The file closes when the function returns, which puts the bytes on
// disk before the caller loads the path. The folder must outlive the returned path.
QString WriteContainer(const QTemporaryDir& dir, const QString& name, const QString& xml)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(BuildProjectContainer(xml));
    return path;
}

TEST(ToningPresets, ManagerIdsAndNames)
{
    TPresetManager m;
    EXPECT_EQ(m.Max_Number_Preset, -1);
    EXPECT_EQ(m.GetItem(0), nullptr);
    m.Max_Number_Preset = 12;
    for (int id = 1; id <= 5; ++id)
        m.AddPreset(TPresetRecord(id, QStringLiteral("P%1").arg(id), 0, 5, 0, 0, false, 0, false));
    // Stored 12 with IDs 1..5: the next new preset gets 12, the one after 13.
    const int first = m.GetNewMaxIDNumber();
    // The numbers fit the larger of the stored maximum and the highest id plus one: 12 against 6
    // here, and 12 against 13 once id 12 is in the list.
    EXPECT_EQ(first, 12);
    EXPECT_EQ(m.GetNewMaxIDNumber(), 12);  // not advanced by the call
    m.AddPreset(TPresetRecord(first, QStringLiteral("Ёлка"), 0, 5, 0, 0, false, 0, false));
    EXPECT_EQ(m.GetNewMaxIDNumber(), 13);
    EXPECT_TRUE(m.HasName(QStringLiteral("p3")));
    EXPECT_TRUE(m.HasName(QStringLiteral("ёЛКА")));  // Unicode lower case
    // Names are compared whole, so P33 is free although P3 exists.
    EXPECT_FALSE(m.HasName(QStringLiteral("P33")));
    EXPECT_EQ(m.IndexOfId(12), 5);
    // DelPreset takes a position, not an id: 0 removes the preset with id 1 and leaves id 2 in
    // front. A position past the end is ignored, so six presets become five.
    m.DelPreset(0);
    m.DelPreset(99);
    EXPECT_EQ(m.length(), 5);
    EXPECT_EQ(m.GetItem(0)->ID_Preset, 2);
}

TEST(ToningPresets, ReadingRules)
{
    QTemporaryDir dir;
    // The element wrapped in another root, names in another case, one twice,
    // a preset without ID and values that are no numbers.
    const QString wrapped = WriteContainer(dir, QStringLiteral("a.xml"),
        QStringLiteral("<?xml version=\"1.0\"?><Other><PresetToningProject><countpresets>2</countpresets>"
                       "<MaxNumberPreset>9</MaxNumberPreset><ID_Preset0>-1</ID_Preset0><NamePreset0>Без</NamePreset0>"
                       "<NAMEPRESET1>Первый</NAMEPRESET1><NamePreset1>Второй</NamePreset1><Colorize1>abc</Colorize1>"
                       "<ContrastAuto1>-1</ContrastAuto1><DefualtPreset0>-1</DefualtPreset0></PresetToningProject></Other>"));
    TPresetManager m;
    QString error;
    ASSERT_EQ(LoadPresetLibraryFile(wrapped, {}, m, &error), TPresetLoadResult::Loaded) << error.toStdString();
    ASSERT_EQ(m.length(), 2);
    EXPECT_EQ(m.Max_Number_Preset, 9);
    // Fields absent from the file get the loader's own defaults: colour 33023, strength 7 and
    // blend code 14. Booleans are stored as -1 for true.
    EXPECT_EQ(m.List[0], TPresetRecord(-1, QStringLiteral("Без"), 33023, 7, 14, 0, false, 0, true));
    // The missing id falls back to the position, 1. Of the two name elements that differ only in
    // case the first wins, and the colour "abc" gives the default 33023.
    EXPECT_EQ(m.List[1], TPresetRecord(1, QStringLiteral("Первый"), 33023, 7, 14, 0, true, 0, false));

    const QString direct = WriteContainer(dir, QStringLiteral("b.xml"),
        QStringLiteral("<?xml version=\"1.0\"?><PresetToningProject><CountPresets>1</CountPresets>"
                       "<Opaque0>12</Opaque0></PresetToningProject>"));
    // The same manager is loaded again on purpose: the two earlier presets and the maximum of 9
    // must be gone, so loading replaces the contents instead of adding to them.
    ASSERT_EQ(LoadPresetLibraryFile(direct, {}, m, &error), TPresetLoadResult::Loaded);
    ASSERT_EQ(m.length(), 1);
    EXPECT_EQ(m.List[0].ID_Preset, 0);
    EXPECT_EQ(m.List[0].Opaque, 12);
    EXPECT_EQ(m.Max_Number_Preset, -1);
}

TEST(ToningPresets, WriteAndReadBack)
{
    QTemporaryDir dir;
    TPresetManager m;
    m.Max_Number_Preset = 4;
    // Strength 9 is given to the first preset so that the 0 read back later can only come from the
    // writing rule.
    m.AddPreset(TPresetRecord(-1, QStringLiteral("Без тонирования"), 33023, 9, 14, 0, false, 0, true));
    // The angle brackets in the name check that text is escaped on writing; unescaped they would
    // break the XML.
    m.AddPreset(TPresetRecord(3, QStringLiteral("Сепия <мягкая>"), 3373740, 18, 36, -20, true, -60, false));
    const QString path = dir.filePath(QStringLiteral("lib.xml"));
    QString error;
    ASSERT_TRUE(SavePresetLibraryFile(path, m, &error)) << error.toStdString();
    TPresetManager back;
    ASSERT_EQ(LoadPresetLibraryFile(path, {}, back, &error), TPresetLoadResult::Loaded);
    EXPECT_EQ(back.Max_Number_Preset, 4);
    ASSERT_EQ(back.length(), 2);
    EXPECT_EQ(back.List[0].Opaque, 0);  // the first preset's strength is always written as 0
    EXPECT_EQ(back.List[1], m.List[1]);
    // Booleans as "-1" and "0".
    TProjectFile f;
    f.SetFileName(path);
    f.OpenFile(true);
    // The fallback passed here is empty, so the text must really come from the file. The suffix 1
    // is the preset's position in the list, not its id, which is 3.
    EXPECT_EQ(f.ReadString(nullptr, QStringLiteral("ContrastAuto1"), {}), QStringLiteral("-1"));
    EXPECT_EQ(f.ReadString(nullptr, QStringLiteral("DefualtPreset1"), {}), QStringLiteral("0"));
}

TEST(ToningPresets, DamagedMissingAndUnwritableFiles)
{
    QTemporaryDir dir;
    TPresetManager stock;
    // One preset is enough to tell the stock library from an empty one in the length checks that
    // follow.
    stock.AddPreset(TPresetRecord(-1, QStringLiteral("Без"), 0, 0, 0, 0, false, 0, true));
    const QString stockPath = dir.filePath(QStringLiteral("stock.xml"));
    ASSERT_TRUE(SavePresetLibraryFile(stockPath, stock, nullptr));

    TPresetManager m;
    QString error;
    // A missing file is no error and does not bring in the stock presets: the result is Created
    // with an empty list, even though a stock path was given.
    EXPECT_EQ(LoadPresetLibraryFile(dir.filePath(QStringLiteral("none.xml")), stockPath, m, &error),
              TPresetLoadResult::Created);
    EXPECT_EQ(m.length(), 0);

    const QString damaged = dir.filePath(QStringLiteral("user.xml"));
    {
        // The inner scope closes the file, so the damaged bytes are written out before the loader
        // opens it.
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a container at all");
    }
    EXPECT_EQ(LoadPresetLibraryFile(damaged, stockPath, m, &error), TPresetLoadResult::Replaced);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(m.length(), 1);  // the stock library in its place
    EXPECT_TRUE(QFile::exists(damaged + QStringLiteral(".damaged")));  // the user's file set aside
    // The stock presets are loaded into memory only; nothing is written under the user's file name
    // at this point.
    EXPECT_FALSE(QFile::exists(damaged));

    // A folder where the file should be cannot be read nor set aside.
    const QString folder = dir.filePath(QStringLiteral("folder.xml"));
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_EQ(LoadPresetLibraryFile(folder, stockPath, m, &error), TPresetLoadResult::Failed);

    // A failed write leaves the old file as it was.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    if (!QFileInfo(dir.path()).isWritable()) {  // permissions bind this user
        EXPECT_FALSE(SavePresetLibraryFile(stockPath, TPresetManager{}, &error));
    }
    // Write permission has to return before the test ends, or the temporary folder could not
    // remove its contents.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // One preset must still be there: the attempted save passed an empty manager, so an
    // overwritten file would load with none.
    ASSERT_EQ(LoadPresetLibraryFile(stockPath, {}, m, &error), TPresetLoadResult::Loaded);
    EXPECT_EQ(m.length(), 1);
}

TEST(ToningPresets, ProposedNames)
{
    QStringList taken = {QStringLiteral("новый ПРЕСЕТ"), QStringLiteral("Новый пресет_2")};
    // Returns true for a free name. It holds the list by reference, so clearing the list later
    // changes its answers without a new lambda.
    auto unique = [&](const QString& n) {
        for (const QString& t : taken)
            if (t.toLower() == n.toLower())
                return false;
        return true;
    };
    // Numbering begins at _2: the plain name is taken in another case and _2 is taken as well, so
    // _3 is the first free one.
    EXPECT_EQ(ProposePresetName(QStringLiteral("Новый пресет"), unique), QStringLiteral("Новый пресет_3"));
    taken.clear();
    EXPECT_EQ(ProposePresetName(QStringLiteral("Новый пресет"), unique), QStringLiteral("Новый пресет"));
}

// Supplies the taken-name rules that the dialog consults. The two differ on purpose: the toning
// rule ignores case and the RAW rule compares exactly, which shows that case is left to each rule.
class PresetNameDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPresetNameTakenRule(TDlgOwnerForm::dlgofToning, [](const QString& n) {
            return n.toLower() == QStringLiteral("сепия");
        });
        SetPresetNameTakenRule(TDlgOwnerForm::dlgofRAW, [](const QString& n) { return n == QStringLiteral("Raw1"); });
    }
    void TearDown() override
    {
        // The rules are global, so an empty function is put back to keep them from deciding names
        // in other tests.
        SetPresetNameTakenRule(TDlgOwnerForm::dlgofToning, {});
        SetPresetNameTakenRule(TDlgOwnerForm::dlgofRAW, {});
    }
};

TEST_F(PresetNameDlgTest, NameChecksByOwner)
{
    TToningPresetNameDlg dlg;
    // A name needs 1 to 100 characters, counted as QChar: 100 Cyrillic letters pass although they
    // take 200 bytes in UTF-8. Both slashes and control characters are refused for toning, while
    // dots inside a name are allowed. The first two RAW names are refused although the registered
    // rule does not list them.
    const struct { TDlgOwnerForm owner; QString name; bool ok; } cases[] = {
        {TDlgOwnerForm::dlgofToning, QString(), false},
        {TDlgOwnerForm::dlgofToning, QString(100, QChar(u'я')), true},
        {TDlgOwnerForm::dlgofToning, QString(101, QChar(u'я')), false},
        {TDlgOwnerForm::dlgofToning, QStringLiteral("СЕПИЯ"), false},
        {TDlgOwnerForm::dlgofToning, QStringLiteral("Сепия 2"), true},
        {TDlgOwnerForm::dlgofToning, QStringLiteral("a/b"), false},
        {TDlgOwnerForm::dlgofToning, QStringLiteral("..\\x"), false},
        {TDlgOwnerForm::dlgofToning, QStringLiteral("tab\there"), false},
        {TDlgOwnerForm::dlgofToning, QStringLiteral("v1.2 тёплый"), true},
        {TDlgOwnerForm::dlgofRAW, QStringLiteral("по умолчанию"), false},
        {TDlgOwnerForm::dlgofRAW, QStringLiteral("Ручная настройка"), false},
        {TDlgOwnerForm::dlgofRAW, QStringLiteral("raw1"), true},  // the RAW library's own rule decides case
        {TDlgOwnerForm::dlgofRAW, QStringLiteral("Raw1"), false},
        {TDlgOwnerForm::dlgofTxtStyleDebug, QStringLiteral("Заголовок"), true},
    };
    for (const auto& c : cases) {
        dlg.OwnerForm = c.owner;
        EXPECT_EQ(dlg.IsValidPresetName(c.name, false), c.ok) << c.name.toStdString();
    }
    // A text style whose file exists is taken.
    QFile style(GetUserDataPath(QStringLiteral("\\TextStyles\\Заголовок.xml")));
    ASSERT_TRUE(style.open(QIODevice::WriteOnly));
    style.close();
    dlg.OwnerForm = TDlgOwnerForm::dlgofTxtStyleDebug;
    EXPECT_FALSE(dlg.IsValidPresetName(QStringLiteral("Заголовок"), false));
    dlg.OwnerForm = TDlgOwnerForm::dlgofToning;
    EXPECT_EQ(dlg.ProposeName(QStringLiteral("Сепия")), QStringLiteral("Сепия_2"));
}

TEST_F(PresetNameDlgTest, BadNameKeepsDialogOpenWithMessage)
{
    qvtest::ScriptedDialogs dialogs;
    TToningPresetNameDlg dlg;
    dlg.OwnerForm = TDlgOwnerForm::dlgofToning;
    dlg.show();
    const struct { QString name; QString message; } bad[] = {
        {QString(), MSG_TONING_NAME_PRESET_LENGTH},
        {QStringLiteral("сЕпия"), MSG_TONING_NAME_PRESET_EXISTS},
        {QStringLiteral("../etc"), kMsgPresetNameUnsafe},
    };
    for (const auto& b : bad) {
        // The answer is queued before the click, because the message box is modal and would
        // otherwise hold the test inside Click.
        dialogs.Message(mrOk);
        dlg.EditPresetName->setText(b.name);
        qvtest::Click(dlg.BitBtnSave);
        EXPECT_TRUE(dlg.isVisible()) << b.name.toStdString();
        EXPECT_EQ(dialogs.LastText(), b.message);
        EXPECT_EQ(dialogs.Seen().back().caption, CAPTION_ATTENTION);
    }
    // No answer is queued for this save, as a good name brings no message. The typed text must
    // also replace "../etc", since leftovers of it would be refused.
    qvtest::TypeKeys(dlg.EditPresetName, QStringLiteral("Мой тон"));
    qvtest::Click(dlg.BitBtnSave);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), int(mrOk));
}

}  // namespace
