#pragma once

// The crop tool's proportions and the geometry of its frame: pure code over
// floating-point rectangles in picture pixels, no widgets.

#include <QString>

#include <memory>
#include <vector>

#include "platform/gr32/TLayers.h"

enum class TCropPresetOrientation { cpoNone, cpoFree, cpoOriginal, cpoSquare, cpoHoriz, cpoVert };

// One proportion of the list.
class TCropPreset {
public:
    TCropPreset(int id, TCropPresetOrientation orientation, int width, int height)
        : ID(id), Orientation(orientation), Width(width), Height(height)
    {
    }
    int ID;
    TCropPresetOrientation Orientation;
    int Width;
    int Height;
};

// The nine proportions of the crop tool; it lives only while the tool is open.
class TCropPresetManager {
public:
    static constexpr int PresetCount = 9;

    void Clear();
    // The nine presets for a W x H picture; the free one (0) becomes active.
    void FillCropPresets(int pictureWidth, int pictureHeight);
    void SetActiveCropPreset(int cropPresetID);
    // nullptr outside the list.
    const TCropPreset* GetCropPreset(int cropPresetID) const;
    const TCropPreset* GetActiveCropPreset() const { return GetCropPreset(ActiveID); }
    // Every preset but the free one keeps a proportion.
    bool GetProportional() const { return ActiveID > 0; }
    int ActiveID = -1;
    int Count() const { return int(CropPresetList.size()); }

    // The thumbnail file (in Resources/Images/CropPresets) and the label of a preset.
    static QString FileName(int cropPresetID);
    static QString Label(int cropPresetID);

private:
    std::vector<std::unique_ptr<TCropPreset>> CropPresetList;
};

// The shortest side a crop frame is given by the presets and the size edits.
constexpr double kMinCropSide = 50;

// The frame the tool opens with: 5 % of the width left and right, 5 % of the
// height above and below (so a very wide picture still gets an upright frame).
TLayerRect InitialCropFrame(int pictureWidth, int pictureHeight);

// The frame for a proportional preset: the longer side of the current frame
// becomes the preset's longer side, centred where the frame was, pulled
// inside the picture keeping at least 50 pixels on a clamped side; no side
// ends shorter than 50. The free preset only clamps the frame to the picture.
TLayerRect GetNewCropLocation(const TLayerRect& frame, double W, double H, const TCropPreset& preset,
                              bool proportional);

// What applying the active preset makes of the frame: the preset rectangle
// pulled back inside the picture horizontally by a move of zero length.
TLayerRect ApplyCropPreset(const TLayerRect& frame, double W, double H, const TCropPreset& preset, bool proportional);

// A typed width (or height): below 50 nothing happens (false); the value is
// limited to the picture, centred on the frame, the other side follows the
// preset's proportion (or stays with the free one), then the preset rules apply.
bool CropFrameForTypedWidth(TLayerRect& frame, int value, double W, double H, const TCropPreset& preset,
                            bool proportional);
bool CropFrameForTypedHeight(TLayerRect& frame, int value, double W, double H, const TCropPreset& preset,
                             bool proportional);

// The frame clamped to the picture (edges swapped back when it came inverted).
TLayerRect ClampCropFrame(const TLayerRect& frame, double W, double H);

// Cuts src to the frame: the frame is clamped to the picture (clamped gets
// it), the result is round(width) x round(height) pixels copied from the
// rounded top-left corner. False (out untouched) when nothing is left.
bool CropPicture(const TBitmap32& src, const TLayerRect& frame, TBitmap32& out, TLayerRect* clamped = nullptr);

// A recorded frame moved to a picture of another size: each edge scaled by
// the ratio of the current to the recorded size. False when a recorded size
// is not a positive number (the step then cannot be scaled).
bool ScaleRecordedCropFrame(const TLayerRect& recorded, double recordedW, double recordedH, double W, double H,
                            TLayerRect& out);

// The dimming of the crop tool: blends colour over the parts of the picture
// rectangle outside the frame (both in buffer pixels), clipped to the buffer.
void DimOutsideFrame(TBitmap32& buffer, const TLayerRect& picture, const TLayerRect& frame, TColor32 colour);
