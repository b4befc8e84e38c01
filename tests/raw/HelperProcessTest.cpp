// The helper process's wall: hostile files for the RAW and metadata
// libraries end or are refused inside the helper, the program goes on with
// the next file, helpers are kept between requests, and the limits the
// program sets per request (processor time, address space, answer size) end
// a helper that passes them.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "document/raw/RawDecoder.h"
#include "output/browser/BrowserOps.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/rawproc/RawProcess.h"
#include "platform/thumbs/ThumbDecode.h"
#include "raw/BayerDng.h"
#include "raw/HostileFiles.h"
#include "shell/lang/QovLocalization.h"
#include "support/HelperStandIns.h"

namespace {

// A process's peak resident memory (VmHWM), in bytes; -1 when unknown.
long long PeakResidentBytes(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}

// A JPEG with the camera data a photo carries.
QString CameraJpeg(const QString& path, const char* make)
{
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = std::string(make);
    exif["Exif.Image.Model"] = std::string("Model 7");
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    exif["Exif.Photo.DateTimeOriginal"] = std::string("2021:06:05 10:11:12");
    TIEBitmap bmp(40, 30);
    bmp.Fill(120, 60, 30);
    EXPECT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
    // Written by the library as a camera would (the program's own saves
    // store orientation 1).
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    image->setExifData(exif);
    image->writeMetadata();
    return path;
}

class HelperProcessTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        TRawDecoderProcess::SetLimitsForTests(nullptr);
        TRawDecoderProcess::SetTimeLimit(60000);
        TRawDecoderProcess::SetProgram(m_installed);
    }

    QString Write(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(rawtest::WriteBytes(path, bytes));
        return path;
    }

    QTemporaryDir dir;
    const QString m_installed = TRawDecoderProcess::Program();
};

}  // namespace

// The 4.4 KB DNG whose lossless-JPEG tile claims 25000 x 20000: refused from
// its header in the helper, at once and without memory, on the RAW window's
// road and on the thumbnails' and the open road's.
TEST_F(HelperProcessTest, ALyingDngIsRefusedFromItsHeaderAtOnce)
{
    const QString lying = Write("lying.dng", rawtest::LyingDng());
    ASSERT_LT(QFileInfo(lying).size(), 5000);
    QElapsedTimer clock;
    clock.start();
    TRawDecoderProcess helper;
    rawwire::TOpened opened;
    QString reason;
    try {
        helper.Open(lying, opened);
    } catch (const ERawDecoding& e) {
        reason = e.Message;
    }
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Файл повреждён"))) << reason.toStdString();
    EXPECT_LT(clock.elapsed(), 10000);  // a minute of decoding before
    // The helper that refused it is whole and never grew.
    ASSERT_TRUE(helper.Running());
    EXPECT_LT(PeakResidentBytes(helper.Pid()), 200ll << 20);
    helper.Close();

    // The RAW window's decoder, a thumbnail and a full open.
    EXPECT_THROW(MakeRawDecoder()->Open(lying), ERawError);
    QString error;
    EXPECT_TRUE(DecodeThumbnail(lying, 170, nullptr, &error).isNull());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Файл повреждён"))) << error.toStdString();
    TIEBitmap out;
    EXPECT_FALSE(LoadImageFile(lying, out, nullptr, &error));
    EXPECT_TRUE(out.Empty());
    EXPECT_LT(clock.elapsed(), 20000);
}

// A DNG that declares a small picture while its tile claims a huge one gets
// past the header; the processor time limit ends the helper that decodes it.
TEST_F(HelperProcessTest, ATileThatLiesUnderAnHonestHeaderMeetsTheTimeLimit)
{
    // The header's 64 x 48 from a tile that claims 25000 x 20000.
    const QString path = Write("tile.dng", rawtest::LyingDng(64, 48, 3900, 25000, 20000));
    THelperLimits limits;
    limits.CpuSeconds = 1;
    TRawDecoderProcess::SetLimitsForTests(&limits);
    QElapsedTimer clock;
    clock.start();
    auto d = MakeRawDecoder();
    QString reason;
    try {
        d->Open(path);
        d->Unpack();
        d->Process({});
        TBitmap32 picture;
        d->MakeImage(picture);
    } catch (const ERawError& e) {
        reason = QString::fromUtf8(e.what());
    }
    // The tile's restart marker lets the library decode 500 million samples
    // from nothing: several seconds of a core, ended by the limit.
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Файл повреждён"))) << reason.toStdString();
    EXPECT_LT(clock.elapsed(), 15000);
}

// Camera directories nested 100,000 deep would overflow the metadata
// library's stack: the helper refuses the file before the library reads it,
// the program names it as damaged, and the same helper reads the next file
// (a crash there would have cost a new one).
TEST_F(HelperProcessTest, NestedCameraDirectoriesAreRefusedWithoutEndingTheHelper)
{
    const QString crw = Write("nested.crw", rawtest::NestedCrw());
    const QString shallow = Write("shallow.crw", rawtest::NestedCrw(3));
    const QString photo = CameraJpeg(dir.filePath(QStringLiteral("photo.jpg")), "Canon");
    TRawDecoderProcess::EndIdleHelpers();
    const int started = TRawDecoderProcess::HelpersStarted();
    TPhotoExif exif;
    QString error;
    EXPECT_FALSE(ReadPhotoExif(crw, exif, &error));
    EXPECT_FALSE(exif.HasExif);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Файл повреждён"))) << error.toStdString();
    // Nesting as deep as a camera's is the library's to read: no camera
    // data in it, and no damage.
    error.clear();
    EXPECT_TRUE(ReadPhotoExif(shallow, exif, &error)) << error.toStdString();
    EXPECT_FALSE(error.startsWith(QStringLiteral("Файл повреждён"))) << error.toStdString();
    // The RAW library refuses it too, through the open road.
    TIEBitmap out;
    EXPECT_FALSE(LoadImageFile(crw, out, nullptr, &error));
    EXPECT_TRUE(ReadPhotoExif(photo, exif, &error)) << error.toStdString();
    EXPECT_TRUE(exif.HasExif);
    EXPECT_EQ(exif.Camera.Make, QStringLiteral("Canon"));
    EXPECT_EQ(exif.Camera.IsoSpeed, 400);
    EXPECT_EQ(TRawDecoderProcess::HelpersStarted() - started, 1);
}

// Thumbnails and camera data pay no process start per file: the helpers are
// kept between requests.
TEST_F(HelperProcessTest, HelpersAreKeptBetweenRequests)
{
    QStringList photos;
    for (int i = 0; i < 20; ++i)
        photos << CameraJpeg(dir.filePath(QStringLiteral("p%1.jpg").arg(i)), "Nikon");
    const QString dng = dir.filePath(QStringLiteral("shot.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(dng));
    TRawDecoderProcess::EndIdleHelpers();
    const int started = TRawDecoderProcess::HelpersStarted();
    for (const QString& p : photos) {
        TImageIOParams params;
        TIEBitmap out;
        ASSERT_TRUE(LoadImageFile(p, out, &params, nullptr));
        EXPECT_EQ(params.EXIF_Orientation, 6);
        EXPECT_EQ(out.Width(), 30);  // turned upright
        EXPECT_EQ(params.Camera.Make, QStringLiteral("Nikon"));
        TPhotoExif exif;
        EXPECT_TRUE(ReadPhotoExif(p, exif));
        EXPECT_EQ(exif.Camera.Model, QStringLiteral("Model 7"));
        EXPECT_FALSE(DecodeThumbnail(dng, 64).isNull());
    }
    EXPECT_EQ(TRawDecoderProcess::HelpersStarted() - started, 1);
}

// A kept helper starts each file from the library's own settings: those of
// the last development (brighter, manual white balance, turned) are not
// handed out as the next file's.
TEST_F(HelperProcessTest, AKeptHelperForgetsTheLastDevelopmentsSettings)
{
    const QString dng = dir.filePath(QStringLiteral("shot.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(dng));
    TRawDecoderProcess::EndIdleHelpers();
    rawwire::TOpened first;
    pid_t helper = 0;
    {
        TRawDecoderProcess decoder;
        decoder.Open(dng, first);
        helper = decoder.Pid();
        decoder.Unpack();
        TRawOutputParams changed = first.params;
        changed.bright = 2.5f;
        changed.user_mul[0] = 1.5f;
        changed.user_mul[1] = changed.user_mul[2] = changed.user_mul[3] = 1.0f;
        changed.user_flip = 6;
        changed.half_size = 1;
        decoder.Process(changed, {});
        decoder.Close();
    }
    TRawDecoderProcess decoder;
    rawwire::TOpened again;
    decoder.Open(dng, again);
    ASSERT_EQ(decoder.Pid(), helper);  // the same helper, from the pool
    EXPECT_EQ(again.params.bright, first.params.bright);
    EXPECT_EQ(again.params.user_mul[0], first.params.user_mul[0]);
    EXPECT_EQ(again.params.user_flip, first.params.user_flip);
    EXPECT_EQ(again.params.half_size, first.params.half_size);
    EXPECT_EQ(first.params.bright, 1.0f);  // the library's own
    decoder.Close();
}

// A helper that spins past its processor time is ended by its limit, long
// before the silence limit.
TEST_F(HelperProcessTest, AHelperPastItsProcessorTimeIsEnded)
{
    const QString spin = dir.filePath(QStringLiteral("spin.sh"));
    QFile f(spin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nwhile :; do :; done\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    const QString dng = dir.filePath(QStringLiteral("shot.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(dng));
    TRawDecoderProcess::SetProgram(spin);
    TRawDecoderProcess::SetTimeLimit(60000);
    THelperLimits limits;
    limits.CpuSeconds = 1;
    TRawDecoderProcess::SetLimitsForTests(&limits);
    QElapsedTimer clock;
    clock.start();
    QString reason;
    try {
        MakeRawDecoder()->Open(dng);
    } catch (const ERawError& e) {
        reason = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Файл повреждён"))) << reason.toStdString();
    EXPECT_LT(clock.elapsed(), 10000);
}

// A development past the address space the request may add fails in the
// program's words; the next one, under its own limits, succeeds.
TEST_F(HelperProcessTest, ADevelopmentPastItsAddressSpaceFailsAndTheNextSucceeds)
{
#ifdef QV_SANITIZED
    GTEST_SKIP() << "The sanitizers reserve terabytes of address space: no address limit in this build";
#endif
    rawtest::TDngSpec spec;
    spec.width = 1200;
    spec.height = 900;
    const QString dng = dir.filePath(QStringLiteral("big.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(dng, spec));
    const auto develop = [&] {
        auto d = MakeRawDecoder();
        d->Open(dng);
        d->Unpack();
        d->Process({});
        TBitmap32 picture;
        d->MakeImage(picture);
        return picture;
    };
    THelperLimits limits;
    limits.AddressBytes = 2 << 20;
    TRawDecoderProcess::SetLimitsForTests(&limits);
    QString reason;
    try {
        develop();
    } catch (const ERawError& e) {
        reason = QString::fromUtf8(e.what());
    }
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(reason.contains(QRegularExpression(QStringLiteral("[a-z]{2}")))) << reason.toStdString();
    TRawDecoderProcess::SetLimitsForTests(nullptr);
    EXPECT_EQ(develop().Width(), 1200);
}

// An answer larger than the request's bound is not read.
TEST_F(HelperProcessTest, AnAnswerPastItsBoundIsNotRead)
{
    const QString dng = dir.filePath(QStringLiteral("shot.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(dng));
    auto d = MakeRawDecoder();
    d->Open(dng);
    d->Unpack();
    d->Process({});
    THelperLimits limits;
    limits.AnswerBytes = 1024;
    TRawDecoderProcess::SetLimitsForTests(&limits);
    TBitmap32 picture;
    EXPECT_THROW(d->MakeImage(picture), ERawError);
    EXPECT_TRUE(picture.Empty());
}

namespace {

// Waits (bounded) until a process is gone: ended and reaped, not a zombie.
bool WaitGone(pid_t pid)
{
    for (int i = 0; i < 500; ++i) {
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

// A helper killed while nobody talks to it (idle in the pool, or held by a
// RAW session between commands) is reaped at once, not left a zombie until
// the next request; the session names the helper's end, not a damaged file,
// and its next step lays the file again in a new helper.
TEST_F(HelperProcessTest, HelpersKilledBetweenRequestsAreReapedAtOnce)
{
    const QString dng = dir.filePath(QStringLiteral("shot.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(dng));
    TRawDecoderProcess::EndIdleHelpers();
    ASSERT_FALSE(DecodeThumbnail(dng, 64).isNull());
    const std::vector<pid_t> idle = qvtest::HelperChildren();
    ASSERT_EQ(idle.size(), 1u);
    ::kill(idle[0], SIGKILL);
    EXPECT_TRUE(WaitGone(idle[0])) << "zombie: " << qvtest::IsZombie(idle[0]);
    EXPECT_FALSE(DecodeThumbnail(dng, 64).isNull());

    auto decoder = MakeRawDecoder();
    decoder->Open(dng);
    std::vector<pid_t> held = qvtest::HelperChildren();
    ASSERT_EQ(held.size(), 1u);
    ::kill(held[0], SIGKILL);
    EXPECT_TRUE(WaitGone(held[0])) << "zombie: " << qvtest::IsZombie(held[0]);
    QString reason;
    try {
        decoder->Unpack();
    } catch (const ERawError& e) {
        reason = QString::fromUtf8(e.what());
    }
    EXPECT_EQ(reason, MSG_HELPER_ENDED);
    decoder->Unpack();
    decoder->Process({});
    TBitmap32 picture;
    decoder->MakeImage(picture);
    EXPECT_EQ(picture.Width(), 64);
}

// How a helper ended decides what the user is told, on the RAW window's
// road, the thumbnails' and the camera data's: one killed from outside or
// crashed once is replaced and the request asked again; one killed every
// time is the helper's failure, never a damaged file; one that crashes on
// the file every time means a damaged file.
TEST_F(HelperProcessTest, AHelperThatEndsUnderARequestIsAskedAgainAndNamedForWhatItWas)
{
    const QString dng = dir.filePath(QStringLiteral("shot.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(dng));
    const QString photo = CameraJpeg(dir.filePath(QStringLiteral("photo.jpg")), "Canon");
    const struct {
        const char* signal;
        int times;  // the helper's starts that end so (one: the first only)
        const char* reason;  // empty: every road reads its file
    } cases[] = {
        {"KILL", 1, ""},
        {"SEGV", 1, ""},
        {"KILL", 1000, "Модуль чтения файлов завершился аварийно"},
        {"TERM", 1000, "Модуль чтения файлов завершился аварийно"},
        {"SEGV", 1000, "Файл повреждён"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.signal) + " x" + std::to_string(c.times));
        const std::string expected = c.reason;
        // Each road meets a fresh helper program, ended on its first starts.
        const auto program = [&](const char* road) {
            const QString folder = dir.filePath(QStringLiteral("%1-%2-%3").arg(QLatin1String(c.signal)).arg(c.times).arg(QLatin1String(road)));
            QDir().mkpath(folder);
            TRawDecoderProcess::SetProgram(m_installed);
            const QString path = qvtest::HelperEndedOnItsFirstRequests(folder, c.times, c.signal);
            TRawDecoderProcess::EndIdleHelpers();
            TRawDecoderProcess::SetProgram(path);
        };
        program("window");
        QString reason;
        try {
            MakeRawDecoder()->Open(dng);
        } catch (const ERawError& e) {
            reason = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(expected.empty() ? reason.isEmpty() : reason.startsWith(QString::fromUtf8(c.reason)))
            << reason.toStdString();

        program("thumbnail");
        reason.clear();
        const QImage thumbnail = DecodeThumbnail(dng, 64, nullptr, &reason);
        EXPECT_EQ(thumbnail.isNull(), !expected.empty());
        EXPECT_TRUE(expected.empty() ? reason.isEmpty() : reason.contains(QString::fromUtf8(c.reason)))
            << reason.toStdString();

        program("camera");
        reason.clear();
        TPhotoExif exif;
        EXPECT_EQ(ReadPhotoExif(photo, exif, &reason), expected.empty()) << reason.toStdString();
        EXPECT_EQ(exif.Camera.Make, expected.empty() ? QStringLiteral("Canon") : QString());
        EXPECT_TRUE(expected.empty() ? reason.isEmpty() : reason.startsWith(QString::fromUtf8(c.reason)))
            << reason.toStdString();
    }
}
