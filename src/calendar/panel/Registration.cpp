// The calendar command: the wizard, the calendar panel with its style
// dialog, the calendar font window, and the Help menu's social-network page.
#include <QComboBox>
#include <QDialog>

#include "calendar/panel/TCalendarPanel.h"
#include "calendar/panel/TTemplas.h"
#include "corrections/filters/PictureCommand.h"
#include "platform/dialogs/ExecDialog.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"

namespace {

void AttachCalendarPanel(TMainForm* f)
{
    RegisterFormFactory("TTemplas", [](QWidget* mainWindow) -> QWidget* { return new TTemplas(mainWindow); });
    auto* p = new TCalendarPanel(f);
    auto bind = [f](const char* item, TCommandOrigin origin, std::function<void()> command) {
        f->BindCommand(QString::fromLatin1(item), [f, origin, command] {
            RunGuarded(f, [f, origin, command] { f->RunWithOrigin(origin, command); });
        });
    };
    bind("N188", TCommandOrigin::MainMenu, [p] { p->N188Click(); });
    bind("ToolButton2", TCommandOrigin::MainToolBar, [p] { p->N188Click(); });
    bind("VkMI", TCommandOrigin::MainMenu, [p] { p->VkMIClick(); });
    // "Настройка шрифтов" shows the calendar font window modally and reads
    // nothing back.
    f->BindCommand(QStringLiteral("N38"), [f] {
        if (auto* fonts = qobject_cast<QDialog*>(ApplicationForm(QStringLiteral("TGenFonta")))) {
            ExecDialog(*fonts);
            return;
        }
        // A start that made no forms: a window of its own for this showing.
        for (const TApplicationFormInfo& info : ApplicationFormTable())
            if (qstrcmp(info.className, "TGenFonta") == 0) {
                TPlaceholderForm fonts(info, f);
                ExecDialog(fonts);
            }
    });
    f->RegisterHolderHandlers(QStringLiteral("CAPTION_SM_CALEND"), [p] { p->Button40Click(); },
                              [p] { p->Button41Click(); });
    f->RegisterSidePanel(p->CalendarPan, [p] { p->Cndmake.stop(); });
    // The year and month of the last calendar, kept in Fotos.lst.
    f->AddHook(TMainFormStage::Startup, [f, p] {
        if (!f->YearBaseText.isEmpty())
            p->YearBase->setCurrentText(f->YearBaseText);
        if (f->MonthBaseIndex >= 0 && f->MonthBaseIndex < 12)
            p->MonthBase->setCurrentIndex(f->MonthBaseIndex);
    });
}

}  // namespace

void QvRegister_calendar_panel(TSubsystemRegistry& r)
{
    r.AddMenuItem({QStringLiteral("SocialMI"), QStringLiteral("N39"), QStringLiteral("Мы в социальных сетях"),
                   QStringLiteral("N41"), QString(), true});
    r.AddMenuItem({QStringLiteral("VkMI"), QStringLiteral("SocialMI"), QStringLiteral("ВКонтакте"), QString(),
                   QString()});
    r.AttachAfterFirstPaint(QStringLiteral("calendar: panel"), 805, AttachCalendarPanel);
}
