// The print wizard's rules without a window: the format groups, the
// orientation and date filters, the settings with their defaults and
// limits, and the layout arithmetic.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "output/print/wizard/PrintWizardRules.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

// The recent box is the plain one with PDF put in at index 8, so from there on the same index
// means different formats in the two boxes. That is why PrintIsEquilExts takes withPdf beside the
// entry.
TEST(PrintWizardRules, FormatBoxesAndExtensionGroups)
{
    const QStringList all = PrintFormatCaptions(false);
    const QStringList recent = PrintFormatCaptions(true);
    // ASSERT, since the lines below index both lists up to 9 and must not run on shorter ones.
    ASSERT_EQ(all.size(), 10);
    ASSERT_EQ(recent.size(), 11);
    EXPECT_EQ(all[0], QStringLiteral("Все форматы"));
    EXPECT_EQ(recent[8], QStringLiteral("Adobe PDF  (*.pdf)"));
    EXPECT_EQ(recent[7], all[7]);  // pixmap before PDF
    EXPECT_EQ(recent[9], all[8]);  // PSD after it

    struct Case {
        const char* ext;
        int entry;
        bool withPdf;
        bool in;
    };
    // Matching ignores case but needs the leading dot. The same .psd is entry 8 without PDF and 9
    // with it, so 10 refuses it there. Entry 0 takes .pdf only when withPdf is set and still
    // refuses .txt; the indexes 11 and -1 match nothing.
    const Case cases[] = {
        {".TIFF", 1, false, true}, {".g3f", 1, false, true},  {".gif", 2, false, true}, {".JPE", 3, false, true},
        {".jif", 3, false, true},  {".rle", 4, false, true},  {".png", 5, false, true}, {".vst", 6, false, true},
        {".pbm", 7, false, true},  {".psd", 8, false, true},  {".NRW", 9, false, true}, {".arw", 9, false, true},
        {".jpg", 5, false, false}, {".pdf", 0, false, false}, {".pdf", 8, true, true},  {".psd", 9, true, true},
        {".dng", 10, true, true},  {".psd", 10, true, false}, {".pdf", 0, true, true},  {".txt", 0, true, false},
        {"jpg", 3, false, false},  {".jpg", 11, true, false}, {".jpg", -1, false, false},
    };
    // The streamed text names the failing row, as the whole table shares one source line.
    for (const Case& c : cases)
        EXPECT_EQ(PrintIsEquilExts(QString::fromLatin1(c.ext), c.entry, c.withPdf), c.in)
            << c.ext << " entry " << c.entry << (c.withPdf ? " recent" : " all");
}

TEST(PrintWizardRules, OrientationFilter)
{
    // Equal sides count as horizontal: 500 x 500 passes poHorizontal and fails poVertical. With
    // poAny even an unknown size passes.
    const QSize square(500, 500), wide(600, 400), tall(400, 600);
    EXPECT_TRUE(PassesOrientation(poHorizontal, square));
    EXPECT_FALSE(PassesOrientation(poVertical, square));
    EXPECT_TRUE(PassesOrientation(poHorizontal, wide));
    EXPECT_FALSE(PassesOrientation(poHorizontal, tall));
    EXPECT_TRUE(PassesOrientation(poVertical, tall));
    EXPECT_TRUE(PassesOrientation(poAny, std::nullopt));

    // A square picture is not listed under "Вертикальная"; the size is
    // asked only when an orientation is chosen.
    int asked = 0;
    // Captures by reference, so each size lookup made inside FilterToAll shows in asked.
    const auto size = [&](const QString&) {
        ++asked;
        return std::optional<QSize>(square);
    };
    TPrintAllFilter f;
    // The range is wide enough to hold the 2024 date, leaving the orientation alone to decide the
    // results.
    f.From = QDate(2020, 1, 1);
    f.To = QDate(2030, 1, 1);
    const QDateTime when(QDate(2024, 5, 1), QTime(12, 0));
    EXPECT_TRUE(FilterToAll(QStringLiteral("/p/a.jpg"), when, f, size));
    EXPECT_EQ(asked, 0);
    f.Orientation = poVertical;
    EXPECT_FALSE(FilterToAll(QStringLiteral("/p/a.jpg"), when, f, size));
    f.Orientation = poHorizontal;
    EXPECT_TRUE(FilterToAll(QStringLiteral("/p/a.jpg"), when, f, size));
    // One lookup for each of the two calls with an orientation set; the first call, without one,
    // added none.
    EXPECT_EQ(asked, 2);
}

// Both ends of the range count as whole days: 10 March 00:00 and 20 March 23:00 pass, while an
// hour before the first or after the last fails. The size lookup can stay empty only because no
// orientation is chosen; a case that sets one needs a real lookup.
TEST(PrintWizardRules, AllFilesDates)
{
    TPrintAllFilter f;
    f.From = QDate(2024, 3, 10);
    f.To = QDate(2024, 3, 20);
    const auto at = [](int day, int h) { return std::optional<QDateTime>(QDateTime(QDate(2024, 3, day), QTime(h, 0))); };
    const QString jpg = QStringLiteral("/p/a.jpg");
    EXPECT_TRUE(FilterToAll(jpg, at(10, 0), f, {}));
    EXPECT_FALSE(FilterToAll(jpg, at(9, 23), f, {}));
    EXPECT_TRUE(FilterToAll(jpg, at(20, 23), f, {}));  // the whole To day
    EXPECT_FALSE(FilterToAll(jpg, at(21, 0), f, {}));
    // A file that cannot be opened takes the From date.
    EXPECT_TRUE(FilterToAll(jpg, std::nullopt, f, {}));
    // Wrong format, or no extension at all.
    EXPECT_FALSE(FilterToAll(QStringLiteral("/p/a.txt"), at(12, 0), f, {}));
    EXPECT_FALSE(FilterToAll(QStringLiteral("/p/jpg"), at(12, 0), f, {}));
    // Counted as in the box without PDF.
    f.Format = 5;  // PNG
    EXPECT_FALSE(FilterToAll(jpg, at(12, 0), f, {}));
    EXPECT_TRUE(FilterToAll(QStringLiteral("/p/b.PNG"), at(12, 0), f, {}));
}

TEST(PrintWizardRules, RecentEntries)
{
    // Today is passed in rather than taken from the clock, so the results don't depend on the day
    // of the run.
    const QDate today(2025, 6, 15);
    TPrintRecentFilter f;
    const QString file = QStringLiteral("/photos/Summer Trip.jpg");
    EXPECT_TRUE(FilterRecentEntry(file, QDateTime(today, QTime(18, 30)), today, f, {}));
    EXPECT_FALSE(FilterRecentEntry(file, QDateTime(today.addDays(1), QTime(0, 1)), today, f, {}));
    // An invalid time is refused here, unlike in FilterToAll, where a missing date still passes.
    EXPECT_FALSE(FilterRecentEntry(file, QDateTime(), today, f, {}));

    f.Search = QStringLiteral("Trip");
    EXPECT_TRUE(FilterRecentEntry(file, today.startOfDay(), today, f, {}));
    f.Search = QStringLiteral("trip");  // case-sensitive
    EXPECT_FALSE(FilterRecentEntry(file, today.startOfDay(), today, f, {}));
    f.Search = QStringLiteral("jpg");  // the extension is not searched
    EXPECT_FALSE(FilterRecentEntry(file, today.startOfDay(), today, f, {}));
    // A search left at "jpg" would refuse the files below before their format could matter.
    f.Search.clear();

    f.Format = 8;  // PDF lists only PDFs
    EXPECT_FALSE(FilterRecentEntry(file, today.startOfDay(), today, f, {}));
    EXPECT_TRUE(FilterRecentEntry(QStringLiteral("/d/a.pdf"), today.startOfDay(), today, f, {}));
    // With PDF at 8, PSD moves to 9 and the camera formats to 10; the box without PDF has them at
    // 8 and 9.
    f.Format = 9;
    EXPECT_TRUE(FilterRecentEntry(QStringLiteral("/d/a.psd"), today.startOfDay(), today, f, {}));
    f.Format = 10;
    EXPECT_TRUE(FilterRecentEntry(QStringLiteral("/d/a.CR2"), today.startOfDay(), today, f, {}));
    EXPECT_FALSE(FilterRecentEntry(QStringLiteral("/d/a.pdf"), today.startOfDay(), today, f, {}));
}

// Gives each test an emptied program key, left open in reg so that values can be written and read
// by bare name.
class PrintWizardSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root comes first because DeleteKey works on a path below it. Deleting before opening
        // keeps values written by one test from reaching the next, and a failed open stops the
        // test before its body.
        reg.SetRootKey(TRootKey::HKEY_CURRENT_USER);
        reg.DeleteKey(ProgramRegistryKey);
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    }
    TRegistry reg;
    const QDate today{2025, 6, 15};
};

TEST_F(PrintWizardSettingsTest, FirstStartDefaults)
{
    const TPrintWizardSettings s = ReadPrintWizardSettings(reg, today);
    EXPECT_EQ(s.ActiveTab, 0);
    EXPECT_EQ(s.LPanelW, 315);
    // The dates reach 3650 days to either side of today: from 2015-06-18 to 2035-06-13 for this
    // fixture's day.
    EXPECT_EQ(s.DateFrom, today.addDays(-3650));
    EXPECT_EQ(s.DateTo, today.addDays(3650));
    EXPECT_TRUE(s.Landscape);
    EXPECT_TRUE(s.FitImg);
    EXPECT_TRUE(s.SM_Checked);
    EXPECT_FALSE(s.HidePrintInfoPanel);
    EXPECT_EQ(s.FLeft + s.FTop + s.FRight + s.FBottom, 0);
    EXPECT_EQ(s.FOffsetH, 5);
    EXPECT_EQ(s.FOffsetV, 5);
    EXPECT_FALSE(s.FormatsBox);
    EXPECT_TRUE(s.AllTreeViewPath.isEmpty());

    // With no stored window size the placement takes nine tenths of the screen: 1920 gives 1728
    // and 1080 gives 972.
    const TWindowPlacement p = DecidePrintWizardPlacement(s, QRect(0, 0, 1920, 1080), QPoint(100, 50));
    EXPECT_EQ(p.Size, QSize(1728, 972));
    EXPECT_FALSE(p.Maximize);
}

TEST_F(PrintWizardSettingsTest, WrittenValuesComeBack)
{
    // The folder has to exist while the settings are read, as a stored path to a missing folder
    // comes back empty.
    QTemporaryDir folder;
    // The values set below differ from the defaults, and the margins and offsets from one another,
    // so a value that is lost or swapped shows up.
    TPrintWizardSettings s = DefaultPrintWizardSettings(today);
    s.ActiveTab = 2;
    s.DateFrom = QDate(2001, 2, 3);
    s.DateTo = QDate(2030, 4, 5);
    // Without this mark the stored To date would be passed over in favour of today plus 3650 days,
    // as the end of this test shows.
    s.HandChangeDateToRec = true;
    s.LPanelW = 400;
    s.AllEnMViewH = 250;
    s.AllTreeViewPath = folder.path();
    s.FitImg = false;
    s.Landscape = false;
    s.FormatsBox = 4;
    s.SM_Checked = false;
    s.FLeft = 3;
    s.FTop = 4;
    s.FRight = 5;
    s.FBottom = 6;
    s.FOffsetH = 7;
    s.FOffsetV = 8;
    s.FormPrintW = 1000;
    s.FormPrintH = 700;
    WritePrintWizardSettings(reg, s);

    const TPrintWizardSettings r = ReadPrintWizardSettings(reg, today);
    EXPECT_EQ(r.ActiveTab, 2);
    EXPECT_EQ(r.DateFrom, s.DateFrom);
    EXPECT_EQ(r.DateTo, s.DateTo);  // set by hand: it comes back
    EXPECT_EQ(r.LPanelW, 400);
    EXPECT_EQ(r.AllEnMViewH, 250);
    EXPECT_EQ(r.AllTreeViewPath, QDir::cleanPath(folder.path()));
    EXPECT_FALSE(r.FitImg);
    EXPECT_FALSE(r.Landscape);
    EXPECT_EQ(r.FormatsBox, 4);
    EXPECT_FALSE(r.SM_Checked);
    EXPECT_EQ(r.FLeft, 3);
    EXPECT_EQ(r.FTop, 4);
    EXPECT_EQ(r.FRight, 5);
    EXPECT_EQ(r.FBottom, 6);
    EXPECT_EQ(r.FOffsetH, 7);
    EXPECT_EQ(r.FOffsetV, 8);
    EXPECT_EQ(r.FormPrintW, 1000);
    EXPECT_EQ(r.FormPrintH, 700);

    // Not set by hand: the To date follows today.
    reg.DeleteValue(QStringLiteral("HandChangeDateToAll"));
    // Both marks have to go. The 2030 date is still stored, yet the read now gives 2035-06-13.
    reg.DeleteValue(QStringLiteral("HandChangeDateToRec"));
    EXPECT_EQ(ReadPrintWizardSettings(reg, today).DateTo, today.addDays(3650));
}

TEST_F(PrintWizardSettingsTest, BadStoredValuesTakeDefaults)
{
    // A refused value falls back to its default, not to the nearest limit: the width 80 becomes
    // 315 and the offset 5000 becomes 5. Text where a number or a flag belongs is treated the same
    // way.
    reg.WriteInteger(QStringLiteral("LPanelW"), 80);
    reg.WriteInteger(QStringLiteral("RecActSheetPrint"), 7);
    reg.WriteString(QStringLiteral("AllTreeViewPath"), QStringLiteral("/no/such/folder/here"));
    reg.WriteFloat(QStringLiteral("RecDateFromAll"), -1e9);
    reg.WriteFloat(QStringLiteral("FTop"), -3);
    reg.WriteFloat(QStringLiteral("FOffsetH"), 5000);
    reg.WriteString(QStringLiteral("FOffsetV"), QStringLiteral("wide"));
    reg.WriteInteger(QStringLiteral("FormPrintW"), -20);
    reg.WriteInteger(QStringLiteral("FormatsBox"), -1);
    reg.WriteString(QStringLiteral("FitImg"), QStringLiteral("yes"));
    const TPrintWizardSettings s = ReadPrintWizardSettings(reg, today);
    EXPECT_EQ(s.LPanelW, 315);
    EXPECT_EQ(s.ActiveTab, 0);
    EXPECT_TRUE(s.AllTreeViewPath.isEmpty());
    EXPECT_EQ(s.DateFrom, today.addDays(-3650));
    EXPECT_EQ(s.FTop, 0);
    EXPECT_EQ(s.FOffsetH, 5);
    EXPECT_EQ(s.FOffsetV, 5);
    EXPECT_FALSE(s.FormPrintW);
    EXPECT_FALSE(s.FormatsBox);
    EXPECT_TRUE(s.FitImg);

    // FitImg is read after SaveCompositionProp and wins.
    reg.WriteBool(QStringLiteral("SaveCompositionProp"), true);
    // The two flags disagree on purpose, so the result shows which one decides.
    reg.WriteBool(QStringLiteral("FitImg"), false);
    EXPECT_FALSE(ReadPrintWizardSettings(reg, today).FitImg);
    // With FitImg gone, SaveCompositionProp supplies the value: false here, although the default
    // is true.
    reg.DeleteValue(QStringLiteral("FitImg"));
    reg.WriteBool(QStringLiteral("SaveCompositionProp"), false);
    EXPECT_FALSE(ReadPrintWizardSettings(reg, today).FitImg);
}

TEST(PrintWizardRules, PanelTabsAndPlacement)
{
    // The least accepted width is 90. A narrower one goes back to 315 rather than up to 90, just
    // as a missing one does.
    EXPECT_EQ(SourcePanelWidth(80), 315);
    EXPECT_EQ(SourcePanelWidth(89), 315);
    EXPECT_EQ(SourcePanelWidth(90), 90);
    EXPECT_EQ(SourcePanelWidth(std::nullopt), 315);

    // Three tabs of 102 take 306 of the 315 pixels.
    EXPECT_EQ(PrintTabWidth(315, 3), 102);
    EXPECT_EQ(PrintTabWidth(6, 3), 1);  // never below one pixel
    // 810 is the first width at which the settings go inline.
    EXPECT_FALSE(SettingsInline(809));
    EXPECT_TRUE(SettingsInline(810));

    TPrintWizardSettings s;
    const QRect screen(0, 0, 1920, 1080);
    // Wider than the 1920 screen, which alone is enough to maximize; the height of 800 would fit.
    s.FormPrintW = 2000;
    s.FormPrintH = 800;
    EXPECT_TRUE(DecidePrintWizardPlacement(s, screen, QPoint()).Maximize);
    // Only the width changes; the height of 800 from above still holds.
    s.FormPrintW = 1200;
    TWindowPlacement p = DecidePrintWizardPlacement(s, screen, QPoint(900, -10));
    EXPECT_FALSE(p.Maximize);
    EXPECT_EQ(p.Size, QSize(1200, 800));
    // The left edge can be at most 1920 - 1200 = 720, so 900 is pulled back to it, and -10 is
    // raised to 0.
    EXPECT_EQ(p.TopLeft, QPoint(720, 0));  // clamped onto the screen
    // The stored flag maximizes even though 1200 x 800 fits the screen.
    s.FormPrintMaximized = true;
    EXPECT_TRUE(DecidePrintWizardPlacement(s, screen, QPoint()).Maximize);
}

}  // namespace
