/*
 * Makes the brush objects and hands the strength slider's position to the five brushes that use
 * it.
 */
#include "retouch/brushes/BrushSet.h"

TBrushSet::TBrushSet()
    : b01(std::make_unique<TPaintBrush>()),
      b02(std::make_unique<TCloneStampBrush>()),
      b03(std::make_unique<TPatternBrush>()),
      b04(std::make_unique<TBlurBrush>()),
      b05(std::make_unique<TSharpenBrush>()),
      b06(std::make_unique<TBurnBrush>()),
      b07(std::make_unique<TContrastBrush>()),
      b08(std::make_unique<TRetouchingBrush>()),
      b09(std::make_unique<TTransformBrush>()),
      b10(std::make_unique<TGradientBrush>()),
      b11(std::make_unique<THueBrush>()),
      b12(std::make_unique<TSaturationBrush>()),
      b13(std::make_unique<TColorizeBrush>())
{
    b03->IsTexture = false;
}

// Position 25 gives contrast -50, 50 gives 0 and 100 gives 100. Past 255 the low byte wraps, so
// 256 sets blur, sharpen and burn to 0.
void PassBrushValue(TBrushSet& set, int position)
{
    const auto low = uint8_t(position & 0xFF);
    set.b04->SetStrength(low);
    set.b05->SetStrength(low);
    set.b06->SetExposure(low);
    set.b07->SetStrength(2 * position - 100);
    set.b12->SetSaturation(position);
}
