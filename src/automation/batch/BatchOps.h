#pragma once

// Batch processing without widgets: the run's settings, output names, the
// resize sizes and filters, the edge-masked sharpening, the page's enabling
// rules and the saved lists of the per-user "Batch" folder.

#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TBitmap32;
class TCustomResampler;

// Output formats in the order of the format box.
enum class TBatchFormat { Bmp = 0, Jpeg = 1, Tiff = 2, Png = 3, Gif = 4 };
enum class TBatchNaming { Same, AddWord, Sequence };

constexpr int kBatchMinSide = 1;
constexpr int kBatchMaxSide = 15000;
constexpr int kBatchNumberOnlyEntry = 5;  // "Только номер" in the sequence box
constexpr int kBatchDefaultFilter = 4;    // "Детализация": Lanczos 3

struct TBatchSettings {
    TBatchFormat Format = TBatchFormat::Jpeg;
    int JpegQuality = 80;  // 10..100
    QString OutputDir;
    TBatchNaming Naming = TBatchNaming::Sequence;
    QString AddWord = QStringLiteral("копия");
    QString AddSeq = QStringLiteral("Фото №");
    int AddSeqEntry = 0;  // the chosen entry of the sequence box; -1 for typed text
    bool OnlyName = false;
    bool Resize = false;
    int Width = 800;
    int Height = 600;
    bool KeepProportions = true;
    bool AlignWidth = true;  // "Ширине"; "Высоте" otherwise
    int Filter = kBatchDefaultFilter;
    bool Sharpen = false;
    bool UseMacro = false;
    // The output folder is the page's default (the user's Pictures folder):
    // the run makes it when it is missing. A folder the user chose is never made.
    bool CreateMissingOutputDir = false;
};

// The page's output folder on every activation: the user's Pictures folder.
QString BatchDefaultOutputDir();

// The entries of the name boxes and the filter box, as the page lists them.
QStringList BatchAddWordEntries();
QStringList BatchSequenceEntries();
QStringList BatchFilterNames();
QStringList BatchFormatNames();

// ".bmp", ".jpg", ".tif", ".png", ".gif".
QString BatchFormatExtension(TBatchFormat format);

// "001" for 1, "010" for 10, "100" for 100 and n itself from there on.
QString BatchNumberText(int n);
// The output file's path without extension for entry index (0-based) of the
// list: the folder, then by the naming rule the source's base name, the base
// name, a blank and the word, or the prefix (none for "Только номер") and
// the number index + 1.
QString BatchOutputBase(const TBatchSettings& s, const QString& sourceFile, int index);

// Every output of a run, planned before the first file: the file each
// source of the list is written to (with its extension). An output never
// lands on a source of the list (a file still to be read, or one read
// before) nor on an earlier output: it becomes "name (2).ext", "name (3)..."
// instead, the first such name free on disk too, and Renamed says so.
struct TBatchTarget {
    QString Path;
    bool Renamed = false;
};
std::vector<TBatchTarget> PlanBatchTargets(const QStringList& files, const TBatchSettings& s);

// The characters a file name cannot hold, refused in the name boxes.
bool IsForbiddenNameChar(QChar c);
QString StripForbiddenNameChars(const QString& text);

// Sizes typed or stored are brought into 1..15000.
int ClampBatchSide(int side);
// The size the picture is resized to: by width or by height with the other
// side following the proportions (rounded, at least 1), or exactly
// width x height without them.
QSize BatchResizeSize(QSize source, const TBatchSettings& s);
// The resampler of a filter box entry: 0 none (nearest pixel), 1 triangle,
// 2 bell, 3 B-spline, 4 Lanczos 3, 5 fast linear (box when shrinking),
// 6 bilinear, 7 bicubic. Entries outside the list take Lanczos 3.
std::unique_ptr<TCustomResampler> BatchResampler(int filter);
// Resizes the picture by the settings, then sharpens it when asked.
void BatchResize(TBitmap32& picture, const TBatchSettings& s);

// Unsharp masking over a square box: v' = v + (v - mean) * intensity / 10,
// rounded half away from zero and clamped, mean the box of side
// neighbourhood (odd, at least 3) around the pixel with the picture's edge
// repeated outward; alpha kept. Row-parallel.
void SharpenBox(TBitmap32& bmp, int intensity, int neighbourhood);
// The edge mask of AISharpen: Sobel edges, a Gaussian blur of radius
// round((W + H) / 350), contrast +50.
TBitmap32 AISharpenMask(const TBitmap32& picture);
// Edge-masked sharpening: a copy sharpened with intensity round((W + H) / 68)
// over a 5 x 5 neighbourhood is laid over the picture with the mask's red as
// its opacity, so only edges sharpen. Alpha kept.
void AISharpen(TBitmap32& picture);

// What the page shows and allows, from the state of its choices.
struct TBatchControlsState {
    TBatchNaming Naming = TBatchNaming::Sequence;
    bool OnlyName = false;
    bool Resize = false;
    bool UseMacro = false;
    bool KeepProportions = true;
    bool AlignWidth = true;
};
struct TBatchEnabling {
    bool AddWord = false;
    bool AddSeq = false;
    bool OnlyName = false;
    bool Resize = false;       // the check box
    bool UseMacro = false;     // the check box
    bool ResizeGroupVisible = false;
    bool MacroGroupVisible = false;
    bool WidthEdit = false;
    bool HeightEdit = false;
    bool AlignRadios = false;
};
TBatchEnabling BatchEnabling(const TBatchControlsState& s);

// The two list buttons for a tool panel width: caption shown, and width.
struct TBatchListButtons {
    bool LoadCaption = true;
    bool SaveCaption = true;
    int LoadWidth = 145;
    int SaveWidth = 145;
};
TBatchListButtons BatchListButtonsFor(int panelWidth);

// Saved lists: a name is refused (with a reason) when it is empty, holds a
// separator, "..", a control character, or is too long for a file name.
bool CheckBatchListName(const QString& name, QString* error = nullptr);
// The saved list's file in the per-user "Batch" folder.
QString BatchListPath(const QString& name);
// Writes one full path a line (an existing list of that name is replaced).
bool SaveBatchList(const QString& name, const QStringList& files, QString* error = nullptr);
// Reads a list file: the files still there, and the missing ones apart.
bool LoadBatchList(const QString& path, QStringList& files, QStringList& missing, QString* error = nullptr);
