// A picture file that takes long to decode, opened through "Файл > Открыть":
// the window keeps answering, the wait notice comes up with "Отмена", and
// the file gets the answer its content earns. The file is a valid JPEG of
// 6000 x 4000 with 2,080 progressive scans (every AC coefficient of every
// component sent alone, then refined bit by bit), as a hostile encoder could
// write it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "automation/MacroOperationTable.h"
#include "document/history/BmpManager.h"
#include "document/open/FileMessages.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/dialogs/TWaitForm.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowChecks.h"
#include "support/WindowDriver.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// One scan per component and AC coefficient with its 10 refinements after
// the DC scan: 1 + 3 * 63 * 11 = 2,080 scans, each valid.
std::vector<jpeg_scan_info> ManyScans()
{
    std::vector<jpeg_scan_info> scans;
    jpeg_scan_info dc {};
    dc.comps_in_scan = 3;
    dc.component_index[0] = 0;
    dc.component_index[1] = 1;
    dc.component_index[2] = 2;
    scans.push_back(dc);
    for (int c = 0; c < 3; ++c)
        for (int k = 1; k < 64; ++k)
            for (int ah = 0; ah <= 10; ++ah) {
                jpeg_scan_info s {};
                s.comps_in_scan = 1;
                s.component_index[0] = c;
                s.Ss = k;
                s.Se = k;
                s.Ah = ah == 0 ? 0 : 11 - ah;
                s.Al = ah == 0 ? 10 : 10 - ah;
                scans.push_back(s);
            }
    return scans;
}

// Written once for the test program: the encoder needs a while for it.
QString ManyScansJpeg()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("many-scans.jpg"));
        FILE* out = std::fopen(QFile::encodeName(p).constData(), "wb");
        if (!out)
            return QString();
        jpeg_compress_struct cinfo;
        jpeg_error_mgr jerr;
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, out);
        cinfo.image_width = kWidth;
        cinfo.image_height = kHeight;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 90, TRUE);
        const std::vector<jpeg_scan_info> scans = ManyScans();
        cinfo.scan_info = scans.data();
        cinfo.num_scans = int(scans.size());
        jpeg_start_compress(&cinfo, TRUE);
        std::vector<JSAMPLE> row(size_t(kWidth) * 3);
        while (cinfo.next_scanline < cinfo.image_height) {
            const int y = int(cinfo.next_scanline);
            for (int x = 0; x < kWidth; ++x) {
                row[size_t(x) * 3] = JSAMPLE((x * 255) / kWidth);
                row[size_t(x) * 3 + 1] = JSAMPLE((y * 255) / kHeight);
                row[size_t(x) * 3 + 2] = JSAMPLE(((x ^ y) & 64) ? 200 : 40);
            }
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::fclose(out);
        return p;
    }();
    return path;
}

class LongLoadTest : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        SetWaitNoticeHook({});
        qvtest::MainFormFixture::TearDown();
    }

    // A small photo on show with one edit in its history.
    void OpenEditedPhoto()
    {
        TIEBitmap bmp(12, 9);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 20), uint8_t(y * 25), 90);
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        {
            qvtest::ScriptedDialogs dialogs;
            dialogs.File(path);
            qvtest::ClickMenuItem(*form, QStringLiteral("N68"));
        }
        ASSERT_EQ(form->ImgView->Bitmap().Width(), 12);
        form->ImgView->Bitmap().FillRect(0, 0, 4, 4, 0xFF00FF00u);
        form->SaveTemp(QStringLiteral("Шаг"), TMacroOperationId::None);
        ASSERT_EQ(form->HList->count(), 2);
    }

    // Opens the file through the menu (the dialogs scripted by the caller);
    // `onNotice` runs once the wait notice is on the screen. Counts the ticks of a timer of the window's
    // thread while the notice is up: the window answers meanwhile.
    void OpenWhileWatching(const std::function<void(QWidget&)>& onNotice)
    {
        QTimer ticker;
        ticker.setInterval(20);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            if (noticeUp)
                ++ticksWhileUp;
        });
        ticker.start();
        SetWaitNoticeHook([&](QWidget& notice, bool shown) {
            noticeUp = shown;
            if (shown) {
                ++noticeShown;
                cancelShown = notice.findChild<QAbstractButton*>(QStringLiteral("WaitCancel"))->isVisible();
                if (onNotice)
                    onNotice(notice);
            }
        });
        qvtest::ClickMenuItem(*form, QStringLiteral("N68"));
        SetWaitNoticeHook({});
    }

    QTemporaryDir dir{qvtest::TestHome() + QStringLiteral("/longXXXXXX")};
    bool noticeUp = false;
    int noticeShown = 0;
    int ticksWhileUp = 0;
    bool cancelShown = false;
};

// The encoder needs half a minute for the file, so one test takes both
// answers. First "Отмена" on the notice stops the decode: no message, the
// photo on show and its history untouched. Then the whole load: thousands
// of scans are past what the program decodes, so the file is refused as
// damaged, and while the decoder works through the scans it does read, the
// window answers under the wait notice.
TEST_F(LongLoadTest, AJpegOfThousandsOfScansCanBeCancelledAndIsRefusedWhileTheWindowAnswers)
{
    const QString path = ManyScansJpeg();
    ASSERT_FALSE(path.isEmpty());
    OpenEditedPhoto();
    const TBitmap32 before = form->ImgView->Bitmap();
    const QString shownName = form->CurrentFileName;
    const auto expectPhotoAsItWas = [&] {
        EXPECT_TRUE(form->ImgView->Bitmap() == before);
        EXPECT_EQ(form->CurrentFileName, shownName);
        EXPECT_EQ(form->HList->count(), 2);
        EXPECT_EQ(form->HList->currentRow(), 1);
        EXPECT_TRUE(ImageModified);
        EXPECT_FALSE(WaitForm()->isVisible());
    };
    {
        SCOPED_TRACE("Отмена");
        qvtest::ScriptedDialogs dialogs;  // a message more would fail the test
        dialogs.Message(IDNO).File(path);  // not saved; the file
        bool pressed = false;
        QStringList findings;
        OpenWhileWatching([&](QWidget& notice) {
            // The notice with its button as the user sees it: painted, the
            // button whole and its caption fitting.
            const qvtest::TCheckContext context{QStringLiteral("wait notice"), {}, {}};
            for (const auto& list : {qvtest::CheckPainted(context, &notice), qvtest::CheckCaptions(context, &notice),
                                     qvtest::CheckCutControls(context, &notice),
                                     qvtest::CheckCoveredControls(context, &notice)})
                for (const qvtest::TWindowFinding& f : list)
                    findings << f.Text();
            QTimer::singleShot(100, &notice, [&notice, &pressed] {
                pressed = true;
                qvtest::Click(notice.findChild<QAbstractButton*>(QStringLiteral("WaitCancel")));
            });
        });
        EXPECT_EQ(noticeShown, 1);
        EXPECT_TRUE(cancelShown);
        EXPECT_TRUE(pressed) << "Отмена was never pressed";
        EXPECT_TRUE(findings.isEmpty()) << qPrintable(findings.join(QLatin1Char('\n')));
        EXPECT_EQ(dialogs.Seen().size(), 2u);
        expectPhotoAsItWas();
    }
    {
        SCOPED_TRACE("refused");
        noticeShown = 0;
        ticksWhileUp = 0;
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDNO).File(path).Message(IDOK);  // not saved; the file; the refusal
        OpenWhileWatching({});
        EXPECT_EQ(noticeShown, 1);
        EXPECT_GE(ticksWhileUp, 2) << "the window did not answer while the file loaded";
        ASSERT_EQ(dialogs.Seen().size(), 3u);
        EXPECT_EQ(dialogs.Seen().back().text, CannotOpenFileMessage(path, DamagedImageMessage()));
        expectPhotoAsItWas();
    }
}

}  // namespace
