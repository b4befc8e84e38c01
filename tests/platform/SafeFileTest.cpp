#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "document/open/FileMessages.h"
#include "platform/fs/FileSystemCause.h"
#include "platform/fs/SafeFile.h"

// A write that fails half-way (here: the file-size limit, which also binds
// root, stands in for a full disk) must leave the existing file as it was.
TEST(SafeFile, FailedWriteLeavesTheOriginalUntouched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.txt");
    ASSERT_TRUE(WriteFileAtomic(path, "original"));

    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool ok = WriteFileAtomic(path, "a much longer replacement", &error);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.isEmpty());
    QByteArray bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "original");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.txt"});  // no temporary left
}

TEST(SafeFile, UnwritablePlacesAndSizeCap)
{
    EXPECT_FALSE(WriteFileAtomic(QStringLiteral("/proc/version"), "x"));
    EXPECT_FALSE(WriteFileAtomic(QStringLiteral("/nonexistent-folder/x.txt"), "x"));
    QTemporaryDir dir;
    const QString path = dir.filePath("f.txt");
    ASSERT_TRUE(WriteFileAtomic(path, "12345"));
    QByteArray bytes;
    EXPECT_FALSE(ReadWholeFile(path, bytes, 3));
    EXPECT_TRUE(ReadWholeFile(path, bytes, 5));
}

// Whatever stands in place of a settings or list file, the reader answers at
// once: a FIFO with no writer, a device that never ends, a folder. A file
// that is still growing past the cap is refused as well.
TEST(SafeFile, ReadsOnlyRegularFilesWithinTheCap)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo.ini");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zeroLink = dir.filePath("zero.ini");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zeroLink));
    const QString regularLink = dir.filePath("link.ini");
    ASSERT_TRUE(WriteFileAtomic(dir.filePath("real.ini"), "[a]\r\nb=1\r\n"));
    ASSERT_TRUE(QFile::link(dir.filePath("real.ini"), regularLink));

    for (const QString& path : {fifo, zeroLink, QStringLiteral("/dev/zero"), dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        QByteArray bytes = "stale";
        QString error;
        EXPECT_FALSE(ReadWholeFile(path, bytes, 1024, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(bytes.isEmpty());
        EXPECT_FALSE(IsRegularFile(path));
    }
    QByteArray bytes;
    EXPECT_TRUE(ReadWholeFile(regularLink, bytes, 1024));  // a link to a plain file is followed
    EXPECT_EQ(bytes, "[a]\r\nb=1\r\n");
    EXPECT_TRUE(IsRegularFile(regularLink));
    const QString empty = dir.filePath("empty");
    ASSERT_TRUE(WriteFileAtomic(empty, QByteArray()));
    EXPECT_TRUE(ReadWholeFile(empty, bytes, 0));
    EXPECT_TRUE(bytes.isEmpty());
}

// A link is followed only to a plain file: a link to a FIFO (or a device) is
// replaced itself and the thing it pointed at stays as it was.
TEST(SafeFile, WritesThroughLinksOnlyToPlainFiles)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.txt"), fifo = dir.filePath("pipe");
    ASSERT_TRUE(WriteFileAtomic(plain, "old"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(plain, dir.filePath("to-plain")));
    ASSERT_TRUE(QFile::link(fifo, dir.filePath("to-pipe")));

    ASSERT_TRUE(WriteFileAtomic(dir.filePath("to-plain"), "new"));
    EXPECT_TRUE(QFileInfo(dir.filePath("to-plain")).isSymLink());
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new"));

    ASSERT_TRUE(WriteFileAtomic(dir.filePath("to-pipe"), "data"));
    EXPECT_FALSE(QFileInfo(dir.filePath("to-pipe")).isSymLink());
    struct stat st {};
    ASSERT_EQ(lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The replacement takes the permissions of a regular file of this user's
// that it replaces, never letting others write; in place of anything else it
// is made as a new file of its kind: a document as the umask allows, a
// settings file for its user only. A settings file keeps only its user's
// rights whatever it had. A device's 0666 is never copied.
TEST(SafeFile, ReplacedFilePermissionsNeverComeFromADeviceOrLetOthersWrite)
{
    QTemporaryDir dir;
    const mode_t oldMask = umask(022);
    struct Case {
        const char* name;
        mode_t existing;   // 0: nothing there; S_IFCHR: a link to /dev/null; S_IFIFO: a FIFO
        unsigned newMode;
        mode_t expected;
    } cases[] = {
        {"own file", 0640, kDocumentFileMode, 0640},
        {"own settings file", 0640, kSettingsFileMode, 0600},
        {"world-writable settings file", 0666, kSettingsFileMode, 0600},
        {"read-only settings file", 0400, kSettingsFileMode, 0400},
        {"world-writable file", 0666, kDocumentFileMode, 0664},
        {"new document", 0, kDocumentFileMode, 0644},
        {"new settings file", 0, kSettingsFileMode, 0600},
        {"document over a device link", S_IFCHR, kDocumentFileMode, 0644},
        {"settings over a device link", S_IFCHR, kSettingsFileMode, 0600},
        {"settings over a FIFO", S_IFIFO, kSettingsFileMode, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        const QByteArray name = QFile::encodeName(path);
        if (c.existing == S_IFCHR) {
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path));
        } else if (c.existing == S_IFIFO) {
            ASSERT_EQ(mkfifo(name.constData(), 0666), 0);
            ASSERT_EQ(chmod(name.constData(), 0666), 0);
        } else if (c.existing != 0) {
            ASSERT_TRUE(WriteFileAtomic(path, "old"));
            ASSERT_EQ(chmod(name.constData(), c.existing), 0);
        }
        ASSERT_TRUE(WriteFileAtomic(path, "new", nullptr, c.newMode));
        struct stat st {};
        ASSERT_EQ(lstat(name.constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, c.expected);
    }
    umask(oldMask);
}

// Every failure of a replacement names its cause in the program's words
// (the system's own go to the log): a folder that is gone, a disk without
// space or without free file entries, a quota, rights, a read-only disk.
// The file system's answers come from the failure seam where a test cannot
// bring them about; the original stays whole in every case.
TEST(SafeFile, AFailedWriteNamesItsCause)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept.txt");
    ASSERT_TRUE(WriteFileAtomic(kept, "original"));
    const QString gone = dir.filePath("gone");
    ASSERT_TRUE(QDir().mkpath(gone));
    const QString inGone = gone + QStringLiteral("/new.txt");
    ASSERT_TRUE(QDir(gone).removeRecursively());
    const struct {
        const char* what;
        const QString& path;
        int err;
        bool noFreeInodes;
        const char* cause;
    } cases[] = {
        {"folder removed", inGone, 0, false,
         "Папка, в которую записывается файл, не существует (она удалена или переименована)."},
        {"disk full", kept, ENOSPC, false, "На диске недостаточно места."},
        {"no free file entries", kept, ENOSPC, true,
         "На диске не осталось места для новых файлов (закончились индексные узлы)."},
        {"quota", kept, EDQUOT, false, "Исчерпана дисковая квота пользователя."},
        {"read-only disk", kept, EROFS, false, "Диск или папка доступны только для чтения."},
        {"no rights", kept, EACCES, false, "Нет прав доступа к файлу или папке."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimulateFileSystemFailure(c.err, c.noFreeInodes);
        QString error;
        const bool ok = WriteFileAtomic(c.path, "replacement", &error);
        SimulateFileSystemFailure(0);
        EXPECT_FALSE(ok);
        EXPECT_EQ(ExplainWriteFailure(error), QString::fromUtf8(c.cause)) << error.toStdString();
        EXPECT_EQ(CannotWriteFileMessage(c.path, error).split(QLatin1Char('\n')).value(2), QString::fromUtf8(c.cause));
    }
    QByteArray bytes;
    ASSERT_TRUE(ReadWholeFile(kept, bytes));
    EXPECT_EQ(bytes, "original");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.txt"});
}
