#pragma once

// libjpeg-turbo called in this process: the reference of the decoders and
// encoders (the same library the program uses, driven the plainest way).
#include <QByteArray>

#include <cstdint>

namespace benchsupport {

// Decodes a JPEG held in memory into 32-bit BGRA pixels at `out` (room for
// width x height x 4 bytes); scaleDenom 1, 2, 4 or 8 decodes reduced.
// False when the data is not a JPEG or the picture does not fit `capacity`.
bool JpegDecodeBgra(const QByteArray& jpeg, uint8_t* out, size_t capacity, int scaleDenom = 1);

// Encodes 32-bit BGRA pixels as a baseline JPEG at `quality` into memory.
bool JpegEncodeBgra(const uint8_t* pixels, int width, int height, int quality, QByteArray& out);

}  // namespace benchsupport
