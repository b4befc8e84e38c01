#pragma once

// The picture layer: a picture file (or a picture handed to it) cropped to
// a rectangle in fractions of the picture, turned, mirrored, adjusted, and
// finished with a mask, an outline, a picture border and a soft shadow.
// Users set the options, assign FileName and call RepaintBitmap(true).

#include <memory>

#include "document/layers/VqLayers.h"

class TImageLayer : public TVqBitmapLayer {
public:
    explicit TImageLayer(TLayerCollection* owner);

    const QString& FileName() const { return m_fileName; }
    // A different name resets the crop to the whole picture; with CalcCrop
    // the next repaint picks a crop of the previous picture's proportions.
    void SetFileName(const QString& name);
    bool CalcCrop = true;
    bool AutoCrop = false;
    const TBitmap32& SourceBitmap() const { return m_source; }
    bool ForPrint = false;
    bool LoadReSource = false;

    bool MaskEnabled = false;
    const QString& MaskFileName() const { return m_maskFileName; }
    void SetMaskFileName(const QString& name);
    bool ShadowEnabled = false;
    bool BorderEnabled = false;
    int BorderSize = 5;
    const QString& BorderFileName() const { return m_borderFileName; }
    void SetBorderFileName(const QString& name);
    bool ContureEnabled = false;
    TColor32 ContureColor = 0xFFFFFFFFu;
    int ContureSize = 2;
    int Brightness = 0, Contrast = 0, Saturation = 0;

    const TLayerRect& CropLocation() const { return m_crop; }
    void SetCropLocation(const TLayerRect& crop);
    bool IsClipart = false;
    int PorNo = 0;
    double ShiftCropByX = 0, ShiftCropByY = 0;

    bool ChangeFileName = false;
    bool ChangeCrop = false;
    double TotalShiftCropByX = 0, TotalShiftCropByY = 0;
    bool LoadPreviewRAW = false;
    bool ShowDlgRAW = true;
    TBitmap32 MaskBitmap;
    TBitmap32 BorderBitmap;
    std::unique_ptr<TBitmap32> ReSourceBitmap;
    std::unique_ptr<TBitmap32> ReSourceLittleBitmap;

    // Why the last reload found no picture (with the file's name); empty
    // after a successful one.
    const QString& LoadError() const { return m_loadError; }

    // Loads (reload) and processes the picture. Without reload the picture
    // loaded last is processed again from the start, never the processed
    // one, so a turn or mirror is never applied twice.
    void RepaintBitmap(bool reload) override;
    void CalcAutoCrop(bool isComposition);
    void CopyFrom(TVqBitmapLayer* layer, bool noRepaint) override;

private:
    void LoadSource();

    QString m_fileName;
    QString m_maskFileName;
    QString m_borderFileName;
    TLayerRect m_crop{0, 0, 1, 1};
    TBitmap32 m_source;
    TBitmap32 m_loaded;  // the picture as read, before turning and cropping
    QString m_loadError;
    int m_frameAngle = 0;  // the angle the frame was last shaped for
};

// The largest size of proportions pw : ph that fits into bw x bh (the whole
// box when a proportion side is not positive).
void LargestFit(double pw, double ph, double bw, double bh, double& w, double& h);
