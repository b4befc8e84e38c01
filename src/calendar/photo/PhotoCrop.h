#pragma once

// The arithmetic of the calendar photo crop window: the proportion the crop
// rectangle keeps, the rectangle clamped to the photo and cut out of it.

#include "platform/gr32/TLayers.h"

class TBitmap32;

// "Для выбранного шаблона", "Сохранять пропорции фото", "Свободное кадрирование".
enum class TCropMode { Template = 0, Photo = 1, Free = 2 };

// The ratio (width / height) the rectangle keeps; 0 for the free mode. The
// template mode uses the photo's own ratio when the template gives none.
double CropRatio(TCropMode mode, double templateRatio, int photoW, int photoH);

// A resized rectangle with its height set from its width and the ratio,
// measured below the top; unchanged for ratio 0.
TLayerRect KeepCropRatio(const TLayerRect& r, double ratio);

// The rectangle clamped to a photo of w x h.
TLayerRect ClampCropRect(const TLayerRect& r, int w, int h);

// The photo's part under the clamped rectangle, as a new bitmap of
// Round(width) x Round(height). Empty when nothing of it lies on the photo.
TBitmap32 CropPhotoRect(const TBitmap32& photo, const TLayerRect& r);

// The crop layer's first place: 10 % of the width in from every side.
TLayerRect InitialCropRect(int w, int h);

// The fit of the photo in the crop window's view: the view's width over the
// photo's when the photo is relatively at least as wide as the view, else the
// heights; then divided by 1.1.
double CropViewScale(int photoW, int photoH, int viewW, int viewH);
