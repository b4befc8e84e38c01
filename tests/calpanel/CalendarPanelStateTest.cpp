// The calendar panel's state without widgets: page formats, the wizard's
// forty design cells, the eight looks, page turning, the backing alpha, the
// title factor and the mapping to the generator's settings.
#include <gtest/gtest.h>

#include "calendar/generator/GeneratorCalendar.h"
#include "calendar/panel/CalendarPanelState.h"
#include "compositions/backgrounds/BackgroundOps.h"

namespace {

// Checks the panel's state functions against written-out expectations, with no window and no
// picture files. Two tables hold the expected results, one row per design cell and one per look,
// and the tests that walk them start every row from Unusual(), whose odd values show which fields
// were left alone. The other tests feed small states to the page, alpha, title, generator and
// background functions. kDir is the folder handed to the preset and look functions, so an expected
// path is kDir, a slash and the row's file name.
const QString kDir = QStringLiteral("/u");

TEST(CalendarPageSizeTest, TheSevenFormatsArePortraitPixelSizes)
{
    // Indexed by format number. Width comes first and is the shorter side in each entry.
    const QSize expected[] = {{2480, 3508}, {2079, 2953}, {1063, 1535}, {1181, 1772},
                              {1772, 2480}, {2362, 3543}, {1200, 1600}};
    for (int i = 0; i < kCalendarPageFormatCount; ++i)
        EXPECT_EQ(CalendarPageSize(i), expected[i]) << i;
    // An index outside the list, below or above, gives the last format, 1200 x 1600. 7 is the
    // first index past the end.
    EXPECT_EQ(CalendarPageSize(-1), expected[6]);
    EXPECT_EQ(CalendarPageSize(7), expected[6]);
}

TEST(VclColorTest, BgrValuesBecomeOpaqueRgb)
{
    // The lowest byte is red, so 0x0000FF is pure red and not blue.
    EXPECT_EQ(VclColor(0x0000FF), Color32(255, 0, 0));
    EXPECT_EQ(VclColor(0xF0CAA6), Color32(0xA6, 0xCA, 0xF0));
    // The way back drops the opaque alpha: A6, CA, F0 return to 0xF0CAA6 with nothing in the top
    // byte.
    EXPECT_EQ(ToVclColor(Color32(0xA6, 0xCA, 0xF0)), 0xF0CAA6u);
}

// ---- Design presets -----------------------------------------------------------------------------

struct PresetCell {
    // Together with the group this names one cell. The same index may give different values in
    // different groups, as the style column shows.
    int index;
    TDesignGroup group;
    // Compared with yearStyle for the two year groups and with monthStyle for the two month
    // groups.
    int style;
    bool backing;
    int opacity;             // -1: left as it was
    TCalBackground background;
    uint32_t color1;         // solid colour or gradient begin ($BBGGRR)
    uint32_t color2;         // gradient end
    // Compared with gradientType in gradient rows only; the 0 in other rows is a filler.
    int gradient;
    // Relative to the folder passed in, and read only in rows whose background is File.
    const char* file;        // background file
    int margin;
    int gap;
    TCalTitle title;
    int headK;               // -1: left as it was
    TCalDecor decor;         // Simple: photo left as it was
    const char* decorFile;
    // Read only in frame rows. Mask rows carry -1, which the test does not look at.
    int frameWidth;
    uint32_t titleColor;
    TFontStyles titleStyle;
    // 1 puts the weekdays in the generator's Horizontal orientation and 0 in Vertical, as the
    // MakeInfoOfGen test below shows.
    int orientWeek;
};

constexpr auto YL = TDesignGroup::YearLandscape, YP = TDesignGroup::YearPortrait,
               ML = TDesignGroup::MonthLandscape, MP = TDesignGroup::MonthPortrait;
constexpr auto Solid = TCalBackground::Solid, Grad = TCalBackground::Gradient, File = TCalBackground::File;
constexpr auto None = TCalTitle::None, Year = TCalTitle::Year;
// Keep borrows Simple as a marker, since no preset row expects Simple as a result. It makes the
// test check that photo, decor and both file names still hold what Unusual() gave them.
constexpr auto Fr = TCalDecor::Frame, Mk = TCalDecor::Mask, Keep = TCalDecor::Simple;
constexpr TFontStyles B = fsBold, BI = fsBold | fsItalic;

// Every cell of the ten presets in the four groups.
const PresetCell kCells[] = {
    {0, YL, 5, false, 50, Solid, 0xC0C0C0, 0, 0, "", 1, 3, None, -1, Fr, "SFrames/23.bmp", 7, 0, 0, 1},
    {0, YP, 0, false, 50, Solid, 0xC0DCC0, 0, 0, "", 1, 3, None, -1, Fr, "SFrames/23.bmp", 7, 0, 0, 1},
    {0, ML, 6, false, 50, Solid, 0xC0C0C0, 0, 0, "", 1, 3, None, -1, Fr, "SFrames/23.bmp", 7, 0, 0, 1},
    {0, MP, 0, false, 50, Solid, 0xC0C0C0, 0, 0, "", 1, 3, None, -1, Fr, "SFrames/23.bmp", 7, 0, 0, 1},
    {1, YL, 6, false, 50, Grad, 0x008000, 0x00FFFF, 12, "", 1, 3, None, -1, Mk, "Masks/Waves.jpg", -1, 0, 0, 1},
    {1, YP, 1, false, 50, Grad, 0x008000, 0x00FFFF, 12, "", 1, 3, None, -1, Mk, "Masks/Waves.jpg", -1, 0, 0, 1},
    {1, ML, 4, false, 50, Grad, 0x008000, 0x00FFFF, 12, "", 1, 3, None, -1, Mk, "Masks/Waves.jpg", -1, 0, 0, 1},
    {1, MP, 0, false, 50, Grad, 0x008000, 0x00FFFF, 12, "", 1, 3, None, -1, Mk, "Masks/Waves.jpg", -1, 0, 0, 1},
    {2, YL, 7, true, -1, Solid, 0xF0CAA6, 0, 0, "", 1, 3, None, -1, Fr, "SFrames/110.bmp", 5, 0, 0, 1},
    {2, YP, 0, true, -1, Solid, 0xF0CAA6, 0, 0, "", 1, 3, None, -1, Fr, "SFrames/110.bmp", 5, 0, 0, 1},
    {2, ML, 3, true, -1, Solid, 0xF0CAA6, 0, 0, "", 1, 3, None, -1, Fr, "SFrames/110.bmp", 5, 0, 0, 1},
    {2, MP, 0, true, -1, Solid, 0xF0CAA6, 0, 0, "", 1, 3, None, -1, Fr, "SFrames/110.bmp", 5, 0, 0, 1},
    {3, YL, 4, true, 50, Grad, 0x00FFFF, 0xF0CAA6, 21, "", 1, 3, None, -1, Mk, "Masks/Закруглённая/007.jpg", -1, 0, 0, 1},
    {3, YP, 1, true, 50, Grad, 0x00FFFF, 0xF0CAA6, 21, "", 1, 3, None, -1, Mk, "Masks/Закруглённая/007.jpg", -1, 0, 0, 1},
    {3, ML, 5, true, 50, Grad, 0x00FFFF, 0xF0CAA6, 21, "", 1, 3, None, -1, Keep, "", -1, 0, 0, 1},
    {3, MP, 0, true, 50, Grad, 0x00FFFF, 0xF0CAA6, 21, "", 1, 3, None, -1, Keep, "", -1, 0, 0, 1},
    {4, YL, 2, true, 80, Grad, 0x0000FF, 0xFF0000, 12, "", 1, 3, Year, 100, Keep, "", -1, 0xFFFFFF, BI, 1},
    {4, YP, 0, true, 80, Grad, 0x0000FF, 0xFF0000, 12, "", 1, 3, Year, 140, Fr, "SFrames/26.bmp", 3, 0xFFFFFF, BI, 1},
    {4, ML, 5, true, 80, Grad, 0x0000FF, 0xFF0000, 12, "", 1, 3, Year, 100, Keep, "", -1, 0xFFFFFF, BI, 1},
    {4, MP, 0, true, 80, Grad, 0x0000FF, 0xFF0000, 12, "", 1, 3, Year, 100, Keep, "", -1, 0xFFFFFF, BI, 1},
    {5, YL, 5, true, 80, File, 0, 0, 0, "Data/Cards/Nature/36.jpg", 1, 3, Year, 150, Mk, "Masks/Mass.jpg", -1, 0x008000, B, 1},
    {5, YP, 1, true, 80, File, 0, 0, 0, "Data/Cards/Nature/36.jpg", 1, 3, Year, 150, Mk, "Masks/Сложная форма/45.jpg", -1, 0x008000, B, 1},
    {5, ML, 6, true, 80, File, 0, 0, 0, "Data/Cards/Nature/36.jpg", 1, 3, Year, 150, Fr, "SFrames/08.bmp", 5, 0xFFFFFF, B, 1},
    {5, MP, 0, true, 80, File, 0, 0, 0, "Data/Cards/Nature/36.jpg", 1, 3, Year, 150, Fr, "SFrames/08.bmp", 5, 0xFFFFFF, B, 1},
    {6, YL, 6, false, -1, File, 0, 0, 0, "Data/Cards/Nature/25.jpg", 3, 3, None, -1, Fr, "SFrames/11.bmp", 2, 0, 0, 1},
    {6, YP, 0, false, -1, File, 0, 0, 0, "Data/Cards/Simple/024.jpg", 3, 3, None, -1, Fr, "SFrames/11.bmp", 2, 0, 0, 1},
    {6, ML, 6, false, -1, File, 0, 0, 0, "Data/Cards/Nature/25.jpg", 3, 3, None, -1, Fr, "SFrames/11.bmp", 2, 0, 0, 0},
    {6, MP, 0, false, -1, File, 0, 0, 0, "Data/Cards/Nature/25.jpg", 3, 3, None, -1, Fr, "SFrames/11.bmp", 2, 0, 0, 0},
    {7, YL, 5, false, -1, Solid, 0xFFFFFF, 0, 0, "", 1, 3, None, -1, Mk, "Masks/19.jpg", -1, 0, 0, 1},
    {7, YP, 1, false, -1, Solid, 0xFFFFFF, 0, 0, "", 1, 3, None, -1, Mk, "Masks/19.jpg", -1, 0, 0, 1},
    {7, ML, 4, false, -1, Solid, 0xFFFFFF, 0, 0, "", 1, 6, None, -1, Mk, "Masks/19.jpg", -1, 0, 0, 0},
    {7, MP, 0, false, -1, Solid, 0xFFFFFF, 0, 0, "", 1, 6, None, -1, Mk, "Masks/19.jpg", -1, 0, 0, 0},
    {8, YL, 4, false, -1, Grad, 0x800000, 0xF0CAA6, 11, "", 1, 3, None, -1, Fr, "SFrames/16.bmp", 3, 0, 0, 1},
    {8, YP, 0, false, -1, Grad, 0x800000, 0xF0CAA6, 11, "", 1, 3, None, -1, Fr, "SFrames/16.bmp", 3, 0, 0, 1},
    {8, ML, 3, true, 50, Grad, 0x800000, 0xF0CAA6, 11, "", 1, 3, Year, 210, Fr, "SFrames/16.bmp", 3, 0xFFFFFF, B, 1},
    {8, MP, 0, true, 50, Grad, 0x800000, 0xF0CAA6, 11, "", 1, 3, Year, 210, Fr, "SFrames/16.bmp", 3, 0xFFFFFF, B, 1},
    {9, YL, 6, false, -1, Grad, 0x0000FF, 0x00FFFF, 12, "", 1, 3, None, -1, Fr, "SFrames/02.bmp", 3, 0, 0, 1},
    {9, YP, 1, false, -1, Grad, 0x0000FF, 0x00FFFF, 12, "", 1, 3, None, -1, Fr, "SFrames/02.bmp", 3, 0, 0, 1},
    {9, ML, 6, true, 50, Grad, 0x0000FF, 0x00FFFF, 12, "", 1, 3, None, -1, Fr, "SFrames/02.bmp", 3, 0, 0, 1},
    {9, MP, 0, true, 50, Grad, 0x0000FF, 0x00FFFF, 12, "", 1, 3, None, -1, Fr, "SFrames/02.bmp", 3, 0, 0, 1},
};

// A state every preset changes: values no preset uses.
CalendarPanelState Unusual()
{
    // Fields not assigned below keep their defaults, so a test can rely only on the ones set here
    // to tell a change from no change.
    CalendarPanelState s;
    s.yearStyle = s.monthStyle = 3;
    s.backing = false;
    s.backingOpacity = 33;
    s.gap = 9;
    s.margin = 7;
    s.orientWeek = 0;
    s.title = TCalTitle::Free;
    s.headK = 77;
    // Starts off, so rows with a frame or mask prove that the preset switches the photo on, and
    // Keep rows prove that it stays untouched.
    s.photo = false;
    s.decor = TCalDecor::Simple;
    // Without the kDir prefix, a leftover name cannot be mistaken for a path that a preset or look
    // has put together.
    s.frameFile = QStringLiteral("old frame");
    s.frameWidth = 9;
    s.maskFile = QStringLiteral("old mask");
    s.background = TCalBackground::Card;
    s.titleFont.color = Color32(1, 2, 3);
    // Underline appears in no table row, so an underlined title after a preset or look would mean
    // that its style was not replaced.
    s.titleFont.style = fsUnderline;
    s.dayFont.color = Color32(4, 5, 6);
    // The look test depends on this italic: look 4 has to clear it, and the other looks have to
    // leave it.
    s.dayFont.style = fsItalic;
    s.weekendFont.color = Color32(7, 8, 9);
    s.monthFont.color = Color32(10, 11, 12);
    return s;
}

// Applies each row to its own copy of Unusual(), so no row sees the result of another. The
// untouched copy in before supplies the expected value wherever the row says that a field is left
// alone.
TEST(DesignPresetTest, EveryCellSetsWhatItsRowNames)
{
    // Four groups of ten presets make 40 rows. Stopping here keeps a table with a missing cell
    // from passing unnoticed.
    ASSERT_EQ(std::size(kCells), size_t(4 * kDesignPresetCount));
    for (const PresetCell& c : kCells) {
        // Names the preset and group in a failure message, since the checks below are the same
        // lines for all rows.
        SCOPED_TRACE(testing::Message() << "preset " << c.index << " group " << int(c.group));
        const CalendarPanelState before = Unusual();
        CalendarPanelState s = before;
        // Both font options are off, so the font checks at the end see the preset's own styles
        // with nothing added.
        ApplyDesignPreset(s, c.group, c.index, false, false, kDir);
        const bool year = c.group == YL || c.group == YP;
        EXPECT_EQ(year ? s.yearStyle : s.monthStyle, c.style);
        EXPECT_EQ(year ? s.monthStyle : s.yearStyle, 3);  // the other list is left alone
        EXPECT_EQ(s.backing, c.backing);
        // A negative entry means no change: preset 2 has -1, so the 33 from Unusual() must still
        // be there.
        EXPECT_EQ(s.backingOpacity, c.opacity < 0 ? before.backingOpacity : c.opacity);
        EXPECT_EQ(s.background, c.background);
        // Only the fields belonging to the chosen background are compared; what the preset does
        // with the others is left open.
        if (c.background == Solid) {
            EXPECT_EQ(s.solidColor, VclColor(c.color1));
        } else if (c.background == Grad) {
            EXPECT_EQ(s.gradientType, c.gradient);
            EXPECT_EQ(s.gradient1, VclColor(c.color1));
            EXPECT_EQ(s.gradient2, VclColor(c.color2));
        } else {
            // Names are decoded as UTF-8 because some folders in the table are Cyrillic.
            EXPECT_EQ(s.backFile, kDir + QLatin1Char('/') + QString::fromUtf8(c.file));
        }
        EXPECT_EQ(s.margin, c.margin);
        EXPECT_EQ(s.gap, c.gap);
        EXPECT_EQ(s.title, c.title);
        // Follows the same rule as the opacity: rows without a title carry -1 and must keep 77,
        // while preset 4 in YP must give 140.
        EXPECT_EQ(s.headK, c.headK < 0 ? before.headK : c.headK);
        EXPECT_EQ(s.orientWeek, c.orientWeek);
        // The landscape month cell of preset 3 is such a row: photo stays off and the old frame
        // and mask names survive.
        if (c.decor == Keep) {
            EXPECT_FALSE(s.photo);
            EXPECT_EQ(s.decor, before.decor);
            EXPECT_EQ(s.frameFile, before.frameFile);
            EXPECT_EQ(s.maskFile, before.maskFile);
        } else {
            EXPECT_TRUE(s.photo);
            EXPECT_EQ(s.decor, c.decor);
            const QString file = kDir + QLatin1Char('/') + QString::fromUtf8(c.decorFile);
            // A frame row checks the frame file and its width, a mask row the mask file. The name
            // of the unused kind is not compared.
            if (c.decor == Fr) {
                EXPECT_EQ(s.frameFile, file);
                EXPECT_EQ(s.frameWidth, c.frameWidth);
            } else {
                EXPECT_EQ(s.maskFile, file);
            }
        }
        // Fonts: the named title look, the other three reset to black / red / black, regular.
        EXPECT_EQ(s.titleFont.color, VclColor(c.titleColor));
        // Replaced and not merged: the underline from Unusual() must be gone even where the row's
        // style is 0.
        EXPECT_EQ(s.titleFont.style, c.titleStyle);
        EXPECT_EQ(s.dayFont.color, clBlack32);
        EXPECT_EQ(s.dayFont.style, 0u);
        EXPECT_EQ(s.weekendFont.color, Color32(255, 0, 0));
        EXPECT_EQ(s.monthFont.color, clBlack32);
        EXPECT_EQ(s.monthFont.style, 0u);
    }
}

// Index -1 stands for no design chosen. The weekday orientation and the two font options still
// take effect, and the fields compared at the end must be as they were.
TEST(DesignPresetTest, NoSelectionChangesOnlyTheWeekdaysAndTheFontOptions)
{
    const CalendarPanelState before = Unusual();
    CalendarPanelState s = before;
    ApplyDesignPreset(s, YL, -1, true, true, kDir);
    // Unusual() starts at 0, so 1 shows that the orientation is set even without a preset.
    EXPECT_EQ(s.orientWeek, 1);
    EXPECT_EQ(s.monthFont.style, TFontStyles(fsBold | fsItalic));
    // The title option adds bold to the style already there, so the underline stays.
    EXPECT_EQ(s.titleFont.style, TFontStyles(fsUnderline | fsBold));
    // The expected state is the old one plus the permitted changes. A sample of its fields is
    // compared, from style, background, backing, frame, title colour and gap.
    CalendarPanelState expected = before;
    expected.orientWeek = 1;
    expected.monthFont.style = s.monthFont.style;
    expected.titleFont.style = s.titleFont.style;
    EXPECT_EQ(s.yearStyle, expected.yearStyle);
    EXPECT_EQ(s.background, expected.background);
    EXPECT_EQ(s.backingOpacity, expected.backingOpacity);
    EXPECT_EQ(s.frameFile, expected.frameFile);
    EXPECT_EQ(s.titleFont.color, expected.titleFont.color);
    EXPECT_EQ(s.gap, expected.gap);
}

// The preset resets the fonts first and the options are applied to that result. In the opposite
// order the reset would wipe out the chosen bold.
TEST(DesignPresetTest, FontOptionsComeLast)
{
    CalendarPanelState s;
    // Gives the preset something to clear, so the 0 expected after the first call is a real reset
    // and not the starting value.
    s.monthFont.style = fsUnderline;
    ApplyDesignPreset(s, YL, 4, false, true, kDir);
    EXPECT_EQ(s.monthFont.style, 0u);                             // no style without the option
    EXPECT_EQ(s.titleFont.style, TFontStyles(fsBold | fsItalic)); // bold added to the preset's
    // Works on the state left by the first call. Preset 0 has a plain title, so the bold italic of
    // preset 4 must disappear, while the month option now gives the months bold italic.
    ApplyDesignPreset(s, MP, 0, true, false, kDir);
    EXPECT_EQ(s.monthFont.style, TFontStyles(fsBold | fsItalic));
    EXPECT_EQ(s.titleFont.style, 0u);
}

// ---- Looks of the style dialog --------------------------------------------------------------------

struct LookRow {
    bool backing;
    TCalBackground background;
    // Compared only when the background is Solid; gradient rows hold 0 here.
    uint32_t solid;
    // -1 means that the gradient fields are not compared for the row.
    int gradient;
    uint32_t from, to;
    TCalTitle title;
    TCalDecor decor;
    const char* file;
    // Frame width. The single mask row has -1, which is not read.
    int width;
    uint32_t titleColor;
    TFontStyles titleStyle;
};

// The position in the array is the look number. The size is fixed to the look count, so an extra
// row does not compile, while a missing one would be filled with zeros.
const LookRow kLooks[kCalendarLookCount] = {
    {true, Solid, 0xC0C0C0, -1, 0, 0, None, Fr, "SFrames/15.bmp", 5, 0, 0},
    {true, Grad, 0, 12, 0xFFFFFF, 0xFF0000, TCalTitle::Free, Fr, "SFrames/02.bmp", 3, 0xFFFFFF, 0},
    {true, Grad, 0, 22, 0xFFFFFF, 0x008000, TCalTitle::Free, Fr, "SFrames/08.bmp", 3, 0xFFFFFF, B},
    {false, Grad, 0, 13, 0xFFFFFF, 0x00FFFF, None, Fr, "SFrames/09.bmp", 3, 0, 0},
    {false, Solid, 0xFFFFFF, -1, 0, 0, None, Mk, "Masks/19.jpg", -1, 0, 0},
    {false, Grad, 0, 16, 0xFFFFFF, 0xFF00FF, None, Fr, "SFrames/10.bmp", 3, 0, 0},
    {false, Solid, 0xF0CAA6, 16, 0xFFFFFF, 0xFF00FF, None, Fr, "SFrames/11.bmp", 3, 0, 0},
    {true, Solid, 0xC0DCC0, -1, 0, 0, None, Fr, "SFrames/12.bmp", 4, 0, 0},
};

// Starts each look from Unusual() with a style and a year of its own, then checks what is common
// to all looks, what the row names, and what must survive.
TEST(CalendarLookTest, TheEightRows)
{
    for (int look = 0; look < kCalendarLookCount; ++look) {
        SCOPED_TRACE(look);
        const LookRow& r = kLooks[look];
        CalendarPanelState s = Unusual();
        s.yearStyle = 6;
        s.year = QStringLiteral("2031");
        ApplyCalendarLook(s, look, kDir);
        EXPECT_EQ(s.yearStyle, 6);  // the style list and the year stay
        EXPECT_EQ(s.year, QStringLiteral("2031"));
        // Opacity 50, gap 3 and margin 1 are the same for every look; the state came in with 33, 9
        // and 7.
        EXPECT_EQ(s.backingOpacity, 50);
        EXPECT_EQ(s.gap, 3);
        EXPECT_EQ(s.margin, 1);
        EXPECT_TRUE(s.photo);
        EXPECT_EQ(s.backing, r.backing);
        EXPECT_EQ(s.background, r.background);
        if (r.background == Solid) {
            EXPECT_EQ(s.solidColor, VclColor(r.solid));
        }
        // Tested by the gradient number and not by the background, because look 6 has a solid page
        // and still sets gradient 16 with its two colours.
        if (r.gradient >= 0) {
            EXPECT_EQ(s.gradientType, r.gradient);
            EXPECT_EQ(s.gradient1, VclColor(r.from));
            EXPECT_EQ(s.gradient2, VclColor(r.to));
        }
        EXPECT_EQ(s.title, r.title);
        EXPECT_EQ(s.decor, r.decor);
        const QString file = kDir + QLatin1Char('/') + QString::fromUtf8(r.file);
        if (r.decor == Fr) {
            EXPECT_EQ(s.frameFile, file);
            EXPECT_EQ(s.frameWidth, r.width);
        } else {
            EXPECT_EQ(s.maskFile, file);
        }
        EXPECT_EQ(s.titleFont.color, VclColor(r.titleColor));
        EXPECT_EQ(s.titleFont.style, r.titleStyle);
        EXPECT_EQ(s.dayFont.color, clBlack32);
        EXPECT_EQ(s.weekendFont.color, Color32(255, 0, 0));
        EXPECT_EQ(s.monthFont.color, clBlack32);
        // Only look 4 resets the styles of the other three fonts.
        EXPECT_EQ(s.dayFont.style, look == 4 ? 0u : TFontStyles(fsItalic));
    }
    CalendarPanelState s = Unusual();
    // 8 is one past the last look and must do nothing. A look that was applied would turn the gap
    // of 9 into 3.
    ApplyCalendarLook(s, 8, kDir);
    EXPECT_EQ(s.gap, Unusual().gap);
}

// ---- Page turning, alpha, title factor ---------------------------------------------------------------

TEST(PageTurnTest, TheStyleTurnsThePageWhenTheOrientationsDiffer)
{
    // The picture is the size passed in, and page is the size expected in the state afterwards.
    struct Case {
        bool year;
        int style;
        QSize picture;
        QSize page;
    } cases[] = {
        {true, 4, {1181, 1772}, {1772, 1181}},  // landscape style on a portrait picture
        {true, 1, {1181, 1772}, {900, 1200}},   // portrait style on a portrait picture: unchanged
        {true, 0, {1772, 1181}, {1181, 1772}},  // portrait style on a landscape picture
        {true, 7, {1772, 1181}, {900, 1200}},
        {false, 2, {1772, 1181}, {1181, 1772}}, // month style 2 is portrait
        {false, 3, {1181, 1772}, {1772, 1181}}, // month style 3 is landscape
        {false, 3, {1772, 1181}, {900, 1200}},
        {true, 0, {1000, 1000}, {900, 1200}},   // a square picture is not landscape
    };
    for (const Case& c : cases) {
        // A new state has a 900 x 1200 page, which is what the unchanged cases expect. A turned
        // page instead takes the picture's sides swapped: 1181 x 1772 becomes 1772 x 1181.
        CalendarPanelState s;
        s.yearKind = c.year;
        (c.year ? s.yearStyle : s.monthStyle) = c.style;
        TurnPageForStyle(s, c.picture);
        EXPECT_EQ(QSize(s.pageWidth, s.pageHeight), c.page) << c.year << " " << c.style;
    }
}

TEST(BackingAlphaTest, OpacityInPercentBecomesAnAlpha)
{
    // The percentage is scaled to 255 and rounded: 50 gives 127.5 and so 128, while 80 gives
    // exactly 204.
    EXPECT_EQ(BackingAlpha(50), 128);
    EXPECT_EQ(BackingAlpha(80), 204);
    EXPECT_EQ(BackingAlpha(100), 255);
    EXPECT_EQ(BackingAlpha(1), 3);
    // Opacity is held between 1 and 100 before scaling, so 0 gives the 3 of one percent and 500
    // gives the 255 of a hundred.
    EXPECT_EQ(BackingAlpha(0), 3);
    EXPECT_EQ(BackingAlpha(500), 255);
}

// The factor is cut to four fifths for a free title on a large page: 100 becomes 80 and 300
// becomes 240. The result is only returned, and the state keeps the user's value.
TEST(HeadKTest, AFreeTitleOnALargePageIsShrunkForTheGenerationOnly)
{
    CalendarPanelState s;
    s.title = TCalTitle::Free;
    // Repeated calls would show a shrink that builds up: if the result were stored, the runs would
    // give 80, 64 and 51.
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(GenerationHeadK(s, {2480, 3508}), 80);
    EXPECT_EQ(s.headK, 100);
    // A longest side of 3200 is not yet large, though 3200 x 3200 has more area than 2480 x 3508.
    // One long side is enough, as 4000 x 100 shows below.
    EXPECT_EQ(GenerationHeadK(s, {3200, 3200}), 100);
    s.title = TCalTitle::Year;
    EXPECT_EQ(GenerationHeadK(s, {2480, 3508}), 100);
    s.title = TCalTitle::Free;
    s.headK = 300;
    EXPECT_EQ(GenerationHeadK(s, {4000, 100}), 240);
}

// ---- Generator settings ---------------------------------------------------------------------------------

TEST(MakeInfoOfGenTest, PanelValuesMapToTheGeneratorsSettings)
{
    CalendarPanelState s;
    s.year = QStringLiteral("2027");
    // Months count from 0 in the panel and from 1 in the generator, so 4 arrives as 5.
    s.month = 4;
    s.yearStyle = 5;
    s.pageWidth = 1772;
    s.pageHeight = 1181;
    s.orientWeek = 0;
    // One panel value feeds both the vertical and the horizontal gap of the generator.
    s.gap = 4;
    s.margin = 2;
    s.typeOutDays = 2;
    s.headK = 150;
    s.title = TCalTitle::Year;
    s.titleFont = {QStringLiteral("DejaVu Serif"), fsBold, Color32(1, 2, 3)};
    s.weekendFont.color = Color32(9, 9, 9);
    // The title factor is the second argument, not s.headK. With 150 in the state and 120 passed,
    // the expected 1.2 shows which one is used.
    const TInfoOfGen info = MakeInfoOfGen(s, 120);
    EXPECT_EQ(info.DataCalendar.Year, 2027);
    EXPECT_EQ(info.DataCalendar.Month, 5);
    EXPECT_EQ(info.TypeCalendar, TTypeCalendar::YearCalendar);
    EXPECT_EQ(info.TypeTemplate, TTypeTemplate(5));
    EXPECT_EQ(info.Width, 1772);
    EXPECT_EQ(info.Height, 1181);
    EXPECT_EQ(info.DataPresentationCalendar.OrientationWeek, TOrientationWeek::Vertical);
    EXPECT_EQ(info.DataPresentationCalendar.HeightBetweenElementsCalendar, 4);
    EXPECT_EQ(info.DataPresentationCalendar.WidthBetweenElementsCalendar, 4);
    EXPECT_EQ(info.DataPresentationCalendar.TypeOutDaysWeek, TTypeOutDays::BeforeAndAfterLineMonths);
    EXPECT_EQ(info.ValueBorderCalendar, 2);
    EXPECT_DOUBLE_EQ(double(info.InfoHeadCalendar.CoefSizeText), 1.2);
    EXPECT_TRUE(info.InfoHeadCalendar.VisibleHeadCalendar);
    // With the Year title the heading is the year's own text; titleText is used for the Free title
    // further down.
    EXPECT_EQ(info.InfoHeadCalendar.HeadCalendarText, QStringLiteral("2027"));
    EXPECT_EQ(info.InfoHeadCalendar.TypeFontHeadCalendar, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(info.InfoHeadCalendar.StyleFontHeadCalendar, TFontStyles(fsBold));
    EXPECT_EQ(info.InfoHeadCalendar.ColorHeadCalendar, Color32(1, 2, 3));
    EXPECT_EQ(info.InfoMonths.ColorWeekendAndHoliday, Color32(9, 9, 9));
    EXPECT_EQ(info.InfoHeadCalendar.HeadCalendarAlignVertical, TAlignVertical::CenterV);
    EXPECT_EQ(info.InfoMonths.InfoHead.NameMonthAlignHorizontal, TAlignHorizontal::CenterH);
    EXPECT_EQ(info.TypeAntiAliasing, 4);

    s.yearStyle = 1;  // "Вертикальный 2 ряда" has its own gaps
    s.title = TCalTitle::Free;
    s.titleText = QStringLiteral("Наш год");
    s.typeOutDays = 0;
    s.orientWeek = 1;
    TInfoOfGen two = MakeInfoOfGen(s, 100);
    // The state still holds a gap of 4, but year style 1 overrides it with 0 vertically and 1
    // horizontally.
    EXPECT_EQ(two.DataPresentationCalendar.HeightBetweenElementsCalendar, 0);
    EXPECT_EQ(two.DataPresentationCalendar.WidthBetweenElementsCalendar, 1);
    EXPECT_EQ(two.InfoHeadCalendar.HeadCalendarText, QStringLiteral("Наш год"));
    EXPECT_EQ(two.DataPresentationCalendar.TypeOutDaysWeek, TTypeOutDays::BeforeMonths);
    EXPECT_EQ(two.DataPresentationCalendar.OrientationWeek, TOrientationWeek::Horizontal);

    s.yearKind = false;
    s.monthStyle = 6;
    s.title = TCalTitle::None;
    // Text that is no number gives the default year, while a number beyond the range, such as
    // 99999, is cut to the last year.
    s.year = QStringLiteral("двадцать");
    two = MakeInfoOfGen(s, 100);
    EXPECT_EQ(two.TypeCalendar, TTypeCalendar::MonthCalendar);
    // Month templates are numbered after the eight year templates, so month style 6 becomes 8 + 6
    // = 14.
    EXPECT_EQ(two.TypeTemplate, TTypeTemplate(14));
    EXPECT_FALSE(two.InfoHeadCalendar.VisibleHeadCalendar);
    EXPECT_EQ(two.DataCalendar.Year, kCalendarDefaultYear);
    EXPECT_EQ(CalendarYear(QStringLiteral("99999")), kCalendarLastYear);
}

TEST(BackgroundChoiceTest, TheRadioPicksTheKindAndAMissingPictureIsNoticed)
{
    // The same state goes through the background kinds in turn, so values set for an earlier kind
    // are still present when a later one is checked.
    CalendarPanelState s;
    TCatalogueBackground card;
    card.FileName = QStringLiteral("/x/card.jpg");
    s.background = TCalBackground::Gradient;
    s.gradientType = 21;
    TBackgroundChoice c = BackgroundChoiceOf(s, card);
    EXPECT_EQ(c.Kind, TBackgroundKind::Gradient);
    EXPECT_EQ(c.GradientKind, TGradientKind::Calendar);
    EXPECT_EQ(c.GradientIndex, 21);
    s.background = TCalBackground::Card;
    c = BackgroundChoiceOf(s, card);
    EXPECT_EQ(c.Kind, TBackgroundKind::Catalogue);
    EXPECT_EQ(c.Catalogue.FileName, card.FileName);
    // For a card the name comes from the second argument. No file is created here, so missing
    // means an empty name and not a file absent from the disk.
    EXPECT_TRUE(BackgroundPictureMissing(s, QString()));
    EXPECT_FALSE(BackgroundPictureMissing(s, card.FileName));
    s.background = TCalBackground::File;
    // For a file background the state's own backFile counts, which is still empty. The card name
    // passed in must not hide that.
    EXPECT_TRUE(BackgroundPictureMissing(s, card.FileName));
    s.backFile = QStringLiteral("/x/b.jpg");
    s.fileMatte = true;
    EXPECT_FALSE(BackgroundPictureMissing(s, QString()));
    c = BackgroundChoiceOf(s, card);
    EXPECT_EQ(c.Kind, TBackgroundKind::File);
    EXPECT_TRUE(c.FileMatte);
    s.background = TCalBackground::Solid;
    // A solid page needs no picture, so the empty card name does not count as missing.
    EXPECT_FALSE(BackgroundPictureMissing(s, QString()));
}

}  // namespace
