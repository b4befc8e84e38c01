#pragma once

#include <memory>

#include "retouch/brushes/GTBrush.h"

// The thirteen brushes of the main window, made anew for every picture.
// b08 to b11 are never made current.
struct TBrushSet {
    TBrushSet();
    std::unique_ptr<TPaintBrush> b01;
    std::unique_ptr<TCloneStampBrush> b02;
    std::unique_ptr<TPatternBrush> b03;  // the undo brush: a clipped copy of the as-opened picture
    std::unique_ptr<TBlurBrush> b04;
    std::unique_ptr<TSharpenBrush> b05;
    std::unique_ptr<TBurnBrush> b06;
    std::unique_ptr<TContrastBrush> b07;
    std::unique_ptr<TRetouchingBrush> b08;
    std::unique_ptr<TTransformBrush> b09;
    std::unique_ptr<TGradientBrush> b10;
    std::unique_ptr<THueBrush> b11;
    std::unique_ptr<TSaturationBrush> b12;
    std::unique_ptr<TColorizeBrush> b13;
};

// Passes the strength slider's position to the brushes: blur and sharpen
// strength and burn exposure take its low byte, contrast 2 * position - 100,
// saturation the position.
void PassBrushValue(TBrushSet& set, int position);
