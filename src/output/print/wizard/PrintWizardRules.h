#pragma once

// The print wizard's rules without widgets: the format and orientation
// filters of its photo sources, the date rules, the settings it keeps in the
// program key with their defaults and limits, and its layout arithmetic.

#include <QDate>
#include <QDateTime>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "platform/windows/WindowPlacement.h"

class TRegistry;

// ---- format and orientation filters ------------------------------------------

// The format box's entries: "Все форматы" and nine formats; the recent tab's
// box has "Adobe PDF  (*.pdf)" between the pixmap and PSD entries.
QStringList PrintFormatCaptions(bool withPdf);
QStringList PrintOrientationCaptions();
// Whether a file's extension (with its dot, any case) belongs to the format
// entry's group; entry 0 ("Все форматы") takes every group of the box.
bool PrintIsEquilExts(const QString& extWithDot, int entry, bool withPdf);

enum TPrintOrientation { poAny = 0, poHorizontal = 1, poVertical = 2 };
// Horizontal: at least as wide as high; vertical: narrower than high. A
// picture whose size cannot be read counts as 0 x 0.
bool PassesOrientation(int orientation, const std::optional<QSize>& size);

// The upright size of a picture from its header (the file is not decoded).
using TPrintPictureSizeFn = std::function<std::optional<QSize>(const QString&)>;

// ---- dates ------------------------------------------------------------------

constexpr int kPrintDateSpanDays = 3650;
// "Сброс" and an emptied From edit.
QDate PrintResetFromDate();
// The earliest and latest dates the edits take.
QDate PrintMinDate();
QDate PrintMaxDate();

// The all-files tab's filter of one folder entry. lastWrite is empty when
// the file cannot be opened (the From date stands in).
struct TPrintAllFilter {
    int Format = 0;
    int Orientation = poAny;
    QDate From, To;
};
bool FilterToAll(const QString& fileName, const std::optional<QDateTime>& lastWrite, const TPrintAllFilter& filter,
                 const TPrintPictureSizeFn& pictureSize);

// The recent tab's filter of one recent entry.
struct TPrintRecentFilter {
    int Format = 0;  // of the box with the PDF entry
    int Orientation = poAny;
    QString Search;  // case-sensitive, in the name without folder and extension
};
bool FilterRecentEntry(const QString& fileName, const QDateTime& fileDate, const QDate& today,
                       const TPrintRecentFilter& filter, const TPrintPictureSizeFn& pictureSize);

// ---- settings -----------------------------------------------------------------

constexpr int kDefaultSourcePanelWidth = 315;
constexpr double kDefaultGapMm = 5;
constexpr int kMaxMarginMm = 99999;
constexpr int kMaxGapMm = 999;

struct TPrintWizardSettings {
    bool HidePrintInfoPanel = false;
    int ActiveTab = 0;  // 0 all files, 1 recent, 2 templates
    QDate DateFrom, DateTo;
    bool HandChangeDateToAll = false;  // "A": the To date was set by hand
    bool HandChangeDateToRec = false;  // "B"
    std::optional<int> SplitterHoriz, SplitterVert;  // written only
    int LPanelW = kDefaultSourcePanelWidth;
    std::optional<int> AllEnMViewH;
    QString AllTreeViewPath;
    bool FitImg = true;     // keep the photos' proportions
    bool Landscape = true;
    std::optional<int> FormatsBox;  // the paper index
    bool SM_Checked = true;
    double FLeft = 0, FTop = 0, FRight = 0, FBottom = 0;
    double FOffsetH = kDefaultGapMm, FOffsetV = kDefaultGapMm;
    bool FormPrintMaximized = false;
    std::optional<int> FormPrintW, FormPrintH;
};

// The settings of a first start (no key).
TPrintWizardSettings DefaultPrintWizardSettings(const QDate& today);
// Reads the values present under the open key; a value of another type or
// out of its range keeps its default. A stored tree path is kept only when
// the folder exists.
TPrintWizardSettings ReadPrintWizardSettings(const TRegistry& key, const QDate& today);
// Writes every value the wizard keeps (the hand-change flags only when set,
// the window size only when given).
void WritePrintWizardSettings(TRegistry& key, const TPrintWizardSettings& s);

// The source panel's stored width: taken above 89, else the default.
int SourcePanelWidth(std::optional<int> stored);

// ---- layout -----------------------------------------------------------------

// From this width on the margin and gap groups stand in the settings area;
// below it the "Поля и отступы" button takes their place.
constexpr int kSettingsInlineWidth = 810;
inline bool SettingsInline(int areaWidth) { return areaWidth >= kSettingsInlineWidth; }
// The width of one source tab.
int PrintTabWidth(int panelWidth, int tabCount);
// The page view is never smaller than this.
constexpr int kMinPageViewSide = 100;

// The first size: 90 % of the screen each way (rounded).
QSize NinetyPercentOfScreen(const QSize& screen);
// Size from the stored values (missing: 90 %), maximised when stored so or
// when it does not fit the screen, else moved onto the screen.
TWindowPlacement DecidePrintWizardPlacement(const TPrintWizardSettings& s, const QRect& screen,
                                            QPoint designedTopLeft);
