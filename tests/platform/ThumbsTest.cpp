#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "platform/thumbs/ThumbDecode.h"
#include "platform/thumbs/ThumbnailCache.h"
#include "platform/thumbs/ThumbnailGrid.h"

namespace {

class ThumbsTest : public ::testing::Test {
protected:
    QString Picture(const QString& name, int w, int h, QColor color)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(color);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(img.save(path, nullptr, 95));
        return path;
    }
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
    QTest::qWait(20);
    Picture("p.jpg", 220, 200, Qt::blue);  // new size and contents
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    f.close();
    EXPECT_NE(TThumbnailCache::KeyOf(path, 64), before);
    done.clear();
    model.SetItems({{path, QString()}});
    ASSERT_TRUE(done.count() > 0 || done.wait(10000));
    const QImage shown = model.data(model.index(0), Qt::DecorationRole).value<QPixmap>().toImage();
    EXPECT_GT(QColor(shown.pixel(32, 32)).blue(), 200);
}

TEST(ThumbnailCacheTest, LeastRecentlyUsedEntriesGoFirst)
{
    TThumbnailCache cache(2);
    QImage img(1, 1, QImage::Format_RGB32);
    cache.Insert("a", img);
    cache.Insert("b", img);
    QImage out;
    EXPECT_TRUE(cache.Find("a", out));  // a is now the most recent
    cache.Insert("c", img);
    EXPECT_TRUE(cache.Find("a", out));
    EXPECT_FALSE(cache.Find("b", out));
    EXPECT_TRUE(cache.Find("c", out));
    EXPECT_EQ(cache.Size(), 2);
}

}  // namespace
