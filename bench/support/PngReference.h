#pragma once

// libpng called in this process: the reference of the PNG writers (the
// same library the program uses, driven the plainest way).
#include <QByteArray>

#include <cstdint>

namespace benchsupport {

// Encodes 32-bit BGRA pixels as an 8-bit RGB PNG (libpng's default
// compression and filters, its own transforms dropping the fourth byte)
// into memory.
bool PngEncodeBgra(const uint8_t* pixels, int width, int height, QByteArray& out);

}  // namespace benchsupport
