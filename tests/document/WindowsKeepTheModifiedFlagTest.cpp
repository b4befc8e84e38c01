// A window that holds the picture and is cancelled changes nothing: the
// picture, its history and whether it has unsaved changes stay as they were.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTemporaryDir>

#include "automation/MacroOperationTable.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/Globals.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

class WindowsKeepTheModifiedFlagTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        TIEBitmap bmp(160, 120);
        for (int y = 0; y < bmp.Height(); ++y)
            for (int x = 0; x < bmp.Width(); ++x)
                bmp.SetPixel(x, y, uint8_t(x), uint8_t(y * 2), 90);
        path = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
    }

    // The photo as just opened, or with one committed change.
    void Prepare(bool modified)
    {
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
        if (modified) {
            form->ImgView->Bitmap().FillRect(0, 0, 40, 40, 0xFF00FF00u);
            form->SaveTemp(QStringLiteral("Шаг"), TMacroOperationId::None);
        }
        ASSERT_EQ(ImageModified, modified);
    }

    QTemporaryDir dir;
    QString path;
};

}  // namespace

TEST_F(WindowsKeepTheModifiedFlagTest, OpeningAndCancellingAWindowLeavesThePhotoAsItWas)
{
    // The menu items (and the tool-bar button of the montage) whose windows
    // work on the photo.
    const char* const windows[] = {
        "mnPrint", "WebSaverMI", "N89",  "N220",        "N140", "N141", "N215",           "ToningMI",
        "LensCorrectionMI", "N111", "TShiftMI", "N181", "WaterMakeMI", "N25", "N188", "PhotomontageBtn",
    };
    for (const char* name : windows) {
        for (const bool modified : {false, true}) {
            SCOPED_TRACE(std::string(name) + (modified ? " after a change" : " unchanged"));
            Prepare(modified);
            const TBitmap32 before = form->ImgView->Bitmap();
            const int steps = form->HList->count();
            const int row = form->HList->currentRow();
            qvtest::ScriptedDialogs dialogs;  // a question on the way fails the case
            EXPECT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QString::fromLatin1(name)); },
                                               [](QWidget& window) { qvtest::CloseWindow(&window); }));
            qvtest::Settle();
            EXPECT_EQ(ImageModified, modified);
            EXPECT_EQ(form->ImgView->Bitmap(), before);
            EXPECT_EQ(form->HList->count(), steps);
            EXPECT_EQ(form->HList->currentRow(), row);
            EXPECT_FALSE(form->GetBlockProcess());
        }
    }
}
