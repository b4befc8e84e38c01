/*
 * Runs the save-for-web window on the main form's flattened picture: WebSaverMIClick creates the
 * dialog, gives it the picture and a suggested file name, and shows it modally inside
 * RunHoldingPicture.
 */
#include "output/web/MainFormWebSaver.h"

#include <QFileInfo>

#include <memory>

#include "online/tracking/TTrackingAPI.h"
#include "output/web/TFormWebSaver.h"
#include "platform/dialogs/ExecDialog.h"
#include "shell/mainform/CommandOrigin.h"
#include "shell/mainform/PictureHold.h"
#include "shell/mainform/TMainForm.h"

namespace {

QString WebSaverCallPlace()
{
    switch (CurrentCommandOrigin()) {
    case TCommandOrigin::FunctionCatalogue: return QStringLiteral("Каталог функций");
    case TCommandOrigin::MainMenu: return QStringLiteral("Главное меню");
    default: return QStringLiteral("Неопределённое место вызова");
    }
}

}  // namespace

std::function<int(TFormWebSaver&)>& WebSaverShowHook()
{
    // While this is empty, WebSaverMIClick uses the ordinary ExecDialog run; being static, an
    // assigned hook stays until it is replaced.
    static std::function<int(TFormWebSaver&)> hook;
    return hook;
}

void WebSaverMIClick(TMainForm* form)
{
    // The window's zoom bar moves the zoom value the dialogs share; it is put
    // back however the window ends.
    RunHoldingPicture(
        form, QStringLiteral("Сохранить для Интернет"),
        [form] {
            auto dlg = std::make_unique<TFormWebSaver>(form);
            SendUsageEvent(QStringLiteral("Сохранение фото для Web"), WebSaverCallPlace());
            form->FlattenSave();
            dlg->SetPicture(form->FlattenBitmap);  // shared, never written
            if (!form->CurrentFileName.isEmpty()) {
                const QFileInfo info(form->CurrentFileName);
                // Only the last extension is replaced, so photo.edited.png is offered as
                // photo.edited.jpg in the same folder. A picture without a file name leaves
                // SaveFileName untouched.
                dlg->SaveFileName = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                                    QStringLiteral(".jpg");
            }
            dlg->LoadFormFromRegistry();
            const auto& hook = WebSaverShowHook();
            hook ? hook(*dlg) : ExecDialog(*dlg);
        },
        {false, true});
}
