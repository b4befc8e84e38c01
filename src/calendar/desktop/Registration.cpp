// The desktop calendar: the File menu's "Разместить на рабочий стол".
#include <QAction>

#include "calendar/desktop/MainFormDesktop.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"

namespace {

void AttachDesktopCalendar(TMainForm* form)
{
    // With no such item only the caption is skipped; the handler below is still bound. Both calls
    // must use the same command name.
    if (QAction* item = form->Command(QStringLiteral("MISaveToScreen")))
        item->setText(QStringLiteral("Разместить на рабочий стол"));
    // The handler keeps the raw form pointer, so it must not run after the form is gone.
    form->BindCommand(QStringLiteral("MISaveToScreen"), [form] {
        form->RunWithOrigin(TCommandOrigin::MainMenu, [form] { MISaveToScreenClick(form); });
    });
}

}  // namespace

void QvRegister_calendar_desktop(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("calendar: desktop"), 880, AttachDesktopCalendar);
}
