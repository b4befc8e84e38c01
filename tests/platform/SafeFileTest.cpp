#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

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
