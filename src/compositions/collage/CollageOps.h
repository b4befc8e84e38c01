#pragma once

// The automatic collage: photos laid out in a square grid over a sheet, each
// cut to its cell's proportion, optionally shaped by a mask, shifted and
// tilted at random, and finally painted onto the sheet. Plain operations
// over bitmaps; the collage window and its command call them.

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <random>
#include <vector>

#include "platform/gr32/TBitmap32.h"

// ---- Settings ---------------------------------------------------------------------------

// What the settings window "Настройки коллажа" holds.
struct TCollageSettings {
    int CanvasPole = 20;  // sheet margin, thousandths of the sheet width (1..150)
    int PhotoPole = 20;   // inset of a photo in its cell, thousandths of the cell width (1..150)
    int LayForm = 0;      // shape: 0 none, 1..3 the shape masks
    bool RandPos = false;
    int PosAmp = 20;      // shift amplitude, percent of the cell width (1..150)
    bool RandAngle = false;
    int AngleAmp = 15;    // tilt amplitude in degrees (1..100)
};

constexpr int kCollagePresetCount = 6;
// The preset's caption (index 0..5), as the presets list shows it.
QString CollagePresetCaption(int index);
// Sets the values a preset names; an amplitude the preset leaves alone keeps
// its value. An index outside 0..5 changes nothing.
void ApplyCollagePreset(int index, TCollageSettings& settings);

// The shape masks' files under the per-user folder (index 1..3; empty for 0
// and outside the list).
QString CollageShapeFile(int layForm);

// The clamp of a numeric edit when the mouse leaves it: text that is no
// whole number, or is at or above max, gives max; at or below min gives min.
int ClampEditText(const QString& text, int min, int max);

// ---- Random source ------------------------------------------------------------------------

// Random(n): a uniform integer in 0..n-1 (0 when n <= 0). Randomize reseeds
// from the clock. Tests hand in a seeded source.
class TCollageRandom {
public:
    virtual ~TCollageRandom() = default;
    virtual int Random(int n) = 0;
    virtual void Randomize() {}
};

// A Mersenne twister; Randomize reseeds it from the clock unless it was
// built with a fixed seed.
class TTwisterRandom : public TCollageRandom {
public:
    TTwisterRandom();                       // reseeds from the clock
    explicit TTwisterRandom(unsigned seed); // fixed: Randomize keeps the sequence going
    int Random(int n) override;
    void Randomize() override;

private:
    std::mt19937 m_gen;
    bool m_fixed = false;
};

// ---- Layout ------------------------------------------------------------------------------

// A floating-point rectangle in sheet coordinates.
struct TCollageRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    double Width() const { return Right - Left; }
    double Height() const { return Bottom - Top; }
};

// The grid of a collage of N photos over a W x H sheet: n x n cells of
// cw x ch after the margin m on every side, each photo inset by g.
struct TCollageGrid {
    int N = 0;
    int n = 0;       // columns and rows
    int m = 0;       // sheet margin (taken from the width)
    int cw = 0, ch = 0;
    int g = 0;       // inset on both axes
};
TCollageGrid CollageGrid(int W, int H, int N, const TCollageSettings& settings);

// The size a w x h photo is cut to for a cw x ch cell: unchanged when the
// ratios differ by 0.2 or less, else the middle part of the cell's ratio.
QSize CollageCropSize(int w, int h, int cw, int ch);
// Cuts the photo to CollageCropSize, centred (nothing when it keeps its size).
void CropToCell(TBitmap32& photo, int cw, int ch);

// The random diagonal shift of a photo: 0 without RandPos, else A - Random(2A)
// with A = Round(PosAmp / 100 * cw). One value moves both axes.
int CollageShift(const TCollageSettings& settings, int cw, TCollageRandom& random);
// The tilt of a photo: AngleAmp - Random(2 AngleAmp), in -AngleAmp+1..AngleAmp.
int CollageTilt(int angleAmp, TCollageRandom& random);
// The location of the photo in slot i with the shift s.
TCollageRect CollageCellLocation(const TCollageGrid& grid, int i, int s);

// One photo of the collage: its pixels (drawn blended) and where it lies.
struct TCollageLayer {
    TBitmap32 Bitmap;
    TCollageRect Location;
    QString FileName;
};

// Reads a photo as a new layer centred on centre (sheet coordinates): the
// file's size, or, when it is taller than the sheet, 0.9 of the sheet's
// height with the width in proportion. requestW/H above 0 let a JPEG decode
// reduced towards that size (never below it). False with the reason when
// the file cannot be read.
bool AddSingleLayer(const QString& fileName, int sheetW, int sheetH, double centreX, double centreY,
                    TCollageLayer& layer, QString* error, int requestW = 0, int requestH = 0);

// Turns the layer by alpha degrees about its centre (positive: counter-
// clockwise on screen): the bitmap grows to the turned bounding box, the
// corners become transparent and the turned edge fades over two pixels;
// the location keeps its centre and takes the new size.
void FreeRotateLayer(TCollageLayer& layer, double alpha);

// Resamples the layer's bitmap to its location rounded to whole pixels, so it
// shows one to one on the sheet.
void FitLayerToLocation(TCollageLayer& layer);

// What a collage run made: one layer per photo that could be read, in list
// order, and the photos that could not be read (with their reasons).
struct TCollageResult {
    std::vector<TCollageLayer> Layers;
    QStringList Failed;
    QStringList FailReasons;
};

// The whole layout over a W x H sheet. The grid comes from the number of
// photos that can be read: those that cannot are skipped (and named in the
// result), the next one taking their slot. shape (may be empty) is the shape mask of LayForm.
// progress(i) runs after each photo (i counts from 1). With RandAngle every
// layer but the first is tilted.
TCollageResult FullAutoCollage(int W, int H, const QStringList& photos, const TCollageSettings& settings,
                               const TBitmap32& shape, TCollageRandom& random,
                               const std::function<void(int)>& progress = {});

// Paints the layers in order over the sheet (each at its rounded location,
// blended by its alpha).
void FlattenCollage(TBitmap32& sheet, const std::vector<TCollageLayer>& layers);

// ---- The window's advice and sheets ---------------------------------------------------------

// The photo-count advice and whether it is the bold "optimal" one.
struct TCollageAdvice {
    QString Text;
    bool Bold = false;
};
TCollageAdvice EstCollage(int photoCount);

constexpr int kSheetFormatCount = 14;
constexpr int kDefaultSheetFormat = 8;  // "1600 x 1200 точек"
QString SheetFormatCaption(int index);
// The sheet's size: portrait takes the short side as its width. An index
// outside the list gives 0 x 0.
QSize SheetFormatSize(int index, bool portrait);

// The advice and the status texts of the collage window.
QString CollagePhotoCountText(int count);  // "Выбрано N фото" or "Фото не выбраны"
