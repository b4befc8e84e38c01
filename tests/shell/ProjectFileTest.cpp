/*
 * Checks TProjectFile, which keeps an XML document in a binary container: a 32-bit character
 * count, that many UTF-16LE characters, and a closing 64-bit offset saying where the count starts.
 * The helpers build such bytes by hand, so writer and reader are each held to the layout and not
 * merely to one another. A write goes OpenFile(false), AddElementXML and the typed writes,
 * FlushXML, CloseFile; a read goes OpenFile(true), then lookups from GetRoot. Damaged containers,
 * name matching and the typed reads' fallback to a default are covered as well.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>

#include "shell/project/ProjectFile.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// UTF-16LE bytes of an ASCII text, one byte and a zero per character.
QByteArray Utf16LE(const char* ascii)
{
    // Holds for ASCII only, where the character code is the low byte and the high byte is zero:
    // "<R" becomes 3C 00 52 00.
    QByteArray out;
    for (const char* p = ascii; *p; ++p) {
        out.append(*p);
        out.append('\0');
    }
    return out;
}

// Encodes the count at the head of a container, which is in characters, not bytes: 54 gives 36 00
// 00 00.
QByteArray Int32LE(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Encodes the trailer, the last eight bytes of a container.
QByteArray Int64LE(qint64 v)
{
    QByteArray b(8, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Exactly 54 characters long. The counts written as 54, and 55 for one too many, depend on it, so
// a change to this text means changing them too.
const char kSampleXml[] = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><R><A>1</A></R>";

// The container of a document whose root R holds a child A with the text 1.
QByteArray SampleContainer()
{
    // 4 bytes of count, 54 * 2 = 108 of text and 8 of trailer make 120. Offset 0 says that the
    // count is at the very start.
    return Int32LE(54) + Utf16LE(kSampleXml) + Int64LE(0);
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file object is destroyed on return, which flushes and closes it, so the caller can open the
// path at once.
bool WriteRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Each test gets its own temporary folder, deleted with the fixture, so file names may repeat
// between tests.
class ProjectFileTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(ProjectFileTest, WritesAndReadsTheByteLayout)
{
    const QByteArray sample = SampleContainer();
    ASSERT_EQ(sample.size(), 120);

    // The writer produces exactly those bytes.
    const QString written = Path("written.xml");
    {
        TProjectFile pf;
        pf.SetFileName(written);
        pf.OpenFile(false);
        TElementDocXML* root = pf.AddElementXML("R", nullptr);
        pf.WriteInteger(root, "A", 1);
        pf.FlushXML();
        pf.CloseFile();
    }
    EXPECT_EQ(ReadAll(written), sample);

    // The reader takes the block the trailer points at and ignores the rest.
    const QByteArray moved = QByteArray("junk") + Int32LE(54) + Utf16LE(kSampleXml) + "tail" + Int64LE(4);
    // In the second input the four bytes of "junk" push the count to offset 4, which its trailer
    // names; "tail" lies between text and trailer and must not reach the parser.
    for (const QByteArray& bytes : {sample, moved}) {
        const QString path = Path("sample.bin");
        ASSERT_TRUE(WriteRaw(path, bytes));
        TProjectFile pf;
        pf.SetFileName(path);
        pf.OpenFile(true);
        EXPECT_EQ(pf.FileState(), TProjectFileState::pfsOpen);
        ASSERT_NE(pf.GetRoot(), nullptr);
        EXPECT_EQ(pf.GetRoot()->Name(), "R");
        ASSERT_EQ(pf.GetRoot()->Elements().size(), 1);
        EXPECT_EQ(pf.GetElementXML("A", nullptr)->Text(), "1");
        EXPECT_EQ(pf.ReadInteger(nullptr, "A", 0), 1);
    }
}

TEST_F(ProjectFileTest, RoundTripKeepsTheDocumentAndTypedValues)
{
    const QString path = Path("presets.xml");
    // The time is set on purpose: it is written to the file, yet ReadDateTime gives back midnight
    // of that day.
    const QDateTime when(QDate(2020, 7, 5), QTime(14, 3, 9));
    QString first;
    {
        TProjectFile pf;
        pf.SetFileName(path);
        pf.OpenFile(false);
        TElementDocXML* root = pf.AddElementXML("Presets", nullptr);
        for (int i = 0; i < 2; ++i) {
            TElementDocXML* item = pf.AddElementXML("Item", root);
            pf.WriteString(item, "Name", i ? QString("Тёплый <тон> & свет") : QString(" x "));
            pf.WriteInteger(item, "Size", i ? -9223372036854775807LL : 42);
            // Both values are exact in binary, so the read-back can be compared without a
            // tolerance.
            pf.WriteDouble(item, "Gamma", i ? 0.5 : -1234.125);
            pf.WriteBoolean(item, "On", i == 0);
            pf.WriteDateTime(item, "Date", when);
        }
        pf.FlushXML();
        pf.CloseFile();
        // The document stays in memory after CloseFile, so its text can still be taken for
        // comparison.
        first = pf.SimploXML()->AsString();
    }
    TProjectFile pf;
    pf.SetFileName(path);
    pf.OpenFile(true);
    EXPECT_EQ(pf.SimploXML()->AsString(), first);
    const TBlockDocXML items = pf.GetRoot()->ElementsByName("Item");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(pf.ReadString(items[0], "Name", ""), " x ");
    EXPECT_EQ(pf.ReadString(items[1], "Name", ""), "Тёплый <тон> & свет");
    EXPECT_EQ(pf.ReadInteger(items[1], "Size", 0), -9223372036854775807LL);
    EXPECT_EQ(pf.ReadDouble(items[0], "Gamma", 0), -1234.125);
    EXPECT_EQ(pf.ReadDouble(items[1], "Gamma", 0), 0.5);
    EXPECT_TRUE(pf.ReadBoolean(items[0], "On", false));
    // The default passed is the opposite of the stored value, so a read that fell back to it would
    // be caught.
    EXPECT_FALSE(pf.ReadBoolean(items[1], "On", true));
    EXPECT_EQ(pf.ReadDateTime(items[0], "Date", QDateTime()), QDateTime(QDate(2020, 7, 5), QTime(0, 0)));
    // The stored texts themselves, as other readers of these files expect them.
    EXPECT_EQ(pf.GetElementXML("Gamma", items[1])->Text(), "0,5");
    EXPECT_EQ(pf.GetElementXML("On", items[0])->Text(), "-1");
    EXPECT_EQ(pf.GetElementXML("On", items[1])->Text(), "0");
    EXPECT_EQ(pf.GetElementXML("Date", items[0])->Text(), "5.7.2020 14:3:9");
    EXPECT_TRUE(first.contains("Тёплый &lt;тон&gt; & свет"));

    // In memory only: the text loads into a fresh container.
    TProjectFile copy;
    ASSERT_TRUE(copy.SimploXML()->LoadFromString(first));
    // The lower-case name still finds "Size", since typed reads ignore ASCII case.
    EXPECT_EQ(copy.ReadInteger(copy.GetRoot()->Elements()[0], "size", 0), 42);
}

TEST_F(ProjectFileTest, ExistingFileIsReplacedOnlyByACompleteFlush)
{
    const QString path = Path("list.xml");
    ASSERT_TRUE(WriteRaw(path, SampleContainer()));

    TProjectFile pf;
    pf.SetFileName(path);
    pf.OpenFile(false);
    pf.AddElementXML("Other", nullptr);
    pf.CloseFile();  // never flushed: the old file stays whole
    EXPECT_EQ(ReadAll(path), SampleContainer());

    // The root "Other" outlived the earlier CloseFile, so this flush has a document to write
    // without adding it again.
    pf.OpenFile(false);
    pf.FlushXML();
    pf.FlushXML();  // a second flush still leaves one valid container
    pf.CloseFile();
    TProjectFile back;
    back.SetFileName(path);
    back.OpenFile(true);
    EXPECT_EQ(back.GetRoot()->Name(), "Other");
    // Hidden files are listed too, so a leftover working file from the flushes would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.xml"});

    // A place that cannot be written is refused when opening, and a file
    // opened for reading is never written.
    TProjectFile bad;
    bad.SetFileName(Path("missing-folder/x.xml"));
    EXPECT_THROW(bad.OpenFile(false), EProjectFileError);
    EXPECT_EQ(bad.FileState(), TProjectFileState::pfsClosed);
    const QByteArray before = ReadAll(path);
    EXPECT_THROW(back.FlushXML(), EProjectFileError);
    EXPECT_EQ(ReadAll(path), before);
}

TEST_F(ProjectFileTest, DamagedFilesRaiseInvalidHeaderAndStayClosed)
{
    const QByteArray good = SampleContainer();
    const QByteArray text = Utf16LE(kSampleXml);
    // Keeps count and text intact and swaps only the last eight bytes, so the offset alone is at
    // fault.
    auto withTrailer = [&](qint64 offset) { return good.left(good.size() - 8) + Int64LE(offset); };
    // The text always has 54 characters; only the claimed count varies. A count of 55 would need
    // 110 bytes where 108 lie before the trailer.
    auto withCount = [&](qint32 count) { return Int32LE(count) + text + Int64LE(0); };
    // The explicit length is needed because the data holds zero bytes, at which a plain C string
    // would end.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"PNG picture", png},
        {"empty file", QByteArray()},
        {"shorter than the trailer", QByteArray(7, '\0')},
        {"only a trailer", Int64LE(0)},
        {"last byte cut off", good.left(good.size() - 1)},
        {"negative offset", withTrailer(-1)},
        {"offset past the end", withTrailer(1000000)},
        {"offset into the trailer", withTrailer(good.size() - 8)},
        {"huge offset", withTrailer(std::numeric_limits<qint64>::max())},
        {"negative count", withCount(-2)},
        {"huge count", withCount(0x7fffffff)},
        {"count one past the data", withCount(55)},
        {"empty text", withCount(0)},
        {"no declaration", Int32LE(7) + Utf16LE("<R></R>") + Int64LE(0)},
        {"declaration in another case", withCount(54).replace(8, 1, "X")},
    };
    // "last byte cut off" is subtler than it looks: the final eight bytes are now the zero high
    // byte of the last ">" and seven zeros, so the offset still reads 0. It must be refused
    // because the text then has only 107 of its 108 bytes before the trailer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Path("damaged.bin");
        ASSERT_TRUE(WriteRaw(path, c.bytes));
        TProjectFile pf;
        // Gives the object a document beforehand, to show that a failed open does not clear or
        // replace it.
        pf.SimploXML()->CreateRoot("Kept");
        pf.SetFileName(path);
        try {
            pf.OpenFile(true);
            ADD_FAILURE() << "no error";
        } catch (const EProjectFileError& e) {
            EXPECT_EQ(e.Message(), "Invalid file header");
        }
        EXPECT_EQ(pf.FileState(), TProjectFileState::pfsClosed);
        ASSERT_NE(pf.GetRoot(), nullptr);
        EXPECT_EQ(pf.GetRoot()->Name(), "Kept");  // a refused file leaves the document alone
    }

    TProjectFile missing;
    missing.SetFileName(Path("nope.xml"));
    EXPECT_THROW(missing.OpenFile(true), EProjectFileError);
    EXPECT_EQ(missing.FileState(), TProjectFileState::pfsClosed);
}

TEST_F(ProjectFileTest, LookupsByName)
{
    TProjectFile pf;
    // With no root yet, lookups and reads answer quietly with null or the default, while a write
    // has nowhere to go and throws.
    EXPECT_EQ(pf.GetElementXML("A", nullptr), nullptr);
    EXPECT_EQ(pf.ReadString(nullptr, "A", "def"), "def");
    EXPECT_THROW(pf.WriteString(nullptr, "A", "x"), EProjectFileError);

    TElementDocXML* root = pf.AddElementXML("Root", nullptr);
    pf.WriteString(root, "FCount", "first");
    // Writing a name that exists adds a second element instead of replacing the first; reads then
    // return the earliest one.
    pf.WriteString(nullptr, "FCount", "second");  // nullptr writes to the root
    pf.WriteString(root, "Фон", "cyr");
    // Names are matched case-insensitively for ASCII letters by the typed
    // reads only; GetElementXML wants the exact name.
    EXPECT_EQ(pf.ReadString(nullptr, "fcount", ""), "first");
    EXPECT_EQ(pf.GetElementXML("fcount", nullptr), nullptr);
    EXPECT_EQ(pf.GetElementXML("FCount", root)->Text(), "first");
    EXPECT_EQ(pf.GetElementXML("", root), nullptr);
    // Case is not folded for Cyrillic letters, so this misses the element that the exact spelling
    // finds.
    EXPECT_EQ(pf.ReadString(root, "фон", "none"), "none");
    EXPECT_EQ(pf.ReadString(root, "Фон", "none"), "cyr");
    EXPECT_EQ(root->ElementsByName("FCount").size(), 2);
    EXPECT_EQ(root->ElementsByName("fcount").size(), 0);

    // A new root replaces the whole document.
    pf.AddElementXML("Fresh", nullptr);
    EXPECT_EQ(pf.GetRoot()->Name(), "Fresh");
    EXPECT_TRUE(pf.GetRoot()->Elements().isEmpty());
}

TEST_F(ProjectFileTest, TypedReadsConvertOrFallBackToTheDefault)
{
    TProjectFile pf;
    TElementDocXML* root = pf.AddElementXML("R", nullptr);
    auto with = [&](const QString& text) {
        // Without clearing, each write would add another "V" and the reads would keep returning
        // the first case's text.
        root->Clear();
        pf.WriteString(root, "V", text);
    };
    // Any non-zero number counts as true, a decimal comma included; words other than true and
    // false give the default.
    const struct {
        const char* text;
        int asBool;  // 1 true, 0 false, -1 the default
    } bools[] = {{"1", 1},     {"-1", 1}, {"true", 1}, {"TRUE", 1}, {"2,5", 1}, {"0", 0},
                 {"False", 0}, {"yes", -1}, {"", -1},  {"on", -1}};
    for (const auto& c : bools) {
        SCOPED_TRACE(c.text);
        with(c.text);
        // Both defaults are tried, since a single one could not tell a fallback from a fixed
        // answer.
        if (c.asBool < 0) {
            EXPECT_TRUE(pf.ReadBoolean(root, "V", true));
            EXPECT_FALSE(pf.ReadBoolean(root, "V", false));
        } else {
            EXPECT_EQ(pf.ReadBoolean(root, "V", c.asBool == 0), c.asBool == 1);
        }
    }

    // Point and comma both serve as decimal separator; text that is no number as a whole, such as
    // "1,2,3", gives the default 7.
    const struct {
        const char* text;
        double value;
    } doubles[] = {{"2.5", 2.5}, {"2,5", 2.5}, {"-1e3", -1000}, {"abc", 7}, {"", 7}, {"1,2,3", 7}};
    for (const auto& c : doubles) {
        SCOPED_TRACE(c.text);
        with(c.text);
        EXPECT_EQ(pf.ReadDouble(root, "V", 7), c.value);
    }

    // A fraction is not truncated: "1.5" gives the default 5, as does 9223372036854775808, one
    // above the largest 64-bit value.
    const struct {
        const char* text;
        qint64 value;
    } ints[] = {{"-12", -12}, {"9223372036854775807", 9223372036854775807LL}, {"1.5", 5},
                {"9223372036854775808", 5}, {"x", 5}, {"", 5}};
    for (const auto& c : ints) {
        SCOPED_TRACE(c.text);
        with(c.text);
        EXPECT_EQ(pf.ReadInteger(root, "V", 5), c.value);
    }

    // A missing or unreadable part of the date is taken from this default: "5.7" gets the year
    // 1999 and "1.x.2020" the month 12. The 8:00 tells the outcomes apart: a date that could be
    // built comes back at midnight, while an impossible one such as "31.2.2020" returns the
    // default whole, time included.
    const QDateTime def(QDate(1999, 12, 31), QTime(8, 0));
    const QDateTime midnightDef(QDate(1999, 12, 31), QTime(0, 0));
    const struct {
        const char* text;
        QDateTime value;
    } dates[] = {
        {"5.7.2020 14:3:9", QDateTime(QDate(2020, 7, 5), QTime(0, 0))},
        {"31.2.2020", def},
        {"5.7", QDateTime(QDate(1999, 7, 5), QTime(0, 0))},
        {"x.2.2020", def},  // the default's day 31 does not exist in February
        {"1.x.2020", QDateTime(QDate(2020, 12, 1), QTime(0, 0))},
        {"12", def},
        {"a b", midnightDef},
        {"0.1.2020", def},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(c.text);
        with(c.text);
        EXPECT_EQ(pf.ReadDateTime(root, "V", def), c.value);
    }
}
