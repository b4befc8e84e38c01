#pragma once

// A camera-like 24 MP JPEG for the benchmarks that open photos: detail at
// every scale (edges, texture, fine grain) and sensor noise, so it decodes
// and compresses like a photo (about 8 to 12 MB at quality 92, 4:2:0), not
// like the smooth synthetic picture, which would flatter a decoder.
#include <QString>

class TBitmap32;

namespace benchsupport {

// Writes the photo to `path` (6000 x 4000 unless asked larger, the same
// every run); false when the file cannot be written.
bool WriteCameraLikeJpeg(const QString& path, int width = 6000, int height = 4000);

// The same scene as decoded from that JPEG (6000 x 4000, made once).
const TBitmap32& CameraLikePhoto();

// The scene with the grain of a high-ISO photo: independent noise in each
// channel of each pixel, so that neighbouring pixels differ by about 7 levels
// a channel on average (6000 x 4000, the same every run, made once).
const TBitmap32& NoisyPhoto();

// The mean difference between horizontally neighbouring pixels, over the
// red, green and blue channels: how grainy a picture is.
double MeanNeighbourDifference(const TBitmap32& picture);

}  // namespace benchsupport
