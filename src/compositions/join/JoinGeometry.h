#pragma once

// Where the joined photos go: the common scale of the photos for each way of
// joining, the page they cover, the limit on its size while the wizard is
// edited, the cell of every photo, and the placement with margins, spacing
// and the soft join's overlaps together with the size of the whole picture.
// Pure arithmetic: the join window and its layer manager feed it the photos'
// sizes and the window's values.
//
// Rounding is to the nearest integer, halves to the even one (Round below).

#include <QRect>
#include <QSize>

#include <functional>
#include <vector>

#include "platform/gr32/TLayers.h"

enum class TJoinComposition {
    jocoNone = 0,
    jocoHoriz = 1,       // in a row
    jocoVert = 2,        // in a column
    jocoSquareFit = 3,   // 2 x 2, every photo keeps its proportions
    jocoSquareCrop = 4,  // 2 x 2, equal cells the photos fill
};

// The composition shown beside c on the choice page (row and column, fit
// and fill); jocoNone for jocoNone.
TJoinComposition PartnerComposition(TJoinComposition c);

// A photo's natural size, upright.
struct TSizeRecord {
    int W = 0, H = 0;
    bool operator==(const TSizeRecord&) const = default;
};

// A photo's size on the page before the size limit.
struct TSidesParams {
    double Width = 0, Height = 0;
};

// The page the photos cover and the limit it is held to.
struct TJoinPage {
    double PageWidth = 1000, PageHeight = 1000;
    double ScaleW = 1, ScaleH = 1;  // factors the page was reduced by
    double MaxPageW = kEditLimit, MaxPageH = kEditLimit;
    std::vector<TSidesParams> SidesParams;

    // The limit while the wizard is edited.
    static constexpr double kEditLimit = 2000;
};

// The four radio buttons of the choice page.
struct TJoinChoice {
    bool Horiz = false;       // "Горизонтально"
    bool Vert = false;        // "Вертикально"
    bool SquareCrop = false;  // "Заполнить"
    bool SquareFit = false;   // "Уместить"
    bool operator==(const TJoinChoice&) const = default;
};

int JoinRound(double v);

// Fills SidesParams, PageWidth and PageHeight of page for composition c
// (the limit is not applied). A row takes as common height the tallest of
// the photos that were, when met, the widest so far (so the order matters);
// a column the same with the sides exchanged; 2 x 2 lays two rows and
// enlarges the narrower row to the wider one's width.
void SetPageHeightAndWidth(TJoinComposition c, const std::vector<TSizeRecord>& sizes, TJoinPage& page);

// The composition of n photos from the radios: 4 photos "Заполнить", else
// "Уместить"; fewer "Вертикально", else "Горизонтально". When neither of
// the pair is checked the default one is checked in choice.
TJoinComposition SettleComposition(int n, TJoinChoice& choice);

// Holds the page to MaxPageW x MaxPageH, the longer side first, and sets
// ScaleW and ScaleH (1 when no reduction was needed).
void ApplyPageLimit(TJoinPage& page);

// The whole recomputation: the composition settled from the radios (or the
// current one kept), the page for it and the limit. Answers the composition.
// Nothing is laid out for no photos.
TJoinComposition ReCalcPageSizes(const std::vector<TSizeRecord>& sizes, TJoinChoice& choice,
                                 TJoinComposition current, bool keepComposition, TJoinPage& page);

// The cell of photo idx; the right or bottom edge of an earlier photo is
// taken from placed[k] (the rectangle that photo has now). An index outside
// 0..3 in a 2 x 2 composition gives an empty rectangle.
TLayerRect GetClipLayerLocation(TJoinComposition c, const TJoinPage& page, int idx, const std::vector<TLayerRect>& placed);
// The cells of n photos laid in index order.
std::vector<TLayerRect> GetClipLayerLocations(TJoinComposition c, const TJoinPage& page, int n);

// Margins and spacing in pixels: v (clamped to 0..10) percent of the mean
// page side, divided by 3.
double FieldPixels(int v, double pageWidth, double pageHeight);
int ClampField(int v);      // 0..10
int ClampSoftValue(int v);  // 1..50

// The window's values for the placement, in pixels (the margins and the
// spacing) and percent (the overlap).
struct TJoinFields {
    double Left = 0, Right = 0, Top = 0, Bottom = 0;
    double OffsetV = 0;  // spacing between photos side by side
    double OffsetH = 0;  // spacing between photos one above the other
    double SoftV = 20, SoftH = 20;  // overlap of the soft join, percent
    bool SoftJoin = false;          // the soft join check box
};

struct TJoinPlacement {
    double CanvasW = 0, CanvasH = 0;  // the whole picture as laid out
    QSize Bitmap;                     // the canvas bitmap's size
    std::vector<TLayerRect> Rects;    // every photo's rectangle
};

// Places the saved cells with margins always, the spacing only without the
// soft join and the overlap only with it. In 2 x 2 with useMask the fourth
// photo's rectangle holds the whole bottom row (the soft join draws the
// third inside it); the bitmap then grows with it, CanvasH does not.
TJoinPlacement AddFieldsAndOffsets(TJoinComposition c, const std::vector<TLayerRect>& saved, const TJoinFields& f,
                                   double pageWidth, double pageHeight, bool useMask);

// The photos raised, in this order, before the soft join so that each
// overlap is drawn by the right photo: 2 photos the first, 3 the middle
// one, 4 all in order.
std::vector<int> SoftJoinRaiseOrder(int n);

// The small previews of the choice page: 150 pixels on the canvas's longer
// side.
constexpr int kJoinPreviewSide = 150;
QSize JoinPreviewSize(double canvasW, double canvasH);
// A cell scaled by k into a preview: left and top rounded, width and height
// rounded on their own.
QRect ScaleCellToPreview(const TLayerRect& cell, double k);
// The part of a srcW x srcH picture, centred, with the cell's proportions
// ("Заполнить").
QRect CenterCropRect(int srcW, int srcH, double cellW, double cellH);

// The window's first size on a screen: height = screen height -
// round(0.1 M), width = min(round(1.444 height), screen width -
// round(0.15 M)), M the screen's longer side.
QSize JoinFirstOpenSize(const QSize& screen);

// ---- Shuffle ----
// Random(k): uniform over 0..k-1.
using TJoinRandom = std::function<int(int)>;
// A generator seeded from the clock, for one shuffle.
TJoinRandom ClockSeededRandom();
// The new order of n photos: position p takes what was at perm[p]. Two
// photos are exchanged; three and four change by the draws described at
// the definition.
std::vector<int> MixPermutation(int n, const TJoinRandom& random);

template <class T>
void ApplyPermutation(std::vector<T>& v, const std::vector<int>& perm)
{
    if (perm.size() != v.size())
        return;
    std::vector<T> old = std::move(v);
    v.clear();
    v.reserve(old.size());
    for (int p : perm)
        v.push_back(std::move(old[size_t(p)]));
}
