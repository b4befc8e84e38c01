#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolButton>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <csignal>
#include <cstdio>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exiv2/exiv2.hpp>
#include <png.h>
#include <tiffio.h>

#include "automation/MacroOperationTable.h"
#include "automation/batch/BatchOps.h"
#include "automation/batch/BatchRun.h"
#include "automation/batch/TBatchPage.h"
#include "document/save/SaveFormats.h"
#include "output/browser/TForm1.h"
#include "output/jpeg/JpegForms.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/fs/SafeFile.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/Globals.h"
#include "shell/dialogs/TFinaBatch.h"
#include "support/MetadataSaveFixture.h"
#include "support/WindowDriver.h"
#include "support/ScriptedDialogs.h"

namespace {

class SaveKeepsDataTest : public qvtest::MetadataSaveFixture {
protected:
    QString WritePicture(const QString& name, int w = 40, int h = 30)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(30 + x), uint8_t(60 + y), 90);
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, &error)) << error.toStdString();
        return path;
    }

    static bool IsRed(const QString& path)
    {
        TIEBitmap bmp;
        if (!LoadImageFile(path, bmp, nullptr, nullptr))
            return false;
        const uint32_t p = bmp.Pixel(1, 1);
        return ((p >> 16) & 0xFF) > 230 && ((p >> 8) & 0xFF) < 25;
    }

    QStringList Entries() const
    {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
};

// An RGB display profile of the given size (a multiple of 4) whose header
// passes libpng's checks: its size, "mntr", "RGB ", "XYZ ", "acsp", the D50
// illuminant and an empty tag table; the rest is filler.
QByteArray FakeIccProfile(int size)
{
    QByteArray icc(size, '\0');
    for (int i = 132; i < size; ++i)
        icc[i] = char(i * 13);
    const auto be32 = [&](int at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            icc[at + k] = char(v >> (24 - 8 * k));
    };
    be32(0, uint32_t(size));
    icc.replace(12, 12, "mntrRGB XYZ ");
    icc.replace(36, 4, "acsp");
    be32(68, 0xF6D6);  // D50: X 0.9642, Y 1.0, Z 0.8249 in s15.16
    be32(72, 0x10000);
    be32(76, 0xD32D);
    return icc;
}

// What libpng's own reader makes of a PNG file's colour profile, with every
// warning and error it reports on the way.
struct TPngProfile {
    QByteArray Name;
    QByteArray Profile;
    QStringList Complaints;
};

TPngProfile ReadPngProfileWithLibpng(const QString& path)
{
    TPngProfile result;
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!f) {
        result.Complaints << QStringLiteral("cannot open");
        return result;
    }
    const auto complain = [](png_structp png, png_const_charp msg) {
        static_cast<QStringList*>(png_get_error_ptr(png))->append(QString::fromLatin1(msg));
    };
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &result.Complaints,
                                             [](png_structp png, png_const_charp msg) {
                                                 static_cast<QStringList*>(png_get_error_ptr(png))
                                                     ->append(QString::fromLatin1(msg));
                                                 png_longjmp(png, 1);
                                             },
                                             complain);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        if (png_get_iCCP(png, info, &name, &compression, &profile, &length)) {
            result.Name = QByteArray(name);
            result.Profile = QByteArray(reinterpret_cast<const char*>(profile), qsizetype(length));
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return result;
}

// What a photo carries, as an outside reader (Exiv2) finds it in a file.
struct TCarried {
    std::string Make, Model, Taken, Software, Orientation, Creator, City;
    QByteArray Profile;
};

TCarried ReadCarried(const QString& path)
{
    TCarried c;
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    const auto exif = [&](const char* key) {
        const auto it = image->exifData().findKey(Exiv2::ExifKey(key));
        return it == image->exifData().end() ? std::string() : it->toString();
    };
    c.Make = exif("Exif.Image.Make");
    c.Model = exif("Exif.Image.Model");
    c.Taken = exif("Exif.Photo.DateTimeOriginal");
    c.Software = exif("Exif.Image.Software");
    c.Orientation = exif("Exif.Image.Orientation");
    const auto creator = image->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.creator"));
    if (creator != image->xmpData().end())
        c.Creator = creator->toString();
    const auto city = image->iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.City"));
    if (city != image->iptcData().end())
        c.City = city->toString();
    if (image->iccProfileDefined()) {
        c.Profile = QByteArray(reinterpret_cast<const char*>(image->iccProfile()->pData_),
                               qsizetype(image->iccProfile()->size_));
    } else if (path.endsWith(QLatin1String(".psd"))) {
        // Exiv2 reads no profile from a PSD: the program's reader tells.
        TIEBitmap bmp;
        TImageIOParams params;
        if (LoadImageFile(path, bmp, &params, nullptr))
            c.Profile = params.IccProfile;
    }
    return c;
}

}  // namespace

// Every fast-export command writes its own format under its own extension,
// whatever the previous save used.
TEST_F(SaveKeepsDataTest, FastExportWritesItsOwnFormat)
{
    form->OpenNewFile(WritePicture(QStringLiteral("src.jpg")));
    Change();
    {  // the run's last save was a JPEG
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(dir.filePath(QStringLiteral("first")), sfJpeg - 1);
        ASSERT_TRUE(form->mnSaveAsByExt(-1));
    }
    const struct {
        const char* item;
        int filterIndex;
        const char* ext;
        QByteArray magic;
    } cases[] = {
        {"GI1", sfPng, "png", QByteArray("\x89PNG\r\n", 6)},
        {"BMP1", sfBmp, "bmp", QByteArray("BM")},
        {"IFF1", sfGif, "gif", QByteArray("GIF8")},
        {"IFF2", sfTiff, "tif", QByteArray("II*\0", 4)},
        {"JPEG1", sfJpeg, "jpeg", QByteArray("\xFF\xD8\xFF", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const QString bare = dir.filePath(QStringLiteral("fast-") + QString::fromLatin1(c.item));
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(bare, c.filterIndex - 1);  // the user keeps the preselected format
        form->Command(QString::fromLatin1(c.item))->trigger();
        EXPECT_EQ(dialogs.Seen().front().filterIndex, c.filterIndex - 1);
        const QString written = bare + QLatin1Char('.') + QString::fromLatin1(c.ext);
        ASSERT_TRUE(QFile::exists(written)) << Entries().join(' ').toStdString();
        EXPECT_TRUE(Bytes(written).startsWith(c.magic));
        EXPECT_TRUE(IsRed(written));
        EXPECT_EQ(form->CurrentFileName, written);
    }
}

// Saving through a symbolic link replaces the file it points to (keeping its
// permissions); the link stays a link.
TEST_F(SaveKeepsDataTest, SavingThroughASymbolicLinkUpdatesItsTarget)
{
    QDir(dir.path()).mkdir(QStringLiteral("real"));
    const QString target = WritePicture(QStringLiteral("real/photo.png"));
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    const QString link = dir.filePath(QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(QStringLiteral("real/photo.png"), link));

    form->OpenNewFile(link);
    Change();
    form->SavaModa = QStringLiteral("1");
    qvtest::ScriptedDialogs dialogs;  // a link is no second name of the file: nothing to ask
    qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));

    EXPECT_TRUE(dialogs.Seen().empty()) << dialogs.LastText().toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(IsRed(target));
    EXPECT_EQ(QFile::permissions(target),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser |
                  QFileDevice::ReadGroup);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{"photo.png"});
}

// A TIFF whose IPTC records lie whole among the Photoshop image resources
// (tag 34377, resource 0x0404, after another resource with a name), with
// only their first quarter in the IPTC tag (33723: a writer that counted
// the records' length in 4-byte units), keeps its keywords and city after
// "Сохранить"; so does one with the Photoshop block alone.
TEST_F(SaveKeepsDataTest, ATiffKeepsTheIptcOfItsPhotoshopBlock)
{
    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.City"] = "Harbourtown";
    for (const char* keyword : {"seaside", "pier"}) {
        Exiv2::Iptcdatum d(Exiv2::IptcKey("Iptc.Application2.Keywords"));
        d.setValue(keyword);
        iptc.add(d);
    }
    const Exiv2::DataBuf iim = Exiv2::IptcParser::encode(iptc);
    const auto resource = [](uint16_t id, const QByteArray& name, const QByteArray& data) {
        QByteArray r("8BIM");
        r += char(id >> 8);
        r += char(id & 0xFF);
        r += char(name.size());
        r += name;
        if (r.size() % 2)
            r += '\0';
        for (int k = 0; k < 4; ++k)
            r += char(uint32_t(data.size()) >> (24 - 8 * k));
        r += data;
        if (r.size() % 2)
            r += '\0';
        return r;
    };
    const QByteArray records(reinterpret_cast<const char*>(iim.pData_), qsizetype(iim.size_));
    const QByteArray block = resource(0x03ED, "res", QByteArray(16, '\1')) + resource(0x0404, {}, records);

    for (const bool quarterInIptcTag : {true, false}) {
        SCOPED_TRACE(quarterInIptcTag);
        const QString path = dir.filePath(QStringLiteral("keywords%1.tif").arg(int(quarterInIptcTag)));
        {
            TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
            ASSERT_TRUE(t);
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16u);
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, 8u);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8u);
            TIFFSetField(t, TIFFTAG_PHOTOSHOP, uint32_t(block.size()), block.constData());
            if (quarterInIptcTag)
                TIFFSetField(t, TIFFTAG_RICHTIFFIPTC, uint32_t(records.size() / 4), records.constData());
            std::vector<uint8_t> row(16 * 3, 120);
            for (uint32_t y = 0; y < 8; ++y)
                ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1);
            TIFFClose(t);
        }

        form->OpenNewFile(path);
        ASSERT_EQ(form->CurrentFileName, path);
        Change();
        form->SavaModa = QStringLiteral("1");
        qvtest::ScriptedDialogs dialogs;
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
        ASSERT_FALSE(ImageModified);
        ASSERT_TRUE(IsRed(path));

        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        std::vector<std::string> keywords;
        std::string city;
        for (const Exiv2::Iptcdatum& d : image->iptcData()) {
            if (d.key() == "Iptc.Application2.Keywords")
                keywords.push_back(d.toString());
            if (d.key() == "Iptc.Application2.City")
                city = d.toString();
        }
        EXPECT_EQ(keywords, (std::vector<std::string>{"seaside", "pier"}));
        EXPECT_EQ(city, "Harbourtown");
    }
}

// A writer killed half-way leaves its temporary file; the next save into that
// folder removes it, but never the temporary file of a writer still running.
TEST_F(SaveKeepsDataTest, ASaveKilledHalfWayLeavesNothingAfterTheNextSave)
{
    const QString path = WritePicture(QStringLiteral("photo.png"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TFileReplacement file(path);
        if (file.Open())
            file.Write("\x89PNG half", 9);
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(Entries().size(), 2u) << Entries().join(' ').toStdString();  // the photo and a hidden leftover

    // A temporary file of a writer that still runs (this process).
    const QString live = dir.filePath(QStringLiteral(".other.png.qvtmp-%1-abcdef").arg(getpid()));
    ASSERT_TRUE(WriteFileAtomic(live, "busy"));

    form->OpenNewFile(path);
    Change();
    form->SavaModa = QStringLiteral("1");
    qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
    EXPECT_FALSE(ImageModified);
    EXPECT_TRUE(IsRed(path));
    EXPECT_EQ(Entries(), (QStringList{QFileInfo(live).fileName(), "photo.png"}));
}

// The program killed during a save leaves a hidden temporary file beside the
// target; the next start removes it from the folders of the recent photos
// and of the last save, and nothing else: not the temporary file of a writer
// that still runs, nor one a writer holds locked, nor a file of the user's
// named alike, nor anything in folders the program has no reason to look in.
TEST_F(SaveKeepsDataTest, TheNextStartRemovesWhatASaveKilledHalfWayLeft)
{
    QTemporaryDir savedTo, elsewhere;
    const QString opened = WritePicture(QStringLiteral("photo.png"));
    form->OpenNewFile(opened);  // now a recent photo
    ASSERT_EQ(form->CurrentFileName, opened);
    Change();
    const QString saved = savedTo.filePath(QStringLiteral("copy.png"));
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(saved, SaveFilterIndexForExt(QStringLiteral("png")) - 1);
        ASSERT_TRUE(form->mnSaveAsByExt(-1));
    }
    ASSERT_TRUE(QFile::exists(saved));

    // A save into each folder killed half-way, in an earlier run.
    auto killedSave = [](const QString& target) {
        const pid_t child = fork();
        if (child == 0) {
            TFileReplacement file(target);
            if (file.Open())
                file.Write("\x89PNG half", 9);
            raise(SIGKILL);
            _exit(1);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
    };
    killedSave(opened);
    killedSave(saved);
    killedSave(elsewhere.filePath(QStringLiteral("other.png")));
    // Beside them: a writer of this process at work, a writer that holds its
    // file locked (its process id unknown here, as in another namespace), and
    // files of the user's that merely look alike.
    const QString live = dir.filePath(QStringLiteral(".photo.png.qvtmp-%1-abcdef").arg(getpid()));
    const QString locked = dir.filePath(QStringLiteral(".photo.png.qvtmp-99999999-lockme"));
    const QStringList users = {dir.filePath(QStringLiteral(".photo.png.qvtmp-99999999-abc")),
                               dir.filePath(QStringLiteral("photo.png.qvtmp-99999999-abcdef")),
                               savedTo.filePath(QStringLiteral(".notes.qvtmp-x-abcdef"))};
    for (const QString& f : QStringList{live, locked} + users) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    QFile lockedFile(locked);
    ASSERT_TRUE(lockedFile.open(QIODevice::ReadOnly));
    ASSERT_EQ(flock(lockedFile.handle(), LOCK_EX | LOCK_NB), 0);
    const QDateTime earlier = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString& folder : {dir.path(), savedTo.path(), elsewhere.path()})
        for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
            QFile file(f.filePath());
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(earlier, QFileDevice::FileModificationTime));
        }
    auto hidden = [](const QString& folder) {
        return QDir(folder).entryList({QStringLiteral(".*.qvtmp-*")}, QDir::Files | QDir::Hidden).size();
    };
    ASSERT_EQ(hidden(dir.path()), 4);
    ASSERT_EQ(hidden(savedTo.path()), 2);

    // The next start.
    ImageModified = false;
    form.reset();
    qvtest::PrepareProgramRun();
    form = std::make_unique<TMainForm>();
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    QThreadPool::globalInstance()->waitForDone();

    QStringList kept = {QFileInfo(users[0]).fileName(), QFileInfo(locked).fileName(), QFileInfo(live).fileName(),
                        "photo.png", QFileInfo(users[1]).fileName()};
    kept.sort();
    QStringList left = Entries();
    left.sort();
    EXPECT_EQ(left.join(QLatin1Char(' ')), kept.join(QLatin1Char(' ')));
    left = QDir(savedTo.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left.join(QLatin1Char(' ')), QFileInfo(users[2]).fileName() + QStringLiteral(" copy.png"));
    EXPECT_EQ(hidden(elsewhere.path()), 1);
}

// The colour profile, XMP and IPTC of a JPEG survive a save; a PNG and a TIFF
// saved from it keep the profile.
TEST_F(SaveKeepsDataTest, AJpegSaveKeepsItsProfileXmpAndIptc)
{
    const QString path = WritePicture(QStringLiteral("wide.jpg"), 64, 48);
    const QByteArray icc = FakeIccProfile(560);
    {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte*>(icc.constData()), long(icc.size()));
        image->setIccProfile(profile);
        Exiv2::XmpData xmp;
        xmp["Xmp.dc.creator"] = "Тестовый автор";
        image->setXmpData(xmp);
        Exiv2::IptcData iptc;
        iptc["Iptc.Application2.Keywords"] = "seaside";
        iptc["Iptc.Application2.City"] = "Harbourtown";
        image->setIptcData(iptc);
        image->writeMetadata();
    }
    form->OpenNewFile(path);
    Change();
    form->SavaModa = QStringLiteral("1");
    qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
    ASSERT_FALSE(ImageModified);
    EXPECT_TRUE(IsRed(path));

    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    ASSERT_TRUE(image->iccProfileDefined());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image->iccProfile()->pData_), int(image->iccProfile()->size_)),
              icc);
    const auto creator = image->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.creator"));
    ASSERT_NE(creator, image->xmpData().end());
    EXPECT_EQ(QString::fromStdString(creator->toString()), QStringLiteral("Тестовый автор"));
    const auto city = image->iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.City"));
    ASSERT_NE(city, image->iptcData().end());
    EXPECT_EQ(city->toString(), "Harbourtown");

    for (const char* name : {"wide.png", "wide.tif"}) {
        SCOPED_TRACE(name);
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(dir.filePath(QString::fromLatin1(name)), SaveFilterIndexForExt(QFileInfo(name).suffix()) - 1);
        ASSERT_TRUE(form->mnSaveAsByExt(-1));
        TIEBitmap back;
        TImageIOParams params;
        ASSERT_TRUE(LoadImageFile(dir.filePath(QString::fromLatin1(name)), back, &params, nullptr));
        EXPECT_EQ(params.IccProfile, icc);
    }
    // A profile without a name of its own is stored under a valid one, and
    // libpng's reader takes it without a complaint.
    const TPngProfile png = ReadPngProfileWithLibpng(dir.filePath(QStringLiteral("wide.png")));
    EXPECT_TRUE(png.Complaints.isEmpty()) << png.Complaints.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(png.Name, QByteArray("ICC Profile"));
    EXPECT_EQ(png.Profile, icc);
}

// A PNG's profile keeps the name it was read with through an edit and a save.
TEST_F(SaveKeepsDataTest, APngSaveKeepsItsProfileUnderItsName)
{
    const QByteArray icc = FakeIccProfile(700);
    TIEBitmap bmp(40, 30);
    bmp.Fill(30, 60, 90);
    TImageIOParams params;
    params.IccProfile = icc;
    params.IccProfileName = "Adobe RGB (1998)";
    const QString path = dir.filePath(QStringLiteral("wide.png"));
    QString error;
    ASSERT_TRUE(SaveImageFile(path, bmp, params, &error)) << error.toStdString();
    form->OpenNewFile(path);
    Change();
    form->SavaModa = QStringLiteral("1");
    qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
    ASSERT_FALSE(ImageModified);
    ASSERT_TRUE(IsRed(path));
    const TPngProfile png = ReadPngProfileWithLibpng(path);
    EXPECT_TRUE(png.Complaints.isEmpty()) << png.Complaints.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(png.Name, QByteArray("Adobe RGB (1998)"));
    EXPECT_EQ(png.Profile, icc);
}

// The common causes of a failed save are told in the program's words; the
// system's own (English) words are kept for the log only.
TEST_F(SaveKeepsDataTest, AFullDiskIsToldInTheProgramsWords)
{
    const QString path = WritePicture(QStringLiteral("big.png"), 200, 150);
    form->OpenNewFile(path);
    Change();
    QCoreApplication::sendPostedEvents();  // the open's deferred recent-list write, before the disk fails
    form->SavaModa = QStringLiteral("1");
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    const QStringList lines = dialogs.LastText().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("На диске недостаточно места для файла такого размера.")))
        << dialogs.LastText().toStdString();
    EXPECT_FALSE(dialogs.LastText().contains(QString::fromLocal8Bit(strerror(EFBIG))));
    EXPECT_TRUE(ImageModified);
}

namespace {

// The CRC a PNG chunk ends with (over its type and data).
uint32_t PngCrc(const QByteArray& bytes)
{
    uint32_t c = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        c ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// The PNG with an eXIf chunk of that EXIF block right after its header.
QByteArray WithExifChunk(QByteArray png, const QByteArray& exif)
{
    QByteArray chunk;
    const auto be32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            chunk.append(char(v >> (24 - 8 * k)));
    };
    be32(uint32_t(exif.size()));
    const QByteArray body = QByteArray("eXIf") + exif;
    chunk += body;
    be32(PngCrc(body));
    png.insert(8 + 25, chunk);  // the signature and the IHDR chunk
    return png;
}

}  // namespace

// A photo's camera data (EXIF), XMP, IPTC and colour profile come out again
// in every format that holds them (JPEG, PNG, TIFF, PSD), whatever format it
// came from (a PNG's EXIF in its text chunk or in an eXIf chunk, as cameras
// and phones write it) and whichever road writes it: "Сохранить" over the
// file after an edit, "Сохранить как...", fast export and the batch page.
// The orientation is reset (the pixels are written upright) and the
// Software text is the program's. Each file is read back by Exiv2.
TEST_F(SaveKeepsDataTest, EveryFormatThatHoldsMetadataKeepsItOnEveryRoad)
{
    const QByteArray icc = FakeIccProfile(400);
    const auto cameraData = [](Exiv2::ExifData& exif) {
        exif["Exif.Image.Make"] = "Testmaker";
        exif["Exif.Image.Model"] = "TM-1";
        exif["Exif.Image.Orientation"] = uint16_t(1);
        exif["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
    };
    // A source photo of the format, its metadata written by Exiv2; with
    // `exifChunk` (PNG) the EXIF goes into an eXIf chunk of its own instead.
    const auto source = [&](const QString& name, bool exifChunk) {
        const QString path = dir.filePath(name);
        TIEBitmap bmp(48, 32);
        bmp.Fill(30, 60, 90);
        TImageIOParams params;
        params.IccProfile = icc;  // Exiv2 writes no profile into a PSD
        EXPECT_TRUE(SaveImageFile(path, bmp, params, nullptr));
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        if (!exifChunk)
            cameraData(image->exifData());
        Exiv2::XmpData xmp;
        xmp["Xmp.dc.creator"] = "Тестовый автор";
        image->setXmpData(xmp);
        Exiv2::IptcData iptc;
        iptc["Iptc.Application2.City"] = "Harbourtown";
        image->setIptcData(iptc);
        Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte*>(icc.constData()), long(icc.size()));
        image->setIccProfile(profile);
        image->writeMetadata();
        if (exifChunk) {
            Exiv2::ExifData exif;
            cameraData(exif);
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
            const QByteArray png = WithExifChunk(
                Bytes(path), QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size())));
            EXPECT_TRUE(WriteFileAtomic(path, png));
            EXPECT_FALSE(png.contains("Raw profile type exif"));  // the chunk is the only EXIF
        }
        return path;
    };
    const auto expectKept = [&](const QString& path, const char* software) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        ASSERT_TRUE(QFile::exists(path));
        const TCarried c = ReadCarried(path);
        EXPECT_EQ(c.Make, "Testmaker");
        EXPECT_EQ(c.Model, "TM-1");
        EXPECT_EQ(c.Taken, "2024:05:06 07:08:09");
        EXPECT_EQ(c.Software, software);
        EXPECT_TRUE(c.Orientation.empty() || c.Orientation == "1") << c.Orientation;
        EXPECT_EQ(QString::fromStdString(c.Creator), QStringLiteral("Тестовый автор"));
        EXPECT_EQ(c.City, "Harbourtown");
        EXPECT_EQ(c.Profile, icc);
    };
    const QStringList formats{"jpg", "png", "tif", "psd"};
    QStringList sources;
    for (const QString& from : formats)
        sources << source(QStringLiteral("src-%1.%1").arg(from), false);
    sources << source(QStringLiteral("src-exif.png"), true);
    for (const QString& src : sources) {  // the fixtures themselves
        SCOPED_TRACE(src.toStdString());
        const TCarried c = ReadCarried(src);
        ASSERT_EQ(c.Make, "Testmaker");
        ASSERT_EQ(c.City, "Harbourtown");
    }

    // The batch page, opened from the menu: the photos added through
    // "Добавить фото", each format that holds metadata chosen in its list,
    // the output folder typed and " Начать обработку" pressed.
    TForm1* browser = BrowserForm(form.get());
    ASSERT_TRUE(browser);
    TBatchPage* page = TBatchPage::Of(browser);
    ASSERT_TRUE(page);
    TFinaBatch::OpenFolderHook() = [](const QString&) {};
    auto noFolder = qScopeGuard([] { TFinaBatch::OpenFolderHook() = {}; });
    const bool shown = qvtest::WithNextWindow(
        [&] { qvtest::ClickMenuItem(*form, QStringLiteral("N189")); },
        [&](QWidget& window) {
            ASSERT_EQ(&window, browser);
            ASSERT_EQ(browser->MTabs->currentWidget(), browser->BatchPage);
            {
                qvtest::ScriptedDialogs dialogs;
                TDialogAnswer files;
                files.result = mrOk;
                files.files = sources;
                dialogs.Answer(files);
                qvtest::Click(page->OpenPhotoSB);
                ASSERT_EQ(page->Files(), sources);
            }
            for (const TBatchFormat format : {TBatchFormat::Jpeg, TBatchFormat::Png, TBatchFormat::Tiff}) {
                SCOPED_TRACE(BatchFormatNames().value(int(format)).toStdString());
                QTemporaryDir out;
                qvtest::ChooseItem(page->BatchFormat, int(format));
                qvtest::TypeKeys(page->BaDir, out.path());
                bool finished = false;
                SetModalShowHook([&](QDialog& d) {
                    if (auto* fina = qobject_cast<TFinaBatch*>(&d)) {
                        finished = true;
                        fina->ButtonClose->click();
                    }
                });
                qvtest::Click(page->BitBtn1);
                SetModalShowHook({});
                EXPECT_TRUE(finished);
                const TBatchResult& result = page->LastResult();
                ASSERT_EQ(result.Written, int(sources.size())) << result.Reason.toStdString();
                ASSERT_EQ(QDir(out.path()).entryList(QDir::Files).size(), sources.size());
                for (int i = 0; i < int(sources.size()); ++i) {
                    SCOPED_TRACE(sources[i].toStdString());
                    const QString written = result.Outputs.value(i);
                    EXPECT_EQ(QFileInfo(written).absolutePath(), out.path());
                    EXPECT_TRUE(written.endsWith(BatchFormatExtension(format)));
                    expectKept(written, "Tevramix");
                }
            }
        });
    ASSERT_TRUE(shown);

    for (const QString& src : sources) {
        const QString from = QFileInfo(src).completeBaseName();
        SCOPED_TRACE(from.toStdString());
        // "Сохранить как..." into every format, from an edited picture.
        for (const QString& to : formats) {
            form->OpenNewFile(src);
            ASSERT_TRUE(form->HasPicture());
            Change();
            const QString out = dir.filePath(QStringLiteral("as-%1.%2").arg(from, to));
            qvtest::ScriptedDialogs dialogs;
            dialogs.File(out, SaveFilterIndexForExt(to) - 1);
            ASSERT_TRUE(form->mnSaveAsByExt(-1));
            EXPECT_TRUE(IsRed(out));
            expectKept(out, "Quarvelink");
        }
        // Fast export.
        const struct {
            const char* item;
            int filter;
            const char* ext;
        } fast[] = {{"GI1", sfPng, "png"}, {"IFF2", sfTiff, "tif"}, {"JPEG1", sfJpeg, "jpeg"}};
        for (const auto& f : fast) {
            form->OpenNewFile(src);
            Change();
            const QString bare = dir.filePath(QStringLiteral("fast-%1-%2").arg(from, QLatin1String(f.item)));
            qvtest::ScriptedDialogs dialogs;
            dialogs.File(bare, f.filter - 1);
            form->Command(QString::fromLatin1(f.item))->trigger();
            expectKept(bare + QLatin1Char('.') + QLatin1String(f.ext), "Quarvelink");
        }
        // "Сохранить" over the file itself, last (the source changes).
        form->OpenNewFile(src);
        Change();
        form->SavaModa = QStringLiteral("1");
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
        ASSERT_FALSE(ImageModified);
        EXPECT_TRUE(IsRed(src));
        expectKept(src, "Quarvelink");
    }
}

// A photo stored turned (orientation 6) and 80 x 60, both stated in its EXIF
// block and its XMP packet, opened upright (60 x 80) and halved to 30 x 40:
// each saved format's XMP says orientation 1 and 30 x 40, as its EXIF does,
// and keeps the rest of the packet; a program that reads XMP turns nothing
// twice.
TEST_F(SaveKeepsDataTest, TheXmpPacketSaysTheWrittenOrientationAndSizeAsTheExifDoes)
{
    const QString path = WritePicture(QStringLiteral("turned.jpg"), 80, 60);
    {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "Testmaker";
        exif["Exif.Image.Orientation"] = uint16_t(6);
        exif["Exif.Photo.PixelXDimension"] = uint32_t(80);
        exif["Exif.Photo.PixelYDimension"] = uint32_t(60);
        image->setExifData(exif);
        Exiv2::XmpData xmp;
        xmp["Xmp.tiff.Orientation"] = uint16_t(6);
        xmp["Xmp.tiff.ImageWidth"] = uint32_t(80);
        xmp["Xmp.tiff.ImageLength"] = uint32_t(60);
        xmp["Xmp.exif.PixelXDimension"] = uint32_t(80);
        xmp["Xmp.exif.PixelYDimension"] = uint32_t(60);
        xmp["Xmp.dc.creator"] = "Тестовый автор";
        image->setXmpData(xmp);
        image->writeMetadata();
    }
    form->OpenNewFile(path);
    ASSERT_EQ(form->ImgView->Bitmap().Width(), 60);  // upright
    TBitmap32& bmp = form->ImgView->Bitmap();
    bmp.SetSize(30, 40);
    bmp.FillRect(0, 0, 30, 40, 0xFFFF0000u);
    form->SaveTemp(QStringLiteral("Шаг"), TMacroOperationId::None);
    for (const char* ext : {"jpg", "png", "tif", "psd"}) {
        SCOPED_TRACE(ext);
        const QString out = dir.filePath(QStringLiteral("saved.") + QLatin1String(ext));
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(out, SaveFilterIndexForExt(QLatin1String(ext)) - 1);
        ASSERT_TRUE(form->mnSaveAsByExt(-1));
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(out).toStdString());
        image->readMetadata();
        const auto xmp = [&](const char* key) {
            const auto it = image->xmpData().findKey(Exiv2::XmpKey(key));
            return it == image->xmpData().end() ? std::string("(none)") : it->toString();
        };
        EXPECT_EQ(xmp("Xmp.tiff.Orientation"), "1");
        EXPECT_EQ(xmp("Xmp.tiff.ImageWidth"), "30");
        EXPECT_EQ(xmp("Xmp.tiff.ImageLength"), "40");
        EXPECT_EQ(xmp("Xmp.exif.PixelXDimension"), "30");
        EXPECT_EQ(xmp("Xmp.exif.PixelYDimension"), "40");
        EXPECT_EQ(QString::fromStdString(xmp("Xmp.dc.creator")), QStringLiteral("Тестовый автор"));
        const auto exif = [&](const char* key) {
            const auto it = image->exifData().findKey(Exiv2::ExifKey(key));
            return it == image->exifData().end() ? std::string() : it->toString();
        };
        EXPECT_EQ(exif("Exif.Image.Orientation"), "1");
        EXPECT_EQ(exif("Exif.Photo.PixelXDimension"), "30");
    }
}

namespace {

// An EXIF block (a little-endian TIFF stream) written by hand, its first
// directory holding, in tag order: the maker's name as it should be, the
// model and the date with their text placed far outside the block, the
// orientation, an author entry of a type no TIFF reader knows, and a
// pointer to a sound EXIF directory holding the date the photo was taken.
QByteArray DamagedExifBlock()
{
    QByteArray b;
    const auto u16 = [&](uint16_t v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto u32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b.append(char(v >> (8 * k)));
    };
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        u16(tag);
        u16(type);
        u32(count);
        u32(value);
    };
    constexpr uint32_t kIfd0 = 8, kEntries = 6;
    constexpr uint32_t kExifIfd = kIfd0 + 2 + 12 * kEntries + 4;  // 86
    constexpr uint32_t kMake = kExifIfd + 2 + 12 + 4;              // 104
    constexpr uint32_t kTaken = kMake + 6;                          // 110
    b.append("II");
    u16(42);
    u32(kIfd0);
    u16(kEntries);
    entry(0x010f, 2, 6, kMake);            // Make
    entry(0x0110, 2, 20, 0x7FFF0000u);     // Model, far outside
    entry(0x0112, 3, 1, 1);                // Orientation
    entry(0x0132, 2, 20, 0xFFFFFFF0u);     // DateTime, far outside
    entry(0x013b, 0xFFF0, 1, 0x41414141);  // Artist, of no known type
    entry(0x8769, 4, 1, kExifIfd);         // the EXIF directory
    u32(0);
    u16(1);
    entry(0x9003, 2, 20, kTaken);  // DateTimeOriginal
    u32(0);
    b.append("Maker", 6);
    b.append("2024:05:06 07:08:09", 20);
    return b;
}

// The JPEG with that block in an APP1 segment after its JFIF header.
QByteArray WithExifSegment(const QByteArray& jpeg, const QByteArray& exif)
{
    const QByteArray body = QByteArray("Exif\0\0", 6) + exif;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xFF));
    segment += body;
    int at = 2;
    if (uint8_t(jpeg[2]) == 0xFF && uint8_t(jpeg[3]) == 0xE0)
        at = 4 + (uint8_t(jpeg[4]) << 8 | uint8_t(jpeg[5]));
    return jpeg.left(at) + segment + jpeg.mid(at);
}

// The EXIF block a saved file carries: a JPEG's APP1 segment, a PNG's eXIf
// chunk or its text chunk of hex digits, or a TIFF file itself.
QByteArray ExifBlockOf(const QByteArray& file)
{
    if (file.startsWith("\xFF\xD8")) {
        for (int at = 2; at + 4 <= file.size() && uint8_t(file[at]) == 0xFF;) {
            const int marker = uint8_t(file[at + 1]);
            const int length = uint8_t(file[at + 2]) << 8 | uint8_t(file[at + 3]);
            if (marker == 0xE1 && file.mid(at + 4, 6) == QByteArray("Exif\0\0", 6))
                return file.mid(at + 10, length - 8);
            if (marker == 0xDA)
                break;
            at += 2 + length;
        }
        return {};
    }
    if (file.startsWith("\x89PNG")) {
        for (int at = 8; at + 8 <= file.size();) {
            const int length = int(uint8_t(file[at]) << 24 | uint8_t(file[at + 1]) << 16 | uint8_t(file[at + 2]) << 8 |
                                   uint8_t(file[at + 3]));
            const QByteArray type = file.mid(at + 4, 4);
            const QByteArray data = file.mid(at + 8, length);
            if (type == "eXIf")
                return data;
            const QByteArray keyword("Raw profile type exif\0\0", 23);
            if (type == "zTXt" && data.startsWith(keyword)) {
                QByteArray packed = data.mid(keyword.size());
                packed.prepend(QByteArray::fromHex("00100000"));
                const QList<QByteArray> lines = qUncompress(packed).split('\n');
                QByteArray hex;
                for (int i = 3; i < lines.size(); ++i)  // after "", "exif" and the length
                    hex += lines[i].trimmed();
                QByteArray block = QByteArray::fromHex(hex);
                if (block.startsWith(QByteArray("Exif\0\0", 6)))
                    block.remove(0, 6);
                return block;
            }
            at += 12 + length;
        }
        return {};
    }
    return file;
}

// A strict reading of the block's directories (the first, the next ones and
// the EXIF, GPS and interoperability ones): every entry of a TIFF type, with
// a value, and every offset inside the block. The problems found, and the
// tags of the entries read.
struct TStrictExif {
    QStringList Problems;
    QList<uint16_t> Tags;
};

TStrictExif ReadExifStrictly(const QByteArray& block)
{
    TStrictExif r;
    const auto* p = reinterpret_cast<const uint8_t*>(block.constData());
    const uint32_t size = uint32_t(block.size());
    if (size < 8 || !(block.startsWith("II") || block.startsWith("MM"))) {
        r.Problems << QStringLiteral("no TIFF header");
        return r;
    }
    const bool le = block.startsWith("II");
    const auto u16 = [&](uint32_t at) { return le ? uint16_t(p[at] | p[at + 1] << 8) : uint16_t(p[at] << 8 | p[at + 1]); };
    const auto u32 = [&](uint32_t at) {
        return le ? uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24
                  : uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | uint32_t(p[at + 3]);
    };
    static const int kTypeSize[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    QList<uint32_t> pending{u32(4)};
    QList<uint32_t> seen;
    while (!pending.isEmpty()) {
        const uint32_t ifd = pending.takeFirst();
        if (ifd == 0 || seen.contains(ifd))
            continue;
        seen << ifd;
        if (ifd < 8 || uint64_t(ifd) + 2 > size) {
            r.Problems << QStringLiteral("directory at %1 outside the block").arg(ifd);
            continue;
        }
        const uint32_t count = u16(ifd);
        if (uint64_t(ifd) + 2 + 12ull * count + 4 > size) {
            r.Problems << QStringLiteral("directory at %1 declares %2 entries past the block").arg(ifd).arg(count);
            continue;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t e = ifd + 2 + 12 * i;
            const uint16_t tag = u16(e), type = u16(e + 2);
            const uint32_t n = u32(e + 4);
            const QString where = QStringLiteral("entry %1 (tag 0x%2) of the directory at %3")
                                      .arg(i).arg(tag, 4, 16, QLatin1Char('0')).arg(ifd);
            if (type < 1 || type > 13) {
                r.Problems << where + QStringLiteral(": type %1").arg(type);
                continue;
            }
            if (n == 0) {
                r.Problems << where + QStringLiteral(": no value");
                continue;
            }
            const uint64_t bytes = uint64_t(n) * kTypeSize[type];
            if (bytes > 4 && (u32(e + 8) < 8 || u32(e + 8) + bytes > size)) {
                r.Problems << where + QStringLiteral(": value at %1 outside the block").arg(u32(e + 8));
                continue;
            }
            r.Tags << tag;
            if (tag == 0x8769 || tag == 0x8825 || tag == 0xa005)
                pending << u32(e + 8);
        }
        pending << u32(ifd + 2 + 12 * count);
    }
    return r;
}

}  // namespace

// A photo whose EXIF block is damaged (text placed outside the block, an
// entry of an unknown type) opens; each save writes a sound block of what
// could be read, dropping the rest, so that no reader of the saved file
// meets the damage again.
TEST_F(SaveKeepsDataTest, ADamagedExifBlockIsWrittenBackSoundWithWhatCouldBeRead)
{
    const QString path = dir.filePath(QStringLiteral("damaged.jpg"));
    ASSERT_TRUE(WriteFileAtomic(path, WithExifSegment(Bytes(WritePicture(QStringLiteral("plain.jpg"))),
                                                      DamagedExifBlock())));
    // The fixture: the damage is there for a strict reader to find.
    EXPECT_EQ(ReadExifStrictly(ExifBlockOf(Bytes(path))).Problems.size(), 3);
    form->OpenNewFile(path);
    ASSERT_TRUE(form->HasPicture());
    Change();
    for (const char* ext : {"jpg", "png", "tif"}) {
        SCOPED_TRACE(ext);
        const QString out = dir.filePath(QStringLiteral("saved.") + QLatin1String(ext));
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(out, SaveFilterIndexForExt(QLatin1String(ext)) - 1);
        ASSERT_TRUE(form->mnSaveAsByExt(-1));
        const QByteArray block = ExifBlockOf(Bytes(out));
        ASSERT_FALSE(block.isEmpty());
        const TStrictExif strict = ReadExifStrictly(block);
        EXPECT_TRUE(strict.Problems.isEmpty()) << strict.Problems.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(strict.Tags.contains(0x010f));   // Make
        EXPECT_TRUE(strict.Tags.contains(0x9003));   // DateTimeOriginal
        EXPECT_TRUE(strict.Tags.contains(0x0131));   // Software
        EXPECT_FALSE(strict.Tags.contains(0x013b));  // Artist, of no known type
        const TCarried c = ReadCarried(out);
        EXPECT_EQ(c.Make, "Maker");
        EXPECT_EQ(c.Taken, "2024:05:06 07:08:09");
        EXPECT_EQ(c.Software, "Quarvelink");
    }
}
