#pragma once

class TBitmap32;

// The enhancement catalogue's variants: 0 the photo itself, 1 saturation
// +55, 2 white balance, 3 histogram equalisation, 4 shadows lifted
// (lighting correction 0/150), 5 highlights lowered (150/0). The same
// change makes the thumbnail and the applied result. Other indexes change
// nothing.
constexpr int kEnhanceVariants = 6;
constexpr int kEnhanceSaturation = 55;
void ApplyEnhancement(TBitmap32& bmp, int variant);
