// Natural order of names, the old-log reader and the re-sending pass with a
// sender that records what would go out.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TrackingTestUtil.h"
#include "online/tracking/OldLogs.h"

using namespace onlinetest;

namespace {

// Tests the comparison, the folder listing and the log reader on their own, then SendOldLogs on
// real files in a temporary folder. OldLogPass supplies the folder and entries marked as failed,
// and RecordingSender the two callbacks, which note what they are given and can be made to fail.
// The pass returns "No error" even when a send fails, so its outcome is read from the recorder and
// from what is left on the disk.
TEST(NaturalCompare, OrdersAsAPersonWould)
{
    // Case, and underscore against blank, are ignored at first, so "file_2" against "File 10"
    // comes down to 2 and 10. "Log_1" and "log 1" come out equal, and then plain text puts "L"
    // before "l". The number of digits also decides only at the end: "a007b" precedes "a7c"
    // because b comes before c. 9223372036854775806 still fits 64 bits and so follows the run that
    // is too long.
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"file_2", "File 10", -1},
        {"File 10", "file_2", 1},
        {"abc", "abcd", -1},
        {"abcd", "abc", 1},
        // Equal by the rules: their plain text decides, so the order is total.
        {"Log_1", "log 1", -1},
        {" x ", "x", -1},
        {"x", "x", 0},
        {"", "a", -1},
        {"a", "", 1},
        {"Log2.log", "Log10.log", -1},
        {"a007", "a7", 1},  // the same number: fewer digits first
        {"a007b", "a7c", -1},
        // A run too long for 64 bits comes before every number.
        {"n99999999999999999999999", "n12", -1},
        {"n99999999999999999999999", "n99999999999999999999998", 1},
        {"n9223372036854775806", "n99999999999999999999999", 1},
        {"Б", "а", 1},           // lower-cased first: "б" after "а"
    };
    for (const auto& c : cases)
        EXPECT_EQ(NaturalCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected) << c.a << " / " << c.b;
}

TEST(GetFolderContents, ListsInNaturalOrderAndFilters)
{
    QTemporaryDir dir;
    for (const char* name : {"Log10.log", "Log2.log", "photo.JPG", "clip.mp4", "Log1.log"})
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir("sub");

    QStringList folders, files;
    // Of the two flags the first keeps only videos and the second only pictures, whatever the case
    // of the extension; the last number limits the count, and -1 means no limit. Either list may
    // be null, and a list passed in again is refilled, not added to.
    ASSERT_TRUE(GetFolderContents(dir.path(), &folders, &files, false, false, -1));
    EXPECT_EQ(folders, QStringList{"sub"});
    EXPECT_EQ(files, (QStringList{"clip.mp4", "Log1.log", "Log2.log", "Log10.log", "photo.JPG"}));
    ASSERT_TRUE(GetFolderContents(dir.path(), nullptr, &files, false, false, 2));
    EXPECT_EQ(files.size(), 2);
    ASSERT_TRUE(GetFolderContents(dir.path(), &folders, &files, false, true, -1));
    EXPECT_EQ(files, QStringList{"photo.JPG"});
    ASSERT_TRUE(GetFolderContents(dir.path(), &folders, &files, true, false, -1));
    EXPECT_EQ(files, QStringList{"clip.mp4"});
    EXPECT_FALSE(GetFolderContents(dir.filePath("missing"), &folders, &files, false, false, -1));
}

TEST(OldLogReader, FindsHeaderFailedEntriesAndNormalEnd)
{
    const QDateTime when(QDate(2026, 3, 2), QTime(14, 3, 9));
    // The first argument tells whether the entry was sent. The second of the four was, so three
    // are left in Failed, in the order of the log.
    const QString entries =
        TrackingLogLine(false, true, when, "Events", "EventName=Обрезка\r\nValue1=Тулбар", true) +
        TrackingLogLine(true, true, when, "Events", "EventName=sent", true) +
        TrackingLogLine(false, true, when, "Close_Window", "Window=Levels; Duration=4", false) +
        TrackingLogLine(false, true, when, "Hello_Tracking", QString(), false);
    TOldLog log;
    ASSERT_TRUE(ParseOldLog(EncodeUtf16LE(OldLogText("S1", entries, true)), log));
    EXPECT_TRUE(log.HasHeader);
    EXPECT_TRUE(log.EndedNormally);
    EXPECT_EQ(log.Header, "ID-Project=QRVLINK\r\nID-Version=17.0\r\nID-AB=\r\nHardID=AAAA\r\nMacID=AAAA\r\nSessionID=S1");
    ASSERT_EQ(log.Failed.size(), 3);
    EXPECT_EQ(log.Failed[0].Name, "Events");
    EXPECT_EQ(log.Failed[0].Date, "02.03.2026 14:03:09");
    EXPECT_EQ(log.Failed[0].Values, "EventName=Обрезка\r\nValue1=Тулбар");
    EXPECT_EQ(log.Failed[1].Name, "Close_Window");
    EXPECT_EQ(log.Failed[1].Values, "Window=Levels; Duration=4");
    EXPECT_EQ(log.Failed[2].Name, "Hello_Tracking");
    EXPECT_EQ(log.Failed[2].Values, "");

    // Odd byte counts and nothing at all are not logs of ours.
    EXPECT_FALSE(ParseOldLog(QByteArray("abc"), log));
    EXPECT_FALSE(ParseOldLog(QByteArray(), log));
    // Text without a header is still read as a log. log holds the result of the first parse, so
    // HasHeader has to be set back to false.
    ASSERT_TRUE(ParseOldLog(EncodeUtf16LE("[-][!] x"), log));
    EXPECT_FALSE(log.HasHeader);
}

// The callbacks made here keep a pointer to this object, so the recorder has to outlive the sender
// and must not be copied or moved in between.
struct RecordingSender {
    QStringList sent;      // "name|values|header"
    QStringList uploaded;  // "header|Successful"
    int failFrom = 1 << 30;  // the index of the first send that fails
    TOldLogSender Make()
    {
        TOldLogSender s;
        s.SendToWeb = [this](const QString& name, const QString& values, const QString& header) {
            // Only successful sends are added to sent, so its size stops at failFrom and every
            // later call fails too. With failFrom 1 the first send succeeds and the rest do not.
            if (sent.size() >= failFrom)
                return false;
            sent << name + "|" + values + "|" + header;
            return true;
        };
        s.SendLogFile = [this](const QString& header, const QStringList& lines) {
            // SessionID is the last line of the header, so what follows it is just the session's
            // name. The flag after it is 1 when the log holds an END APP line.
            uploaded << header.section("SessionID=", 1) + "|" +
                            (lines.join("\r\n").contains(" - END APP") ? "1" : "0");
            return true;
        };
        return s;
    }
};

class OldLogPass : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(name); }
    // The entry is marked as not sent and dated 8:00:01, with no leading zero in the hour, which
    // is the form the tests below look for.
    QString Failed(const char* value) const
    {
        return TrackingLogLine(false, true, QDateTime(QDate(2026, 3, 2), QTime(8, 0, 1)), "Events",
                               QStringLiteral("EventName=") + value, true);
    }
};

TEST_F(OldLogPass, ResendsInNaturalOrderWithUserDateAndOldHeaderThenDeletes)
{
    // Log10 is written first on purpose: neither the order of writing nor plain text order, where
    // "Log10" precedes "Log2", gives the expected result.
    ASSERT_TRUE(WriteLog(Path("Log10.log"), OldLogText("S10", Failed("ten"), false)));
    ASSERT_TRUE(WriteLog(Path("Log2.log"), OldLogText("S2", Failed("two"), true)));
    ASSERT_TRUE(WriteLog(Path("Log3.log"), OldLogText("S3", Failed("three"), true)));
    RecordingSender rec;
    // This run's own log is never touched, whatever the case of its path.
    EXPECT_EQ(SendOldLogs(dir.path(), Path("LOG3.LOG"), rec.Make()), "No error");

    ASSERT_EQ(rec.sent.size(), 2);
    EXPECT_TRUE(rec.sent[0].startsWith("Events|EventName=two; UserDate=02.03.2026 8:00:01|"));
    EXPECT_TRUE(rec.sent[0].endsWith("SessionID=S2"));
    EXPECT_TRUE(rec.sent[1].startsWith("Events|EventName=ten; UserDate="));
    // S10 was written without a normal end, so its flag is 0.
    EXPECT_EQ(rec.uploaded, (QStringList{"S2|1", "S10|0"}));
    EXPECT_FALSE(QFile::exists(Path("Log2.log")));
    EXPECT_FALSE(QFile::exists(Path("Log10.log")));
    EXPECT_TRUE(QFile::exists(Path("Log3.log")));
}

TEST_F(OldLogPass, FailedResendWritesTheFileBackWithTheSentOnesFlipped)
{
    ASSERT_TRUE(WriteLog(Path("Log1.log"), OldLogText("S1", Failed("a") + Failed("b") + Failed("c"), true)));
    RecordingSender rec;
    // The first entry goes out and the next send fails. The log is then neither uploaded nor
    // deleted, so that a later pass can try b and c again without repeating a.
    rec.failFrom = 1;
    EXPECT_EQ(SendOldLogs(dir.path(), Path("Log9.log"), rec.Make()), "No error");
    EXPECT_EQ(rec.sent.size(), 1);
    EXPECT_TRUE(rec.uploaded.isEmpty());
    const QString back = ReadLog(Path("Log1.log"));
    EXPECT_EQ(back.count("[+][!] 02.03.2026 8:00:01 - Events\r\nEventName=a"), 1);
    // b and c keep their minus, while a has changed to a plus in the same file.
    EXPECT_EQ(back.count("[-][!] "), 2);
    EXPECT_TRUE(back.contains("SessionID=S1"));
}

TEST_F(OldLogPass, DamagedLogsAreDeletedWithoutARequest)
{
    QFile odd(Path("Log1.log"));
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    // The length is given because the data holds a zero byte. Five bytes are the mark, one whole
    // unit and half of another, so the count is odd.
    odd.write("\xFF\xFE[\x00-", 5);
    odd.close();
    ASSERT_TRUE(WriteLog(Path("Log2.log"), "[-][!] 01.01.2026 1:00:00 - Events\r\nEventName=x\r\n"));  // no header
    QFile garbage(Path("Log3.log"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // 4096 is even, so this file passes the byte count and must be dropped for having no header.
    garbage.write(QByteArray(4096, '\x5B'));
    garbage.close();
    QFile::link(Path("Log2.log"), Path("Log4.log"));  // a link is left alone
    QDir(dir.path()).mkdir("Log5.log");                // and so is a folder
    RecordingSender rec;
    EXPECT_EQ(SendOldLogs(dir.path(), Path("Log9.log"), rec.Make()), "No error");
    EXPECT_TRUE(rec.sent.isEmpty());
    EXPECT_TRUE(rec.uploaded.isEmpty());
    for (const char* name : {"Log1.log", "Log2.log", "Log3.log"})
        EXPECT_FALSE(QFile::exists(Path(name))) << name;
    // Log2.log is deleted in the pass, so the link now points to nothing; isSymLink still finds
    // it, where exists() would say no.
    EXPECT_TRUE(QFileInfo(Path("Log4.log")).isSymLink());
    EXPECT_TRUE(QFileInfo(Path("Log5.log")).isDir());
}

}  // namespace
