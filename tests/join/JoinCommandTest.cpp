// The join command on the main window: with no photo open the joined
// picture becomes a new document with one history point; with a photo open
// it is one step; Cancel changes nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "compositions/join/MainFormJoin.h"
#include "compositions/join/TFormJoinImages.h"
#include "document/history/BmpManager.h"
#include "platform/gr32/TImgView32.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"

#include "JoinTestPhotos.h"

namespace {

class JoinCommand : public qvtest::MainFormFixture {
protected:
    QTemporaryDir dir;

    // Shows the wizard by adding two photos and pressing "Далее" to the end.
    void FinishWith(int w, int h)
    {
        const QStringList files = {jointest::WritePhoto(dir, "a.jpg", w, h, Qt::red),
                                   jointest::WritePhoto(dir, "b.jpg", w, h, Qt::blue)};
        JoinShowHook() = [files](TFormJoinImages& d) {
            qvtest::ScriptedDialogs dialogs;
            TDialogAnswer a;
            a.result = mrOk;
            a.files = files;
            dialogs.Answer(a);
            d.BtnAddImage->click();
            d.NextButton->click();
            d.NextButton->click();
            d.NextButton->click();
            return d.result();
        };
    }
    void TearDown() override
    {
        JoinShowHook() = {};
        qvtest::MainFormFixture::TearDown();
    }
};

TEST_F(JoinCommand, WithNoPhotoTheResultIsANewDocument)
{
    form->ImgView->Bitmap().Delete();
    FinishWith(4000, 3000);
    JoinImagesMIClick(form.get());
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 5000);
    EXPECT_EQ(form->ImgView->Bitmap().Height(), 1875);
    ASSERT_TRUE(form->BmpManager);
    EXPECT_EQ(form->BmpManager->Count(), 1);
    EXPECT_EQ(form->BmpManager->GetCaption(0), QStringLiteral("Соединение фотографий"));
    EXPECT_FALSE(form->Command("N2_UndoM")->isEnabled());
    EXPECT_FALSE(form->Command("N2_RedoM")->isEnabled());
    EXPECT_EQ(form->StatusPanels[0]->text(), QStringLiteral("Новый проект"));
    EXPECT_TRUE(form->CurrentFileName.isEmpty());
    EXPECT_FALSE(form->BlockProcess());
}

TEST_F(JoinCommand, WithAPhotoOpenTheResultIsOneStepAndCancelChangesNothing)
{
    TBitmap32 photo(200, 100);
    photo.Clear(Color32(0, 160, 0));
    form->ImgView->Bitmap() = photo;
    form->ResetHistory();
    form->CurrentFileName = dir.filePath("first.jpg");
    const int before = form->BmpManager->Count();

    JoinShowHook() = [](TFormJoinImages& d) {
        d.CancelButton->click();
        return d.result();
    };
    JoinImagesMIClick(form.get());
    EXPECT_TRUE(form->ImgView->Bitmap() == photo);
    EXPECT_EQ(form->BmpManager->Count(), before);
    EXPECT_FALSE(form->BlockProcess());

    FinishWith(4000, 3000);
    JoinImagesMIClick(form.get());
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 5000);
    EXPECT_EQ(form->BmpManager->Count(), before + 1);
    EXPECT_EQ(form->BmpManager->GetCaption(before), QStringLiteral("Соединение фотографий"));
    EXPECT_TRUE(form->CurrentFileName.isEmpty());
    EXPECT_EQ(form->StatusPanels[0]->text(), QStringLiteral("Новый проект"));
}

}  // namespace
