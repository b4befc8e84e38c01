#pragma once

// Page backgrounds shared by the calendar, the collage, the 3D composition,
// the postcards and the montage: gradient fills, pictures stretched or cut to
// the page, the pale and paper-texture looks, and the choice between them.
// Plain operations over bitmaps; the catalogue window and the main window's
// commands call them.

#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "platform/gr32/TBitmap32.h"

// ---- Gradients ----------------------------------------------------------------

// The gradient lists of the calendar, the collage and the 3D composition name
// 24 entries: k >= 1 is the gradient renderer's style k - 1; entry 0 is the
// calendar's "Без градиента" and the others' "Диагональный двусторонний".
constexpr int kGradientListCount = 24;

// Who asks: the lists differ in their first entry.
enum class TGradientKind { Composition3D = 0, Calendar = 1, Collage = 2 };

// The renderer style (a TGR32_GradientStyle) of a list entry, or -1 for the
// calendar's flat "Без градиента" entry. An index outside the list is taken as 0.
int GradientListStyle(TGradientKind kind, int index);

// Paints the whole page (its size kept) with the gradient of a list entry
// from begin to end colour, shift 0 and rotation 0. The flat entry fills the
// page with the begin colour.
void GradFull(TBitmap32& page, TGradientKind kind, int index, TColor32 begin, TColor32 end);

// ---- Pictures over the page -------------------------------------------------------

// A background whose width-to-height ratio is within this of the page's is
// stretched even when cutting was asked for.
constexpr double kStretchRatioSlack = 0.2;
// Master alphas of the pale look and of the paper-texture look.
constexpr uint8_t kPaleAlpha = 88;
constexpr uint8_t kTextureAlpha = 85;

// True when the background is stretched over the page rather than cut.
bool BackgroundStretches(bool stretchAsked, int pageW, int pageH, int backW, int backH);
// The size that covers the page with the background's proportions: the
// page's height when the page is no wider than the background, else its width.
QSize CoverSize(int pageW, int pageH, int backW, int backH);

// How a background goes onto the page.
struct TBackgroundPlacement {
    bool Stretch = true;   // stretch ("Растянуть фон"), else cut to the page's proportions
    uint8_t Alpha = 255;   // below 255: blended at this master alpha over the page
};

// Draws back over the page (the page keeps its size), resampled with the
// draft resampler: stretched over the whole page when the placement or the
// ratio rule says so, otherwise scaled to cover the page and its middle cut
// out. With an alpha below 255 the picture is blended over what the page
// holds; else it replaces it. Both the catalogue and the file background use
// this one rule.
void FitBackground(const TBitmap32& back, TBitmap32& page, const TBackgroundPlacement& placement);

// "Невозможно открыть файл." and the file's name on a second line.
QString BackgroundFileError(const QString& fileName);
// Reads a background, texture or clip-art picture; false with
// BackgroundFileError when the file is missing, not a regular file or
// unreadable (out is then left as it was).
bool LoadBackgroundPicture(const QString& fileName, TBitmap32& out, QString* error);

// The calendar's "Из файла": the picture of fileName over the page, stretched
// or cut as above; matte draws it at kPaleAlpha over a page first cleared to
// opaque white. False with the message, the page untouched, when the file
// cannot be read.
bool BackFromFile(TBitmap32& page, const QString& fileName, bool stretch, bool matte, QString* error);

// A background of the catalogue with its options.
struct TCatalogueBackground {
    QString FileName;
    bool Crop = false;      // "Обрезать фон" (else "Растянуть фон")
    bool Pale = false;      // "Бледный фон"
    bool Texture = false;   // "Имитация неровной поверхности"
    QString TextureFile;    // the paper tiled under the textured look
};

// Paints a catalogue background over the page. Pale clears the page to
// opaque white and draws at kPaleAlpha; texture tiles the paper over the
// page and draws at kTextureAlpha (with both, the texture wins). False with
// the message, the page untouched, when a file cannot be read.
bool PaintCatalogueBackground(TBitmap32& page, const TCatalogueBackground& background, QString* error);

// ---- The page's background choice ---------------------------------------------------

enum class TBackgroundKind { None, Solid, Gradient, Catalogue, File };

struct TBackgroundChoice {
    TBackgroundKind Kind = TBackgroundKind::None;
    TColor32 Color = clWhite32;                 // Solid
    TGradientKind GradientKind = TGradientKind::Calendar;
    int GradientIndex = 0;                      // Gradient: the list entry
    TColor32 GradientBegin = clWhite32;
    TColor32 GradientEnd = clBlack32;
    TCatalogueBackground Catalogue;             // Catalogue
    QString FileName;                           // File
    bool FileStretch = false;                   // File: "Растянуть фон"
    bool FileMatte = false;                     // File: "Матовый фон"
};

// Paints the page with the chosen background; None leaves it as it is (the
// white page). False with the message, the page untouched, when a file
// cannot be read.
bool SetBitBack(TBitmap32& page, const TBackgroundChoice& choice, QString* error);

// ---- Picture lists --------------------------------------------------------------------

// The pictures of a folder the thumbnail lists show: regular files of the
// readable picture types, camera RAW left out, sorted by name, full paths.
QStringList ListBackgroundPictures(const QString& folder);
