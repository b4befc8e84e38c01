/*
 * Paints the chosen background straight into the main view's bitmap and then repaints the view; a
 * catalogue choice goes whole to the album, which paints from its own controls and not from the
 * choice's Catalogue fields.
 */
#include "compositions/backgrounds/MainFormBackgrounds.h"

#include <QLabel>

#include "compositions/backgrounds/BackgroundOps.h"
#include "compositions/backgrounds/TAlbum.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "shell/mainform/TMainForm.h"

bool SetBitBack(TMainForm* form, const TBackgroundChoice& choice)
{
    if (!form || !form->ImgView || form->ImgView->Bitmap().Empty())
        return false;
    if (choice.Kind == TBackgroundKind::Catalogue)
        return Album(form)->Button1Click();
    TBitmap32& page = form->ImgView->Bitmap();
    QString error;
    if (!SetBitBack(page, choice, &error)) {
        ShowMessage(error);
        return false;
    }
    // None succeeds without touching the bitmap, so there is nothing to repaint.
    if (choice.Kind == TBackgroundKind::None)
        return true;
    form->ImgView->Changed();
    if (choice.Kind == TBackgroundKind::File) {
        if (QLabel* panel = form->StatusPanels[1])
            panel->setText(QString::number(page.Width()) + QLatin1Char('x') + QString::number(page.Height()));
        form->N10Click();
    }
    return true;
}
