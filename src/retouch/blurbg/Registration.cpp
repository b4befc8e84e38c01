// Blur background and tilt-shift: the two dialogs' commands under the
// Effects menu, and the tilt-shift step of macros.
#include "automation/MacroOperationTable.h"
#include "corrections/CorrectionOperations.h"
#include "retouch/blurbg/MainFormBlurBg.h"
#include "shell/mainform/Subsystems.h"

void QvRegister_retouch_blurbg(TSubsystemRegistry& r)
{
    RegisterCorrectionOperation({TMacroOperationId::TiltShift, ApplyTiltShiftOperation});
    r.AddMenuItem({QStringLiteral("BlurBackgroundMI"), QStringLiteral("N21"), QStringLiteral("Размытие фона"),
                   QStringLiteral("ChangeBackgroundMI"), {}});
    r.Attach(QStringLiteral("retouch: blur background and tilt-shift"), 792, AttachBlurBg);
}
