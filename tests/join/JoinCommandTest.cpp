// The join command on the main window: with no photo open the joined
// picture becomes a new document with one history point; with a photo open
// it is one step; Cancel changes nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "compositions/join/MainFormJoin.h"
#include "compositions/join/TFormJoinImages.h"
#include "document/history/BmpManager.h"
#include "platform/gr32/TImgView32.h"
#include "support/MainFormFixture.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

#include "JoinTestPhotos.h"

namespace {

// Runs the main window's join command against the real wizard form and checks the bitmap, history,
// file name and status text it leaves. The first two tests put a script in JoinShowHook, which
// must be set before JoinImagesMIClick: the script gets the wizard, presses its buttons and
// returns its result. The last test sets no hook and works on the window that opens from the menu
// item. The hook outlives a single test, so the fixture clears it at the end, while the photos go
// into a temporary folder made afresh for each test.
class JoinCommand : public qvtest::MainFormFixture {
protected:
    QTemporaryDir dir;

    // Shows the wizard by adding two photos and pressing "Далее" to the end.
    void FinishWith(int w, int h)
    {
        const QStringList files = {jointest::WritePhoto(dir, "a.jpg", w, h, Qt::red),
                                   jointest::WritePhoto(dir, "b.jpg", w, h, Qt::blue)};
        // The list is captured by value because the hook runs later, from JoinImagesMIClick, when
        // this function's locals are gone.
        JoinShowHook() = [files](TFormJoinImages& d) {
            qvtest::ScriptedDialogs dialogs;
            TDialogAnswer a;
            a.result = mrOk;
            a.files = files;
            // The answer is queued before the click, since click() runs the button's handler
            // before it returns.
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
        // A hook left set would script the wizard of whichever test runs next in the same process.
        JoinShowHook() = {};
        qvtest::MainFormFixture::TearDown();
    }
};

TEST_F(JoinCommand, WithNoPhotoTheResultIsANewDocument)
{
    form->ImgView->Bitmap().Delete();
    FinishWith(4000, 3000);
    JoinImagesMIClick(form.get());
    // Two 4:3 photos side by side: 5000 x 1875 is twice 2500 x 1875, each photo scaled by 0.625.
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 5000);
    EXPECT_EQ(form->ImgView->Bitmap().Height(), 1875);
    ASSERT_TRUE(form->BmpManager);
    EXPECT_EQ(form->BmpManager->Count(), 1);
    EXPECT_EQ(form->BmpManager->GetCaption(0), QStringLiteral("Соединение фотографий"));
    // A single history point has nothing before or after it, so both commands must be off.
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
    // A name is set so that the empty name checked at the end proves the join cleared it; no file
    // is needed there.
    form->CurrentFileName = dir.filePath("first.jpg");
    // Counted after ResetHistory, this is also the index of the next point, as captions count from
    // 0.
    const int before = form->BmpManager->Count();

    JoinShowHook() = [](TFormJoinImages& d) {
        d.CancelButton->click();
        return d.result();
    };
    JoinImagesMIClick(form.get());
    EXPECT_TRUE(form->ImgView->Bitmap() == photo);
    EXPECT_EQ(form->BmpManager->Count(), before);
    EXPECT_FALSE(form->BlockProcess());

    // Replaces the cancelling hook, so the second run of the command goes through to the end.
    FinishWith(4000, 3000);
    JoinImagesMIClick(form.get());
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 5000);
    EXPECT_EQ(form->BmpManager->Count(), before + 1);
    EXPECT_EQ(form->BmpManager->GetCaption(before), QStringLiteral("Соединение фотографий"));
    EXPECT_TRUE(form->CurrentFileName.isEmpty());
    EXPECT_EQ(form->StatusPanels[0]->text(), QStringLiteral("Новый проект"));
}

// Opened from its menu item, the first page shows the photos just added as a
// 2 x 2 grid of thumbnails of 0.45 of the list's smaller side, without the
// window being resized first.
TEST_F(JoinCommand, FirstPageShowsTheAddedPhotosAsLargeThumbnails)
{
    const QStringList files = {jointest::WritePhoto(dir, "a.jpg", 600, 400, Qt::red),
                               jointest::WritePhoto(dir, "b.jpg", 600, 400, Qt::blue)};
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    // Stays false if the window never came up or a fatal check left the callback early, as such a
    // check returns from the lambda only.
    bool inspected = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("JoinImagesMI")); },
                           [&](QWidget& w) {
                               auto* join = qobject_cast<TFormJoinImages*>(&w);
                               ASSERT_NE(join, nullptr);
                               qvtest::ScriptedDialogs dialogs;
                               TDialogAnswer a;
                               a.result = mrOk;
                               a.files = files;
                               dialogs.Answer(a);
                               qvtest::Click(join->BtnAddImage);
                               // The boxes can only be measured once the model has finished its
                               // work on the added photos.
                               ASSERT_TRUE(QTest::qWaitFor([&] { return !join->IENM->Model()->IsBusy(); }, 5000));
                               QWidget* list = join->IENM->viewport();
                               // The fraction is cut off: a 400 x 310 viewport gives 139 from
                               // 139.5.
                               const int side = int(0.45 * std::min(list->width(), list->height()));
                               // The thumbnails reach the screen a moment after they are made.
                               const QImage shot = qvtest::WaitScreen(list, [](const QImage& s) {
                                   bool red = false, blue = false;
                                   // Every second pixel is enough to notice a thumbnail, and the
                                   // scan stops after the row in which both colours have been
                                   // seen.
                                   for (int y = 0; y < s.height() && !(red && blue); y += 2)
                                       for (int x = 0; x < s.width(); x += 2) {
                                           red = red || jointest::Near(QColor(s.pixel(x, y)), Qt::red, 40);
                                           blue = blue || jointest::Near(QColor(s.pixel(x, y)), Qt::blue, 40);
                                       }
                                   return red && blue;
                               });
                               // Each photo's box on screen: 600 x 400 shrunk into side x side.
                               for (QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
                                   QRect box;
                                   // Here each pixel counts, because the united 1 x 1 rectangles
                                   // give the exact bounds of the colour, starting from an empty
                                   // box.
                                   for (int y = 0; y < shot.height(); ++y)
                                       for (int x = 0; x < shot.width(); ++x)
                                           if (jointest::Near(QColor(shot.pixel(x, y)), colour, 40))
                                               box |= QRect(x, y, 1, 1);
                                   EXPECT_NEAR(box.width(), side, 4) << colour.name().toStdString();
                                   // The photos are 3:2, so a side of 139 gives a height of 92;
                                   // the tolerance of 4 takes up rounding and blurred edges.
                                   EXPECT_NEAR(box.height(), side * 2 / 3, 4) << colour.name().toStdString();
                               }
                               inspected = true;
                           });
    EXPECT_TRUE(inspected);
}

}  // namespace
