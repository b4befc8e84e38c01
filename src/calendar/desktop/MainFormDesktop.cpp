#include "calendar/desktop/MainFormDesktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

#include "calendar/desktop/DesktopCalendar.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "platform/wallpaper/WallpaperSetter.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"

std::shared_ptr<TWallpaperSetter> DesktopWallpaperSetterOverride;

QSize DesktopScreenSize(const QWidget* window)
{
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect g = screen->geometry();
    const double ratio = screen->devicePixelRatio();
    return {int(std::lround(g.width() * ratio)), int(std::lround(g.height() * ratio))};
}

void MISaveToScreenClick(TMainForm* form)
{
    if (!form->HasPicture())
        return;
    if (form->GetBlockProcess() && form->BlockAnotherFunction(form->BlockText))
        return;
    // The picture without an open panel's changes; the picture itself when
    // no base copy was kept.
    const TBitmap32& picture = form->BaseBitmap.Empty() ? form->ImgView->Bitmap() : form->BaseBitmap;
    std::shared_ptr<TWallpaperSetter> setter = DesktopWallpaperSetterOverride;
    if (!setter)
        setter = NewSystemWallpaperSetter();
    const QString file = UserDataDir + QLatin1Char('/') + QLatin1String(kDesktopCalendarFileName);
    QString error;
    if (PlaceOnDesktop(picture, DesktopScreenSize(form), file, *setter, &error))
        MessageBox(form, QStringLiteral("Рисунок рабочего стола успешно установлен."), QString(), MB_OK);
    else
        MessageBox(form, QStringLiteral("Не удалось создать файл для рабочего стола: ") + error, QString(),
                   MB_OK | MB_ICONERROR);
}
