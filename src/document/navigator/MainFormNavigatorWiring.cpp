// Connects the folder navigator to the main window's open road.
#include <QPushButton>
#include <QToolButton>

#include "document/navigator/MainFormNavigatorHost.h"
#include "document/navigator/OtherMainFormNavigator.h"
#include "shell/mainform/TMainForm.h"
#include "document/open/DocumentStatus.h"

void AttachDocumentNavigator(TMainForm* form)
{
    TMainFormNavigatorHost* navigator = AttachFolderNavigator(form);
    navigator->OpenNewFileHandler = [form](const QString& fileName) { form->OpenNewFile(fileName); };
    navigator->SetButtons(form->PanelNexPhoto, form->OpenPrevPhotoBtn, form->OpenNextPhotoBtn,
                          form->DelCurrentPhotoBtn);
    // Every new document tells the navigator which file (if any) is shown.
    form->AddHook(TMainFormStage::NewDocument, [form] {
        if (TMainFormNavigatorHost* nav = FolderNavigatorOf(form)) {
            const QString name = form->CurrentFileName;
            nav->Side().SetNewFileData(name, name.isEmpty() ? QString() : TOtherMainFormNavigator::GetCurrentFolder(name));
            nav->Side().SetInterfaceOfNeighborFiles(StatusFileName(form), false);
        }
    });
}
