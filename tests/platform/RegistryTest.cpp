/*
 * Exercises a registry-like store of keys and typed values that is kept in one file. Each test
 * removes that file first, so it starts with no keys, and opens a key before it uses values under
 * it. Three tests read back through a second object, which shows that the values reached the file.
 * The last two also watch the file from outside, by inode and by inotify events, to tell when it
 * is written.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "platform/win/TRegistry.h"

TEST(Registry, TypedValuesPersistAcrossObjects)
{
    QFile::remove(TRegistry::StoreFileName());
    {
        TRegistry reg;
        // Without leave to create, opening a missing key fails; the same path then succeeds with
        // it.
        EXPECT_FALSE(reg.OpenKey("\\Software\\Qov Software\\Quarvelink", false));
        ASSERT_TRUE(reg.OpenKey("\\Software\\Qov Software\\Quarvelink", true));
        reg.WriteInteger("MainWindow.X", -12);
        reg.WriteBool("MainFormFirstOpen", true);
        // Outer spaces, a CR LF pair and Cyrillic letters must all come back unchanged.
        reg.WriteString("Text", QStringLiteral("  два\r\nслова  "));
        reg.WriteFloat("Scale", 0.25);
        // The length is given because the first byte is zero, which would otherwise end the string
        // at once.
        reg.WriteBinaryData("Blob", QByteArray("\x00\x01\xff", 3));
    }
    TRegistry reg;
    // The same key is reached with forward slashes and no leading one, and below a value is found
    // in another letter case.
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software/Qov Software/Quarvelink"));
    EXPECT_EQ(reg.ReadInteger("mainwindow.x"), -12);
    EXPECT_TRUE(reg.ReadBool("MainFormFirstOpen"));
    EXPECT_EQ(reg.ReadString("Text"), QStringLiteral("  два\r\nслова  "));
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Scale"), 0.25);
    EXPECT_EQ(reg.ReadBinaryData("Blob"), QByteArray("\x00\x01\xff", 3));
    // A missing or wrongly typed integer throws, while a missing string reads as empty.
    EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("Text"), ERegistryException);
    EXPECT_EQ(reg.ReadString("Missing"), QString());
    EXPECT_THROW(reg.WriteInteger("X", 1), ERegistryException);  // read-only
}

TEST(Registry, KeysNestAndDelete)
{
    QFile::remove(TRegistry::StoreFileName());
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Qov Software\\Quarvelink\\Sub", true));
    reg.WriteInteger("A", 1);
    // The leading backslash makes the path start at the root, not at the open Sub key. A belongs
    // to Sub, so the parent lists no values.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Qov Software\\Quarvelink", false));
    EXPECT_TRUE(reg.KeyExists("Sub"));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{"Sub"});
    EXPECT_TRUE(reg.GetValueNames().isEmpty());
    EXPECT_TRUE(reg.DeleteKey("Sub"));
    EXPECT_FALSE(reg.KeyExists("Sub"));
    reg.WriteInteger("B", 2);
    EXPECT_TRUE(reg.ValueExists("b"));
    EXPECT_TRUE(reg.DeleteValue("B"));
    EXPECT_FALSE(reg.ValueExists("B"));
}

#include <sys/stat.h>

// Settings are stored on every window close; a value written back unchanged
// must not rewrite (and sync) the whole store, while a change still does.
TEST(Registry, UnchangedValueDoesNotRewriteTheStore)
{
    QFile::remove(TRegistry::StoreFileName());
    const QByteArray path = QFile::encodeName(TRegistry::StoreFileName());
    // A replaced file has a new inode. 0 stands for no file, and is ruled out below, since two
    // zeros would compare as unchanged.
    auto inode = [&] {
        struct stat st {};
        return ::stat(path.constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Qov Software\\Quarvelink", true));
    reg.WriteInteger("MaxSizeInMemoryMb", 512);
    const ino_t before = inode();
    ASSERT_NE(before, ino_t(0));
    reg.WriteInteger("MaxSizeInMemoryMb", 512);
    EXPECT_EQ(inode(), before);
    reg.WriteInteger("MaxSizeInMemoryMb", 256);
    EXPECT_NE(inode(), before);
    TRegistry again;
    ASSERT_TRUE(again.OpenKeyReadOnly("Software/Qov Software/Quarvelink"));
    EXPECT_EQ(again.ReadInteger("MaxSizeInMemoryMb"), 256);
}

#include <QFileInfo>

#include <sys/inotify.h>
#include <unistd.h>

// A dialog's choices stored together cost one write of the store (each
// write replaces the file and syncs the disk), and none when nothing changed.
TEST(Registry, NumbersWrittenTogetherAreOneWriteOfTheStore)
{
    QFile::remove(TRegistry::StoreFileName());
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Qov Software\\Quarvelink", true));
    // Written before the watch exists, so it is not counted.
    reg.WriteInteger("Other", 7);
    const QFileInfo store(TRegistry::StoreFileName());
    // Non-blocking, so reading an empty queue fails and ends the loop in writes.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // The directory is watched because a watch on the file would stay with the old inode once it
    // is replaced.
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(store.absolutePath()).constData(), IN_MOVED_TO | IN_CLOSE_WRITE),
              0);
    // The store replaced: a file moved to its name (or written in place).
    const auto writes = [&] {
        // Each call drains the queue, so the next one counts only later writes.
        int n = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // Events for other names, such as a temporary file, are passed over.
                if (event->len && QFile::decodeName(event->name) == store.fileName())
                    ++n;
                // Events vary in length: the name's len bytes follow the fixed part.
                at += sizeof(inotify_event) + event->len;
            }
        return n;
    };
    reg.WriteIntegers({{"RasmEdKind", 1}, {"RasmResample", 3}, {"SaveProp", 0}});
    EXPECT_EQ(writes(), 1);
    reg.WriteIntegers({{"RasmEdKind", 1}, {"RasmResample", 3}, {"SaveProp", 0}});
    EXPECT_EQ(writes(), 0);
    ::close(watch);
    TRegistry again;
    ASSERT_TRUE(again.OpenKeyReadOnly("Software/Qov Software/Quarvelink"));
    EXPECT_EQ(again.ReadInteger("RasmEdKind"), 1);
    EXPECT_EQ(again.ReadInteger("RasmResample"), 3);
    EXPECT_FALSE(again.ReadBool("SaveProp"));
    // Writing the group must keep values already stored.
    EXPECT_EQ(again.ReadInteger("Other"), 7);
}
