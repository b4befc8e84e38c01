/*
 * Keeps the current picture, its folder and the sorted list of picture names in that folder, and
 * steps from one picture to another. SetNewFileData sets the starting point; NewFile then rereads
 * the folder and picks the next file. The lists hold bare names, which FullName joins to the
 * folder. The disk may change at any time, so the getters check it again and forget what has gone.
 * DublicateFileList takes the snapshot that lets NewFile find the neighbour of a deleted file.
 */
#include "document/navigator/FileNavigator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/fs/FolderRead.h"
#include "platform/imagesuite/FormatTable.h"
#include "platform/text/NaturalCompare.h"
#include "shell/util/ShellUtils.h"

TFileNavigator* FileNavigator = nullptr;

namespace {

QString JoinPath(const QString& dir, const QString& name)
{
    // A root folder already ends in a slash. A doubled one would make the path differ from the
    // cleaned current name that NewFile compares it with.
    if (dir.endsWith(u'/'))
        return dir + name;
    return dir + u'/' + name;
}

}  // namespace

bool IsNavigatorImageExt(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A slash after the last dot means the dot belongs to a folder, as in "/a.b/c", and the file
    // has no extension.
    if (dot < 0 || fileName.indexOf(u'/', dot) >= 0)
        return false;
    // The names of every format the navigator steps through.
    static const QStringList names = [] {
        // Built on the first call and reused afterwards, so a large folder does not rebuild the
        // table for each name.
        QStringList all;
        for (TImageFileFormat f : NavigatorFormats())
            all << FormatExtensions(f);
        return all;
    }();
    return names.contains(fileName.mid(dot + 1).toLower());
}

// Goes through the assignment operator, so a new field has to be added in one place.
TFileNavigator::TFileNavigator(const TFileNavigator& other) { *this = other; }

TFileNavigator& TFileNavigator::operator=(const TFileNavigator& other)
{
    if (this == &other)
        return *this;
    FileList = other.FileList;
    // Each navigator owns its snapshot, so the list is copied and not shared.
    FileList2 = other.FileList2 ? std::make_unique<QStringList>(*other.FileList2) : nullptr;
    FCurFileName = other.FCurFileName;
    FCurDirName = other.FCurDirName;
    FLastDirName = other.FLastDirName;
    FCurFileNameOld = other.FCurFileNameOld;
    FCurExtNameOld = other.FCurExtNameOld;
    return *this;
}

// A getter that can change the state: each call asks the disk, and a file that has gone empties
// the name. FCurFileNameOld keeps its value, which is what SelectByOldName works from.
QString TFileNavigator::CurFileName()
{
    if (!FCurFileName.isEmpty() && !QFileInfo(FCurFileName).isFile())
        FCurFileName.clear();
    return FCurFileName;
}

void TFileNavigator::SetCurFileName(const QString& value)
{
    // Anything that is not an existing file empties the name. Cleaning the path lets NewFile
    // compare it as text.
    FCurFileName = !value.isEmpty() && QFileInfo(value).isFile() ? QDir::cleanPath(value) : QString();
}

QString TFileNavigator::CurDirName()
{
    if (!FCurDirName.isEmpty() && !QFileInfo(FCurDirName).isDir())
        FCurDirName.clear();
    return FCurDirName;
}

void TFileNavigator::SetCurDirName(const QString& value)
{
    FCurDirName = !value.isEmpty() && QFileInfo(value).isDir() ? QDir::cleanPath(value) : QString();
    // Kept even when the folder does not exist, so that FolderGone can tell a folder that vanished
    // from none having been chosen.
    FLastDirName = value.isEmpty() ? QString() : QDir::cleanPath(value);
}

// Takes the name without asking the disk; the next call of CurFileName still drops it if no such
// file exists.
void TFileNavigator::AssumeCurFileName(const QString& value)
{
    FCurFileName = value.isEmpty() ? QString() : QDir::cleanPath(value);
}

bool TFileNavigator::FolderGone() const
{
    return !FLastDirName.isEmpty() && !QFileInfo(FLastDirName).isDir();
}

void TFileNavigator::SetNewFileData(const QString& valueFileName, const QString& valueDirName)
{
    SetCurFileName(valueFileName);
    SetCurDirName(valueDirName);
    const QString current = CurFileName();
    // A missing file leaves the earlier old name and extension in place. The extension is stored
    // with its dot, as in ".png".
    if (!current.isEmpty()) {
        FCurFileNameOld = current;
        const QString suffix = QFileInfo(current).suffix();
        FCurExtNameOld = suffix.isEmpty() ? QString() : u'.' + suffix;
    }
    SetFileList();
}

void TFileNavigator::SetFileList()
{
    GetFileAndPathList(CurDirName(), FileList);
}

// Has to run while the deleted file is still in FileList, because SelectFromSnapshot looks up its
// name in the copy.
void TFileNavigator::DublicateFileList()
{
    if (!FileList2)
        FileList2 = std::make_unique<QStringList>();
    *FileList2 = FileList;
}

void TFileNavigator::ClearFileLists()
{
    FileList.clear();
    if (FileList2)
        FileList2->clear();
}

bool TFileNavigator::IsCorrectFileName(const QString& fn, const QString& filedir)
{
    if (fn.isEmpty() || fn == u"." || fn == u"..")
        return false;
    const QFileInfo info(JoinPath(filedir, fn));
    // The extension alone is not enough: a folder named "x.png" is refused.
    return info.isFile() && IsNavigatorImageExt(fn);
}

bool TFileNavigator::GetFileAndPathList(const QString& path, QStringList& fileList)
{
    if (!path.isEmpty())
        FolderReadStarts();
    // Without a folder the navigator's own list and snapshot are emptied too, even if the caller
    // passed another list.
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        ClearFileLists();
        fileList.clear();
        return false;
    }
    fileList.clear();
    const QDir dir(path);
    // Hidden entries count as well: they are files of the folder like any other.
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : entries)
        if (IsCorrectFileName(name, path))
            fileList.append(name);
    // SelectByOldName compares names with the same function and depends on this order.
    if (fileList.size() > 1)
        std::sort(fileList.begin(), fileList.end(), [](const QString& x, const QString& y) {
            return NaturalCompare(x, y) < 0;
        });
    return true;
}

QString TFileNavigator::FullName(const QString& bareName)
{
    return JoinPath(CurDirName(), bareName);
}

// Leaves the current name and the lists as they are; picking another file is up to NewFile.
bool TFileNavigator::ToBasket(const QString& deletedFileName)
{
    // Only a file is ever moved, never a folder.
    if (deletedFileName.isEmpty() || !QFileInfo(deletedFileName).isFile())
        return false;
    return MoveToTrash(deletedFileName);
}

// Tries in turn the sole file of the folder, a step from the current file, the neighbour in the
// snapshot, and the place of the old name. An empty list or a missing folder leaves the choice
// unchanged.
void TFileNavigator::NewFile(TReopenFile newReopenFile)
{
    SetFileList();
    if (FileList.isEmpty() || CurDirName().isEmpty())
        return;

    if (FileList.size() == 1) {
        const QString only = FullName(FileList.first());
        if (CurFileName() != only)
            SetCurFileName(only);
        return;
    }

    const QString current = CurFileName();
    if (!current.isEmpty()) {
        const qsizetype i = FileList.indexOf(QFileInfo(current).fileName());
        // The bare name may also exist in another folder, so the full path has to match as well.
        if (i >= 0 && FullName(FileList[i]) == current) {
            const qsizetype last = FileList.size() - 1;
            // Steps wrap around: in a list of five, next from index 4 gives 0 and previous from 0
            // gives 4. A reopDelete whose file is still there stays on it.
            switch (newReopenFile) {
            case TReopenFile::reopNext: SetCurFileName(FullName(FileList[i == last ? 0 : i + 1])); break;
            case TReopenFile::reopPrev: SetCurFileName(FullName(FileList[i == 0 ? last : i - 1])); break;
            case TReopenFile::reopDelete:
            case TReopenFile::reopCurrent: SetCurFileName(FullName(FileList[i])); break;
            case TReopenFile::reopNone: break;
            }
            return;
        }
    }

    if (SelectFromSnapshot(newReopenFile))
        return;
    SelectByOldName(newReopenFile);
}

// After a deletion: the file that stood next to the deleted one in the list
// as it was before, skipping those that are gone too.
bool TFileNavigator::SelectFromSnapshot(TReopenFile step)
{
    if (!FileList2 || FileList2->isEmpty() || FCurFileNameOld.isEmpty())
        return false;
    const QStringList& snapshot = *FileList2;
    const qsizetype k = snapshot.indexOf(QFileInfo(FCurFileNameOld).fileName());
    if (k < 0)
        return false;
    const qsizetype n = snapshot.size();
    // Every step but reopPrev looks forward, a deletion included.
    const bool backward = step == TReopenFile::reopPrev;
    qsizetype idx = k;
    // At most n tries, the last of which is the old file itself. With n = 4 and k = 3 the forward
    // order is 0, 1, 2, 3. Adding n before subtracting keeps the index from going negative.
    for (qsizetype tries = 0; tries < n; ++tries) {
        idx = backward ? (idx + n - 1) % n : (idx + 1) % n;
        const QString candidate = FullName(snapshot[idx]);
        if (QFileInfo(candidate).isFile()) {
            SetCurFileName(candidate);
            // A snapshot serves for one selection; later steps use the fresh list.
            FileList2->clear();
            return true;
        }
    }
    return false;
}

// The current file is gone (renamed or deleted outside the program) or was
// never in the list: step from the place its name would take in the list,
// so the user goes on from where they were instead of starting over.
void TFileNavigator::SelectByOldName(TReopenFile step)
{
    const QString dir = CurDirName();
    const QFileInfo old(FCurFileNameOld);
    // A name from another folder has no place in this list, so the first file is taken. NewFile
    // has already turned away an empty list, which first() relies on.
    if (FCurFileNameOld.isEmpty() || QDir::cleanPath(old.path()) != dir) {
        SetCurFileName(FullName(FileList.first()));
        return;
    }
    const QString oldName = old.fileName();
    const qsizetype n = FileList.size();
    if (step == TReopenFile::reopPrev) {
        // The last name that comes before the old one, else the last.
        qsizetype j = n - 1;
        // With a, c, e in the list and d gone, the search from the end stops at c. If nothing
        // sorts before the old name, j stays on the last entry, which wraps around.
        for (qsizetype i = n - 1; i >= 0; --i)
            if (NaturalCompare(FileList[i], oldName) < 0) {
                j = i;
                break;
            }
        SetCurFileName(FullName(FileList[j]));
        return;
    }
    // The first name that comes after the old one, else the first.
    qsizetype j = 0;
    // In the same list d leads to e, and a name after e wraps to a.
    for (qsizetype i = 0; i < n; ++i)
        if (NaturalCompare(FileList[i], oldName) > 0) {
            j = i;
            break;
        }
    SetCurFileName(FullName(FileList[j]));
}
