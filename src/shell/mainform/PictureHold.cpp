/*
 * Lets one command at a time work on the main form's photo and turns finished pictures into
 * history. A modal command does it all inside RunHoldingPicture, while a panel takes the photo
 * with HoldPictureForPanel and keeps it until ReleasePanelHold. Both ways mark the hold with the
 * form's block flag and BlockText, which the next command checks before it starts.
 */
#include "shell/mainform/PictureHold.h"

#include <QFrame>
#include <QListWidget>
#include <QVBoxLayout>

#include <QScopeGuard>

#include "document/history/BmpManager.h"
#include "platform/gr32/TImgView32.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/controls/ZoomSteps.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"

bool RunHoldingPicture(TMainForm* form, const QString& caption, const std::function<void()>& run,
                       TPictureHoldOptions options)
{
    if (!form || !form->HasPicture())
        return false;
    // The holder question comes up only while the photo is held; a true answer means this command
    // must stop.
    if (form->GetBlockProcess() && form->BlockAnotherFunction(form->BlockText))
        return false;
    if (options.pressArrow) {
        if (form->OtherMainForm && form->mtArrow)
            form->OtherMainForm->SetDownToolImageIdxBtn(form->mtArrow);
        form->CloseOtherPanels();
    }
    const double zoomBefore = CurrentZoom;
    form->SetBlockProcess(true);
    form->BlockText = caption;
    // Created only after the hold is taken, so the early returns above never release another
    // command's hold. It also runs when run() throws.
    auto release = qScopeGuard([form, zoomBefore, options] {
        if (options.keepSharedZoom)
            CurrentZoom = zoomBefore;
        form->SetBlockProcess(false);
        form->BlockText.clear();
        form->ImgView->Changed();
    });
    run();
    // True means that run() was called, not that the user accepted anything.
    return true;
}

void CommitWindowResult(TMainForm* form, TBitmap32&& result, const QString& caption, TMacroOperationId operation)
{
    // The picture is replaced before SaveTemp, so that the commit works on the result.
    form->ImgView->Bitmap() = std::move(result);
    form->ImgView->Changed();
    form->SaveTemp(caption, operation);
}

bool HoldPictureForPanel(TMainForm* form, QWidget* panel, const QString& caption, bool needsPicture,
                         const std::function<void()>& announce)
{
    if (needsPicture && !form->HasPicture())
        return false;
    if (form->GetBlockProcess() && form->BlockAnotherFunction(form->BlockText))
        return false;
    // Called after both checks, so a refused panel announces nothing.
    if (announce)
        announce();
    if (form->OtherMainForm && form->mtArrow)
        form->OtherMainForm->SetDownToolImageIdxBtn(form->mtArrow);
    form->CloseOtherPanels();
    panel->show();
    form->ScrollBox1Rangering(panel);
    form->BaseBitmap = form->ImgView->Bitmap();
    form->SetBlockProcess(true);
    form->BlockText = caption;
    return true;
}

// The picture and BaseBitmap are left as they are.
void ReleasePanelHold(TMainForm* form, QWidget* panel)
{
    panel->hide();
    // The photo itself is shown again.
    form->PreviewReduction = 1.0;
    form->SetBlockProcess(false);
    form->BlockText.clear();
}

QFrame* NewSidePanel(TMainForm* form, const char* name, int height)
{
    // The Qt parent owns the panel; the form stands in when there is no side column yet.
    auto* panel = new QFrame(form->ScrollBoxContent ? form->ScrollBoxContent : static_cast<QWidget*>(form));
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFixedHeight(height);
    if (form->ScrollBoxContent)
        if (auto* column = qobject_cast<QVBoxLayout*>(form->ScrollBoxContent->layout()))
            column->addWidget(panel);
    panel->hide();
    return panel;
}

void StartNewDocument(TMainForm* form, TBitmap32&& picture, const QString& firstCaption)
{
    form->mtArrowClick();
    form->CloseOtherPanels();
    form->ImgView->Bitmap() = std::move(picture);
    form->SetVisibleActionPanel(false);
    form->StatusPanels[0]->setText(CAPTION_ND_NEWPROJECT);
    form->CurrentFileName.clear();
    // Copied from the view, because `picture` has been moved from.
    form->OpenedBitmap = form->ImgView->Bitmap();
    if (firstCaption.isEmpty()) {
        form->ResetHistory();
    } else {
        form->BmpManager = std::make_shared<TBmpManager>(UserDataDir);
        form->HList->clear();
        if (form->BmpManager->Add(form->ImgView->Bitmap(), firstCaption)) {
            form->BmpManager->HoldFirstPoint();
            form->HList->addItems(form->BmpManager->GetStrings());
            form->HList->setCurrentRow(0);
        }
        // If Add failed, the list is empty and the stored row is -1.
        form->HList->setProperty("Tag", form->HList->currentRow());
        form->BaseBitmap = form->ImgView->Bitmap();
        form->UpdateUndoRedoCommands();
    }
    form->pnlImage->show();
    ImageModified = true;
    form->ImgView->Changed();
    form->ScaleFitImg();
    // Hooks run once the picture and its history are in place.
    form->RunHooks(TMainFormStage::NewDocument);
    if (form->OtherMainForm)
        form->OtherMainForm->SetPanelNexPhotoSize();
}
