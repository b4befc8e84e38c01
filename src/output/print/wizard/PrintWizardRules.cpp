/*
 * Decides what the print wizard lists, what it remembers and how large it opens, without touching
 * a widget. The filters turn a box index into a group of the format table and test extension and
 * date before orientation, which may need the picture itself. Reading the settings starts from the
 * defaults and replaces a value only when the stored one can be read and lies in its range;
 * writing stores the state the wizard hands over. A group's position in its box is also its entry
 * number, so captions and filters must be asked with the same PDF choice.
 */
#include "output/print/wizard/PrintWizardRules.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <vector>

#include "online/prompts/PromptSettings.h"
#include "platform/imagesuite/FormatTable.h"
#include "platform/win/TRegistry.h"

namespace {

// The format boxes: each caption in the wizard's own words over the names
// of its format in the format table.
struct TFormatGroup {
    // UTF-8 text, one caption holding Cyrillic letters, so it has to pass through
    // QString::fromUtf8. The patterns in it are only shown to the user; matching goes by the
    // format.
    const char* caption;
    TImageFileFormat format;
    bool pdf;  // only in the recent tab's box
};

const std::vector<TFormatGroup>& FormatGroups()
{
    using F = TImageFileFormat;
    // The order is part of the behaviour: entry N of a box is the Nth group here, with the PDF
    // group skipped where the box has none. The list is built once and lives until the program
    // ends, so pointers to its elements stay valid.
    static const std::vector<TFormatGroup> groups = {
        {"TIFF Bitmap (*.tif, *.tiff, *.fax, *.g3n, *.g3f, *.xif)", F::Tiff, false},
        {"CompuServe (*.gif)", F::Gif, false},
        {"JPEG (*.jpg, *.jpeg, *.jpe, *.jif)", F::Jpeg, false},
        {"Windows Bitmap (*.bmp, *.dib, *.rle)", F::Bmp, false},
        {"PNG (*.png)", F::Png, false},
        {"Targa Bitmap (*.tga, *.targa, *.vda, *.icb, *.vst, *.pix)", F::Targa, false},
        {"Portable Pixmap, GrayMap (*.pxm, *.ppm, *.pgm, *.pbm)", F::Pnm, false},
        {"Adobe PDF  (*.pdf)", F::Pdf, true},
        {"Photoshop PSD (*.psd)", F::Psd, false},
        {"Файлы RAW (*.crw, *.cr2, *.nef, *.raw, *.pef, *.raf, *.x3f, *.bay, *.orf, *.srf, *.mrw, *.dcr, *.sc2, *.rw2, "
         "*.dng, *.srw, *.arw)",
         F::CameraRaw, false},
    };
    return groups;
}

// The groups of one box, in its order.
std::vector<const TFormatGroup*> BoxGroups(bool withPdf)
{
    // Leaving out the PDF group moves the later entries up by one: Photoshop is entry 9 with PDF
    // and entry 8 without it.
    std::vector<const TFormatGroup*> out;
    for (const TFormatGroup& g : FormatGroups())
        if (withPdf || !g.pdf)
            out.push_back(&g);
    return out;
}

bool InGroup(const QString& ext, const TFormatGroup& g)
{
    // Expects the extension without its dot. It is lowered before the lookup, so "JPG" and "jpg"
    // give the same answer.
    return FormatExtensions(g.format).contains(ext.toLower());
}

// Runs the read only when the value exists, and turns an exception of any kind into the fallback,
// so one bad value cannot stop the rest of the settings from loading. The fallback takes the type
// the read returns.
template <typename Read>
auto ReadOr(const TRegistry& key, const QString& name, Read read, decltype(read()) fallback) -> decltype(read())
{
    try {
        if (key.ValueExists(name))
            return read();
    } catch (...) {
    }
    return fallback;
}

// An empty result covers both an absent value and a failed read, which lets a caller tell them
// from a stored 0.
std::optional<int> ReadOptInt(const TRegistry& key, const QString& name)
{
    try {
        if (key.ValueExists(name))
            return key.ReadInteger(name);
    } catch (...) {
    }
    return std::nullopt;
}

bool ReadBoolOr(const TRegistry& key, const QString& name, bool fallback)
{
    return ReadOr(key, name, [&] { return key.ReadBool(name); }, fallback);
}

// A stored length in whole millimetres' range, else the default.
double ReadLength(const TRegistry& key, const QString& name, double max, double fallback)
{
    const double v = ReadOr(key, name, [&] { return key.ReadFloat(name); }, fallback);
    // The finite test throws out NaN and infinities, and both ends of the range are allowed. With
    // a maximum of 999 and a fallback of 5, a stored 999 is kept, while 1000 or -1 becomes 5.
    return std::isfinite(v) && v >= 0 && v <= max ? v : fallback;
}

// The same limits the date edits get, so a stored date that passes can be shown unchanged.
bool DateInRange(const QDate& d) { return d.isValid() && d >= PrintMinDate() && d <= PrintMaxDate(); }

// A window side worth taking: above 0 and below any real screen.
std::optional<int> WindowSide(std::optional<int> v)
{
    return v && *v > 0 && *v <= 100000 ? v : std::nullopt;
}

}  // namespace

QStringList PrintFormatCaptions(bool withPdf)
{
    // "Все форматы" takes index 0, which is why the groups count from 1 in PrintIsEquilExts.
    QStringList out{QStringLiteral("Все форматы")};
    for (const TFormatGroup* g : BoxGroups(withPdf))
        out << QString::fromUtf8(g->caption);
    return out;
}

QStringList PrintOrientationCaptions()
{
    // The order must match TPrintOrientation, because the index of the box is used directly as the
    // filter's orientation.
    return {QStringLiteral("Любая ориентация"), QStringLiteral("Горизонтальная"), QStringLiteral("Вертикальная")};
}

bool PrintIsEquilExts(const QString& extWithDot, int entry, bool withPdf)
{
    // A lone "." has no extension behind it and matches nothing.
    if (!extWithDot.startsWith(QLatin1Char('.')) || extWithDot.size() < 2)
        return false;
    const QString ext = extWithDot.mid(1);
    const std::vector<const TFormatGroup*> groups = BoxGroups(withPdf);
    if (entry == 0) {
        // Entry 0 still means the groups of this box and not every file: an extension that belongs
        // to none of them is refused.
        for (const TFormatGroup* g : groups)
            if (InGroup(ext, *g))
                return true;
        return false;
    }
    // The range test has to come before the element is fetched. Entry 1 reads group 0, and an
    // index of -1, which a combo box without a selection gives, matches nothing.
    return entry > 0 && entry <= int(groups.size()) && InGroup(ext, *groups[size_t(entry - 1)]);
}

bool PassesOrientation(int orientation, const std::optional<QSize>& size)
{
    // An unknown size therefore passes as horizontal, since 0 >= 0, and fails as vertical. A
    // square picture, say 300 x 300, also counts as horizontal.
    const int w = size ? size->width() : 0;
    const int h = size ? size->height() : 0;
    if (orientation == poHorizontal)
        return w >= h;
    if (orientation == poVertical)
        return w < h;
    return true;
}

QDate PrintResetFromDate() { return QDate(1961, 4, 12); }
QDate PrintMinDate() { return QDate(1900, 1, 1); }
QDate PrintMaxDate() { return QDate(2200, 12, 31); }

bool FilterToAll(const QString& fileName, const std::optional<QDateTime>& lastWrite, const TPrintAllFilter& filter,
                 const TPrintPictureSizeFn& pictureSize)
{
    // Only the part after the last dot counts, so "a.b.jpg" is tested as "jpg". A name without an
    // extension is never listed.
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty() || !PrintIsEquilExts(QLatin1Char('.') + suffix, filter.Format, false))
        return false;
    const QDateTime from = filter.From.startOfDay();
    // An unknown write time becomes the start of the From day, so the file passes the lower limit
    // and is listed as long as From is not later than To.
    const QDateTime date = lastWrite ? *lastWrite : from;
    // The To day is included whole: with To at 3 March, everything before the start of 4 March
    // passes. Comparing with the start of 3 March itself would drop nearly all of that day's
    // files.
    if (date < from || date >= filter.To.addDays(1).startOfDay())
        return false;
    // The size is read last: it is the only check that opens the file.
    if (filter.Orientation != poAny)
        return PassesOrientation(filter.Orientation, pictureSize ? pictureSize(fileName) : std::nullopt);
    return true;
}

bool FilterRecentEntry(const QString& fileName, const QDateTime& fileDate, const QDate& today,
                       const TPrintRecentFilter& filter, const TPrintPictureSizeFn& pictureSize)
{
    // Compared by day: an entry opened earlier today is listed.
    if (!fileDate.isValid() || fileDate.date() > today)
        return false;
    const QFileInfo info(fileName);
    // The complete base name reaches up to the last dot, so "trip.day1.jpg" is searched as
    // "trip.day1". An empty search text accepts any name.
    if (!filter.Search.isEmpty() && !info.completeBaseName().contains(filter.Search, Qt::CaseSensitive))
        return false;
    const QString suffix = info.suffix();
    // The recent tab's box has the PDF entry, so the index must be read against the list that
    // includes it.
    if (suffix.isEmpty() || !PrintIsEquilExts(QLatin1Char('.') + suffix, filter.Format, true))
        return false;
    if (filter.Orientation != poAny)
        return PassesOrientation(filter.Orientation, pictureSize ? pictureSize(fileName) : std::nullopt);
    return true;
}

TPrintWizardSettings DefaultPrintWizardSettings(const QDate& today)
{
    TPrintWizardSettings s;
    // The default range runs 3650 days, about ten years, to either side of today.
    s.DateFrom = today.addDays(-kPrintDateSpanDays);
    s.DateTo = today.addDays(kPrintDateSpanDays);
    return s;
}

TPrintWizardSettings ReadPrintWizardSettings(const TRegistry& key, const QDate& today)
{
    TPrintWizardSettings s = DefaultPrintWizardSettings(today);
    s.HidePrintInfoPanel = ReadBoolOr(key, QStringLiteral("HidePrintInfoPanel"), false);
    const std::optional<int> tab = ReadOptInt(key, QStringLiteral("RecActSheetPrint"));
    // Anything but 1 or 2, including an absent value, opens the first tab, so the index fits the
    // wizard's three tabs.
    s.ActiveTab = tab && (*tab == 1 || *tab == 2) ? *tab : 0;

    QDateTime d;
    // The date is looked at only after the read has succeeded, because the same variable serves
    // both dates and could otherwise still hold the other one.
    if (ReadRegDateTime(key, QStringLiteral("RecDateFromAll"), d) && DateInRange(d.date()))
        s.DateFrom = d.date();
    // A To date the user once set by hand comes back; otherwise it follows
    // today. Either flag marks it (the second is what a session sets).
    s.HandChangeDateToRec = ReadBoolOr(key, QStringLiteral("HandChangeDateToRec"), false);
    s.HandChangeDateToAll = ReadBoolOr(key, QStringLiteral("HandChangeDateToAll"), false) || s.HandChangeDateToRec;
    if (s.HandChangeDateToAll && ReadRegDateTime(key, QStringLiteral("RecDateToAll"), d) && DateInRange(d.date()))
        s.DateTo = d.date();

    s.LPanelW = SourcePanelWidth(ReadOptInt(key, QStringLiteral("LPanelW")));
    if (const std::optional<int> h = ReadOptInt(key, QStringLiteral("AllEnMViewH")); h && *h > 0 && *h <= 100000)
        s.AllEnMViewH = h;
    const QString path = ReadOr(key, QStringLiteral("AllTreeViewPath"),
                                [&] { return key.ReadString(QStringLiteral("AllTreeViewPath")); }, QString());
    if (!path.isEmpty() && QFileInfo(path).isDir())
        s.AllTreeViewPath = QDir::cleanPath(path);
    // One setting is stored under two names, and the order of the two reads matters: "FitImg" wins
    // when present, otherwise the value of "SaveCompositionProp" stands, and with neither the
    // default stays.
    s.FitImg = ReadBoolOr(key, QStringLiteral("SaveCompositionProp"), s.FitImg);
    s.FitImg = ReadBoolOr(key, QStringLiteral("FitImg"), s.FitImg);
    s.Landscape = ReadBoolOr(key, QStringLiteral("OrientationBox"), s.Landscape);
    // Only the lower limit can be checked here; the length of the paper list is compared when the
    // settings are applied.
    if (const std::optional<int> f = ReadOptInt(key, QStringLiteral("FormatsBox")); f && *f >= 0)
        s.FormatsBox = f;
    s.SM_Checked = ReadBoolOr(key, QStringLiteral("SM_Checked"), s.SM_Checked);
    s.FTop = ReadLength(key, QStringLiteral("FTop"), kMaxMarginMm, 0);
    s.FLeft = ReadLength(key, QStringLiteral("FLeft"), kMaxMarginMm, 0);
    s.FBottom = ReadLength(key, QStringLiteral("FBottom"), kMaxMarginMm, 0);
    s.FRight = ReadLength(key, QStringLiteral("FRight"), kMaxMarginMm, 0);
    s.FOffsetH = ReadLength(key, QStringLiteral("FOffsetH"), kMaxGapMm, kDefaultGapMm);
    s.FOffsetV = ReadLength(key, QStringLiteral("FOffsetV"), kMaxGapMm, kDefaultGapMm);
    s.FormPrintMaximized = ReadBoolOr(key, QStringLiteral("FormPrintMaximized"), false);
    s.FormPrintW = WindowSide(ReadOptInt(key, QStringLiteral("FormPrintW")));
    s.FormPrintH = WindowSide(ReadOptInt(key, QStringLiteral("FormPrintH")));
    return s;
}

void WritePrintWizardSettings(TRegistry& key, const TPrintWizardSettings& s)
{
    key.WriteInteger(QStringLiteral("RecActSheetPrint"), s.ActiveTab);
    WriteRegDateTime(key, QStringLiteral("RecDateFromAll"), s.DateFrom.startOfDay());
    // Written even when the date merely follows today; the reader ignores it unless one of the
    // hand-change flags is set.
    WriteRegDateTime(key, QStringLiteral("RecDateToAll"), s.DateTo.startOfDay());
    if (s.HandChangeDateToAll)
        key.WriteBool(QStringLiteral("HandChangeDateToAll"), true);
    if (s.HandChangeDateToRec)
        key.WriteBool(QStringLiteral("HandChangeDateToRec"), true);
    if (s.SplitterHoriz)
        key.WriteInteger(QStringLiteral("SplitterHoriz"), *s.SplitterHoriz);
    if (s.SplitterVert)
        key.WriteInteger(QStringLiteral("SplitterVert"), *s.SplitterVert);
    key.WriteInteger(QStringLiteral("LPanelW"), s.LPanelW);
    if (s.AllEnMViewH)
        key.WriteInteger(QStringLiteral("AllEnMViewH"), *s.AllEnMViewH);
    key.WriteString(QStringLiteral("AllTreeViewPath"), s.AllTreeViewPath);
    // Both names get the same value, so the two-step read comes to one answer.
    key.WriteBool(QStringLiteral("SaveCompositionProp"), s.FitImg);
    key.WriteBool(QStringLiteral("FitImg"), s.FitImg);
    key.WriteBool(QStringLiteral("OrientationBox"), s.Landscape);
    if (s.FormatsBox)
        key.WriteInteger(QStringLiteral("FormatsBox"), *s.FormatsBox);
    key.WriteBool(QStringLiteral("SM_Checked"), s.SM_Checked);
    key.WriteFloat(QStringLiteral("FTop"), s.FTop);
    key.WriteFloat(QStringLiteral("FLeft"), s.FLeft);
    key.WriteFloat(QStringLiteral("FBottom"), s.FBottom);
    key.WriteFloat(QStringLiteral("FRight"), s.FRight);
    key.WriteFloat(QStringLiteral("FOffsetH"), s.FOffsetH);
    key.WriteFloat(QStringLiteral("FOffsetV"), s.FOffsetV);
    key.WriteBool(QStringLiteral("FormPrintMaximized"), s.FormPrintMaximized);
    // The sides are empty when the window was not in its normal state, and then the size stored
    // earlier is left as it is.
    if (s.FormPrintW)
        key.WriteInteger(QStringLiteral("FormPrintW"), *s.FormPrintW);
    if (s.FormPrintH)
        key.WriteInteger(QStringLiteral("FormPrintH"), *s.FormPrintH);
}

int SourcePanelWidth(std::optional<int> stored)
{
    // The accepted range is 90 to 100000: a stored 90 is taken, while 89 or no value gives 315.
    return stored && *stored > 89 && *stored <= 100000 ? *stored : kDefaultSourcePanelWidth;
}

int PrintTabWidth(int panelWidth, int tabCount)
{
    if (tabCount <= 0)
        return panelWidth;
    // Each tab gives up as many pixels as there are tabs: a 315 pixel panel with three tabs yields
    // 105 - 3 = 102. The inner maximum keeps the result at 1 or more on a tiny panel, as with
    // width 9: max(3, 4) - 3 = 1.
    return std::max(panelWidth / tabCount, tabCount + 1) - tabCount;
}

QSize NinetyPercentOfScreen(const QSize& screen)
{
    // Each side is rounded to the nearest pixel: 1366 x 768 gives 1229 x 691.
    return QSize(int(std::lround(screen.width() * 0.9)), int(std::lround(screen.height() * 0.9)));
}

TWindowPlacement DecidePrintWizardPlacement(const TPrintWizardSettings& s, const QRect& screen,
                                            QPoint designedTopLeft)
{
    TStoredWindowPlacement stored;
    stored.FirstOpen = true;  // the wizard always goes by its stored values
    stored.Maximized = s.FormPrintMaximized;
    stored.W = s.FormPrintW;
    stored.H = s.FormPrintH;
    return DecideWindowPlacement(stored, screen, designedTopLeft, NinetyPercentOfScreen);
}
