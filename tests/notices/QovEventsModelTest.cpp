// The notices model and its files: reading and writing "events.dat", who is
// admitted, the merge that keeps five, the histories and the link tags.
#include <gtest/gtest.h>

#include <QDate>
#include <QImageReader>
#include <QTemporaryDir>

#include "NoticesTestUtil.h"
#include "online/notices/QovEvents.h"
#include "platform/imagesuite/ImageIO.h"

using namespace noticestest;

namespace {

// Works on files alone, with no server. Folder() is the program's own notices folder inside the
// temporary one; tests that merge put the incoming notices in a separate Sessions folder beside
// it.
class QovEventsModel : public ::testing::Test {
protected:
    QString Folder() const { return dir.path() + QStringLiteral("/Events/"); }
    void WriteEvents(const QString& folder, const QString& text)
    {
        // ASSERT leaves just this helper, so a failed write is reported but the calling test goes
        // on.
        ASSERT_TRUE(WriteBytes(folder + QStringLiteral("events.dat"), Utf16File(text)));
    }
    // Ids come in list order, which the merge tests compare as well as the content.
    QStringList Ids(const TQovEventList& list) const
    {
        QStringList ids;
        for (int i = 0; i < list.GetCount(); ++i)
            ids << list.Event(i)->EventID;
        return ids;
    }
    QTemporaryDir dir;
};

TEST_F(QovEventsModel, FileRoundTripKeepsLineBreaksAndOpenDates)
{
    // A sets nearly every field in the file's own spelling; B mixes the case of its keys and
    // leaves most fields out, to show the defaults.
    WriteEvents(Folder(), Block("A", {"DateStart=min", "DateEnd=max", "Type=4", "Priority=2", "Available=1",
                                      "Title=Первая||вторая", "Text=Текст||ещё", "URL=https://site.example/a.php",
                                      "Internal=True", "UserSee=0", "UserClicked=False", "CountRuns=5"}) +
                              Block("B", {"dateend=-", "TITLE=Lower case names", "datestart=02.03.2001"}));
    {
        TQovEventList list(Folder(), QString());
        list.LoadFromAppData();
        ASSERT_EQ(list.GetCount(), 2);
        const TQovEvent* a = list.Event(0);
        EXPECT_EQ(a->EventID, "A");
        // A line break is kept in the file as || so that a title stays on one line; reading turns
        // it back.
        EXPECT_EQ(a->Title, QStringLiteral("Первая\nвторая"));
        EXPECT_EQ(a->DateStart, EventDateMin());
        EXPECT_EQ(a->DateEnd, EventDateMax());
        EXPECT_EQ(a->EventType, int(TEventType::etNews));
        EXPECT_EQ(a->EventPriority, int(TEventPriority::epCritical));
        EXPECT_EQ(a->EventAvailable, 0);
        EXPECT_TRUE(a->IsInternalEvent);
        EXPECT_FALSE(a->UserIsSee);
        // Loading counts as a run, so the 5 in the file becomes 6 at once, and 6 is what gets
        // saved.
        EXPECT_EQ(a->CountRuns, 6);
        const TQovEvent* b = list.Event(1);
        EXPECT_EQ(b->Title, "Lower case names");
        // A dash means an open end, just as max does.
        EXPECT_EQ(b->DateEnd, EventDateMax());
        // Dates are written day first: 02.03.2001 is 2 March.
        EXPECT_EQ(b->DateStart.date(), QDate(2001, 3, 2));
        // Missing numbers read as 1, stored minus 1.
        EXPECT_EQ(b->EventType, 0);
    }  // the list saves as it goes
    const QString saved = ReadText(Folder() + "events.dat");
    // Each line is looked for with its line breaks on both sides, so Type=4 could not pass on the
    // strength of Type=40. UserSee came in as 0 and is written back as False.
    for (const char* line : {"[Event]", "ID=A", "DateStart=min", "DateEnd=max", "Type=4", "Priority=2",
                             "Available=1", "Title=Первая||вторая", "Text=Текст||ещё", "Internal=True",
                             "UserSee=False", "CountRuns=6", "DateStart=02.03.2001"})
        EXPECT_TRUE(saved.contains(QStringLiteral("\r\n") + QString::fromUtf8(line) + QStringLiteral("\r\n")))
            << line;
    QFile f(Folder() + "events.dat");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Checked on the raw bytes, since ReadText returns decoded text: the saved file must open with
    // the UTF-16LE byte order mark.
    EXPECT_TRUE(f.read(2) == QByteArray("\xFF\xFE"));
}

TEST_F(QovEventsModel, AdmissionRules)
{
    // A past end or a start still ahead bars a notice, but its last day still counts. Of the
    // Available values tried, 2 is the one that bars. An empty id does too, as does a picture name
    // holding a path or ending in something other than .png.
    const struct {
        QString block;
        bool admitted;
    } cases[] = {
        {Block("plain"), true},
        {Block("forever", {"DateEnd=max"}), true},
        {Block("dash", {"DateStart=01.01.2000", "DateEnd=-"}), true},
        {Block("expired", {"DateEnd=01.01.2000"}), false},
        {Block("future", {"DateStart=01.01.2999"}), false},
        {Block("endsToday", {"DateEnd=today"}), true},
        {Block("unavailable", {"Available=2"}), false},
        {Block("available3", {"Available=3"}), true},
        {Block(""), false},
        {Block("hostileName", {"ImageFileName=../../x.png"}), false},
        {Block("absoluteName", {"ImageFileName=/tmp/x.png"}), false},
        {Block("notPng", {"ImageFileName=x.exe"}), false},
        {Block("goodName", {"ImageFileName=Good_name-1.png"}), true},
    };
    for (const auto& c : cases) {
        // "today" is the day the list is read on: a case read across
        // midnight is read again.
        QDate day;
        int count = -1;
        do {
            day = QDate::currentDate();
            QString block = c.block;
            block.replace(QStringLiteral("DateEnd=today"), "DateEnd=" + day.toString("dd.MM.yyyy"));
            // A new folder for each pass keeps notices and histories saved by one case out of the
            // next. It is declared before the list, so the list is destroyed first, while its
            // folder still exists.
            QTemporaryDir one;
            const QString folder = one.path() + "/";
            WriteEvents(folder, block);
            TQovEventList list(folder, QString());
            // Goes straight to the merge rather than LoadFromAppData, so the rules are tested on
            // the path that fetched notices take.
            list.AddFromFolder(folder);
            count = list.GetCount();
        } while (day != QDate::currentDate());
        EXPECT_EQ(count, c.admitted ? 1 : 0) << qPrintable(c.block);
    }
}

TEST_F(QovEventsModel, MergeKeepsFiveNewestAndNeverAdmitsADroppedIdAgain)
{
    WriteEvents(Folder(), Block("A") + Block("B") + Block("C"));
    TQovEventList list(Folder(), QString());
    list.LoadFromAppData();
    EXPECT_EQ(Ids(list), QStringList({"A", "B", "C"}));

    const QString fetched = dir.path() + "/Sessions/";
    // A duplicate in the file and an id already listed come in once.
    WriteEvents(fetched, Block("D") + Block("E") + Block("D") + Block("A") + Block("F"));
    int changes = 0;
    list.OnChangeEvents = [&](TQovEventList*) { ++changes; };
    EXPECT_TRUE(list.AddFromFolder(fetched));
    // One change is reported for the whole merge, not one for each notice.
    EXPECT_EQ(changes, 1);
    // D, E and F go in front of A, B and C in the order of their file. That makes six, so the last
    // one, C, drops out and enters the deleted history.
    EXPECT_EQ(Ids(list), QStringList({"D", "E", "F", "A", "B"}));
    EXPECT_EQ(list.EventListDeleted(), QStringList({"C"}));

    WriteEvents(fetched, Block("c"));
    EXPECT_FALSE(list.AddFromFolder(fetched));  // compared without regard to case
    list.SaveToAppData();

    // A second list on the same folder stands for the next run: it must get both the order and the
    // deleted history from disk, or C would be admitted again below.
    TQovEventList next(Folder(), QString());
    next.LoadFromAppData();
    EXPECT_EQ(Ids(next), QStringList({"D", "E", "F", "A", "B"}));
    WriteEvents(fetched, Block("C"));
    EXPECT_FALSE(next.AddFromFolder(fetched));
}

TEST_F(QovEventsModel, AddEventReplacesTheSameIdAndRecordsInternalOnes)
{
    TQovEventList list(Folder(), QString());
    // The second "one" replaces the first, so three calls leave two notices.
    for (const char* id : {"one", "two", "one"}) {
        auto e = std::make_unique<TQovEvent>();
        e->EventID = QString::fromLatin1(id);
        e->Title = QString::fromLatin1(id) + "-title";
        e->IsInternalEvent = QByteArray(id) == "two";
        list.AddEvent(std::move(e));
    }
    EXPECT_EQ(Ids(list), QStringList({"one", "two"}));
    // The history is searched without regard to case, and holds just the notice marked internal.
    EXPECT_TRUE(list.FoundInternalEventInHistory("TWO"));
    EXPECT_FALSE(list.FoundInternalEventInHistory("one"));
    auto unnamed = std::make_unique<TQovEvent>();
    list.AddEvent(std::move(unnamed));
    auto hostile = std::make_unique<TQovEvent>();
    hostile->EventID = "h";
    hostile->ImageFileName = "../h.png";
    list.AddEvent(std::move(hostile));
    // Neither the notice without an id nor the one whose picture name climbs out of the folder was
    // added.
    EXPECT_EQ(list.GetCount(), 2);
    // Adding does not trim: seven stay seven.
    for (int i = 0; i < 5; ++i) {
        auto e = std::make_unique<TQovEvent>();
        e->EventID = QString::number(i);
        list.AddEvent(std::move(e));
    }
    EXPECT_EQ(list.GetCount(), 7);
    list.SaveToAppData();
    // The internal history is a plain list with one id to a line; "one" was not internal, so "two"
    // comes first.
    EXPECT_TRUE(ReadText(Folder() + "internal_history.dat").startsWith("two\r\n"));
}

TEST_F(QovEventsModel, CountRunsGrowsOncePerRunThatLoadsIt)
{
    WriteEvents(Folder(), Block("A"));
    // Each pass is one run: a new list loads what the pass before saved on its way out. A file
    // without CountRuns starts from 0, so the three passes see 1, 2 and 3.
    for (int run = 1; run <= 3; ++run) {
        TQovEventList list(Folder(), QString());
        list.LoadFromAppData();
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_EQ(list.Event(0)->CountRuns, run);
    }
    EXPECT_TRUE(ReadText(Folder() + "events.dat").contains("\r\nCountRuns=3\r\n"));
}

TEST_F(QovEventsModel, ActiveNotices)
{
    // One notice is changed step by step, so every check builds on the fields set before it;
    // UserIsSee stays true from the second check on.
    TQovEvent e;
    EXPECT_TRUE(e.IsActive());
    e.UserIsSee = true;
    EXPECT_FALSE(e.IsActive());
    e.EventPriority = int(TEventPriority::epCritical);
    e.CountRuns = 3;
    EXPECT_TRUE(e.IsActive());  // critical: seen is not enough
    // A critical notice that was seen stays active through its third run and stops at the fourth.
    e.CountRuns = 4;
    EXPECT_FALSE(e.IsActive());
    e.CountRuns = 1;
    // A click ends even a critical notice, though its run count is back to 1.
    e.UserIsClicked = true;
    EXPECT_FALSE(e.IsActive());
}

TEST_F(QovEventsModel, PicturesTravelWithTheirNotices)
{
    const QString fetched = dir.path() + "/Sessions/";
    // Three notices with one usable picture among them: Q's file is not a PNG at all, and R's is
    // valid but too wide.
    WriteEvents(fetched, Block("P", {"ImageFileName=p.png", "Type=2"}) + Block("Q", {"ImageFileName=bad.png"}) +
                             Block("R", {"ImageFileName=huge.png"}));
    ASSERT_TRUE(WriteBytes(fetched + "p.png", PngBytes(40, 30)));
    ASSERT_TRUE(WriteBytes(fetched + "bad.png", "not a picture"));
    ASSERT_TRUE(WriteBytes(fetched + "huge.png", PngBytes(2000, 4)));
    TQovEventList list(Folder(), QString());
    ASSERT_TRUE(list.AddFromFolder(fetched));
    // A bad picture costs a notice its picture, not its place in the list.
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.Event(0)->PngImage.size(), QSize(40, 30));
    EXPECT_TRUE(list.Event(1)->PngImage.isNull());  // shows its type's picture
    EXPECT_TRUE(list.Event(2)->PngImage.isNull());
    // Saving brings p.png over from the Sessions folder side; a picture that was not read leaves
    // no file behind.
    list.SaveToAppData();
    EXPECT_EQ(QImage(Folder() + "p.png").size(), QSize(40, 30));
    EXPECT_FALSE(QFile::exists(Folder() + "bad.png"));
}

// Reading a notice picture leaves every other reader of the process as it
// was: a 20 MP photo still opens afterwards (as it did before).
TEST_F(QovEventsModel, ANoticePictureLeavesLargePhotosReadable)
{
    // Uses EXPECT because ASSERT returns without a value and so cannot stand in a lambda that
    // returns a path.
    const auto bmp = [&](const QString& name, int w, int h) {
        TIEBitmap picture(w, h);
        picture.Fill(0x33, 0x66, 0x99);
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(SaveImageFile(path, picture, TImageIOParams(), &error)) << error.toStdString();
        return path;
    };
    const QString small = bmp("small.bmp", 8, 8);
    // 5000 by 4000 is 20 million pixels, about 80 MB at four bytes each, so a tight limit left
    // behind by the notice reader could refuse it.
    const QString large = bmp("large.bmp", 5000, 4000);
    TIEBitmap read;
    QString error;
    ASSERT_TRUE(LoadImageFile(small, read, nullptr, &error)) << error.toStdString();
    // Qt keeps this limit for the whole process. It is read after the first photo has loaded, so
    // any limit which that load sets is already part of the value compared later.
    const int limit = QImageReader::allocationLimit();

    ASSERT_TRUE(WriteBytes(dir.filePath("notice.png"), PngBytes(40, 30)));
    ASSERT_EQ(LoadEventPicture(dir.filePath("notice.png")).size(), QSize(40, 30));

    EXPECT_EQ(QImageReader::allocationLimit(), limit);
    ASSERT_TRUE(LoadImageFile(large, read, nullptr, &error)) << error.toStdString();
    EXPECT_EQ(read.Width(), 5000);
    EXPECT_EQ(read.Height(), 4000);
}

TEST_F(QovEventsModel, DamagedFilesGiveTheirValidNotices)
{
    // The end date of good2 cannot be read as a date, yet the notice is expected: a damaged date
    // does not count as an expired one.
    const QString good = Block("good1") + Block("good2", {"DateEnd=31.02.2020x"});
    struct Case {
        const char* name;
        QByteArray bytes;
        int expected;
    };
    // Ends in a third block with no closing line break, its id finished by a Cyrillic letter.
    // Cutting three bytes removes that letter and half of the t, which leaves "cu" as the id, so
    // the notice still counts and three are expected.
    const QByteArray utf16 = Utf16File(good + "\r\n[Event]\r\nID=cut" + QString(QChar(0x0416)));
    // In the garbage row the unclosed [EVENT line opens no notice, so two remain. The binary row
    // gives its length because its bytes include zeros, where QByteArray would otherwise stop.
    const Case cases[] = {
        {"utf-8 without a mark", good.toUtf8(), 2},
        {"odd length", utf16 + QByteArray("\x41"), 3},
        {"cut inside a block", utf16.left(utf16.size() - 3), 3},
        {"garbage between blocks", Utf16File(Block("good1") + "garbage\r\n==\r\n=x\r\n[EVENT\r\n" + Block("good2")), 2},
        {"empty", QByteArray(), 0},
        {"only a mark", QByteArray("\xFF\xFE"), 0},
        {"binary", QByteArray("\xFF\xFE\x00\xD8\x00\xD8\x5B\x00", 8), 0},
    };
    for (const Case& c : cases) {
        QTemporaryDir one;
        const QString folder = one.path() + "/";
        ASSERT_TRUE(WriteBytes(folder + "events.dat", c.bytes));
        TQovEventList list(folder, QString());
        list.LoadFromAppData();
        EXPECT_EQ(list.GetCount(), c.expected) << c.name;
    }
}

TEST_F(QovEventsModel, DeletedHistoryKeepsTheNewest500)
{
    // The file runs from oldest to newest, 20 entries over the limit.
    QString text;
    for (int i = 0; i < 520; ++i)
        text += QStringLiteral("old%1\r\n").arg(i);
    ASSERT_TRUE(WriteBytes(Folder() + "delete_history.dat", Utf16File(text)));
    TQovEventList list(Folder(), QString());
    list.LoadFromAppData();
    ASSERT_EQ(list.EventListDeleted().size(), 500);
    // The excess goes from the front: old0 to old19 are dropped, and the 500 from old20 to old519
    // stay in order.
    EXPECT_EQ(list.EventListDeleted().first(), "old20");
    EXPECT_EQ(list.EventListDeleted().last(), "old519");
}

TEST(QovEventsNames, OnlyBarePngNames)
{
    // Two dots are harmless without a separator, so "..png" passes as a plain name; the extension
    // may be in either case.
    for (const char* ok : {"a.png", "A-b_c.1.PNG", "..png"})
        EXPECT_TRUE(IsSafeEventImageName(QString::fromLatin1(ok))) << ok;
    // Covers both kinds of slash, a drive colon, a percent escape, a trailing space, another
    // extension and a letter outside ASCII. That letter is why these names are read as UTF-8
    // rather than Latin-1.
    for (const char* bad : {"", ".png/", "../x.png", "..\\x.png", "/x.png", "x.png ", "x.jpg", "dir/x.png",
                            "C:x.png", "x%2f.png", "ж.png"})
        EXPECT_FALSE(IsSafeEventImageName(QString::fromUtf8(bad))) << bad;
}

TEST(QovEventsLinks, MakeUtmLink)
{
    // An address ending in .php loses its own query before the tags are added, whatever the case
    // of the extension: page.PHP?x=1&y=2 keeps page.PHP and drops the rest. An empty address gives
    // the tags alone.
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"https://site.example/tutorial.php", "https://site.example/tutorial.php?utm_source=notice&utm_medium=insoft&utm_campaign=tutorial"},
        {"https://site.example/page.PHP?x=1&y=2", "https://site.example/page.PHP?utm_source=notice&utm_medium=insoft&utm_campaign=tutorial"},
        {"https://site.example/a.html?x=1", "https://site.example/a.html?x=1?utm_source=notice&utm_medium=insoft&utm_campaign=tutorial"},
        {"", "?utm_source=notice&utm_medium=insoft&utm_campaign=tutorial"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeUtmLink(QString::fromLatin1(c.url), "insoft", "tutorial"), QString::fromLatin1(c.expected))
            << c.url;
}

}  // namespace
