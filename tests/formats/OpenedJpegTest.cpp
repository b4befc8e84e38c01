// A photo large enough to be decoded straight into fresh pixel memory, its
// pages mapped by a thread of their own ahead of the decoder's rows, opens
// through "Открыть фото" with the pixels the command-line decoder of the
// same library gives.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cctype>

#include "platform/gr32/TImgView32.h"
#include "platform/parallel/ParallelFor.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

struct TPpm {
    int width = 0, height = 0;
    QByteArray rgb;
};

TPpm ReadPpm(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    // "P6", width, height, maxval, each followed by one white space.
    QList<QByteArray> fields;
    int at = 0;
    while (fields.size() < 4 && at < bytes.size()) {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        const int start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        fields.push_back(bytes.mid(start, at - start));
    }
    if (fields.size() < 4 || fields[0] != "P6" || fields[3] != "255")
        return {};
    TPpm ppm{fields[1].toInt(), fields[2].toInt(), bytes.mid(at + 1)};
    if (ppm.rgb.size() != qsizetype(ppm.width) * ppm.height * 3)
        return {};
    return ppm;
}

// Runs a tool of the library's command-line programs; its error output
// when it fails.
QString RunTool(const QString& tool, const QStringList& args)
{
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty())
        return tool + QStringLiteral(" is missing (scripts/setup --tests installs it)");
    QProcess p;
    p.start(exe, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return tool + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError());
    return {};
}

class OpenedJpegTest : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        qv::SetParallelThreadCount(0);
        qvtest::MainFormFixture::TearDown();
    }
    QTemporaryDir dir;
};

// Rows written out of place, a page the decoder wrote before its mapper
// cleared it, or a band the view's shrunk copy read too early would each
// show as pixels unlike the outside decoder's.
TEST_F(OpenedJpegTest, ALargePhotoOpensWithTheLibrarysOwnPixels)
{
    // 2400 x 1600: a picture of several huge pages. Gradients under a
    // pattern that changes from block to block, so every row differs.
    constexpr int kWidth = 2400, kHeight = 1600;
    QByteArray source = QByteArray("P6\n") + QByteArray::number(kWidth) + ' ' + QByteArray::number(kHeight) + "\n255\n";
    const qsizetype header = source.size();
    source.resize(header + qsizetype(kWidth) * kHeight * 3);
    uint8_t* px = reinterpret_cast<uint8_t*>(source.data() + header);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x, px += 3) {
            const uint32_t block = uint32_t(x / 8) * 2654435761u ^ uint32_t(y / 8) * 40503u;
            px[0] = uint8_t(x * 255 / kWidth + (block >> 27));
            px[1] = uint8_t(y * 255 / kHeight + ((block >> 19) & 31));
            px[2] = uint8_t((x ^ y) & 0x7F);
        }
    }
    const QString ppm = dir.filePath(QStringLiteral("source.ppm"));
    const QString jpeg = dir.filePath(QStringLiteral("Фото с дачи.jpg"));
    const QString decoded = dir.filePath(QStringLiteral("decoded.ppm"));
    {
        QFile f(ppm);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(source), source.size());
    }
    ASSERT_EQ(RunTool(QStringLiteral("cjpeg"), {QStringLiteral("-quality"), QStringLiteral("90"), QStringLiteral("-outfile"),
                                            jpeg, ppm}),
              QString());
    ASSERT_EQ(RunTool(QStringLiteral("djpeg"), {QStringLiteral("-ppm"), QStringLiteral("-outfile"), decoded, jpeg}),
              QString());
    const TPpm expected = ReadPpm(decoded);
    ASSERT_EQ(expected.width, kWidth);

    // Several threads, as on the machines users have: the mapper runs only
    // where the program has more than one.
    qv::SetParallelThreadCount(4);
    qvtest::ScriptedDialogs dialogs;
    dialogs.File(jpeg);
    qvtest::ClickMenuItem(*form, QStringLiteral("N68"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->CurrentFileName == QFileInfo(jpeg).absoluteFilePath(); }, 30000));
    EXPECT_EQ(dialogs.Seen().size(), 1u) << dialogs.LastText().toStdString();

    const TBitmap32& shown = form->ImgView->Bitmap();
    ASSERT_EQ(shown.Width(), kWidth);
    ASSERT_EQ(shown.Height(), kHeight);
    long unlike = 0;
    int firstX = -1, firstY = -1;
    const auto* want = reinterpret_cast<const uint8_t*>(expected.rgb.constData());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x, want += 3) {
            const TColor32 c = shown.Pixel(x, y);
            const bool same = int((c >> 16) & 0xFF) == want[0] && int((c >> 8) & 0xFF) == want[1] &&
                              int(c & 0xFF) == want[2] && (c >> 24) == 0xFF;
            if (!same && unlike++ == 0) {
                firstX = x;
                firstY = y;
            }
        }
    }
    EXPECT_EQ(unlike, 0) << "first at " << firstX << "," << firstY;
}

}  // namespace
