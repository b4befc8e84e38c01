// Resizing: the image-size dialog and its command.
#include "shell/mainform/Subsystems.h"

void AttachResize(TMainForm* form);

void QvRegister_corrections_resize(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("corrections: resize"), 740, AttachResize);
}
