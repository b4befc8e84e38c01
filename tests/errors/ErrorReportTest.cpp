/*
 * Checks the text of an error report and the two sources that feed it: stack frames and the
 * description of the operating system. Report tests fill a TErrorReportData by hand and compare
 * the lines BuildErrorReport returns, so their results do not depend on the machine. The frame and
 * os-release parsers likewise get fixed text. Only the calls that capture the live stack and query
 * the running system depend on the environment, and those are checked just for being non-empty.
 */
#include <gtest/gtest.h>

#include "shell/errors/ErrorReport.h"
#include "shell/errors/StackTrace.h"
#include "shell/errors/SystemDescription.h"

namespace {

// Sets the optional parts too, so no line falls back to nil. The history values agree with each
// other: two points, two captions, and index 1 selects the second caption, which BlockText
// repeats.
TErrorReportData FullReport()
{
    TErrorReportData d;
    d.AppName = QStringLiteral("Кварвелинк");
    d.Version = QStringLiteral("17.0");
    d.OS = {QStringLiteral("Debian GNU/Linux"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
            QStringLiteral("linux 6.1.0"), QStringLiteral("64-bit (x86_64)")};
    d.ScreenSize = QSize(1920, 1080);
    d.ActiveForm = QStringLiteral("MainForm");
    d.MainFormSize = QSize(1200, 800);
    d.ActiveControl = QStringLiteral("HList");
    d.PhotoName = QStringLiteral("/home/u/cat.jpg");
    d.PhotoSize = QSize(640, 480);
    d.ErrorName = QStringLiteral("std::out_of_range");
    d.ErrorMessage = QStringLiteral("index 7");
    d.StackTrace = QStringList{QStringLiteral("frame a"), QStringLiteral("frame b")};
    d.HistoryPointCount = 2;
    d.HistoryItemIndex = 1;
    d.HistoryCaptions = QStringList{QStringLiteral("Открытие"), QStringLiteral("Кадрирование")};
    d.BlockText = QStringLiteral("Кадрирование");
    return d;
}

}  // namespace

TEST(ErrorReport, FullReportLinesInOrder)
{
    // The whole list is compared, so order, spacing and the trailing blanks after
    // "ErrorStackTrace: " and "Start- " all count. Screen and form sizes read width first, while
    // the photo size puts height first.
    const QStringList expected = {
        "App: Кварвелинк; Version: 17.0",
        "CompanyOS: Debian GNU/Linux; OS: Debian GNU/Linux 12 (bookworm) linux 6.1.0 64-bit (x86_64)",
        "ScreenSize: 1920X1080",
        "ActiveForm: MainForm",
        "MainFormSize: 1200X800",
        "ActiveControl: HList",
        "PhotoName: /home/u/cat.jpg",
        "PhotoSize: Height=480; Width=640",
        "ErrorName: std::out_of_range",
        "ErrorMessage: index 7",
        "ErrorStackTrace: ",
        "Start- ",
        "frame a",
        "frame b",
        "-Finish",
        "HistoryPointCount: 2 0",
        "HistoryItemIndex : 1",
        "HistoryArrayIndex N0 : Открытие",
        "HistoryArrayIndex N1 : Кадрирование",
        "CurrentOperationText: Кадрирование",
    };
    EXPECT_EQ(BuildErrorReport(FullReport()), expected);
}

TEST(ErrorReport, MissingPartsAreWrittenAsNil)
{
    // Only the name and version are set; the remaining lines show the defaults, such as a history
    // index of -1.
    TErrorReportData d;
    d.AppName = QStringLiteral("Кварвелинк");
    d.Version = QStringLiteral("17.0");
    const QStringList lines = BuildErrorReport(d);
    for (const char* line : {"ActiveForm: nil", "MainForm: nil", "ActiveControl: nil", "PhotoName: ",
                             "PhotoSize: Height=0; Width=0", "ErrorStackTrace: nil", "HistoryPointCount: 0 0",
                             "HistoryItemIndex : -1", "HistoryArray : nil", "CurrentOperationText: nil"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    // The Start and Finish markers frame a trace that exists; without one, a single nil line
    // stands in their place.
    EXPECT_FALSE(lines.contains(QStringLiteral("Start- ")));

    // A history store with no points writes no history line at all.
    d.HistoryCaptions = QStringList();
    // Captions left unset give "HistoryArray : nil", but an empty list gives nothing. The searched
    // text is also the start of "HistoryArrayIndex", so this one check rules out both forms.
    EXPECT_FALSE(BuildErrorReport(d).join('\n').contains(QStringLiteral("HistoryArray")));
}

TEST(StackTrace, DemangleFrameReplacesOnlyMangledNames)
{
    // Only the symbol between the parenthesis and the offset may change; module path, offset and
    // address stay as they were. The later rows cover an empty symbol, a plain C name, a frame
    // without parentheses and a symbol without an offset.
    const struct {
        const char* frame;
        const char* expected;
    } cases[] = {
        {"prog(_ZN3qov5Apply3runEi+0x1a) [0x55d0]", "prog(qov::Apply::run(int)+0x1a) [0x55d0]"},
        {"/lib/libQt6Core.so.6(_ZN7QObject5eventEP6QEvent+0x4) [0x7f00]",
         "/lib/libQt6Core.so.6(QObject::event(QEvent*)+0x4) [0x7f00]"},
        {"prog(+0x1a) [0x55d0]", "prog(+0x1a) [0x55d0]"},
        {"prog(main+0x5) [0x55d0]", "prog(main+0x5) [0x55d0]"},
        {"prog [0x55d0]", "prog [0x55d0]"},
        {"prog(_ZN3qov3runEv) [0x55d0]", "prog(qov::run()) [0x55d0]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DemangleFrame(c.frame), QString::fromUtf8(c.expected)) << c.frame;
    EXPECT_FALSE(CaptureStackTrace().isEmpty());
}

TEST(SystemDescription, OsReleaseQuotingAndEscapes)
{
    // After C++ unescaping, the VERSION line holds \" inside double quotes, which the parser must
    // turn into a bare quote. In the single-quoted PRETTY_NAME the backslash is literal and stays.
    const QByteArray text = "# written by the distribution\n"
                            "NAME=\"Debian GNU/Linux\"\n"
                            "PRETTY_NAME='Debian 12 \\ (single)'\n"
                            "VERSION=\"12 \\\"bookworm\\\"\"\n"
                            "ID=debian\n"
                            "BROKEN=\"no end\n"
                            "=value without key\n"
                            "no equals sign\n";
    const QHash<QString, QString> pairs = ParseOsRelease(text);
    EXPECT_EQ(pairs.value("NAME"), "Debian GNU/Linux");
    EXPECT_EQ(pairs.value("PRETTY_NAME"), "Debian 12 \\ (single)");
    EXPECT_EQ(pairs.value("VERSION"), "12 \"bookworm\"");
    EXPECT_EQ(pairs.value("ID"), "debian");
    // Exactly four pairs means the comment, the unterminated quote, the empty key and the line
    // without an equals sign were all dropped, without spoiling the valid lines before them.
    EXPECT_EQ(pairs.size(), 4);
}

TEST(SystemDescription, NamesFallBackAndBitsFollowTheMachine)
{
    const QHash<QString, QString> full = {{"NAME", "Debian GNU/Linux"},
                                          {"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"}};
    TSystemDescription d = DescribeSystem(full, "Qt name", "linux", "6.1.0", "x86_64");
    EXPECT_EQ(d.Vendor, "Debian GNU/Linux");
    EXPECT_EQ(d.System, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(d.Edition, "linux 6.1.0");
    EXPECT_EQ(d.Bits, "64-bit (x86_64)");

    // Without PRETTY_NAME, the system name is joined from NAME and VERSION: "Alpine" and "3.19"
    // give "Alpine 3.19".
    d = DescribeSystem({{"NAME", "Alpine"}, {"VERSION", "3.19"}}, "Qt name", "linux", "6.6", "i686");
    EXPECT_EQ(d.System, "Alpine 3.19");
    EXPECT_EQ(d.Bits, "32-bit (i686)");

    // With no os-release pairs at all, the Qt name serves as both vendor and system.
    d = DescribeSystem({}, "Qt name", "linux", "6.6", "arm64");
    EXPECT_EQ(d.Vendor, "Qt name");
    EXPECT_EQ(d.System, "Qt name");
    EXPECT_EQ(d.Bits, "64-bit (arm64)");

    // The running system always gives something to report.
    const TSystemDescription here = GetSystemDescription();
    EXPECT_FALSE(here.System.isEmpty());
    EXPECT_FALSE(here.Edition.isEmpty());
}
