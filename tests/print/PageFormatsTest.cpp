// Paper formats: the unit conversion with its printed constants and the
// reading of formats.ini, damaged files included.
#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <QTemporaryDir>

#include "output/print/PageFormats.h"
#include "platform/win/TIniFile.h"
#include "support/TestEnv.h"

namespace {

// Leaves the group and the name at their defaults, because the size conversion under test needs
// just the unit, both sides and the resolution.
TPageFormat Mm(double w, double h, int dpi)
{
    TPageFormat f;
    f.PageUnits = TPageUnits::puMm;
    f.PageWidth = w;
    f.PageHeight = h;
    f.PageDpi = dpi;
    return f;
}

// Loads the ini from memory, so damaged files can be tried as string literals without touching the
// disk.
void Read(TPageFormatsManager& m, const char* text)
{
    TIniFile ini;
    ini.LoadFromText(QString::fromUtf8(text));
    m.ReadFromIni(ini);
}

}  // namespace

TEST(PageUnits, ConvertsWithThePrintedFactorsAndRoundsPixelsHalfToEven)
{
    // 210 mm / 25.4 * 300 is 2480.3 and 297 mm gives 3507.9, so one side rounds down and the other
    // up.
    const TPageSizePx a4 = Mm(210, 297, 300).GetSizeInPx();
    EXPECT_EQ(a4.Width, 2480);
    EXPECT_EQ(a4.Height, 3508);

    // At 1 DPI an inch equals a pixel, so 2.5 and 3.5 reach the rounding unchanged and show it
    // going to the even neighbour both times. The row with a DPI of 0 passes because equal units
    // return before the resolution matters.
    struct Case {
        TPageUnits from, to;
        float value, dpi, expected;
    } cases[] = {
        {TPageUnits::puInc, TPageUnits::puPx, 2.5f, 1, 2},  // half to even
        {TPageUnits::puInc, TPageUnits::puPx, 3.5f, 1, 4},
        {TPageUnits::puPx, TPageUnits::puPx, 100.4f, 72, 100.4f},  // same unit: the value as it is
        {TPageUnits::puPx, TPageUnits::puPx, 100, 0, 100},
        {TPageUnits::puPx, TPageUnits::puInc, 300, 300, 1},
        {TPageUnits::puCm, TPageUnits::puMm, 1, 300, 10},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ConvertPageUnit(c.from, c.to, c.value, c.dpi), c.expected) << float(c.value);
    // The printed decimal, not 1/2.54: the round trip moves in the ninth digit.
    const double back = ConvertPageUnit(TPageUnits::puInc, TPageUnits::puCm,
                                        ConvertPageUnit(TPageUnits::puCm, TPageUnits::puInc, 10, 1), 1);
    EXPECT_NEAR(back, 10.0, 1e-5);
    // Equal units win over differing resolutions: 7 px stays 7 and is not rescaled from 300 to 600
    // DPI.
    EXPECT_FLOAT_EQ(ConvertPageUnits(TPageUnits::puPx, TPageUnits::puPx, 7, 300, 600), 7);
    // The source resolution decides here: 600 px / 300 is 2 inches, while dividing by the second
    // DPI would give 1.
    EXPECT_FLOAT_EQ(ConvertPageUnits(TPageUnits::puPx, TPageUnits::puInc, 600, 300, 600), 2);
}

TEST(PageFormatsIni, ReadsSectionsWithDefaultsAndListsAGroupInFileOrder)
{
    TPageFormatsManager m;
    // Section and key names vary in case on purpose, since the lookup has to ignore it. Count
    // promises four formats but three sections follow.
    Read(m,
         "[formats]\ncount=4\n"
         "[FORMAT1]\nGROUP=6\nname=A\nUnits=1\nW=100,5\nH=150\nDPI=200\n"
         "[Format2]\nGroup=3\nName=B\n"
         "[Format3]\nGroup=6\nName=C\nW=abc\nH=\nDPI=x\nUnits=q\n");
    ASSERT_EQ(m.Count(), 4);
    // Indexes start at 0 while the section numbers start at 1, so Format(0) is [FORMAT1].
    const TPageFormat* a = m.Format(0);
    EXPECT_EQ(a->FormatGroup, 6);
    EXPECT_EQ(a->FormatName, QStringLiteral("A"));
    EXPECT_EQ(a->PageUnits, TPageUnits::puMm);
    // The file writes 100,5 with a decimal comma, which has to read the same as 100.5.
    EXPECT_DOUBLE_EQ(a->PageWidth, 100.5);
    EXPECT_EQ(a->PageDpi, 200);
    // No W, H, DPI, Units: 1600 x 1200 pixels at 300 DPI.
    const TPageFormat* b = m.Format(1);
    EXPECT_EQ(b->PageUnits, TPageUnits::puPx);
    EXPECT_DOUBLE_EQ(b->PageWidth, 1600);
    EXPECT_DOUBLE_EQ(b->PageHeight, 1200);
    EXPECT_EQ(b->PageDpi, 300);
    // Values that do not parse take their defaults.
    const TPageFormat* c = m.Format(2);
    EXPECT_DOUBLE_EQ(c->PageWidth, 1600);
    EXPECT_DOUBLE_EQ(c->PageHeight, 1200);
    EXPECT_EQ(c->PageDpi, 300);
    EXPECT_EQ(c->PageUnits, TPageUnits::puPx);
    // Count above the sections present: a default format.
    EXPECT_EQ(m.Format(3)->FormatGroup, -1);
    EXPECT_EQ(m.Format(3)->FormatName, QString());

    // The pointers are compared, not the contents: a group list refers to the manager's own
    // entries. [Format2] belongs to group 3 and is left out.
    const TFormats six = m.GetFormats(6);
    ASSERT_EQ(six.size(), 2u);
    EXPECT_EQ(six[0], a);
    EXPECT_EQ(six[1], c);
    EXPECT_TRUE(m.GetFormats(42).empty());
    EXPECT_EQ(m.Count(), 4);
}

TEST(PageFormatsIni, DamagedCountsGiveAnEmptyList)
{
    // 1001 is the first count above the limit of 1000, and the largest int must not lead to a huge
    // allocation. The empty text has no section at all.
    for (const char* text : {"[Formats]\nCount=-1\n[Format1]\nGroup=6\n", "[Formats]\nCount=1001\n[Format1]\nGroup=6\n",
                             "[Formats]\nCount=2147483647\n", "[Formats]\nCount=lots\n[Format1]\nGroup=6\n", ""}) {
        TPageFormatsManager m;
        // One entry is put in first, so that a count of 0 afterwards proves the old list was
        // dropped.
        Read(m, "[Formats]\nCount=1\n");
        ASSERT_EQ(m.Count(), 1);
        Read(m, text);  // the old list goes first
        EXPECT_EQ(m.Count(), 0) << text;
    }
    TPageFormatsManager m;
    // The limit itself is accepted, even with no format sections to fill the entries.
    Read(m, "[Formats]\nCount=1000\n");
    EXPECT_EQ(m.Count(), 1000);

    // The manager still holds 1000 formats here, so a file that cannot be read has to clear them
    // as well.
    QTemporaryDir dir;
    m.ReadFromINI(dir.filePath(QStringLiteral("missing.ini")));
    EXPECT_EQ(m.Count(), 0);
    m.ReadFromINI(dir.path());  // a folder is no file
    EXPECT_EQ(m.Count(), 0);
}

TEST(PageFormatsIni, TheShippedFileOffersSevenPapersInMillimetres)
{
    TPageFormatsManager m;
    // The path is joined without a separator, so BuiltProgramDir() has to end in a slash.
    m.ReadFromINI(qvtest::BuiltProgramDir() + QStringLiteral("Resources/formats.ini"));
    const TFormats papers = m.GetFormats(6);
    // Fatal on a mismatch, because papers[2] and papers[4] are read below.
    ASSERT_EQ(papers.size(), 7u);
    for (const TPageFormat* f : papers) {
        EXPECT_EQ(f->PageUnits, TPageUnits::puMm);
        // A width equal to its own floor is a whole number of millimetres. The strict comparison
        // after it demands upright paper, so a square would fail.
        EXPECT_EQ(f->PageWidth, std::floor(f->PageWidth));
        EXPECT_LT(f->PageWidth, f->PageHeight);
    }
    EXPECT_DOUBLE_EQ(papers[2]->PageWidth, 150);
    EXPECT_DOUBLE_EQ(papers[2]->PageHeight, 210);
    EXPECT_EQ(papers[4]->FormatName, QStringLiteral("A4"));
    EXPECT_TRUE(QFile::exists(qvtest::BuiltProgramDir() + QStringLiteral("zaglushka.jpg")));
}
