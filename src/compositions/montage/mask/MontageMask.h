#pragma once

// A mask picture laid over a montage layer: the picture's transparency
// follows the brightness of the mask stretched over its whole area (white
// keeps it, black makes it transparent). Alpha is only ever lowered, so a
// layer already cut out with a soft border keeps its edge.

#include <QString>

#include "compositions/montage/MontageModel.h"

class TBitmap32;

// The mask stretched (proportions not kept) over picture, each pixel's alpha
// lowered to the mask's brightness there ((R x 61 + G x 174 + B x 21) / 256).
// The mask's own transparency is not used.
void ApplyStretchedMask(TBitmap32& picture, const TBitmap32& mask);

// The same from a mask file; false with "Невозможно открыть файл." and the
// path when it cannot be read (the picture is left as it was).
bool ApplyMaskFile(TBitmap32& picture, const QString& maskFile, QString* error = nullptr);

// The stored mask of a layer applied again without the dialog (after a
// cut-out, in the full-size render): the record's mask file over the picture.
class TMontageMasker : public TLayerMasker {
public:
    bool Apply(const TTagBitmap& record, TBitmap32& picture) override;
};
