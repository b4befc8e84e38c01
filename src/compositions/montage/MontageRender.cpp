/*
 * Renders a montage at the size of its source pictures and flattens it into one bitmap. Render
 * walks the layers upwards from the background and overwrites the model's layers and records as it
 * goes, so ReCaclToTrueSize runs it under a TMontageState snapshot and puts the model back on
 * failure. RenderMontageForApply and SaveMontageToFile call that first and then merge, each
 * holding a snapshot of its own for the steps that follow the render. The merge functions take the
 * canvas as const and hand back a new bitmap.
 */
#include "compositions/montage/MontageRender.h"

#include <QFileInfo>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <new>

#include "compositions/montage/LayerGeometry.h"
#include "compositions/montage/MontageModel.h"
#include "compositions/montage/MontageWorkFiles.h"
#include "document/open/FileMessages.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/LayerBlend.h"
#include "platform/parallel/ParallelFor.h"

namespace {

const QString kMainImg = QStringLiteral("MainImg");

// Ties go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
inline double RoundHalfEven(double v) { return std::nearbyint(v); }

QString NoMemoryMessage()
{
    return QStringLiteral("Недостаточно памяти, чтобы собрать фотомонтаж в полном размере.");
}

// The main picture's marker is no path, so it must be told apart before the disk is asked.
bool SourceMissing(const TTagBitmap& record)
{
    return record.OriginalFile != kMainImg && !QFileInfo(record.OriginalFile).isFile();
}

// Pixels of alpha 1 become fully transparent (alpha 0 already is); a picture
// without such pixels keeps its (shared) memory.
void ClearFaintAlpha(TBitmap32& bmp)
{
    if (bmp.Empty() || IsOpaque(bmp))
        return;
    const TColor32* src = bmp.ConstBits();
    const int w = bmp.Width();
    // One byte per row lets the parallel bands note their finds without sharing an element, which
    // a vector of bool would not allow.
    std::vector<uint8_t> rows(size_t(bmp.Height()), 0);
    qv::ParallelFor(bmp.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* row = src + size_t(y) * size_t(w);
            uint32_t found = 0;
            for (int x = 0; x < w; ++x)
                found |= uint32_t((row[x] >> 24) == 1u);
            rows[size_t(y)] = uint8_t(found);
        }
    });
    if (std::find(rows.begin(), rows.end(), uint8_t(1)) == rows.end())
        return;
    // Writable memory is asked for only now, after the scan has found a pixel to change, and once,
    // ahead of the parallel loop.
    TColor32* bits = bmp.Bits();
    qv::ParallelFor(bmp.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* row = bits + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x)
                row[x] = (row[x] >> 24) == 1u ? (row[x] & 0x00FFFFFFu) : row[x];
        }
    });
}

// The background drawn onto base (of the background's size) by its own
// transparency and blend, or taken over as it is when nothing would change.
TBitmap32 BaseWithBackground(const TMontageLayer& bg, bool white)
{
    // A layer's strength runs to 255 here, unlike the percentage in its record. Over white, a
    // background with transparent pixels cannot take this way out, since the white has to show
    // through them.
    if (bg.Visible && bg.Transparency >= 255 && (!white || IsOpaque(bg.Bitmap)))
        return bg.Bitmap;  // shared until the first upper layer writes
    TBitmap32 base(bg.Bitmap.Width(), bg.Bitmap.Height());  // transparent
    if (white)
        base.Clear(clWhite32);
    // On a transparent base there is no colour to combine with, so the layer's own blend is used
    // only over white. A hidden background still gives a base of its size.
    if (bg.Visible)
        BlendLayerAt(base, bg.Bitmap, 0, 0, white ? bg.Operation : ielNormal, bg.Transparency);
    return base;
}

// The result has the size of the background's bitmap, and later layers are drawn over earlier
// ones. Without a background picture it is empty.
TBitmap32 Flatten(const TLayeredCanvas& canvas, bool white)
{
    if (canvas.Empty() || canvas.Layers.front().Bitmap.Empty())
        return {};
    TBitmap32 out = BaseWithBackground(canvas.Layers.front(), white);
    for (size_t i = 1; i < canvas.Layers.size(); ++i)
        if (canvas.Layers[i].Visible)
            ComboRender(out, canvas.Layers[i]);
    out.SetDrawMode(TDrawMode::dmBlend);
    return out;
}

// Returning false can leave some layers already at full size and others not, so the caller must
// restore the model.
bool Render(TMontageModel& m, QString* error, double* selKoefOut)
{
    const int count = m.Canvas.LayersCount();
    // Where every layer is shown now, in work-copy pixels.
    std::vector<QRectF> massRect(static_cast<size_t>(count));
    // All places are taken down before the second loop, which replaces the bitmaps, positions and
    // angles they are worked out from.
    for (int i = 0; i < count; ++i) {
        const TMontageLayer& l = m.Canvas.Layers[size_t(i)];
        massRect[size_t(i)] = l.ShownRect();
        if (TTagBitmap* r = m.RecordOfLayer(i))
            r->ImgRectSizes = {int(RoundHalfEven(l.PosX)), int(RoundHalfEven(l.PosY)), int(RoundHalfEven(l.Width)),
                               int(RoundHalfEven(l.Height))};
    }
    // The background's growth, set in the pass for layer 0 and used by every later pass, so the
    // layers must be taken in ascending order.
    double a = 1.0;
    for (int j = 0; j < count; ++j) {
        TTagBitmap* r = m.RecordOfLayer(j);
        if (!r || r->Index != j)
            continue;
        m.Canvas.CurrentLayer = j;
        // Kept aside because OriginalW is overwritten with the full-size width before the factor
        // is worked out.
        const int workW = r->OriginalW;
        TBitmap32 source;
        QString reason;
        const bool missing = SourceMissing(*r);
        const bool loaded = missing ? m.LoadLayerSource(*r, source, &reason) : LoadFullSizeSource(m, *r, source, &reason);
        if (!loaded) {
            if (error)
                *error = CannotOpenFileMessage(missing ? r->FLoadingFile : r->OriginalFile, reason);
            return false;
        }
        // A work copy 800 wide with a source 3200 wide gives a factor of 4. A missing source was
        // read from the work copy, which the selection already fits, so its factor stays 1; for
        // the background this also leaves the upper layers at their work-copy places and sizes.
        r->OriginalW = source.Width();
        // The factor the layer's cut-out selection grows by.
        r->SelKoef = workW > 0 && !missing ? double(source.Width()) / workW : 1.0;
        if (j == 0)
            a = r->SelKoef;

        TCutOutResult cut;
        cut.BorderBlurBarPosition = r->BorderBlurBarPosition;
        if (!m.CutOut || !m.CutOut->Run(*r, source, false, cut) || cut.Picture.Empty()) {
            if (error)
                *error = QStringLiteral("Не удалось вырезать слой «%1» в полном размере.").arg(r->Name);
            return false;
        }
        source = TBitmap32();  // the full-size source goes as soon as it is cut
        TBitmap32 picture = std::move(cut.Picture);
        if (r->MaskEnabled && m.Masker)
            m.Masker->Apply(*r, picture);
        r->CropW = picture.Width();
        r->CropH = picture.Height();
        // The width before turning, compared below with the width after it: 1000 growing to 1200
        // gives a DiffRotate of 1.2.
        const int w0 = picture.Width();
        if (r->Angle != 0)
            picture = RotateBitmapAA(picture, r->Angle);
        r->DiffRotate = w0 > 0 ? double(picture.Width()) / w0 : 1.0;
        picture.SetDrawMode(TDrawMode::dmBlend);

        TMontageLayer& layer = m.Canvas.Layers[size_t(j)];
        layer.Bitmap = std::move(picture);
        // The turn is in the pixels now, so the layer must not carry it a second time.
        layer.Rotate = 0;
        if (j == 0) {
            layer.Width = layer.Bitmap.Width();
            layer.Height = layer.Bitmap.Height();
        } else {
            // Upper layers follow the background's factor, not their own: with a at 4, a left edge
            // of 10.5 goes to 42 and a width of 300 to 1200, whatever the resolution of the
            // layer's bitmap.
            const QRectF& rc = massRect[size_t(j)];
            layer.PosX = RoundHalfEven(a * rc.left());
            layer.PosY = RoundHalfEven(a * rc.top());
            layer.Width = RoundHalfEven(a * rc.width());
            layer.Height = RoundHalfEven(a * rc.height());
        }
        r->OldW = layer.Width;
        r->SelKoef = 1.0;
    }
    if (selKoefOut)
        *selKoefOut = a;
    return true;
}

}  // namespace

TMontageState::TMontageState(const TMontageModel& model)
    : m_canvas(model.Canvas), m_firstLayerMiss(model.FirstLayerMiss)
{
    m_records.reserve(model.ImgMass.size());
    for (const auto& r : model.ImgMass)
        m_records.push_back(*r);
}

// The records are created anew, so pointers to the model's earlier records are no longer valid
// after this call.
void TMontageState::RestoreTo(TMontageModel& model) const
{
    model.Canvas = m_canvas;
    model.ImgMass.clear();
    for (const TTagBitmap& r : m_records)
        model.ImgMass.push_back(std::make_unique<TTagBitmap>(r));
    model.FirstLayerMiss = m_firstLayerMiss;
}

std::vector<TMissingSource> MissingSources(const TMontageModel& model)
{
    // Going by layer first gives the list in view order; a record whose Index matches no layer is
    // left out.
    std::vector<TMissingSource> out;
    for (int i = 0; i < model.Canvas.LayersCount(); ++i)
        for (const auto& r : model.ImgMass)
            if (r->Index == i && SourceMissing(*r))
                out.push_back({i, r->Name, r->OriginalFile});
    return out;
}

bool LoadFullSizeSource(TMontageModel& model, const TTagBitmap& record, TBitmap32& out, QString* error)
{
    if (record.OriginalFile == kMainImg) {
        if (model.MainPicture.Empty()) {
            if (error)
                *error = QStringLiteral("Нет изображения в главном окне.");
            return false;
        }
        out = model.MainPicture;
        return true;
    }
    if (record.DasRAW) {
        if (!model.RawPresetDeveloper)
            return false;
        return model.RawPresetDeveloper(record.OriginalFile, record.MontagePresetRAW.get(), out, error);
    }
    return LoadMontagePicture(record.OriginalFile, out, error);
}

bool ReCaclToTrueSize(TMontageModel& model, QString* error, double* selKoef)
{
    const TMontageState before(model);
    const int current = model.Canvas.CurrentLayer;
    QString reason;
    bool ok = false;
    // Running out of memory part-way is treated like any other failed render, so the restore below
    // covers it too.
    try {
        ok = Render(model, &reason, selKoef);
    } catch (const std::bad_alloc&) {
        reason = NoMemoryMessage();
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    if (!ok) {
        before.RestoreTo(model);
        if (error)
            *error = reason;
        return false;
    }
    // Render moves CurrentLayer along with its loop, so the earlier choice is put back. The inner
    // max keeps the upper bound at 0 for a canvas without layers, as clamp needs bounds in order.
    model.Canvas.CurrentLayer = std::clamp(current, 0, std::max(0, model.Canvas.LayersCount() - 1));
    return true;
}

bool KeepsTransparency(const QString& ext)
{
    QString e = ext.trimmed().toLower();
    if (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    return e == QLatin1String("png") || e == QLatin1String("gif") || e == QLatin1String("tif") ||
           e == QLatin1String("tiff") || e == QLatin1String("psd");
}

TBitmap32 MergeMontageOverWhite(const TLayeredCanvas& canvas)
{
    TBitmap32 out = Flatten(canvas, true);
    MakeOpaque(out);
    return out;
}

TBitmap32 MergeMontageForFile(const TLayeredCanvas& canvas, const QString& ext)
{
    // Faint pixels are cleared in each layer before merging, on a copy, so the caller's canvas
    // keeps them.
    TLayeredCanvas faint = canvas;  // the pictures stay shared unless they change
    for (TMontageLayer& l : faint.Layers)
        ClearFaintAlpha(l.Bitmap);
    if (KeepsTransparency(ext))
        return Flatten(faint, false);
    TBitmap32 out = Flatten(faint, true);
    MakeOpaque(out);
    return out;
}

bool RenderMontageForApply(TMontageModel& model, TBitmap32& out, QString* error)
{
    // The snapshot inside ReCaclToTrueSize is gone once it succeeds, so a merge that runs out of
    // memory needs this one. After success the model stays at full size.
    const TMontageState before(model);
    if (!ReCaclToTrueSize(model, error))
        return false;
    try {
        out = MergeMontageOverWhite(model.Canvas);
    } catch (const std::bad_alloc&) {
        before.RestoreTo(model);
        if (error)
            *error = NoMemoryMessage();
        return false;
    }
    return !out.Empty();
}

bool SaveMontageToFile(TMontageModel& model, const QString& path, QString* error, QString* written)
{
    QString target = path;
    // The added ending also decides the merge below: "photo" becomes "photo.png" and so keeps its
    // transparency.
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".png");
    if (written)
        *written = target;
    const TMontageState before(model);
    bool ok = ReCaclToTrueSize(model, error);
    if (ok) {
        try {
            const TBitmap32 picture = MergeMontageForFile(model.Canvas, QFileInfo(target).suffix());
            const TIEBitmap ie = Bitmap32ToNewIEBitmap(picture);
            ok = SaveImageFile(target, ie, TImageIOParams{}, error);
        } catch (const std::bad_alloc&) {
            ok = false;
            if (error)
                *error = NoMemoryMessage();
        }
    }
    before.RestoreTo(model);
    return ok;
}
