// The decoder process behind the decoder interface, on DNG files the test
// writes itself, compared with LibRaw run in this process.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <libraw/libraw.h>

#include "document/raw/RawDecoder.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/rawproc/RawProcess.h"
#include "raw/BayerDng.h"

namespace {

// Channels are plain ints, so checks can add a margin such as red.g + 60 without wrapping at 255.
struct Rgb {
    int r, g, b;
};

// Unpacks a 0xAARRGGBB pixel and drops the alpha. x and y are not checked and must lie inside the
// bitmap.
Rgb At(const TBitmap32& b, int x, int y)
{
    const TColor32 c = b.ScanLine(y)[x];
    return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
}

class RawDecoderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // A failed write is recorded by EXPECT, which does not end the test, so the path comes back
    // either way. A test needing several files at once must give each its own name.
    QString Dng(const rawtest::TDngSpec& spec = {}, const QString& name = QStringLiteral("shot.dng"))
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(rawtest::WriteBayerDng(path, spec));
        return path;
    }
    // Needs a decoder that has gone through Open and Unpack. It may be called again on the same
    // decoder with other settings, with no second Unpack.
    TBitmap32 Develop(RawDecoder& d, const TRawSettings& s)
    {
        // The settings reach the decoder only through its Params, so they must be written before
        // Process runs.
        WriteRawSettings(s, d.Data(), d.Params());
        d.Process({});
        TBitmap32 out;
        d.MakeImage(out);
        return out;
    }
};

TEST_F(RawDecoderTest, DevelopsTheColourPatches)
{
    auto d = MakeRawDecoder();
    d->Open(Dng());
    d->Unpack();
    EXPECT_EQ(d->Data().width, 64);
    EXPECT_EQ(d->Data().height, 48);
    TRawSettings s;
    // Fills s from the opened file, so whatever the test leaves alone keeps the file's own value.
    ReadRawSettings(d->Params(), d->Data(), s);
    s.WhiteBalanceAutomatic = false;
    s.WhiteBalanceCamera = true;
    unsigned stages = 0;
    WriteRawSettings(s, d->Data(), d->Params());
    // The reported stage bits are gathered with OR; the check below asks only that some stage was
    // reported, not which or how many.
    d->Process([&](unsigned stage) { stages |= stage; });
    EXPECT_NE(stages, 0u);
    TBitmap32 out;
    d->MakeImage(out);
    ASSERT_EQ(out.Width(), 64);
    ASSERT_EQ(out.Height(), 48);
    EXPECT_EQ(out.ScanLine(10)[10] >> 24, 0xFFu);
    // Away from the patch edges: red, green, blue, grey.
    const Rgb red = At(out, 12, 10), green = At(out, 12, 36), blue = At(out, 50, 10), grey = At(out, 50, 36);
    // A margin of 60 out of 255 checks which channel dominates, without fixing exact values that
    // interpolation and gamma would shift.
    EXPECT_GT(red.r, red.g + 60);
    EXPECT_GT(red.r, red.b + 60);
    EXPECT_GT(green.g, green.r + 60);
    EXPECT_GT(blue.b, blue.r + 60);
    EXPECT_NEAR(grey.r, grey.g, 25);
    EXPECT_NEAR(grey.b, grey.g, 25);
}

// One Unpack serves four developments, so each changed setting is put back before the next is
// tried; otherwise the sizes and brightness would mix two effects.
TEST_F(RawDecoderTest, HalfSizeExposureAndRotation)
{
    auto d = MakeRawDecoder();
    d->Open(Dng());
    d->Unpack();
    TRawSettings s;
    ReadRawSettings(d->Params(), d->Data(), s);
    const TBitmap32 normal = Develop(*d, s);
    s.HalfSize = true;
    const TBitmap32 half = Develop(*d, s);
    // Half size makes one pixel of each 2x2 sensor cell: 64x48 becomes 32x24.
    EXPECT_EQ(half.Width(), 32);
    EXPECT_EQ(half.Height(), 24);
    s.HalfSize = false;
    s.ExpoShift = -8;
    const TBitmap32 dark = Develop(*d, s);
    // Compared on the grey patch, where the darker picture must lie more than 20 levels below the
    // normal one.
    EXPECT_LT(At(dark, 50, 36).g + 20, At(normal, 50, 36).g);
    s.ExpoShift = 0;
    s.SetRotateIdx(1);
    const TBitmap32 turned = Develop(*d, s);
    EXPECT_EQ(turned.Width(), 48);
    EXPECT_EQ(turned.Height(), 64);
}

TEST_F(RawDecoderTest, FileFlipBecomesTheRotation)
{
    rawtest::TDngSpec spec;
    spec.flip = 6;  // TIFF: turn a quarter clockwise
    auto d = MakeRawDecoder();
    d->Open(Dng(spec));
    d->Unpack();
    TRawSettings s;
    ReadRawSettings(d->Params(), d->Data(), s);
    // Orientation 6 has to arrive as index 1, the same index that turns the picture in the test
    // above.
    EXPECT_EQ(s.RotateIdx, 1);
    const TBitmap32 out = Develop(*d, s);
    // The settings are used just as read. A turn that was ignored, or applied twice, would leave
    // the picture 64 wide.
    EXPECT_EQ(out.Width(), 48);
    EXPECT_EQ(out.Height(), 64);
}

// The picture is LibRaw's own 8-bit image, byte for byte, turned or not.
TEST_F(RawDecoderTest, PictureMatchesLibRawsMemoryImage)
{
    for (int flip : {1, 6}) {
        rawtest::TDngSpec spec;
        // 70 pixels make 210 bytes a row, and 50 when turned make 150. Neither divides by 4, so a
        // mistake about row padding would show up as differing pixels.
        spec.width = 70;
        spec.height = 50;
        spec.flip = flip;
        const QString path = Dng(spec, QStringLiteral("match%1.dng").arg(flip));
        auto d = MakeRawDecoder();
        d->Open(path);
        d->Unpack();
        TRawSettings s;
        ReadRawSettings(d->Params(), d->Data(), s);
        // Gamma and exposure are moved off their defaults, so the comparison also proves that the
        // settings reach the helper process.
        s.Gamma = 180;
        s.ExpoShift = 2;
        const TBitmap32 ours = Develop(*d, s);

        libraw_data_t* raw = libraw_init(0);
        ASSERT_EQ(libraw_open_file(raw, QFile::encodeName(path).constData()), LIBRAW_SUCCESS);
        ASSERT_EQ(libraw_unpack(raw), LIBRAW_SUCCESS);
        // Read after Develop, so these are the very values our picture was made with.
        const TRawOutputParams& p = d->Params();
        raw->params.gamm[0] = p.gamm[0];
        raw->params.gamm[1] = p.gamm[1];
        raw->params.use_auto_wb = p.use_auto_wb;
        raw->params.user_qual = p.user_qual;
        raw->params.user_flip = p.user_flip;
        raw->params.user_sat = p.user_sat;
        // LibRaw ignores exp_shift unless exp_correc is set.
        raw->params.exp_correc = 1;
        raw->params.exp_shift = p.exp_shift;
        // Otherwise LibRaw would brighten the picture by its histogram.
        raw->params.no_auto_bright = 1;
        ASSERT_EQ(libraw_dcraw_process(raw), LIBRAW_SUCCESS);
        int err = 0;
        libraw_processed_image_t* img = libraw_dcraw_make_mem_image(raw, &err);
        ASSERT_NE(img, nullptr);
        ASSERT_EQ(ours.Width(), img->width);
        ASSERT_EQ(ours.Height(), img->height);
        int differ = 0;
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x) {
                // The memory image is packed RGB without row padding: at width 70, pixel (3, 2)
                // starts at byte (2 * 70 + 3) * 3 = 429.
                const uint8_t* q = img->data + (size_t(y) * img->width + x) * 3;
                const TColor32 want = 0xFF000000u | (uint32_t(q[0]) << 16) | (uint32_t(q[1]) << 8) | q[2];
                // Differences are counted, so a mismatch gives one failure instead of up to 3500.
                differ += ours.ScanLine(y)[x] != want;
            }
        EXPECT_EQ(differ, 0) << flip;
        libraw_dcraw_clear_mem(img);
        libraw_close(raw);
    }
}

// A library's or the system's English words ("Input/output error"); the
// program's own may say "RAW".
bool HasEnglishWords(const QString& text)
{
    // Two lowercase letters in a row, the first of them Latin, count as a word: "Input" is caught
    // at "np", while "RAW" and Cyrillic text pass. Empty and one-letter texts never enter the
    // loop.
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i].isLower() && text[i + 1].isLower() && text[i].script() == QChar::Script_Latin)
            return true;
    return false;
}

// Every damaged file, the one the RAW library aborts on included, is
// refused in the program's words, and this process goes on.
TEST_F(RawDecoderTest, DamagedFilesRaiseInTheProgramsWords)
{
    const QString good = Dng();
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    // The local QFile closes on return, so the content is on disk before a decoder opens the path.
    const auto write = [&](const char* name, const QByteArray& content) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return path;
    };
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {write("cut.dng", bytes.left(200)), "Файл повреждён"},
        {write("cut-data.dng", bytes.left(bytes.size() / 2)), "Файл повреждён"},
        {write("text.dng", "not a camera file at all"), "Файл повреждён"},
        {QStringLiteral(QV_RAW_SEEDS "/camera-abort.dng"), "Файл повреждён"},
        {dir.filePath(QStringLiteral("missing.dng")), "Это не обычный файл."},
        {dir.path(), "Это не обычный файл."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        auto d = MakeRawDecoder();
        QString reason;
        // Any of the four steps may be the one that refuses the file. If none throws, reason stays
        // empty and the prefix check fails.
        try {
            d->Open(c.path);
            d->Unpack();
            d->Process({});
            TBitmap32 out;
            d->MakeImage(out);
        } catch (const ERawError& e) {
            reason = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(reason.startsWith(QString::fromUtf8(c.reason))) << reason.toStdString();
        EXPECT_FALSE(HasEnglishWords(reason)) << reason.toStdString();
    }
    // The decoder is ready for the next file.
    auto d = MakeRawDecoder();
    d->Open(good);
    d->Unpack();
    TRawSettings s;
    ReadRawSettings(d->Params(), d->Data(), s);
    EXPECT_EQ(Develop(*d, s).Width(), 64);
}

// A decoder process that dies, is killed or stays silent past the time
// limit means a damaged file; a missing one is named as such.
TEST_F(RawDecoderTest, ADecoderThatDiesOrHangsMeansADamagedFile)
{
    const QString shot = Dng();
    // The file is closed before it is run, because Linux refuses to execute a file still open for
    // writing.
    const auto script = [&](const char* name, const char* body) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("#!/bin/sh\n") + body + "\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    };
    // With "exec", sleep takes over the shell's own process, so ending that process leaves no
    // sleeper behind.
    const struct {
        QString program;
        const char* reason;
    } cases[] = {
        {script("ends.sh", "exit 0"), "Файл повреждён"},
        {script("aborts.sh", "kill -ABRT $$"), "Файл повреждён"},
        {script("hangs.sh", "exec sleep 30"), "Файл повреждён"},
        {dir.filePath(QStringLiteral("no-such-decoder")), "Не удалось запустить декодер RAW."},
    };
    // The program and the time limit are static, shared by every decoder in this test process, so
    // both are set back at the end.
    const QString installed = TRawDecoderProcess::Program();
    // Half a second against a script that sleeps for 30.
    TRawDecoderProcess::SetTimeLimit(500);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        TRawDecoderProcess::SetProgram(c.program);
        QString reason;
        try {
            // Open alone must raise, even for the script that exits with success but never
            // answers.
            MakeRawDecoder()->Open(shot);
        } catch (const ERawError& e) {
            reason = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(reason.startsWith(QString::fromUtf8(c.reason))) << reason.toStdString();
    }
    TRawDecoderProcess::SetTimeLimit(60000);
    TRawDecoderProcess::SetProgram(installed);
}

TEST_F(RawDecoderTest, NoThumbnailInOurDng)
{
    auto d = MakeRawDecoder();
    d->Open(Dng());
    TBitmap32 out;
    // Asked right after Open, without Unpack. A missing thumbnail is an ordinary false that leaves
    // the bitmap empty, not an exception.
    EXPECT_FALSE(d->Thumbnail(out));
    EXPECT_TRUE(out.Empty());
}

}  // namespace
