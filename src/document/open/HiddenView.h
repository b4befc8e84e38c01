#pragma once

#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/TIEBitmap.h"
#include "shell/mainform/TMainForm.h"

// The main window's hidden decoding view: files are read into it before the
// picture goes to the main view, and the file's parameters (EXIF, resolution,
// JPEG quality) stay with it for the save road.
struct TMainForm::THiddenView {
    TIEBitmap IEBitmap;
    TImageIOParams Params;
};
