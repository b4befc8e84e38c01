// The document's parts of the main window: the view's commands, opening,
// the history, saving and the file navigator.
#include "shell/mainform/Subsystems.h"

void AttachMainView(TMainForm* form);
void AttachDocumentOpen(TMainForm* form);
void AttachDocumentHistory(TMainForm* form);
void AttachScratchFolders(TMainForm* form);
void AttachDocumentSave(TMainForm* form);
void AttachDocumentNavigator(TMainForm* form);

void QvRegister_document(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("document: view"), 100, AttachMainView);
    r.Attach(QStringLiteral("document: open"), 200, AttachDocumentOpen);
    r.Attach(QStringLiteral("document: history"), 300, AttachDocumentHistory);
    r.AttachAfterFirstPaint(QStringLiteral("document: scratch folders"), 300, AttachScratchFolders);
    r.Attach(QStringLiteral("document: save"), 400, AttachDocumentSave);
    r.Attach(QStringLiteral("document: navigator"), 500, AttachDocumentNavigator);
}
