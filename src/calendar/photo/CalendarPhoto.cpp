/*
 * Fits a photo into the area a calendar layout leaves for it, shapes it with a mask and puts a
 * frame around it. AddAutoPhoto drives the sequence: get the bitmap, drop the older photo layers,
 * fit, mask, place a new layer, then pass that layer to AutoFraming. The order matters, because
 * the mask is scaled to the photo as fitted and the frame goes around the shaped result. Bitmaps
 * are changed in place, and nothing is remembered between calls. Failures come back as a message
 * or as false.
 */
#include "calendar/photo/CalendarPhoto.h"

#include <QFileInfo>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "compositions/decor/DecorOps.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/gr32/TLayers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"

namespace {

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int Round(double v) { return int(std::nearbyint(v)); }

// Shrinking goes through the box-filtering resampler (no aliasing from a
// large photo), growing through the bilinear one.
void Resize(const TBitmap32& src, TBitmap32& dst, int w, int h)
{
    // Both sides must shrink or stay equal; a resize that grows one side and shrinks the other
    // takes the bilinear path.
    if (w <= src.Width() && h <= src.Height())
        ResizeBitmap32(src, dst, w, h, TDraftResampler());
    else
        ResizeBitmap32(src, dst, w, h, TLinearResampler());
}

// src blended over dst at the same size, row-parallel.
void BlendOverSameSize(const TBitmap32& src, TBitmap32& dst)
{
    // Both bitmaps are indexed with dst's width, so src must have exactly the same size. The row
    // ranges do not overlap, so the workers need no lock.
    const int w = dst.Width();
    const TColor32* s = src.ConstBits();
    TColor32* d = dst.Bits();
    qv::ParallelFor(dst.Height(), [&](int y0, int y1) {
        const size_t a = size_t(y0) * size_t(w), b = size_t(y1) * size_t(w);
        for (size_t i = a; i < b; ++i) {
            const TColor32 f = s[i];
            if ((f >> 24) != 0)
                d[i] = BlendOver(f, d[i]);
        }
    });
}

bool LoadBitmap(const QString& path, TBitmap32& out, QString* error, int reqW = 0, int reqH = 0)
{
    TImageLoadOptions options;
    options.RequestedWidth = reqW;
    options.RequestedHeight = reqH;
    return LoadImageFile32(path, out, nullptr, error, options);
}

}  // namespace

// Any index not listed counts as having a photo area, including one out of range such as -1.
bool PanelStyleHasPhoto(bool yearCalendar, int style)
{
    if (yearCalendar)
        return style != 2 && style != 3;
    return style != 1 && style != 5;
}

// ---- Fitting ----------------------------------------------------------------------

QSize CoverScaledSize(int photoW, int photoH, int areaW, int areaH)
{
    // Photo height and area height must not be zero; FitPhotoToArea checks this before calling. A
    // 4000 x 3000 photo for a 1000 x 1000 area has r = 1.33 against a = 1, so it becomes 1333 x
    // 1000; a 3000 x 4000 one becomes 1000 x 1333.
    const double a = double(areaW) / areaH, r = double(photoW) / photoH;
    if (r >= a)
        return QSize(std::max(1, Round(areaH * r)), areaH);
    return QSize(areaW, std::max(1, Round(areaW / r)));
}

bool FitPhotoToArea(TBitmap32& photo, int areaW, int areaH, TPhotoFit fit)
{
    if (photo.Empty() || areaW <= 0 || areaH <= 0)
        return false;
    const int W = photo.Width(), H = photo.Height();
    // Equal ratios: the layer itself stretches the photo over the area.
    if (qint64(W) * areaH == qint64(H) * areaW)
        return true;
    TBitmap32 out;
    out.SetDrawMode(photo.DrawMode());
    if (fit == TPhotoFit::Stretch) {
        Resize(photo, out, areaW, areaH);
    } else {
        const QSize s = CoverScaledSize(W, H, areaW, areaH);
        TBitmap32 S;
        Resize(photo, S, s.width(), s.height());
        // Half of the surplus is cut from each side: for 1333 pixels over an area of 1000, 166.5
        // rounds to 166, so columns 166 to 1165 are kept.
        const int x0 = Round(std::abs(s.width() - areaW) / 2.0);
        const int y0 = Round(std::abs(s.height() - areaH) / 2.0);
        out.SetSize(areaW, areaH);
        out.Clear(0);
        S.SetDrawMode(TDrawMode::dmOpaque);
        S.DrawTo(out, 0, 0, QRect(x0, y0, areaW, areaH));
    }
    // The new bitmap replaces the photo entirely, so its draw mode and master alpha have to be
    // carried over first.
    out.SetDrawMode(photo.DrawMode());
    out.SetMasterAlpha(photo.MasterAlpha());
    photo = std::move(out);
    return true;
}

// ---- Mask ---------------------------------------------------------------------------

bool ApplyMaskAsAlpha(TBitmap32& photo, const TBitmap32& mask, QString* error)
{
    if (mask.Width() < 2 || mask.Height() < 2) {
        if (error)
            *error = QStringLiteral("Маска слишком мала.");
        return false;
    }
    // The mask has been checked by now, so an empty photo still reports a mask that is too small;
    // otherwise it has nothing to shape and counts as success.
    if (photo.Empty())
        return true;
    const int W = photo.Width(), H = photo.Height();
    TBitmap32 M;
    Resize(mask, M, W, H);
    const TColor32* m = M.ConstBits();
    TColor32* p = photo.BitsKeepingAlpha();
    qv::ParallelFor(H, [&](int y0, int y1) {
        const size_t a = size_t(y0) * size_t(W), b = size_t(y1) * size_t(W);
        for (size_t i = a; i < b; ++i) {
            const TColor32 k = m[i];
            // The weights add up to 256, so white gives 255 * 256 >> 8 = 255 and the result always
            // fits in one byte. Pure red gives 61 * 255 >> 8 = 60.
            const uint32_t alpha = (61u * ((k >> 16) & 0xFF) + 174u * ((k >> 8) & 0xFF) + 21u * (k & 0xFF)) >> 8;
            // The photo's former alpha is replaced, not multiplied.
            p[i] = (p[i] & 0x00FFFFFFu) | (alpha << 24);
        }
    });
    return true;
}

// ---- Frame ---------------------------------------------------------------------------

TAutoFrameGeometry AutoFrameGeometry(int W, int H, int tw, int th, int dal, bool wholePicture)
{
    TAutoFrameGeometry g;
    const double ratio = double(W) / H;
    const bool portrait = !wholePicture && W < H;
    // At least one pixel each way: a zero width would divide the canvas by zero.
    g.p = std::max(1, Round(dal / 100.0 * W));
    if (portrait)
        g.p = std::max(1, Round(g.p / 1.3));
    g.q = wholePicture ? g.p : std::max(1, Round(g.p / ratio));
    const int p = g.p, q = g.q;
    if (wholePicture) {
        g.result = QSize(W + 2 * p, H + 2 * p);
        g.targetAt = QPoint(p, p);
    } else {
        g.result = portrait ? QSize(W + 2 * p, H + 2 * q) : QSize(W + 2 * p - 2, H + 2 * q);
        g.targetAt = QPoint(p - 1, q);
    }
    const double k = portrait ? double(q) : double(p);
    // The scale makes one tile as wide as the frame: with a 100 pixel tile and p = 40 the 800 x
    // 600 layer gets a canvas of 2200 x 1650. The lower bound keeps the canvas larger than two
    // tiles side by side.
    g.canvas = QSize(std::max(2 * tw + 1, Round(tw / k * (W + 2 * p))),
                     std::max(2 * th + 1, Round(th / k * (H + 2 * q))));
    return g;
}

bool AutoFramingBitmap(TBitmap32& target, const TBitmap32& tileIn, int dal, bool wholePicture, QString* error)
{
    if (tileIn.Empty()) {
        if (error)
            *error = QStringLiteral("Пожалуйста, выберите рамку.");
        return false;
    }
    if (target.Empty())
        return true;
    // The canvas builder works on a square piece: a stretched tile is
    // squared to its width, as the frame panel does.
    TBitmap32 tile = tileIn;
    if (tile.Width() != tile.Height())
        ResizeBitmap32(tileIn, tile, tileIn.Width(), tileIn.Width(), TDraftResampler());
    const int W = target.Width(), H = target.Height();
    const TAutoFrameGeometry g = AutoFrameGeometry(W, H, tile.Width(), tile.Height(), dal, wholePicture);
    QString why;
    // Checked before the canvas and the result are allocated, and while target is still untouched.
    if (!CheckImageSize(g.result.width(), g.result.height(), &why)) {
        if (error)
            *error = why;
        return false;
    }
    TBitmap32 C;
    BuildFrameCanvas(tile, g.canvas, C);

    TBitmap32 R;
    R.SetSize(g.result.width(), g.result.height());
    R.Clear(0);
    // The target keeps its own alpha (a masked photo stays shaped).
    TBitmap32 src = target;
    src.SetDrawMode(TDrawMode::dmOpaque);
    // The drawing order depends on the case: a layer goes in first and the frame is blended over
    // its edges, while a whole picture is drawn last, on top of the frame.
    if (!wholePicture)
        src.DrawTo(R, g.targetAt.x(), g.targetAt.y());
    // The canvas covers R to its last row and column.
    TBitmap32 Cs;
    Resize(C, Cs, R.Width(), R.Height());
    BlendOverSameSize(Cs, R);
    if (wholePicture)
        src.DrawTo(R, g.targetAt.x(), g.targetAt.y());
    R.SetDrawMode(target.DrawMode());
    R.SetMasterAlpha(target.MasterAlpha());
    target = std::move(R);
    return true;
}

// ---- Placement ----------------------------------------------------------------------

QString AutoFraming(TBitmap32& picture, TBitmapLayer* selected, const QString& frameFile, int dal)
{
    const QFileInfo fi(frameFile);
    TBitmap32 tile;
    QString error;
    if (frameFile.isEmpty() || !fi.isFile() || !LoadBitmap(frameFile, tile, &error) || tile.Empty())
        return QStringLiteral("Пожалуйста, выберите рамку.");
    if (selected) {
        if (!AutoFramingBitmap(selected->Bitmap(), tile, dal, false, &error))
            return error;
        selected->Changed();
        return QString();
    }
    if (!AutoFramingBitmap(picture, tile, dal, true, &error))
        return error;
    return QString();
}

TCalendarPhotoResult AddAutoPhoto(TBitmap32& picture, TLayerCollection& layers, const TCalRect& area,
                                  const TCalendarPhotoOptions& o, TBitmapLayer* selected,
                                  void (*removed)(void*, TBitmapLayer*), void* ctx)
{
    TCalendarPhotoResult res;
    // The callback runs while the layer still exists. selected is a copy of the caller's pointer,
    // so clearing it here protects only this function; the caller has to forget its own through
    // removed.
    auto drop = [&](TBitmapLayer* l) {
        if (removed)
            removed(ctx, l);
        if (selected == l)
            selected = nullptr;
        layers.Delete(l);
    };
    if (!o.photoFile.isEmpty()) {
        const int areaW = std::abs(area.Right - area.Left), areaH = std::abs(area.Bottom - area.Top);
        TBitmap32 photo;
        // A crop 5 pixels wide or less is ignored and the file is loaded instead. photoFile must
        // be set even when the crop is used, since an empty name skips the whole block.
        const bool useCrop = o.manualCrop && o.manualCropBitmap && o.manualCropBitmap->Width() > 5;
        if (useCrop) {
            photo = *o.manualCropBitmap;
        } else {
            QString error;
            // A JPEG decodes reduced toward the area: it is shrunk to it anyway.
            const bool reduce = o.fit == TPhotoFit::Cover && areaW > 0 && areaH > 0;
            if (!QFileInfo(o.photoFile).isFile() ||
                !LoadBitmap(o.photoFile, photo, &error, reduce ? areaW : 0, reduce ? areaH : 0) || photo.Empty()) {
                res.message = QStringLiteral("Невозможно открыть файл.") + QLatin1Char('\n') + o.photoFile;
                return res;
            }
        }
        // Returns without a message, before any older layer is removed, and skips the frame as
        // well.
        if (areaW <= 0 || areaH <= 0)
            return res;   // the layout leaves no photo area
        // Older photos go only now that the new one is in hand.
        for (int i = layers.Count() - 1; i >= 0; --i) {
            auto* l = dynamic_cast<TBitmapLayer*>(layers.Items(i));
            if (l && l->Tag == kCalendarPhotoTag)
                drop(l);
        }
        FitPhotoToArea(photo, areaW, areaH, o.fit);
        if (o.useMask) {
            TBitmap32 mask;
            QString error;
            // The older photo layers are gone by this point, so a mask failure ends with no photo
            // layer and only the message.
            if (o.maskFile.isEmpty() || !QFileInfo(o.maskFile).isFile() || !LoadBitmap(o.maskFile, mask, &error)) {
                res.message = QStringLiteral("Пожалуйста, выберите маску.");
                return res;
            }
            if (!ApplyMaskAsAlpha(photo, mask, &error)) {
                res.message = error;
                return res;
            }
        }
        auto* layer = new TBitmapLayer(&layers);
        // Blending makes the alpha from the mask take effect; it is set before the bitmap is moved
        // into the layer.
        photo.SetDrawMode(TDrawMode::dmBlend);
        layer->Bitmap() = std::move(photo);
        layer->Scaled = true;
        layer->Smooth = true;
        // min and max put the edges in order, so an area given right to left or bottom to top
        // still yields a proper rectangle.
        layer->SetLocation(TLayerRect{double(std::min(area.Left, area.Right)), double(std::min(area.Top, area.Bottom)),
                                      double(std::max(area.Left, area.Right)),
                                      double(std::max(area.Top, area.Bottom))});
        layer->Tag = kCalendarPhotoTag;
        selected = layer;
        res.layer = layer;
    }
    if (o.useFrame) {
        // After a photo was placed, selected is the new layer. A frame failure leaves that layer
        // in place, so the result can carry both a layer and a message.
        const QString msg = AutoFraming(picture, selected, o.frameFile, o.dal);
        if (!msg.isEmpty())
            res.message = msg;
    }
    return res;
}

// Opposite edges move by the same amount, so sizes stay as they were; layers without a position
// are skipped.
void DinLayers(TLayerCollection& layers, double dx, double dy)
{
    for (int i = 0; i < layers.Count(); ++i) {
        if (auto* l = dynamic_cast<TPositionedLayer*>(layers.Items(i))) {
            TLayerRect r = l->Location();
            r.Left += dx;
            r.Right += dx;
            r.Top += dy;
            r.Bottom += dy;
            l->SetLocation(r);
        }
    }
}

bool ReBord(TLayerCollection& layers, const TBitmap32& bitmap, int index, const TLayerRect& rect)
{
    if (index < 0 || index >= layers.Count())
        return false;
    auto* l = dynamic_cast<TBitmapLayer*>(layers.Items(index));
    if (!l)
        return false;
    // Tag is left alone, so a photo layer changed here is still found by the search in
    // AddAutoPhoto.
    l->Bitmap() = bitmap;
    l->SetLocation(rect);
    l->Changed();
    return true;
}
