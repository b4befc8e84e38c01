#pragma once

// What the calendar panel's controls hold, as a plain value: the panel reads
// its widgets into it and writes it back. The wizard's design presets, the
// style dialog's eight looks, the page turning and the mapping to the
// generator's settings work on this value alone, without widgets.

#include <QSize>
#include <QString>

#include <cstdint>

#include "calendar/model/CalendarTypes.h"

struct TInfoOfGen;
struct TBackgroundChoice;
struct TCatalogueBackground;

// VCL colour values ($00BBGGRR), as the design tables give them.
TColor32 VclColor(uint32_t bgr);
uint32_t ToVclColor(TColor32 c);

// One of the four calendar fonts.
struct TCalendarFont {
    QString name = QStringLiteral("Arial");
    TFontStyles style = 0;
    TColor32 color = clBlack32;
    bool operator==(const TCalendarFont&) const = default;
};

enum class TCalBackground { Card, Solid, Gradient, File };  // GCard, SK, GK, MFL
enum class TCalTitle { None, Year, Free };                  // VisibleHead, HeadYear, HeadText
enum class TCalDecor { Simple, Frame, Mask };               // DSimple, DFrame, DMask
enum class TCalFit { Stretch, Manual, Auto };               // CaStretch, ManualCrop, CaAuto

// Ranges of the number controls; values read from text are clamped to them.
constexpr int kCalendarGapMin = 0, kCalendarGapMax = 20;
constexpr int kCalendarMarginMin = 0, kCalendarMarginMax = 20;
constexpr int kHeadKMin = 50, kHeadKMax = 300;
constexpr int kBackingOpacityMin = 1, kBackingOpacityMax = 100;
constexpr int kYearStyleCount = 8;
constexpr int kMonthStyleCount = 7;
// The year used when the year text is not a number.
constexpr int kCalendarDefaultYear = 2019;

struct CalendarPanelState {
    // "Основное"
    bool yearKind = true;                  // KindYear, else KindMonth
    QString year = QStringLiteral("2009"); // YearBase
    int month = 0;                         // MonthBase, 0..11
    int yearStyle = 0;                     // ComboBox1, layouts 0..7
    int monthStyle = 0;                    // ComboBox3, layouts 8..14 less 8
    bool backing = false;                  // PodCnd
    int backingOpacity = 50;               // PodOpa, percent
    TCalendarFont dayFont;                 // "Рабочие дни"
    TCalendarFont weekendFont{QStringLiteral("Arial"), 0, Color32(255, 0, 0)};
    TCalendarFont monthFont;               // "Названия месяцев"
    TCalendarFont titleFont;               // "Заголовок календаря"

    // "Фон"
    TCalBackground background = TCalBackground::Solid;
    TColor32 solidColor = clWhite32;       // SColor
    int gradientType = 12;                 // GradType, "Отражённый горизонтальный"
    TColor32 gradient1 = Color32(0, 0, 128);   // SColor1, navy
    TColor32 gradient2 = Color32(0, 0, 255);   // SColor2, blue
    QString backFile;                      // BackFile
    bool fileStretch = false;              // FileCrop "Растянуть фон"
    bool fileMatte = false;                // FMatte "Матовый фон"

    // "Настройки"
    int orientWeek = 1;                    // 0 "Вертикальная", 1 "Горизонтальная"
    int gap = 3;                           // BetweenMonthHor
    int margin = 1;                        // OtstupCalendar
    TCalTitle title = TCalTitle::None;
    QString titleText;                     // NameCalendar
    int headK = 100;                       // HeadK, percent

    // "Фотография" and its frame and mask dialogs
    bool photo = true;                     // AutoPhoto, else NoPhoto
    QString photoFile;                     // AddFilename
    TCalDecor decor = TCalDecor::Simple;
    TCalFit fit = TCalFit::Auto;
    QString frameFile;                     // the frame dialog's PhotoFrame
    int frameWidth = 5;                    // its Dal
    QString maskFile;                      // the mask dialog's MaskFile

    // Hidden fixed controls the generation reads.
    int pageWidth = 900;                   // MKWidth
    int pageHeight = 1200;                 // MKHeight
    int antiAlias = 4;                     // ValueAntiAlias
    int typeOutDays = 0;                   // TypeOutDays
    TAlignVertical titleAlign = TAlignVertical::CenterV;
    TAlignHorizontal monthNameAlign = TAlignHorizontal::CenterH;
    bool visibleNameMonth = true;
};

// ---- The wizard's page formats ---------------------------------------------------------

constexpr int kCalendarPageFormatCount = 7;
// The format's portrait size in pixels; an index outside the list gives the last one.
QSize CalendarPageSize(int formatIndex);

// ---- Page turning and the generation's numbers --------------------------------------------

// The style's page is landscape: year styles above 1, month styles above 2.
bool CalendarStyleIsLandscape(bool yearKind, int style);
// When the style's orientation differs from the picture's, the page size
// becomes the picture turned (MKWidth the picture's height, MKHeight its width).
void TurnPageForStyle(CalendarPanelState& s, QSize picture);
// The backing's master alpha: round(opacity / 100 * 255), opacity clamped to 1..100.
uint8_t BackingAlpha(int opacity);
// The title factor used for one generation: a free title on a picture wider
// or higher than 3200 pixels is drawn at round(headK * 0.8); the panel's
// value itself never shrinks.
int GenerationHeadK(const CalendarPanelState& s, QSize picture);
// The year from the text; kCalendarDefaultYear when it is not a number,
// clamped to the years the generator makes.
int CalendarYear(const QString& text);
// The generator's settings from the panel (headK as GenerationHeadK gives it).
TInfoOfGen MakeInfoOfGen(const CalendarPanelState& s, int headK);
// The page background the panel chose; the catalogue's choice comes from its window.
TBackgroundChoice BackgroundChoiceOf(const CalendarPanelState& s, const TCatalogueBackground& catalogue);
// "Готовый" without a chosen background, or "Из файла" without a file.
bool BackgroundPictureMissing(const CalendarPanelState& s, const QString& catalogueBackName);

// ---- Design presets of the wizard --------------------------------------------------------

enum class TDesignGroup { YearLandscape, YearPortrait, MonthLandscape, MonthPortrait };
constexpr int kDesignPresetCount = 10;
TDesignGroup DesignGroup(bool yearKind, bool landscape);
// The wizard's design: the weekday orientation, the preset of the selected
// thumbnail (index -1: none) and the two font options. Files are named in
// userDir (the per-user data folder, with or without a trailing '/').
void ApplyDesignPreset(CalendarPanelState& s, TDesignGroup group, int index, bool monthsBoldItalic, bool titleBold,
                       const QString& userDir);
// What the design's thumbnail shows, in words (its background, how the
// photo is set, a title with the year), as a screen reader names it:
// "Светло-серый фон, фото в рамке". Distinct within a group; empty for an
// index without a preset.
QString DesignName(TDesignGroup group, int index);

// ---- Looks of the style dialog ---------------------------------------------------------------

constexpr int kCalendarLookCount = 8;
// One of the eight looks (0..7) of "Выбор стиля"; other numbers change nothing.
void ApplyCalendarLook(CalendarPanelState& s, int look, const QString& userDir);
