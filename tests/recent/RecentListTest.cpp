/*
 * Exercises the recent-files list against real files in a temporary folder, with a clock the tests
 * set themselves. Entries go in through AddToRecientLst, through Remember or straight into ReMass,
 * travel to disk and back, and are checked through Count, ReMass and Newest or by reading the
 * stored XML with TProjectFile. ReMass runs oldest first while Newest(0) is its last entry, so the
 * two views are mirror images. A load drops names whose file does not exist, which is why entries
 * that must survive one are created on disk first.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "document/recent/RecentList.h"
#include "shell/project/ProjectFile.h"

namespace {

class RecentListTest : public ::testing::Test {
protected:
    // Creates a one-byte file and returns its full path. The content is irrelevant; what counts is
    // that the file exists when a list is loaded.
    QString Touch(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return path;
    }
    // The clock lambda reads the fixture's `now` at each call, so a test can move the time after
    // the list is made. It captures `this`, so the list must not outlive the fixture.
    TRecentList MakeList()
    {
        return TRecentList(ListFile(), [this] { return now; });
    }
    QString ListFile() const { return dir.filePath(QStringLiteral("RecientLst.xml")); }

    QTemporaryDir dir;
    // The afternoon hour is deliberate ballast: stored dates keep the day alone, so a time that
    // leaked through would show.
    QDateTime now{QDate(2026, 3, 31), QTime(14, 30)};
};

TEST_F(RecentListTest, WrittenListReadsBackIdentically)
{
    TRecentList list = MakeList();
    const QString a = Touch("a.jpg"), b = Touch("b b.png"), c = Touch("ц.tif");
    // A null QTime with a valid date gives midnight, the same value a stored day reads back as, so
    // the dates can be compared for equality below.
    list.ReMass = {{a, QDateTime(QDate(2025, 1, 2), QTime())},
                   {b, QDateTime(QDate(2026, 3, 1), QTime())},
                   {c, QDateTime(QDate(2026, 3, 31), QTime())}};
    ASSERT_TRUE(list.SaveXML());

    // A second object is used so that the values can only have come from the file, not from the
    // first list's memory.
    TRecentList again = MakeList();
    ASSERT_TRUE(again.LoadXML());
    ASSERT_EQ(again.Count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(again.ReMass[size_t(i)].FileName, list.ReMass[size_t(i)].FileName);
        EXPECT_EQ(again.ReMass[size_t(i)].FileDate, list.ReMass[size_t(i)].FileDate);
    }
    // The stored layout: the count, then name and date per entry, oldest first.
    TProjectFile pf;
    pf.SetFileName(ListFile());
    pf.OpenFile(true);
    EXPECT_EQ(pf.GetRoot()->Name(), QStringLiteral("RecientLst"));
    // The default of -1 can never be a real count, so a missing FCount fails here instead of
    // passing for a number.
    EXPECT_EQ(pf.ReadInteger(nullptr, QStringLiteral("FCount"), -1), 3);
    EXPECT_EQ(pf.ReadString(nullptr, QStringLiteral("FName0"), QString()), a);
    EXPECT_EQ(pf.ReadString(nullptr, QStringLiteral("FName2"), QString()), c);
}

TEST_F(RecentListTest, ReopenedFileMovesToTheTopWithoutADuplicate)
{
    TRecentList list = MakeList();
    const QString a = Touch("a.jpg"), b = Touch("b.jpg"), c = Touch("c.jpg");
    // Traced: a and b on the 29th, c on the 31st at 9:00, then a again at 10:00. The old record of
    // a goes and the new one lands last, giving b, c, a in ReMass and a, c, b from the newest.
    now = QDateTime(QDate(2026, 3, 29), QTime(9, 0));
    list.AddToRecientLst(a);
    list.AddToRecientLst(b);
    now = QDateTime(QDate(2026, 3, 31), QTime(9, 0));
    list.AddToRecientLst(c);
    now = QDateTime(QDate(2026, 3, 31), QTime(10, 0));
    list.AddToRecientLst(a);
    ASSERT_EQ(list.Count, 3);
    EXPECT_EQ(list.Newest(0).FileName, a);
    EXPECT_EQ(list.Newest(1).FileName, c);
    EXPECT_EQ(list.Newest(2).FileName, b);
    // Read back, only the day remains.
    EXPECT_EQ(list.Newest(0).FileDate, QDateTime(QDate(2026, 3, 31), QTime(0, 0)));
}

// Records kept in memory between two writes of the file (the window writes
// it after its repaint) give the order a write and read after each would.
TEST_F(RecentListTest, RecordsKeptInMemoryOrderAsTheFileGivesThemBack)
{
    const QString a = Touch("a.jpg"), b = Touch("b.jpg"), c = Touch("c.jpg"), d = Touch("d.jpg");
    TRecentList written = MakeList();
    // The second list has its own file name, so it cannot pick up what the first one has written.
    TRecentList kept(dir.filePath(QStringLiteral("kept.xml")), [this] { return now; });
    // The order by steps is a; a b; b a; b a c; b a c d. All five fall on one day, so the stored
    // dates are equal and only the position tells them apart.
    const QStringList opened{a, b, a, c, d};
    for (int i = 0; i < opened.size(); ++i) {
        now = QDateTime(QDate(2026, 3, 31), QTime(9 + i, 0));
        written.AddToRecientLst(opened[i]);
        kept.Remember(opened[i]);
    }
    const auto order = [](const TRecentList& list) {
        QStringList names;
        for (int k = 0; k < list.Count; ++k)
            names << QFileInfo(list.Newest(k).FileName).fileName();
        return names.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(order(written), "d.jpg c.jpg a.jpg b.jpg");
    EXPECT_EQ(order(kept), order(written));
}

TEST_F(RecentListTest, TheHundredAndFirstFileReplacesTheOldest)
{
    TRecentList list = MakeList();
    // One file a day from 1 January: p0 is the oldest and p99 falls on 10 April. The extra file is
    // dated 1 June, later than all of them, so p0 is the one that must give way.
    for (int i = 0; i < TRecentList::MaxEntries; ++i) {
        now = QDateTime(QDate(2026, 1, 1).addDays(i), QTime(8, 0));
        list.AddToRecientLst(Touch(QStringLiteral("p%1.jpg").arg(i)));
    }
    ASSERT_EQ(list.Count, 100);
    now = QDateTime(QDate(2026, 6, 1), QTime(8, 0));
    const QString fresh = Touch("fresh.jpg");
    list.AddToRecientLst(fresh);
    ASSERT_EQ(list.Count, 100);
    EXPECT_EQ(list.Newest(0).FileName, fresh);
    for (const TRecientElement& e : list.ReMass)
        EXPECT_NE(e.FileName, dir.filePath("p0.jpg"));
    EXPECT_EQ(list.ReMass.front().FileName, dir.filePath("p1.jpg"));
}

TEST_F(RecentListTest, VanishedFilesAreDroppedAndTheStoredCountFollows)
{
    TRecentList list = MakeList();
    const QString a = Touch("a.jpg"), b = Touch("b.jpg");
    list.AddToRecientLst(a);
    list.AddToRecientLst(b);
    // The file goes after both writes, so the XML still names it and the load has to notice that
    // it is gone.
    QFile::remove(a);
    ASSERT_TRUE(list.LoadXML());
    ASSERT_EQ(list.Count, 1);
    EXPECT_EQ(list.ReMass[0].FileName, b);
    // Loading shortens the list in memory; this write is what brings FCount in the file down from
    // 2 to 1.
    ASSERT_TRUE(list.SaveXML());
    TProjectFile pf;
    pf.SetFileName(ListFile());
    pf.OpenFile(true);
    EXPECT_EQ(pf.ReadInteger(nullptr, QStringLiteral("FCount"), -1), 1);
}

TEST_F(RecentListTest, MissingFileGivesAnEmptyList)
{
    TRecentList list = MakeList();
    // The list starts with an entry so that a load which merely left memory alone would fail. A
    // missing file is no error: LoadXML returns true and empties the list.
    list.ReMass = {{Touch("x.jpg"), now}};
    EXPECT_TRUE(list.LoadXML());
    EXPECT_EQ(list.Count, 0);
    EXPECT_TRUE(list.ReMass.empty());
}

TEST_F(RecentListTest, DamagedFileIsSetAsideAndAnEmptyListStarts)
{
    // The truncated case passes its length of 8 because the bytes contain zeros, at which a plain
    // C string would end. The last case is a well-formed container whose root element has the
    // wrong name, so the root must be checked too.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"not a container", QByteArray("garbage that is no container at all")},
        {"truncated", QByteArray("\x05\x00\x00\x00<\x00?\x00", 8)},
        {"empty", QByteArray()},
        {"other root", BuildProjectContainer(QStringLiteral("<?xml version=\"1.0\"?><Other><FCount>1</FCount></Other>"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the copy left by the previous case, so the check for a .damaged file below speaks
        // for this case alone.
        QFile::remove(ListFile() + ".damaged");
        QFile f(ListFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        TRecentList list = MakeList();
        list.ReMass = {{Touch("x.jpg"), now}};
        QString error;
        EXPECT_FALSE(list.LoadXML(&error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(list.Count, 0);
        EXPECT_FALSE(QFile::exists(ListFile()));
        EXPECT_TRUE(QFile::exists(ListFile() + ".damaged"));
        // The next write makes a valid list again.
        EXPECT_TRUE(list.AddToRecientLst(Touch("y.jpg")));
        EXPECT_EQ(list.Count, 1);
    }
}

TEST_F(RecentListTest, AHugeStoredCountStopsAfterAHundredSkippedEntries)
{
    const QString kept = Touch("kept.jpg");
    // The count is far beyond 32 bits, while one real entry and 299 names of absent files follow.
    // The load must neither reserve space by the count nor loop up to it.
    QString xml = QStringLiteral("<?xml version=\"1.0\"?><RecientLst><FCount>9000000000000</FCount>"
                                 "<FName0>%1</FName0><FDate0>1.2.2026 0:0:0</FDate0>")
                      .arg(kept);
    for (int i = 1; i < 300; ++i)
        xml += QStringLiteral("<FName%1>/nowhere/%1.jpg</FName%1>").arg(i);
    xml += QStringLiteral("</RecientLst>");
    QFile f(ListFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(BuildProjectContainer(xml));
    f.close();
    TRecentList list = MakeList();
    ASSERT_TRUE(list.LoadXML());
    // Only real entries: no empty slots for the skipped or never-stored ones.
    ASSERT_EQ(list.Count, 1);
    ASSERT_EQ(list.ReMass.size(), 1u);
    EXPECT_EQ(list.ReMass[0].FileName, kept);
    // The stored text 1.2.2026 is day first, so it means 1 February, not 2 January.
    EXPECT_EQ(list.ReMass[0].FileDate, QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
}

TEST_F(RecentListTest, UnwritableFolderKeepsTheListAndReports)
{
    // The parent folders do not exist, so the write fails; the result is false and the cause
    // arrives through the error argument.
    TRecentList list(dir.filePath("no/such/folder/RecientLst.xml"), [this] { return now; });
    QString error;
    EXPECT_FALSE(list.AddToRecientLst(Touch("a.jpg"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// Two writers of one file, each with its own memory of it (two copies of
// the program): every write takes in what the other wrote, a file both
// opened keeps its later date, and clearing the list clears it for both.
TEST_F(RecentListTest, TwoWritersKeepEachOthersEntries)
{
    const QString a = Touch("a.jpg"), b = Touch("b.jpg"), c = Touch("c.jpg");
    TRecentList first = MakeList();
    TRecentList second = MakeList();
    // Both read while there is no file yet, so neither memory holds anything of the other and each
    // later entry must be merged in from disk.
    ASSERT_TRUE(first.LoadXML());
    ASSERT_TRUE(second.LoadXML());
    now = QDateTime(QDate(2026, 3, 29), QTime(9, 0));
    ASSERT_TRUE(first.AddToRecientLst(a));
    now = QDateTime(QDate(2026, 3, 30), QTime(9, 0));
    ASSERT_TRUE(second.AddToRecientLst(b));
    now = QDateTime(QDate(2026, 3, 31), QTime(9, 0));
    ASSERT_TRUE(first.AddToRecientLst(c));
    now = QDateTime(QDate(2026, 4, 1), QTime(9, 0));
    ASSERT_TRUE(second.AddToRecientLst(a));

    TRecentList reread = MakeList();
    ASSERT_TRUE(reread.LoadXML());
    QStringList names;
    for (int k = 0; k < reread.Count; ++k)
        names << QFileInfo(reread.Newest(k).FileName).fileName();
    // Last dates are a on 1 April, c on 31 March and b on 30 March. The first writer's older date
    // for a, 29 March, must not win over the second's.
    EXPECT_EQ(names, QStringList({"a.jpg", "c.jpg", "b.jpg"}));
    EXPECT_EQ(reread.Newest(0).FileDate.date(), QDate(2026, 4, 1));
    // The lock taken around a write must not be left behind.
    EXPECT_FALSE(QFileInfo::exists(ListFile() + ".lock"));

    ASSERT_TRUE(first.ClearAll());
    ASSERT_TRUE(reread.LoadXML());
    EXPECT_EQ(reread.Count, 0);
}

TEST_F(RecentListTest, SortingKeepsTheOrderOfEqualDates)
{
    TRecentList list = MakeList();
    const QDateTime d1(QDate(2026, 1, 1), QTime()), d2(QDate(2026, 1, 2), QTime());
    // These names need not exist, because sorting touches no files. With equal dates kept in their
    // given order, b d2, a1 d1, c d2, a2 d1 becomes a1, a2, b, c.
    list.ReMass = {{"b", d2}, {"a1", d1}, {"c", d2}, {"a2", d1}};
    list.SortRecient();
    QStringList order;
    for (const auto& e : list.ReMass)
        order << e.FileName;
    EXPECT_EQ(order, QStringList({"a1", "a2", "b", "c"}));
}

}  // namespace
