// The decoration panels: photo frame, mask, borders, drop shadow and 3D
// contour, with the players and writers of their macro operations.
#include "shell/mainform/Subsystems.h"

void AttachDecor(TMainForm* form);

void QvRegister_compositions_decor(TSubsystemRegistry& r)
{
    r.AttachAfterFirstPaint(QStringLiteral("compositions: decoration"), 770, AttachDecor);
}
