// Recent files, favourite folders and the small list windows.
#include "shell/mainform/Subsystems.h"

void AttachRecentFiles(TMainForm* form);

void QvRegister_document_recent(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("document: recent files"), 510, AttachRecentFiles);
}
