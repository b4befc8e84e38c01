// The picture's memory: opening keeps one copy of the pixels, shared by the
// view, the as-opened and base copies and the first history point; commits
// and history moves share memory with the points and never change a point.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QListWidget>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>

#include <vector>

#include "automation/MacroOperationTable.h"
#include "corrections/autofix/AutoFixes.h"
#include "corrections/levels/MainFormLevels.h"
#include "corrections/levels/TLevelsMod.h"
#include "document/history/BmpManager.h"
#include "effects/filters/HueSatLight.h"
#include "platform/gr32/PixelMemory.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

namespace {

// A deep copy that shares nothing with the original.
TBitmap32 Snapshot(const TBitmap32& bmp)
{
    TBitmap32 copy = bmp;
    copy.MakeUnique();
    return copy;
}

class PictureSharingTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        qvtest::MainFormFixture::SetUp();
        // Room for every point in memory, whatever an earlier test stored
        // (a point sent to disk has, rightly, memory of its own when read back).
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        reg.WriteInteger(QStringLiteral("MaxSizeInMemoryMb"), TBmpManager::kDefaultMaxSizeInMemoryMb);
        reg.WriteInteger(QStringLiteral("MinFreePhisicalSizeInMemoryMb"), 0);
        reg.WriteInteger(QStringLiteral("MaxPercentOfSizeInMemory"), 100);
    }

    QString WriteJpeg(int w, int h)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 7), uint8_t(y * 5), uint8_t(x ^ y));
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        QString error;
        EXPECT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, &error)) << error.toStdString();
        return path;
    }

    // A test operation in the shape of a real one: changes the picture in
    // place and commits it.
    void Darken(const QString& caption)
    {
        TBitmap32& bmp = form->ImgView->Bitmap();
        TColor32* p = bmp.Bits();
        for (size_t i = 0; i < bmp.PixelCount(); ++i)
            p[i] = 0xFF000000u | ((p[i] >> 1) & 0x007F7F7Fu);
        form->SaveTemp(caption, TMacroOperationId::None);
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(PictureSharingTest, OpeningLeavesOneCopyOfThePixels)
{
    const QString path = WriteJpeg(1200, 900);
    const long buffersBefore = TBitmap32::LiveBuffers();
    const long long bytesBefore = TBitmap32::LiveBufferBytes();
    form->OpenNewFile(path);
    ASSERT_TRUE(form->HasPicture());
    const TBitmap32& picture = form->ImgView->Bitmap();
    EXPECT_TRUE(form->OpenedBitmap.SharesPixelsWith(picture));
    EXPECT_TRUE(form->BaseBitmap.SharesPixelsWith(picture));
    auto first = form->BmpManager->GetBitmap(0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->SharesPixelsWith(picture));
    first.reset();
    // One full-size buffer more than before; the view's zoomed-out copy is
    // a fraction of it.
    EXPECT_LT(TBitmap32::LiveBufferBytes() - bytesBefore, (long long)picture.ByteSize() * 3 / 2);
    EXPECT_LE(TBitmap32::LiveBuffers() - buffersBefore, 2);
}

// The first edit after an open needs a picture's worth of memory beside
// the opened one, as every later edit does: it is laid out at the user's
// first input after the photo is shown (a photo only looked at costs no
// second picture's memory), and the edit's own copy takes it. Motion at the
// pointer's own place (a window mapped under a still pointer) is no input.
TEST_F(PictureSharingTest, OpeningLaysOutMemoryForTheFirstEditAtTheUsersFirstInput)
{
    const QString path = WriteJpeg(1280, 960);
    ReleaseSparePixelMemory();
    form->OpenNewFile(path);
    ASSERT_TRUE(form->HasPicture());
    QCoreApplication::processEvents();
    const int before = form->BmpManager->EditMemoryPreparations();

    const QPoint still = QCursor::pos();
    QMouseEvent stillMotion(QEvent::MouseMove, form->ImgView->mapFromGlobal(still).toPointF(), still.toPointF(),
                            Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form->ImgView, &stillMotion);
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->BmpManager->WaitForSpills());
    EXPECT_EQ(form->BmpManager->EditMemoryPreparations(), before);
    EXPECT_EQ(SparePixelMemoryBytes(), 0u);

    const QPoint elsewhere = form->ImgView->mapFromGlobal(still) == QPoint(20, 20) ? QPoint(30, 30) : QPoint(20, 20);
    QTest::mouseMove(form->ImgView, elsewhere);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->BmpManager->EditMemoryPreparations() == before + 1; }));
    ASSERT_TRUE(form->BmpManager->WaitForSpills());
    const size_t bytes = form->ImgView->Bitmap().ByteSize();
    EXPECT_GE(SparePixelMemoryBytes(), bytes);
    form->ImgView->Bitmap().Bits();  // the edit's own copy
    EXPECT_EQ(SparePixelMemoryBytes(), 0u);
    EXPECT_TRUE(form->OpenedBitmap.ConstBits() != form->ImgView->Bitmap().ConstBits());
}

// "Резкость" and "Бледные цвета" (a contrast step, then saturation worked
// in place on its result) through the menu, each undone: the opened pixels
// come back exactly, in the view and in the first point.
TEST_F(PictureSharingTest, FullSizeCommandsUndoToTheExactOpenedPixels)
{
    form->OpenNewFile(WriteJpeg(640, 480));
    ASSERT_TRUE(form->HasPicture());
    const TBitmap32 opened = Snapshot(form->ImgView->Bitmap());
    TBitmap32 pale = Snapshot(opened);
    TImaBest::AutoContrast(pale);
    const TBitmap32 contrasted = Snapshot(pale);
    AdjustHueSatLight32(contrasted, pale, 0, 100, 0);
    for (const char* command : {"N155", "N161"}) {
        SCOPED_TRACE(command);
        qvtest::ClickMenuItem(*form, QString::fromLatin1(command));
        ASSERT_EQ(form->HList->count(), 2);
        EXPECT_FALSE(form->ImgView->Bitmap() == opened);
        if (QLatin1String(command) == QLatin1String("N161"))
            EXPECT_TRUE(form->ImgView->Bitmap() == pale);
        qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
        EXPECT_TRUE(form->ImgView->Bitmap() == opened);
        const auto first = form->BmpManager->GetBitmap(0);
        ASSERT_TRUE(first);
        EXPECT_TRUE(*first == opened);
    }
}

TEST_F(PictureSharingTest, CommitAndUndoShareMemoryAndKeepEveryPointIntact)
{
    form->OpenNewFile(WriteJpeg(320, 240));
    std::vector<TBitmap32> expected{Snapshot(form->ImgView->Bitmap())};
    for (int i = 1; i <= 3; ++i) {
        Darken(QStringLiteral("Шаг %1").arg(i));
        expected.push_back(Snapshot(form->ImgView->Bitmap()));
        // The commit stores the picture without copying it.
        EXPECT_TRUE(form->BaseBitmap.SharesPixelsWith(form->ImgView->Bitmap()));
    }

    qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
    qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
    EXPECT_TRUE(form->ImgView->Bitmap() == expected[1]);
    EXPECT_TRUE(form->BaseBitmap.SharesPixelsWith(form->ImgView->Bitmap()));
    {
        auto point = form->BmpManager->GetBitmap(1);
        ASSERT_TRUE(point);
        EXPECT_TRUE(point->SharesPixelsWith(form->ImgView->Bitmap()));
    }
    // Painting on the shown picture (before any commit) leaves the point as it was.
    form->ImgView->Bitmap().Bits()[0] = 0xFF123456u;
    qvtest::ClickRow(form->HList, 3);
    EXPECT_TRUE(form->ImgView->Bitmap() == expected[3]);
    qvtest::ClickRow(form->HList, 1);
    EXPECT_TRUE(form->ImgView->Bitmap() == expected[1]);

    for (int i = 0; i < int(expected.size()); ++i) {
        auto point = form->BmpManager->GetBitmap(i);
        ASSERT_TRUE(point) << i;
        EXPECT_TRUE(*point == expected[size_t(i)]) << "history point " << i;
    }
    EXPECT_TRUE(form->OpenedBitmap == expected[0]);
}

// A picture of 4.9 MB: after each commit and each move the history lays out
// memory for the next edit on a worker thread. Blur, levels and blur through
// the menus, then undo and redo each: the view and every point hold exactly
// the pixels each step made, whatever the worker wrote.
TEST_F(PictureSharingTest, MemoryLaidOutForTheNextEditLeavesEveryPointIntact)
{
    form->OpenNewFile(WriteJpeg(1280, 960));
    ASSERT_TRUE(form->HasPicture());
    LevelsDialogShowHook() = [](TLevelsMod& dialog) {
        dialog.updwnLevelsLowInput->setValue(40);
        return int(QDialog::Accepted);
    };
    const auto hookOff = qScopeGuard([] { LevelsDialogShowHook() = nullptr; });
    std::vector<TBitmap32> expected{Snapshot(form->ImgView->Bitmap())};
    // The memory is laid out once the window has been repainted; the
    // checks run after that work has ended.
    const auto settled = [this] {
        QCoreApplication::processEvents();
        return form->BmpManager->WaitForSpills();
    };
    for (const char* command : {"N156", "N140", "N156"}) {
        qvtest::ClickMenuItem(*form, QString::fromLatin1(command));
        ASSERT_TRUE(settled());
        expected.push_back(Snapshot(form->ImgView->Bitmap()));
        ASSERT_FALSE(expected.back() == expected[expected.size() - 2]) << command << " changed nothing";
    }
    ASSERT_EQ(form->HList->count(), 4);
    EXPECT_GE(form->BmpManager->EditMemoryPreparations(), 3);

    for (int step = 2; step >= 0; --step) {
        qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
        ASSERT_TRUE(settled());
        EXPECT_TRUE(form->ImgView->Bitmap() == expected[size_t(step)]) << "undo to step " << step;
    }
    for (int step = 1; step <= 3; ++step) {
        qvtest::ClickMenuItem(*form, QStringLiteral("N2_RedoM"));
        ASSERT_TRUE(settled());
        EXPECT_TRUE(form->ImgView->Bitmap() == expected[size_t(step)]) << "redo to step " << step;
    }
    for (int i = 0; i < int(expected.size()); ++i) {
        auto point = form->BmpManager->GetBitmap(i);
        ASSERT_TRUE(point) << i;
        EXPECT_TRUE(*point == expected[size_t(i)]) << "history point " << i;
    }
    EXPECT_TRUE(form->OpenedBitmap == expected[0]);
}
