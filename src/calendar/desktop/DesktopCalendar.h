#pragma once

// The desktop calendar: the picture fitted into a black screen-sized bitmap,
// written into the per-user folder and set as the desktop background.

#include <QSize>
#include <QString>

#include "platform/imagesuite/BitmapConversions.h"

class TBitmap32;
class TWallpaperSetter;

// The file the desktop picture is written to, in the per-user data folder.
inline const char* const kDesktopCalendarFileName = "DesktopCalendar.bmp";

// Where the picture lies on the screen: fitted proportionally, centred both
// ways, in whole pixels. Empty for an empty picture or screen.
TRect DesktopPictureRect(int pictureWidth, int pictureHeight, int screenWidth, int screenHeight);

// The opaque black screen-sized bitmap with the picture stretched (linear
// filter, widened when it shrinks so the picture does not alias) into
// DesktopPictureRect.
TBitmap32 MakeDesktopPicture(const TBitmap32& picture, int screenWidth, int screenHeight);

// Makes the desktop picture, writes it to `file` (the old file stays when
// the write fails) and, only when that succeeded, gives it to the setter.
// False with the reason of whichever step failed; `fileWritten` tells the
// two apart (the file was made and only the setter failed).
bool PlaceOnDesktop(const TBitmap32& picture, QSize screen, const QString& file, TWallpaperSetter& setter,
                    QString* error, bool* fileWritten = nullptr);
