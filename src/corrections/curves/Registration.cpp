// Curves: its operation (macro id 26) and the Curves command.
#include "automation/MacroOperationTable.h"
#include "corrections/CorrectionOperations.h"
#include "corrections/curves/CurvesOps.h"
#include "corrections/curves/MainFormCurves.h"
#include "shell/mainform/Subsystems.h"

void QvRegister_corrections_curves(TSubsystemRegistry& r)
{
    RegisterCorrectionOperation({TMacroOperationId::Curves, ApplyCurvesOperation});
    r.Attach(QStringLiteral("corrections: curves"), 730, AttachCurves);
}
