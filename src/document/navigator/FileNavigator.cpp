#include "document/navigator/FileNavigator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/imagesuite/FormatTable.h"
#include "shell/util/ShellUtils.h"

TFileNavigator* FileNavigator = nullptr;

namespace {

bool IsDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Blanks and control characters go at both ends.
QString TrimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= u' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= u' ')
        --e;
    return s.mid(b, e - b);
}

// The run of digits starting at p, as a number; -1 when it does not fit in
// 64 bits. len receives the run's length.
int64_t ReadNumber(const QString& s, qsizetype p, qsizetype& len)
{
    constexpr uint64_t kMax = uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t value = 0;
    bool overflow = false;
    len = 0;
    while (p + len < s.size() && IsDigit(s[p + len])) {
        const unsigned digit = s[p + len].unicode() - u'0';
        if (!overflow && value > (kMax - digit) / 10)
            overflow = true;
        else if (!overflow)
            value = value * 10 + digit;
        ++len;
    }
    return overflow ? -1 : int64_t(value);
}

QString JoinPath(const QString& dir, const QString& name)
{
    if (dir.endsWith(u'/'))
        return dir + name;
    return dir + u'/' + name;
}

}  // namespace

int NaturalFileNameCompare(const QString& a, const QString& b)
{
    QString s1 = a.toLower();
    QString s2 = b.toLower();
    if (TrimBlanks(s1) == TrimBlanks(s2))
        return 0;
    if (s1.isEmpty())
        return -1;
    if (s2.isEmpty())
        return 1;
    s1.replace(u'_', u' ');
    s2.replace(u'_', u' ');

    const qsizetype n1 = s1.size();
    const qsizetype n2 = s2.size();
    qsizetype p = 0;
    while (p < std::max(n1, n2)) {
        if (p < n1 && p < n2 && IsDigit(s1[p]) && IsDigit(s2[p])) {
            qsizetype len1 = 0, len2 = 0;
            const int64_t v1 = ReadNumber(s1, p, len1);
            const int64_t v2 = ReadNumber(s2, p, len2);
            if (v1 != v2)
                return v1 < v2 ? -1 : 1;
            p += std::min(len1, len2);
            continue;
        }
        // A name that has run out comes first.
        if (p >= n1)
            return -1;
        if (p >= n2)
            return 1;
        if (s1[p] != s2[p])
            return s1[p].unicode() < s2[p].unicode() ? -1 : 1;
        ++p;
    }
    return 0;
}

bool IsNavigatorImageExt(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || fileName.indexOf(u'/', dot) >= 0)
        return false;
    // The names of every format the navigator steps through.
    static const QStringList names = [] {
        QStringList all;
        for (TImageFileFormat f : NavigatorFormats())
            all << FormatExtensions(f);
        return all;
    }();
    return names.contains(fileName.mid(dot + 1).toLower());
}

QString TFileNavigator::CurFileName()
{
    if (!FCurFileName.isEmpty() && !QFileInfo(FCurFileName).isFile())
        FCurFileName.clear();
    return FCurFileName;
}

void TFileNavigator::SetCurFileName(const QString& value)
{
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
    FLastDirName = value.isEmpty() ? QString() : QDir::cleanPath(value);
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
    return info.isFile() && IsNavigatorImageExt(fn);
}

bool TFileNavigator::GetFileAndPathList(const QString& path, QStringList& fileList)
{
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
    // A merge sort: it stays well-behaved even where the natural order is
    // not strictly consistent (names that differ only by blanks at the ends).
    if (fileList.size() > 1)
        std::stable_sort(fileList.begin(), fileList.end(), [](const QString& x, const QString& y) {
            return NaturalFileNameCompare(x, y) < 0;
        });
    return true;
}

QString TFileNavigator::FullName(const QString& bareName)
{
    return JoinPath(CurDirName(), bareName);
}

bool TFileNavigator::ToBasket(const QString& deletedFileName)
{
    // Only a file is ever moved, never a folder.
    if (deletedFileName.isEmpty() || !QFileInfo(deletedFileName).isFile())
        return false;
    return MoveToTrash(deletedFileName);
}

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
        if (i >= 0 && FullName(FileList[i]) == current) {
            const qsizetype last = FileList.size() - 1;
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
    const bool backward = step == TReopenFile::reopPrev;
    qsizetype idx = k;
    for (qsizetype tries = 0; tries < n; ++tries) {
        idx = backward ? (idx + n - 1) % n : (idx + 1) % n;
        const QString candidate = FullName(snapshot[idx]);
        if (QFileInfo(candidate).isFile()) {
            SetCurFileName(candidate);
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
    if (FCurFileNameOld.isEmpty() || QDir::cleanPath(old.path()) != dir) {
        SetCurFileName(FullName(FileList.first()));
        return;
    }
    const QString oldName = old.fileName();
    const qsizetype n = FileList.size();
    if (step == TReopenFile::reopPrev) {
        // The last name that comes before the old one, else the last.
        qsizetype j = n - 1;
        for (qsizetype i = n - 1; i >= 0; --i)
            if (NaturalFileNameCompare(FileList[i], oldName) < 0) {
                j = i;
                break;
            }
        SetCurFileName(FullName(FileList[j]));
        return;
    }
    // The first name that comes after the old one, else the first.
    qsizetype j = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (NaturalFileNameCompare(FileList[i], oldName) > 0) {
            j = i;
            break;
        }
    SetCurFileName(FullName(FileList[j]));
}
