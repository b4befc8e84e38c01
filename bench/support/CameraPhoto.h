#pragma once

// A camera-like 24 MP JPEG for the benchmarks that open photos: detail at
// every scale (edges, texture, fine grain) and sensor noise, so it decodes
// and compresses like a photo (about 8 to 12 MB at quality 92, 4:2:0), not
// like the smooth synthetic picture, which would flatter a decoder.
#include <QString>

namespace benchsupport {

// Writes the photo to `path` (6000 x 4000, the same every run); false when
// the file cannot be written.
bool WriteCameraLikeJpeg(const QString& path);

}  // namespace benchsupport
