#pragma once

#include <QString>
#include <QStringList>

// Running copies of the program tell each other apart by their process id
// (decimal). Each running copy lists itself under the program's registry key
// in "HandleList"; per-copy scratch folders (history backups, previews) are
// named after the id, so a copy that died can be cleaned up by the next one.

// The registry key that lists the running copies.
QString InstanceListKey();

// This copy's id.
int CurrentInstanceId();
// True while some process has this id. Ids of 0 or less are never alive.
bool IsInstanceAlive(long long id);

// Adds this copy to the list (reusing its value when already listed).
void RegisterInstanceHandle();
// Removes this copy's value from the list.
void UnregisterInstanceHandle();
// The first listed id other than this copy's (with onlyDead: the first whose
// process is gone); 0 when there is none or the list cannot be read.
int FindDeadInstanceHandle(bool onlyDead);
// Deletes every listed value holding this id.
void RemoveInstanceHandle(int handle);
// Removes the values of all copies that are no longer running.
void RemoveDeadInstanceHandles();

// Deletes, with everything in it, every folder directly under parentFolder
// whose name is the id of a copy that is no longer running, whether or not
// that copy is still listed in the registry. Every owner of per-copy folders
// calls this for its own parent folder, so no dead copy's folder is left
// behind. Returns the number of folders removed.
int CleanupDeadInstanceFolders(const QString& parentFolder);

// The folders under the per-user data folder that hold one scratch folder
// per running copy: "Temp/BackUpFiles" (history backups) and "Temp/Images"
// (previews).
QStringList InstanceScratchParents(const QString& userDataDir);
// The one cleanup of dead copies: their scratch folders under every parent
// above are removed (recursively; symbolic links are removed, never
// followed), and only then are the dead copies taken off the list. Returns
// the number of folders removed.
int CleanupDeadInstanceScratch(const QString& userDataDir);
