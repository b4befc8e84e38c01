#include "document/newproject/MainFormNewProject.h"

#include <QPointer>

#include "document/newproject/TTemplates.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TBitmap32.h"
#include "shell/Globals.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/PictureHold.h"
#include "shell/mainform/TMainForm.h"

TTemplates* TemplatesForm(TMainForm* form)
{
    static QPointer<TTemplates> own;
    return FormOfTheRun<TTemplates>("TTemplates", own, form);
}

void mnFileNewClick(TMainForm* form)
{
    // A panel holding the picture gives it up (or keeps it) before the
    // document is replaced.
    if (form->GetBlockProcess() && form->BlockAnotherFunction(form->BlockText))
        return;
    TTemplates* dialog = TemplatesForm(form);
    if (ExecDialog(*dialog) != QDialog::Accepted)
        return;
    const QSize size = dialog->ResultSize();
    if (!form->SaveChanges())
        return;
    TBitmap32 picture(size.width(), size.height());
    picture.Clear(0xFFFFFFFFu);
    StartNewDocument(form, std::move(picture));
    // A blank page holds nothing to lose: replacing it asks nothing until
    // something is done to it.
    ImageModified = false;
}
