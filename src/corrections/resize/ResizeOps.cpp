/*
 * Resamples a picture in place, moves layer rectangles to match, and finds the pixel size a
 * recorded step gives by running the dialog's model without its widgets. ReplayResizeSize fills a
 * temporary model through FillRasmForReplay and reads the size back, and that size is what
 * ResizePicture then takes.
 */
#include "corrections/resize/ResizeOps.h"

#include <cmath>
#include <memory>

#include "corrections/resize/RasmModel.h"
#include "platform/gr32/Resamplers.h"

void ResizePicture(TBitmap32& picture, int width, int height, int filter)
{
    if (picture.Empty() || width <= 0 || height <= 0)
        return;
    if (width == picture.Width() && height == picture.Height())
        return;
    // Every filter's weights for a pixel add up to one: what was opaque stays
    // opaque, and the commit need not read the result to find out.
    const bool opaque = KnownOpaque(picture);
    switch (filter) {
    case rfNone: ResizeBitmap32(picture, picture, width, height, TNearestResampler()); break;
    case rfCubic:
        ResizeBitmap32(picture, picture, width, height, TKernelResampler(std::make_shared<TCubicKernel>()));
        break;
    case rfSpline:
        ResizeBitmap32(picture, picture, width, height, TKernelResampler(std::make_shared<TSplineKernel>()));
        break;
    default: ResizeBitmap32(picture, picture, width, height, TDraftResampler()); break;
    }
    KeepKnownOpaqueness(opaque, picture);
}

TLayerRect ScaleLayerLocation(const TLayerRect& r, double rx, double ry)
{
    // Written as a negation so that a NaN ratio is turned away along with zero and negative ones.
    if (!(rx > 0) || !(ry > 0))
        return r;
    // Halving a picture gives rx = 2, so an edge at 101 becomes 50.5 and nearbyint takes it to 50:
    // ties go to the even number in the default rounding mode.
    return {std::nearbyint(r.Left / rx), std::nearbyint(r.Top / ry), std::nearbyint(r.Right / rx),
            std::nearbyint(r.Bottom / ry)};
}

void FillRasmForReplay(TRasmModel& m, const TResizeStep& s, int W, int H, double fileDpi)
{
    m.Prepare(W, H, fileDpi);
    m.FillQuietly(s.presetIndex, s.unit, s.dpi, s.smH, s.smW, s.pxH, s.pxW, s.saveProp);
    if (s.saveProp)
        m.ProportionalBack();
    else
        m.Recalc(TRasmModel::TField::PxW);
}

QSize ReplayResizeSize(const TResizeStep& s, int W, int H, double fileDpi)
{
    TRasmModel m;
    FillRasmForReplay(m, s, W, H, fileDpi);
    return {m.PxW(), m.PxH()};
}
