/*
 * Translates the calendar panel's settings into what the generator and the background code take,
 * and fills those settings from ready-made designs. MakeInfoOfGen and BackgroundChoiceOf read the
 * state without changing it and bring most numbers into range on the way, while ApplyDesignPreset
 * and ApplyCalendarLook write into it through small helpers that each set one group of fields.
 * Since the helpers overwrite one another's fields, their order within a preset counts. DesignName
 * runs a preset on a scratch state and puts the result into Russian words, so the names follow the
 * presets without a separate list.
 */
#include "calendar/panel/CalendarPanelState.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

#include "calendar/generator/GeneratorCalendar.h"
#include "compositions/backgrounds/BackgroundOps.h"

// Red sits in the lowest byte, so the hex colours in the presets read backwards: 0xF0CAA6 is red
// 166, green 202, blue 240.
TColor32 VclColor(uint32_t bgr)
{
    return Color32(uint8_t(bgr & 0xFF), uint8_t((bgr >> 8) & 0xFF), uint8_t((bgr >> 16) & 0xFF));
}

// The inverse of VclColor for the three colour components; alpha is dropped and the top byte stays
// zero.
uint32_t ToVclColor(TColor32 c)
{
    return uint32_t(RedComponent(c)) | (uint32_t(GreenComponent(c)) << 8) | (uint32_t(BlueComponent(c)) << 16);
}

// All sizes are upright; TurnPageForStyle swaps the sides for a landscape style. An index outside
// the list gives the last entry, 1200 x 1600.
QSize CalendarPageSize(int formatIndex)
{
    // A4, B5, 9 x 13, 10 x 15, 15 x 21 and 20 x 30 cm at 300 dpi, and 1600 x 1200 points.
    static const QSize sizes[kCalendarPageFormatCount] = {{2480, 3508}, {2079, 2953}, {1063, 1535}, {1181, 1772},
                                                          {1772, 2480}, {2362, 3543}, {1200, 1600}};
    if (formatIndex < 0 || formatIndex >= kCalendarPageFormatCount)
        formatIndex = kCalendarPageFormatCount - 1;
    return sizes[formatIndex];
}

// Mirrors the order of TTypeTemplate: year styles 0 and 1 and month styles 0 to 2 (templates 8 to
// 10) are portrait, the rest landscape.
bool CalendarStyleIsLandscape(bool yearKind, int style) { return yearKind ? style > 1 : style > 2; }

// Writes the page size only when the picture lies the wrong way for the style: 2480 x 3508 with a
// landscape style gives a page of 3508 x 2480. A picture that already fits, or a square one,
// leaves pageWidth and pageHeight as they were, so the caller must have set them.
void TurnPageForStyle(CalendarPanelState& s, QSize picture)
{
    const bool landscape = CalendarStyleIsLandscape(s.yearKind, s.yearKind ? s.yearStyle : s.monthStyle);
    const bool turn = landscape ? picture.width() < picture.height() : picture.width() > picture.height();
    if (turn) {
        s.pageWidth = picture.height();
        s.pageHeight = picture.width();
    }
}

// Maps percent to 0..255 after clamping. An opacity of 50 gives 127.5, which lround takes away
// from zero to 128.
uint8_t BackingAlpha(int opacity)
{
    opacity = std::clamp(opacity, kBackingOpacityMin, kBackingOpacityMax);
    return uint8_t(std::lround(opacity / 100.0 * 255.0));
}

// Shrinks a free-text title to four fifths on pictures with a side above 3200 pixels, so 100
// becomes 80; exactly 3200 does not count. The reduction comes after the clamp, so the result can
// drop below kHeadKMin, which MakeInfoOfGen accepts because it clamps from 1.
int GenerationHeadK(const CalendarPanelState& s, QSize picture)
{
    const int k = std::clamp(s.headK, kHeadKMin, kHeadKMax);
    if (s.title == TCalTitle::Free && (picture.width() > 3200 || picture.height() > 3200))
        return int(std::lround(k * 0.8));
    return k;
}

// Text that is no number, or too large for an int, gives the default year; a number that parses
// but lies outside the range moves to the nearest limit instead.
int CalendarYear(const QString& text)
{
    bool ok = false;
    const int year = text.trimmed().toInt(&ok);
    if (!ok)
        return kCalendarDefaultYear;
    return std::clamp(year, kCalendarFirstYear, kCalendarLastYear);
}

// The title size comes in as headK rather than being read from s.headK, so a caller can pass the
// reduced value of GenerationHeadK. The page size is copied as it stands, without a range check.
TInfoOfGen MakeInfoOfGen(const CalendarPanelState& s, int headK)
{
    TInfoOfGen info;
    const int year = CalendarYear(s.year);
    info.DataCalendar.Year = year;
    // The panel counts months from 0, the generator from 1: 11 becomes December, 12.
    info.DataCalendar.Month = std::clamp(s.month, 0, 11) + 1;

    info.InfoMonths.TypeFontSimpleDay = s.dayFont.name;
    info.InfoMonths.StyleFontSimpleDay = s.dayFont.style;
    info.InfoMonths.ColorSimpleDay = s.dayFont.color;
    info.InfoMonths.TypeFontWeekendAndHoliday = s.weekendFont.name;
    info.InfoMonths.StyleFontWeekendAndHoliday = s.weekendFont.style;
    info.InfoMonths.ColorWeekendAndHoliday = s.weekendFont.color;
    info.InfoMonths.InfoHead.TypeFontHeadMonth = s.monthFont.name;
    info.InfoMonths.InfoHead.StyleFontHeadMonth = s.monthFont.style;
    info.InfoMonths.InfoHead.ColorHeadMonth = s.monthFont.color;
    info.InfoHeadCalendar.TypeFontHeadCalendar = s.titleFont.name;
    info.InfoHeadCalendar.StyleFontHeadCalendar = s.titleFont.style;
    info.InfoHeadCalendar.ColorHeadCalendar = s.titleFont.color;

    if (s.yearKind) {
        info.TypeCalendar = TTypeCalendar::YearCalendar;
        info.TypeTemplate = TTypeTemplate(std::clamp(s.yearStyle, 0, kYearStyleCount - 1));
    } else {
        info.TypeCalendar = TTypeCalendar::MonthCalendar;
        // Month templates start at ordinal 8, so month style 3 becomes 11, Month_Landscape_Left.
        // The clamp keeps the cast inside the month layouts.
        info.TypeTemplate = TTypeTemplate(8 + std::clamp(s.monthStyle, 0, kMonthStyleCount - 1));
    }
    info.Width = s.pageWidth;
    info.Height = s.pageHeight;

    // Without a title the year is still filled in as text; only the visibility flag hides it.
    info.InfoHeadCalendar.VisibleHeadCalendar = s.title != TCalTitle::None;
    if (s.title == TCalTitle::Free)
        info.InfoHeadCalendar.HeadCalendarText = s.titleText;
    else
        info.InfoHeadCalendar.HeadCalendarText = QString::number(year);
    info.InfoHeadCalendar.HeadCalendarAlignHorizontal = TAlignHorizontal::CenterH;
    info.InfoHeadCalendar.HeadCalendarAlignVertical = s.titleAlign;
    info.InfoMonths.InfoHead.NameMonthAlignHorizontal = s.monthNameAlign;
    info.InfoMonths.InfoHead.VisibleNameMonth = s.visibleNameMonth;
    info.TypeAntiAliasing = s.antiAlias;

    info.DataPresentationCalendar.OrientationWeek =
        s.orientWeek == 0 ? TOrientationWeek::Vertical : TOrientationWeek::Horizontal;
    const int gap = std::clamp(s.gap, kCalendarGapMin, kCalendarGapMax);
    info.DataPresentationCalendar.HeightBetweenElementsCalendar = gap;
    info.DataPresentationCalendar.WidthBetweenElementsCalendar = gap;
    // The two-row portrait year has fixed gaps and ignores the user's setting. This has to come
    // after the general assignment, which would otherwise overwrite it.
    if (s.yearKind && s.yearStyle == 1) {  // "Вертикальный 2 ряда"
        info.DataPresentationCalendar.HeightBetweenElementsCalendar = 0;
        info.DataPresentationCalendar.WidthBetweenElementsCalendar = 1;
    }
    // The panel's choices are in a different order from the enumeration: 0 means BeforeMonths
    // here, while ordinal 0 of TTypeOutDays is BeforeLineMonths. A plain cast would swap the first
    // two.
    static const TTypeOutDays outDays[] = {TTypeOutDays::BeforeMonths, TTypeOutDays::BeforeLineMonths,
                                           TTypeOutDays::BeforeAndAfterLineMonths};
    info.DataPresentationCalendar.TypeOutDaysWeek = outDays[std::clamp(s.typeOutDays, 0, 2)];
    // Percent to factor: 150 becomes 1.5. The lower limit of 1 keeps the factor above zero.
    info.InfoHeadCalendar.CoefSizeText = std::clamp(headK, 1, kHeadKMax) / 100.0L;
    info.ValueBorderCalendar = std::clamp(s.margin, kCalendarMarginMin, kCalendarMarginMax);
    return info;
}

// Fills only the fields that belong to the chosen kind; the others keep the defaults of
// TBackgroundChoice.
TBackgroundChoice BackgroundChoiceOf(const CalendarPanelState& s, const TCatalogueBackground& catalogue)
{
    TBackgroundChoice c;
    switch (s.background) {
    case TCalBackground::Card:
        c.Kind = TBackgroundKind::Catalogue;
        c.Catalogue = catalogue;
        break;
    case TCalBackground::Solid:
        c.Kind = TBackgroundKind::Solid;
        // Forces full alpha whatever the state holds, so the backdrop is opaque; the gradient ends
        // below get the same treatment.
        c.Color = s.solidColor | 0xFF000000u;
        break;
    case TCalBackground::Gradient:
        c.Kind = TBackgroundKind::Gradient;
        c.GradientKind = TGradientKind::Calendar;
        c.GradientIndex = std::clamp(s.gradientType, 0, kGradientListCount - 1);
        c.GradientBegin = s.gradient1 | 0xFF000000u;
        c.GradientEnd = s.gradient2 | 0xFF000000u;
        break;
    case TCalBackground::File:
        c.Kind = TBackgroundKind::File;
        c.FileName = s.backFile;
        c.FileStretch = s.fileStretch;
        c.FileMatte = s.fileMatte;
        break;
    }
    return c;
}

// True when the chosen kind needs a picture and has no name for it. Only the name is tested, not
// whether the file exists.
bool BackgroundPictureMissing(const CalendarPanelState& s, const QString& catalogueBackName)
{
    return (s.background == TCalBackground::Card && catalogueBackName.isEmpty()) ||
           (s.background == TCalBackground::File && s.backFile.isEmpty());
}

// ---- Presets -------------------------------------------------------------------------------------

namespace {

// Adds the separating slash only when needed. An empty directory leaves the path relative, without
// a leading slash that would make it absolute.
QString UserFile(const QString& userDir, const char* relative)
{
    QString dir = userDir;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QString::fromUtf8(relative);
}

// Also switches the photo on, since the frame belongs to it. A mask file set earlier stays in the
// state but is no longer selected by decor.
void Frame(CalendarPanelState& s, const QString& userDir, const char* file, int width)
{
    s.photo = true;
    s.decor = TCalDecor::Frame;
    s.frameFile = UserFile(userDir, file);
    s.frameWidth = width;
}

void Mask(CalendarPanelState& s, const QString& userDir, const char* file)
{
    s.photo = true;
    s.decor = TCalDecor::Mask;
    s.maskFile = UserFile(userDir, file);
}

void Solid(CalendarPanelState& s, uint32_t bgr)
{
    s.background = TCalBackground::Solid;
    s.solidColor = VclColor(bgr);
}

void Gradient(CalendarPanelState& s, int type, uint32_t from, uint32_t to)
{
    s.background = TCalBackground::Gradient;
    s.gradientType = type;
    s.gradient1 = VclColor(from);
    s.gradient2 = VclColor(to);
}

void File(CalendarPanelState& s, const QString& userDir, const char* file)
{
    s.background = TCalBackground::File;
    s.backFile = UserFile(userDir, file);
}

// Without an opacity the stored one is kept. A given opacity is stored even when the backing is
// off, so it is there if the user switches the backing on.
void Backing(CalendarPanelState& s, bool on, int opacity = -1)
{
    s.backing = on;
    if (opacity > 0)
        s.backingOpacity = opacity;
}

void YearTitle(CalendarPanelState& s, int size)
{
    s.title = TCalTitle::Year;
    s.headK = size;
}

// Working days black, weekends red, month names and title black, all regular.
void DefaultFonts(CalendarPanelState& s)
{
    s.dayFont.color = clBlack32;
    s.dayFont.style = 0;
    s.weekendFont.color = Color32(255, 0, 0);
    s.weekendFont.style = 0;
    s.monthFont.color = clBlack32;
    s.monthFont.style = 0;
    s.titleFont.color = clBlack32;
    s.titleFont.style = 0;
}

// Resets all four fonts before styling the title, so any other font change has to come after this
// call.
void TitleFont(CalendarPanelState& s, uint32_t bgr, TFontStyles style)
{
    DefaultFonts(s);
    s.titleFont.color = VclColor(bgr);
    s.titleFont.style = style;
}

constexpr uint32_t kWhite = 0xFFFFFF, kGreen = 0x008000;

// The style index of each preset per group: landscape year, portrait year,
// landscape month, portrait month.
constexpr int kPresetStyle[kDesignPresetCount][4] = {{5, 0, 6, 0}, {6, 1, 4, 0}, {7, 0, 3, 0}, {4, 1, 5, 0},
                                                     {2, 0, 5, 0}, {5, 1, 6, 0}, {6, 0, 6, 0}, {5, 1, 4, 0},
                                                     {4, 0, 3, 0}, {6, 1, 6, 0}};

}  // namespace

TDesignGroup DesignGroup(bool yearKind, bool landscape)
{
    if (yearKind)
        return landscape ? TDesignGroup::YearLandscape : TDesignGroup::YearPortrait;
    return landscape ? TDesignGroup::MonthLandscape : TDesignGroup::MonthPortrait;
}

// Fields a preset does not mention keep what the user had, so the result can depend on the state
// passed in. An index out of range applies no design, but weekday orientation, month-name style
// and a requested bold title are still set.
void ApplyDesignPreset(CalendarPanelState& s, TDesignGroup group, int index, bool monthsBoldItalic, bool titleBold,
                       const QString& userDir)
{
    s.orientWeek = 1;
    const bool year = group == TDesignGroup::YearLandscape || group == TDesignGroup::YearPortrait;
    const bool portraitYear = group == TDesignGroup::YearPortrait;
    if (index >= 0 && index < kDesignPresetCount) {
        const int style = kPresetStyle[index][int(group)];
        if (year)
            s.yearStyle = style;
        else
            s.monthStyle = style;
        // Month design 7 alone gets the wider gap; all other designs use 3.
        s.gap = (!year && index == 7) ? 6 : 3;
        s.margin = 1;
        // Title and fonts are reset before the switch, because some designs turn the title back on
        // and restyle it there.
        s.title = TCalTitle::None;
        DefaultFonts(s);
        switch (index) {
        case 0:
            Backing(s, false, 50);
            Solid(s, portraitYear ? 0xC0DCC0 : 0xC0C0C0);
            Frame(s, userDir, "SFrames/23.bmp", 7);
            break;
        case 1:
            Backing(s, false, 50);
            Gradient(s, 12, 0x008000, 0x00FFFF);
            Mask(s, userDir, "Masks/Waves.jpg");
            break;
        case 2:
            // No opacity is given, so the one already in the state stays in force.
            Backing(s, true);
            Solid(s, 0xF0CAA6);
            Frame(s, userDir, "SFrames/110.bmp", 5);
            break;
        case 3:
            Backing(s, true, 50);
            Gradient(s, 21, 0x00FFFF, 0xF0CAA6);
            // For a month this design sets no decoration, so photo and decor stay as they were.
            if (year)
                Mask(s, userDir, "Masks/Закруглённая/007.jpg");
            break;
        case 4:
            Backing(s, true, 80);
            Gradient(s, 12, 0x0000FF, 0xFF0000);
            YearTitle(s, portraitYear ? 140 : 100);
            if (portraitYear)
                Frame(s, userDir, "SFrames/26.bmp", 3);
            TitleFont(s, kWhite, fsBold | fsItalic);
            break;
        case 5:
            Backing(s, true, 80);
            File(s, userDir, "Data/Cards/Nature/36.jpg");
            YearTitle(s, 150);
            if (group == TDesignGroup::YearLandscape)
                Mask(s, userDir, "Masks/Mass.jpg");
            else if (portraitYear)
                Mask(s, userDir, "Masks/Сложная форма/45.jpg");
            else
                Frame(s, userDir, "SFrames/08.bmp", 5);
            TitleFont(s, year ? kGreen : kWhite, fsBold);
            break;
        case 6:
            Backing(s, false);
            File(s, userDir, portraitYear ? "Data/Cards/Simple/024.jpg" : "Data/Cards/Nature/25.jpg");
            s.margin = 3;
            Frame(s, userDir, "SFrames/11.bmp", 2);
            // Value 0 is the vertical week in MakeInfoOfGen; it replaces the 1 set at the top, for
            // month designs only.
            if (!year)
                s.orientWeek = 0;
            break;
        case 7:
            Backing(s, false);
            Solid(s, 0xFFFFFF);
            Mask(s, userDir, "Masks/19.jpg");
            if (!year)
                s.orientWeek = 0;
            break;
        case 8:
            if (year) {
                Backing(s, false);
            } else {
                Backing(s, true, 50);
                YearTitle(s, 210);
                TitleFont(s, kWhite, fsBold);
            }
            Gradient(s, 11, 0x800000, 0xF0CAA6);
            Frame(s, userDir, "SFrames/16.bmp", 3);
            break;
        case 9:
            if (year)
                Backing(s, false);
            else
                Backing(s, true, 50);
            Gradient(s, 12, 0x0000FF, 0x00FFFF);
            Frame(s, userDir, "SFrames/02.bmp", 3);
            break;
        }
    }
    // Has to follow the switch, where DefaultFonts or TitleFont would clear the style again. Bold
    // is added to the title with an OR, so the italic of design 4 survives.
    s.monthFont.style = monthsBoldItalic ? TFontStyles(fsBold | fsItalic) : TFontStyles(0);
    if (titleBold)
        s.titleFont.style |= fsBold;
}

// Unlike a design preset, a look leaves the layout style and weekday orientation alone, and an
// index out of range changes nothing at all.
void ApplyCalendarLook(CalendarPanelState& s, int look, const QString& userDir)
{
    if (look < 0 || look >= kCalendarLookCount)
        return;
    // Set before the switch so that each Backing call without an opacity ends up with 50.
    s.backingOpacity = 50;
    s.gap = 3;
    s.margin = 1;
    s.photo = true;
    s.dayFont.color = clBlack32;
    s.weekendFont.color = Color32(255, 0, 0);
    s.monthFont.color = clBlack32;
    s.title = TCalTitle::None;
    s.titleFont.color = clBlack32;
    s.titleFont.style = 0;
    switch (look) {
    case 0:
        Backing(s, true);
        Solid(s, 0xC0C0C0);
        Frame(s, userDir, "SFrames/15.bmp", 5);
        break;
    case 1:
        Backing(s, true);
        Gradient(s, 12, 0xFFFFFF, 0xFF0000);
        // Selects the free title but not its wording; titleText stays whatever the state holds.
        s.title = TCalTitle::Free;
        Frame(s, userDir, "SFrames/02.bmp", 3);
        s.titleFont.color = VclColor(kWhite);
        break;
    case 2:
        Backing(s, true);
        Gradient(s, 22, 0xFFFFFF, 0x008000);
        s.title = TCalTitle::Free;
        Frame(s, userDir, "SFrames/08.bmp", 3);
        s.titleFont.color = VclColor(kWhite);
        s.titleFont.style = fsBold;
        break;
    case 3:
        Backing(s, false);
        Gradient(s, 13, 0xFFFFFF, 0x00FFFF);
        Frame(s, userDir, "SFrames/09.bmp", 3);
        break;
    case 4:
        Backing(s, false);
        Solid(s, 0xFFFFFF);
        Mask(s, userDir, "Masks/19.jpg");
        // Only this look clears the styles of days, weekends and month names; the others change
        // just their colours.
        s.dayFont.style = s.weekendFont.style = s.monthFont.style = 0;
        break;
    case 5:
        Backing(s, false);
        Gradient(s, 16, 0xFFFFFF, 0xFF00FF);
        Frame(s, userDir, "SFrames/10.bmp", 3);
        break;
    case 6:
        Backing(s, false);
        Gradient(s, 16, 0xFFFFFF, 0xFF00FF);
        Solid(s, 0xF0CAA6);
        Frame(s, userDir, "SFrames/11.bmp", 3);
        break;
    case 7:
        Backing(s, true);
        Solid(s, 0xC0DCC0);
        Frame(s, userDir, "SFrames/12.bmp", 4);
        break;
    }
}

namespace {

// A colour of the designs in words: as it names a background ("серый
// фон"), and after "от" and "к" in a colour transition.
struct TColourWords {
    // Plain red, green and blue from 0 to 255, not in the reversed order of the presets' hex
    // values.
    int r, g, b;
    const char* nominative;
    const char* genitive;
    const char* dative;
};

constexpr TColourWords kColourWords[] = {
    {255, 255, 255, "белый", "белого", "белому"},
    {192, 192, 192, "светло-серый", "светло-серого", "светло-серому"},
    {128, 128, 128, "серый", "серого", "серому"},
    {0, 0, 0, "чёрный", "чёрного", "чёрному"},
    {255, 0, 0, "красный", "красного", "красному"},
    {255, 165, 0, "оранжевый", "оранжевого", "оранжевому"},
    {255, 255, 0, "жёлтый", "жёлтого", "жёлтому"},
    {0, 128, 0, "зелёный", "зелёного", "зелёному"},
    {192, 220, 192, "светло-зелёный", "светло-зелёного", "светло-зелёному"},
    {166, 202, 240, "голубой", "голубого", "голубому"},
    {0, 0, 255, "синий", "синего", "синему"},
    {0, 0, 128, "тёмно-синий", "тёмно-синего", "тёмно-синему"},
    {255, 192, 203, "розовый", "розового", "розовому"},
    {128, 0, 128, "фиолетовый", "фиолетового", "фиолетовому"},
};

// Finds the nearest entry by squared distance, so any colour gets a word. Magenta (255, 0, 255) is
// 127² + 127² = 32258 from the purple entry, closer than to any other, and is called "фиолетовый".
// On a tie the earlier entry wins, because the comparison is strict.
const TColourWords& ColourWords(TColor32 c)
{
    const TColourWords* best = &kColourWords[0];
    int bestDistance = -1;
    for (const TColourWords& w : kColourWords) {
        const int dr = w.r - RedComponent(c), dg = w.g - GreenComponent(c), db = w.b - BlueComponent(c);
        const int distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = &w;
            bestDistance = distance;
        }
    }
    return *best;
}

// Joins background, photo and title with commas. Fonts, gaps, layout and file names are left out,
// so different designs can get the same text.
QString DescribeDesign(const CalendarPanelState& s)
{
    QString background;
    switch (s.background) {
    case TCalBackground::Solid:
        background = QString::fromUtf8(ColourWords(s.solidColor).nominative) + QStringLiteral(" фон");
        break;
    case TCalBackground::Gradient:
        background = QStringLiteral("фон с переходом от %1 к %2")
                         .arg(QString::fromUtf8(ColourWords(s.gradient1).genitive),
                              QString::fromUtf8(ColourWords(s.gradient2).dative));
        break;
    case TCalBackground::File:
    case TCalBackground::Card:
        background = QStringLiteral("фон с картинкой");
        break;
    }
    QStringList parts{background};
    if (s.photo)
        parts << (s.decor == TCalDecor::Frame  ? QStringLiteral("фото в рамке")
                  : s.decor == TCalDecor::Mask ? QStringLiteral("фото в фигурной маске")
                                               : QStringLiteral("фото без рамки"));
    // Only a year title is mentioned; a free title adds nothing to the description.
    if (s.title == TCalTitle::Year)
        parts << QStringLiteral("заголовок с годом");
    QString name = parts.join(QStringLiteral(", "));
    // The colour words and phrases are stored in lower case, so the first letter is raised once
    // the parts are joined.
    name[0] = name[0].toUpper();
    return name;
}

}  // namespace

QString DesignName(TDesignGroup group, int index)
{
    if (index < 0 || index >= kDesignPresetCount)
        return {};
    // Each description starts from a fresh state, so the user's settings cannot leak into a name.
    // The bold flags and the directory can be left empty, because neither shows up in the words.
    const auto describe = [group](int i) {
        CalendarPanelState s;
        ApplyDesignPreset(s, group, i, false, false, QString());
        return DescribeDesign(s);
    };
    // Two designs that differ only in what words do not say (the layout of
    // the months, the frame's picture) are told apart by their place.
    const QString name = describe(index);
    // The design itself is always among the matches, so both counts end at 1 or more. If designs 2
    // and 6 shared a description, 6 would count same = 2 and place = 2 and get "вариант 2"; a
    // unique description gets no suffix.
    int same = 0, place = 0;
    for (int i = 0; i < kDesignPresetCount; ++i)
        if (describe(i) == name) {
            ++same;
            if (i <= index)
                ++place;
        }
    return same > 1 ? name + QStringLiteral(", вариант %1").arg(place) : name;
}
