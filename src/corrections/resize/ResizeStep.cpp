// The recorded resize step: the dialog's fields filled from the step on the
// current picture (with the proportion kept the side that moved further
// follows the other), then the picture is resampled.
#include "corrections/CorrectionOperations.h"
#include "corrections/resize/ResizeOps.h"
#include "platform/gr32/TBitmap32.h"

bool PlayResizeStep(TBitmap32& picture, const TOperationValues& v, bool, QString*)
{
    if (picture.Empty())
        return true;
    TResizeStep s;
    s.presetIndex = v.Int("SizePresets");
    s.filter = v.Int("Resample");
    s.unit = v.Int("EdKind");
    s.dpi = v.Int("SmDP");
    s.smH = v.Real("SmH");
    s.smW = v.Real("SmW");
    // A pixel size the line does not hold is the picture's own; one out of
    // range never gets here (the replay refuses the step).
    s.pxH = v.Has("PxH") ? v.Int("PxH") : picture.Height();
    s.pxW = v.Has("PxW") ? v.Int("PxW") : picture.Width();
    s.saveProp = v.Bool("SaveProp");
    // The pixel result does not depend on the file's resolution.
    const QSize size = ReplayResizeSize(s, picture.Width(), picture.Height(), 72);
    ResizePicture(picture, size.width(), size.height(), s.filter);
    return true;
}
