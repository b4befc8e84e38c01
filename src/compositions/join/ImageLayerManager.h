#pragma once

// The photos of the join window: one slot per photo (at most four), each
// holding the photo's file name and the picture layer that shows it on the
// window's canvas; the four small previews of the choice page; the shuffle;
// and the placement of the layers on the canvas. No widgets of its own: the
// window hands it its canvas view and reads the radios and fields into it.
//
// Photos are read once, at about the size their cells need (JPEG's reduced
// decode), upright by their EXIF orientation, and kept with their layer as
// its screen copy; every later layout works on those copies.

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

#include "compositions/join/JoinGeometry.h"
#include "document/layers/ImageLayer.h"

class TImgView32;

// The layer of one joined photo: a picture layer that renders from its
// screen source, cropped around the centre to the cell's proportions.
class TClipImageLayer : public TImageLayer {
public:
    explicit TClipImageLayer(TLayerCollection* owner);

    // The photo as decoded for the wizard (upright, about cell size).
    TBitmap32 ScreenCopy;
    // Renders the layer at its location from source: the auto crop is
    // computed by the first repaint and applied by the second.
    void RenderFrom(const TBitmap32& source);
};

// One photo of the list. The layer is not owned: the canvas's layer
// collection owns it; a layer that leaves the collection is dropped here.
struct TClipLayer {
    QString FileName;
    TClipImageLayer* Layer = nullptr;
};

// A cell of a small preview: where it is drawn and the picture drawn there.
struct TPreviewCell {
    QRect Dest;
    TBitmap32 Bitmap;
};

enum class TJoinPreviewKind { Horiz = 0, Vert = 1, Fit = 2, Crop = 3 };
TJoinPreviewKind PreviewKindOf(TJoinComposition c);
// The preview list a composition's previews keep their cells in: 0 for the
// row and "Уместить", 1 for the column and "Заполнить".
int PreviewFamily(TJoinComposition c);

// What reading a photo for the wizard gives.
struct TJoinDecoded {
    TBitmap32 Picture;
    QString Error;  // empty on success
};
// Reads fileName upright, decoded reduced so that the picture still covers
// a coverW x coverH cell (0 x 0: full size). A camera RAW file gives its
// embedded preview.
TJoinDecoded DecodeJoinPhoto(const QString& fileName, double coverW, double coverH);

class TImageLayerManager {
public:
    explicit TImageLayerManager(TImgView32* view);
    ~TImageLayerManager();
    TImageLayerManager(const TImageLayerManager&) = delete;
    TImageLayerManager& operator=(const TImageLayerManager&) = delete;

    TJoinComposition JoinComposition = TJoinComposition::jocoHoriz;
    // The radios of the choice page (the window mirrors them).
    TJoinChoice Choice;
    // The page, copied after every recomputation; its limits stay at 2000
    // while the wizard is edited.
    TJoinPage Page;
    // The photos' natural sizes, upright, in slot order.
    std::vector<TSizeRecord> MassSizes;
    TColor32 Background = clWhite32;
    // Set by the finish step: new layers then draw no small previews.
    bool FinishedStep = false;
    // The shuffle's random source; empty: seeded from the clock per shuffle.
    TJoinRandom Random;

    TImgView32* View() const { return m_view; }
    int LayersCount() const { return int(m_list.size()); }
    int LayersNilCount() const { return std::max(0, 4 - LayersCount()); }
    const TClipLayer& Slot(int i) const { return m_list.at(size_t(i)); }
    QStringList FileNames() const;

    // Appends a slot for an existing file; its index, or -1 (missing file,
    // or four photos listed already).
    int AddLayerAsPreview(const QString& fileName);
    // Frees slot idx and its layer when they exist.
    void DelClipLayer(int idx);
    void Clear();
    // Moves the slot at from to to (the list order is the photo order).
    bool MoveSlot(int from, int to);

    // The composition from the radios (or the current one kept), the page
    // for MassSizes, and the canvas resized to the page and filled.
    void ReCalcPageSizes(bool keepComposition = false);
    // Rebuilds every layer from its file: sizes read, page laid out, photos
    // decoded (in parallel) and rendered into their cells, previews drawn.
    // Slots whose file cannot be read are removed and named in *unreadable.
    // False when fewer than one photo is left.
    bool CreateLayersFromPreview(QStringList* unreadable = nullptr);
    // Builds the layer of slot idx at its cell (the right or bottom edges of
    // the earlier slots' layers) from the photo as decoded, and draws it into
    // the small previews unless FinishedStep is set.
    void AddImageToClipLayer(int idx, TBitmap32 photo);
    // Deletes every layer of the canvas and the preview cells.
    void RemoveLayersOnly();
    // Every layer to its cell of the current composition; with repaint each
    // renders again from its screen copy.
    void SetClipLayerLocationForAll(bool withRepaint);
    std::vector<TLayerRect> LayerRects() const;

    // The small previews: the current composition and its partner.
    const TBitmap32& Preview(TJoinPreviewKind kind) const { return m_previews[size_t(kind)]; }
    const std::vector<TPreviewCell>& PreviewThumbs(int family) const { return m_thumbs.at(size_t(family)); }
    // Draws both previews again from their cells (after a shuffle, after
    // coming back from the edge page).
    void ReCreatePreview();

    // One permutation applied to MassSizes, the slots' layers and both
    // preview lists; the slots' file names stay (the layers carry theirs).
    std::vector<int> MixImagesRandom();
    // The "Перемешать" button: permute, lay out again, previews redrawn.
    void Shuffle();

    // ---- The edge page ----
    // The cells as placed now, taken before margins and spacing; the layers
    // are stacked for the soft join.
    std::vector<TLayerRect> SavedRects;
    void SaveRectsAndStack();
    // Places the saved cells with the window's values and resizes the canvas.
    TJoinPlacement Placement;
    void AddFieldsAndOffsets(const TJoinFields& fields, bool useMask);
    // Each layer renders from its screen copy shrunk to the layer's size.
    void RefreshForEdgePage();
    // Back to the choice page: every layer visible and rendered from its
    // screen copy again at its cell.
    void BackToChoicePage();

    // The canvas filled with the background colour (the layers stay).
    void FillCanvas();

    // ---- The soft join (JoinSoftMask.h) ----
    // Each layer back at its saved cell, rendered again, placed without the
    // merge; then the masks of the photos that fade lowered into their
    // layers' alpha, and in 2 x 2 the bottom row merged into photo 3's layer
    // (photo 2's layer hidden). A missing mask picture leaves the layers plain.
    void ApplySoftMasks(const TJoinFields& fields, const TBitmap32& maskPicture);
    // Every layer visible and rendered plain again at its saved cell.
    void RemoveSoftMasks();

    // ---- The finish ----
    // Every slot takes the file name of the layer it points to now, so that
    // a shuffled order becomes the slots' order.
    void TakeNamesFromLayers();
    // Every layer's screen copy becomes its rendered picture resized to the
    // layer's rounded size, and it renders from that copy.
    void ResizeSourcesToLayers();

private:
    void ResizeCanvas(int w, int h);
    void ClearPreviews(bool keepCells);
    void DrawPreviewCell(TJoinComposition c, int idx, const TClipImageLayer& layer, const TBitmap32& photo);
    TJoinPage PartnerPage(TJoinComposition partner) const;

    TImgView32* m_view;
    std::vector<TClipLayer> m_list;
    std::array<TBitmap32, 4> m_previews;
    std::array<std::vector<TPreviewCell>, 2> m_thumbs;
};
