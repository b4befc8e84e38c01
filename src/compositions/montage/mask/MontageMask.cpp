/*
 * Lowers a picture's alpha to the brightness of a mask image laid over its whole area. A mask file
 * is loaded first and handed to the stretching function, which makes one 8-bit plane of it,
 * resamples that to the picture's size and merges it into the alpha in parallel bands of rows. The
 * layer masker repeats the same path from a stored record.
 */
#include "compositions/montage/mask/MontageMask.h"

#include <algorithm>
#include <cstring>

#include "compositions/decor/DecorFiles.h"
#include "compositions/montage/cutout/MontageSelection.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/parallel/ParallelFor.h"

void ApplyStretchedMask(TBitmap32& picture, const TBitmap32& mask)
{
    if (picture.Empty() || mask.Empty())
        return;
    // The brightness is linear in the channels, so it is taken at the mask's
    // own (small) size and stretched as one 8-bit plane: no picture-sized
    // colour copy of the mask.
    TSelectionMask level(mask.Width(), mask.Height());
    const int mw = mask.Width();
    qv::ParallelFor(mask.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* __restrict s = mask.ScanLine(y);
            uint8_t* __restrict d = level.Row(y);
            for (int x = 0; x < mw; ++x)
                d[x] = MaskIntensity(s[x]);
        }
    });
    const TSelectionMask stretched = ResampleSelectionMask(level, picture.Width(), picture.Height());
    const int w = picture.Width();
    TColor32* bits = picture.Bits();  // made unique before the threads start
    qv::ParallelFor(picture.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* __restrict p = bits + size_t(y) * size_t(w);
            const uint8_t* __restrict m = stretched.Row(y);
            for (int x = 0; x < w; ++x) {
                // The colour bits stay untouched and the smaller alpha wins: alpha 200 under mask
                // 90 becomes 90, while alpha 40 under mask 90 stays 40.
                const uint32_t a = p[x] >> 24, v = m[x];
                p[x] = (p[x] & 0x00FFFFFFu) | ((a < v ? a : v) << 24);
            }
        }
    });
}

bool ApplyMaskFile(TBitmap32& picture, const QString& maskFile, QString* error)
{
    TBitmap32 mask;
    // Loading into a local bitmap first means that a failed load leaves both the picture and its
    // draw mode unchanged.
    if (!LoadDecorPicture(maskFile, mask, error))
        return false;
    ApplyStretchedMask(picture, mask);
    picture.SetDrawMode(TDrawMode::dmBlend);
    return true;
}

bool TMontageMasker::Apply(const TTagBitmap& record, TBitmap32& picture)
{
    return record.MaskEnabled && ApplyMaskFile(picture, record.MaskFileName, nullptr);
}
