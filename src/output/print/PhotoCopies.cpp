/*
 * Produces small blendable bitmaps for screen drawing; LoadPrintCopy decodes a file and leaves the
 * final size limit to MakePrintCopy.
 */
#include "output/print/PhotoCopies.h"

#include <algorithm>
#include <cmath>

#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/BitmapConversions.h"

void MakePrintCopy(const TBitmap32& picture, TBitmap32& copy)
{
    const int w = picture.Width(), h = picture.Height();
    if (w <= kPrintCopySide && h <= kPrintCopySide) {
        copy = picture;
        copy.SetDrawMode(TDrawMode::dmBlend);
        return;
    }
    // The tighter side decides: 4000 x 3000 has k 0.2 and becomes 800 x 600. The minimum of 1
    // keeps a very thin picture from losing a side.
    const double k = std::min(double(kPrintCopySide) / w, double(kPrintCopySide) / h);
    const int nw = std::max(1, int(std::nearbyint(w * k))), nh = std::max(1, int(std::nearbyint(h * k)));
    ResizeBitmap32(picture, copy, nw, nh, TDraftResampler());
    copy.SetDrawMode(TDrawMode::dmBlend);
}

bool LoadPrintCopy(const QString& fileName, TBitmap32& copy, QString* error)
{
    TBitmap32 decoded;
    QString text;
    // Decoding goes into a local bitmap, so copy is left as it was on failure.
    LoadPictureToBitmap32(&decoded, fileName, kPrintCopySide, kPrintCopySide, false, false, text);
    if (!text.isEmpty() || decoded.Empty()) {
        if (error)
            *error = text.isEmpty() ? QStringLiteral("empty picture") : text;
        return false;
    }
    MakePrintCopy(decoded, copy);
    return true;
}
