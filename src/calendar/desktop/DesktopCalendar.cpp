#include "calendar/desktop/DesktopCalendar.h"

#include "platform/gr32/ResampleKernels.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"
#include "platform/wallpaper/WallpaperSetter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

TRect DesktopPictureRect(int pictureWidth, int pictureHeight, int screenWidth, int screenHeight)
{
    if (pictureWidth < 1 || pictureHeight < 1 || screenWidth < 1 || screenHeight < 1)
        return {};
    const TFloatRect box{0, 0, float(screenWidth), float(screenHeight)};
    TRect r = FloatRectToRect(FitAspectInRect(box, pictureHeight, pictureWidth, 2, 2));
    // A picture many times wider than high still keeps one row on screen.
    r.Left = std::clamp(r.Left, 0, screenWidth - 1);
    r.Top = std::clamp(r.Top, 0, screenHeight - 1);
    r.Right = std::clamp(r.Right, r.Left + 1, screenWidth);
    r.Bottom = std::clamp(r.Bottom, r.Top + 1, screenHeight);
    return r;
}

TBitmap32 MakeDesktopPicture(const TBitmap32& picture, int screenWidth, int screenHeight)
{
    TBitmap32 desktop(screenWidth, screenHeight);
    desktop.Clear(0xFF000000u);
    const TRect r = DesktopPictureRect(picture.Width(), picture.Height(), screenWidth, screenHeight);
    if (r.Width() < 1 || r.Height() < 1)
        return desktop;
    TBitmap32 fitted;
    ResizeBitmap32(picture, fitted, r.Width(), r.Height(),
                   TKernelResampler(std::make_shared<TTriangleKernel>()));
    TColor32* out = desktop.Bits();  // made unique before the threads start
    const int w = r.Width();
    qv::ParallelFor(r.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* s = fitted.ScanLine(y);
            TColor32* d = out + size_t(r.Top + y) * size_t(screenWidth) + size_t(r.Left);
            // The desktop shows no transparency: every pixel opaque.
            for (int x = 0; x < w; ++x)
                d[x] = s[x] | 0xFF000000u;
        }
    });
    return desktop;
}

bool PlaceOnDesktop(const TBitmap32& picture, QSize screen, const QString& file, TWallpaperSetter& setter,
                    QString* error)
{
    QString reason;
    if (picture.Empty() || screen.width() < 1 || screen.height() < 1) {
        reason = QStringLiteral("нет изображения или размера экрана");
    } else {
        try {
            const TBitmap32 desktop = MakeDesktopPicture(picture, screen.width(), screen.height());
            TImageIOParams params;
            if (SaveImageFile(file, Bitmap32ToNewIEBitmap(desktop), params, &reason) &&
                setter.SetWallpaper(file, &reason))
                return true;
        } catch (const std::bad_alloc&) {
            reason = QStringLiteral("недостаточно памяти");
        }
    }
    if (error)
        *error = reason;
    return false;
}
