/*
 * Writes list files byte by byte and checks what the readers make of them: folder lists in several
 * encodings, the favourites list and batch packages. Readable input must give the same lines
 * whatever its encoding, while binary, oversized or non-regular input must be reported as damaged.
 * The favourites test works on the one file that FavoritesFileName names, so it clears that file
 * first; the other tests use temporary folders.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "document/recent/ListFiles.h"
#include "platform/text/Encoding.h"

namespace {

// Truncating matters because tests write to the same path again, and the rest of a longer earlier
// file would otherwise stay behind.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(ListFilesTest, ListsReadInEveryEncodingTheyAreFoundIn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.lst");
    const QStringList expected = {QStringLiteral("/home/я/Фото"), QStringLiteral("/mnt/photos")};
    // The Windows-1251 case has no mark at its start and no final line break. It must be told from
    // UTF-8 by its bytes, and a final break in the other cases must not add an empty line.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", QStringLiteral("/home/я/Фото\n/mnt/photos\n").toUtf8()},
        {"UTF-8 with BOM and CR LF", QByteArray("\xEF\xBB\xBF") + QStringLiteral("/home/я/Фото\r\n/mnt/photos\r\n").toUtf8()},
        {"Windows-1251", EncodeCp1251(QStringLiteral("/home/я/Фото\r\n/mnt/photos"))},
        {"UTF-16LE with BOM", EncodeText(QStringLiteral("/home/я/Фото\r\n/mnt/photos\r\n"), TTextEncoding::Utf16LE)},
    };
    for (const auto& c : cases) {
        WriteBytes(path, c.bytes);
        QStringList lines;
        EXPECT_EQ(ReadListFile(path, lines), TListFileRead::Ok) << c.what;
        EXPECT_EQ(lines, expected) << c.what;
    }
}

TEST(ListFilesTest, FavouritesPersistAndADamagedListIsSetAside)
{
    QFile::remove(FavoritesFileName());
    QStringList folders;
    EXPECT_EQ(LoadFavorites(folders), TListFileRead::Missing);
    EXPECT_TRUE(folders.isEmpty());

    const QStringList saved = {QStringLiteral("/home/user/Картинки"), QStringLiteral("/tmp/a b")};
    ASSERT_TRUE(SaveFavorites(saved));
    EXPECT_EQ(LoadFavorites(folders), TListFileRead::Ok);
    EXPECT_EQ(folders, saved);

    // Binary data, with NUL bytes or without (random bytes with every NUL, CR
    // and LF replaced, which would read as one long line).
    QByteArray noBreaks(4096, 'A');
    for (int i = 0; i < noBreaks.size(); ++i) {
        // Consecutive values differ by 7919 mod 256 = 239, which spreads them over the byte range,
        // and the shifted term varies the pattern every 32 bytes. Index 0 gives 0 and is replaced
        // by 'A'; index 1 gives 239.
        const char c = char((unsigned(i) * 7919u + unsigned(i >> 5)) & 0xFFu);
        noBreaks[i] = c == '\0' || c == '\r' || c == '\n' ? 'A' : c;
    }
    // The length of 14 is given because the text would otherwise end at its first NUL. The literal
    // is split because the 'b' of "binary" would be read as a further digit of \x02.
    for (const QByteArray& binary : {QByteArray("/ok\n\0\0\x01\x02" "binary", 14), noBreaks}) {
        SCOPED_TRACE(binary.size());
        WriteBytes(FavoritesFileName(), binary);
        QString error;
        EXPECT_EQ(LoadFavorites(folders, &error), TListFileRead::Damaged);
        // The list still held the saved folders before the first damaged load, so this shows that
        // it is cleared.
        EXPECT_TRUE(folders.isEmpty());
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(FavoritesFileName()));
        QFile aside(FavoritesFileName() + ".damaged");
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), binary);
        // Removed so that the next round finds no earlier copy under the same name.
        aside.remove();
    }
}

TEST(ListFilesTest, OversizedOrNonRegularListsAreDamaged)
{
    QTemporaryDir dir;
    QStringList lines;
    EXPECT_EQ(ReadListFile(dir.path(), lines), TListFileRead::Damaged);
    const QString big = dir.filePath("big.lst");
    // One byte over the limit, the smallest size that has to be refused.
    WriteBytes(big, QByteArray(int(kMaxListFileBytes) + 1, 'a'));
    EXPECT_EQ(ReadListFile(big, lines), TListFileRead::Damaged);
}

TEST(ListFilesTest, PackageMarksMissingPictures)
{
    QTemporaryDir dir;
    const QString present = dir.filePath("present.jpg");
    WriteBytes(present, "x");
    const QString package = dir.filePath("pack.txt");
    // The blank line at the end must not become an entry, hence two entries below. A picture that
    // is gone keeps its place and is marked, not dropped.
    WriteBytes(package, (present + "\r\n" + dir.filePath("gone.jpg") + "\r\n\r\n").toUtf8());
    QList<TPackageEntry> entries;
    ASSERT_TRUE(ReadBatchPackage(package, entries));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].FileName, present);
    EXPECT_FALSE(entries[0].Missing);
    EXPECT_TRUE(entries[1].Missing);
    QString error;
    EXPECT_FALSE(ReadBatchPackage(dir.filePath("none.txt"), entries, &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
