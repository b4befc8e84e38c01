/*
 * Fills the user's data folder with the files the program ships and brings older copies up to
 * date. NoExistSomeDir compares the program's folders with the user's and tells whether a copy is
 * needed; CopyAllFolders then fills the gaps folder by folder, and CheckAndCopyActions renews the
 * shipped action files. A marker file lists the folders copied completely, so a copy that was cut
 * short is taken up again later. Failures while filling gaps are counted, and the first one's path
 * and cause are kept for FailureText. UserDataDir and ProgramDir must be set beforehand.
 */
#include "shell/userdata/FirstCopyData.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/FileSystemCause.h"
#include "platform/fs/SafeFile.h"
#include "platform/text/Encoding.h"
#include "shell/Globals.h"
#include "shell/userdata/UserDataPath.h"

namespace {

const QString kVersionInfo = QStringLiteral("VersionInfo.txt");
const QString kMarker = QStringLiteral("DataFolders.done");

// Joins folder names that may carry their own separators at either end.
QString Join(const QString& a, const QString& b)
{
    QString out = a + QLatin1Char('/') + b;
    // One replacement pass can leave a pair behind, hence the loop: "/a/" and "/b" join to
    // "/a///b", the first pass gives "/a//b", the second "/a/b".
    while (out.contains(QStringLiteral("//")))
        out.replace(QStringLiteral("//"), QStringLiteral("/"));
    return out;
}

// The length test keeps the root folder "/" from becoming an empty path.
QString WithoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The first line of a small text file as a number; false when the file
// cannot be read or the line holds no number.
bool ReadFirstLineNumber(const QString& fileName, int& out)
{
    QByteArray bytes;
    if (!ReadWholeFile(fileName, bytes, 1024 * 1024))
        return false;
    const QString text = DecodeTextAuto(bytes);
    const QString first = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    bool ok = false;
    const int value = first.toInt(&ok);
    // out is written only on success, so a caller's preset value serves as the fallback.
    if (ok)
        out = value;
    return ok;
}

// Replaces (or adds) in dirTo every file the program ships in dirFrom, at
// the same relative place; nothing else in dirTo is touched.
void ReplaceShippedFiles(const QString& dirFrom, const QString& dirTo)
{
    QDirIterator it(dirFrom, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = Join(dirTo, QDir(dirFrom).relativeFilePath(source));
        const QFileInfo targetInfo(target);
        if (targetInfo.isDir() || targetInfo.isSymLink())
            continue;  // the user's own entry of that name stays
        // The program may ship a file in a subfolder the user does not have yet.
        QDir().mkpath(targetInfo.absolutePath());
        if (!targetInfo.exists()) {
            QFile::copy(source, target);
            continue;
        }
        QByteArray bytes;
        // QFile::copy does not overwrite, so an existing file is replaced through WriteFileAtomic,
        // including one the user has edited. A source that cannot be read leaves the user's file
        // as it is.
        if (ReadWholeFile(source, bytes))
            WriteFileAtomic(target, bytes);
    }
}

}  // namespace

const QStringList& TFirstCopyData::DataFolders()
{
    // The exact spelling matters: the names are appended to a path that has lost its trailing
    // slash, so the leading one is needed, and the marker file's lines are compared with them as
    // whole strings.
    static const QStringList folders = {
        QStringLiteral("/Data/Brushes/"),  QStringLiteral("/Data/Canvas/"),
        QStringLiteral("/Data/Cards/"),    QStringLiteral("/Data/Full/"),
        QStringLiteral("/Data/Pers/"),     QStringLiteral("/Data/Plasma/"),
        QStringLiteral("/Data/Small/"),    QStringLiteral("/Data/Special/"),
        QStringLiteral("/SFrames/"),       QStringLiteral("/Masks/"),
        QStringLiteral("/TextStyles/"),    QStringLiteral("/Templates/"),
        QStringLiteral("/Cards/"),         QStringLiteral("/Textures/"),
        QStringLiteral("/Add_Cur/"),       QStringLiteral("/Actions/"),
        QStringLiteral("/Composition/Horizontal/"), QStringLiteral("/Composition/Vertical/"),
        QStringLiteral("/FunctionsList/"), QStringLiteral("/ActionsEnglish/"),
        QStringLiteral("/ActionsFrench/"), QStringLiteral("/Presets/"),
    };
    return folders;
}

// A missing or unreadable number counts as the running program's version here but as 0 in
// UserVersionOf. A user folder with a damaged version file therefore compares as older than a
// program version above 0 and is renewed.
int TFirstCopyData::ProgramVersionOf(const QString& versionFile)
{
    int version = ProgramVersionNumber;
    ReadFirstLineNumber(versionFile, version);
    return version;
}

int TFirstCopyData::UserVersionOf(const QString& versionFile)
{
    int version = 0;
    ReadFirstLineNumber(versionFile, version);
    return version;
}

QString TFirstCopyData::CorrectAppDirName() const
{
    return WithoutTrailingSlash(UserDataDir);
}

void TFirstCopyData::Step()
{
    if (OnStep)
        OnStep();
}

void TFirstCopyData::Busy()
{
    if (OnBusy)
        OnBusy();
}

// Answers whether a shipped folder is missing, unfinished or has a newer function list. The need
// to renew the actions is kept apart in m_actionsReload, which is reset on each call, so a caller
// has to look at both. The two language-specific action folders may be missing without causing a
// copy.
bool TFirstCopyData::NoExistSomeDir()
{
    bool result = false;
    m_actionsReload = false;
    LoadMarker();
    const QString user = CorrectAppDirName();
    for (const QString& folder : DataFolders()) {
        const bool exists = QFileInfo(user + folder).isDir();
        const bool optional =
            folder == QLatin1String("/ActionsEnglish/") || folder == QLatin1String("/ActionsFrench/");
        if (folder == FunctionsListFolder()) {
            // Asked only while nothing else calls for a copy, because NeedUpdateFunctionsList may
            // itself copy a file.
            if (!result)
                result = NeedUpdateFunctionsList(folder);
        } else if (!exists && !optional) {
            result = true;
        } else if (exists && !Complete(folder) && QFileInfo(Join(ProgramDir, folder)).isDir()) {
            // A copy an earlier start began and could not finish.
            result = true;
        }
        if (folder == ActionsFolder() && exists && !m_actionsReload) {
            const QString programFile = Join(ProgramDir, folder + kVersionInfo);
            const QString userFile = user + folder + kVersionInfo;
            if (QFileInfo(programFile).isFile()) {
                // For an actions folder that exists, no version file on the user's side or a lower
                // number in it asks for a reload; equal numbers do not.
                m_actionsReload = !QFileInfo(userFile).isFile()
                    || UserVersionOf(userFile) < ProgramVersionOf(programFile);
            }
        }
    }
    return result;
}

// Compares the numbers, not the text: files ending in 7.txt and 12.txt after the base name give
// 12. A name with no number after the base counts as -1, which is also the answer for an empty
// folder.
int TFirstCopyData::HighestListNumber(const QString& folder) const
{
    const QString base = FunctionListBaseName();
    int highest = -1;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
        if (!file.fileName().startsWith(base))
            continue;
        bool ok = false;
        const int number = file.completeBaseName().mid(base.size()).toInt(&ok);
        highest = std::max(highest, ok ? number : -1);
    }
    return highest;
}

// Does more than answer: when the user's lists are older or absent, it tries to copy the program's
// highest numbered list across. After that copy has succeeded, a further call finds equal numbers
// and answers no.
bool TFirstCopyData::NeedUpdateFunctionsList(const QString& dirName)
{
    const QString programFolder = Join(ProgramDir, dirName);
    if (!QFileInfo(programFolder).isDir())
        return false;
    const int programMax = HighestListNumber(programFolder);
    // A program folder without a numbered list has nothing newer to offer;
    // answering yes would show the first-run form at every start.
    if (programMax < 0)
        return false;

    const QString userFolder = GetUserDataPath(dirName);
    bool answer = true;
    if (QFileInfo(userFolder).isDir()) {
        const QString base = FunctionListBaseName();
        const bool userHasList = !QDir(userFolder)
                                      .entryList({base + QLatin1Char('*')}, QDir::Files | QDir::Hidden)
                                      .isEmpty();
        answer = !userHasList || HighestListNumber(userFolder) < programMax;
    }
    if (answer) {
        const QString name = FunctionListBaseName() + QString::number(programMax) + QStringLiteral(".txt");
        const QString source = Join(programFolder, name);
        const QString target = Join(userFolder, name);
        // A list of the same name that the user already has is left as it is.
        if (QFileInfo(source).isFile() && !QFileInfo::exists(target))
            QFile::copy(source, target);
    }
    return answer;
}

// Step is called even for a folder that is then skipped, so progress moves once per folder; Busy
// is called only when files are about to be looked through. A folder joins m_done only if
// FillMissing had no failure, so a partial copy is tried again. A folder the user has deleted is
// filled anew even if it was complete before.
void TFirstCopyData::CheckAndCopy(const QString& dirName)
{
    Step();
    LoadMarker();
    const QString source = Join(ProgramDir, dirName);
    if (!QFileInfo(source).isDir())
        return;
    if (QFileInfo::exists(UserDataDir + dirName) && Complete(dirName))
        return;
    Busy();
    if (FillMissing(source, GetUserDataPath(dirName)) && !m_done.contains(dirName))
        m_done << dirName;
}

std::atomic<long long>& TFirstCopyData::WriteBudgetForTest()
{
    // A negative value means no limit. From 0 upwards it is the number of bytes CopyOneFile may
    // still write before it acts as if the disk were full.
    static std::atomic<long long> budget{-1};
    return budget;
}

QString TFirstCopyData::MarkerFileName() const { return CorrectAppDirName() + QLatin1Char('/') + kMarker; }

void TFirstCopyData::LoadMarker()
{
    if (m_markerLoaded)
        return;
    // Set before the read, so a missing marker file is not looked for again by this object.
    m_markerLoaded = true;
    QByteArray bytes;
    if (!ReadWholeFile(MarkerFileName(), bytes, 64 * 1024))
        return;
    for (const QString& line : DecodeTextAuto(bytes).split(QLatin1Char('\n'))) {
        const QString folder = line.trimmed();
        // Only names from DataFolders are taken over, so stray or damaged lines are dropped, and
        // duplicates count once.
        if (DataFolders().contains(folder) && !m_done.contains(folder))
            m_done << folder;
    }
}

QString TFirstCopyData::FailureText() const
{
    if (m_failedFiles == 0)
        return {};
    QString cause = FileSystemCause(m_failureErrno, m_failedFile);
    // FileSystemCause may have no wording for this error; the system's own text is used then.
    if (cause.isEmpty())
        cause = QString::fromLocal8Bit(strerror(m_failureErrno));
    return QStringLiteral("Не удалось скопировать все файлы программы в папку данных пользователя:\n%1\n"
                          "Не скопировано файлов: %2 (первый из них: %3).\nПричина: %4\n"
                          "Недостающие файлы будут скопированы при следующем запуске программы; "
                          "до тех пор часть шаблонов, рамок и сценариев может быть недоступна.")
        .arg(QDir::toNativeSeparators(CorrectAppDirName()))
        .arg(m_failedFiles)
        .arg(QDir::toNativeSeparators(m_failedFile), cause);
}

// Writes to a temporary name in the target's own folder and renames it at the end, so the final
// name never shows a half-written file. Returns false after recording the failure; only the first
// failure keeps its path and error, later ones raise the count.
bool TFirstCopyData::CopyOneFile(const QString& from, const QString& to)
{
    const auto failed = [this, &to](int err) {
        if (m_failedFiles++ == 0) {
            m_failureErrno = err;
            m_failedFile = to;
        }
        return false;
    };
    const QByteArray target = QFile::encodeName(to);
    const QByteArray temp = QFile::encodeName(QFileInfo(to).absolutePath() + QStringLiteral("/.copying-") +
                                              QFileInfo(to).fileName());
    // O_NONBLOCK keeps the open from hanging on a named pipe; the file type check that follows
    // then turns it away.
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return failed(errno);
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno ? errno : EINVAL;
        ::close(in);
        return failed(err);
    }
    // O_TRUNC lets a leftover of an interrupted copy be reused, and O_NOFOLLOW makes the open fail
    // if a link lies under the temporary name.
    const int out = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return failed(err);
    }
    int err = 0;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0)
            break;
        std::atomic<long long>& budget = WriteBudgetForTest();
        // fetch_sub returns the value before the subtraction. With a budget of 100000 and blocks
        // of 65536, the first block passes and leaves 34464; the second finds too little, sets the
        // budget to 0 and ends with ENOSPC.
        if (budget.load() >= 0 && budget.fetch_sub(n) < n) {
            budget.store(0);
            err = ENOSPC;
            break;
        }
        // One write may take only part of the block, so it repeats until all n bytes are out.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                err = w < 0 ? errno : ENOSPC;
                break;
            }
            done += w;
        }
        if (err)
            break;
    }
    ::close(in);
    // Some write errors are reported only at close, so its result counts unless an earlier error
    // is already held.
    if (::close(out) != 0 && !err)
        err = errno;
    // Never over a file the user has: one there now (made meanwhile) stays.
    if (!err && QFileInfo::exists(to))
        err = EEXIST;
    if (!err && ::rename(temp.constData(), target.constData()) != 0)
        err = errno;
    if (err) {
        ::unlink(temp.constData());
        // A file that appeared meanwhile is no failure: the target is there, and the folder can
        // still count as complete.
        return err == EEXIST ? true : failed(err);
    }
    return true;
}

bool TFirstCopyData::FillMissing(const QString& dirFrom, const QString& dirTo)
{
    if (!QDir().mkpath(dirTo)) {
        const int err = errno ? errno : EACCES;
        // A folder that cannot be made counts as one failure, however many files it would have
        // held.
        if (m_failedFiles++ == 0) {
            m_failureErrno = err;
            m_failedFile = dirTo;
        }
        return false;
    }
    bool ok = true;
    const QFileInfoList entries =
        QDir(dirFrom).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;  // never follow a link into another tree (or round in a loop)
        const QString target = Join(dirTo, entry.fileName());
        const QFileInfo existing(target);
        if (entry.isDir()) {
            // A file of the user's where a folder would go stays; the folder is not made.
            if (existing.exists() && !existing.isDir())
                continue;
            // The call stands before "&& ok" so that it runs even after an earlier failure: one
            // bad file does not stop the others from being copied.
            ok = FillMissing(entry.filePath(), target) && ok;
        } else if (entry.isFile() && !existing.exists() && !existing.isSymLink()) {
            ok = CopyOneFile(entry.filePath(), target) && ok;
        }
    }
    return ok;
}

// Renews the shipped categories one by one and leaves the user's own macro category alone. A
// category the user already has gets its shipped files replaced in place; a new one is copied
// whole.
void TFirstCopyData::CheckAndCopyActions(const QString& dirName)
{
    Step();
    const QString programFolder = Join(ProgramDir, dirName);
    const QString ownCategory = UsersMacrosFolderName();
    const QFileInfoList categories =
        QDir(programFolder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& category : categories) {
        if (category.fileName() == ownCategory)
            continue;
        const QString userCategory = Join(UserDataDir, dirName + QLatin1Char('/') + category.fileName());
        const bool userHasIt = QFileInfo(userCategory).isDir();
        const QString target = GetUserDataPath(dirName + category.fileName() + QLatin1Char('/'));
        Busy();
        if (userHasIt)
            ReplaceShippedFiles(category.filePath(), target);
        else
            CopyDir(category.filePath(), target);
    }
    // Categories the program no longer ships are left alone: nothing tells
    // the program's old macros apart from the ones the user saved there.

    const QString programVersion = Join(programFolder, kVersionInfo);
    // The version file comes last: if the run ends before this point, the old number stays and the
    // next check asks for the renewal again.
    if (QFileInfo(programVersion).isFile()) {
        Busy();
        QByteArray bytes;
        if (ReadWholeFile(programVersion, bytes, 1024 * 1024))
            WriteFileAtomic(GetUserDataPath(dirName + kVersionInfo), bytes);
    }
}

// Goes through the folders in list order and rewrites the marker file only if the set of finished
// folders changed. "Data" and "Batch" are made here because neither is an entry of DataFolders.
void TFirstCopyData::CopyAllFolders()
{
    LoadMarker();
    const QStringList before = m_done;
    const QString user = CorrectAppDirName();
    QDir().mkpath(user + QStringLiteral("/Data"));
    QDir().mkpath(user + QStringLiteral("/Batch"));
    for (const QString& folder : DataFolders()) {
        if (folder == FunctionsListFolder()) {
            if (NeedUpdateFunctionsList(folder)) {
                const QString userFolder = GetUserDataPath(folder);
                if (QFileInfo::exists(userFolder))
                    DelDir(userFolder);
                // The old folder has just been deleted, so it must not count as finished: if the
                // new copy fails, it stays off the marker list.
                m_done.removeAll(folder);
                CheckAndCopy(folder);
            }
        } else {
            CheckAndCopy(folder);
        }
    }
    // Written last: a folder is listed only once all of it is there.
    if (m_done != before)
        WriteFileAtomic(MarkerFileName(), (m_done.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), nullptr,
                        kSettingsFileMode);
}

// Unlike FillMissing, this does not skip a file whose name is taken: the copy goes under a name
// from FreeFileName and the existing file stays. Folders that exist on both sides are merged.
void TFirstCopyData::CopyDir(const QString& dirFrom, const QString& dirTo)
{
    QDir().mkpath(dirTo);
    const QFileInfoList entries =
        QDir(dirFrom).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        QString target = Join(dirTo, entry.fileName());
        if (entry.isDir()) {
            if (entry.isSymLink())
                continue;  // never follow a link into another tree (or round in a loop)
            const QFileInfo existing(target);
            if (existing.exists() && !existing.isDir())
                target = FreeFileName(WithoutTrailingSlash(dirTo), entry.fileName());
            CopyDir(entry.filePath(), target);
        } else {
            const QFileInfo existing(target);
            if (existing.exists() || existing.isSymLink())
                target = FreeFileName(WithoutTrailingSlash(dirTo), entry.fileName());
            QFile::copy(entry.filePath(), target);
        }
    }
}

// The trailing slash is cut first because a path that ends in one names what a link points to, not
// the link. A path that does not exist gives false.
bool TFirstCopyData::DelDir(const QString& dir)
{
    const QString path = WithoutTrailingSlash(dir);
    const QFileInfo info(path);
    // A link is removed itself; what it points to belongs to someone else.
    if (info.isSymLink() || info.isFile())
        return QFile::remove(path);
    if (!info.exists())
        return false;
    return QDir(path).removeRecursively();
}
