/*
 * Builds identity lookup tables and maps a picture's red, green and blue through three tables, in
 * place or into a second bitmap that is first brought to the same size.
 */
#include "corrections/levels/GimpLut.h"

#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/ImageProcOps.h"

void TGimpLut::Setup(int channels)
{
    nchannels = channels < 0 ? 0 : channels;
    luts.assign(size_t(nchannels), {});
    for (auto& table : luts)
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = uint8_t(i);
}

void map_through_lut(const TGimpLut& lut, const TBitmap32& source, TBitmap32& dest)
{
    const bool inPlace = &source == &dest;
    if (!inPlace && (dest.Width() != source.Width() || dest.Height() != source.Height()))
        dest.SetSizeUninitialized(source.Width(), source.Height());
    // With nothing to map, a separate dest still receives a plain copy.
    if (lut.nchannels < 3 || lut.luts.size() < 3 || source.Empty()) {
        if (!inPlace)
            dest = source;
        return;
    }
    MapChannels(source, dest, lut.luts[0].data(), lut.luts[1].data(), lut.luts[2].data());
}
