/*
 * Turns a catalogue index into one in-place call of a tone or lighting correction on the given
 * bitmap; 0 and unlisted indexes reach default and leave it untouched.
 */
#include "corrections/autofix/Enhance.h"

#include "corrections/autofix/AutoFixes.h"
#include "corrections/lighting/ShadowsHighlights.h"
#include "platform/gr32/TBitmap32.h"

void ApplyEnhancement(TBitmap32& bmp, int variant)
{
    switch (variant) {
    case 1:
        AdjustSaturation(bmp, kEnhanceSaturation);
        break;
    case 2:
        AutoWhiteBalance(bmp);
        break;
    case 3:
        EqualizeHistogram(bmp);
        break;
    case 4:
        CorrectSvet(bmp, 0, 150);
        break;
    case 5:
        CorrectSvet(bmp, 150, 0);
        break;
    default:
        break;
    }
}
