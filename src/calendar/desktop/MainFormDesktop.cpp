/*
 * Puts the current picture on the desktop background and reports the outcome to the user. The
 * command picks the picture and a setter, measures the window's screen and passes all three with a
 * target file to PlaceOnDesktop. That call's result and its written flag choose between three
 * messages: success, file made but not set, and no file.
 */
#include "calendar/desktop/MainFormDesktop.h"

#include <QDir>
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
    // Qt gives the geometry in device-independent units, so it is multiplied by the ratio: 1536 x
    // 864 at 1.25 becomes 1920 x 1080. Rounding keeps a fractional product from losing a pixel.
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
    // The copied shared_ptr keeps the setter alive through the whole command, even if the override
    // is replaced meanwhile.
    std::shared_ptr<TWallpaperSetter> setter = DesktopWallpaperSetterOverride;
    if (!setter)
        setter = NewSystemWallpaperSetter();
    const QString file = UserDataDir + QLatin1Char('/') + QLatin1String(kDesktopCalendarFileName);
    QString error;
    bool written = false;
    if (PlaceOnDesktop(picture, DesktopScreenSize(form), file, *setter, &error, &written))
        MessageBox(form, QStringLiteral("Рисунок рабочего стола успешно установлен."), QString(), MB_OK);
    else if (written)
        // The picture is there; only the desktop did not take it.
        MessageBox(form, DesktopNotSetMessage(file, error), QString(), MB_OK | MB_ICONWARNING);
    else
        MessageBox(form, QStringLiteral("Не удалось создать файл для рабочего стола: ") + error, QString(),
                   MB_OK | MB_ICONERROR);
}

QString DesktopNotSetMessage(const QString& file, const QString& reason)
{
    // Both arguments go into one arg call, so a "%2" inside the file path is not taken for the
    // place of the reason.
    return QStringLiteral("Рисунок для рабочего стола сохранён в файл:\n%1\n\n"
                          "Установить его рисунком рабочего стола не удалось: %2.\n"
                          "Его можно установить вручную в настройках рабочего стола.")
        .arg(QDir::toNativeSeparators(file), reason);
}
