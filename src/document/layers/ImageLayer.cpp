/*
 * Turns a picture file or a stored bitmap into the layer's displayed bitmap. LoadSource fills
 * m_loaded; RepaintBitmap copies it to m_source, turns, crops and enlarges it there, then adds
 * adjustments, mask, outline, border and shadow in the layer's bitmap. Setters for the file and
 * crop just record values and flags that the next RepaintBitmap uses up, so changes show after a
 * repaint, and a new file needs one with reload set. The crop is held as fractions of the picture,
 * 0 to 1, and LargestFit supplies the proportional sizes throughout.
 */
#include "document/layers/ImageLayer.h"

#include <algorithm>
#include <cmath>

#include "platform/imagesuite/LayerFinishing.h"
#include "platform/gr32/QuarterTurns.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/parallel/ParallelFor.h"

namespace {

int Round(double v) { return int(std::nearbyint(v)); }

// The part r of src (inside it) as a bitmap of its own.
TBitmap32 CopyRegion(const TBitmap32& src, int l, int t, int r, int b)
{
    // The right and bottom edges are exclusive: l = 2 and r = 5 copy three columns. Leaving the
    // new bitmap uninitialized is fine because every row is written below.
    TBitmap32 out;
    out.SetSizeUninitialized(r - l, b - t);
    // Row pointers taken before the bands: a writing access inside them
    // would take a lock on every row.
    TColor32* const bits = out.Bits();
    const size_t ow = size_t(r - l);
    // Bands count rows from 0, so t is added to read and taken off again to write. Each band
    // writes rows of its own, so the bands need no lock between them.
    qv::ParallelFor(b - t, [&](int y0, int y1) {
        for (int y = t + y0; y < t + y1; ++y)
            std::copy(src.ScanLine(y) + l, src.ScanLine(y) + r, bits + size_t(y - t) * ow);
    });
    return out;
}

}  // namespace

// Finds the largest w by h with the proportions pw:ph inside the box bw by bh. A 200 by 100 shape
// in a 300 by 300 box gives 300 by 150.
void LargestFit(double pw, double ph, double bw, double bh, double& w, double& h)
{
    w = bw;
    h = bh;
    // Written as negated comparisons so that NaN is caught too. The answer is then the box itself,
    // and no division by zero takes place.
    if (!(pw > 0) || !(ph > 0) || !(bw > 0) || !(bh > 0))
        return;
    if (pw / ph > bw / bh) {
        w = bw;
        h = bw * ph / pw;
    } else {
        h = bh;
        w = bh * pw / ph;
    }
}

TImageLayer::TImageLayer(TLayerCollection* owner) : TVqBitmapLayer(owner)
{
    Bitmap().SetDrawMode(TDrawMode::dmBlend);
    Smooth = true;
    Scaled = true;
    Cropped = true;
    m_source.SetDrawMode(TDrawMode::dmBlend);
    MaskBitmap.SetDrawMode(TDrawMode::dmBlend);
    BorderBitmap.SetDrawMode(TDrawMode::dmBlend);
}

// Reads nothing yet. The crop goes back to the whole picture, and CalcCrop decides whether the
// next repaint replaces it with one of the previous picture's proportions. Setting the same name
// again keeps the present crop.
void TImageLayer::SetFileName(const QString& name)
{
    if (name == m_fileName)
        return;
    m_crop = {0, 0, 1, 1};
    ChangeCrop = true;
    m_fileName = name;
    ChangeFileName = CalcCrop;
}

// Unlike the picture, the mask is read at once, and again only when the name changes. An empty
// name leaves the bitmap empty, and RepaintBitmap then skips the mask.
void TImageLayer::SetMaskFileName(const QString& name)
{
    if (name == m_maskFileName)
        return;
    m_maskFileName = name;
    MaskBitmap.Delete();
    QString error;
    if (!name.isEmpty())
        LoadPictureToBitmap32(&MaskBitmap, name, -1, -1, false, false, error);
}

void TImageLayer::SetBorderFileName(const QString& name)
{
    if (name == m_borderFileName)
        return;
    m_borderFileName = name;
    BorderBitmap.Delete();
    QString error;
    if (!name.isEmpty())
        LoadPictureToBitmap32(&BorderBitmap, name, -1, -1, false, false, error);
}

// The values are taken as given; RepaintBitmap later limits them to the range 0 to 1.
void TImageLayer::SetCropLocation(const TLayerRect& crop)
{
    if (crop == m_crop)
        return;
    m_crop = crop;
    ChangeCrop = true;
}

// Leaves the picture in m_loaded, or leaves that empty when there is nothing to read or reading
// fails. The reason for a failure is kept in m_loadError.
void TImageLayer::LoadSource()
{
    m_loadError.clear();
    m_loaded.Delete();
    // The absolute value is taken because a frame's width or height may be negative.
    const int W = Round(std::fabs(m_location.Width())), H = Round(std::fabs(m_location.Height()));
    const TBitmap32* resource = ForPrint ? ReSourceBitmap.get() : ReSourceLittleBitmap.get();
    // A stored bitmap takes precedence over the file name: with LoadReSource set the file is not
    // tried, even when no bitmap is there.
    if (LoadReSource) {
        if (resource)
            m_loaded = *resource;
    } else if (!m_fileName.isEmpty()) {
        QString error;
        // For the screen the picture is asked for at the frame's size, at most 1024 each way: a
        // 300 by 2000 frame asks for 300 by 1024. For printing no such size is given.
        if (ForPrint)
            LoadPictureToBitmap32(&m_loaded, m_fileName, -1, -1, LoadPreviewRAW, ShowDlgRAW, error);
        else
            LoadPictureToBitmap32(&m_loaded, m_fileName, std::min(W, 1024), std::min(H, 1024), LoadPreviewRAW, false,
                                  error);
        if (!error.isEmpty()) {
            m_loadError = m_fileName + QStringLiteral(": ") + error;
            m_loaded.Delete();
        }
    }
    // The request for the dialog holds for one load, used or not.
    ShowDlgRAW = false;
}

void TImageLayer::RepaintBitmap(bool reload)
{
    TBitmap32& bmp = Bitmap();
    // 1. The display scale and the sizes the picture is asked for.
    if (!bmp.Empty()) {
        // Frame units per bitmap pixel, taken from the bitmap of the previous repaint: a 400 wide
        // frame over 200 pixels gives 2. Step 10 corrects this for the new bitmap size.
        Sx = m_location.Width() / bmp.Width();
        Sy = m_location.Height() / bmp.Height();
    }
    // Kept aside because the bitmap is overwritten in step 11; it is put back after the base class
    // has repainted.
    const uint8_t masterAlpha = bmp.MasterAlpha();
    // 2. The crop stays within the picture.
    m_crop.Left = std::max(m_crop.Left, 0.0);
    m_crop.Top = std::max(m_crop.Top, 0.0);
    m_crop.Right = std::min(m_crop.Right, 1.0);
    m_crop.Bottom = std::min(m_crop.Bottom, 1.0);
    // 3. The source: read anew, or the picture read last.
    if (reload)
        LoadSource();
    // Works on a copy, so m_loaded stays as it was read and a repaint without reload does not turn
    // or crop an already processed picture again.
    m_source = m_loaded;
    m_source.SetDrawMode(TDrawMode::dmBlend);
    // 4. Sizes as loaded.
    LoadOriginalW = OldOriginalW = m_source.Width();
    LoadOriginalH = OldOriginalH = m_source.Height();
    // 5. Quarter turns and mirrors; no picture becomes a small black one.
    switch (Angle()) {
    case -90: case 270: Rotate90(m_source); break;
    case 90: case -270: Rotate270(m_source); break;
    case 180: case -180: Rotate180(m_source); break;
    default: break;
    }
    if (FlipVert())
        FlipVertical(m_source);
    if (FlipHoriz())
        FlipHorizontal(m_source);
    if (m_source.Empty()) {
        m_source.SetSize(5, 5);
        m_source.Clear(clBlack32);
    }
    const int SW = m_source.Width(), SH = m_source.Height();
    // 6. A new file takes a centred crop of the previous picture's proportions.
    const bool fileChanged = ChangeFileName;
    // The base class places the layer anew at the bitmap's size; a new file must keep the old
    // frame, so it is restored from here.
    const TLayerRect keptLocation = m_location;
    if (ChangeFileName) {
        // Zero means no picture has been painted before, so there are no proportions to keep.
        if (OldW == 0 || OldH == 0) {
            m_crop = {0, 0, 1, 1};
        } else {
            double w, h;
            // If the old picture was 100 by 100 and the new one is 400 by 200, the fit is 200 by
            // 200 and the crop runs from 0.25 to 0.75 across and from 0 to 1 down.
            LargestFit(OldW, OldH, SW, SH, w, h);
            m_crop = {0.5 - w / SW / 2, 0.5 - h / SH / 2, 0.5 + w / SW / 2, 0.5 + h / SH / 2};
        }
        ChangeFileName = false;
    }
    // 7. A changed crop: the size the cropped picture will have.
    if (ChangeCrop) {
        const double OW = OldOriginalW, OH = OldOriginalH;
        // Each edge is rounded by itself, as in step 9, and a very thin crop still counts as one
        // pixel.
        const int rw = std::max(1, Round(OW * m_crop.Right) - Round(OW * m_crop.Left));
        const int rh = std::max(1, Round(OH * m_crop.Bottom) - Round(OH * m_crop.Top));
        double w, h;
        LargestFit(rw, rh, OW, OH, w, h);
        // Set to the size step 9 will produce, so that step 10 sees no growth from the crop
        // itself. The left half of a 400 by 200 picture gives 200 by 200 in both places.
        OldW = Round(w);
        OldH = Round(h);
    }
    // 8.
    OldOriginalW = SW;
    OldOriginalH = SH;
    AutoCrop = true;
    // 9. Crop, pan, and enlarge the part to the picture's resolution.
    if (m_crop.Left != 0 || m_crop.Top != 0 || m_crop.Right != 1 || m_crop.Bottom != 1) {
        TotalShiftCropByX += ShiftCropByX;
        TotalShiftCropByY += ShiftCropByY;
        double sx = TotalShiftCropByX, sy = TotalShiftCropByY;
        // The latest pan's sign picks the edge to test. With SW 1000 and Left 0.1, a total of 150
        // would start at -50, so it is held at 100 and the part starts at 0.
        if (ShiftCropByX > 0 && Round(SW * m_crop.Left - sx) < 0)
            sx = SW * m_crop.Left;
        else if (ShiftCropByX <= 0 && Round(SW * m_crop.Right - sx) > SW)
            sx = SW * m_crop.Right - SW;
        if (ShiftCropByY > 0 && Round(SH * m_crop.Top - sy) < 0)
            sy = SH * m_crop.Top;
        else if (ShiftCropByY <= 0 && Round(SH * m_crop.Bottom - sy) > SH)
            sy = SH * m_crop.Bottom - SH;
        int l = Round(SW * m_crop.Left - sx), t = Round(SH * m_crop.Top - sy);
        int r = Round(SW * m_crop.Right - sx), b = Round(SH * m_crop.Bottom - sy);
        // The limited totals are stored, so panning past an edge does not pile up and a pan back
        // takes effect at once.
        TotalShiftCropByX = sx;
        TotalShiftCropByY = sy;
        // Never read outside the picture; at least one pixel each way.
        auto fitAxis = [](int& lo, int& hi, int size) {
            // Moves the part instead of cutting it: 95 to 110 in a size of 100 becomes 85 to 100.
            const int len = std::clamp(hi - lo, 1, size);
            lo = std::clamp(lo, 0, size - len);
            hi = lo + len;
        };
        fitAxis(l, r, SW);
        fitAxis(t, b, SH);
        double w, h;
        LargestFit(r - l, b - t, SW, SH, w, h);
        const int tw = std::max(1, Round(w)), th = std::max(1, Round(h));
        // A separate bitmap is needed because the resize writes its result into m_source.
        const TBitmap32 part = CopyRegion(m_source, l, t, r, b);
        ResizeBitmap32(part, m_source, tw, th, TDraftResampler());
    }
    // 10.
    ChangeCrop = false;
    if (OldW != 0 && OldH != 0) {
        // A bitmap twice as wide needs half the scale to cover the same width on screen.
        Sx /= double(m_source.Width()) / OldW;
        Sy /= double(m_source.Height()) / OldH;
    }
    OldW = m_source.Width();
    OldH = m_source.Height();
    // 11. Adjustments and finishing.
    bmp = m_source;
    bmp.SetDrawMode(TDrawMode::dmBlend);
    if (Brightness != 0 || Contrast != 0 || Saturation != 0)
        AdjustBrightnessContrastSaturation32(bmp, Brightness, Contrast, Saturation);
    if (MaskEnabled && !MaskBitmap.Empty()) {
        // Resized into a temporary, so MaskBitmap keeps its own resolution for later repaints at
        // other sizes. The mask comes before outline, border and shadow, which then work on the
        // picture already cut by it.
        TBitmap32 mask;
        ResizeBitmap32(MaskBitmap, mask, bmp.Width(), bmp.Height(), TDraftResampler());
        ApplyMaskToAlpha(bmp, mask, false);
    }
    if (ContureEnabled)
        AddOutline32(bmp, ContureColor, float(ContureSize));
    if (BorderEnabled)
        AddPictureBorder32(bmp, BorderBitmap, float(BorderSize));
    // Both shadow figures follow the source height: 1000 rows give 17 and 8.
    if (ShadowEnabled)
        AddSoftShadow32(bmp, clBlack32, Round(0.017 * SH), Round(0.008 * SH));
    bmp.SetDrawMode(TDrawMode::dmBlend);
    // 12. Re-placed around the centre at the new size.
    const TLayerRect l0 = m_location;
    Kostil = false;  // the picture layer turns by quarters only, above
    TVqBitmapLayer::RepaintBitmap(true);
    bmp.SetMasterAlpha(masterAlpha);
    if (fileChanged)
        SetLocation(keptLocation);
    // 13. A changed angle turns the frame a quarter about its centre; a
    // change by a half turn (0 to 180, 90 to -90...) keeps the frame's
    // shape, as the picture's does.
    if (AngleChanged && (Angle() - m_frameAngle) % 180 != 0) {
        // Uses the frame from before the base class repainted. A frame from 0,0 to 400,200 becomes
        // 100,-100 to 300,300: width and height swap and the centre stays at 200,100.
        const double w0 = l0.Width(), h0 = l0.Height();
        const double left = l0.Left + w0 / 2 - h0 / 2, top = l0.Top + h0 / 2 - w0 / 2;
        SetLocation({left, top, left + h0, top + w0});
    }
    // Remembered so that the next repaint can tell a quarter turn from a half turn.
    m_frameAngle = Angle();
    // 14.
    CalcAutoCrop(CompositionMode);
    AngleChanged = false;
    Changed();
}

// Gives the crop the frame's proportions at the largest size the source allows, around the present
// crop centre. The parameter is not used.
void TImageLayer::CalcAutoCrop(bool)
{
    double w, h;
    LargestFit(std::fabs(m_location.Width()), std::fabs(m_location.Height()), OldOriginalW, OldOriginalH, w, h);
    // Tested before the divisions below; LargestFit itself copes with zero sizes.
    if (OldOriginalW <= 0 || OldOriginalH <= 0)
        return;
    // A 200 by 200 frame over a 400 by 200 source, centred at 0.5, gives 0.25 to 0.75 across and 0
    // to 1 down. With the centre off the middle an edge can pass 0 or 1; the next RepaintBitmap
    // limits it.
    const double cx = (m_crop.Left + m_crop.Right) / 2, cy = (m_crop.Top + m_crop.Bottom) / 2;
    m_crop = {cx - w / OldOriginalW / 2, cy - h / OldOriginalH / 2, cx + w / OldOriginalW / 2,
              cy + h / OldOriginalH / 2};
}

// Copies from another picture layer; for a null pointer or another kind of layer it changes
// nothing. With noRepaint set the bitmap is not rebuilt and the mirrors are not taken over.
void TImageLayer::CopyFrom(TVqBitmapLayer* layer, bool noRepaint)
{
    auto* from = dynamic_cast<TImageLayer*>(layer);
    if (!from)
        return;
    AutoCrop = from->AutoCrop;
    IsClipart = from->IsClipart;
    SetFileName(from->FileName());
    SetMaskFileName(from->MaskFileName());
    SetBorderFileName(from->BorderFileName());
    ShadowEnabled = from->ShadowEnabled;
    MaskEnabled = from->MaskEnabled;
    BorderEnabled = from->BorderEnabled;
    BorderSize = from->BorderSize;
    ContureColor = from->ContureColor;
    ContureSize = from->ContureSize;
    ContureEnabled = from->ContureEnabled;
    Sx = from->Sx;
    Sy = from->Sy;
    OldW = from->OldW;
    OldH = from->OldH;
    OldOriginalW = from->OldOriginalW;
    OldOriginalH = from->OldOriginalH;
    SetAngle(from->Angle());
    Brightness = from->Brightness;
    Contrast = from->Contrast;
    Saturation = from->Saturation;
    // Set before the repaint, which carries the bitmap's alpha over to the new picture.
    Bitmap().SetMasterAlpha(from->Bitmap().MasterAlpha());
    // Must follow SetFileName, which resets the crop to the whole picture.
    SetCropLocation(from->CropLocation());
    // The crop has just been copied, and with the flag left set the repaint would replace it by a
    // calculated one.
    ChangeFileName = false;
    SetAngle(from->Angle());
    LoadReSource = from->LoadReSource;
    if (!noRepaint) {
        RepaintBitmap(true);
        SetFlipVert(from->FlipVert());
        SetFlipHoriz(from->FlipHoriz());
    }
    // Copied last, because the repaint adds the pan to the totals and may limit them; the layer
    // ends with exactly the other layer's values.
    ShiftCropByX = from->ShiftCropByX;
    ShiftCropByY = from->ShiftCropByY;
    TotalShiftCropByX = from->TotalShiftCropByX;
    TotalShiftCropByY = from->TotalShiftCropByY;
}
