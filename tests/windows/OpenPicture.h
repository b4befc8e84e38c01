#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/imagesuite/ImageIO.h"
#include "shell/mainform/TMainForm.h"

namespace qvtest {

// Writes a small gradient photo "p.png" into `dir` and opens it in the main
// window, as the windows that need a picture expect.
inline void OpenGradientPicture(TMainForm& form, const QTemporaryDir& dir, int w = 160, int h = 120)
{
    TIEBitmap bmp(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp.SetPixel(x, y, uint8_t(x), uint8_t(y * 2), 90);
    const QString path = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
    form.OpenNewFile(path);
    ASSERT_TRUE(form.HasPicture());
}

}  // namespace qvtest
