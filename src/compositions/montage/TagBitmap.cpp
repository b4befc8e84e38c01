/*
 * Copies layer records and picks the file a layer's picture is read from. Assignment, which the
 * copy constructor also uses, takes most fields through CopyFieldsFrom and adds the thumbnails and
 * Index itself. The fields are listed by hand, so a new one missing from that list is silently
 * lost in each copy, montage snapshots included.
 */
#include "compositions/montage/TagBitmap.h"

TTagBitmap& TTagBitmap::operator=(const TTagBitmap& other)
{
    if (this == &other)
        return *this;
    CopyFieldsFrom(other);
    TagBtmSel = other.TagBtmSel;
    TagBtmSimp = other.TagBtmSimp;
    Index = other.Index;
    return *this;
}

QString TTagBitmap::LoadingFile(bool originalLoad) const
{
    // A RAW source is read through FLoadingFile even when the original is asked for.
    return originalLoad && !DasRAW ? OriginalFile : FLoadingFile;
}

void TTagBitmap::CopyFieldsFrom(const TTagBitmap& o)
{
    FLoadingFile = o.FLoadingFile;
    Active = o.Active;
    Name = o.Name;
    OriginalFile = o.OriginalFile;
    DasRAW = o.DasRAW;
    SelectionStream = o.SelectionStream;
    Transparency = o.Transparency;
    MaskEnabled = o.MaskEnabled;
    MaskFileName = o.MaskFileName;
    MaskCategory = o.MaskCategory;
    MaskIdx = o.MaskIdx;
    UseManualWB = o.UseManualWB;
    RedPosition = o.RedPosition;
    GreenPosition = o.GreenPosition;
    BluePosition = o.BluePosition;
    RAWBright = o.RAWBright;
    RAWGamma = o.RAWGamma;
    RAWUseAutoWB = o.RAWUseAutoWB;
    Angle = o.Angle;
    CropW = o.CropW;
    CropH = o.CropH;
    RenderOperation = o.RenderOperation;
    ResizeIdx = o.ResizeIdx;
    OldW = o.OldW;
    OriginalW = o.OriginalW;
    ResizeInAct = o.ResizeInAct;
    SelKoef = o.SelKoef;
    DiffRotate = o.DiffRotate;
    ImgRectSizes = o.ImgRectSizes;
    BorderBlurBarPosition = o.BorderBlurBarPosition;
    // A record without a preset clears the one held here.
    MontagePresetRAW = o.MontagePresetRAW ? std::make_unique<DlgOpenRAW::TPresetRecord>(*o.MontagePresetRAW) : nullptr;
}
