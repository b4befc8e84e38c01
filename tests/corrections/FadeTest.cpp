/*
 * Checks the fade, which mixes the picture before the last step into the current one, first on
 * bare bitmaps and then through the main form. The form tests need an effect to soften, so the
 * fixture supplies an inversion that commits a history step and is also registered as a macro
 * player. Each expected picture is built by calling FadeTowards on copies of the two steps. The
 * refusals are covered too: no earlier step, and an earlier step of another size.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QTemporaryDir>

#include "automation/MacroOperationTable.h"
#include "automation/MacrosManager.h"
#include "corrections/fade/FadeOps.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

// Has to match the number recorded for TMacroOperationId::Invert, or a replay would not reach the
// player registered in SetUp.
constexpr int kInvertId = 12;

class FadeTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        // The base SetUp runs first because the next statement already uses the form.
        MainFormFixture::SetUp();
        // The player ignores its parameters, since an inversion has none, and returns true to
        // report success.
        form->RegisterMacroPlayer(kInvertId, [this](const QStringList&, QString*) {
            Invert();
            return true;
        });
    }

    // At the default 16 x 12 no channel wraps: red ends at 15 * 15 = 225 and green falls to 200 -
    // 11 * 9 = 101. The file name is fixed, so a second call overwrites the first photo.
    void OpenPhoto(int w = 16, int h = 12)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 15), uint8_t(200 - y * 9), 40);
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }

    // A test operation standing for any effect: inverts and commits.
    void Invert()
    {
        TBitmap32& bmp = form->ImgView->Bitmap();
        // The XOR flips the three colour channels and leaves the top byte, alpha, alone: a red of
        // 60 becomes 195. The pixels must be changed before SaveTemp, which commits the picture as
        // it stands.
        for (int y = 0; y < bmp.Height(); ++y)
            for (int x = 0; x < bmp.Width(); ++x)
                bmp.SetPixel(x, y, bmp.Pixel(x, y) ^ 0x00FFFFFFu);
        form->SaveTemp(CAPTION_SM_INVERT, TMacroOperationId::Invert);
    }

    static TBitmap32 HalfWay(const TBitmap32& current, const TBitmap32& previous)
    {
        // FadeTowards changes its first argument in place, so it works on a copy and both input
        // pictures stay usable.
        TBitmap32 out = current;
        FadeTowards(out, previous);
        return out;
    }

    void Fade() { form->Command(QStringLiteral("Fade1"))->trigger(); }

    QTemporaryDir dir;
};

}  // namespace

TEST(FadeOps, MixesThePreviousPictureInAtAboutHalfStrength)
{
    TBitmap32 current(3, 1), previous(3, 1);
    current.SetPixel(0, 0, Color32(0, 0, 0));
    previous.SetPixel(0, 0, Color32(255, 255, 255));
    current.SetPixel(1, 0, Color32(200, 100, 50));
    previous.SetPixel(1, 0, Color32(200, 100, 50));
    current.SetPixel(2, 0, Color32(255, 0, 10));
    previous.SetPixel(2, 0, Color32(0, 255, 210));
    FadeTowards(current, previous);
    // The current picture keeps slightly more than half: 0 faded towards 255 gives 127, while 255
    // towards 0 gives 128. Equal colours stay unchanged, and 10 towards 210 gives 110.
    EXPECT_EQ(current.Pixel(0, 0), Color32(127, 127, 127));
    EXPECT_EQ(current.Pixel(1, 0), Color32(200, 100, 50));
    EXPECT_EQ(current.Pixel(2, 0), Color32(128, 127, 110));
}

// The fade is a history step of its own: it softens the last step and an
// undo takes it away again.
TEST_F(FadeTest, FadeSoftensTheLastStepAsAStepOfItsOwn)
{
    OpenPhoto();
    const TBitmap32 opened = form->ImgView->Bitmap();
    Invert();
    const TBitmap32 inverted = form->ImgView->Bitmap();
    Fade();
    EXPECT_EQ(form->ImgView->Bitmap(), HalfWay(inverted, opened));
    // Three lines: the opened photo, the inversion and the fade, with the fade as the current row.
    ASSERT_EQ(form->HList->count(), 3);
    EXPECT_EQ(form->HList->item(2)->text(), CAPTION_SM_FADE);
    EXPECT_EQ(form->HList->currentRow(), 2);
    EXPECT_FALSE(form->BlockProcess());

    qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
    EXPECT_EQ(form->ImgView->Bitmap(), inverted);
    Fade();  // after an undo: fades the step on show, dropping the undone one
    EXPECT_EQ(form->ImgView->Bitmap(), HalfWay(inverted, opened));
    // Still three, because the new fade replaced the undone one instead of being added after it.
    EXPECT_EQ(form->HList->count(), 3);
}

TEST_F(FadeTest, WithoutAnEarlierStepOfTheSameSizeItSaysWhyAndChangesNothing)
{
    OpenPhoto();
    const TBitmap32 opened = form->ImgView->Bitmap();
    {
        // The inner block ends this dialog script before the second one is set up below.
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDOK);
        Fade();
        EXPECT_EQ(dialogs.LastText(), MSG_FADE_ERROR_FIRST_UNDO);
        EXPECT_EQ(form->ImgView->Bitmap(), opened);
        EXPECT_EQ(form->HList->count(), 1);
    }
    // A step that changed the size.
    TBitmap32 smaller(8, 6);
    smaller.Clear(Color32(10, 20, 30));
    // Replaces the bitmap directly and commits it, giving a last step of 8 x 6 after one of 16 x
    // 12. Pixels of the two cannot be paired, so the fade must refuse.
    form->ImgView->Bitmap() = smaller;
    form->SaveTemp(QStringLiteral("Изменение размера"), TMacroOperationId::Size);
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    Fade();
    EXPECT_EQ(dialogs.LastText(), MSG_FADE_ERROR_SIZE);
    EXPECT_EQ(form->ImgView->Bitmap(), smaller);
    EXPECT_EQ(form->HList->count(), 2);
    // A refused fade must not leave the form blocked.
    EXPECT_FALSE(form->BlockProcess());
}

// Recorded after an effect, the fade replays over the picture before that
// effect, to the same pixels as by hand.
TEST_F(FadeTest, AMacroWithAFadeReplaysAsByHand)
{
    OpenPhoto();
    const TBitmap32 opened = form->ImgView->Bitmap();
    form->StartMacroRecording();
    Invert();
    Fade();
    const TBitmap32 byHand = form->ImgView->Bitmap();
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->OperationsCount(), 2);
    EXPECT_EQ(macros->Operation(1)->ID, 1);
    macros->Name = QStringLiteral("Мягко");

    // Returns to the opened photo first; otherwise the macro would invert the already faded
    // picture.
    qvtest::ClickRow(form->HList, 0);
    ASSERT_EQ(form->ImgView->Bitmap(), opened);
    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    EXPECT_EQ(form->ImgView->Bitmap(), byHand);
}
