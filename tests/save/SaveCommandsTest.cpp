/*
 * Runs the form's save commands from start to finish and checks both the files on disk and the
 * state of the document. Most tests take the same path: write a picture into a temporary folder,
 * open it, paint a mark, queue the dialog answers, run the command, then read the file back. The
 * answers must be queued first, because the command asks its questions while it runs.
 * ImageModified is shared by the tests and the form, and several tests set it by hand to get a
 * known start. Failures are staged through permissions, process limits or a simulated error, which
 * are undone before the files are read.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <sys/resource.h>

#include <exiv2/exiv2.hpp>

#include "automation/MacroOperationTable.h"
#include "document/save/SaveFormats.h"
#include "output/browser/BrowserOps.h"
#include "output/jpeg/JpegForms.h"
#include "output/jpeg/TJpegSimple.h"
#include "platform/fs/FileSystemCause.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/Globals.h"
#include "shell/controls/VqSpinEdit.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"
#include "support/ScriptedDialogs.h"

namespace {

// Opaque red as alpha, red, green, blue; HasMark looks for the same colour with some tolerance.
constexpr TColor32 kMark = 0xFFFF0000u;  // the test operation paints this

// Stands in for the user at the JPEG quality window, so a save that opens it runs on without
// waiting. The test sees how often that happened and can choose the text typed there.
class SaveCommandsTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        // The hook captures this fixture, so it must not outlive it. It counts each dialog it is
        // given but types only into a TJpegSimple, and only when a test has set qualityText;
        // otherwise the window is accepted with the value it already holds.
        SetJpegModalHook([this](QDialog& dialog) {
            ++qualityWindowShown;
            if (auto* q = qobject_cast<TJpegSimple*>(&dialog); q && !qualityText.isEmpty())
                q->JComp->setText(qualityText);
            return int(QDialog::Accepted);
        });
    }
    void TearDown() override
    {
        // Taken out before the base class tears down, so that no later dialog calls into a fixture
        // that is gone.
        SetJpegModalHook({});
        MainFormFixture::TearDown();
    }

    // Builds the EXIF block in memory, without a file. The returned array holds its own copy of
    // the bytes, so the local blob may go out of scope.
    static QByteArray CameraExif()
    {
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "TestCam";
        exif["Exif.Image.Model"] = "Q-1";
        exif["Exif.Photo.DateTimeOriginal"] = "2021:05:04 10:11:12";
        exif["Exif.Photo.FNumber"] = Exiv2::Rational(28, 10);
        // These differ on purpose from the size of the pictures written here: a save that merely
        // copied the block would leave 4000 x 3000 in a 400 x 300 file.
        exif["Exif.Photo.PixelXDimension"] = uint32_t(4000);  // as the camera took it
        exif["Exif.Photo.PixelYDimension"] = uint32_t(3000);
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
        return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
    }

    // One channel is 40 in each pixel. HasMark wants its channels above 230 or below 25, so an
    // untouched picture cannot pass for a painted one. The other two channels wrap at 256 in
    // larger pictures, which does no harm to that rule.
    QString WritePicture(const QString& name, int w = 48, int h = 32, bool cameraExif = false)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, 40, uint8_t(60 + y), uint8_t(90 + x));
        TImageIOParams params;
        if (cameraExif)
            params.ExifData = CameraExif();
        const QString path = dir.filePath(name);
        QString error;
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // stand in a function that returns one. A failed write is reported and the path still
        // comes back.
        EXPECT_TRUE(SaveImageFile(path, bmp, params, &error)) << error.toStdString();
        return path;
    }

    // A test operation: paints the left half in the mark colour and commits.
    void Change()
    {
        // Painting goes straight into the view's bitmap; the SaveTemp call below commits it as a
        // step, after which the document must count as modified.
        TBitmap32& bmp = form->ImgView->Bitmap();
        bmp.FillRect(0, 0, bmp.Width() / 2, bmp.Height(), kMark);
        form->SaveTemp(QStringLiteral("Шаг"), TMacroOperationId::None);
        // This ends only Change itself; the calling test goes on after a failure here.
        ASSERT_TRUE(ImageModified);
    }

    // A missing key gives -1, which cannot be confused with a stored size.
    static long ExifNumber(const QByteArray& block, const char* key)
    {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(block.constData()), uint32_t(block.size()));
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        return it == exif.end() ? -1 : long(it->toLong(0));
    }

    // A file that cannot be read marks the test as failed, and the bitmap is returned in whatever
    // state the loader left it. Pass params to get the metadata as well.
    static TIEBitmap Load(const QString& path, TImageIOParams* params = nullptr)
    {
        TIEBitmap bmp;
        QString error;
        EXPECT_TRUE(LoadImageFile(path, bmp, params, &error)) << path.toStdString() << ": " << error.toStdString();
        return bmp;
    }

    // Samples one point near the left edge at half height, inside the half that Change paints: for
    // 48 x 32 it is (2, 16), with columns 0 to 23 painted. The picture must be at least 6 wide for
    // column 2 to be painted. The limits leave room for the small colour shifts of lossy formats.
    static bool HasMark(const TIEBitmap& bmp)
    {
        const uint32_t p = bmp.Pixel(2, bmp.Height() / 2);
        return ((p >> 16) & 0xFF) > 230 && ((p >> 8) & 0xFF) < 25 && (p & 0xFF) < 25;
    }

    // Used where a file must stay untouched: comparing bytes also catches a rewrite that would
    // decode to the same pixels.
    static QByteArray Bytes(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    QTemporaryDir dir;
    // Counts over the whole test, across all its loops, and is not reset between commands.
    int qualityWindowShown = 0;
    // Empty means that the window's own value is accepted as it stands.
    QString qualityText;
};

}  // namespace

// Each save mode ends with the change on disk, the program's name in the
// EXIF Software tag and the camera's data of the opened file kept.
TEST_F(SaveCommandsTest, EverySaveModeWritesTheChangeAndKeepsTheCameraExif)
{
    // The script receives the path because mode "0" has to name the file in the dialog.
    struct Case {
        const char* mode;
        std::function<void(qvtest::ScriptedDialogs&, const QString&)> script;
    };
    // Mode "1" writes at once, "2" asks before it overwrites, and "0" opens the file dialog, where
    // picking the existing file brings up the replace question. The sf constants start at 1 and
    // the dialog's filter index at 0, hence the - 1 here and in the other tests.
    const Case cases[] = {
        {"1", [](qvtest::ScriptedDialogs&, const QString&) {}},
        {"2", [](qvtest::ScriptedDialogs& d, const QString&) { d.Message(IDYES); }},
        {"0", [](qvtest::ScriptedDialogs& d, const QString& path) { d.File(path, sfJpeg - 1).Message(IDYES); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const QString path = WritePicture(QStringLiteral("photo%1.jpg").arg(c.mode), 400, 300, true);
        form->OpenNewFile(path);
        Change();
        form->SavaModa = QString::fromLatin1(c.mode);
        qvtest::ScriptedDialogs dialogs;
        c.script(dialogs, path);
        form->Command(QStringLiteral("mnSave"))->trigger();

        // An answer left over would mean that the mode asked fewer questions than it should.
        EXPECT_EQ(dialogs.Pending(), 0u);
        EXPECT_FALSE(ImageModified);
        EXPECT_EQ(form->StatusPanels[0]->text(), QFileInfo(path).absoluteFilePath());
        TImageIOParams params;
        EXPECT_TRUE(HasMark(Load(path, &params)));
        EXPECT_EQ(params.EXIF_Software, QStringLiteral("Quarvelink"));
        EXPECT_EQ(params.Camera.Make, QStringLiteral("TestCam"));
        EXPECT_EQ(params.Camera.Model, QStringLiteral("Q-1"));
        EXPECT_EQ(params.Camera.DateTime, QStringLiteral("2021:05:04 10:11:12"));
        EXPECT_DOUBLE_EQ(params.Camera.FNumber, 2.8);
        // The camera's 4000 x 3000 has been replaced by the size of the saved picture, while the
        // tags checked above came through unchanged.
        EXPECT_EQ(ExifNumber(params.ExifData, "Exif.Photo.PixelXDimension"), 400);
        EXPECT_EQ(ExifNumber(params.ExifData, "Exif.Photo.PixelYDimension"), 300);
        // Saving must not switch the mode, even when it went through the file dialog.
        EXPECT_EQ(form->SavaModa, QString::fromLatin1(c.mode));
    }
    // The quality window appears only where the user names the file.
    EXPECT_EQ(qualityWindowShown, 1);
}

TEST_F(SaveCommandsTest, AskModeNoGoesToSaveAsAndTheNewFileBecomesTheDocument)
{
    const QString original = WritePicture(QStringLiteral("a.png"));
    const QByteArray before = Bytes(original);
    form->OpenNewFile(original);
    Change();
    form->SavaModa = QStringLiteral("2");
    qvtest::ScriptedDialogs dialogs;
    // "Нет" here means "not over the original" and leads on to the file dialog; it does not cancel
    // the save.
    dialogs.Message(IDNO).File(dir.filePath("copy.png"), sfPng - 1);
    qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));

    EXPECT_EQ(dialogs.Seen().front().text, MSG_REWRITE_ORIGINAL_PHOTO);
    EXPECT_EQ(Bytes(original), before);
    EXPECT_TRUE(HasMark(Load(dir.filePath("copy.png"))));
    EXPECT_EQ(form->CurrentFileName, dir.filePath("copy.png"));
    EXPECT_EQ(form->StatusPanels[0]->text(), dir.filePath("copy.png"));
    EXPECT_FALSE(ImageModified);
}

// A bare name gets the extension of the picked format; every file opens again.
TEST_F(SaveCommandsTest, SaveAsWritesEveryOfferedFormat)
{
    form->OpenNewFile(WritePicture(QStringLiteral("src.png")));
    Change();
    // Indexed by the sf constant minus 1, so the order must follow those constants and the table
    // must grow with sfCount, or the loop reads past its end.
    const char* const expected[] = {"tif", "gif", "jpeg", "pxm", "bmp", "tga", "png", "pdf", "psd", "ico"};
    for (int index = 1; index <= sfCount; ++index) {
        SCOPED_TRACE(index);
        // The save of the previous round cleared the flag. Setting it again makes the check below
        // prove that this round's save cleared it.
        ImageModified = true;
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(dir.filePath(QStringLiteral("out%1").arg(index)), index - 1);
        ASSERT_TRUE(form->mnSaveAsByExt(-1));
        const QString path = dir.filePath(QStringLiteral("out%1.%2").arg(index).arg(QLatin1String(expected[index - 1])));
        ASSERT_TRUE(QFile::exists(path));
        EXPECT_EQ(form->CurrentFileName, path);
        EXPECT_FALSE(ImageModified);
        // A PDF is checked by its signature only, and the read-back below is skipped for it.
        if (index == sfPdf) {
            EXPECT_TRUE(Bytes(path).startsWith("%PDF"));
            continue;
        }
        TImageIOParams params;
        const TIEBitmap back = Load(path, &params);
        EXPECT_EQ(back.Width(), 48);
        EXPECT_EQ(back.Height(), 32);
        EXPECT_TRUE(HasMark(back));
        if (index == sfJpeg) {  // a picture without EXIF data gets a block with the program's name
            EXPECT_EQ(params.EXIF_Software, QStringLiteral("Quarvelink"));
        }
    }
    // One showing for the whole loop: the other formats do not ask for a JPEG quality.
    EXPECT_EQ(qualityWindowShown, 1);
}

// An icon holds at most 256 x 256 points: a larger photo saved as one is
// said before anything is written, and the reduced copy written on Yes
// leaves the photo unsaved, so closing still asks and "Сохранить" never
// writes the icon over it.
TEST_F(SaveCommandsTest, AnIconOfALargePictureIsAskedForAndLeavesThePhotoUnsaved)
{
    // Only the width is over the limit, which is enough to bring up the question.
    const QString source = WritePicture(QStringLiteral("large.png"), 300, 200);
    form->OpenNewFile(source);
    Change();
    const QString icon = dir.filePath(QStringLiteral("large.ico"));
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(icon, sfIco - 1).Message(IDNO);
        // After "Нет" the save counts as not done, and the second dialog seen must name both the
        // limit and the real size.
        EXPECT_FALSE(form->mnSaveAsByExt(-1));
        ASSERT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_TRUE(dialogs.Seen()[1].text.contains(QStringLiteral("256 × 256"))) << dialogs.Seen()[1].text.toStdString();
        EXPECT_TRUE(dialogs.Seen()[1].text.contains(QStringLiteral("300 × 200")));
    }
    EXPECT_FALSE(QFile::exists(icon));
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(icon, sfIco - 1).Message(IDYES);
        // False even though the icon is written: the result tells whether the document was saved,
        // and a reduced copy does not count as that. A caller that closes on true would lose the
        // full-size photo.
        EXPECT_FALSE(form->mnSaveAsByExt(-1));
        EXPECT_EQ(dialogs.Pending(), 0u);
    }
    ASSERT_TRUE(QFile::exists(icon));
    const TIEBitmap written = Load(icon);
    EXPECT_LE(std::max(written.Width(), written.Height()), 256);
    EXPECT_TRUE(ImageModified);
    // The document keeps its own name, so the next plain save is not aimed at the icon.
    EXPECT_EQ(form->CurrentFileName, source);
    // Closing asks about the photo; the unsaved-changes question's Yes runs
    // Save As, cancelled here: the window stays.
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDYES).Cancel();
        EXPECT_FALSE(form->SaveChanges());
    }
    // An icon that holds the whole picture is written without a question.
    const QString small = dir.filePath(QStringLiteral("small.ico"));
    // The large photo still counts as unsaved at this point, so the flag is dropped by hand before
    // the next picture is opened.
    ImageModified = false;
    form->OpenNewFile(WritePicture(QStringLiteral("small.png"), 200, 150));
    Change();
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(small, sfIco - 1);
        EXPECT_TRUE(form->mnSaveAsByExt(-1));
        // The file dialog alone: 200 x 150 fits into 256 x 256.
        EXPECT_EQ(dialogs.Seen().size(), 1u);
    }
    EXPECT_EQ(Load(small).Width(), 200);
    EXPECT_FALSE(ImageModified);
}

TEST_F(SaveCommandsTest, SaveAsPreselectsTheDocumentFormatAndFastExportItsOwn)
{
    // The upper-case extension checks that the format is found whatever the case of the name.
    const struct {
        const char* file;
        int filterIndex;
    } cases[] = {{"a.bmp", sfBmp}, {"b.tif", sfTiff}, {"c.PNG", sfPng}, {"d.jpg", sfJpeg}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        form->OpenNewFile(WritePicture(QString::fromLatin1(c.file)));
        qvtest::ScriptedDialogs dialogs;
        dialogs.Cancel();
        // Set to true beforehand, so that the check after the call proves that a cancelled Save As
        // clears it.
        form->GlobalCanClose = true;
        EXPECT_FALSE(form->mnSaveAsByExt(-1));
        EXPECT_FALSE(form->GlobalCanClose);
        EXPECT_EQ(dialogs.Seen().back().filterIndex, c.filterIndex - 1);
        EXPECT_EQ(dialogs.Seen().back().fileName, QFileInfo(QString::fromLatin1(c.file)).completeBaseName());
    }
    // The pairs go by this table and not by the item names: IFF1 preselects GIF and GI1 preselects
    // PNG. The open document is still d.jpg, so a preselected BMP can only come from the item
    // itself.
    const struct {
        const char* item;
        int filterIndex;
    } fast[] = {{"BMP1", sfBmp}, {"JPEG1", sfJpeg}, {"IFF1", sfGif}, {"GI1", sfPng}, {"IFF2", sfTiff}};
    for (const auto& f : fast) {
        SCOPED_TRACE(f.item);
        qvtest::ScriptedDialogs dialogs;
        dialogs.Cancel();
        form->Command(QString::fromLatin1(f.item))->trigger();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen().back().filterIndex, f.filterIndex - 1);
        EXPECT_FALSE(CurrentCommandOrigin() == TCommandOrigin::MainMenu);
    }
    // The cancelled dialogs above must not leave the form blocked.
    EXPECT_FALSE(form->BlockProcess());
}

TEST_F(SaveCommandsTest, TheQualityWindowValueLastsForTheRun)
{
    form->OpenNewFile(WritePicture(QStringLiteral("q.png"), 320, 240));
    // Fetched before the first save and compared with a second fetch at the end: the value lasts
    // because the same window object is handed out again.
    TJpegSimple* window = JpegSimpleForm(form.get());
    EXPECT_EQ(window->Quality(), 80);
    qint64 sizes[2] = {};
    const char* texts[2] = {"5", "100"};
    for (int i = 0; i < 2; ++i) {
        // The hook types this text into the quality window during the save below.
        qualityText = QString::fromLatin1(texts[i]);
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(dir.filePath(QStringLiteral("q%1.jpg").arg(i)), sfJpeg - 1);
        ASSERT_TRUE(form->mnSaveAsByExt(-1));
        sizes[i] = QFileInfo(dir.filePath(QStringLiteral("q%1.jpg").arg(i))).size();
    }
    // Quality 5 must give less than half the bytes of quality 100, a gap that shows the typed
    // value reached the encoder.
    EXPECT_LT(sizes[0] * 2, sizes[1]);
    EXPECT_EQ(JpegSimpleForm(form.get()), window);
    EXPECT_EQ(window->Quality(), 100);
    window->JComp->setText(QStringLiteral("2"));  // typed below the range
    EXPECT_EQ(window->Quality(), 5);
}

// Saving must never damage the file on disk and never pretend to have saved.
TEST_F(SaveCommandsTest, FailedSavesKeepTheOldFileAndThePictureModified)
{
    // Three failures follow on the same document, and the checks after them cover all three
    // together. Each block must therefore undo its own obstacle, or the next failure would happen
    // for the wrong reason.
    const QString path = WritePicture(QStringLiteral("keep.jpg"), 160, 120);
    const QByteArray before = Bytes(path);
    form->OpenNewFile(path);
    Change();
    QCoreApplication::sendPostedEvents();  // the open's deferred recent-list write, before the disk fails
    form->SavaModa = QStringLiteral("1");

    {  // a read-only file
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDOK);
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
        EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("только для чтения")));
        // Writable again, so that the next save gets past the read-only check and fails on the
        // size limit.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    {  // a full disk, or a folder that refuses new files (the size limit binds root too)
        struct rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        // Going over the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored, the write returns an error that the save can report.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered, since a process may raise that again up to the hard
        // limit without privileges. 100 bytes are too few for the 160 x 120 JPEG.
        small.rlim_cur = 100;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDOK);
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
        // The limit holds for the whole process, so it is lifted before anything else is written.
        // The signal handler comes back after it: in the other order, a write in between could end
        // the test run.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_TRUE(dialogs.LastText().startsWith(QStringLiteral("Не удалось сохранить файл")));
    }
    {  // Save As into a place where nothing can be written; the close question then stops
        qvtest::ScriptedDialogs dialogs;
        // The answers are "yes, save", a path under /proc, where ordinary files cannot be created
        // even by root, and OK on the error message.
        dialogs.Message(IDYES).File(QStringLiteral("/proc/quarvelink-test.png"), sfPng - 1).Message(IDOK);
        EXPECT_FALSE(form->SaveChanges());
        EXPECT_EQ(dialogs.Pending(), 0u);
    }
    EXPECT_TRUE(ImageModified);
    EXPECT_EQ(form->CurrentFileName, path);
    EXPECT_EQ(Bytes(path), before);
    // Hidden files are listed too, so a temporary file left behind by a failed save would show up
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.jpg"});
    EXPECT_FALSE(form->BlockProcess());
}

// A photo another program changed on disk after it was opened (written
// anew under its name, or rewritten in place) is written over only when the
// user says so; "Нет" leaves their file byte for byte. The program's own
// writes (a save, the browser's description) are no other program's: the
// save after them asks nothing.
TEST_F(SaveCommandsTest, AFileAnotherProgramChangedIsWrittenOverOnlyWhenTheUserAgrees)
{
    // The file is swapped in two ways because they leave different traces: a rename puts a new
    // file under the name, while rewriting in place keeps the same file and changes its content.
    const struct {
        const char* name;
        bool inPlace;
        int answer;
    } cases[] = {
        {"renamed-over.png", false, IDNO},
        {"rewritten.png", true, IDNO},
        {"renamed-over.jpg", false, IDYES},
    };
    // A valid picture of another size, 30 x 20 against 60 x 40, so its bytes cannot equal those of
    // the opened photo. It is put under the .jpg name as well; only its bytes matter here.
    const QByteArray theirs = Bytes(WritePicture(QStringLiteral("theirs.png"), 30, 20));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WritePicture(QString::fromLatin1(c.name), 60, 40);
        form->OpenNewFile(path);
        Change();
        form->SavaModa = QStringLiteral("1");
        if (c.inPlace) {
            // The file object closes at the end of this branch, so the foreign content is on disk
            // before the save is asked for.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(theirs);
        } else {
            const QString aside = dir.filePath(QStringLiteral("their-temp"));
            QFile f(aside);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(theirs);
            f.close();
            // std::rename replaces an existing target on POSIX systems, whereas QFile::rename
            // refuses to. The file is closed first so that its whole content moves along.
            ASSERT_EQ(std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()), 0);
        }
        {
            qvtest::ScriptedDialogs dialogs;
            dialogs.Message(c.answer);
            qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
            ASSERT_EQ(dialogs.Seen().size(), 1u);
            EXPECT_TRUE(dialogs.Seen()[0].text.contains(QStringLiteral("изменён другой программой")))
                << dialogs.Seen()[0].text.toStdString();
            EXPECT_TRUE(dialogs.Seen()[0].text.contains(QString::fromLatin1(c.name)));
        }
        if (c.answer == IDNO) {
            EXPECT_EQ(Bytes(path), theirs);
            EXPECT_TRUE(ImageModified);
            continue;
        }
        EXPECT_TRUE(HasMark(Load(path)));
        EXPECT_FALSE(ImageModified);
        QString error;
        // The program itself changes the file on disk between two saves. If that write were not
        // recorded as its own, the save below would ask about another program.
        ASSERT_TRUE(WritePhotoDescription(path, QStringLiteral("Набережная"), &error)) << error.toStdString();
        Change();
        // No answers are queued; the object is there to show that no dialog was opened.
        qvtest::ScriptedDialogs none;
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
        EXPECT_TRUE(none.Seen().empty()) << none.LastText().toStdString();
        EXPECT_FALSE(ImageModified);
    }
}

// A photo with a second name (a hard link) is never split without a word:
// the save says the other name keeps the old picture and writes only on
// "Да", still through a new file renamed into place.
TEST_F(SaveCommandsTest, APhotoWithAnotherNameIsSplitOnlyWhenTheUserAgrees)
{
    // The answer goes into the file names as well, so each round links a fresh pair of files.
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        const QString path = WritePicture(QStringLiteral("linked%1.png").arg(answer));
        const QString other = dir.filePath(QStringLiteral("second-name%1.png").arg(answer));
        ASSERT_EQ(link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        const QByteArray before = Bytes(path);
        form->OpenNewFile(path);
        Change();
        form->SavaModa = QStringLiteral("1");
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(answer);
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("жёсткие ссылки"))) << dialogs.LastText().toStdString();
        EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("останется прежняя фотография")));
        // Holds for both answers. After "Да" the new file has taken over one name, and the other
        // still leads to the old data; writing in place would have changed the picture under both
        // names.
        EXPECT_EQ(Bytes(other), before);
        EXPECT_EQ(HasMark(Load(path)), answer == IDYES);
        EXPECT_EQ(ImageModified, answer == IDNO);
    }
}

// "Сохранить как" and fast export refuse a folder that is gone, with its
// cause, before anything else is asked (the JPEG quality window above all),
// and show the dialog again.
TEST_F(SaveCommandsTest, SaveAsRefusesAFolderThatIsGoneFirst)
{
    form->OpenNewFile(WritePicture(QStringLiteral("src.png")));
    Change();
    const QString gone = dir.filePath(QStringLiteral("gone"));
    // Creating the folder and removing it again makes sure that the path is valid and that only
    // the folder is absent.
    ASSERT_TRUE(QDir().mkpath(gone));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    for (const char* item : {"mnSaveAs", "JPEG1"}) {
        SCOPED_TRACE(item);
        qvtest::ScriptedDialogs dialogs;
        // Three answers for three dialogs: the path in the missing folder, OK on the refusal, and
        // a cancel when the file dialog comes back.
        dialogs.File(gone + QStringLiteral("/photo.jpg"), sfJpeg - 1).Message(IDOK).Cancel();
        qvtest::ClickMenuItem(*form, QString::fromLatin1(item));
        ASSERT_EQ(dialogs.Seen().size(), 3u);
        EXPECT_TRUE(dialogs.Seen()[1].text.contains(QStringLiteral("не существует (она удалена или переименована)")))
            << dialogs.Seen()[1].text.toStdString();
        EXPECT_EQ(dialogs.Seen()[2].kind, TDialogRequest::SaveFile);
        // JPEG is the picked format, so the quality window would have opened had the folder been
        // checked later.
        EXPECT_EQ(qualityWindowShown, 0);
        EXPECT_TRUE(ImageModified);
        // The refused save must not quietly create the folder again.
        EXPECT_FALSE(QFileInfo::exists(gone));
    }
}

// A write the file system refuses is told with its cause on "Сохранить"
// (the JPEG encoder's road and the other writers') and on "Сохранить как";
// the file stays as it was.
TEST_F(SaveCommandsTest, AWriteFailureNamesItsCause)
{
    const QString jpg = WritePicture(QStringLiteral("cause.jpg"));
    const QString png = WritePicture(QStringLiteral("cause.png"));
    // ENOSPC covers both a lack of space and a lack of inodes, so the flag decides which of the
    // two the message has to name.
    const struct {
        int err;
        bool noFreeInodes;
        const char* cause;
    } cases[] = {
        {ENOSPC, true, "На диске не осталось места для новых файлов (закончились индексные узлы)."},
        {EDQUOT, false, "Исчерпана дисковая квота пользователя."},
        {EROFS, false, "Диск или папка доступны только для чтения."},
        {EACCES, false, "Нет прав доступа к файлу или папке."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        // Both kinds of file are tried because JPEG is written by its own encoder, and each way
        // has to pass the cause on.
        for (const QString& path : {jpg, png}) {
            SCOPED_TRACE(path.toStdString());
            const QByteArray before = Bytes(path);
            form->OpenNewFile(path);
            Change();
            QCoreApplication::sendPostedEvents();  // the open's deferred recent-list write, before the disk fails
            form->SavaModa = QStringLiteral("1");
            qvtest::ScriptedDialogs dialogs;
            // One script serves both commands: the first OK closes the error of the plain save,
            // and the file and the second OK belong to Save As.
            dialogs.Message(IDOK).File(dir.filePath(QStringLiteral("as.png")), sfPng - 1).Message(IDOK);
            // Switched on only after the picture is open and the answers are queued, and off again
            // before the files are read, so it strikes the two saves alone.
            SimulateFileSystemFailure(c.err, c.noFreeInodes);
            qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
            qvtest::ClickMenuItem(*form, QStringLiteral("mnSaveAs"));
            SimulateFileSystemFailure(0);
            ASSERT_EQ(dialogs.Seen().size(), 3u);
            // Dialogs 0 and 2 are the two error messages; number 1 is the file dialog between
            // them.
            for (const size_t i : {size_t(0), size_t(2)}) {
                // The cause must be a line of its own, not just a part of some longer sentence.
                const QStringList lines = dialogs.Seen()[i].text.split(QLatin1Char('\n'));
                EXPECT_TRUE(lines.contains(QString::fromUtf8(c.cause))) << dialogs.Seen()[i].text.toStdString();
            }
            EXPECT_EQ(Bytes(path), before);
            EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("as.png"))));
            EXPECT_TRUE(ImageModified);
        }
    }
}

TEST_F(SaveCommandsTest, ARawSourceIsNeverOverwrittenAndTheSaveModeStays)
{
    form->OpenNewFile(WritePicture(QStringLiteral("shot.png")));
    Change();
    // The document as the RAW road leaves it: the camera file is its name.
    const QString raw = dir.filePath(QStringLiteral("shot.nef"));
    QFile f(raw);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("raw sensor data");
    f.close();
    form->CurrentFileName = raw;
    // This mode normally writes over the opened file without a question, so the file dialog
    // expected below can only come from the RAW rule.
    form->SavaModa = QStringLiteral("1");

    qvtest::ScriptedDialogs dialogs;
    dialogs.File(dir.filePath(QStringLiteral("shot")), sfJpeg - 1);
    qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].kind, TDialogRequest::SaveFile);
    EXPECT_EQ(dialogs.Seen()[0].fileName, QStringLiteral("shot"));
    EXPECT_EQ(dialogs.Seen()[0].filterIndex, sfJpeg - 1);
    EXPECT_EQ(Bytes(raw), QByteArray("raw sensor data"));
    // The bare name gets .jpg here, while Save As from a PNG document completes a JPEG name with
    // .jpeg.
    EXPECT_TRUE(HasMark(Load(dir.filePath(QStringLiteral("shot.jpg")))));
    EXPECT_EQ(form->SavaModa, QStringLiteral("1"));
    EXPECT_EQ(form->CurrentFileName, dir.filePath(QStringLiteral("shot.jpg")));
}

// The dialog layer does not ask about existing files, and a typed bare name
// becomes another name: the question is asked for the name really written.
TEST_F(SaveCommandsTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees)
{
    const QString other = WritePicture(QStringLiteral("b.jpeg"));
    const QByteArray before = Bytes(other);
    form->OpenNewFile(WritePicture(QStringLiteral("a.png")));
    Change();
    qvtest::ScriptedDialogs dialogs;
    // No file is called plain "b", so a check of the name as typed would find nothing; only the
    // completed name b.jpeg meets the existing file. "Нет" then leads back to the dialog, which
    // the last answer cancels.
    dialogs.File(dir.filePath(QStringLiteral("b")), sfJpeg - 1).Message(IDNO).Cancel();
    EXPECT_FALSE(form->mnSaveAsByExt(-1));
    EXPECT_TRUE(dialogs.Seen()[1].text.contains(QStringLiteral("b.jpeg")));
    EXPECT_EQ(dialogs.Seen()[2].fileName, QStringLiteral("b.jpeg"));  // back in the dialog
    EXPECT_EQ(Bytes(other), before);
    EXPECT_TRUE(ImageModified);
}

// SaveChanges returns whether the caller may go on and drop the picture. Cancelling the question
// or the save behind it gives false; "Нет", a finished save and an unmodified picture give true.
TEST_F(SaveCommandsTest, TheUnsavedChangesQuestion)
{
    form->OpenNewFile(WritePicture(QStringLiteral("u.png")));
    {
        qvtest::ScriptedDialogs dialogs;  // nothing modified: no question
        EXPECT_TRUE(form->SaveChanges());
    }
    Change();
    form->SetBlockProcess(true);  // a holder keeps its flag across the question
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Cancel();
        EXPECT_FALSE(form->SaveChanges());
        EXPECT_EQ(dialogs.LastText(), CAPTION_SM_SAVECHANGES);
    }
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDYES).Cancel();
        EXPECT_FALSE(form->SaveChanges());
        EXPECT_TRUE(ImageModified);
    }
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDNO);
        EXPECT_TRUE(form->SaveChanges());
        // "Нет" lets the caller go on but does not pretend that the picture was saved.
        EXPECT_TRUE(ImageModified);
    }
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDYES).File(dir.filePath(QStringLiteral("saved.png")), sfPng - 1);
        EXPECT_TRUE(form->SaveChanges());
        EXPECT_FALSE(ImageModified);
        EXPECT_TRUE(HasMark(Load(dir.filePath(QStringLiteral("saved.png")))));
    }
    // The flag was set before the four questions and must survive them all, including the one that
    // really saved; it is cleared by hand afterwards.
    EXPECT_TRUE(form->BlockProcess());
    form->SetBlockProcess(false);
}

TEST_F(SaveCommandsTest, CopyAndPrintPreviewTakeTheFlattenedPicture)
{
    form->OpenNewFile(WritePicture(QStringLiteral("c.png"), 30, 50));
    Change();
    qvtest::ClickMenuItem(*form, QStringLiteral("N23"));
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(30, 50));
    // Column 1 lies in the painted half, columns 0 to 14, and column 29 in the untouched one, so
    // both parts of the picture are compared.
    EXPECT_EQ(copied.pixel(1, 1), QColor(Qt::red).rgb());
    EXPECT_EQ(copied.pixel(29, 1), form->ImgView->Bitmap().Pixel(29, 1));

    // Starts as the opposite of what is expected: a 30 x 50 picture is taller than wide and must
    // give portrait, and a hook that was not called would leave landscape.
    QPageLayout::Orientation orientation = QPageLayout::Landscape;
    form->PrintPreviewHook = [&](QPrinter& printer) { orientation = printer.pageLayout().orientation(); };
    // The print preview's menu item is kept out of sight, so no user path
    // reaches it: its routine is called.
    form->mnPrintClick();
    EXPECT_EQ(orientation, QPageLayout::Portrait);
    EXPECT_FALSE(form->BlockProcess());
}

TEST(SaveFormats, ExtensionRules)
{
    // Case and a leading dot do not matter, and several extensions may lead to one format. 0 means
    // that the format cannot be saved, which is why the real indexes start at 1.
    EXPECT_EQ(SaveFilterIndexForExt(QStringLiteral("JPG")), sfJpeg);
    EXPECT_EQ(SaveFilterIndexForExt(QStringLiteral(".targa")), sfTarga);
    EXPECT_EQ(SaveFilterIndexForExt(QStringLiteral("pgm")), sfPnm);
    EXPECT_EQ(SaveFilterIndexForExt(QStringLiteral("cr2")), 0);
    EXPECT_EQ(SaveFilterIndexForExt(QStringLiteral("ico")), sfIco);
    // An index past the last filter falls back to JPEG.
    EXPECT_EQ(DefaultExtForSaveFilter(sfCount + 1), QStringLiteral("jpeg"));
    // A known picture extension is kept even when it differs from the picked format. In the next
    // case ".photo" is no such extension, so it counts as part of the name and the format's own is
    // added.
    EXPECT_EQ(CompleteSaveFileName(QStringLiteral("/t/a.PNG"), QStringLiteral("tif")), QStringLiteral("/t/a.PNG"));
    EXPECT_EQ(CompleteSaveFileName(QStringLiteral("/t/my.photo"), QStringLiteral("tif")),
              QStringLiteral("/t/my.photo.tif"));
    // A camera extension is not accepted as a target even when it is the one passed in; .jpg is
    // appended, so the name can no longer be that of the RAW file.
    EXPECT_EQ(CompleteSaveFileName(QStringLiteral("/t/a.nef"), QStringLiteral("nef")), QStringLiteral("/t/a.nef.jpg"));
    // Qt separates the filters of a file dialog with two semicolons, and each filter's place in
    // the list must match its sf constant minus 1.
    const QStringList filter = SaveDialogFilter().split(QStringLiteral(";;"));
    ASSERT_EQ(filter.size(), sfCount);
    EXPECT_EQ(filter[sfTiff - 1], QStringLiteral("Формат TIFF (*.tif *.tiff *.fax *.g3n *.g3f *.xif)"));
}
