// Levels: its operation (macro id 43) and the Levels command.
#include "automation/MacroOperationTable.h"
#include "corrections/CorrectionOperations.h"
#include "corrections/levels/LevelsOps.h"
#include "corrections/levels/MainFormLevels.h"
#include "shell/mainform/Subsystems.h"

void QvRegister_corrections_levels(TSubsystemRegistry& r)
{
    RegisterCorrectionOperation({TMacroOperationId::Levels, ApplyLevelsOperation});
    r.Attach(QStringLiteral("corrections: levels"), 720, AttachLevels);
}
