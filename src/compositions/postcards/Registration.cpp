// Postcards: the card window, the card panel of the main window, and the
// player and writer of the postcard's macro operation.
#include "shell/mainform/Subsystems.h"

void AttachCards(TMainForm* form);

void QvRegister_compositions_postcards(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("compositions: postcards"), 776, AttachCards);
}
