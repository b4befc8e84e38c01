// The vignette: its operation (macro id 46) and its dialog's command.
#include "automation/MacroOperationTable.h"
#include "corrections/CorrectionOperations.h"
#include "corrections/vignette/MainFormVignette.h"
#include "corrections/vignette/VignetteOps.h"
#include "shell/mainform/Subsystems.h"

void QvRegister_corrections_vignette(TSubsystemRegistry& r)
{
    // Macro playback goes straight to ApplyVignetteOperation and needs no dialog; the menu command
    // is bound separately.
    RegisterCorrectionOperation({TMacroOperationId::Vignette, ApplyVignetteOperation});
    // "VignetteMI" must stay equal to the name AttachVignette binds, or the menu item has no
    // handler.
    r.AddMenuItem({QStringLiteral("VignetteMI"), QStringLiteral("N4"), QStringLiteral("Виньетирование"),
                   QStringLiteral("LensCorrectionMI"), QString()});
    r.Attach(QStringLiteral("corrections: vignette"), 770, AttachVignette);
}
