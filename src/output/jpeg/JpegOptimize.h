#pragma once

// The size readouts of the JPEG optimization window. The encoder itself
// (quality, smoothing, optimal coding, memory or file) is the image suite's.

#include <QString>

#include "platform/imagesuite/JpegEncoder.h"

// Kilobytes: bytes / 1024 to the nearest integer, halves to the even one.
int KilobytesOf(double bytes);
// The uncompressed 24-bit size of a picture in kilobytes.
int UncompressedKilobytes(int width, int height);
// The size readout: "Размер  <kb>  Kb при качестве  <quality>%".
QString JpegSizeText(int kilobytes, int quality);
