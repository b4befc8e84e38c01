#pragma once

#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/TIEBitmap.h"
#include "shell/mainform/TMainForm.h"

// The main window's hidden decoding view: files are read into it before the
// picture goes to the main view, and the file's parameters (EXIF, resolution,
// JPEG quality) stay with it for the save road. The open road decodes into
// Picture (32-bit, the memory the view then takes over); IEBitmap serves the
// save road.
struct TMainForm::THiddenView {
    TBitmap32 Picture;
    TIEBitmap IEBitmap;
    TImageIOParams Params;
};
