/*
 * Tracks the running copies of the program by process id and clears away what ended copies left
 * behind. Each copy stores its id as a registry value, and the name of that value is kept in a
 * process-wide static so that unregistering deletes the right entry. Cleanup has two independent
 * halves: scratch folders are judged by the process id in their name, registry entries by the id
 * they store. Registry exceptions are swallowed here, so callers see only an early return or 0.
 */
#include "document/history/InstanceList.h"

#include "shell/settings/ProgramRegistry.h"

#include "platform/win/TRegistry.h"

#include <QDir>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <exception>
#include <signal.h>
#include <unistd.h>

namespace {

// The value name under which this copy is listed; "-1" while none is known.
QString& OwnValueName()
{
    static QString name = QStringLiteral("-1");
    return name;
}

// Turns a throwing read into false, so one unreadable value is skipped instead of ending the
// caller's loop; *id then keeps its old value.
bool ReadId(const TRegistry& reg, const QString& name, int* id)
{
    try {
        *id = reg.ReadInteger(name);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

QString InstanceListKey() { return ProgramRegistryKey + QStringLiteral("\\HandleList"); }

int CurrentInstanceId() { return int(getpid()); }

bool IsInstanceAlive(long long id)
{
    // kill() treats 0 and negative ids as process groups, and a larger id would be narrowed to
    // some other pid: 9999999999 is above INT_MAX and counts as not running.
    if (id <= 0 || id > INT_MAX)
        return false;
    // Signal 0 delivers nothing and only tests that the process exists. A pid reused by an
    // unrelated program therefore also counts as alive.
    if (kill(pid_t(id), 0) == 0)
        return true;
    return errno == EPERM;  // exists, owned by someone else
}

void RegisterInstanceHandle()
{
    try {
        TRegistry reg;
        if (!reg.OpenKey(InstanceListKey(), true))
            return;
        const int own = CurrentInstanceId();
        QString name;
        // An entry already holding this pid is reused, so registering twice adds no second one.
        for (const QString& value : reg.GetValueNames()) {
            int id = -1;
            if (ReadId(reg, value, &id) && id >= 0 && id == own) {
                name = value;
                break;
            }
        }
        // Takes the lowest free number: with Handle0 and Handle2 present, the new entry is
        // Handle1.
        for (int n = 0; name.isEmpty(); ++n) {
            const QString candidate = QStringLiteral("Handle") + QString::number(n);
            if (!reg.ValueExists(candidate))
                name = candidate;
        }
        reg.WriteInteger(name, own);
        OwnValueName() = name;
    } catch (const std::exception&) {
        // The list only helps clean up after crashes; a failure is not shown.
    }
}

void UnregisterInstanceHandle()
{
    try {
        TRegistry reg;
        if (reg.OpenKey(InstanceListKey(), false) && reg.ValueExists(OwnValueName()))
            reg.DeleteValue(OwnValueName());
    } catch (const std::exception&) {
    }
}

int FindDeadInstanceHandle(bool onlyDead)
{
    try {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly(InstanceListKey()))
            return 0;
        const int own = CurrentInstanceId();
        for (const QString& value : reg.GetValueNames()) {
            int id = 0;
            // Ids of 0 or less name no process; 0 also means "none" to callers.
            if (!ReadId(reg, value, &id) || id <= 0 || id == own)
                continue;
            // With onlyDead false, the first other id listed is returned, running or not.
            if (!onlyDead || !IsInstanceAlive(id))
                return id;
        }
    } catch (const std::exception&) {
    }
    return 0;
}

void RemoveInstanceHandle(int handle)
{
    try {
        TRegistry reg;
        if (!reg.OpenKey(InstanceListKey(), false))
            return;
        for (const QString& value : reg.GetValueNames()) {
            int id = -1;
            if (ReadId(reg, value, &id) && id >= 0 && id == handle)
                reg.DeleteValue(value);
        }
    } catch (const std::exception&) {
    }
}

void RemoveDeadInstanceHandles()
{
    // The cap ends the loop when an entry cannot be deleted and the same id keeps coming back.
    for (int round = 0; round < 255; ++round) {
        const int h = FindDeadInstanceHandle(true);
        if (h == 0)
            break;
        RemoveInstanceHandle(h);
    }
}

int CleanupDeadInstanceFolders(const QString& parentFolder)
{
    static const QRegularExpression idName(QStringLiteral("^[1-9][0-9]{0,9}$"));
    QDir parent(parentFolder);
    if (parentFolder.isEmpty() || !parent.exists())
        return 0;
    int removed = 0;
    const QStringList names = parent.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!idName.match(name).hasMatch())
            continue;  // not a copy's folder: leave it alone
        const long long id = name.toLongLong();
        if (id == CurrentInstanceId() || IsInstanceAlive(id))
            continue;
        // A folder counts only when its whole tree went; a leftover is tried again on the next
        // call.
        if (QDir(parent.filePath(name)).removeRecursively())
            ++removed;
    }
    return removed;
}

QStringList InstanceScratchParents(const QString& userDataDir)
{
    // An empty base would otherwise give paths starting at the file system root.
    if (userDataDir.isEmpty())
        return {};
    return {userDataDir + QStringLiteral("/Temp/BackUpFiles"), userDataDir + QStringLiteral("/Temp/Images")};
}

int CleanupDeadInstanceScratch(const QString& userDataDir)
{
    int removed = 0;
    for (const QString& parent : InstanceScratchParents(userDataDir))
        removed += CleanupDeadInstanceFolders(parent);
    RemoveDeadInstanceHandles();
    return removed;
}
