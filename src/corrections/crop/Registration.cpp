// Cropping: page 4 of the edit panel with its frame and proportions.
#include "shell/mainform/Subsystems.h"

void AttachCropTool(TMainForm* form);

void QvRegister_corrections_crop(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("corrections: crop"), 730, AttachCropTool);
}
