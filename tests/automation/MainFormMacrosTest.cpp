/*
 * Drives a main form through macro recording and replay and checks pixels and history lines
 * together. The fixture registers two players that edit the form's picture directly and commit
 * through SaveTemp. Tests call the same routines by hand, so a manual edit and a replayed step
 * take one path. PlayMacros must leave either one new history line holding the whole result or,
 * after a cancel or a failed step, the picture and history it started from. The cancel case goes
 * through a fixture flag that Invert reads.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTemporaryDir>

#include "automation/MacroOperationTable.h"
#include "automation/MacrosManager.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

namespace {

// These must match the numbers behind TMacroOperationId::Mono and Invert: recording takes the id
// passed to SaveTemp, while replay looks up the player registered under the number here.
constexpr int kMonoId = 10;
constexpr int kInvertId = 12;

// Two test operations as a panel would run them: change the picture, commit.
class MainFormMacrosTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, since the players are registered on the form straight
        // after it.
        MainFormFixture::SetUp();
        form->RegisterMacroPlayer(kInvertId, [this](const QStringList&, QString*) {
            Invert();
            return true;
        });
        form->RegisterMacroPlayer(kMonoId, [this](const QStringList&, QString*) {
            Mono();
            return true;
        });
    }

    void Invert()
    {
        // The XOR flips the three colour bytes and leaves the top byte, alpha, alone. A second
        // call gives back the same pixels: 0xFF102030 becomes 0xFFEFDFCF and then 0xFF102030
        // again.
        TBitmap32& bmp = form->ImgView->Bitmap();
        for (int y = 0; y < bmp.Height(); ++y)
            for (int x = 0; x < bmp.Width(); ++x)
                bmp.SetPixel(x, y, bmp.Pixel(x, y) ^ 0x00FFFFFFu);
        // Raised after the pixels have changed but before the commit, so the player still returns
        // true and the stop has to come from the flag.
        if (cancelDuringInvert)
            MacrosManager->CancelPressed = true;
        form->SaveTemp(CAPTION_SM_INVERT, TMacroOperationId::Invert);
    }
    void Mono()
    {
        TBitmap32& bmp = form->ImgView->Bitmap();
        for (int y = 0; y < bmp.Height(); ++y)
            for (int x = 0; x < bmp.Width(); ++x) {
                const TColor32 c = bmp.Pixel(x, y);
                // The sum is at most 765 and is added up as int, so the mean fits a byte; (30, 60,
                // 91) gives 181 / 3 = 60.
                const uint8_t v = uint8_t((RedComponent(c) + GreenComponent(c) + BlueComponent(c)) / 3);
                bmp.SetPixel(x, y, Color32(v, v, v));
            }
        form->SaveTemp(CAPTION_SM_MONO, TMacroOperationId::Mono);
    }

    void OpenPicture(int w, int h, uint8_t shade)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 9), shade, uint8_t(y * 3));
        // The shade is part of the file name, so two pictures opened in one test need different
        // shades to stay separate files.
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(shade));
        QString error;
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, &error));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }

    QTemporaryDir dir;
    bool cancelDuringInvert = false;
};

}  // namespace

TEST_F(MainFormMacrosTest, RecordedMacroHoldsWhatThePictureShowsAndReplaysAsOneStep)
{
    OpenPicture(12, 8, 40);
    form->StartMacroRecording();
    Invert();
    Mono();
    qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));  // the mono step is no longer on the picture
    Invert();
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    // Three edits were committed after the opening one was undone or kept: invert, mono, invert.
    // Undo took the mono away, which leaves two operations, both inversions.
    ASSERT_EQ(macros->OperationsCount(), 2);
    EXPECT_EQ(macros->Operation(0)->ID, kInvertId);
    EXPECT_EQ(macros->Operation(1)->ID, kInvertId);
    macros->Name = QStringLiteral("Тест");

    // Replayed on another photo, by hand and by the macro, to the same pixels.
    OpenPicture(10, 6, 200);
    const TBitmap32 before = form->ImgView->Bitmap();
    Invert();
    Invert();
    const TBitmap32 byHand = form->ImgView->Bitmap();
    // Row 0 is the freshly opened picture. Going back to it makes linesBefore 1, so the macro's
    // line has to replace the two manual inversions and bring the count to 2.
    qvtest::ClickRow(form->HList, 0);
    ASSERT_EQ(form->ImgView->Bitmap(), before);
    const int linesBefore = form->HList->currentRow() + 1;

    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    EXPECT_EQ(form->ImgView->Bitmap(), byHand);
    EXPECT_EQ(form->HList->count(), linesBefore + 1);
    EXPECT_EQ(form->HList->item(form->HList->count() - 1)->text(), QStringLiteral("Сценарий Тест"));
    // One undo must take back both steps of the macro.
    qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
    EXPECT_EQ(form->ImgView->Bitmap(), before);
}

TEST_F(MainFormMacrosTest, CancelMidWayRestoresThePictureAndKeepsTheHistory)
{
    TMacros macros;
    macros.Name = QStringLiteral("Два шага");
    macros.AddOperation(kMonoId, QString(), true);
    macros.AddOperation(kInvertId, QString(), true);
    macros.AddOperation(kMonoId, QString(), true);
    OpenPicture(9, 9, 77);
    // Gives the history a line beyond the opened picture, so a rollback that went too far would
    // show.
    Invert();
    const TBitmap32 before = form->ImgView->Bitmap();
    const QStringList history = [&] {
        QStringList lines;
        for (int i = 0; i < form->HList->count(); ++i)
            lines << form->HList->item(i)->text();
        return lines;
    }();

    // Set after the manual Invert above, which would otherwise raise the cancel flag before the
    // replay. The replay then stops at step 2 of 3, with mono and invert already applied.
    cancelDuringInvert = true;
    EXPECT_FALSE(form->PlayMacros(macros));
    EXPECT_EQ(form->ImgView->Bitmap(), before);
    ASSERT_EQ(form->HList->count(), history.size());
    for (int i = 0; i < history.size(); ++i)
        EXPECT_EQ(form->HList->item(i)->text(), history[i]);
}

TEST_F(MainFormMacrosTest, AFailingPlayerRestoresThePicture)
{
    TMacros macros;
    macros.Name = QStringLiteral("Сбой");
    macros.AddOperation(kMonoId, QString(), true);
    macros.AddOperation(kInvertId, QString(), true);
    // Registering the same id again replaces the fixture's player, so step 1 succeeds and step 2
    // fails with its own text.
    form->RegisterMacroPlayer(kInvertId, [](const QStringList&, QString* error) {
        *error = QStringLiteral("нет панели");
        return false;
    });
    OpenPicture(9, 9, 120);
    const TBitmap32 before = form->ImgView->Bitmap();
    QString error;
    EXPECT_FALSE(form->PlayMacros(macros, &error));
    // The message counts steps from 1 and joins the macro's name, the operation's name and the
    // player's text.
    EXPECT_EQ(error, QStringLiteral("Сценарий «Сбой» не выполнен.\nШаг 2 («Негатив»): нет панели"));
    EXPECT_EQ(form->ImgView->Bitmap(), before);
    // The mono step that did succeed must leave no line behind.
    EXPECT_EQ(form->HList->count(), 1);
}
