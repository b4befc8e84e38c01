// The 3D composition and 3D reflection panels, with the players and writers
// of their macro operations.
#include "shell/mainform/Subsystems.h"

void AttachCompos3d(TMainForm* form);

void QvRegister_compositions_compos3d(TSubsystemRegistry& r)
{
    r.AddMenuItem({QStringLiteral("N3D1"), QStringLiteral("N24"), QStringLiteral("3D-композиция"),
                   QStringLiteral("N217"), QString()});
    r.AttachAfterFirstPaint(QStringLiteral("compositions: 3D composition and reflection"), 775, AttachCompos3d);
}
