/*
 * Rebuilds the chosen photos at the size of the final picture and blends them into one bitmap.
 * RunJoinFinish drives the form's layer manager through a fixed order: raise the page limit,
 * recreate the layers, place them, shrink their sources, and apply the masks when the soft join is
 * on. It then hands the layers in stacking order to DrawJoinResult, which gets whole-pixel
 * rectangles from JoinDrawRects. The manager's page and layers are changed on the way, while the
 * caller's result is assigned only in the last step.
 */
#include "compositions/join/JoinFinish.h"

#include <QCheckBox>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "compositions/join/ImageLayerManager.h"
#include "compositions/join/JoinSoftMask.h"
#include "compositions/join/TFormJoinImages.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TImgView32.h"

namespace {

bool IsSquare(TJoinComposition c)
{
    return c == TJoinComposition::jocoSquareFit || c == TJoinComposition::jocoSquareCrop;
}

}  // namespace

std::vector<QRect> JoinDrawRects(TJoinComposition c, const std::vector<TLayerRect>& stacked, bool softJoin,
                                 bool withSpacing)
{
    std::vector<QRect> out;
    if (stacked.empty())
        return out;
    const TLayerRect& l0 = stacked[0];
    auto r = [](double v) { return JoinRound(v); };
    // QRect built from two points includes both corners, hence the minus one: edges 0 and 100 give
    // a width of 100. Equal edges give an empty rectangle, which DrawJoinResult skips.
    auto make = [](int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); };
    for (size_t k = 0; k < stacked.size(); ++k) {
        const TLayerRect& a = stacked[k];
        int left = r(a.Left), top = r(a.Top), right = r(a.Right), bottom = r(a.Bottom);
        if (c == TJoinComposition::jocoVert) {
            left = r(l0.Left);
            right = r(l0.Right);
        } else if (c == TJoinComposition::jocoHoriz) {
            top = r(l0.Top);
            bottom = r(l0.Bottom);
        } else if (IsSquare(c) && !softJoin && k > 0) {
            // From here k is the stacking position, and the seams come out right only if the
            // layers are stacked top left, top right, bottom left, bottom right.
            const bool crop = c == TJoinComposition::jocoSquareCrop;
            if (k == 1) {
                if (std::fabs(a.Top - l0.Top) >= 0.5)
                    top = r(l0.Top);
                if (std::fabs(a.Bottom - l0.Bottom) >= 0.5)
                    bottom = r(l0.Bottom);
                // A seam of up to one rounded pixel is left alone; a wider one is closed only when
                // no spacing was asked for.
                if (!(r(a.Left - l0.Right) <= 1 || withSpacing))
                    left = r(l0.Right);
            } else if (k == 2) {
                left = r(l0.Left);
                if (crop) {
                    right = r(l0.Right);
                    if (!withSpacing)
                        top = r(l0.Bottom);
                }
            } else if (k == 3 && !withSpacing && stacked.size() >= 3) {
                // The last cell borrows its edges from its neighbours, so both sides of a seam
                // round the same number. With equal cells all four edges are borrowed. Otherwise
                // the rows may split at different places, so left comes from the third layer,
                // right from the second, and the layer's own top and bottom stay.
                const TLayerRect& l1 = stacked[1];
                const TLayerRect& l2 = stacked[2];
                if (crop) {
                    left = r(l0.Right);
                    right = r(l1.Right);
                    top = r(l0.Bottom);
                    bottom = r(l2.Bottom);
                } else {
                    left = r(l2.Right);
                    right = r(l1.Right);
                }
            }
        }
        out.push_back(make(left, top, right, bottom));
    }
    return out;
}

TBitmap32 DrawJoinResult(TJoinComposition c, QSize bitmapSize, TColor32 background,
                         const std::vector<TJoinDrawLayer>& stacked, bool softJoin, bool withSpacing)
{
    TBitmap32 result(std::max(1, bitmapSize.width()), std::max(1, bitmapSize.height()));
    result.Clear(background);
    std::vector<TLayerRect> rects;
    for (const TJoinDrawLayer& l : stacked)
        rects.push_back(l.Rect);
    const std::vector<QRect> dest = JoinDrawRects(c, rects, softJoin, withSpacing);
    for (size_t k = 0; k < stacked.size(); ++k) {
        const TJoinDrawLayer& l = stacked[k];
        if (!l.Picture || l.Picture->Empty() || dest[k].isEmpty())
            continue;
        // Tested by Index rather than k, because a photo's place in the list need not be its
        // stacking position.
        if (IsSquare(c) && softJoin && stacked.size() == 4 && l.Index == 2)
            continue;
        TBitmap32 piece;
        ResizeBitmap32(*l.Picture, piece, dest[k].width(), dest[k].height(), TDraftResampler());
        piece.SetDrawMode(TDrawMode::dmBlend);
        piece.DrawTo(result, dest[k].left(), dest[k].top());
    }
    MakeOpaque(result);
    return result;
}

bool RunJoinFinish(TFormJoinImages& form, TBitmap32& result, QString* error)
{
    TImageLayerManager& m = form.Manager();
    const bool softJoin = form.CurrentFields().SoftJoin;
    const TJoinPlacement last = m.Placement;
    if (last.CanvasW <= 0 || last.CanvasH <= 0 || m.LayersCount() == 0) {
        if (error)
            *error = QStringLiteral("Нет фотографий для соединения");
        return false;
    }
    // Loaded before the manager is touched, so a missing mask ends the finish with the page limits
    // unchanged.
    TBitmap32 mask;
    if (softJoin) {
        mask = LoadJoinMaskPicture(error);
        if (mask.Empty())
            return false;
    }
    // 1. The limit that brings the canvas, margins included, to about 5000.
    m.Page.MaxPageW = kJoinResultLimit * m.Page.PageWidth / last.CanvasW;
    m.Page.MaxPageH = kJoinResultLimit * m.Page.PageHeight / last.CanvasH;
    m.FinishedStep = true;
    // 2. A shuffled order becomes the slots' order.
    m.TakeNamesFromLayers();
    m.MassSizes.clear();
    // 3. The photos again, at the result's size.
    QStringList unreadable;
    const bool ok = m.CreateLayersFromPreview(&unreadable);
    // One unreadable photo fails the whole finish, even when the layers were otherwise created.
    if (!ok || !unreadable.isEmpty()) {
        if (error)
            *error = QStringLiteral("Не удалось прочитать фотографию:\n") + unreadable.join(QLatin1Char('\n'));
        return false;
    }
    // The margins and spacing in pixels of the new page.
    const TJoinFields fields = form.CurrentFields();
    // 4. Stacked and placed without the merge; 5. sources at layer size.
    m.SaveRectsAndStack();
    m.AddFieldsAndOffsets(fields, false);
    m.ResizeSourcesToLayers();
    // 6. The soft join.
    if (fields.SoftJoin) {
        m.ApplySoftMasks(fields, mask);
        // Placed a second time because the merged bottom row of a 2 x 2 soft join needs a
        // different rectangle and bitmap height.
        m.AddFieldsAndOffsets(fields, true);
    }
    // 7, 8. The picture, the layers drawn bottom-up; the copies the layers
    // rendered from are no longer needed.
    for (int i = 0; i < m.LayersCount(); ++i)
        if (TClipImageLayer* layer = m.Slot(i).Layer) {
            layer->ScreenCopy = TBitmap32();
            layer->ReSourceLittleBitmap.reset();
        }
    std::vector<TJoinDrawLayer> stacked;
    TLayerCollection& layers = m.View()->Layers();
    // The outer loop follows the view's collection, which gives the stacking order; the inner one
    // finds the photo's list index. Layers that belong to no slot are left out. The entries point
    // at the layers' own bitmaps, so the layers must stay alive until the drawing is done.
    for (int k = 0; k < layers.Count(); ++k)
        for (int i = 0; i < m.LayersCount(); ++i)
            if (m.Slot(i).Layer && layers.Items(k) == m.Slot(i).Layer)
                stacked.push_back({i, m.Slot(i).Layer->Location(), &m.Slot(i).Layer->Bitmap()});
    const QColor bg = form.BackgroundColor();
    result = DrawJoinResult(m.JoinComposition, m.Placement.Bitmap, Color32(uint8_t(bg.red()), uint8_t(bg.green()), uint8_t(bg.blue())),
                            stacked, fields.SoftJoin, fields.OffsetV > 0 || fields.OffsetH > 0);
    return true;
}
