#pragma once

// The record kept beside each layer of the montage: where the layer came
// from and how it was cut, masked, turned and scaled, so that every change
// starts again from the layer's source picture and the full-size render can
// rebuild it from the original.

#include <QByteArray>
#include <QString>

#include <memory>

#include "document/raw/RawPresets.h"
#include "platform/gr32/TBitmap32.h"

struct TImgRectSizes {
    int X = 0, Y = 0, W = 0, H = 0;
    bool operator==(const TImgRectSizes&) const = default;
};

class TTagBitmap {
public:
    TTagBitmap() = default;
    TTagBitmap(const TTagBitmap& other) { *this = other; }
    TTagBitmap& operator=(const TTagBitmap& other);

    QString FLoadingFile;
    bool Active = true;
    TBitmap32 TagBtmSel;   // thumbnail on the list's selected-item colour
    TBitmap32 TagBtmSimp;  // the same on the list's own colour
    int Index = 0;
    QString Name;
    QString OriginalFile;
    bool DasRAW = false;
    QByteArray SelectionStream;  // the cut-out selection; empty: not cut
    int Transparency = 100;      // percent, 100 opaque
    bool MaskEnabled = false;
    QString MaskFileName;
    int MaskCategory = -1, MaskIdx = -1;
    bool UseManualWB = false;
    int RedPosition = 100, GreenPosition = 100, BluePosition = 100, RAWBright = 100, RAWGamma = 100;
    bool RAWUseAutoWB = true;
    int Angle = 0;
    int CropW = 0, CropH = 0;
    int RenderOperation = 0;
    double ResizeIdx = 1.0;
    double OldW = 0;
    int OriginalW = 0;
    bool ResizeInAct = false;
    double SelKoef = 1.0;
    double DiffRotate = 1.0;
    TImgRectSizes ImgRectSizes;
    int BorderBlurBarPosition = 0;
    // The RAW development chosen for this layer; a copy of its own.
    std::unique_ptr<DlgOpenRAW::TPresetRecord> MontagePresetRAW;

    // The file the layer's picture is read from: the work copy, or with
    // originalLoad and a source that is no RAW file the source itself.
    QString LoadingFile(bool originalLoad) const;
    // Takes over every field but the thumbnails and Index (duplicate,
    // delete): the RAW preset copied into a record of its own.
    void CopyFieldsFrom(const TTagBitmap& other);
};
