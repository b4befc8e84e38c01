// The pieces the tracking client writes: stamps, log lines, the JSON body,
// the log's name and encoding, and what it reports about the machine.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "online/tracking/SystemInfo.h"
#include "online/tracking/TrackingFormat.h"

namespace {

// Feeds fixed inputs to the functions that shape the tracking client's text and compares the
// results exactly, then does the same for the readers of processor, memory and language data. The
// expected values are written out by hand, except where the home folder or the real machine is
// involved and a test can check only the shape. The tests share no state, so they can run in any
// order.
TEST(TrackingFormat, StampIsTheTimeInUtcPlus3)
{
    const QDateTime noon(QDate(2026, 3, 31), QTime(12, 0));
    // The stamp is local time minus the offset plus 3 hours: 12 - 5 + 3 = 10, and with offset 0 it
    // is 15.
    EXPECT_EQ(TrackingStamp(noon, 5).time(), QTime(10, 0));
    EXPECT_EQ(TrackingStamp(noon, 3).time(), QTime(12, 0));
    EXPECT_EQ(TrackingStamp(noon, 0).time(), QTime(15, 0));
    // The shift can cross midnight: 23:30 + 2 + 3 hours is 4:30 on the next day, which is also the
    // next month.
    EXPECT_EQ(TrackingStamp(QDateTime(QDate(2026, 3, 31), QTime(23, 30)), -2).date(), QDate(2026, 4, 1));
}

TEST(TrackingFormat, LogLineShapes)
{
    const QDateTime t(QDate(2026, 1, 5), QTime(7, 4, 3));
    // The first flag picks [+] or [-], the second [!] or a blank. Day and month are padded to two
    // digits, the hour is not. Without values the colon after the name is left out too.
    EXPECT_EQ(TrackingLogLine(true, false, t, "BEGIN APP", "", false), "[+][ ] 05.01.2026 7:04:03 - BEGIN APP\r\n");
    EXPECT_EQ(TrackingLogLine(false, true, t, "Open_Window", "Window=Levels", false),
              "[-][!] 05.01.2026 7:04:03 - Open_Window: Window=Levels\r\n");
    // The last flag puts the values on lines of their own and closes the entry with an empty line.
    EXPECT_EQ(TrackingLogLine(true, true, t, "Events", "EventName=A\r\nValue1=B", true),
              "[+][!] 05.01.2026 7:04:03 - Events\r\nEventName=A\r\nValue1=B\r\n\r\n");
}

TEST(TrackingFormat, Utf16LittleEndianWithoutMark)
{
    const QString text = QStringLiteral("Кадр\r\n");
    const QByteArray bytes = EncodeUtf16LE(text);
    // Exactly two bytes for each unit leaves no room for a byte order mark.
    ASSERT_EQ(bytes.size(), text.size() * 2);
    EXPECT_EQ(bytes.left(2), QByteArray("\x1A\x04", 2));  // "К" = U+041A
    QString back;
    ASSERT_TRUE(DecodeUtf16LE(bytes, back));
    EXPECT_EQ(back, text);
    // The literal is split because "a" is a hex digit and would be read as part of \xFE. The
    // explicit length 4 keeps the trailing zero byte. Decoding accepts the mark and removes it.
    ASSERT_TRUE(DecodeUtf16LE(QByteArray("\xFF\xFE" "a\x00", 4), back));
    EXPECT_EQ(back, "a");
    // Three bytes cannot make whole 16-bit units.
    EXPECT_FALSE(DecodeUtf16LE(QByteArray("abc"), back));
}

TEST(TrackingFormat, JsonKeepsLineOrderSplitsAtSemicolonAndDropsNamelessPieces)
{
    // Pieces end at a semicolon or a line break and are cut at their first "=", so "Key=c=d" gives
    // the value "c=d". "b" has no "=" and "=x" no name, so both go.
    const QByteArray json = TrackingJson("Events", "ID-Project=QRVLINK; EventName=Обрезка\r\nValue1=a; b; Key=c=d\r\n=x");
    // Raw bytes are compared because QJsonObject sorts its keys and would hide the order.
    EXPECT_EQ(json, QByteArray(R"({"Events":{"ID-Project":"QRVLINK","EventName":"Обрезка","Value1":"a","Key":"c=d"}})"));
    const QJsonObject inner = QJsonDocument::fromJson(TrackingJson("N", "A=\"quoted\"\\")).object().value("N").toObject();
    EXPECT_EQ(inner.value("A").toString(), "\"quoted\"\\");
}

TEST(TrackingFormat, HomeFolderShowsAsTilde)
{
    const QString home = QDir::homePath();
    EXPECT_EQ(ScrubHome("File=" + home + "/Pictures/a.jpg"), "File=~/Pictures/a.jpg");
    EXPECT_EQ(ScrubHome("/usr/share/x"), "/usr/share/x");
}

TEST(TrackingFormat, LogFileTakesTheSmallestFreeNumber)
{
    QTemporaryDir dir;
    // The temporary QFile closes at the end of the statement, leaving an empty file.
    const auto touch = [&](const char* name) { QFile(dir.filePath(name)).open(QIODevice::WriteOnly); };
    EXPECT_EQ(QFileInfo(NextLogFileName(dir.path())).fileName(), "Log1.log");
    touch("Log1.log");
    touch("Log2.log");
    EXPECT_EQ(QFileInfo(NextLogFileName(dir.path())).fileName(), "Log3.log");
    QFile::remove(dir.filePath("Log1.log"));
    EXPECT_EQ(QFileInfo(NextLogFileName(dir.path())).fileName(), "Log1.log");
    EXPECT_TRUE(NextLogFileName(QString()).isEmpty());
}

TEST(SystemInfo, ProcessorNameIsCleanedAndSplit)
{
    // The first word is the vendor; "(R)", "(TM)", "CPU" and "Processor" are dropped. The space
    // before a dropped last word stays, so "Core i5 " ends in one. A single word serves as both
    // vendor and model.
    const struct {
        const char* name;
        const char* vendor;
        const char* model;
    } cases[] = {
        {"Intel(R) Core(TM) i5 CPU", "Intel", "Core i5 "},
        {"AMD Ryzen 7 5800X 8-Core Processor", "AMD", "Ryzen 7 5800X 8-Core "},
        {"Intel(R) Core(TM) i7-9700 CPU @ 3.00GHz", "Intel", "Core i7-9700 @ 3.00GHz"},
        {"Graviton", "Graviton", "Graviton"},
    };
    for (const auto& c : cases) {
        QString vendor, model;
        SplitCpuName(c.name, vendor, model);
        EXPECT_EQ(vendor, c.vendor) << c.name;
        EXPECT_EQ(model, c.model) << c.name;
    }
}

TEST(SystemInfo, ProcAndMemInfoAreRead)
{
    QString name;
    int cores = 0;
    // The first model name wins, while the cores are counted by the "processor" lines, here two.
    EXPECT_TRUE(ParseCpuInfo("processor\t: 0\nmodel name\t: Intel(R) Xeon(R) CPU\nprocessor\t: 1\nmodel name\t: other\n",
                             name, cores));
    EXPECT_EQ(name, "Intel(R) Xeon(R) CPU");
    EXPECT_EQ(cores, 2);
    EXPECT_FALSE(ParseCpuInfo("processor : 0\nBogoMIPS : 50\n", name, cores));  // no name given
    // 16318504 kB / 1024 is 15936.04, cut to whole MiB.
    EXPECT_EQ(ParseMemInfoMiB("MemFree: 10 kB\nMemTotal:       16318504 kB\n"), 15936);
    EXPECT_EQ(ParseMemInfoMiB("garbage"), 0);
    EXPECT_EQ(LanguageIdOf("ru_RU"), 1049);
    EXPECT_EQ(LanguageIdOf("en_US"), 1033);
    EXPECT_EQ(LanguageIdOf("xx_YY"), 0);
    EXPECT_EQ(GetMD5(""), "d41d8cd98f00b204e9800998ecf8427e");

    TSystemInformationTracking info;
    ASSERT_TRUE(GetSystemInformation(info));
    EXPECT_GT(info.RAMSize, 0);
    const QString values = SystemInfoValues(info);
    // No graphics context at start-up: the graphics fields say so, the
    // drivers always.
    for (const char* field : {"GPUVendor", "GPUModel", "GPUDrivers", "GPUOpenGL"})
        EXPECT_TRUE(values.contains(QStringLiteral("\r\n%1=Unkown\r\n").arg(QLatin1String(field)))) << field;
    EXPECT_TRUE(values.startsWith("OSVersion="));
    EXPECT_TRUE(values.endsWith("\r\nEnvApps="));
    // Sixteen line breaks separate seventeen lines; the last, EnvApps, has none after it.
    EXPECT_EQ(values.count("\r\n"), 16);
}

TEST(SystemInfo, WindowTimesAreWholeSecondsLastOpenedFirst)
{
    QDateTime now(QDate(2026, 3, 31), QTime(12, 0));
    TWindowTimesHelper times([&] { return now; });
    times.OpenWindow("Levels");
    now = now.addSecs(5);
    times.OpenWindow("Levels");
    now = now.addMSecs(7900);
    // Fractions are cut, not rounded: 7.9 s gives 7, and the first opening, 5 + 7.9 = 12.9 s ago,
    // gives 12. With no opening left the result is 0.
    EXPECT_EQ(times.CloseWindow("Levels"), 7);   // the second opening
    EXPECT_EQ(times.CloseWindow("Levels"), 12);  // then the first
    EXPECT_EQ(times.CloseWindow("Levels"), 0);
    times.OpenWindow("Curves");
    now = now.addSecs(-60);  // the clock went back
    EXPECT_EQ(times.CloseWindow("Curves"), 0);
}

}  // namespace
