#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gr32/TBitmap32.h"

// Whether the channels are counted through the AVX2 path, in pairs of
// nearby pixels (on where the processor has it). Tests switch it off
// to check the plain path.
bool HistogramUsesAvx2();
void SetHistogramAvx2(bool on);

enum class TGimpHistogramScale { GIMP_HISTOGRAM_SCALE_LINEAR, GIMP_HISTOGRAM_SCALE_LOGARITHMIC };

// Per-channel counts of a picture's levels (0 value, 1 red, 2 green, 3 blue)
// and their drawing as columns on a 256 x 256 map.
//
// A dialog shows one channel at a time, so a channel is counted when it is
// first read: the histogram keeps a shared, read-only copy of the picture
// (no pixels are copied) until ReleasePicture. Reading is not thread-safe:
// use one histogram from one thread.
class TGimpHistogram32 {
public:
    TGimpHistogram32();

    // Takes the picture and counts a_shown_channel at once; the other
    // channels are counted when first read. The value of a pixel is its
    // weighted luminance (306 R + 601 G + 117 B + 512) >> 10, not its
    // brightest component.
    void gimp_histogram_calculate(const TBitmap32& region, int a_shown_channel = 0);
    // Lets go of the picture, so a later write to it needs no copy. Channels
    // counted so far keep their counts; the others read as 0.
    void ReleasePicture();
    bool HoldsPicture() const { return !f_picture.Empty(); }
    // The count of one level; 0 for an uncalculated channel or a level outside 0..255.
    double gimp_histogram_get_value(int a_channel, int a_bin) const;
    // The sum of the counts from a_start to a_end (both clamped to 0..255);
    // 0 when a_end < a_start or the channel is not calculated. Channel 5 is
    // red + green + blue.
    double gimp_histogram_get_count(int a_channel, int a_start, int a_end) const;
    // The count the columns are scaled to: the largest non-zero count below
    // 5 % of the pixels, else the largest count; 0 for an uncalculated channel.
    double ReferenceMaximum(int a_channel) const;
    // Redraws the map for one channel.
    void gimp_histogram_view_expose(int a_channel);

    int NChannels() const { return f_n_channels; }
    double PixelSum() const { return f_px_sum; }

    TBitmap32& prty_HistogramMap() { return f_HistogramMap; }
    const TBitmap32& prty_HistogramMap() const { return f_HistogramMap; }
    TColor32 prty_LineColor = Color32(191, 191, 191);
    TColor32 prty_BackgroundColor = clWhite32;
    TGimpHistogramScale prty_scale = TGimpHistogramScale::GIMP_HISTOGRAM_SCALE_LINEAR;

private:
    // The counts of a channel 0..3, counted first if they are missing;
    // nullptr for a channel without counts.
    const std::array<double, 256>* Counts(int a_channel) const;

    TBitmap32 f_HistogramMap;
    TBitmap32 f_picture;
    mutable std::vector<std::array<double, 256>> f_values;
    mutable std::array<bool, 4> f_counted{};
    int f_n_channels = 0;
    double f_px_sum = 0;
};
