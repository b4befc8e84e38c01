/*
 * Keeps one record of a regular file's identity and state, and compares it with a fresh stat of
 * the same name. Paths go through ReplacedFileName first, so that two ways of writing one path
 * meet in the same real name. The record is shared between threads under g_lock.
 */
#include "platform/fs/OpenedFile.h"

#include <QFile>

#include <mutex>
#include <sys/stat.h>

namespace {

struct TFileState {
    QByteArray RealName;  // as ReplacedFileName gives it
    dev_t Device = 0;
    ino_t Number = 0;
    off_t Size = 0;
    timespec Modified{};
};

// Saves may end on a worker thread.
std::mutex g_lock;
TFileState g_opened;

bool StateOf(const QByteArray& realName, TFileState& state)
{
    struct stat st {};
    // state is left untouched on failure, so NoteFileReplaced, which passes the record itself,
    // then keeps the old one.
    if (stat(realName.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    state.RealName = realName;
    state.Device = st.st_dev;
    state.Number = st.st_ino;
    state.Size = st.st_size;
    state.Modified = st.st_mtim;
    return true;
}

bool Same(const TFileState& a, const TFileState& b)
{
    return a.Device == b.Device && a.Number == b.Number && a.Size == b.Size &&
           a.Modified.tv_sec == b.Modified.tv_sec && a.Modified.tv_nsec == b.Modified.tv_nsec;
}

}  // namespace

void RememberOpenedFile(const QString& path)
{
    TFileState state;
    // The disk is asked before the lock is taken, so a slow stat here holds up no other thread.
    const bool known = !path.isEmpty() && StateOf(ReplacedFileName(path), state);
    const std::lock_guard<std::mutex> hold(g_lock);
    g_opened = known ? state : TFileState();
}

void ForgetOpenedFile()
{
    const std::lock_guard<std::mutex> hold(g_lock);
    g_opened = TFileState();
}

bool OpenedFileChangedElsewhere(const QString& path)
{
    const QByteArray realName = ReplacedFileName(path);
    TFileState remembered;
    {
        const std::lock_guard<std::mutex> hold(g_lock);
        remembered = g_opened;
    }
    // An empty name means nothing is remembered, and a different name is another file: neither
    // counts as changed.
    if (remembered.RealName.isEmpty() || remembered.RealName != realName)
        return false;
    TFileState now;
    // Gone altogether: nothing of theirs would be overwritten.
    return StateOf(realName, now) && !Same(now, remembered);
}

int FileNameCount(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || stat(ReplacedFileName(path).constData(), &st) != 0)
        return 0;
    return int(st.st_nlink);
}

void NoteFileReplaced(const QByteArray& realName)
{
    const std::lock_guard<std::mutex> hold(g_lock);
    // Must follow the replacement, since it records whatever lies under the name now; replacing
    // any other file leaves the record alone.
    if (!g_opened.RealName.isEmpty() && g_opened.RealName == realName)
        StateOf(realName, g_opened);
}
