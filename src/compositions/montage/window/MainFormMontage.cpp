// The montage command of the main window: the photo is held while the
// montage window is open; "Применить" commits one step "Фотомонтаж" (no
// macro operation), any other close leaves the photo as it was.
#include <QScopeGuard>
#include <QStatusBar>
#include <QLabel>

#include <memory>

#include "automation/MacroOperationTable.h"
#include "compositions/montage/MontageHistory.h"
#include "compositions/montage/window/TFormMontage.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/widgets/TZoomBar.h"
#include "shell/controls/ZoomSteps.h"
#include "shell/mainform/CommandOrigin.h"
#include "shell/mainform/PictureHold.h"
#include "shell/mainform/TMainForm.h"
#include "document/open/DocumentStatus.h"

namespace {

// The call place of the usage event: only these four are told apart.
QString MontageCallPlace()
{
    switch (CurrentCommandOrigin()) {
    case TCommandOrigin::FunctionCatalogue: return QStringLiteral("Каталог функций");
    case TCommandOrigin::MainToolBar: return QStringLiteral("Тулбар");
    case TCommandOrigin::MainMenu: return QStringLiteral("Главное меню");
    default: return QStringLiteral("Неопределённое место вызова");
    }
}

void RunMontageWindow(TMainForm* form, const QString& caption)
{
    const QString place = MontageCallPlace();
    QString result = QStringLiteral("Неизвестный результат");
    auto dlg = std::make_unique<TFormMontage>(form);
    dlg->setParent(form, dlg->windowFlags());
    const QString statusPath = StatusFileName(form);
    dlg->PhotoPath = statusPath.isEmpty() ? form->CurrentFileName : statusPath;
    dlg->Model().MainPicture = form->ImgView->Bitmap();  // shared, never written
    TBitmap32 out;
    dlg->Result = &out;
    {
        // The photo the montage starts from is no step to undo: undoing it
        // would leave nothing to apply.
        THistoryManager& history = dlg->Model().History();
        history.Lock();
        auto unlock = qScopeGuard([&history] { history.Unlock(); });
        dlg->AddLayer(QStringLiteral("MainImg"), TAddFileLocation::aflMain);
    }
    dlg->ZoomBar->FitenButton();
    dlg->SetCurrentLayer(0);
    const auto& hook = MontageDialogShowHook();
    const int answer = hook ? hook(*dlg) : ExecDialog(*dlg);
    if (answer == QDialog::Accepted && !out.Empty()) {
        result = QStringLiteral("OK");
        CommitWindowResult(form, std::move(out), caption, TMacroOperationId::None);
    } else {
        result = QStringLiteral("Cancel");
    }
    const QString saved = dlg->SavedWas ? QStringLiteral("Сохранён") : QStringLiteral("НеСохранён");
    try {
        TrackingAPI().SendEvent(caption, place, result, saved);
    } catch (...) {
    }
}

}  // namespace

void PhotomontageBtnClick(TMainForm* form)
{
    const QString caption = QStringLiteral("Фотомонтаж");
    // The window's zoom bar moves the zoom value the dialogs share; it is put
    // back however the window ends.
    RunHoldingPicture(form, caption, [&] { RunMontageWindow(form, caption); }, {false, true});
}

void AttachMontage(TMainForm* form)
{
    form->BindCommand(QStringLiteral("PhotomontageMI"), [form] {
        form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { PhotomontageBtnClick(form); });
    });
    form->BindCommand(QStringLiteral("PhotomontageBtn"), [form] {
        form->RunWithOrigin(TCommandOrigin::MainToolBar, [form] { PhotomontageBtnClick(form); });
    });
}
