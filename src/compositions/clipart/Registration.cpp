// Clip art: the side panel that decorates the photo with ready-made
// pictures, and the player and writer of its macro operation.
#include "shell/mainform/Subsystems.h"

void AttachClipArt(TMainForm* form);

void QvRegister_compositions_clipart(TSubsystemRegistry& r)
{
    r.AttachAfterFirstPaint(QStringLiteral("compositions: clip art"), 777, AttachClipArt);
}
