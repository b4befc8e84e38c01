// The Image menu's filters and defect fixes, the unsharp-mask panel and
// colourize.
#include "corrections/filters/ImageOperations.h"
#include "shell/mainform/Subsystems.h"

void AttachImageFilters(TMainForm* form);

void QvRegister_corrections_filters(TSubsystemRegistry& r)
{
    RegisterImageCorrectionOperations();
    r.Attach(QStringLiteral("corrections: filters"), 750, AttachImageFilters);
}
