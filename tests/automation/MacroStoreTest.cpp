/*
 * Checks how macros and their categories are kept as files: loading, copying, creating, renaming,
 * deleting and the rules for names. The fixture tests build a manager over paths in a temporary
 * folder, call it, then compare the objects in memory with what is on disk. Where a call is
 * expected to show a message, its reply is queued first and the text shown is read back
 * afterwards. The last test needs no files and runs a table of names through the name check.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "automation/MacroNames.h"
#include "automation/MacroOperationTable.h"
#include "automation/MacroTexts.h"
#include "automation/MacrosManager.h"
#include "platform/fs/SafeFile.h"
#include "platform/text/Encoding.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"

namespace {

// Encodes the text to CP1251 before writing. A failed ASSERT leaves only this helper, so the
// calling test goes on and fails later at its own checks.
void WriteMacro(const QString& path, const char* utf8)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(WriteFileAtomic(path, EncodeCp1251(QString::fromUtf8(utf8))));
}

// Keeps the manager's order, so one comparison checks both which categories exist and how they are
// sorted.
QStringList CategoryNames(const TMacrosManager& m)
{
    QStringList names;
    for (const auto& c : m.Categoryes)
        names << c->Name;
    return names;
}

// The two paths are built from dir, so dir has to be declared before them. Nothing is created at
// either path here, and each test gets a fresh fixture.
class MacroStore : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString root = dir.filePath("user/Actions");
    QString shipped = dir.filePath("program/Actions");
};

}  // namespace

// Popular first, the user category last, shipped categories copied only
// when the user has no folder of that name; a damaged file is left out and
// reported while the rest of its category loads.
TEST_F(MacroStore, LoadsCategoriesInOrderAndCopiesShippedOnes)
{
    // The first line of the file is the icon number, read back below as 3; each further line is
    // one operation.
    WriteMacro(shipped + "/Популярные/Светлее.txt", "3\r\nID=6;PARAMS=20/|\\5/|\\;CHECKED=True\r\n");
    WriteMacro(shipped + "/Портреты/Мягкий.txt", "0\r\nID=16;PARAMS=;CHECKED=True\r\n");
    WriteMacro(shipped + "/Пользовательские сценарии/не копировать.txt", "0\r\n");
    WriteMacro(root + "/Портреты/Мой.txt", "0\r\n");  // the user's own category stays as it is
    WriteMacro(root + "/Архив/Хороший.txt", "1\r\nID=9;PARAMS=;CHECKED=True\r\n");
    // The explicit length keeps the leading zero byte; without it the array would be built from an
    // empty C string.
    ASSERT_TRUE(WriteFileAtomic(root + "/Архив/Сломанный.txt", QByteArray("\0\1\2", 3)));

    TMacrosManager m(root, shipped, dir.filePath("user"));
    // The folder for "Портреты" was written before "Архив", yet comes after it, so the order does
    // not follow creation.
    EXPECT_EQ(CategoryNames(m), (QStringList{"Популярные", "Архив", "Портреты", "Пользовательские Сценарии"}));
    EXPECT_TRUE(QFileInfo::exists(root + "/Популярные/Светлее.txt"));
    // Copying is decided by folder, not by file: the user's "Портреты" already exists, so the
    // shipped macro is not merged into it.
    EXPECT_FALSE(QFileInfo::exists(root + "/Портреты/Мягкий.txt"));
    // This name and the next differ only in the case of one letter, so both checks can hold only
    // on a case-sensitive file system.
    EXPECT_FALSE(QFileInfo::exists(root + "/Пользовательские сценарии"));
    EXPECT_TRUE(QFileInfo(root + "/Пользовательские Сценарии").isDir());

    TMacros* bright = m.Category(0)->Macros(0);
    ASSERT_TRUE(bright);
    EXPECT_EQ(bright->Name, "Светлее");
    EXPECT_EQ(bright->IconNumber, 3);
    EXPECT_EQ(m.GetMacrosByID(bright->ID()), bright);
    EXPECT_EQ(m.GetMacrosByFileName(root + "/Популярные/Светлее.txt"), bright);

    ASSERT_EQ(m.Category(1)->MacrosesCount(), 1);
    EXPECT_EQ(m.Category(1)->Macros(0)->Name, "Хороший");
    ASSERT_EQ(m.SkippedFiles().size(), 1);
    EXPECT_TRUE(m.SkippedFiles()[0].contains("Сломанный.txt"));
}

// The shipped ready-made macros load and use operations with full lists.
TEST_F(MacroStore, ShippedMacrosAreValid)
{
    TMacrosManager m(root, qvtest::BuiltProgramDir() + "/Actions");
    TMacrosCategory* popular = m.CategoryByName("Популярные");
    ASSERT_TRUE(popular);
    EXPECT_GE(popular->MacrosesCount(), 5);
    EXPECT_TRUE(m.SkippedFiles().isEmpty());
    for (const auto& macros : popular->Macroses) {
        ASSERT_GT(macros->OperationsCount(), 0) << macros->Name.toStdString();
        for (const auto& op : macros->Operations) {
            const TMacroOperationDef* d = FindMacroOperation(op->ID);
            // Has to stop the test on an unknown id, because the next line dereferences the table
            // entry.
            ASSERT_TRUE(d) << macros->Name.toStdString();
            EXPECT_EQ(op->ParamPieces().size(), d->PieceCount()) << macros->Name.toStdString();
        }
    }
}

TEST_F(MacroStore, CreateRenameCopyReorderAndDelete)
{
    qvtest::ScriptedDialogs dialogs;
    TMacrosManager m(root, QString());
    TMacrosCategory* user = m.UserCategory();
    ASSERT_TRUE(user);
    TMacros* macros = user->CreateNewMacros("Первый", 5);
    ASSERT_TRUE(macros);
    // The new macro starts with icon number 0 although 5 was passed as the second argument.
    EXPECT_EQ(macros->IconNumber, 0);
    EXPECT_EQ(macros->OperationsCount(), 0);

    dialogs.Message(IDOK);
    EXPECT_EQ(user->CreateNewMacros("Первый", 0), nullptr);
    EXPECT_EQ(dialogs.LastText(), MacroText("MSG_NEW_MACROS_EXIST"));

    macros->AddOperation(6, "1/|\\2/|\\", true);
    macros->AddOperation(16, "", true);
    macros->AddOperation(9, "", false);
    // Swaps the two steps: ids 6, 16, 9 become 9, 16, 6, and deleting index 1 then leaves 9, 6.
    // Index 3 is one past the end and is refused.
    EXPECT_TRUE(macros->ReplaceOperations(0, 2));
    EXPECT_FALSE(macros->ReplaceOperations(0, 3));
    EXPECT_TRUE(macros->DelOperationByNumber(1));
    EXPECT_FALSE(macros->DelOperationByNumber(5));
    ASSERT_EQ(macros->OperationsCount(), 2);
    EXPECT_EQ(macros->Operation(0)->ID, 9);
    EXPECT_EQ(macros->Operation(1)->ID, 6);

    // Saving under a new name moves the file; a taken name keeps the old one.
    macros->Name = "Второй";
    ASSERT_TRUE(macros->Save());
    EXPECT_EQ(macros->FileName, user->FolderPath() + "/Второй.txt");
    EXPECT_FALSE(QFileInfo::exists(user->FolderPath() + "/Первый.txt"));
    ASSERT_TRUE(user->CreateNewMacros("Третий", 0));
    macros->Name = "Третий";
    // Save still succeeds when the name is taken, but writes to the old file. "Третий.txt" must
    // load with no steps, which shows that this two-step macro did not overwrite it.
    ASSERT_TRUE(macros->Save());
    EXPECT_EQ(macros->FileName, user->FolderPath() + "/Второй.txt");
    EXPECT_EQ(TMacros::Load(user->FolderPath() + "/Третий.txt")->OperationsCount(), 0);
    macros->Name = "../Побег";
    ASSERT_TRUE(macros->Save());
    EXPECT_EQ(macros->FileName, user->FolderPath() + "/Второй.txt");

    TMacrosCategory copy(root, "x");
    copy.CopyCategory(*user);
    ASSERT_EQ(copy.MacrosesCount(), 2);
    // The copy has its own ids and its own steps: removing a step from it leaves the original with
    // two.
    EXPECT_NE(copy.Macros(0)->ID(), user->Macros(0)->ID());
    copy.Macros(0)->DelOperationByNumber(0);
    EXPECT_EQ(user->Macros(0)->OperationsCount(), 2);

    EXPECT_TRUE(user->DeleteMacrosByName("Третий"));
    EXPECT_FALSE(QFileInfo::exists(user->FolderPath() + "/Третий.txt"));
    QFile::remove(macros->FileName);
    dialogs.Message(IDOK);
    EXPECT_TRUE(user->DeleteMacrosByNumber(0));  // file already gone: message, entry removed
    EXPECT_EQ(dialogs.LastText(), MacroText("MSG_NOT_MACROS_EXIST"));
    EXPECT_EQ(user->MacrosesCount(), 0);
    // The list is now empty, so index 0 is out of range; no reply is queued for this call.
    EXPECT_FALSE(user->DeleteMacrosByNumber(0));
}

TEST_F(MacroStore, CategoriesAreCreatedAndDeletedInsideTheRootOnly)
{
    qvtest::ScriptedDialogs dialogs;
    TMacrosManager m(root, QString());
    ASSERT_TRUE(m.CreateNewCategory("Пейзажи"));
    // A category created at run time goes after the user category, unlike the order after loading.
    EXPECT_EQ(CategoryNames(m).back(), "Пейзажи");
    dialogs.Message(IDOK);
    // A duplicate name shows a message but still returns a true value; the count stays at the user
    // category plus this one.
    EXPECT_TRUE(m.CreateNewCategory("Пейзажи"));
    EXPECT_EQ(dialogs.LastText(), MacroText("MSG_NEW_CATEGORY_EXIST"));
    EXPECT_EQ(m.CategoryesCount(), 2);

    // Lies in the parent of the root, which is the folder that deleting ".." would reach.
    const QString outside = dir.filePath("user/keep.txt");
    ASSERT_TRUE(WriteFileAtomic(outside, "x"));
    dialogs.Message(IDOK).Message(IDOK);
    EXPECT_FALSE(m.CreateNewCategory("../Чужая"));
    EXPECT_FALSE(m.DeleteCategory(".."));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(root));

    EXPECT_TRUE(m.DeleteCategory("Пейзажи"));
    EXPECT_FALSE(QFileInfo::exists(root + "/Пейзажи"));
    EXPECT_EQ(m.CategoryesCount(), 1);
    dialogs.Message(IDOK);
    EXPECT_FALSE(m.DeleteCategory("Пейзажи"));
    EXPECT_EQ(dialogs.LastText(), MacroText("MSG_NOT_CATEGORY_EXIST"));
}

TEST(MacroNames, NamesThatCannotBeFileNamesAreRefused)
{
    struct Case {
        QString name;
        bool ok;
        const char* key;
    };
    // Cyrillic letters take two bytes each in UTF-8, so the last row gives 252 bytes, or 256 with
    // ".txt", two more than the longest accepted row.
    const Case cases[] = {
        {"Мой сценарий", true, nullptr},
        {"Фото 2024 (лето)", true, nullptr},
        {"", false, "MSG_NEW_MACROS_NO_NAME"},
        {"   ", false, "MSG_NEW_MACROS_NO_NAME"},
        {"a/b", false, "MSG_MACROS_NAME_SEPARATOR"},
        {"a\\b", false, "MSG_MACROS_NAME_SEPARATOR"},
        {"..", false, "MSG_MACROS_NAME_DOTS"},
        {".", false, "MSG_MACROS_NAME_DOTS"},
        {"a..b", false, "MSG_MACROS_NAME_DOTS"},
        {"a\tb", false, "MSG_MACROS_NAME_CONTROL"},
        {QString("a") + QChar(0) + "b", false, "MSG_MACROS_NAME_CONTROL"},
        {QString(QChar(0xD800)), false, "MSG_MACROS_NAME_CONTROL"},
        {QString(125, QChar(0x0416)), true, nullptr},  // 250 bytes + ".txt" = 254
        {QString(126, QChar(0x0416)), false, "MSG_MACROS_NAME_TOO_LONG"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_EQ(CheckMacrosName(c.name, &error), c.ok) << c.name.toStdString();
        // Accepted names have no key, and their error text is left unchecked.
        if (c.key) {
            EXPECT_EQ(error, MacroText(c.key)) << c.name.toStdString();
        }
    }
}

