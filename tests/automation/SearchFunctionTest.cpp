/*
 * Checks the searchable function list from text to result rows. A list is parsed into functions
 * with phrases, StartSearch fills MassResSearch with pairs of function id and phrase index, and
 * GetMatchMask tells which characters of a phrase to emphasise. Macros join the same list under
 * ids drawn from a global counter, which has to be moved past the list's highest id before the
 * macro store is built. The last test runs plain queries against the list in the built program's
 * folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "automation/MacrosManager.h"
#include "automation/SearchFunctionManager.h"
#include "platform/fs/SafeFile.h"
#include "platform/text/Encoding.h"
#include "support/TestEnv.h"

namespace {

TSearchFunctionManager ListOf(const char* utf8)
{
    TSearchFunctionManager m;
    m.LoadFunctionListText(QString::fromUtf8(utf8));
    return m;
}

// Shows the mask as text by putting marked characters in upper case, one mask entry per QChar. A
// letter that is already a capital looks the same marked or not.
QString Bold(const QString& value, const QString& query)
{
    const std::vector<bool> mask = GetMatchMask(value, query);
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i)
        out += mask[size_t(i)] ? value[i].toUpper() : value[i];
    return out;
}

}  // namespace

TEST(FunctionList, GrammarAndQueries)
{
    // Five entries survive: 3042, 3012, 2010, 5 and 9. A non-numeric id, a negative id and an
    // empty name are refused, an empty VAL adds no phrase, and the blank line closes 3012, so the
    // phrase after it belongs to nobody. The last line counts without a line break.
    TSearchFunctionManager m = ListOf(
        "; комментарий\r\n"
        "ID=3042 NAME=Кадрирование\r\n"
        "VAL=обрезать фото\r\n"
        "VAL=\r\n"
        "ID=3012 NAME=Яркость и контраст\r\n"
        "VAL=светлее\r\n"
        "VAL=сделать фото темнее и контрастнее\r\n"
        "\r\n"
        "VAL=ничья фраза\r\n"
        "ID=x1 NAME=Плохая\r\n"
        "ID=-5 NAME=Отрицательная\r\n"
        "ID=7 NAME=\r\n"
        "ID=2010 NAME=Приглушить эффект\r\n"
        "ID=5 NAME=Ёлка\r\n"
        "ID=9 NAME=Последняя");
    ASSERT_EQ(m.GetFunctionsCount(), 5);
    // The name is stored as phrase 0, ahead of the VAL lines, which is why name hits below have
    // phrase index 0.
    EXPECT_EQ(m.GetFunctionByID(3042)->MassValues, (QStringList{"Кадрирование", "обрезать фото"}));
    EXPECT_EQ(m.GetFunctionByID(3012)->GetValuesCount(), 3);
    EXPECT_EQ(m.GetFunctionByID(9)->Name, "Последняя");
    EXPECT_EQ(m.GetMaxID(), 3042);

    struct Case {
        const char* query;
        bool bitmapEmpty;
        std::vector<std::pair<int, int>> rows;  // function id, phrase index
    };
    const Case cases[] = {
        {"кадр", false, {{3042, 0}}},
        {"ОБРЕЗ", false, {{3042, 1}}},
        {"ЁЛКА", false, {{5, 0}}},
        {"елка", false, {{5, 0}}},
        {"лк", false, {{5, 0}}},
        {"темнее контраст", false, {{3012, 2}}},  // both words in one phrase, not in the name
        {"контрастнее-темнее!", false, {{3012, 2}}},
        {"кадрированиеее", false, {}},  // longer than every phrase
        {" ,.;!? ", false, {}},
        {"", false, {}},
        {"приглуш", false, {{2010, 0}}},
        {"приглуш", true, {}},  // changes the picture: hidden without one
        {"фото", false, {{3042, 1}, {3012, 2}}},
    };
    for (const Case& c : cases) {
        m.StartSearch(QString::fromUtf8(c.query).toLower(), c.bitmapEmpty);
        std::vector<std::pair<int, int>> rows;
        for (const TSearchResult& r : m.MassResSearch)
            rows.push_back({r.FunctionID, r.ValueIndex});
        // Compares order too: rows follow the order of the list.
        EXPECT_EQ(rows, c.rows) << c.query;
    }
    // "ЁЛКА" lower-cased by the host matches the phrase "Ёлка" through ё/е folding.
    m.StartSearch(QString("ЁЛКА").toLower(), false);
    EXPECT_EQ(m.MassResSearch.size(), 1u);
    EXPECT_TRUE(IsValueMatch("новогодняя елка", "ЁЛКА"));
    // The second argument is a position in the list, not an id: position 0 is function 3042, whose
    // phrase 1 matches. An empty query or a position past the end gives -1.
    EXPECT_EQ(m.GetValidValueNumberOfFunction("", 0), -1);
    EXPECT_EQ(m.GetValidValueNumberOfFunction("обрез", 0), 1);
    EXPECT_EQ(m.GetValidValueNumberOfFunction("обрез", 99), -1);
}

TEST(FunctionList, MatchMaskMarksEveryOccurrence)
{
    EXPECT_EQ(Bold("сделать фото темнее и контрастнее", "темнее контраст"),
              "сделать фото ТЕМНЕЕ и КОНТРАСТнее");
    // Matches do not overlap. The search goes on behind the first pair, where one letter is left
    // and cannot match.
    EXPECT_EQ(Bold("ааа", "аа"), "ААа");
    EXPECT_EQ(Bold("Ёлка и ёлочка", "ел"), "ЁЛка и ЁЛочка");
    EXPECT_EQ(Bold("abc", ""), "abc");
    EXPECT_TRUE(GetMatchMask("", "x").empty());
}

TEST(FunctionList, NewestNumberedFileIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(WriteFileAtomic(dir.filePath("ListFunction7.txt"), EncodeCp1251("ID=1 NAME=Семь\r\n")));
    // The numbers are compared as numbers: as text, "7" would sort after "12". A name without a
    // number is passed over.
    ASSERT_TRUE(WriteFileAtomic(dir.filePath("ListFunction12.txt"), EncodeCp1251("ID=1 NAME=Двенадцать\r\n")));
    ASSERT_TRUE(WriteFileAtomic(dir.filePath("ListFunctionNew.txt"), EncodeCp1251("ID=1 NAME=Не число\r\n")));
    TSearchFunctionManager m(dir.path());
    ASSERT_EQ(m.GetFunctionsCount(), 1);
    EXPECT_EQ(m.MassFunctions[0]->Name, "Двенадцать");

    QTemporaryDir empty;
    TSearchFunctionManager none(empty.path());
    EXPECT_EQ(none.GetFunctionsCount(), 0);
    EXPECT_EQ(none.GetMaxID(), 0);
}

// Macros are listed as "Сценарий: <name>" under their own ids, so the row
// always starts the macro it shows, even after other macro objects were made.
TEST(FunctionList, MacrosKeepTheirOwnIds)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("Actions");
    QDir().mkpath(root + "/Популярные");
    // The first line is the icon number, 4, and each further line is one operation. The folder
    // above the file is its category.
    ASSERT_TRUE(WriteFileAtomic(root + "/Популярные/Светлее.txt", "4\r\nID=6;PARAMS=1/|\\2/|\\;CHECKED=True\r\n"));
    TSearchFunctionManager search = ListOf("ID=7000 NAME=Создать изделие из фото\r\n");
    // Must come before the store is built, because macros take their ids from this counter as they
    // are made. Starting at 7000 keeps them clear of the function ids.
    MacrosIDCounter = search.GetMaxID();
    TMacrosManager store(root, QString());
    search.LoadMacrosesAsFunctionList(&store);
    // A null store adds nothing, so the count stays at one function and one macro.
    search.LoadMacrosesAsFunctionList(nullptr);
    ASSERT_EQ(search.GetFunctionsCount(), 2);
    TSearchFunction* f = search.MassFunctions[1].get();
    EXPECT_EQ(f->Name, "Сценарий: Светлее");
    EXPECT_TRUE(f->IsMacros);
    EXPECT_EQ(f->IconNumber, 4);
    EXPECT_EQ(search.GetIconIndexByFunctionID(f->id), 4);
    EXPECT_EQ(store.GetMacrosByID(f->id)->Name, "Светлее");

    // Editing makes temporary macro objects that take ids too.
    { TMacros editCopy; TMacros another; }
    TMacrosCategory* user = store.UserCategory();
    TMacros* recorded = user->CreateNewMacros("Test", 0);
    ASSERT_TRUE(recorded);
    TSearchFunction* added = search.AddMacrosAsFunction(*recorded);
    EXPECT_EQ(added->Name, "Сценарий: Test");
    EXPECT_EQ(store.GetMacrosByID(added->id), recorded);
    // Function 3042 is not in this list, so its icon is found from the id alone; an id without an
    // icon gives -1.
    EXPECT_EQ(search.GetIconIndexByFunctionID(3042), 116);
    EXPECT_EQ(search.GetIconIndexByFunctionID(1234), -1);
}

// The shipped list: every function has a name and several phrases, and a
// few everyday queries find what a person means.
TEST(FunctionList, ShippedListFindsEverydayWords)
{
    TSearchFunctionManager m(qvtest::BuiltProgramDir() + "/FunctionsList");
    ASSERT_GE(m.GetFunctionsCount(), 100);
    // The name counts as a value, so 2 means a name and at least one phrase.
    for (const auto& f : m.MassFunctions)
        EXPECT_GE(f->GetValuesCount(), 2) << f->id;
    const std::pair<const char*, int> queries[] = {
        {"обрезать", 3042}, {"кадрировать", 3042}, {"убрать красные глаза", 3071},
        {"черно-белое", 3031}, {"повернуть вправо", 3051}, {"водяной знак", 5170},
    };
    for (const auto& [query, id] : queries) {
        m.StartSearch(QString::fromUtf8(query), false);
        // Any row will do; the place of the function among the results is not checked.
        bool found = false;
        for (const TSearchResult& r : m.MassResSearch)
            found = found || r.FunctionID == id;
        EXPECT_TRUE(found) << query;
    }
}
