// The batch loop on small fixtures, with a host of its own: formats, copies,
// GIF frames, RAW answers, failures, cancel and the source's protection.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gif_lib.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "automation/batch/BatchRun.h"
#include "document/raw/TFormOpenRAW.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "raw/BayerDng.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

// A host without a main window: RAW files through the real dialog (its show
// hook answers), no macro, Cancel when asked.
class TestHost : public IBatchHost {
public:
    // Counts AskRaw calls, which is how a test tells a file that went through the dialog from one
    // developed with stored settings.
    int asked = 0;
    int developed = 0;
    int skipQuestions = 0;
    // The answer AskSkipAllRaw gives; true lets the run skip the remaining RAW files.
    bool skipAnswer = true;
    int cancelAfter = -1;  // cancel once this index is done
    // Indices in the order FileDone reported them. CancelRequested reads the last one, so the
    // cancel point depends on the run reporting a file before it polls for cancel.
    std::vector<int> done;
    std::function<bool(TBitmap32&, QString*)> macro;

    // An empty macro counts as success and leaves the picture untouched, so tests that don't set
    // one need no stub.
    bool PlayMacro(TBitmap32& picture, QString* error) override { return macro ? macro(picture, error) : true; }
    // Counts the call, then hands over to the real dialog code with no parent window. The show
    // hook set by the test supplies the user's answer; without a hook nothing here would answer
    // the dialog.
    TBatchRawAnswer AskRaw(const QString& file, TBitmap32& picture, DlgOpenRAW::TPresetRecord& settings,
                           bool& forAll, QString* error) override
    {
        ++asked;
        return TBatchRawDialogs::Ask(nullptr, file, picture, settings, forAll, error);
    }
    // The path for RAW files after a "for all" answer: same settings, no dialog. It is counted
    // apart from AskRaw so that a test can prove which route a file took.
    bool DevelopRaw(const QString& file, const DlgOpenRAW::TPresetRecord& settings, TBitmap32& picture,
                    QString* error) override
    {
        ++developed;
        return TBatchRawDialogs::Develop(nullptr, file, settings, picture, error);
    }
    bool AskSkipAllRaw() override
    {
        ++skipQuestions;
        return skipAnswer;
    }
    void FileDone(int index) override { done.push_back(index); }
    // With the default of -1 this stays false. The empty check has to come before done.back(),
    // which is undefined on an empty vector. With cancelAfter = 1 it turns true once index 1 is in
    // done, so files 0 and 1 are finished and file 2 is not begun.
    bool CancelRequested() override { return cancelAfter >= 0 && !done.empty() && done.back() >= cancelAfter; }
};

// Gives each test its own source and output folders, which are deleted with the fixture. Sources
// are made in `in` and results normally go to `out`; tests about name clashes point the output
// back at `in`.
class BatchRunTest : public ::testing::Test {
protected:
    QTemporaryDir in, out;

    // The hook is static and outlives a test, while the lambdas stored in it may hold references
    // to that test's locals. Clearing it keeps a later dialog from calling into a dead stack
    // frame.
    void TearDown() override { TFormOpenRAW::SetShowHook({}); }

    // Writes a PNG into `in` and returns its full path. Width and height serve as a fingerprint in
    // several tests, and seed makes files of the same size differ in content. The failure check is
    // an EXPECT because ASSERT cannot be used in a function that returns a value.
    QString Png(const QString& name, int w = 40, int h = 30, int seed = 0)
    {
        TIEBitmap bmp(w, h);
        // The casts wrap on purpose for wide pictures: with seed 0, x = 52 gives 260, stored as 4.
        // Every pixel is still well defined, so the result is repeatable.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 5 + seed), uint8_t(y * 7), uint8_t((x + y + seed) % 255));
        const QString path = in.filePath(name);
        EXPECT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        return path;
    }

    // Sets just the folder and leaves the rest at its defaults. Tests rely on those defaults: the
    // expected names such as "Фото №001.jpg" come from the default numbering and the default JPEG
    // format, so changing either in TBatchSettings breaks them.
    TBatchSettings Settings()
    {
        TBatchSettings s;
        s.OutputDir = out.path();
        return s;
    }

    // Reads a result back through the program's own loader. On a load error the test is marked
    // failed but goes on with whatever the bitmap holds.
    static TBitmap32 Load(const QString& path)
    {
        TBitmap32 b;
        QString error;
        EXPECT_TRUE(LoadImageFile32(path, b, nullptr, &error, TImageLoadOptions())) << error.toStdString();
        return b;
    }
};

// Two frames on a 4 x 3 screen: the first red with one transparent pixel,
// the second all blue.
bool WriteAnimatedGif(const QString& path)
{
    int err = 0;
    // The false argument allows an existing file of that name to be overwritten.
    GifFileType* gif = EGifOpenFileName(path.toLocal8Bit().constData(), false, &err);
    if (!gif)
        return false;
    // giflib wants a colour map whose size is a power of two. Pixels use entries 0 (red), 1 (blue)
    // and 2; entry 2 is green here but is declared transparent in the first frame, so green should
    // not turn up in a result.
    GifColorType colours[4] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // Selects GIF89a, the version that defines the graphics control extension used for
    // transparency and delay.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, 4, 3, 2, 0, map) == GIF_OK;
    for (int frame = 0; frame < 2 && ok; ++frame) {
        // The delay of 10 is in hundredths of a second. Index 2 is transparent in frame 0, and
        // frame 1 has no transparent colour.
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 10, frame == 0 ? 2 : NO_TRANSPARENT_COLOR};
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        // A graphics control extension applies to the image that follows it, so it must be written
        // before the image descriptor. After the first failure ok stays false and the remaining
        // writes are skipped.
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
        ok = ok && EGifPutImageDesc(gif, 0, 0, 4, 3, false, nullptr) == GIF_OK;
        for (int y = 0; y < 3 && ok; ++y) {
            GifPixelType line[4];
            for (int x = 0; x < 4; ++x)
                line[x] = GifPixelType(frame == 0 ? (x == 3 && y == 2 ? 2 : 0) : 1);
            ok = EGifPutLine(gif, line, 4) == GIF_OK;
        }
    }
    EGifCloseFile(gif, &err);
    // The screen descriptor call made its own copy of the map, so this one still belongs to the
    // function and is freed here, after success and failure alike.
    GifFreeMapObject(map);
    return ok;
}

}  // namespace

// Format is left at its default, which is why a .png source gives a .jpg. The added word follows
// the base name after a space: "IMG_0001" becomes "IMG_0001 копия".
TEST_F(BatchRunTest, PngBecomesJpegWithTheSoftwareText)
{
    const QString src = Png(QStringLiteral("IMG_0001.png"));
    TBatchSettings s = Settings();
    s.Naming = TBatchNaming::AddWord;
    s.AddWord = QStringLiteral("копия");
    TestHost host;
    const TBatchResult r = TBatchRun({src}, s, host).Run();
    ASSERT_FALSE(r.Failed) << r.Reason.toStdString();
    const QString target = out.filePath(QStringLiteral("IMG_0001 копия.jpg"));
    // An ASSERT, since the load below makes no sense if the run wrote to another path.
    ASSERT_EQ(r.Outputs, QStringList{target});
    TImageIOParams params;
    TBitmap32 written;
    QString error;
    ASSERT_TRUE(LoadImageFile32(target, written, &params, &error, TImageLoadOptions()));
    EXPECT_EQ(params.FileType, TImageFileFormat::Jpeg);
    EXPECT_EQ(params.EXIF_Software, QStringLiteral("Tevramix"));
    EXPECT_EQ(written.Width(), 40);
    EXPECT_EQ(host.done, std::vector<int>{0});
}

// Width alone is set, so the height must follow the proportions: 48 * 32 / 64 = 24. Every row is a
// separate run over one file, so numbering starts again at 001 and the extension keeps the outputs
// apart.
TEST_F(BatchRunTest, EveryFormatWritesItsFileAndResizes)
{
    const QString src = Png(QStringLiteral("a.png"), 64, 48);
    const struct {
        TBatchFormat format;
        const char* ext;
        TImageFileFormat type;
    } rows[] = {{TBatchFormat::Bmp, ".bmp", TImageFileFormat::Bmp},
                {TBatchFormat::Tiff, ".tif", TImageFileFormat::Tiff},
                {TBatchFormat::Png, ".png", TImageFileFormat::Png},
                {TBatchFormat::Gif, ".gif", TImageFileFormat::Gif}};
    for (const auto& row : rows) {
        TBatchSettings s = Settings();
        s.Format = row.format;
        s.Resize = true;
        s.Width = 32;
        s.Sharpen = true;
        TestHost host;
        const TBatchResult r = TBatchRun({src}, s, host).Run();
        ASSERT_FALSE(r.Failed) << row.ext << " " << r.Reason.toStdString();
        const QString target = out.filePath(QStringLiteral("Фото №001") + QLatin1String(row.ext));
        ASSERT_TRUE(QFileInfo(target).isFile()) << row.ext;
        TImageIOParams params;
        TBitmap32 b;
        QString error;
        ASSERT_TRUE(LoadImageFile32(target, b, &params, &error, TImageLoadOptions())) << row.ext;
        EXPECT_EQ(params.FileType, row.type);
        EXPECT_EQ(b.Width(), 32);
        EXPECT_EQ(b.Height(), 24);
        // An opaque photo is written without an alpha channel, as
        // "Сохранить как" writes it.
        EXPECT_FALSE(QImage(target).hasAlphaChannel()) << row.ext;
    }
    // The GIF is stored interlaced.
    QFile gif(out.filePath(QStringLiteral("Фото №001.gif")));
    ASSERT_TRUE(gif.open(QIODevice::ReadOnly));
    const QByteArray bytes = gif.readAll();
    // Finds the image descriptor by its separator byte 0x2C. The search starts behind the 13 bytes
    // of header and screen descriptor and a global colour table of 256 entries of 3 bytes, offset
    // 781, because a palette byte could also be 0x2C and give a false match.
    const int desc = bytes.indexOf(char(0x2C), 13 + 3 * 256);
    ASSERT_GT(desc, 0);
    // The packed flags byte lies 9 bytes after the separator, past left, top, width and height at
    // 2 bytes each. Bit 0x40 marks interlacing.
    EXPECT_TRUE(uint8_t(bytes[desc + 9]) & 0x40);
}

TEST_F(BatchRunTest, RenameOnlyCopiesTheBytesUnderTheSourceExtension)
{
    const QString src = Png(QStringLiteral("IMG_7.png"));
    TBatchSettings s = Settings();
    // OnlyName must win over the JPEG format set next: the file gets the new name but is not
    // converted, so its extension has to stay .png to match its bytes.
    s.OnlyName = true;
    s.Format = TBatchFormat::Jpeg;
    TestHost host;
    const TBatchResult r = TBatchRun({src}, s, host).Run();
    ASSERT_FALSE(r.Failed) << r.Reason.toStdString();
    QFile a(src), b(out.filePath(QStringLiteral("Фото №001.png")));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("Фото №001.jpg"))));
}

// Both frames cover the whole screen and the second is all blue, so red pixels in the output prove
// that the second frame was not drawn over the first.
TEST_F(BatchRunTest, AnimatedGifGivesItsFirstFrameWithTransparencyOff)
{
    const QString src = in.filePath(QStringLiteral("anim.gif"));
    ASSERT_TRUE(WriteAnimatedGif(src));
    TBatchSettings s = Settings();
    s.Format = TBatchFormat::Png;
    s.Naming = TBatchNaming::Same;
    TestHost host;
    const TBatchResult r = TBatchRun({src}, s, host).Run();
    ASSERT_FALSE(r.Failed) << r.Reason.toStdString();
    const TBitmap32 b = Load(out.filePath(QStringLiteral("anim.png")));
    // Checked with ASSERT because the pixel reads below need a picture of this size.
    ASSERT_EQ(b.Width(), 4);
    EXPECT_EQ(b.Pixel(0, 0), Color32(255, 0, 0));
    EXPECT_EQ(b.Pixel(2, 2), Color32(255, 0, 0));
    EXPECT_EQ(b.Pixel(3, 2), Color32(255, 0, 255));  // the transparent pixel, opaque magenta
}

// The PNG stands between two RAW files to show that "for all" affects just the RAW ones. The first
// dialog is cancelled with the box ticked, the host agrees to skip, and the run then converts the
// PNG and passes over r2.dng without a dialog.
TEST_F(BatchRunTest, CancelledRawDialogForAllSkipsEveryLaterRaw)
{
    const QString raw1 = in.filePath(QStringLiteral("r1.dng")), raw2 = in.filePath(QStringLiteral("r2.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(raw1));
    ASSERT_TRUE(rawtest::WriteBayerDng(raw2));
    const QString png = Png(QStringLiteral("p.png"));
    int shown = 0;
    // Plays the user: its return value stands for the dialog's result. The captured counter is a
    // local of this test, which is safe because TearDown removes the hook.
    TFormOpenRAW::SetShowHook([&](TFormOpenRAW* dlg) {
        ++shown;
        EXPECT_EQ(dlg->RAWOpening, TRAWOpeningFor::rawofPocket);
        dlg->CheckBoxForAll->setChecked(true);
        return int(mrCancel);
    });
    TestHost host;
    const TBatchResult r = TBatchRun({raw1, png, raw2}, Settings(), host).Run();
    ASSERT_FALSE(r.Failed) << r.Reason.toStdString();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(host.skipQuestions, 1);
    // The cancelled file itself counts as skipped along with the later one, and skipping is not a
    // failure.
    EXPECT_EQ(r.Skipped, 2);
    EXPECT_EQ(r.Written, 1);
    // Numbers follow the list's places: the skipped entries leave gaps.
    EXPECT_EQ(r.Outputs, QStringList{out.filePath(QStringLiteral("Фото №002.jpg"))});
}

TEST_F(BatchRunTest, RawForAllDevelopsTheRestWithTheFirstSettings)
{
    const QString raw1 = in.filePath(QStringLiteral("r1.dng")), raw2 = in.filePath(QStringLiteral("r2.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(raw1));
    ASSERT_TRUE(rawtest::WriteBayerDng(raw2));
    // Presses the real Open button so that the dialog's own code collects the settings, then turns
    // the dialog's result into the code the hook must return. If Open does not accept, the run
    // sees a cancel and the counts below fail.
    TFormOpenRAW::SetShowHook([&](TFormOpenRAW* dlg) {
        dlg->CheckBoxForAll->setChecked(true);
        qvtest::Click(dlg->ButtonOpen);
        return dlg->result() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
    });
    TestHost host;
    const TBatchResult r = TBatchRun({raw1, raw2}, Settings(), host).Run();
    ASSERT_FALSE(r.Failed) << r.Reason.toStdString();
    // The first file's picture comes straight from AskRaw, so it is not developed a second time.
    // The second goes through DevelopRaw with the settings kept from the first, giving one call of
    // each.
    EXPECT_EQ(host.asked, 1);
    EXPECT_EQ(host.developed, 1);
    ASSERT_EQ(r.Written, 2);
    const TBitmap32 a = Load(r.Outputs[0]), b = Load(r.Outputs[1]);
    EXPECT_EQ(a.Width(), 64);  // full size, not the half-size preview
    EXPECT_EQ(b.Width(), 64);
    EXPECT_EQ(a.Height(), b.Height());
}

// The third of five files is cut in half. The two before it must be kept, and nothing after it may
// be written.
TEST_F(BatchRunTest, ADamagedFileStopsTheRunAndIsNamed)
{
    QStringList files;
    for (int i = 0; i < 5; ++i)
        files.append(Png(QStringLiteral("p%1.png").arg(i), 20, 20, i));
    QFile damaged(files[2]);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    // Half the file still begins like a PNG, so the error has to come from reading the picture
    // data rather than from an unknown file type.
    damaged.resize(damaged.size() / 2);
    damaged.close();
    TestHost host;
    const TBatchResult r = TBatchRun(files, Settings(), host).Run();
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.FailedFile, files[2]);
    EXPECT_EQ(r.Written, 2);
    EXPECT_FALSE(r.Reason.isEmpty());
    // This is the name the fourth file would have had. Its absence shows that the loop ended
    // instead of passing over the bad file.
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("Фото №004.jpg"))));
    const QString text = BatchResultText(r);
    EXPECT_TRUE(text.contains(QStringLiteral("p2.png"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2"))) << text.toStdString();
}

TEST_F(BatchRunTest, MissingAndNonPictureFilesAndAFailingMacroStopTheRun)
{
    const QString good = Png(QStringLiteral("g.png"));
    const QString text = in.filePath(QStringLiteral("notes.jpg"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
    }
    // A path that doesn't exist, text under a picture's extension, and a folder. Each must fail as
    // a file of the list, not as a fault of the whole run.
    const QString cases[] = {in.filePath(QStringLiteral("gone.jpg")), text, in.path()};
    for (const QString& bad : cases) {
        TestHost host;
        const TBatchResult r = TBatchRun({good, bad, good}, Settings(), host).Run();
        EXPECT_TRUE(r.Failed) << bad.toStdString();
        EXPECT_EQ(r.FailedFile, bad);
        // The good file before the bad one is written; the one after it is not, or this would be
        // 2.
        EXPECT_EQ(r.Written, 1);
    }
    // One host serves both macro runs below; its macro is swapped in between. The first macro
    // fails by returning false with a reason, the second by throwing.
    TestHost host;
    host.macro = [](TBitmap32&, QString* error) {
        *error = QStringLiteral("Операция 99 недоступна");
        return false;
    };
    TBatchSettings s = Settings();
    s.UseMacro = true;
    const TBatchResult r = TBatchRun({good}, s, host).Run();
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.Reason, QStringLiteral("Операция 99 недоступна"));
    EXPECT_EQ(r.Written, 0);
    // An exception must not leave Run: it has to end as an ordinary failure that names the file,
    // with the text of what() as the reason.
    host.macro = [](TBitmap32&, QString*) -> bool { throw std::runtime_error("out of paper"); };
    const TBatchResult thrown = TBatchRun({good, good}, s, host).Run();
    EXPECT_TRUE(thrown.Failed);
    EXPECT_EQ(thrown.FailedFile, good);
    EXPECT_EQ(thrown.Reason, QStringLiteral("out of paper"));
}

// The folder is checked before any source is read. An empty FailedFile together with an empty done
// list tells this kind of failure from one caused by a photo.
TEST_F(BatchRunTest, AnOutputFolderThatCannotTakeFilesStopsBeforeTheFirst)
{
    const QString src = Png(QStringLiteral("a.png"));
    TBatchSettings s = Settings();
    s.OutputDir = out.filePath(QStringLiteral("missing"));
    TestHost host;
    TBatchResult r = TBatchRun({src}, s, host).Run();
    EXPECT_TRUE(r.Failed);
    EXPECT_TRUE(r.FailedFile.isEmpty());
    EXPECT_TRUE(host.done.empty());
    EXPECT_TRUE(BatchResultText(r).contains(QStringLiteral("не существует")));

    QDir().mkpath(out.filePath(QStringLiteral("ro")));
    // Without write permission the folder can still be listed and entered, so testing that it
    // exists is not enough to catch this case.
    QFile::setPermissions(out.filePath(QStringLiteral("ro")), QFile::ReadOwner | QFile::ExeOwner);
    s.OutputDir = out.filePath(QStringLiteral("ro"));
    r = TBatchRun({src}, s, host).Run();
    // Write permission is given back before the checks, so that the temporary folder can be
    // removed at the end.
    QFile::setPermissions(out.filePath(QStringLiteral("ro")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Root may write regardless of permission bits, so under root the run can succeed and the
    // result says nothing.
    if (geteuid() != 0) {
        EXPECT_TRUE(r.Failed);
        EXPECT_EQ(r.Written, 0);
    }
}

TEST_F(BatchRunTest, TheSourceIsNeverItsOwnTarget)
{
    // Output into the source's own folder under the same name and format:
    // the output takes a free name and the source keeps its bytes.
    const QString src = Png(QStringLiteral("same.png"));
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    TBatchSettings s = Settings();
    s.OutputDir = in.path();
    s.Naming = TBatchNaming::Same;
    s.Format = TBatchFormat::Png;
    // Runs the conversion and the plain copy in turn, since either could overwrite the source.
    for (bool onlyName : {false, true}) {
        s.OnlyName = onlyName;
        // Clears the output of the first pass so that both start from the same folder. On the
        // first pass there is nothing to remove and the false result is ignored.
        QFile::remove(in.filePath(QStringLiteral("same (2).png")));
        TestHost host;
        const TBatchResult r = TBatchRun({src}, s, host).Run();
        ASSERT_FALSE(r.Failed) << onlyName << r.Reason.toStdString();
        EXPECT_EQ(r.Outputs, QStringList{in.filePath(QStringLiteral("same (2).png"))});
        // Renamed pairs a source with its changed output, so the user can be told about it. The
        // size is asserted before element 0 is read.
        ASSERT_EQ(r.Renamed.size(), 1);
        EXPECT_EQ(r.Renamed[0].first, src);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        f.close();
    }
    // Another existing file of that name is replaced.
    const QString other = Png(QStringLiteral("other.png"), 10, 10);
    s.OutputDir = out.path();
    s.OnlyName = false;
    // Places a 10-pixel-wide picture under the name the run will use. The source is 40 wide, so
    // the width read back at the end shows which of the two is there.
    QFile::copy(other, out.filePath(QStringLiteral("same.png")));
    TestHost host;
    const TBatchResult r = TBatchRun({src}, s, host).Run();
    ASSERT_FALSE(r.Failed) << r.Reason.toStdString();
    EXPECT_TRUE(r.Renamed.isEmpty());
    EXPECT_EQ(Load(out.filePath(QStringLiteral("same.png"))).Width(), 40);
}

// Output names are planned before the first file: sources that map to one
// name, and outputs that would land on a source still to be read (or one
// read before), get "name (2)"... in list order, whatever folders the
// sources come from.
TEST_F(BatchRunTest, CollidingOutputsTakeFreeNamesAndNoSourceIsReplaced)
{
    // Just the folder is made. The four sources are paths without files behind them, because the
    // plan is worked out from the names.
    QDir(in.path()).mkpath(QStringLiteral("b"));
    const QString a1 = in.filePath(QStringLiteral("a.png"));
    const QString a2 = in.filePath(QStringLiteral("a.jpg"));
    const QString a3 = in.filePath(QStringLiteral("b/a.png"));
    const QString a4 = in.filePath(QStringLiteral("a (2).jpg"));
    TBatchSettings s = Settings();
    s.OutputDir = in.path();
    s.Naming = TBatchNaming::Same;
    s.Format = TBatchFormat::Jpeg;
    // Every source name is reserved before the first output is chosen. a.png wants a.jpg, which is
    // a source, then "a (2).jpg", which is also a source, and settles on "a (3).jpg". The next two
    // start from the same a.jpg and get 4 and 5. The last starts from "a (2).jpg", so the suffix
    // is added to that whole name.
    const std::vector<TBatchTarget> t = PlanBatchTargets({a1, a2, a3, a4}, s);
    ASSERT_EQ(t.size(), 4u);
    // a.jpg is a source of the list: a.png's output may not take it, nor may
    // the second file take its own name or the third the name now taken.
    EXPECT_EQ(t[0].Path, in.filePath(QStringLiteral("a (3).jpg")));
    EXPECT_EQ(t[1].Path, in.filePath(QStringLiteral("a (4).jpg")));
    EXPECT_EQ(t[2].Path, in.filePath(QStringLiteral("a (5).jpg")));
    EXPECT_EQ(t[3].Path, in.filePath(QStringLiteral("a (2) (2).jpg")));
    for (const TBatchTarget& target : t)
        EXPECT_TRUE(target.Renamed) << target.Path.toStdString();
    // Different names stay as they are.
    s.Naming = TBatchNaming::AddWord;
    s.OutputDir = out.path();
    // AddWord is not set here, so the expected "копия" comes from the default. With no clash the
    // names are kept and Renamed stays false.
    const std::vector<TBatchTarget> free = PlanBatchTargets({a1, in.filePath(QStringLiteral("c.png"))}, s);
    EXPECT_EQ(free[0].Path, out.filePath(QStringLiteral("a копия.jpg")));
    EXPECT_FALSE(free[0].Renamed);
    EXPECT_FALSE(free[1].Renamed);
}

// Every output format gets the picture flattened on white, as the main
// window saves it: the colours under transparent pixels never show, and a
// format that could hold transparency holds none.
TEST_F(BatchRunTest, TransparencyIsFlattenedOnWhiteInEveryFormat)
{
    // Blocks of 8 x 8, so that JPEG keeps each colour: hidden green fully
    // transparent, half-transparent red, opaque blue.
    TBitmap32 picture(16, 16);
    // Alpha 0 over a visible green: code that merely dropped the alpha channel would bring the
    // green out. The lower right block keeps this colour too.
    picture.Clear(Color32(0, 200, 0, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            picture.SetPixel(x + 8, y, Color32(200, 0, 0, 128));
            picture.SetPixel(x, y + 8, Color32(0, 0, 255));
        }
    for (const TBatchFormat format :
         {TBatchFormat::Jpeg, TBatchFormat::Bmp, TBatchFormat::Gif, TBatchFormat::Png, TBatchFormat::Tiff}) {
        TBatchSettings s = Settings();
        s.Format = format;
        // Highest quality, so that JPEG loss stays within the tolerance used below.
        s.JpegQuality = 100;
        const QString path = out.filePath(QStringLiteral("t") + BatchFormatExtension(format));
        QString error;
        // WritePicture is called directly, without a run or a host, so a failure here points at
        // the writing and not at naming or loading.
        ASSERT_TRUE(TBatchRun::WritePicture(path, picture, s, TImageIOParams(), &error)) << error.toStdString();
        const TBitmap32 back = Load(path);
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(AlphaComponent(back.Pixel(3, 3)), 255);
        // Allows 6 steps per channel for JPEG loss and palette rounding. The components are made
        // int first so that a difference can go below zero.
        auto near = [](TColor32 got, int r, int g, int b) {
            return std::abs(int(RedComponent(got)) - r) <= 6 && std::abs(int(GreenComponent(got)) - g) <= 6 &&
                   std::abs(int(BlueComponent(got)) - b) <= 6;
        };
        EXPECT_TRUE(near(back.Pixel(3, 3), 255, 255, 255)) << std::hex << back.Pixel(3, 3);
        // Red 200 at alpha 128 over white: 200 * 128 / 255 + 255 * 127 / 255 is about 227, and
        // green and blue are 255 * 127 / 255 = 127.
        EXPECT_TRUE(near(back.Pixel(11, 3), 227, 127, 127)) << std::hex << back.Pixel(11, 3);
        EXPECT_TRUE(near(back.Pixel(3, 11), 0, 0, 255)) << std::hex << back.Pixel(3, 11);
    }
}

TEST_F(BatchRunTest, CancelStopsAfterTheCurrentFile)
{
    QStringList files;
    for (int i = 0; i < 4; ++i)
        files.append(Png(QStringLiteral("c%1.png").arg(i), 8, 8, i));
    TestHost host;
    // The request turns true when index 1 is done. That file is completed and counted, so two are
    // written, and a cancel is reported apart from a failure.
    host.cancelAfter = 1;
    const TBatchResult r = TBatchRun(files, Settings(), host).Run();
    EXPECT_TRUE(r.Cancelled);
    EXPECT_FALSE(r.Failed);
    EXPECT_EQ(r.Written, 2);
    EXPECT_TRUE(BatchResultText(r).contains(QStringLiteral("2")));
}

TEST_F(BatchRunTest, InterlacedGifKeepsEveryRowInItsPlace)
{
    // Rows of few colours, so the palette keeps them exactly: 11 rows cover
    // every pass of the interlace, and the last pass's odd rows.
    TBitmap32 picture(5, 11);
    // Gives 55 different colours, well within a palette of 256, so the comparison can be exact.
    // Red and blue change with the row, so a swapped row is noticed. The interlace passes take
    // rows 0 and 8, then 4, then 2, 6 and 10, then 1, 3, 5, 7 and 9.
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 5; ++x)
            picture.SetPixel(x, y, Color32(uint8_t(y * 20), uint8_t(x * 40), uint8_t(200 - y * 10)));
    TBatchSettings s = Settings();
    s.Format = TBatchFormat::Gif;
    const QString path = out.filePath(QStringLiteral("rows.gif"));
    QString error;
    ASSERT_TRUE(TBatchRun::WritePicture(path, picture, s, TImageIOParams(), &error)) << error.toStdString();
    const TBitmap32 back = Load(path);
    // The height is asserted first, so the loop below cannot read past a shorter picture.
    ASSERT_EQ(back.Height(), 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(back.Pixel(x, y), picture.Pixel(x, y)) << x << "," << y;
}

// A write that fails is told in the program's words, never the system's
// English, and names the output at fault besides the source the run
// stopped at: a folder lying under the output's name, a disk that takes
// no more (a file size limit stands in for a full disk), for a converted
// photo and for a copy under a new name, and an output folder removed
// while the run goes on.
TEST_F(BatchRunTest, AFailedWriteNamesTheOutputInTheProgramsWords)
{
    const QString src = Png(QStringLiteral("a.png"), 120, 90);
    // Each row gives the obstacle, the output name expected, the words the user must see, and the
    // system error whose own text must not appear. The copied photo keeps .png while the converted
    // ones become .jpg.
    const struct {
        const char* what;
        bool onlyName;
        bool folderInTheWay;
        const char* output;
        const char* words;
        int systemError;
        // Has a default because the first three rows leave it out.
        bool folderRemoved = false;
    } cases[] = {
        {"folder named like the output", false, true, "Фото №001.jpg", "Это папка, а не файл.", EISDIR},
        {"full disk", false, false, "Фото №001.jpg", "На диске недостаточно места для файла такого размера.", EFBIG},
        {"full disk, copied under a new name", true, false, "Фото №001.png",
         "На диске недостаточно места для файла такого размера.", EFBIG},
        {"output folder removed", false, false, "Фото №001.jpg",
         "Папка, в которую записывается файл, не существует (она удалена или переименована).", ENOENT, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for every row, so that a leftover from one case cannot decide the next.
        QTemporaryDir target;
        ASSERT_TRUE(target.isValid());
        const QString output = target.filePath(QString::fromUtf8(c.output));
        if (c.folderInTheWay) {
            ASSERT_TRUE(QDir().mkpath(output));
        }
        TBatchSettings s = Settings();
        s.OutputDir = target.path();
        s.OnlyName = c.onlyName;
        TestHost host;
        if (c.folderRemoved) {
            // Removed after the run checked it, before the photo is written.
            s.UseMacro = true;
            // The macro is used as a moment in the middle of the run. It returns whether the
            // removal worked, so a failed removal shows up as a macro failure with the wrong
            // words.
            host.macro = [&target](TBitmap32&, QString*) { return QDir(target.path()).removeRecursively(); };
        }
        TBatchResult r;
        {
            // The limit and the signal handler belong to the whole process, so both are saved here
            // and put back right after the run.
            struct rlimit old {};
            getrlimit(RLIMIT_FSIZE, &old);
            // Going over the size limit raises SIGXFSZ, which would end the test program. When it
            // is ignored, the write fails with EFBIG instead, and that is what the run has to
            // report.
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            if (!c.folderInTheWay && !c.folderRemoved) {
                struct rlimit small = old;
                // Lowers the soft limit to 100 bytes and keeps the hard one, so the old value can
                // be restored without special rights. The 120 x 90 picture is larger than this
                // both as JPEG and as PNG.
                small.rlim_cur = 100;
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            }
            r = TBatchRun({src}, s, host).Run();
            // Restored ahead of the checks, so that files written by the test framework are not
            // cut off by the limit.
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        }
        ASSERT_TRUE(r.Failed);
        EXPECT_EQ(r.Written, 0);
        const QString text = BatchResultText(r);
        // Messages show paths with the platform's separators, so the expected paths are converted
        // the same way.
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(src))) << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(output))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.words))) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromLocal8Bit(strerror(c.systemError)), Qt::CaseInsensitive))
            << text.toStdString();
        // The folder in the way must survive the failed write, and in the other cases no folder
        // may have appeared under the output's name.
        EXPECT_EQ(QFileInfo(output).isDir(), c.folderInTheWay);
    }
}
