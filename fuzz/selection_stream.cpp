// Feeds bytes to the reader of a montage layer's cut-out selection. A stream
// it accepts writes back to one it reads as the same selection, and cuts a
// small picture without trouble at the first byte's growth factor.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "compositions/montage/cutout/MontageSelection.h"
#include "platform/gr32/TBitmap32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    TMontageSelection selection;
    QString error;
    if (!ReadSelectionStream(stream, selection, &error)) {
        if (error.isEmpty() || !selection.Empty())
            std::abort();
        return 0;
    }
    TMontageSelection again;
    if (!ReadSelectionStream(WriteSelectionStream(selection), again) || again.Points != selection.Points ||
        again.WandMask.Width() != selection.WandMask.Width() || again.WandMask.Height() != selection.WandMask.Height())
        std::abort();
    // Growing a large wand mask is real work, not a finding.
    if (qint64(selection.WandMask.Width()) * selection.WandMask.Height() > 1000000)
        return 0;
    ResizeSelection(selection, 0.25 + data[0] / 64.0);
    TBitmap32 picture(32, 24);
    picture.Clear(clWhite32);
    const TBitmap32 out = CutOutPicture(picture, selection, 1 + data[0] % 11);
    if (out.Empty() || out.Width() > 32 || out.Height() > 24)
        std::abort();
    return 0;
}
