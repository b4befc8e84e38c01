#pragma once

// The rules every dragged frame of the main view and of the watermark and
// text-style dialogs obeys: whether it keeps its proportion, stays inside
// the picture and keeps its size while it is moved. Pure functions; the
// handler that applies them to the live frames is in LayerResizing.

#include "platform/gr32/TLayers.h"

struct TResizeModes {
    bool Proportional = false;  // resizes keep the old height : width
    bool FreeCrop = false;      // only the dragged edges are clamped
    bool Clamped = true;        // the frame stays inside the picture
};

// What decides the modes at the moment of a drag.
struct TResizeContext {
    bool TextStyleDialog = false;        // the text-style dialog edits its frame
    bool TextStyleProportional = false;  // its "proportional resize" box is ticked
    bool CropButtonDown = false;         // the crop tool is pressed
    enum class CropPreset { None, Proportional, Free } Preset = CropPreset::None;
    bool TextPlacing = false;            // the text function holds the picture
    bool CardMaking = false;             // the card function holds the picture
    bool WatermarkRubberband = false;    // the watermark dialog has a frame
};

TResizeModes ResolveResizeModes(const TResizeContext& context);

struct TResizeResult {
    TLayerRect Rect;
    // A move that kept the frame's size (the proportional or free-crop modes).
    bool SizeKeepingMove = false;
    // The rubber band's record of the drag kind: 0 a move, 1 a resize.
    int Tag = 0;
};

// The rectangle a drag leaves. W x H bounds the clamping of moves and
// proportional resizes; freeCropW x freeCropH (the main picture) bounds the
// free-crop clamping.
TResizeResult ResizeRect(const TLayerRect& oldRect, const TLayerRect& proposed, TDragState dragState,
                         const TResizeModes& modes, double W, double H, double freeCropW, double freeCropH);
inline TResizeResult ResizeRect(const TLayerRect& oldRect, const TLayerRect& proposed, TDragState dragState,
                                const TResizeModes& modes, double W, double H)
{
    return ResizeRect(oldRect, proposed, dragState, modes, W, H, W, H);
}

// Inside the picture, touching its borders allowed.
bool IsValidNewLocation(const TLayerRect& r, double W, double H);
// Strictly inside the picture.
bool IsValidNewLocationNotEquil(const TLayerRect& r, double W, double H);
