#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>

#include <algorithm>

#include "automation/MacroOperationTable.h"
#include "automation/batch/BatchRun.h"
#include "platform/thumbs/ThumbDecode.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "raw/BayerDng.h"
#include "raw/HostileFiles.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"

namespace {

class OpenRoadsTest : public qvtest::MainFormFixture {
protected:
    QString WritePicture(const QString& name, int w, int h)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 7), uint8_t(y * 5), 90);
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, &error)) << error.toStdString();
        return path;
    }

    // An opened photo with one committed change.
    TBitmap32 EditedPhoto()
    {
        form->OpenNewFile(WritePicture(QStringLiteral("photo.png"), 12, 9));
        TBitmap32& bmp = form->ImgView->Bitmap();
        bmp.FillRect(0, 0, 4, 4, 0xFF00FF00u);
        form->SaveTemp(QStringLiteral("Шаг"), TMacroOperationId::None);
        EXPECT_TRUE(ImageModified);
        return bmp;
    }

    void WriteBytes(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir dir;
};

}  // namespace

// Transparent parts show on white whichever format carried them.
TEST_F(OpenRoadsTest, TransparencyOfEveryFormatShowsOnWhite)
{
    TIEBitmap clear(4, 3);
    clear.Fill(10, 20, 30);
    std::fill_n(clear.AlphaChannel(), 12, uint8_t(0));
    clear.AlphaChannel()[0] = 255;  // one opaque pixel: a file of no alpha at all would read as opaque
    for (const char* name : {"t.png", "t.tif", "t.tga"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(SaveImageFile(dir.filePath(QString::fromLatin1(name)), clear, TImageIOParams{}, nullptr));
        form->OpenNewFile(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(form->HasPicture());
        EXPECT_EQ(form->ImgView->Bitmap().Pixel(1, 1), clWhite32);
    }
    // A hand-made PSD: 2 x 1 pixels, the first half transparent, the second clear.
    QByteArray psd = QByteArray("8BPS") + QByteArray::fromHex("0001" "000000000000" "0004" "00000001" "00000002"
                                                               "0008" "0003");
    psd += QByteArray::fromHex("00000000" "00000000" "00000006" "00000002" "ffff");
    psd += QByteArray::fromHex("0000" "ff00" "00ff" "1020" "8000");
    WriteBytes(dir.filePath(QStringLiteral("t.psd")), psd);
    form->OpenNewFile(dir.filePath(QStringLiteral("t.psd")));
    ASSERT_TRUE(form->HasPicture());
    EXPECT_EQ(form->ImgView->Bitmap().Pixel(1, 0), clWhite32);
    EXPECT_EQ(form->ImgView->Bitmap().Pixel(0, 0), Color32(255, 127, 135));
}

// Collects what the program writes to the log while it lives.
class LogCapture {
public:
    LogCapture() { Current() = this, m_previous = qInstallMessageHandler(Handle); }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        Current() = nullptr;
    }
    QStringList Lines;

private:
    static LogCapture*& Current()
    {
        static LogCapture* current = nullptr;
        return current;
    }
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (Current())
            Current()->Lines << message;
    }
    QtMessageHandler m_previous = nullptr;
};

// Library words are English sentences; the program's own may name a format
// ("PNG") but never in lower-case Latin.
bool HasEnglishWords(const QString& text)
{
    for (const QChar ch : text)
        if (ch.isLower() && ch.script() == QChar::Script_Latin)
            return true;
    return false;
}

// A damaged file of each kind is told in the program's words: the message,
// the file's name on the second line, the cause in Russian; the decoder's
// own (English) words go to the log only.
TEST_F(OpenRoadsTest, ADamagedFileIsToldInTheProgramsWords)
{
    const auto cut = [&](const char* from, int keep) {
        const QString good = WritePicture(QStringLiteral("good.") + QString::fromLatin1(from), 64, 64);
        QFile f(good);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll().left(keep) + QByteArray(40, 'x');
    };
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const auto cutDng = [&](int keep) {
        const QString good = dir.filePath(QStringLiteral("good.dng"));
        EXPECT_TRUE(rawtest::WriteBayerDng(good));
        QFile f(good);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll().left(keep);
    };
    const auto seed = [](const char* name) {
        QFile f(QStringLiteral(QV_RAW_SEEDS "/") + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    const Case cases[] = {
        {"cut.jpg", cut("jpg", 200)},
        {"cut.png", cut("png", 60)},
        {"cut.tif", cut("tif", 300)},
        {"cut.gif", cut("gif", 40)},
        {"cut.bmp", cut("bmp", 80)},
        {"cut.dng", cutDng(300)},
        // The RAW library aborts its process on this one.
        {"camera.dng", seed("camera-abort.dng")},
        // A 4.4 KB DNG whose tile claims 25000 x 20000: refused from its
        // header in the helper, no RAW window, no memory kept.
        {"lying.dng", rawtest::LyingDng()},
        // Camera directories nested 100,000 deep (the metadata library
        // overflows its stack on them; the RAW library refuses them).
        {"nested.crw", rawtest::NestedCrw()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        WriteBytes(path, c.bytes);
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDOK);
        LogCapture log;
        form->OpenNewFile(path);
        const QStringList lines = dialogs.LastText().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 3) << dialogs.LastText().toStdString();
        EXPECT_EQ(lines[0], MSG_FILE_NOT_OPEN);
        EXPECT_EQ(lines[1], QDir::toNativeSeparators(path));
        EXPECT_FALSE(HasEnglishWords(lines[2])) << lines[2].toStdString();
        // Refused for what it holds, not for the memory its header asks for.
        if (QByteArray(c.name).startsWith("lying") || QByteArray(c.name).startsWith("nested")) {
            EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Файл повреждён"))) << lines[2].toStdString();
        }
        EXPECT_FALSE(form->HasPicture());
        if (QLatin1String(c.name) == QLatin1String("cut.png")) {
            // The library's words are kept where a developer finds them.
            EXPECT_TRUE(log.Lines.join(QLatin1Char('\n')).contains(QStringLiteral("PNG"))) << log.Lines.join(' ').toStdString();
            EXPECT_TRUE(std::any_of(log.Lines.begin(), log.Lines.end(), HasEnglishWords));
        }
    }
}

// A plain TIFF whose first bytes happen to spell a camera file's signature
// (big-endian, its directory at 18501 = 0x4845, "HE", and its pixels from
// byte 8 reading "APCCDR") is a TIFF: the header says so before any camera
// signature, and it opens on every road as the grey picture it holds.
TEST_F(OpenRoadsTest, ATiffThatHappensToSpellACameraSignatureOpensAsATiff)
{
    constexpr int kW = 64, kH = 64;
    constexpr uint32_t kIfd = 0x4845;
    QByteArray tiff("MM\0*\0\0HE", 8);
    QByteArray pixels(kW * kH, char(0x80));
    pixels.replace(0, 6, "APCCDR");
    tiff += pixels;
    tiff += QByteArray(int(kIfd) - tiff.size(), '\0');
    const auto u16 = [&](uint16_t v) { tiff += char(v >> 8), tiff += char(v & 0xFF); };
    const auto u32 = [&](uint32_t v) { u16(uint16_t(v >> 16)), u16(uint16_t(v)); };
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        u16(tag), u16(type), u32(1);
        if (type == 3)
            u16(uint16_t(value)), u16(0);
        else
            u32(value);
    };
    u16(8);
    entry(256, 3, kW);         // width
    entry(257, 3, kH);         // height
    entry(258, 3, 8);          // bits per sample
    entry(259, 3, 1);          // no compression
    entry(262, 3, 1);          // black is zero
    entry(273, 4, 8);          // the strip's offset
    entry(278, 3, kH);         // rows per strip
    entry(279, 4, kW * kH);    // the strip's bytes
    u32(0);
    ASSERT_EQ(tiff.mid(6, 8), QByteArray("HEAPCCDR"));
    const QString path = dir.filePath(QStringLiteral("scan.tif"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(tiff);
    f.close();
    EXPECT_EQ(ImageFormatOfFile(path), TImageFileFormat::Tiff);
    {
        qvtest::ScriptedDialogs dialogs;  // any message fails the test
        form->OpenNewFile(path);
    }
    ASSERT_TRUE(form->HasPicture());
    EXPECT_EQ(form->CurrentFileName, path);
    const TBitmap32& shown = form->ImgView->Bitmap();
    ASSERT_EQ(shown.Width(), kW);
    ASSERT_EQ(shown.Height(), kH);
    EXPECT_EQ(shown.Pixel(0, 0) & 0xFFFFFF, 0x414141u);  // 'A'
    EXPECT_EQ(shown.Pixel(5, 0) & 0xFFFFFF, 0x525252u);  // 'R'
    EXPECT_EQ(shown.Pixel(9, 9) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(DecodeThumbnail(path, 64).size(), QSize(kW, kH));
    TBitmap32 batch;
    QString error;
    EXPECT_TRUE(TBatchRun::LoadPicture(path, batch, nullptr, &error)) << error.toStdString();
    EXPECT_EQ(batch.Width(), kW);
}

// A picture under another format's extension opens by what its bytes are:
// through the open road, the browser's thumbnails and the batch reader.
TEST_F(OpenRoadsTest, APictureUnderAWrongExtensionOpensByItsContent)
{
    struct Case {
        const char* writtenAs;
        const char* namedAs;
    };
    const Case cases[] = {
        {"png", "photo.jpg"}, {"jpg", "photo.png"}, {"bmp", "photo.jpg"}, {"tif", "photo.png"},
        {"gif", "photo.bmp"}, {"psd", "photo.tif"}, {"ppm", "photo.gif"}, {"png", "photo.nef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.writtenAs) + " as " + c.namedAs);
        const QString written = WritePicture(QStringLiteral("src.") + QString::fromLatin1(c.writtenAs), 24, 16);
        const QString path = dir.filePath(QString::fromLatin1(c.namedAs));
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(written, path));
        {
            qvtest::ScriptedDialogs dialogs;  // any message fails the test
            form->OpenNewFile(path);
        }
        ASSERT_TRUE(form->HasPicture());
        EXPECT_EQ(form->CurrentFileName, path);
        EXPECT_EQ(form->ImgView->Bitmap().Width(), 24);
        EXPECT_EQ(form->ImgView->Bitmap().Height(), 16);
        const uint32_t p = form->ImgView->Bitmap().Pixel(3, 2);
        EXPECT_NEAR(int((p >> 16) & 0xFF), 21, 6);  // x * 7
        EXPECT_NEAR(int((p >> 8) & 0xFF), 10, 6);   // y * 5
        EXPECT_EQ(DecodeThumbnail(path, 64).size(), QSize(24, 16));
        TBitmap32 batch;
        QString error;
        EXPECT_TRUE(TBatchRun::LoadPicture(path, batch, nullptr, &error)) << error.toStdString();
        EXPECT_EQ(batch.Width(), 24);
        QFile::remove(path);
    }
}

// Paste asks about unsaved changes first; the pasted picture is a new,
// unsaved document.
TEST_F(OpenRoadsTest, PasteAsksAboutUnsavedChangesAndStartsANewDocument)
{
    const TBitmap32 edited = EditedPhoto();
    QImage pasted(7, 5, QImage::Format_RGB32);
    pasted.fill(QColor(200, 10, 30));
    QApplication::clipboard()->setImage(pasted);
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Cancel();
        form->Command(QStringLiteral("N22"))->trigger();
        EXPECT_EQ(dialogs.LastText(), CAPTION_SM_SAVECHANGES);
        EXPECT_EQ(form->ImgView->Bitmap(), edited);
        EXPECT_EQ(form->HList->count(), 2);
    }
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDNO);
    form->Command(QStringLiteral("N22"))->trigger();
    EXPECT_EQ(dialogs.Pending(), 0u);
    ASSERT_EQ(form->ImgView->Bitmap().Width(), 7);
    EXPECT_EQ(form->ImgView->Bitmap().Pixel(3, 3), Color32(200, 10, 30));
    EXPECT_TRUE(ImageModified);
    EXPECT_TRUE(form->CurrentFileName.isEmpty());
    EXPECT_EQ(form->StatusPanels[0]->text(), CAPTION_ND_NEWPROJECT);
    EXPECT_EQ(form->HList->count(), 1);
    EXPECT_FALSE(form->BlockProcess());
}

// No scanner layer is built in: the scan command says so and leaves the
// edited picture, its history and its modified mark alone (nothing is
// replaced, so nothing is asked).
TEST_F(OpenRoadsTest, ScanWithoutAScannerLeavesTheEditedPictureAlone)
{
    const TBitmap32 edited = EditedPhoto();
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    form->Command(QStringLiteral("N70"))->trigger();
    EXPECT_EQ(dialogs.Pending(), 0u);
    EXPECT_EQ(dialogs.LastText(), CAPTION_MT_NOSCAN);
    EXPECT_EQ(form->ImgView->Bitmap(), edited);
    EXPECT_EQ(form->HList->count(), 2);
    EXPECT_TRUE(ImageModified);
}

// A real drop event with a list of addresses opens the first local file,
// after the unsaved-changes question.
TEST_F(OpenRoadsTest, ADropOpensTheFirstFileAfterTheUnsavedChangesQuestion)
{
    const TBitmap32 edited = EditedPhoto();
    const QString first = WritePicture(QStringLiteral("first.png"), 5, 4);
    const QString second = WritePicture(QStringLiteral("second.png"), 6, 6);
    const auto drop = [&](const QList<QUrl>& urls) {
        // As the window system delivers a drag: entering, then the drop.
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at = form->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form->windowHandle(), &enter);
        QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form->windowHandle(), &event);
        QApplication::processEvents();
    };
    const QList<QUrl> files = {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)};
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Cancel();
        drop(files);
        EXPECT_EQ(dialogs.LastText(), MSG_CURRENT_FILE_NO_SAVE);
        EXPECT_EQ(form->ImgView->Bitmap(), edited);
    }
    {
        qvtest::ScriptedDialogs dialogs;  // an address that is not a local file opens nothing
        drop({QUrl(QStringLiteral("https://example.invalid/a.png")), QUrl::fromLocalFile(second)});
        EXPECT_TRUE(dialogs.Seen().empty());
        EXPECT_EQ(form->ImgView->Bitmap(), edited);
    }
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDNO);
    drop(files);
    EXPECT_EQ(dialogs.Pending(), 0u);
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 5);
    EXPECT_EQ(form->CurrentFileName, QFileInfo(first).absoluteFilePath());
    EXPECT_FALSE(ImageModified);
}
