/*
 * Turns a list of photo files into picture layers laid out on one canvas, along with small
 * previews of the current composition and its partner. A rebuild reads the picture sizes, computes
 * the page and its cells, decodes the photos on several threads, then creates the layers in slot
 * order on the calling thread. Later layouts work from the decoded copy held by each layer, so
 * shuffling, margins and soft masks need no file access. The slot list, the natural sizes and the
 * preview cell lists are matched by index, and code that removes or reorders slots has to keep
 * them in step or clear them. The soft join starts from saved cell rectangles, so those must be
 * taken before margins or masks are applied.
 */
#include "compositions/join/ImageLayerManager.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <new>

#include "compositions/join/JoinSoftMask.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"
#include "platform/thumbs/ThumbDecode.h"

namespace {

// src resampled to exactly w x h (at least 1 x 1).
TBitmap32 Resized(const TBitmap32& src, int w, int h)
{
    TBitmap32 out;
    // Cells can round down to nothing at preview scale, so both sides are raised to at least one
    // pixel.
    w = std::max(w, 1);
    h = std::max(h, 1);
    // With nothing to resample, the caller still gets a bitmap of the requested size rather than
    // an empty one.
    if (src.Empty()) {
        out.SetSize(w, h);
        return out;
    }
    // A picture that already has the right size is returned as a plain copy, which avoids the
    // softening of a second resampling.
    if (src.Width() == w && src.Height() == h)
        return src;
    ResizeBitmap32(src, out, w, h, TDraftResampler());
    return out;
}

// The picture drawn over the preview at dest (resized to it).
void DrawCell(TBitmap32& preview, const QRect& dest, const TBitmap32& picture)
{
    if (preview.Empty() || dest.isEmpty())
        return;
    // Works on a local copy, so the draw mode set below does not reach the caller's picture.
    TBitmap32 cell = Resized(picture, dest.width(), dest.height());
    cell.SetDrawMode(TDrawMode::dmBlend);
    cell.DrawTo(preview, dest.left(), dest.top());
}

}  // namespace

// Any value without its own case, jocoNone included, yields Horiz, so callers must rule out
// jocoNone first or they would touch the row's preview.
TJoinPreviewKind PreviewKindOf(TJoinComposition c)
{
    switch (c) {
    case TJoinComposition::jocoVert: return TJoinPreviewKind::Vert;
    case TJoinComposition::jocoSquareFit: return TJoinPreviewKind::Fit;
    case TJoinComposition::jocoSquareCrop: return TJoinPreviewKind::Crop;
    default: return TJoinPreviewKind::Horiz;
    }
}

// The result indexes m_thumbs. Two compositions share each list, so drawing one replaces the cells
// kept for the other in the same family; jocoNone falls into family 1.
int PreviewFamily(TJoinComposition c)
{
    return c == TJoinComposition::jocoHoriz || c == TJoinComposition::jocoSquareFit ? 0 : 1;
}

// Called from several threads at once by CreateLayersFromPreview, so it works only on its
// arguments and locals. A read failure or lack of memory comes back as a non-empty Error with an
// empty Picture, which the caller uses to drop the slot.
TJoinDecoded DecodeJoinPhoto(const QString& fileName, double coverW, double coverH)
{
    TJoinDecoded out;
    try {
        // The size is needed before decoding, because the reduction asked of the decoder is
        // derived from it.
        const std::optional<QSize> size = ReadPictureSize(fileName);
        if (!size || size->isEmpty()) {
            out.Error = DamagedImageMessage();
            return out;
        }
        const double W = size->width(), H = size->height();
        TImageLoadOptions options;
        options.ApplyOrientation = true;
        options.RawPreview = true;
        double scale = 0;
        if (coverW > 0 && coverH > 0) {
            // The larger ratio makes the picture cover the cell on both sides, and the cap at 1
            // prevents enlarging. A 6000 x 4000 photo for a 1000 x 1000 cell gives max(1/6, 1/4) =
            // 0.25, so the requested side is 4000 * 0.25 = 1000.
            scale = std::min(1.0, std::max(coverW / W, coverH / H));
            // One side for both: the reduction is then right whichever way
            // the stored picture is turned.
            const int side = std::max(1, int(std::ceil(std::min(W, H) * scale)));
            options.RequestedWidth = options.RequestedHeight = side;
        }
        QString error;
        TImageIOParams params;
        // A load that reports success but leaves the picture empty counts as a failure too.
        if (!LoadImageFile32(fileName, out.Picture, &params, &error, options) || out.Picture.Empty()) {
            out.Picture.Delete();
            out.Error = error.isEmpty() ? DamagedImageMessage() : error;
            return out;
        }
        // Formats read at full size are brought down to what the cells need.
        if (scale > 0) {
            // Continuing the 6000 x 4000 example at 0.25, the target is 1500 x 1000, and the
            // picture is resized only if it is wider than 3000 and higher than 2000. A decode that
            // already came out near the target is left as it is, sparing a second loss of
            // sharpness.
            const int nw = std::max(1, int(std::ceil(W * scale))), nh = std::max(1, int(std::ceil(H * scale)));
            if (out.Picture.Width() > 2 * nw && out.Picture.Height() > 2 * nh)
                out.Picture = Resized(out.Picture, nw, nh);
        }
        out.Picture.SetDrawMode(TDrawMode::dmBlend);
    } catch (const std::bad_alloc&) {
        // Releases whatever was allocated before the failure, so an error never comes with a
        // partial picture.
        out.Picture.Delete();
        out.Error = QStringLiteral("Недостаточно памяти для изображения");
    }
    return out;
}

// ---- TClipImageLayer ----------------------------------------------------------------

TClipImageLayer::TClipImageLayer(TLayerCollection* owner) : TImageLayer(owner)
{
    CalcCrop = true;
    AutoCrop = true;
    IsClipart = true;
    LoadReSource = true;
    ForPrint = false;
    Scaled = true;
    Cropped = true;
    SetLayerOptions(LayerOptions() & ~LOB_MOUSE_EVENTS);  // the canvas takes no mouse input
}

// Works on a copy of source, so a temporary or the layer's own ScreenCopy may be passed. The layer
// must already stand at its cell, since the crop follows the proportions of its location.
void TClipImageLayer::RenderFrom(const TBitmap32& source)
{
    // The cell is remembered and set again after each repaint, so that a repaint cannot leave the
    // layer at another place or feed a changed size into the second pass.
    const TLayerRect cell = Location();
    ReSourceLittleBitmap = std::make_unique<TBitmap32>(source);
    LoadReSource = true;
    ForPrint = false;
    RepaintBitmap(true);  // computes the crop for the cell's proportions
    SetLocation(cell);
    RepaintBitmap(true);  // applies it
    SetLocation(cell);
}

// ---- TImageLayerManager -------------------------------------------------------------

TImageLayerManager::TImageLayerManager(TImgView32* view) : m_view(view)
{
    // Slots hold plain pointers to layers that the canvas may delete by itself. This hook clears
    // the matching slot at that moment, so no slot is left pointing to a deleted layer.
    TLayerCollection& layers = m_view->Layers();
    // The earlier handler is copied and called after ours, since the assignment below replaces it.
    auto previous = layers.OnLayerRemoved;
    layers.OnLayerRemoved = [this, previous](TCustomLayer* layer) {
        for (TClipLayer& slot : m_list)
            if (slot.Layer == layer)
                slot.Layer = nullptr;
        if (previous)
            previous(layer);
    };
}

TImageLayerManager::~TImageLayerManager()
{
    // The view must still exist here, because both the layers and the hook are reached through it.
    Clear();
    m_view->Layers().OnLayerRemoved = nullptr;
}

QStringList TImageLayerManager::FileNames() const
{
    QStringList names;
    for (const TClipLayer& slot : m_list)
        names << slot.FileName;
    return names;
}

int TImageLayerManager::AddLayerAsPreview(const QString& fileName)
{
    if (LayersCount() >= 4 || !QFileInfo(fileName).isFile())
        return -1;
    // Only the slot is added. MassSizes is now one entry short, and that mismatch makes the next
    // CreateLayersFromPreview read the sizes again.
    m_list.push_back({fileName, nullptr});
    return LayersCount() - 1;
}

void TImageLayerManager::DelClipLayer(int idx)
{
    if (idx < 0 || idx >= LayersCount())
        return;
    // The pointer is saved before the slot is erased, as it is still needed to delete the layer
    // from the canvas.
    TClipImageLayer* layer = m_list[size_t(idx)].Layer;
    m_list.erase(m_list.begin() + idx);
    if (layer && m_view->Layers().Contains(layer))
        m_view->Layers().Delete(layer);
    // MassSizes may be shorter than the slot list when photos were added since the last rebuild,
    // hence its own bounds check.
    if (idx < int(MassSizes.size()))
        MassSizes.erase(MassSizes.begin() + idx);
}

void TImageLayerManager::Clear()
{
    while (!m_list.empty())
        DelClipLayer(LayersCount() - 1);
    MassSizes.clear();
}

// The index to refers to the finished list. Moving 0 to 2 in A B C D first leaves B C D, then
// inserting at 2 gives B C A D. The layers on the canvas stay where they are until the next
// rebuild.
bool TImageLayerManager::MoveSlot(int from, int to)
{
    const int n = LayersCount();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return false;
    TClipLayer slot = m_list[size_t(from)];
    m_list.erase(m_list.begin() + from);
    m_list.insert(m_list.begin() + to, slot);
    MassSizes.clear();  // read again in the new order
    return true;
}

void TImageLayerManager::ResizeCanvas(int w, int h)
{
    TBitmap32& canvas = m_view->Bitmap();
    // The new pixels are undefined until the Clear below, so the two calls belong together. The
    // minimum of 1 keeps the canvas valid for an empty page.
    canvas.SetSizeUninitialized(std::max(w, 1), std::max(h, 1));
    canvas.Clear(Background);
    m_view->Changed();
}

void TImageLayerManager::FillCanvas()
{
    m_view->Bitmap().Clear(Background);
    m_view->Changed();
}

void TImageLayerManager::ReCalcPageSizes(bool keepComposition)
{
    // The calculation returns the composition it settled on, which can differ from the one passed
    // in, and updates Page in place. Cells must therefore be computed after this call, from the
    // new JoinComposition and Page.
    JoinComposition = ::ReCalcPageSizes(MassSizes, Choice, JoinComposition, keepComposition, Page);
    ResizeCanvas(JoinRound(Page.PageWidth), JoinRound(Page.PageHeight));
}

TJoinPage TImageLayerManager::PartnerPage(TJoinComposition partner) const
{
    // Page and Choice are copied because the calculation takes them as arguments it may change;
    // the current layout must survive a look at the partner.
    TJoinPage page = Page;
    TJoinChoice choice = Choice;
    ::ReCalcPageSizes(MassSizes, choice, partner, true, page);
    return page;
}

void TImageLayerManager::RemoveLayersOnly()
{
    ClearPreviews(false);
    TLayerCollection& layers = m_view->Layers();
    // Runs backwards so that each deletion leaves the remaining indices valid. It empties the
    // whole collection, not just the layers that slots point to.
    for (int i = layers.Count() - 1; i >= 0; --i)
        layers.Delete(i);
    for (TClipLayer& slot : m_list)
        slot.Layer = nullptr;
}

bool TImageLayerManager::CreateLayersFromPreview(QStringList* unreadable)
{
    RemoveLayersOnly();
    // Removes a slot together with its size, so that the two lists stay matched by index.
    auto drop = [&](int i) {
        if (unreadable)
            *unreadable << m_list[size_t(i)].FileName;
        m_list.erase(m_list.begin() + i);
        if (i < int(MassSizes.size()))
            MassSizes.erase(MassSizes.begin() + i);
    };
    // The natural sizes, upright, from the files' headers.
    if (int(MassSizes.size()) != LayersCount()) {
        // A differing count is the only sign that the sizes are stale. Code that reorders slots
        // without changing their number has to clear MassSizes itself, as MoveSlot does.
        MassSizes.clear();
        for (int i = 0; i < LayersCount();) {
            const std::optional<QSize> size = ReadPictureSize(m_list[size_t(i)].FileName);
            if (!size || size->isEmpty()) {
                if (unreadable)
                    *unreadable << m_list[size_t(i)].FileName;
                // The index does not advance here, since the next slot has just moved into this
                // position.
                m_list.erase(m_list.begin() + i);
                continue;
            }
            MassSizes.push_back({size->width(), size->height()});
            ++i;
        }
    }
    std::vector<TJoinDecoded> decoded;
    // Each photo that fails to decode changes the number of cells, so the page is laid out and all
    // remaining photos are decoded again for their new sizes. Every repeated pass removes at least
    // one slot, which guarantees an end.
    for (;;) {
        ReCalcPageSizes(false);
        const int n = LayersCount();
        if (n == 0)
            return false;
        // Each photo decoded to cover its cell in the current composition
        // and in its partner, so switching between them stays sharp.
        const auto cells = GetClipLayerLocations(JoinComposition, Page, n);
        const TJoinComposition partner = PartnerComposition(JoinComposition);
        const auto partnerCells = GetClipLayerLocations(partner, PartnerPage(partner), n);
        // Sized before the parallel loop so that each thread writes only its own elements and the
        // vector never reallocates. The slot list must not change while the loop runs.
        decoded.assign(size_t(n), {});
        qv::ParallelFor(
            n,
            [&](int b, int e) {
                for (int i = b; i < e; ++i) {
                    // Width and height are maximised separately: a cell of 500 x 400 with a
                    // partner cell of 300 x 600 asks for cover of 500 x 600. The index check
                    // allows for a partner that has fewer cells or none.
                    const double w = std::max(cells[size_t(i)].Width(),
                                              i < int(partnerCells.size()) ? partnerCells[size_t(i)].Width() : 0.0);
                    const double h = std::max(cells[size_t(i)].Height(),
                                              i < int(partnerCells.size()) ? partnerCells[size_t(i)].Height() : 0.0);
                    decoded[size_t(i)] = DecodeJoinPhoto(m_list[size_t(i)].FileName, w, h);
                }
            },
            1);
        bool failed = false;
        // Goes from the last slot to the first, so that dropping one does not shift those still to
        // be checked against decoded.
        for (int i = n - 1; i >= 0; --i) {
            if (!decoded[size_t(i)].Error.isEmpty()) {
                drop(i);
                failed = true;
            }
        }
        if (!failed)
            break;
    }

    const int n = LayersCount();
    // Called again although RemoveLayersOnly did it before, because the previews take their size
    // from the page, which has been computed since then.
    ClearPreviews(false);
    // Slots are filled in ascending order because the cell of each one is derived from the layers
    // placed before it.
    for (int i = 0; i < n; ++i)
        AddImageToClipLayer(i, std::move(decoded[size_t(i)].Picture));
    m_view->Changed();
    return true;
}

void TImageLayerManager::AddImageToClipLayer(int idx, TBitmap32 photo)
{
    if (idx < 0 || idx >= LayersCount())
        return;
    TClipLayer& slot = m_list[size_t(idx)];
    if (slot.Layer && m_view->Layers().Contains(slot.Layer))
        m_view->Layers().Delete(slot.Layer);
    // LayerRects has an entry for every slot, with a default rectangle where no layer exists yet,
    // so the indices agree with the slots.
    const TLayerRect cell = GetClipLayerLocation(JoinComposition, Page, idx, LayerRects());
    // The canvas's collection owns the new layer; the slot only points to it.
    auto* layer = new TClipImageLayer(&m_view->Layers());
    layer->ScreenCopy = std::move(photo);
    layer->ScreenCopy.SetDrawMode(TDrawMode::dmBlend);
    layer->SetFileName(slot.FileName);
    // The location has to be set before RenderFrom, which reads the cell from the layer.
    layer->SetLocation(cell);
    layer->RenderFrom(layer->ScreenCopy);
    slot.Layer = layer;
    if (!FinishedStep)
        DrawPreviewCell(JoinComposition, idx, *layer, layer->ScreenCopy);
}

void TImageLayerManager::SetClipLayerLocationForAll(bool withRepaint)
{
    const auto cells = GetClipLayerLocations(JoinComposition, Page, LayersCount());
    for (int i = 0; i < LayersCount(); ++i) {
        TClipImageLayer* layer = m_list[size_t(i)].Layer;
        if (!layer)
            continue;
        // Moving alone keeps the crop made for the former cell, so a change of proportions calls
        // for withRepaint.
        layer->SetLocation(cells[size_t(i)]);
        if (withRepaint)
            layer->RenderFrom(layer->ScreenCopy);
    }
    m_view->Changed();
}

std::vector<TLayerRect> TImageLayerManager::LayerRects() const
{
    std::vector<TLayerRect> rects;
    for (const TClipLayer& slot : m_list)
        rects.push_back(slot.Layer ? slot.Layer->Location() : TLayerRect{});
    return rects;
}

// ---- Previews -----------------------------------------------------------------------

void TImageLayerManager::ClearPreviews(bool keepCells)
{
    // The cells are kept when ReCreatePreview is about to draw from them, and dropped when the
    // photos themselves are replaced.
    if (!keepCells)
        for (auto& list : m_thumbs)
            list.clear();
    for (TBitmap32& p : m_previews)
        p.Delete();
    // Without sizes there is no page to scale down. The previews then stay empty, and the drawing
    // code skips empty ones.
    if (MassSizes.empty())
        return;
    const TJoinComposition partner = PartnerComposition(JoinComposition);
    const TJoinPage partnerPage = PartnerPage(partner);
    auto prepare = [&](TJoinComposition c, const TJoinPage& page) {
        if (c == TJoinComposition::jocoNone)
            return;
        const QSize size = JoinPreviewSize(JoinRound(page.PageWidth), JoinRound(page.PageHeight));
        TBitmap32& p = m_previews[size_t(PreviewKindOf(c))];
        p.SetSizeUninitialized(size.width(), size.height());
        p.Clear(Background);
    };
    prepare(JoinComposition, Page);
    prepare(partner, partnerPage);
}

void TImageLayerManager::DrawPreviewCell(TJoinComposition c, int idx, const TClipImageLayer& layer,
                                         const TBitmap32& photo)
{
    const int n = LayersCount();
    auto draw = [&](TJoinComposition comp, const TJoinPage& page, const TBitmap32& picture) {
        TBitmap32& preview = m_previews[size_t(PreviewKindOf(comp))];
        const auto cells = GetClipLayerLocations(comp, page, n);
        if (preview.Empty() || idx >= int(cells.size()))
            return;
        // The scale from page to preview pixels: a preview 200 wide for a page 2000 wide gives
        // 0.1.
        const double k = double(preview.Width()) / std::max(1, JoinRound(page.PageWidth));
        TPreviewCell cell;
        cell.Dest = ScaleCellToPreview(cells[size_t(idx)], k);
        const TLayerRect& r = cells[size_t(idx)];
        if (comp == TJoinComposition::jocoSquareCrop) {
            // "Заполнить": the picture cut to the cell's proportions around its centre.
            const QRect crop = CenterCropRect(picture.Width(), picture.Height(), r.Width(), r.Height());
            TBitmap32 part;
            part.SetSizeUninitialized(crop.width(), crop.height());
            // The negative offset brings the crop's top left corner to the origin of part. For a
            // 1000 x 1000 crop centred in 1500 x 1000, the picture is drawn at -250, 0.
            picture.DrawTo(part, -crop.left(), -crop.top());
            cell.Bitmap = Resized(part, cell.Dest.width(), cell.Dest.height());
        } else {
            cell.Bitmap = Resized(picture, cell.Dest.width(), cell.Dest.height());
        }
        DrawCell(preview, cell.Dest, cell.Bitmap);
        auto& list = m_thumbs[size_t(PreviewFamily(comp))];
        // Grown to the full slot count at once, so any slot can be stored by index; entries not
        // drawn yet stay empty.
        if (int(list.size()) < n)
            list.resize(size_t(n));
        list[size_t(idx)] = std::move(cell);
    };
    draw(c, Page, layer.Bitmap());
    const TJoinComposition partner = PartnerComposition(c);
    // A jocoSquareFit partner is drawn from the whole photo, because the layer's bitmap has
    // already lost what its own cell crops away. Other partners make do with that bitmap.
    if (partner != TJoinComposition::jocoNone)
        draw(partner, PartnerPage(partner), partner == TJoinComposition::jocoSquareFit ? photo : layer.Bitmap());
}

void TImageLayerManager::ReCreatePreview()
{
    ClearPreviews(true);
    const int n = LayersCount();
    auto redraw = [&](TJoinComposition comp, const TJoinPage& page) {
        if (comp == TJoinComposition::jocoNone)
            return;
        TBitmap32& preview = m_previews[size_t(PreviewKindOf(comp))];
        auto& list = m_thumbs[size_t(PreviewFamily(comp))];
        const auto cells = GetClipLayerLocations(comp, page, n);
        const double k = double(preview.Width()) / std::max(1, JoinRound(page.PageWidth));
        // Uses the stored cell pictures instead of the layers. After a shuffle a picture may land
        // in a cell of another size, and DrawCell stretches it to the new Dest.
        for (int i = 0; i < int(list.size()) && i < n; ++i) {
            TPreviewCell& cell = list[size_t(i)];
            cell.Dest = ScaleCellToPreview(cells[size_t(i)], k);
            DrawCell(preview, cell.Dest, cell.Bitmap);
        }
    };
    redraw(JoinComposition, Page);
    const TJoinComposition partner = PartnerComposition(JoinComposition);
    redraw(partner, PartnerPage(partner));
}

// ---- Shuffle ------------------------------------------------------------------------

std::vector<int> TImageLayerManager::MixImagesRandom()
{
    const int n = LayersCount();
    const std::vector<int> perm = MixPermutation(n, Random ? Random : ClockSeededRandom());
    // The permutation covers exactly n entries, so a list of another length is left alone.
    if (int(MassSizes.size()) == n)
        ApplyPermutation(MassSizes, perm);
    // The pointers are pulled out and permuted apart from the slots, because the file names must
    // stay. Until TakeNamesFromLayers runs, a slot's name and its layer's name may differ.
    std::vector<TClipImageLayer*> layers;
    for (const TClipLayer& slot : m_list)
        layers.push_back(slot.Layer);
    ApplyPermutation(layers, perm);
    for (int i = 0; i < n; ++i)
        m_list[size_t(i)].Layer = layers[size_t(i)];
    for (auto& list : m_thumbs)
        if (int(list.size()) == n)
            ApplyPermutation(list, perm);
    return perm;
}

void TImageLayerManager::Shuffle()
{
    if (LayersCount() < 2)
        return;
    // Saved because ReCalcPageSizes overwrites JoinComposition.
    const TJoinComposition kept = JoinComposition;
    MixImagesRandom();
    // The page comes first, since the cells depend on it, then the layers, then the previews,
    // which are scaled from the same page.
    ReCalcPageSizes(false);
    SetClipLayerLocationForAll(true);
    ReCreatePreview();
    Page.MaxPageW = Page.MaxPageH = TJoinPage::kEditLimit;
    JoinComposition = kept;
    ReCalcPageSizes(false);
}

// ---- The edge page ------------------------------------------------------------------

void TImageLayerManager::SaveRectsAndStack()
{
    // AddFieldsAndOffsets computes from these rectangles and not from the layers' current places,
    // so changing margins repeatedly does not add up. They must be taken while the layers still
    // stand at their plain cells.
    SavedRects = LayerRects();
    TLayerCollection& layers = m_view->Layers();
    // Each layer is brought to the front in turn, so the last index in the order ends up on top.
    for (int i : SoftJoinRaiseOrder(LayersCount())) {
        TClipImageLayer* layer = m_list[size_t(i)].Layer;
        const int at = layer ? layers.IndexOf(layer) : -1;
        if (at >= 0)
            layer->BringToFront();
    }
}

void TImageLayerManager::AddFieldsAndOffsets(const TJoinFields& fields, bool useMask)
{
    Placement = ::AddFieldsAndOffsets(JoinComposition, SavedRects, fields, Page.PageWidth, Page.PageHeight, useMask);
    ResizeCanvas(Placement.Bitmap.width(), Placement.Bitmap.height());
    // Slots beyond the computed rectangles, and slots without a layer, are passed over.
    for (int i = 0; i < LayersCount() && i < int(Placement.Rects.size()); ++i)
        if (TClipImageLayer* layer = m_list[size_t(i)].Layer)
            layer->SetLocation(Placement.Rects[size_t(i)]);
    m_view->Changed();
}

void TImageLayerManager::RefreshForEdgePage()
{
    for (TClipLayer& slot : m_list) {
        TClipImageLayer* layer = slot.Layer;
        if (!layer || layer->ScreenCopy.Empty())
            continue;
        // The screen copy shrunk, proportions kept, until it just covers the
        // layer: the crop then fills the layer as before.
        const TLayerRect r = layer->Location();
        const double sw = layer->ScreenCopy.Width(), sh = layer->ScreenCopy.Height();
        // Covers both sides without enlarging. A 1200 x 800 copy for a 300 x 300 layer gives
        // max(0.25, 0.375) = 0.375, so the source becomes 450 x 300. The absolute values keep the
        // scale positive for a rectangle with swapped edges.
        const double k = std::min(1.0, std::max(std::fabs(r.Width()) / sw, std::fabs(r.Height()) / sh));
        // Only the render source is shrunk. ScreenCopy keeps its full size, so the method can run
        // again for a larger layer without loss.
        layer->RenderFrom(Resized(layer->ScreenCopy, int(std::ceil(sw * k)), int(std::ceil(sh * k))));
        layer->SetVisible(true);
    }
    m_view->Changed();
}

void TImageLayerManager::BackToChoicePage()
{
    // The soft join of four photos hides one layer, which has to be shown again here.
    for (TClipLayer& slot : m_list)
        if (slot.Layer)
            slot.Layer->SetVisible(true);
    ReCalcPageSizes(false);
    SetClipLayerLocationForAll(true);
    ReCreatePreview();
}

// ---- The soft join ------------------------------------------------------------------

void TImageLayerManager::RemoveSoftMasks()
{
    for (int i = 0; i < LayersCount(); ++i) {
        TClipImageLayer* layer = m_list[size_t(i)].Layer;
        if (!layer)
            continue;
        // SavedRects can be shorter than the slot list, for instance before the edge page was
        // entered; such layers keep their place.
        if (i < int(SavedRects.size()))
            layer->SetLocation(SavedRects[size_t(i)]);
        layer->SetVisible(true);
    }
    // Rendering from the screen copies replaces the bitmaps whose alpha was lowered or which took
    // in a merged row.
    RefreshForEdgePage();
}

void TImageLayerManager::ApplySoftMasks(const TJoinFields& fields, const TBitmap32& maskPicture)
{
    // Starts from plain layers each time; masking a bitmap that already carries a mask would fade
    // it twice.
    RemoveSoftMasks();
    AddFieldsAndOffsets(fields, false);
    const int n = LayersCount();
    // The overlap in whole percent, as the division by 100 further down shows.
    const int p = JoinRound(fields.SoftV);
    if (maskPicture.Empty())
        return;
    for (int i = 0; i < n; ++i) {
        TClipImageLayer* layer = m_list[size_t(i)].Layer;
        // No edges means that this photo does not fade, and its bitmap stays opaque as rendered.
        const auto edges = SoftMaskEdges(JoinComposition, n, i);
        if (!layer || edges.empty())
            continue;
        TBitmap32& bmp = layer->Bitmap();
        std::vector<TSoftStrip> strips;
        for (const TSoftEdgeOf& e : edges) {
            const TClipImageLayer* other = m_list[size_t(e.Neighbour)].Layer;
            // The strip depends on the neighbour's size as well; a neighbour without a layer is
            // taken to be as large as this photo.
            const int nw = other ? other->Bitmap().Width() : bmp.Width();
            const int nh = other ? other->Bitmap().Height() : bmp.Height();
            strips.push_back({e.Edge, GetSoftMaskRect(e.Edge, bmp.Width(), bmp.Height(), nw, nh, p)});
        }
        // All strips of a photo go into one mask, so its alpha is lowered in a single step even
        // when two edges fade.
        ApplyMaskToAlpha(bmp, BuildSoftMask(maskPicture, bmp.Width(), bmp.Height(), strips), false);
        bmp.SetDrawMode(TDrawMode::dmBlend);
    }
    const bool square =
        JoinComposition == TJoinComposition::jocoSquareFit || JoinComposition == TJoinComposition::jocoSquareCrop;
    if (square && n == 4) {
        TClipImageLayer* l0 = m_list[0].Layer;
        TClipImageLayer* l1 = m_list[1].Layer;
        TClipImageLayer* l2 = m_list[2].Layer;
        TClipImageLayer* l3 = m_list[3].Layer;
        if (l0 && l1 && l2 && l3) {
            const TLayerRect r2 = l2->Location(), r3 = l3->Location(), r0 = l0->Location();
            const double w2 = r2.Width(), h2 = r2.Height(), w3 = r3.Width(), h3 = r3.Height();
            // Runs after the loop above, so the bottom photos enter the merge with their own fades
            // already applied.
            TBitmap32 merged = MergeBottomRow(l2->Bitmap(), l3->Bitmap(), w2, h2, w3, h3, p);
            // The merged row fades at its top towards the upper row, with photo 1's size standing
            // for the neighbour.
            const TLayerRect r1 = l1->Location();
            const QRect strip = GetSoftMaskRect(TSoftEdge::Top, merged.Width(), merged.Height(), JoinRound(r1.Width()),
                                                JoinRound(r1.Height()), p);
            ApplyMaskToAlpha(merged, BuildSoftMask(maskPicture, merged.Width(), merged.Height(), {{TSoftEdge::Top, strip}}),
                             false);
            merged.SetDrawMode(TDrawMode::dmBlend);
            l3->Bitmap() = std::move(merged);
            // Raises the row by p percent of the smaller height. With p = 20, heights of 400 and
            // 300 and r3.Top = 400, the shift is 60 and the row starts at 340.
            const double top = r3.Top - p / 100.0 * std::min(r0.Height(), h3);
            // The rectangle takes the merged bitmap's own size, so the row is shown unscaled,
            // starting at photo 2's left edge.
            l3->SetLocation({r2.Left, top, r2.Left + l3->Bitmap().Width(), top + l3->Bitmap().Height()});
            // Photo 2 is now part of photo 3's bitmap and would otherwise be drawn twice.
            // RemoveSoftMasks shows it again.
            l2->SetVisible(false);
        }
    }
    m_view->Changed();
}

// ---- The finish ---------------------------------------------------------------------

void TImageLayerManager::TakeNamesFromLayers()
{
    // Must follow the last shuffle, since MixImagesRandom moves the layers but not the names.
    // Slots without a layer, or whose layer has no name, keep the name they have.
    for (TClipLayer& slot : m_list)
        if (slot.Layer && !slot.Layer->FileName().isEmpty())
            slot.FileName = slot.Layer->FileName();
}

void TImageLayerManager::ResizeSourcesToLayers()
{
    for (TClipLayer& slot : m_list) {
        TClipImageLayer* layer = slot.Layer;
        if (!layer || layer->Bitmap().Empty())
            continue;
        const TLayerRect r = layer->Location();
        // Taken from the rendered bitmap, so the crop becomes permanent: what lay outside the cell
        // is gone from the screen copy, and later layouts can only work with the visible part.
        TBitmap32 copy = Resized(layer->Bitmap(), std::max(1, JoinRound(r.Width())), std::max(1, JoinRound(r.Height())));
        copy.SetDrawMode(TDrawMode::dmBlend);
        // Stored before rendering, because RenderFrom reads from the layer's own copy, and later
        // repaints start from it as well.
        layer->ScreenCopy = std::move(copy);
        layer->RenderFrom(layer->ScreenCopy);
    }
}
