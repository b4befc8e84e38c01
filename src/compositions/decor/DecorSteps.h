#pragma once

#include <QString>

#include "corrections/CorrectionOperations.h"

class TBitmap32;

// One run of each decoration, from the values of its macro step (by the
// parameter names of the operation table). The panels' OK and the macro
// players call these same functions, so a replay makes the pixels OK made.
// Each works on the picture it is given and, on failure, leaves it as it
// was and says why: a tile or mask index beyond the list, an unreadable
// file, a result past the picture limits.

// Frame: "BFrames" (tile index), "FWid", "SaveProp".
bool ApplyFrameStep(TBitmap32& picture, const TOperationValues& v, QString* error);
// Mask: "MaskForm" (category), "MaskBack", "SMaska" (mask index), "MaskColor".
bool ApplyMaskStep(TBitmap32& picture, const TOperationValues& v, QString* error);
// Borders: "Bord_up", "Bord_down", "Bord_left", "Bord_right", "Cont",
// "BordColor", "BContColor".
bool ApplyBordersStep(TBitmap32& picture, const TOperationValues& v, QString* error);
// 3D contour: "RCNT", "PDM", "Glub"; the depth is scaled to baseWidth (the
// width of the picture the contour is measured against).
bool ApplyContourStep(TBitmap32& picture, const TOperationValues& v, int baseWidth, QString* error);

TOperationValues FrameValues(int tile, int width, bool saveProportions);
TOperationValues MaskValues(int category, int background, int mask, int color);
TOperationValues BordersValues(int up, int down, int left, int right, int contour, int color, int contourColor);
TOperationValues ContourValues(bool inner, int width, int depth);
