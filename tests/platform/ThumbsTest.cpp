/*
 * Tests how thumbnails are decoded, cached and shown, mostly on real files in a temporary folder
 * that the fixture makes anew for each test. The decoder tests check sizes, refusals and peak
 * memory. The model tests start the work with SetItems and wait for AllDecoded before they look at
 * the result. The disk cache tests change files or entries between Store and Find, setting
 * modification times by hand where files written moments apart would be hard to tell apart.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "platform/thumbs/ThumbDecode.h"
#include "platform/thumbs/ThumbnailCache.h"
#include "platform/thumbs/ThumbnailDiskCache.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "support/TestFiles.h"

namespace {

class ThumbsTest : public ::testing::Test {
protected:
    // The suffix of the name selects the format. EXPECT is used because ASSERT cannot return from
    // a function that has a result. A file of the same name is overwritten, which
    // ChangedFileIsDecodedAgain relies on.
    QString Picture(const QString& name, int w, int h, QColor color)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(color);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(img.save(path, nullptr, 95));
        return path;
    }
    // Starts with a JPEG marker but has no picture after it, so both the name and the first bytes
    // promise something the rest does not hold.
    QString Garbage(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xFF\xD8\xFF\xE0 this is not a picture");
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(ThumbsTest, DecodesFittedIntoTheSideAndReportsTheSourceSize)
{
    const struct {
        const char* name;
        int w, h, side;
        QSize thumb;
    } cases[] = {
        {"wide.jpg", 1600, 800, 200, QSize(200, 100)},
        {"tall.jpg", 300, 1200, 150, QSize(38, 150)},
        {"small.png", 40, 30, 140, QSize(40, 30)},  // never enlarged
    };
    // 1600 x 800 into 200 is a division by 8, giving 200 x 100. 300 x 1200 into 150 gives a width
    // of 37.5, hence the tolerance of one pixel. The reported source size must be the file's, not
    // that of the reduced picture.
    for (const auto& c : cases) {
        QSize source;
        const QImage thumb = DecodeThumbnail(Picture(c.name, c.w, c.h, Qt::red), c.side, &source);
        ASSERT_FALSE(thumb.isNull()) << c.name;
        EXPECT_NEAR(thumb.width(), c.thumb.width(), 1) << c.name;
        EXPECT_NEAR(thumb.height(), c.thumb.height(), 1) << c.name;
        EXPECT_EQ(source, QSize(c.w, c.h)) << c.name;
        EXPECT_EQ(ReadPictureSize(dir.filePath(c.name)), QSize(c.w, c.h)) << c.name;
    }
}

TEST_F(ThumbsTest, UnreadableAndMissingFilesGiveNoPicture)
{
    QString error;
    EXPECT_TRUE(DecodeThumbnail(Garbage("bad.jpg"), 100, nullptr, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(DecodeThumbnail(dir.filePath("none.jpg"), 100).isNull());
    EXPECT_FALSE(ReadPictureSize(dir.filePath("bad.jpg")).has_value());
    EXPECT_FALSE(ReadPictureSize(dir.path()).has_value());
}

// A picture that would be decoded whole is refused from its declared size:
// the header alone decides, so the full picture is never allocated. A PNG
// stored row after row is read reduced instead, whatever its size; one that
// ends after its header is damaged.
TEST_F(ThumbsTest, HugePictureIsReducedOrRefusedFromItsHeader)
{
    // Writes the lowest byte first: 16000 is 0x3E80 and becomes 80 3E 00 00.
    const auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char(v >> (8 * i));
        return b;
    };
    // Only 54 bytes of headers that declare 16000 x 16000, with no pixels behind them, so the size
    // named in the error can come from nowhere else.
    const QByteArray hugeBmp = QByteArray("BM") + le32(54) + le32(0) + le32(54) + le32(40) + le32(16000) +
                               le32(16000) + QByteArray::fromHex("01001800") + le32(0) + le32(0) + le32(2835) +
                               le32(2835) + le32(0) + le32(0);
    qvtest::WriteFile(dir.filePath("huge.bmp"), hugeBmp);
    QString error;
    EXPECT_TRUE(DecodeThumbnail(dir.filePath("huge.bmp"), 50, nullptr, &error).isNull());
    EXPECT_TRUE(error.contains(QStringLiteral("16000 x 16000"))) << error.toStdString();

    const QString huge = dir.filePath("huge.png");
    qvtest::WriteFile(huge, qvtest::BlankPng(16000, 16000));
    QSize source;
    QImage thumb;
    // At four bytes a pixel the whole picture would take 1,024,000,000 bytes, about ten times the
    // 100 MB allowed here.
    EXPECT_LT(qvtest::PeakRssGrowthKb([&] { thumb = DecodeThumbnail(huge, 50, &source, &error); }), 100 * 1024);
    EXPECT_EQ(thumb.size(), QSize(50, 50)) << error.toStdString();
    EXPECT_EQ(source, QSize(16000, 16000));
    EXPECT_EQ(thumb.pixel(25, 25), qRgb(0, 0, 0));

    qvtest::WriteFile(dir.filePath("header-only.png"), qvtest::BlankPng(16000, 16000, false));
    EXPECT_TRUE(DecodeThumbnail(dir.filePath("header-only.png"), 50, nullptr, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    // The same kind of file at a size that opens gives its thumbnail.
    const QString small = dir.filePath("small.png");
    qvtest::WriteFile(small, qvtest::BlankPng(400, 200));
    EXPECT_EQ(DecodeThumbnail(small, 50).size(), QSize(50, 25));
}

// A PNG of a hundred bytes whose chunk declares gigabytes: neither its
// thumbnail nor its size is read, and the process hardly grows.
TEST_F(ThumbsTest, LyingChunkLengthsAreRefusedWithinBoundedMemory)
{
    for (const char* chunk : {"zTXt", "tEXt", "iTXt", "iCCP", "sPLT"}) {
        SCOPED_TRACE(chunk);
        const QString path = dir.filePath(QStringLiteral("lying-%1.png").arg(QLatin1String(chunk)));
        qvtest::WriteFile(path, qvtest::LyingPng(chunk));
        QString error;
        EXPECT_LT(qvtest::PeakRssGrowthKb([&] {
                      EXPECT_TRUE(DecodeThumbnail(path, 64, nullptr, &error).isNull());
                      EXPECT_FALSE(ReadPictureSize(path).has_value());
                  }),
                  100 * 1024);
        EXPECT_FALSE(error.isEmpty());
    }
}

// Every reader holds the file's bytes while it decodes: eight threads making
// thumbnails of eight 100 MB files hold no more than the decode budget
// together, however small the pictures inside them are.
TEST_F(ThumbsTest, DecodesUnderWayHoldNoMoreThanTheBudgetWhateverTheFileSizes)
{
    QByteArray png = qvtest::BlankPng(64, 64);
    QByteArray padding;  // private chunks the reader passes over
    // Seven chunks of 15 MB make a file of about 105 MB around a picture of 64 x 64, so a budget
    // that counted pixels alone would not notice it.
    for (int i = 0; i < 7; ++i)
        padding += qvtest::PngChunk("prVt", QByteArray(15 * 1024 * 1024, 'x'));
    // The end chunk has no data and takes 12 bytes: length, type and checksum of 4 each.
    png.insert(png.size() - 12, padding);  // before the end chunk
    const QString first = dir.filePath("big0.png");
    qvtest::WriteFile(first, png);
    padding.clear();
    png.clear();
    QStringList files{first};
    for (int i = 1; i < 8; ++i) {  // the same bytes under other names, one copy on disk
        files << dir.filePath(QStringLiteral("big%1.png").arg(i));
        std::filesystem::create_hard_link(QFile::encodeName(first).toStdString(),
                                          QFile::encodeName(files.back()).toStdString());
    }
    std::atomic<int> made{0};
    const long growthKb = qvtest::PeakRssGrowthKb([&] {
        std::vector<std::thread> threads;
        for (const QString& file : files)
            threads.emplace_back([&, file] {
                if (DecodeThumbnail(file, 64).size() == QSize(64, 64))
                    ++made;
            });
        for (std::thread& t : threads)
            t.join();
    });
    // All eight must succeed, so a decode may not give up because others have taken the budget.
    EXPECT_EQ(made.load(), 8);
    // Eight files held at once would come to about 840 MB. The extra 64 MB leaves room for memory
    // other than the budgeted bytes.
    EXPECT_LT(growthKb, kThumbnailDecodeBudgetBytes / 1024 + 64 * 1024);
}

TEST_F(ThumbsTest, ModelShowsThePlaceholderUntilReadyAndForUnreadableFiles)
{
    TThumbnailModel model(64);
    QImage placeholder(64, 64, QImage::Format_RGB32);
    placeholder.fill(Qt::blue);
    model.SetPlaceholder(placeholder);
    QSignalSpy done(&model, &TThumbnailModel::AllDecoded);
    const QString good = Picture("good.jpg", 400, 300, Qt::green);
    const QString bad = Garbage("bad.jpg");
    model.SetItems({{good, " good.jpg"}, {bad, " bad.jpg"}, {dir.filePath("gone.jpg"), " gone.jpg"}});
    ASSERT_EQ(model.rowCount(), 3);
    // wait() reports only a signal that comes after it is called, so one already recorded has to
    // be accepted first. Unreadable and missing files must count as finished too, or AllDecoded
    // would not arrive for this list.
    ASSERT_TRUE(done.count() > 0 || done.wait(10000));
    EXPECT_TRUE(model.IsReady(0));
    EXPECT_TRUE(model.IsFailed(1));
    EXPECT_TRUE(model.IsFailed(2));
    const QImage shown = model.data(model.index(0), Qt::DecorationRole).value<QPixmap>().toImage();
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)).green() > 200, true);
    const QImage failed = model.data(model.index(1), Qt::DecorationRole).value<QPixmap>().toImage();
    EXPECT_EQ(QColor(failed.pixel(10, 10)), QColor(Qt::blue));
    EXPECT_TRUE(model.data(model.index(1), Qt::ToolTipRole).toString().startsWith("bad.jpg"));
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), " good.jpg");
}

TEST_F(ThumbsTest, ChangedFileIsDecodedAgain)
{
    const QString path = Picture("p.jpg", 200, 200, Qt::red);
    const QString before = TThumbnailCache::KeyOf(path, 64);
    TThumbnailModel model(64);
    QSignalSpy done(&model, &TThumbnailModel::AllDecoded);
    model.SetItems({{path, QString()}});
    ASSERT_TRUE(done.count() > 0 || done.wait(10000));
    // The file is rewritten only once the model is idle, so that no decoding is still reading it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.IsBusy(); }, 10000));
    Picture("p.jpg", 220, 200, Qt::blue);  // new size and contents
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The rewrite may fall in the same clock step as the first version, so the time is moved 5
    // seconds ahead to make the change certain.
    f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    f.close();
    EXPECT_NE(TThumbnailCache::KeyOf(path, 64), before);
    // Drops the signal of the first round, which would otherwise satisfy the check below before
    // the new picture is decoded.
    done.clear();
    model.SetItems({{path, QString()}});
    ASSERT_TRUE(done.count() > 0 || done.wait(10000));
    const QImage shown = model.data(model.index(0), Qt::DecorationRole).value<QPixmap>().toImage();
    EXPECT_GT(QColor(shown.pixel(32, 32)).blue(), 200);
}

TEST_F(ThumbsTest, DiskCacheKeepsThumbnailsUntilTheFileChanges)
{
    const TThumbnailDiskCache cache(dir.filePath("cache/Thumbnails"));
    const QString photo = Picture("p.jpg", 200, 100, Qt::red);
    QImage thumb(50, 25, QImage::Format_RGB32);
    thumb.fill(Qt::green);
    EXPECT_TRUE(cache.Find(photo, 50).isNull());
    ASSERT_TRUE(cache.Store(photo, 50, thumb));
    // Qt's permission flags are hexadecimal digits, not octal ones: 0x0070 covers the group and
    // 0x0007 everyone else.
    EXPECT_EQ(QFile::permissions(cache.Folder()) & 0x0077, 0);  // the user's alone
    const QImage found = cache.Find(photo, 50);
    ASSERT_EQ(found.size(), thumb.size());
    EXPECT_EQ(QColor(found.pixel(10, 10)), QColor(Qt::green));
    EXPECT_TRUE(cache.Find(photo, 64).isNull());  // another side is another entry

    // What makes an entry unusable: the file changed, or the entry is damaged.
    const struct {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        {"file touched", [&] {
             QFile f(photo);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime);
         }},
        {"file grown", [&] {
             QFile f(photo);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("x");
         }},
        {"entry cut short", [&] {
             QFile f(cache.EntryPath(photo, 50));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.resize(f.size() / 2);
         }},
        {"entry scribbled", [&] {
             QFile f(cache.EntryPath(photo, 50));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // Overwrites nine bytes starting 20 before the end, so the length stays the same and
             // gives no hint of the damage.
             f.seek(f.size() - 20);
             f.write("scribbled");
         }},
        {"entry is a folder", [&] {
             QFile::remove(cache.EntryPath(photo, 50));
             QDir().mkpath(cache.EntryPath(photo, 50));
         }},
    };
    // Changes to the photo carry over between cases, so each round stores an entry for its present
    // state and proves it readable before spoiling it. The removal clears a folder at the entry's
    // path; a plain file there is left for Store to replace.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(cache.EntryPath(photo, 50)).removeRecursively();
        ASSERT_TRUE(cache.Store(photo, 50, thumb));
        ASSERT_FALSE(cache.Find(photo, 50).isNull());
        c.spoil();
        EXPECT_TRUE(cache.Find(photo, 50).isNull());
    }
}

TEST_F(ThumbsTest, DiskCacheStaysWithinItsBoundDroppingTheLeastRecentlyUsed)
{
    // Noise packs badly: each entry is about 7 KB.
    QImage noise(48, 48, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The low bits of such a generator repeat after a few steps and would pack well, so
            // they are shifted out. That leaves 48 x 48 x 3 = 6912 bytes that hardly shrink.
            noise.setPixel(x, y, seed >> 8);
        }
    // Twelve entries of about 7 KB come to some 84 KB against a bound of 40 KB, so about five fit
    // and the others must go.
    const TThumbnailDiskCache cache(dir.filePath("cache"), 40 * 1024);
    const QDateTime past = QDateTime::currentDateTime().addSecs(-3600);
    QStringList files;
    for (int i = 0; i < 12; ++i) {
        files << Picture(QStringLiteral("f%1.png").arg(i), 8, 8, Qt::red);
        ASSERT_TRUE(cache.Store(files.last(), 48, noise));
        // Entries made one second apart; the first file is used all along.
        QFile entry(cache.EntryPath(files.last(), 48));
        ASSERT_TRUE(entry.open(QIODevice::ReadWrite));
        // Stamps an hour back and one second apart give a clear order, and leave an entry used now
        // later than all of them.
        entry.setFileTime(past.addSecs(i), QFileDevice::FileModificationTime);
        // Each lookup must renew the first file's entry. By its stamp alone it would be the oldest
        // and be dropped first.
        ASSERT_FALSE(cache.Find(files.first(), 48).isNull()) << i;
    }
    qint64 total = 0;
    for (const QFileInfo& e : QDir(cache.Folder()).entryInfoList(QDir::Files))
        total += e.size();
    EXPECT_LE(total, 40 * 1024);
    // The first and last entries alone make about 14 KB, so this lower limit catches a cache that
    // drops far more than it has to.
    EXPECT_GT(total, 20 * 1024);
    EXPECT_FALSE(cache.Find(files.first(), 48).isNull());
    EXPECT_FALSE(cache.Find(files.last(), 48).isNull());
    // The second file was stored early and not looked up until now, so it is among the first to
    // go.
    EXPECT_TRUE(cache.Find(files[1], 48).isNull());
}

TEST(ThumbnailCacheTest, LeastRecentlyUsedEntriesGoFirst)
{
    TThumbnailCache cache(2);
    QImage img(1, 1, QImage::Format_RGB32);
    cache.Insert("a", img);
    cache.Insert("b", img);
    QImage out;
    EXPECT_TRUE(cache.Find("a", out));  // a is now the most recent
    // A third entry exceeds the capacity of two. The lookup has put a ahead of b, so b is dropped;
    // going by insertion order would drop a instead.
    cache.Insert("c", img);
    EXPECT_TRUE(cache.Find("a", out));
    EXPECT_FALSE(cache.Find("b", out));
    EXPECT_TRUE(cache.Find("c", out));
    EXPECT_EQ(cache.Size(), 2);
}

}  // namespace
