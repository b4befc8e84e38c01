// Straightening from the main window: the menu command, the dialog's run
// and its place in the form table.
#include "corrections/TEditPanel.h"
#include "corrections/TForm4.h"
#include "corrections/THoras.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/gr32/TImgView32.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TMainForm.h"

#include <QLabel>
#include <QScopeGuard>

// Sends the usage event and runs the dialog on a fresh copy of the picture.
// True when it closed with OK; the measured angle is then the main window's.
bool RunHorizonDialog(TMainForm* f)
{
    try {
        TrackingAPI().SendEvent(QStringLiteral("Выравнивание горизонта"), f->CommandOrigin(), QString());
    } catch (...) {
    }
    THoras* dialog = HorasForm(f);
    dialog->FormActivate(f->ImgView->Bitmap());
    auto close = qScopeGuard([dialog] { dialog->FormClose(); });
    if (ShowHorizonModal(*dialog) != QDialog::Accepted)
        return false;
    TEditPanel::Of(f)->State.ugl = dialog->Ugl->text();
    return true;
}

void AttachHorizon(TMainForm* f)
{
    RegisterFormFactory("THoras", [](QWidget* mainWindow) -> QWidget* { return new THoras(mainWindow); });
    RegisterFormFactory("TForm4", [](QWidget* mainWindow) -> QWidget* { return new TForm4(mainWindow); });
    BindPanelCommands(TEditPanel::Of(f), {{"N220", &TEditPanel::N220Click}});
}
