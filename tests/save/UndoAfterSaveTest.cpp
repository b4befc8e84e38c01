// A change undone after the photo was saved is an unsaved change again:
// whatever replaces or closes the picture asks about it first.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "document/newproject/TTemplates.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

class UndoAfterSaveTest : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        SetModalShowHook({});
        MainFormFixture::TearDown();
    }

    // A photo whose left and right halves differ, so a mirror changes it.
    QString WritePhoto(const QString& name)
    {
        TIEBitmap bmp(20, 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                bmp.SetPixel(x, y, x < 10 ? 200 : 20, 90, uint8_t(10 * y));
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, &error)) << error.toStdString();
        return path;
    }

    static TColor32 LeftPixelOnDisk(const QString& path)
    {
        TBitmap32 bmp;
        QString error;
        EXPECT_TRUE(LoadImageFile32(path, bmp, nullptr, &error, {})) << error.toStdString();
        return bmp.Empty() ? 0 : bmp.Pixel(1, 1);
    }

    // Opens the photo through Файл › Открыть фото, mirrors it, saves it with
    // Ctrl+S and undoes the mirror with Ctrl+Z: the picture on screen is
    // the original again, the file holds the mirrored one.
    void OpenChangeSaveUndo()
    {
        photo = WritePhoto(QStringLiteral("photo.png"));
        {
            qvtest::ScriptedDialogs dialogs;
            dialogs.File(photo);
            qvtest::ClickMenuItem(*form, QStringLiteral("N68"));
            ASSERT_EQ(dialogs.Pending(), 0u);
        }
        ASSERT_TRUE(form->HasPicture());
        original = form->ImgView->Bitmap().Pixel(1, 1);
        qvtest::ClickMenuItem(*form, QStringLiteral("N98"));  // Изображение › Отразить › Горизонтальное
        ASSERT_NE(form->ImgView->Bitmap().Pixel(1, 1), original);

        form->SavaModa = QStringLiteral("1");  // the user's choice: save over the photo without asking
        // The keys reach only the active window.
        ASSERT_TRUE(qvtest::Activate(form.get()));
        QWidget* picture = form->ImgView->viewport();
        {
            qvtest::ScriptedDialogs dialogs;  // any question fails the test
            qvtest::PressKey(picture, Qt::Key_S, Qt::ControlModifier);
            ASSERT_TRUE(QTest::qWaitFor([] { return !ImageModified; }, 5000)) << "Ctrl+S saved nothing";
        }
        ASSERT_NE(LeftPixelOnDisk(photo), original) << "Ctrl+S did not save the mirrored photo";
        qvtest::PressKey(picture, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->ImgView->Bitmap().Pixel(1, 1) == original; }, 5000))
            << "Ctrl+Z did not undo the mirror";
    }

    QTemporaryDir dir;
    QString photo;
    TColor32 original = 0;
};

// Each road asks its question; Cancel keeps the undone picture on screen
// and the saved file as it was.
TEST_F(UndoAfterSaveTest, ClosingOpeningAnotherFileOrANewProjectAsksAboutTheUndoneChange)
{
    struct Road {
        const char* name;
        QString question;
        std::function<void()> take;
    };
    const Road roads[] = {
        {"closing the window", CAPTION_SM_SAVECHANGES, [this] { form->close(); }},
        {"opening another file", MSG_CURRENT_FILE_NO_SAVE,
         [this] { qvtest::ClickMenuItem(*form, QStringLiteral("N68")); }},
        {"a new project", CAPTION_SM_SAVECHANGES,
         [this] {
             // Файл › Новый проект, then its "Создать проект" button.
             SetModalShowHook([](QDialog& d) { static_cast<TTemplates&>(d).Button1->click(); });
             qvtest::ClickMenuItem(*form, QStringLiteral("mnFileNew"));
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_NO_FATAL_FAILURE(OpenChangeSaveUndo());
        const TColor32 onDisk = LeftPixelOnDisk(photo);
        qvtest::ScriptedDialogs dialogs;
        dialogs.Cancel();
        road.take();
        EXPECT_EQ(dialogs.Pending(), 0u) << "nothing asked about the undone change";
        ASSERT_FALSE(dialogs.Seen().empty());
        EXPECT_EQ(dialogs.Seen().front().text, road.question);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->ImgView->Bitmap().Pixel(1, 1), original);
        EXPECT_EQ(form->CurrentFileName, photo);
        EXPECT_EQ(LeftPixelOnDisk(photo), onDisk);
        SetModalShowHook({});
        ImageModified = false;  // the next road opens the photo afresh without a question
    }
}

}  // namespace
