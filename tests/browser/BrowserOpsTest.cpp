#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <functional>

#include <exiv2/exiv2.hpp>

#include "output/browser/BrowserOps.h"
#include "platform/rawproc/RawProcess.h"
#include "support/HelperStandIns.h"
#include "platform/text/Encoding.h"

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString WriteJpeg(const QString& path, int w = 40, int h = 30)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(30, 120, 200));
    EXPECT_TRUE(img.save(path, "JPG", 90));
    return path;
}

// Tags a JPEG through Exiv2 as a camera would.
void Tag(const QString& path, const std::function<void(Exiv2::ExifData&)>& fill)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    fill(exif);
    image->setExifData(exif);
    image->writeMetadata();
}

void CameraTags(Exiv2::ExifData& e, const char* exposure, int program)
{
    bool ok = false;
    e["Exif.Image.Make"] = "Camco";
    e["Exif.Image.Model"] = "X-100";
    e["Exif.Photo.DateTimeOriginal"] = "2021:07:14 10:20:30";
    e["Exif.Photo.FocalLength"] = Exiv2::URational(35, 1);
    e["Exif.Photo.ExposureTime"] = Exiv2::URational(Exiv2::parseRational(exposure, ok));
    e["Exif.Photo.FNumber"] = Exiv2::URational(56, 10);
    e["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
    e["Exif.Photo.ExposureProgram"] = uint16_t(program);
}

}  // namespace

TEST(PhotoData, RowsFromTheCameraData)
{
    QTemporaryDir dir;
    const struct {
        const char* what;
        const char* exposure;
        int program;
        QString exposureCell;  // what row 6 shows
        QString programCell;   // what row 9 shows
    } cases[] = {
        {"1/250 s, aperture priority", "1/250", 3, QStringLiteral("1/250"), QStringLiteral("Пр. диафрагмы")},
        {"1/3 s rounds to 3, landscape", "1/3", 8, QStringLiteral("1/3"), QStringLiteral("Пейзаж")},
        {"exposure 0 keeps the cell, unknown program keeps the cell", "0/1", 9, QStringLiteral("old6"),
         QStringLiteral("old9")},
    };
    QStringList previous;
    for (int i = 0; i < kPhotoDataRows; ++i)
        previous << QStringLiteral("old%1").arg(i);
    for (const auto& c : cases) {
        const QString path = WriteJpeg(dir.filePath("p.jpg"), 64, 48);
        Tag(path, [&](Exiv2::ExifData& e) { CameraTags(e, c.exposure, c.program); });
        TPhotoExif exif;
        ASSERT_TRUE(ReadPhotoExif(path, exif)) << c.what;
        ASSERT_TRUE(exif.HasExif) << c.what;
        const QStringList v = PhotoDataValues(path, QSize(64, 48), exif, previous);
        ASSERT_EQ(v.size(), kPhotoDataRows);
        EXPECT_EQ(v[0], QStringLiteral("p.jpg"));
        EXPECT_EQ(v[1], QStringLiteral("64 x 48"));
        EXPECT_EQ(v[2], QStringLiteral("14.07.2021 10:20:30"));
        EXPECT_EQ(v[3], QStringLiteral("Camco"));
        EXPECT_EQ(v[4], QStringLiteral("X-100"));
        EXPECT_EQ(v[5], QStringLiteral("35 мм"));
        EXPECT_EQ(v[6], c.exposureCell) << c.what;
        EXPECT_EQ(v[7], QStringLiteral("F/6"));
        EXPECT_EQ(v[8], QStringLiteral("400"));
        EXPECT_EQ(v[9], c.programCell) << c.what;
    }
}

TEST(PhotoData, WithoutExifOrReadableFileTheRowsShowDots)
{
    QTemporaryDir dir;
    const QString plain = WriteJpeg(dir.filePath("plain.jpg"));
    const QString broken = dir.filePath("broken.jpg");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture at all");
    f.close();
    for (const QString& path : {plain, broken}) {
        TPhotoExif exif;
        ReadPhotoExif(path, exif);
        EXPECT_FALSE(exif.HasExif);
        const QStringList v = PhotoDataValues(path, QSize(40, 30), exif, {});
        EXPECT_EQ(v[0], QFileInfo(path).fileName());
        for (int r = 2; r < kPhotoDataRows; ++r)
            EXPECT_EQ(v[r], QStringLiteral("...")) << r;
    }
    TPhotoExif none;
    EXPECT_FALSE(ReadPhotoExif(dir.filePath("gone.jpg"), none));
    EXPECT_EQ(ExposureProgramName(0), QString());
    EXPECT_EQ(ExposureProgramName(1), QStringLiteral("Ручной"));
    EXPECT_EQ(ExposureProgramName(7), QStringLiteral("Портрет"));
}

// A helper that lies in the description's answer (text for the block,
// another photo's block, a block whose directory lies outside it) changes no
// byte of the photo: the write is refused and said.
TEST(PhotoDescription, ALyingHelperChangesNoByteOfThePhoto)
{
    QTemporaryDir dir;
    const QString installed = TRawDecoderProcess::Program();
    const auto restore = qScopeGuard([&] {
        TRawDecoderProcess::SetProgram(installed);
        TRawDecoderProcess::EndIdleHelpers();
    });
    for (const QString& lie : {QStringLiteral("text"), QStringLiteral("other"), QStringLiteral("malformed")}) {
        SCOPED_TRACE(lie.toStdString());
        const QString path = WriteJpeg(dir.filePath(lie + QStringLiteral(".jpg")));
        Tag(path, [](Exiv2::ExifData& e) { CameraTags(e, "1/60", 2); });
        const QByteArray before = ReadAll(path);
        TRawDecoderProcess::EndIdleHelpers();
        TRawDecoderProcess::SetProgram(qvtest::LyingHelper(dir.path(), lie));
        QString error;
        EXPECT_FALSE(WritePhotoDescription(path, QStringLiteral("Дача"), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(ReadAll(path) == before) << "the photo changed";
    }
}

TEST(PhotoDescription, CyrillicTextIsSavedAndReadBackAsTyped)
{
    QTemporaryDir dir;
    const QString path = WriteJpeg(dir.filePath("photo.jpg"));
    Tag(path, [](Exiv2::ExifData& e) { CameraTags(e, "1/60", 2); });
    const QString typed = QStringLiteral("Дача у озера, лето — «Ёлки» №5");
    QString error;
    ASSERT_TRUE(WritePhotoDescription(path, typed, &error)) << error.toStdString();
    TPhotoExif exif;
    ASSERT_TRUE(ReadPhotoExif(path, exif));
    EXPECT_EQ(exif.Camera.ImageDescription, typed);
    EXPECT_EQ(exif.Camera.Make, QStringLiteral("Camco"));  // the rest of the block stays
    EXPECT_FALSE(QImage(path).isNull());
    // Clearing removes it.
    ASSERT_TRUE(WritePhotoDescription(path, QString(), &error));
    ASSERT_TRUE(ReadPhotoExif(path, exif));
    EXPECT_TRUE(exif.Camera.ImageDescription.isEmpty());
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(PhotoDescription, OlderWindows1251TextIsReadBack)
{
    QTemporaryDir dir;
    const QString path = WriteJpeg(dir.filePath("old.jpg"));
    const QByteArray cp = EncodeCp1251(QStringLiteral("Старое описание"));
    Tag(path, [&](Exiv2::ExifData& e) {
        Exiv2::AsciiValue v;
        v.read(std::string(cp.constData(), size_t(cp.size())));
        e.add(Exiv2::ExifKey("Exif.Image.ImageDescription"), &v);
    });
    TPhotoExif exif;
    ASSERT_TRUE(ReadPhotoExif(path, exif));
    EXPECT_EQ(exif.Camera.ImageDescription, QStringLiteral("Старое описание"));
}

TEST(PhotoDescription, AFailedWriteLeavesThePhotoByteIdenticalAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = WriteJpeg(dir.filePath("ro.jpg"));
    Tag(path, [](Exiv2::ExifData& e) { CameraTags(e, "1/60", 2); });
    const QByteArray before = ReadAll(path);
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    QString error;
    EXPECT_FALSE(WritePhotoDescription(path, QStringLiteral("текст"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("только для чтения"))) << error.toStdString();
    EXPECT_EQ(ReadAll(path), before);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    // A damaged JPEG is refused the same way.
    const QString damaged = dir.filePath("damaged.jpg");
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\xFF\xD8\xFF\xE1\x00\x10garbage", 12));
    f.close();
    const QByteArray damagedBefore = ReadAll(damaged);
    EXPECT_FALSE(WritePhotoDescription(damaged, QStringLiteral("текст"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(damaged), damagedBefore);
    // So is a file that is not a JPEG, and one that has gone.
    EXPECT_FALSE(WritePhotoDescription(dir.filePath("a.png"), QStringLiteral("x"), &error));
    EXPECT_FALSE(WritePhotoDescription(dir.filePath("gone.jpg"), QStringLiteral("x"), &error));
}

TEST(BrowserFolders, FavouritesKeepOnlyExistingFoldersInOrder)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("a");
    QDir(dir.path()).mkpath("b");
    const QString file = WriteJpeg(dir.filePath("f.jpg"));
    const QStringList in = {dir.filePath("b"), dir.filePath("gone"), file, QString(), dir.filePath("a"),
                            dir.filePath("b")};
    EXPECT_EQ(ExistingFolders(in), (QStringList{dir.filePath("b"), dir.filePath("a"), dir.filePath("b")}));
}

TEST(BrowserFolders, OnlyPicturesOfTheFolderItselfAreListed)
{
    QTemporaryDir dir;
    WriteJpeg(dir.filePath("b.JPG"));
    WriteJpeg(dir.filePath("a.jpg"));
    QFile(dir.filePath("notes.txt")).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkpath("sub.jpg");
    const QStringList files = BrowserImageFiles(dir.path());
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files[0].endsWith("a.jpg"));
    EXPECT_TRUE(files[1].endsWith("b.JPG"));
}

TEST(BrowserLook, SizesAndTheModernInnerRectangle)
{
    EXPECT_EQ(BrowserThumbSize(0), QSize(75, 75));
    EXPECT_EQ(BrowserThumbSize(1), QSize(102, 100));
    EXPECT_EQ(BrowserThumbSize(2), QSize(130, 125));
    EXPECT_EQ(BrowserThumbSize(3), QSize(170, 160));
    EXPECT_EQ(BrowserThumbSize(7), QSize(75, 75));
    // 94 x 188 maps the fractions exactly.
    EXPECT_EQ(ModernInnerRect(QRect(0, 0, 94, 188)), QRect(QPoint(16, 49), QPoint(76, 139)));
    EXPECT_EQ(ModernInnerRect(QRect(10, 20, 188, 376)), QRect(QPoint(42, 118), QPoint(163, 299)));
    const QRect r = ModernInnerRect(QRect(0, 0, 170, 160));
    EXPECT_EQ(r.left(), 170 * 16 / 94);
    EXPECT_EQ(r.right(), 170 * 77 / 94 - 1);
    EXPECT_EQ(r.top(), 160 * 49 / 188);
    EXPECT_EQ(r.bottom(), 160 * 140 / 188 - 1);

    QImage frame(2, 1, QImage::Format_ARGB32);
    frame.setPixel(0, 0, qRgba(100, 100, 100, 255));
    frame.setPixel(1, 0, qRgba(20, 250, 40, 128));
    const QImage sel = SelectedThumbFrame(frame);
    EXPECT_EQ(sel.pixel(0, 0), qRgba(50, 120, 50, 255));
    EXPECT_EQ(sel.pixel(1, 0), qRgba(0, 255, 0, 128));
}
