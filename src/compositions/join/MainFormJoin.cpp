#include "compositions/join/MainFormJoin.h"

#include <QListWidget>
#include <QScopeGuard>
#include <QTabWidget>

#include <exception>
#include <memory>
#include <new>

#include "automation/MacroOperationTable.h"
#include "document/history/BmpManager.h"
#include "compositions/join/JoinFinish.h"
#include "compositions/join/TFormJoinImages.h"
#include "document/navigator/MainFormNavigatorHost.h"
#include "online/notices/QovEventsStart.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/Globals.h"
#include "shell/controls/ZoomSteps.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/CommandOrigin.h"
#include "shell/mainform/PictureHold.h"
#include "shell/mainform/TMainForm.h"
#include "document/open/DocumentStatus.h"

namespace {

const QString kJoinCaption = QStringLiteral("Соединение фотографий");

QString JoinCallPlace()
{
    switch (CurrentCommandOrigin()) {
    case TCommandOrigin::Wizard: return QStringLiteral("Создать изделие из фото");
    case TCommandOrigin::StartPanel:
    case TCommandOrigin::StartPanelPreview: return QStringLiteral("СтартоваяПанель");
    case TCommandOrigin::MainMenu: return QStringLiteral("Главное меню");
    default: return QStringLiteral("Неопределённое место вызова");
    }
}

}  // namespace

std::function<int(TFormJoinImages&)>& JoinShowHook()
{
    static std::function<int(TFormJoinImages&)> hook;
    return hook;
}

void JoinImagesMIClick(TMainForm* form)
{
    if (form->GetBlockProcess() && form->BlockAnotherFunction(form->BlockText))
        return;
    form->SetBlockProcess(true);
    form->BlockText = kJoinCaption;
    const double zoomBefore = CurrentZoom;
    auto release = qScopeGuard([form, zoomBefore] {
        form->SetBlockProcess(false);
        form->BlockText.clear();
        CurrentZoom = zoomBefore;
        form->ImgView->Changed();
        form->UpdateComponents();
    });
    try {
        SendUsageEvent(kJoinCaption, JoinCallPlace());
    } catch (...) {
    }

    const bool wasEmpty = !form->HasPicture();
    auto dlg = std::make_unique<TFormJoinImages>(form);
    // The joined picture is made by the finish step; the main picture is
    // replaced only after it succeeded.
    TBitmap32 result;
    dlg->OnFinish = [&result](TFormJoinImages& f) {
        QString error;
        // Runs inside the window's button handler: nothing may leave it.
        try {
            // Every photo is read and scaled at full size: long for large ones.
            TWaitNotice wait;
            if (RunJoinFinish(f, result, &error))
                return true;
        } catch (const std::bad_alloc&) {
            result = TBitmap32();
            error = QStringLiteral("Недостаточно памяти для соединения фотографий");
        } catch (const std::exception& e) {
            result = TBitmap32();
            error = QString::fromLocal8Bit(e.what());
        }
        MessageBox(&f, error, QStringLiteral("Внимание!"), MB_OK | MB_ICONWARNING);
        return false;
    };
    const auto& hook = JoinShowHook();
    const int answer = hook ? hook(*dlg) : ExecDialog(*dlg);
    dlg.reset();
    if (answer != QDialog::Accepted || result.Empty())
        return;

    try {
        StartQovEvents(form);
    } catch (...) {
    }
    // The result is a new picture: no file stands behind it, so a save asks
    // for a name instead of overwriting the first photo's file.
    form->CurrentFileName.clear();
    if (wasEmpty) {
        // A history whose one first point is the joined picture, under the
        // command's caption; undo and redo have nothing to do.
        StartNewDocument(form, std::move(result), kJoinCaption);
    } else {
        form->ImgView->Bitmap() = std::move(result);
        form->ImgView->Changed();
        form->SaveTemp(kJoinCaption, TMacroOperationId::None);
        form->ScaleFitImg();
        form->StatusPanels[0]->setText(CAPTION_ND_NEWPROJECT);
        if (TMainFormNavigatorHost* nav = FolderNavigatorOf(form)) {
            nav->Side().SetNewFileData(QString(), QString());
            nav->Side().SetInterfaceOfNeighborFiles(StatusFileName(form), false);
        }
    }
}
