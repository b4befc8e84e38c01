/*
 * Checks the program's texts: a table gives each key its built-in UTF-8 text and a pointer to the
 * value in force, and an ini file in the Lang folder under ProgramDir can replace those values.
 * Most tests write such a file, load it through LoadLanguage or SetLanguage, and then compare the
 * values. SetLanguage also records the language in the registry, which is read back. The texts,
 * ProgramDir, LanguageFile and LanguageFileName are globals, so the fixture has to set them up
 * before a test and put them back after it.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/text/Encoding.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "support/TestEnv.h"

namespace {

// The letter before LARITY takes two bytes in UTF-8, so the key must go through fromUtf8 before a
// lookup. Retyped with a Latin C it is a different key, which the table does not hold.
const char kCyrillicClarityKey[] = "CAPTION_SM_UNSHARPMASKСLARITY";  // Cyrillic С

QString BuiltIn(const TLangText& t) { return QString::fromUtf8(t.builtIn); }

// Every test gets its own program folder with an empty Lang folder, and the
// built-in texts before and after.
class LangTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_savedProgramDir = ProgramDir;
        // The closing slash is needed: "Lang" is appended to ProgramDir with no separator of its
        // own.
        ProgramDir = m_dir.path() + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(ProgramDir + "Lang"));
        ResetLanguageTexts();
    }
    // Runs after a failed assertion too, so a test that stops halfway, even with ProgramDir moved
    // elsewhere, does not pass its texts or folder on to the next one.
    void TearDown() override
    {
        ResetLanguageTexts();
        ProgramDir = m_savedProgramDir;
    }

    QString LangPath(const QString& name) const { return ProgramDir + "Lang/" + name; }

    // A second call with the same name replaces the file, since WriteOnly truncates it. The file
    // is closed on return, so its bytes are there for a load that follows. A failed assertion
    // leaves only this helper; the test itself goes on.
    void WriteLang(const QString& name, const QString& text,
                   TTextEncoding encoding = TTextEncoding::Utf8Bom) const
    {
        QFile f(LangPath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodeText(text, encoding));
    }

    // Gives -1 when the key cannot be opened, a value that no test expects.
    static int RegistryLanguage()
    {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly("\\Software\\Qov Software\\Quarvelink"))
            return -1;
        return reg.ReadInteger("Language");
    }

    QTemporaryDir m_dir;
    QString m_savedProgramDir;
};

TEST_F(LangTest, TableHoldsTheFileFormatsKeys)
{
    // Section sizes and key uniqueness are checked where the table is built;
    // here: what the rest of the program relies on.
    std::span<const TLangText> texts = LangTexts();
    EXPECT_STREQ(texts.front().key, "CAPTION_SM_DELETEALL");
    EXPECT_STREQ(texts.back().key, "MSG_WAIT_READING_DRAWING");

    // Collected in table order, and the list comparison below heeds order: moving one of these
    // three texts past another in the table fails the test just as a new text with edge blanks
    // does.
    QStringList withEdgeBlanks;
    for (const TLangText& t : texts) {
        EXPECT_EQ(LangText(QString::fromUtf8(t.key)), BuiltIn(t)) << t.key;
        EXPECT_EQ(*t.value, BuiltIn(t)) << t.key;
        EXPECT_FALSE(BuiltIn(t).trimmed().isEmpty()) << t.key;
        if (BuiltIn(t) != BuiltIn(t).trimmed())
            withEdgeBlanks << QString::fromUtf8(t.key);
    }
    EXPECT_EQ(withEdgeBlanks,
              QStringList({"CAPTION_SIZE", "CAPTION_KB_FOR_QUALITY", "CAPTION_DEL_OPERATION"}));

    EXPECT_EQ(CAPTION_SM_CROP, QStringLiteral("Кадрирование"));
    EXPECT_EQ(CAPTION_SM_BALANCE, QStringLiteral("Цветовой балан") + QLatin1Char('c'));  // Latin c
    EXPECT_EQ(CAPTION_H_DIR, QStringLiteral("\\Horizontal"));
    EXPECT_EQ(LangText(QString::fromUtf8(kCyrillicClarityKey)), QStringLiteral("Не хватает чёкости"));
    EXPECT_EQ(LangText("CAPTION_SM_UNSHARPMASKCLARITY"), QString());  // Latin C: no such key
    EXPECT_EQ(LangText("caption_print"), QStringLiteral("Печать"));
    EXPECT_EQ(LangText("NO_SUCH_KEY"), QString());

    EXPECT_EQ(SkinDialogTexts.Cancel, QStringLiteral("Отменить"));
    EXPECT_EQ(SkinDialogTexts.Caption, QStringLiteral("Выбор цвета"));
    EXPECT_EQ(ABTestGroup, 0);
    EXPECT_EQ(StartupLanguageCode(), LanguageCodeRussian);
}

TEST_F(LangTest, LanguageFileReplacesExactlyItsKeys)
{
    // Windows-1251 without a byte-order mark, keys in any case, keys of
    // another section or unknown keys ignored.
    WriteLang("Russian.ini",
              "[VERSION615]\r\n"
              "caption_print=Распечатать\r\n"
              "CAPTION_CANCEL=Отказаться\r\n"
              "CAPTION_TONING=в чужой секции\r\n"
              "NOT_A_KEY=что-то\r\n"
              "[Version1000]\r\n"
              "CAPTION_TONING=Тонировка\r\n"
              "[VERSION700]\r\n"
              "CAPTION_FORMAT=  Вид файла  \r\n",
              TTextEncoding::Cp1251);
    LoadLanguage(StartupLanguageCode());

    ASSERT_TRUE(LanguageFile);
    EXPECT_EQ(LanguageFileName, LangPath("Russian.ini"));
    // CAPTION_TONING stands in the file twice, first under VERSION615: a lookup that ignored
    // sections and took the first match would give that text instead. A key not listed here must
    // still have its built-in text.
    const QHash<QString, QString> changed = {
        {"CAPTION_PRINT", "Распечатать"},
        {"CAPTION_CANCEL", "Отказаться"},
        {"CAPTION_TONING", "Тонировка"},
        {"CAPTION_FORMAT", "Вид файла"},
    };
    for (const TLangText& t : LangTexts()) {
        const QString key = QString::fromUtf8(t.key);
        EXPECT_EQ(*t.value, changed.value(key, BuiltIn(t))) << t.key;
    }
    EXPECT_EQ(CAPTION_PRINT, QStringLiteral("Распечатать"));
    // The colour dialog keeps the built-in Cancel text.
    EXPECT_EQ(SkinDialogTexts.Cancel, QStringLiteral("Отменить"));
    EXPECT_EQ(FunctionsListBaseName, QStringLiteral("ListFunction"));
}

TEST_F(LangTest, GeneratedRussianFileRoundTripsEveryText)
{
    const QString builtDir = qvtest::BuiltProgramDir();
    QFile file(builtDir + "Lang/Russian.ini");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF[VERSION615]\r\n"));
    // Equal counts of LF, CR and CR LF together mean that neither character stands alone anywhere
    // in the file.
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    EXPECT_EQ(bytes.count("\r"), bytes.count("\r\n"));

    // Overwritten first, so that a load that changes nothing cannot pass for a good round trip.
    for (const TLangText& t : LangTexts())
        *t.value = QStringLiteral("замена");
    ProgramDir = builtDir;
    LoadLanguage(LanguageCodeRussian);
    ASSERT_TRUE(LanguageFile);
    for (const TLangText& t : LangTexts())
        EXPECT_EQ(*t.value, BuiltIn(t)) << t.key;
}

TEST_F(LangTest, ReadLangTextTurnsBarsIntoLineBreaksAndTrims)
{
    struct Case {
        const char* value;  // nullptr: key absent
        const char* def;
        const char* expected;
    };
    // Bars become line breaks before the trimming, so one at an edge vanishes while both in "a||b"
    // stay. A value left empty gives way to the default: "|" turns into a line break, is trimmed
    // to nothing and yields "старое". The default is trimmed as well.
    const Case cases[] = {
        {"два|слова", "старое", "два\r\nслова"},
        {"|", "старое", "старое"},
        {"конец|", "старое", "конец"},
        {"|начало", "старое", "начало"},
        {"a||b", "старое", "a\r\n\r\nb"},
        {"", " по умолчанию ", "по умолчанию"},
        {nullptr, " Размер ", "Размер"},
        {"\t значение \t", "старое", "значение"},
    };
    // One TIniFile serves all the cases, so LoadFromText has to drop the former content, or the
    // case with the key absent would still find an earlier K.
    LanguageFile = std::make_unique<TIniFile>();
    for (const Case& c : cases) {
        QString text = "[S]\r\n";
        if (c.value)
            text += QStringLiteral("K=") + QString::fromUtf8(c.value) + "\r\n";
        LanguageFile->LoadFromText(text);
        EXPECT_EQ(ReadLangText("S", "K", QString::fromUtf8(c.def)), QString::fromUtf8(c.expected))
            << (c.value ? c.value : "(absent)");
    }
    // With no language file at all the default comes back untouched, edge blanks included, unlike
    // the default for an absent key above.
    LanguageFile.reset();
    EXPECT_EQ(ReadLangText("S", "K", " как есть "), QStringLiteral(" как есть "));
}

TEST_F(LangTest, JoiningBlanksSurviveALanguageFile)
{
    // Values are trimmed when read, yet these texts are joined to others and need their blanks.
    // The edges of the built-in text decide: "Size" becomes "Size " and "Kb at quality" gets a
    // blank on both sides, while CAPTION_MT_SIZE has none and loses even its trailing bar.
    WriteLang("Russian.ini",
              "[VERSION615]\r\n"
              "CAPTION_SIZE=Size\r\n"
              "CAPTION_KB_FOR_QUALITY=Kb at quality\r\n"
              "CAPTION_MT_SIZE=Размер|\r\n");  // CAPTION_DEL_OPERATION absent
    LoadLanguage(LanguageCodeRussian);
    ASSERT_TRUE(LanguageFile);
    EXPECT_EQ(CAPTION_SIZE, QStringLiteral("Size "));
    EXPECT_EQ(CAPTION_KB_FOR_QUALITY, QStringLiteral(" Kb at quality "));
    EXPECT_EQ(CAPTION_DEL_OPERATION, QStringLiteral(" (удалить)"));
    EXPECT_EQ(CAPTION_MT_SIZE, QStringLiteral("Размер"));

    // Loading again starts from the kept blanks, so they do not pile up.
    LoadLanguage(LanguageCodeRussian);
    EXPECT_EQ(CAPTION_SIZE, QStringLiteral("Size "));
    EXPECT_EQ(CAPTION_DEL_OPERATION, QStringLiteral(" (удалить)"));
}

TEST_F(LangTest, MissingFileKeepsTheTextsInForce)
{
    LoadLanguage(LanguageCodeRussian);
    EXPECT_FALSE(LanguageFile);
    EXPECT_TRUE(LanguageFileName.isEmpty());
    for (const TLangText& t : LangTexts())
        EXPECT_EQ(*t.value, BuiltIn(t)) << t.key;

    WriteLang("French.ini", "[VERSION615]\r\nCAPTION_PRINT=Imprimer\r\n");
    SetLanguage(LanguageCodeFrench);
    EXPECT_EQ(CAPTION_PRINT, QStringLiteral("Imprimer"));
    EXPECT_EQ(RegistryLanguage(), 12);

    // The choice is recorded although nothing could be loaded. The texts are then a mix:
    // CAPTION_PRINT stays French from the load before, and CAPTION_CANCEL, which French.ini did
    // not name, is still the built-in one.
    SetLanguage(LanguageCodeGerman);  // no German.ini
    EXPECT_FALSE(LanguageFile);
    EXPECT_TRUE(LanguageFileName.isEmpty());
    EXPECT_EQ(CAPTION_PRINT, QStringLiteral("Imprimer"));
    EXPECT_EQ(CAPTION_CANCEL, QStringLiteral("Отменить"));
    EXPECT_EQ(RegistryLanguage(), 7);
}

TEST_F(LangTest, SetLanguageLoadsTheCodesFileAndRecordsIt)
{
    struct Case {
        int code;
        const char* file;
        int registryValue;
        const char* functionList;
    };
    // An unknown code such as 42 falls back to English. Custom is recorded as 9 too, so the
    // registry value alone does not tell it from English. Only English and French have a function
    // list of their own here.
    const Case cases[] = {
        {LanguageCodeCustom, "Custom.ini", 9, "ListFunction"},
        {LanguageCodeEnglish, "English.ini", 9, "ListFunctionEnglish"},
        {42, "English.ini", 9, "ListFunctionEnglish"},
        {LanguageCodeFrench, "French.ini", 12, "ListFunctionFrench"},
        {LanguageCodeItalian, "Italian.ini", 16, "ListFunction"},
        {LanguageCodePolish, "Polish.ini", 21, "ListFunction"},
        {LanguageCodeRussian, "Russian.ini", 25, "ListFunction"},
        {LanguageCodeSpanish, "Spanish.ini", 10, "ListFunction"},
        {LanguageCodeCzech, "Czech.ini", 5, "ListFunction"},
        {LanguageCodeGerman, "German.ini", 7, "ListFunction"},
    };
    for (const Case& c : cases) {
        // The text is the file's own name, so CAPTION_PRINT tells which file was read.
        WriteLang(c.file, QStringLiteral("[VERSION615]\r\nCAPTION_PRINT=") + c.file + "\r\n");
        SetLanguage(c.code);
        EXPECT_EQ(CAPTION_PRINT, QString::fromLatin1(c.file)) << c.code;
        EXPECT_EQ(LanguageFileName, LangPath(c.file)) << c.code;
        EXPECT_EQ(RegistryLanguage(), c.registryValue) << c.code;
        EXPECT_EQ(LanguageRegistryValue(c.code), c.registryValue) << c.code;
        EXPECT_EQ(FunctionsListBaseName, QString::fromLatin1(c.functionList)) << c.code;
        // Leaves one language file at a time in the folder, so a code mapped to the wrong name
        // finds nothing to load.
        QFile::remove(LangPath(c.file));
    }
}

TEST_F(LangTest, CyrillicEsKeyNeedsItsOwnSpelling)
{
    // Each line has the wrong one of the two look-alike letters for its key, so neither matches
    // and both texts stay built in. The second file below swaps the spellings, and both are taken.
    WriteLang("Russian.ini",
              QStringLiteral("[VERSION615]\r\n"
                             "CAPTION_SM_UNSHARPMASKCLARITY=латинская\r\n"
                             "MAC_UNSHARPMASKСLARITY_T=кириллическая\r\n"));
    LoadLanguage(LanguageCodeRussian);
    EXPECT_EQ(CAPTION_SM_UNSHARPMASKCLARITY_CYR, QStringLiteral("Не хватает чёкости"));
    EXPECT_EQ(MAC_UNSHARPMASKCLARITY_T, QStringLiteral("Не хватает чёкости"));

    WriteLang("Russian.ini",
              QStringLiteral("[VERSION615]\r\n") + QString::fromUtf8(kCyrillicClarityKey) +
                  "=Чёткость\r\nMAC_UNSHARPMASKCLARITY_T=Чёткость макроса\r\n");
    LoadLanguage(LanguageCodeRussian);
    EXPECT_EQ(CAPTION_SM_UNSHARPMASKCLARITY_CYR, QStringLiteral("Чёткость"));
    EXPECT_EQ(MAC_UNSHARPMASKCLARITY_T, QStringLiteral("Чёткость макроса"));
}

TEST_F(LangTest, UnreadableFileIsReportedAndChangesNothing)
{
    // A loaded French file makes the failure visible: LanguageFile has something to lose, and
    // "Imprimer" differs from both the built-in text and the one in the refused file.
    WriteLang("French.ini", "[VERSION615]\r\nCAPTION_PRINT=Imprimer\r\n");
    SetLanguage(LanguageCodeFrench);
    ASSERT_TRUE(LanguageFile);

    // Larger than any language file (past 4 MB): refused unread, whether
    // it is text all through or a sparse file of 80 MB (no disk space).
    for (const qint64 megabytes : {5, 80}) {
        SCOPED_TRACE(megabytes);
        QString text = QStringLiteral("[VERSION615]\r\nCAPTION_PRINT=Печать!\r\n");
        // The comment line is 30 bytes long, so 5 * 1024 * 1024 / 30 = 174762 copies make 5242860
        // bytes. With the byte-order mark and the first two lines that is just over 5 MB.
        if (megabytes == 5)
            text += QStringLiteral("; a comment line of the file\r\n").repeated(megabytes * 1024 * 1024 / 30);
        WriteLang("Russian.ini", text);
        // Cuts the 5 MB text to its exact size, but stretches the short one to 80 MB.
        ASSERT_TRUE(QFile::resize(LangPath("Russian.ini"), megabytes * 1024 * 1024));

        // Unlike a missing file, which is passed over silently, this one throws. Either way
        // LanguageFile and its name are emptied and the texts in force stay.
        EXPECT_THROW(LoadLanguage(LanguageCodeRussian), ELanguageFileError);
        EXPECT_FALSE(LanguageFile);
        EXPECT_TRUE(LanguageFileName.isEmpty());
        EXPECT_EQ(CAPTION_PRINT, QStringLiteral("Imprimer"));
    }
}

TEST_F(LangTest, NoModalFormOpenFollowsModalWindows)
{
    EXPECT_TRUE(NoModalFormOpen());
    QDialog dialog;
    // Set before show(), because Qt applies a change of modality only when a window is next shown.
    // show() rather than exec() lets the test go on while the dialog is up.
    dialog.setModal(true);
    dialog.show();
    EXPECT_FALSE(NoModalFormOpen());
    dialog.hide();
    EXPECT_TRUE(NoModalFormOpen());

    QDialog modeless;
    modeless.show();
    EXPECT_TRUE(NoModalFormOpen());
}

}  // namespace
