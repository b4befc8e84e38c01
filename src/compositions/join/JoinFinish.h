#pragma once

// The finish of the join window: the photos rebuilt for a result of about
// 5000 pixels on its limited side, placed, softly joined when asked, and
// drawn into one picture. The main window's picture is replaced only by the
// command, and only when the finish succeeded.

#include <QRect>
#include <QString>

#include <vector>

#include "compositions/join/JoinGeometry.h"
#include "platform/gr32/TBitmap32.h"

class TFormJoinImages;

// The size limit of the joined picture, margins included.
constexpr double kJoinResultLimit = 5000;

// One layer to draw, in stacking order (lowest first).
struct TJoinDrawLayer {
    int Index = 0;  // the photo's position in the list
    TLayerRect Rect;
    const TBitmap32* Picture = nullptr;
};

// The integer rectangles the stacked layers are drawn into. Rows share the
// lowest layer's top and bottom, columns its left and right; 2 x 2 without
// the soft join closes the seams between the cells (spacing 0) so that no
// background line shows; with the soft join each layer keeps its own.
std::vector<QRect> JoinDrawRects(TJoinComposition c, const std::vector<TLayerRect>& stacked, bool softJoin,
                                 bool withSpacing);

// The joined picture: bitmapSize filled with background, every layer
// stretched (draft resampling) into its rectangle and blended by its alpha;
// photo 2 of a 2 x 2 soft join is not drawn (the merged bottom row holds it).
TBitmap32 DrawJoinResult(TJoinComposition c, QSize bitmapSize, TColor32 background,
                         const std::vector<TJoinDrawLayer>& stacked, bool softJoin, bool withSpacing);

// The finish step on the window's edge page: result holds the joined
// picture on success; on failure (a photo that cannot be read again, a
// missing soft join mask) *error tells why and result is left alone.
bool RunJoinFinish(TFormJoinImages& form, TBitmap32& result, QString* error);
