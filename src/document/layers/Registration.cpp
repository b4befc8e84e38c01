// Layers over the picture: selection, the layer pop-up menu and its commands.
#include "shell/mainform/Subsystems.h"

void AttachDocumentLayers(TMainForm* form);

void QvRegister_document_layers(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("document: layers"), 520, AttachDocumentLayers);
}
