// The recorded crop step: the frame stored with the picture's size at the
// time, scaled to the picture it is replayed on, then cut as OK cuts.
#include <QDebug>

#include "corrections/CorrectionOperations.h"
#include "corrections/crop/CropPresets.h"

bool PlayCropStep(TBitmap32& picture, const TOperationValues& v, bool, QString*)
{
    const TLayerRect recorded{v.Real("FRectCrop.Left"), v.Real("FRectCrop.Top"), v.Real("FRectCrop.Right"),
                              v.Real("FRectCrop.Bottom")};
    TLayerRect frame;
    if (!ScaleRecordedCropFrame(recorded, v.Real("OldImgW"), v.Real("OldImgH"), picture.Width(), picture.Height(),
                                frame)) {
        // Without the size it was recorded on the frame cannot be scaled: the
        // step is passed over rather than dividing by zero.
        qWarning().noquote() << QStringLiteral("Шаг «Кадрирование» пропущен: в записи нет размера изображения");
        return true;
    }
    TBitmap32 cut;
    if (CropPicture(picture, frame, cut))
        picture = std::move(cut);
    return true;
}
