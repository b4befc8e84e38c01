/*
 * Drives the watermark window's two picture pages through the main form's menu command, as a user
 * would: choosing clips, moving sliders, dragging, and then applying or cancelling. Hooks take the
 * place of the modal window, the system dialogs and the drag loop, so the code under test runs
 * without waiting for anybody. An apply goes from the page's state to the photo, the history list
 * and a recorded macro. Several tests then reopen an identical photo and replay that macro to
 * compare the pixels. Timers delay some redraws, so a test has to wait for them before it looks at
 * their outcome.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QDrag>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include "automation/MacroParams.h"
#include "automation/MacrosManager.h"
#include "platform/win/TIniFile.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"
#include "document/layers/ImageLayer.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/controls/TrackBar.h"
#include "support/MainFormFixture.h"
#include "text/watermark/MainFormWatermark.h"
#include "text/watermark/TFormWatermark.h"
#include "support/WindowDriver.h"

namespace {

// Provides private clip folders, generated photos and the way into the window. Tests open a photo
// first and then do their window work in the body passed to Run, since the window exists only
// while that body runs.
class WatermarkPicturePagesTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        user = dir.path() + "/WatermarkClips/";
        def = dir.path() + "/WatermarkDefaultClips/";
        QDir().mkpath(user);
        QDir().mkpath(def);
        // A transparent logo with an opaque middle.
        QImage logo(40, 20, QImage::Format_ARGB32);
        logo.fill(Qt::transparent);
        for (int y = 5; y < 15; ++y)
            for (int x = 10; x < 30; ++x)
                logo.setPixel(x, y, qRgba(255, 255, 255, 255));
        ASSERT_TRUE(logo.save(def + "yourlogo.png"));
        // The same logo also lies outside both clip folders, so a file dialog can return a picture
        // that is not yet a clip.
        ASSERT_TRUE(logo.save(dir.path() + "/logo.png"));
    }
    void TearDown() override
    {
        // The hooks and the dialog handler outlive a test, and their lambdas refer to its locals.
        // They are cleared before the form is taken down so that nothing calls into them later.
        WatermarkDialogShowHook() = nullptr;
        TFormWatermark::ClipDragHook() = nullptr;
        SetDialogHandler(nullptr);
        MainFormFixture::TearDown();
    }

    // The same size and seed always give the same pixels, which is what lets a macro be replayed
    // on an equal photo. The seed is also part of the file name, so photos with different seeds do
    // not overwrite each other.
    void OpenPhoto(int w, int h, int seed = 0)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x + seed), uint8_t(60 + y / 2), uint8_t((x * y + seed) % 200));
        const QString path = dir.filePath(QStringLiteral("photo%1_%2x%3.png").arg(seed).arg(w).arg(h));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }

    void Run(const std::function<void(TFormWatermark&)>& body)
    {
        // The hook receives the window in place of showing it, and the result left by the body's
        // clicks is returned as the dialog's answer. The screen size is fixed, so the preview's
        // size does not depend on the machine.
        WatermarkDialogShowHook() = [&](TFormWatermark& w) {
            w.ScreenSize = QSize(1920, 1080);
            w.UserClipsDir = user;
            w.DefaultClipsDir = def;
            body(w);
            return w.result();
        };
        QAction* a = form->Command(QStringLiteral("WaterMakeMI"));
        ASSERT_TRUE(a);
        a->trigger();
    }

    // Runs the event loop until none of the three redraw timers is pending, for at most three
    // seconds. Sleeping instead would not help, because the timers fire only while events are
    // processed.
    static void Wait(TFormWatermark& w)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !w.TimerSizeImg.isActive() && !w.TimerDensityImg.isActive() &&
                         !w.TimerRotateCardAfterResize.isActive(); },
            3000));
    }

    // Sends the event straight to the widget with the button state spelled out. A move has no
    // button of its own, so the held left button must be given in the second argument for the
    // widget to see a drag.
    static void SendMouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
                          Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }

    const TBitmap32& Picture() const { return form->ImgView->Bitmap(); }
    // Different sizes give -1, so a comparison with 0 fails and no pixel is read outside the
    // smaller bitmap.
    static int CountDiffering(const TBitmap32& a, const TBitmap32& b)
    {
        if (a.Width() != b.Width() || a.Height() != b.Height())
            return -1;
        int differ = 0;
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                differ += a.Pixel(x, y) != b.Pixel(x, y);
        return differ;
    }
    // Takes the newest row of the history list. The list must not be empty, as the row's text is
    // read without a check.
    QString LastStep() const { return form->HList->item(form->HList->count() - 1)->text(); }

    QTemporaryDir dir;
    QString user, def;
};

TEST_F(WatermarkPicturePagesTest, ClipListAddsCopiesAndDeletesOnlyThem)
{
    OpenPhoto(300, 200);
    int asked = 0;
    SetDialogHandler([&](const TDialogRequest& r) {
        TDialogAnswer a;
        if (r.kind == TDialogRequest::OpenFile) {
            a.result = mrOk;
            // The first three requests get the outside logo and later ones the default clip. Other
            // dialogs are answered with yes, so a refused deletion below is not caused by the
            // answer.
            a.files << (asked++ < 3 ? dir.path() + "/logo.png" : def + "yourlogo.png");
        } else {
            a.result = IDYES;
        }
        return a;
    });
    Run([&](TFormWatermark& w) {
        w.BtnImgOne->click();
        ASSERT_EQ(w.CurrentPage(), 3);
        ASSERT_EQ(w.ClipartList->count(), 2);  // the add cell and the default logo
        for (int i = 0; i < 3; ++i) {
            w.ClipartList->setCurrentRow(0);
            w.AddClipArtButton->click();
        }
        EXPECT_TRUE(QFileInfo::exists(user + "logo.png"));
        EXPECT_TRUE(QFileInfo::exists(user + "logo_0.png"));
        EXPECT_TRUE(QFileInfo::exists(user + "logo_1.png"));
        // The add cell, three copies and the default logo make five.
        EXPECT_EQ(w.ClipartList->count(), 5);
        EXPECT_EQ(w.PictureLayers().size(), 3u);  // each added copy is placed too

        // The default logo chosen in the dialog is placed, not copied.
        w.ClipartList->setCurrentRow(0);
        w.AddClipArtButton->click();
        // The file already lies in a clip folder, so the number of copies stays at three while a
        // fourth picture lands on the photo.
        EXPECT_EQ(QDir(user).entryList(QDir::Files).size(), 3);
        EXPECT_EQ(w.PictureLayers().size(), 4u);

        // The popup offers removal for the user's copies only.
        w.ClipartList->setCurrentRow(0);
        // With the add cell current there is no clip to act on, so both menu items are off.
        w.ClipListPopupPopup(w.ClipartList);
        EXPECT_FALSE(w.AddClipMI->isEnabled());
        EXPECT_FALSE(w.DelClipMI->isEnabled());
        // The last row is the default logo, because the user's clips are listed before the
        // defaults.
        w.ClipartList->setCurrentRow(w.ClipartList->count() - 1);
        w.ClipListPopupPopup(w.ClipartList);
        EXPECT_TRUE(w.AddClipMI->isEnabled());
        EXPECT_FALSE(w.DelClipMI->isEnabled());

        // A copy can be deleted, the default logo cannot.
        w.ClipartList->setCurrentRow(1);
        w.ClipListPopupPopup(w.ClipartList);
        EXPECT_TRUE(w.DelClipMI->isEnabled());
        // The path is read before the deletion, since row 1 shows another clip afterwards.
        const QString first = w.ClipFileAt(w.ClipartList, 1);
        w.DelClipFromList(w.ClipartList);
        EXPECT_FALSE(QFileInfo::exists(first));
        EXPECT_EQ(w.ClipartList->count(), 4);
        w.ClipartList->setCurrentRow(w.ClipartList->count() - 1);
        w.DelClipFromList(w.ClipartList);
        EXPECT_TRUE(QFileInfo::exists(def + "yourlogo.png"));
        w.reject();
    });
}

// With no clip at all the tiled page asks for its picture, both when it is
// built and when the user comes back to it; a cancel leaves the window
// where it was.
TEST_F(WatermarkPicturePagesTest, TiledPictureWithoutClipsAsksForItsFile)
{
    OpenPhoto(300, 200);
    // This was the only clip, so both folders are now empty.
    ASSERT_TRUE(QFile::remove(def + "yourlogo.png"));
    QImage other(30, 30, QImage::Format_ARGB32);
    other.fill(qRgba(200, 10, 10, 255));
    ASSERT_TRUE(other.save(dir.path() + "/other.png"));
    // The empty entry stands for a cancelled dialog.
    QStringList answers{dir.path() + "/logo.png", QString(), dir.path() + "/other.png"};
    int asked = 0;
    SetDialogHandler([&](const TDialogRequest& r) {
        TDialogAnswer a;
        if (r.kind == TDialogRequest::OpenFile) {
            // Requests beyond the prepared answers are cancelled but still counted, so one dialog
            // too many shows up in the checks on the count.
            const QString file = asked < answers.size() ? answers[asked] : QString();
            ++asked;
            a.result = file.isEmpty() ? mrCancel : mrOk;
            if (!file.isEmpty())
                a.files << file;
        } else {
            a.result = IDOK;
        }
        return a;
    });
    Run([&](TFormWatermark& w) {
        w.BtnImgSquare->click();
        EXPECT_EQ(asked, 1);
        ASSERT_EQ(w.CurrentPage(), 2);
        EXPECT_EQ(w.FileNameImg, dir.path() + "/logo.png");
        EXPECT_TRUE(w.ImgSqBuilt);
        // Nothing is copied for a picture chosen this way.
        EXPECT_EQ(QDir(user).entryList(QDir::Files).size(), 0);

        // The first file is still remembered here, yet the next click asks again because the clip
        // list is still empty.
        w.BackButton->click();
        ASSERT_EQ(w.CurrentPage(), 0);
        w.BtnImgSquare->click();  // cancelled
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(w.CurrentPage(), 0);
        w.BtnImgSquare->click();
        EXPECT_EQ(asked, 3);
        ASSERT_EQ(w.CurrentPage(), 2);
        // The new choice replaces the logo from the first visit, so a grid left from that visit
        // must not be taken for the current one.
        EXPECT_EQ(w.FileNameImg, dir.path() + "/other.png");
        EXPECT_TRUE(w.ImgSqBuilt);
        w.reject();
    });
}

TEST_F(WatermarkPicturePagesTest, NonPictureAndFailedCopyAreRefused)
{
    OpenPhoto(300, 200);
    QFile f(dir.path() + "/notes.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QString message;
    // The handler refers to this variable, so a later assignment changes what the next file dialog
    // returns.
    QString chosen = dir.path() + "/notes.txt";
    SetDialogHandler([&](const TDialogRequest& r) {
        TDialogAnswer a;
        if (r.kind == TDialogRequest::OpenFile) {
            a.result = mrOk;
            a.files << chosen;
        } else {
            message = r.text;
            a.result = IDOK;
        }
        return a;
    });
    {
        // The tiled page's last picture is no picture at all.
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        // The page remembers its last picture under this value. The scope around it ends before
        // the window opens, so the key is closed by then.
        reg.WriteString(QStringLiteral("FormWatermarkImgSqLastImgSqSelectedImg"), chosen);
    }
    Run([&](TFormWatermark& w) {
        w.BtnImgSquare->click();
        EXPECT_EQ(message, QStringLiteral("Выбранный файл не является изображением."));
        EXPECT_EQ(w.CurrentPage(), 0);
        // The refusal comes before any state changes: the window stays on its first page with no
        // style built.
        EXPECT_EQ(w.WaterMarkType, wtmNone);
        EXPECT_FALSE(w.ImgSqBuilt);

        // Cleared so that the next check proves a new message and does not see the old one.
        message.clear();
        w.BtnImgOne->click();
        w.ClipartList->setCurrentRow(0);
        w.AddClipArtButton->click();
        EXPECT_EQ(message, QStringLiteral("Выбранный файл не является изображением."));
        EXPECT_TRUE(w.PictureLayers().empty());
        EXPECT_EQ(QDir(user).entryList(QDir::Files).size(), 0);

        // A copy that cannot be made (the clip folder cannot exist) says so
        // and lists nothing new.
        chosen = dir.path() + "/logo.png";
        message.clear();
        // A path that leads through an ordinary file can never become a folder, so the copy fails
        // however the folder is created.
        w.UserClipsDir = dir.path() + "/notes.txt/WatermarkClips/";
        const int cells = w.ClipartList->count();
        w.ClipartList->setCurrentRow(0);
        w.AddClipArtButton->click();
        EXPECT_FALSE(message.isEmpty());
        // The chosen file is a proper picture now, so the message must be about the copy and not
        // about the file type.
        EXPECT_NE(message, QStringLiteral("Выбранный файл не является изображением."));
        EXPECT_EQ(w.ClipartList->count(), cells);
        EXPECT_TRUE(w.PictureLayers().empty());
        w.reject();
    });
}

TEST_F(WatermarkPicturePagesTest, TiledPictureFollowsTheSlidersAndReplays)
{
    OpenPhoto(600, 400, 1);
    // Keeps the untouched pixels. Without the check against them, a watermark that draws nothing
    // would pass the replay comparison below.
    const TBitmap32 before = Picture();
    // Recording has to run before the window applies, as the step is taken down at that moment.
    form->StartMacroRecording();
    Run([&](TFormWatermark& w) {
        EXPECT_TRUE(w.BtnImgSquare->isEnabled());
        w.BtnImgSquare->click();
        ASSERT_EQ(w.CurrentPage(), 2);
        ASSERT_TRUE(w.ImgSqBuilt);
        // On first use the grid is built from the sliders' positions.
        EXPECT_EQ(w.WaterMarkBtmSize, w.TrackBarSizeImg->Position());
        EXPECT_EQ(w.DensityImg, w.TrackBarDensityImg->Position());
        w.TrackBarSizeImg->SetPosition(6);
        w.TrackBarDensityImg->SetPosition(7);
        w.LayerOpacityImgSq->SetPosition(80);
        w.TrackBarAngleImgSq->SetPosition(-30);
        // Lets the delayed redraws for size and density finish, so that Next starts from a settled
        // preview.
        Wait(w);
        w.NextButton->click();
    });
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    EXPECT_EQ(LastStep(), QStringLiteral("Водяной знак: картинка по всей площади"));
    EXPECT_FALSE(Picture() == before);
    const TBitmap32 applied = Picture();
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->OperationsCount(), 1);
    EXPECT_EQ(macros->Operation(0)->ID, 49);
    const QStringList pieces = SplitMacroParams(macros->Operation(0)->Parametrs);
    // The pieces are the file, size, density, opacity and angle, so pieces 1 and 4 are the
    // positions given to the size and angle sliders.
    ASSERT_EQ(pieces.size(), 5);
    EXPECT_EQ(pieces[1], "6");
    EXPECT_EQ(pieces[4], "-30");

    // A fresh copy of the same photo is needed: replaying on the marked one would blend the
    // watermark a second time.
    OpenPhoto(600, 400, 1);
    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    EXPECT_TRUE(Picture() == applied);
}

TEST_F(WatermarkPicturePagesTest, PicturesKeepTheirOwnAngleAndOpacityAndReplay)
{
    OpenPhoto(600, 400, 2);
    form->StartMacroRecording();
    Run([&](TFormWatermark& w) {
        w.BtnImgOne->click();
        // The pictures come in by the routine their file chooser and drop
        // end in (the chooser is the desktop's own window).
        TImageLayer* a = w.AddClipartFromClick(def + "yourlogo.png", -1);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->PorNo, 1);
        // The centred third (200 x 133 from (200, 133)), proportions kept: 200 x 100.
        EXPECT_NEAR(a->Location().Left, 200, 1e-6);
        // A third of 400 in whole pixels is 133. The 100 pixel high picture sits in the middle of
        // that band, at 133 + (133 - 100) / 2 = 149.5.
        EXPECT_NEAR(a->Location().Top, 149.5, 1e-6);
        w.TrackBarOnce->SetPosition(45);
        w.LayerOpacityImgOnce->SetPosition(50);
        // Turning to 45 and back must bring the 200 pixel width back. Starting from the enlarged
        // box of the turned picture would make it grow with every turn.
        w.TrackBarOnce->SetPosition(0);
        EXPECT_NEAR(a->Location().Right - a->Location().Left, 200, 1);
        w.TrackBarOnce->SetPosition(30);

        TImageLayer* b = w.DublicateClipLayer(a);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->PorNo, 2);
        // The duplicate is selected as soon as it is made, so these two sliders now change it and
        // leave the first picture at 30 and 50.
        w.TrackBarOnce->SetPosition(-60);
        w.LayerOpacityImgOnce->SetPosition(70);

        // Selecting loads the picture's own values into the sliders. Going to one picture and back
        // shows that this loading does not write one picture's values into the other.
        w.SetSelection(a);
        EXPECT_EQ(w.TrackBarOnce->Position(), 30);
        EXPECT_EQ(w.LayerOpacityImgOnce->Position(), 50);
        w.SetSelection(b);
        EXPECT_EQ(w.TrackBarOnce->Position(), -60);
        EXPECT_EQ(w.LayerOpacityImgOnce->Position(), 70);

        // Stacking: the duplicate is on top, under the frame.
        w.LayerPopupPopup();
        // The duplicate is the top picture, with only the frame above it. The frame does not count
        // as a place to move to.
        EXPECT_FALSE(w.N46->isEnabled());
        EXPECT_TRUE(w.N47->isEnabled());
        // Tag 2 sends the picture to the bottom, index 0, after which the menu offers only the
        // moves upwards.
        w.mnReorder(2);
        EXPECT_EQ(w.ImgViewOne->Layers().IndexOf(b), 0);
        w.LayerPopupPopup();
        EXPECT_TRUE(w.N46->isEnabled());
        EXPECT_FALSE(w.N47->isEnabled());
        EXPECT_FALSE(w.N50->isEnabled());

        // A third picture, deleted after the question; its record stays.
        QString asked;
        SetDialogHandler([&](const TDialogRequest& r) {
            asked = r.text;
            TDialogAnswer a;
            a.result = IDYES;
            return a;
        });
        // The new duplicate is selected, so the deletion that follows hits it and neither of the
        // other two pictures.
        TImageLayer* c = w.DublicateClipLayer(b);
        ASSERT_TRUE(c);
        ASSERT_EQ(w.PictureLayers().size(), 3u);
        // "Удалить" of the layer's menu, the item its Delete key fires too
        // (the window is not on screen in this hook).
        ASSERT_EQ(w.N53->shortcut(), QKeySequence(Qt::Key_Delete));
        w.N53->trigger();
        EXPECT_EQ(asked, QStringLiteral("Удалить выделенный слой?"));
        EXPECT_EQ(w.PictureLayers().size(), 2u);
        EXPECT_EQ(w.FSelection, nullptr);
        EXPECT_EQ(w.MassClipArt.size(), 3u);
        // The deletion left nothing selected. Choosing this picture again decides which angle and
        // opacity are saved for the page on apply.
        w.SetSelection(b);
        w.LastDialogueFN = dir.path();
        Wait(w);
        w.NextButton->click();
    });
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    EXPECT_EQ(LastStep(), QStringLiteral("Водяной знак: картинка на фото"));
    {
        // The page's values as applied, the selected picture's.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(ProgramRegistryKey));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("FormWatermarkImgOnceOpacity")), 70);
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("FormWatermarkImgOnceAngle")), -60);
        EXPECT_EQ(reg.ReadString(QStringLiteral("FormWatermarkImgOnceLastDialogueFN")), dir.path());
    }
    const TBitmap32 applied = Picture();
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->OperationsCount(), 1);
    EXPECT_EQ(macros->Operation(0)->ID, 48);
    const QStringList pieces = SplitMacroParams(macros->Operation(0)->Parametrs);
    ASSERT_EQ(pieces.size(), 3 + 14);
    // Three records were kept but only two pictures are left, so the deleted one must be passed
    // over when the step is written.
    EXPECT_EQ(pieces[2], "2");

    OpenPhoto(600, 400, 2);
    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    EXPECT_EQ(CountDiffering(Picture(), applied), 0);
}

// The selected picture moves and resizes with the mouse through its frame;
// after a resize it is drawn again from its unturned picture at the new
// size, keeping its angle. Pressing another picture selects it with its own
// angle and sizes; pressing the bare photo clears the selection.
TEST_F(WatermarkPicturePagesTest, PictureMovesAndResizesWithTheMouse)
{
    OpenPhoto(600, 400, 4);
    Run([&](TFormWatermark& w) {
        // Mouse positions need real geometry, so unlike in most tests here the window is sized,
        // shown and waited for.
        w.resize(1200, 800);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.BtnImgOne->click();
        TImgView32* view = w.ImgViewOne;
        // At scale 1 a pixel of movement on screen is a pixel on the photo, which keeps the
        // expected distances simple. The events are processed next so that the view has settled
        // before points are converted.
        view->SetScale(1.0);
        QCoreApplication::processEvents();
        QWidget* vp = view->viewport();
        auto at = [&](QPointF p) { return view->BitmapToViewport(p).toPoint(); };
        // The way is split in two moves with the left button held, so the frame sees a movement
        // under way and not only its end.
        auto drag = [&](QPointF from, QPointF to) {
            const QPoint a = at(from), b = at(to);
            QTest::mousePress(vp, Qt::LeftButton, {}, a);
            SendMouse(vp, QEvent::MouseMove, (a + b) / 2, Qt::NoButton, Qt::LeftButton);
            SendMouse(vp, QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
            QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
        };
        auto centre = [](const TLayerRect& r) { return QPointF((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); };

        TImageLayer* a = w.AddClipartFromClick(def + "yourlogo.png", -1);
        ASSERT_TRUE(a);
        w.TrackBarOnce->SetPosition(30);
        const TLayerRect start = a->Location();
        drag(centre(start), centre(start) + QPointF(-120, 60));
        const TLayerRect moved = a->Location();
        EXPECT_NEAR(moved.Left, start.Left - 120, 1);
        EXPECT_NEAR(moved.Top, start.Top + 60, 1);
        EXPECT_NEAR(moved.Width(), start.Width(), 1e-6);
        EXPECT_EQ(w.FSelection, a);
        EXPECT_FALSE(w.TimerRotateCardAfterResize.isActive());  // a move draws nothing again

        // Remembers the unturned size, which the resize must scale. The turned box says little
        // about it, as its shape depends on the angle.
        const int bmpW = w.OldBitmapW, bmpH = w.OldBitmapH;
        // Turned by 30 degrees, the 200 x 100 picture has a box of about 223 x 187. Pulling the
        // corner by 50 adds some 22 percent to the width, which leaves room above the 1.15 asked
        // for below.
        drag(QPointF(moved.Right, moved.Bottom), QPointF(moved.Right + 50, moved.Bottom + 50));
        // Unlike a move, a resize asks for a new drawing. It comes with a delay, so the sizes are
        // read only after the wait.
        EXPECT_TRUE(w.TimerRotateCardAfterResize.isActive());
        Wait(w);
        const TLayerRect grown = a->Location();
        EXPECT_GT(w.OldBitmapW, bmpW * 1.15);
        EXPECT_NEAR(double(w.OldBitmapW) / w.OldBitmapH, double(bmpW) / bmpH, 0.03);
        // Drawn again: the layer's picture is the turned picture at the box's size.
        EXPECT_EQ(a->Bitmap().Width(), int(std::lround(grown.Width())));
        // Bitmap and box agree to the pixel, so the picture is shown as drawn and not stretched
        // from its old size.
        EXPECT_EQ(a->Bitmap().Height(), int(std::lround(grown.Height())));
        EXPECT_EQ(w.TrackBarOnce->Position(), 30);
        const int grownBmpW = w.OldBitmapW;

        TImageLayer* b = w.AddClipartFromClick(def + "yourlogo.png", -1);
        ASSERT_TRUE(b);
        EXPECT_EQ(w.FSelection, b);
        EXPECT_EQ(w.TrackBarOnce->Position(), 0);
        // The first picture's centre is now near (205, 285), below the new one, which ends at
        // 249.5. The click therefore reaches the first picture although the other lies above it.
        QTest::mouseClick(vp, Qt::LeftButton, {}, at(centre(grown)));
        EXPECT_EQ(w.FSelection, a);
        EXPECT_EQ(w.TrackBarOnce->Position(), 30);
        // The unturned size belongs to the picture and comes back with the selection; otherwise
        // its next resize would be scaled from the other picture's numbers.
        EXPECT_EQ(w.OldBitmapW, grownBmpW);
        QTest::mouseClick(vp, Qt::LeftButton, {}, at(QPointF(15, 15)));
        EXPECT_EQ(w.FSelection, nullptr);
        EXPECT_FALSE(w.TrackBarOnce->isEnabled());

        // The Delete key removes the picture pressed last, after the question.
        int asked = 0;
        SetDialogHandler([&](const TDialogRequest&) {
            ++asked;
            TDialogAnswer r;
            r.result = IDYES;
            return r;
        });
        QTest::mouseClick(vp, Qt::LeftButton, {}, at(centre(grown)));
        ASSERT_EQ(w.FSelection, a);
        // The key goes to whichever widget has the focus, as a real key press would, and to the
        // view only if none has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view, Qt::Key_Delete);
        EXPECT_EQ(asked, 1);
        ASSERT_EQ(w.PictureLayers().size(), 1u);
        // The first picture is gone from the list, so from here on only the second pointer may be
        // used.
        EXPECT_EQ(w.PictureLayers()[0], b);
        w.reject();
    });
}

// A thumbnail dragged from the list: four pixels make a drag, carrying the
// thumbnail's picture; let go over the photo it is placed where it was let
// go (the grabbed point under the pointer, pushed inside at a corner); on
// the tiled page it becomes the tiled picture. A drop elsewhere adds nothing.
TEST_F(WatermarkPicturePagesTest, ThumbnailDraggedOntoThePhoto)
{
    OpenPhoto(600, 400, 5);
    Run([&](TFormWatermark& w) {
        w.resize(1200, 800);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.BtnImgOne->click();
        TImgView32* view = w.ImgViewOne;
        view->SetScale(1.0);
        QCoreApplication::processEvents();
        // These locals steer the drag hook and bring back what it saw. The hook refers to them, so
        // they are changed between drags without installing it again.
        QPointF dropAt;  // bitmap pixels; none: let go elsewhere
        bool dropping = true;
        QSize pixmap;
        QPoint hotSpot;
        int drags = 0;
        TImgView32* target = view;
        // A real drag would block in its own event loop until the mouse is released. The hook
        // plays the drop target instead, sending an enter event and then the drop.
        TFormWatermark::ClipDragHook() = [&](QDrag& drag) {
            ++drags;
            pixmap = drag.pixmap().size();
            hotSpot = drag.hotSpot();
            // Returning with no event sent stands for a release outside the photo.
            if (!dropping)
                return;
            QWidget* vp = target->viewport();
            const QPoint p = target->BitmapToViewport(dropAt).toPoint();
            QDragEnterEvent enter(p, Qt::CopyAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(vp, &enter);
            // A drop is delivered only to a target that accepted the enter event, so this has to
            // hold before the drop is sent.
            ASSERT_TRUE(enter.isAccepted());
            QDropEvent drop(QPointF(p), Qt::CopyAction, drag.mimeData(), Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(vp, &drop);
        };
        // Presses, makes a move that is too short, then the real one, and releases. The counter
        // must be 0 when this is called, because it is checked halfway.
        auto dragCell = [&](QListWidget* list, int row, QPoint inCell, QPoint move) {
            QWidget* grid = list->viewport();
            const QRect cell = list->visualItemRect(list->item(row));
            const QPoint press = cell.topLeft() + inCell;
            SendMouse(grid, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
            SendMouse(grid, QEvent::MouseMove, press + QPoint(3, -3), Qt::NoButton, Qt::LeftButton);
            EXPECT_EQ(drags, 0) << "three pixels are not a drag";
            SendMouse(grid, QEvent::MouseMove, press + move, Qt::NoButton, Qt::LeftButton);
            SendMouse(grid, QEvent::MouseButtonRelease, press + move, Qt::LeftButton, Qt::NoButton);
        };
        QListWidget* list = w.ClipartList;
        ASSERT_EQ(list->count(), 2);
        const QRect cell = list->visualItemRect(list->item(1));
        // The 88 pixel thumbnail is centred in its cell, so its corner is the cell's corner plus
        // half the space left over.
        const QPoint thumbAt(cell.left() + (cell.width() - 88) / 2, cell.top() + (cell.height() - 88) / 2);
        // The grab is made off centre, 44 across and 30 down, so that a placement which ignored
        // the hot spot would show in the vertical position.
        const QPoint inCell = thumbAt - cell.topLeft() + QPoint(44, 30);

        dropAt = QPointF(300, 200);
        // Four pixels along one axis is the shortest move that has to start a drag.
        dragCell(list, 1, inCell, QPoint(0, 4));
        EXPECT_EQ(drags, 1);
        EXPECT_EQ(pixmap, QSize(88, 88));
        EXPECT_EQ(hotSpot, QPoint(44, 30));
        ASSERT_EQ(w.PictureLayers().size(), 1u);
        // The drop reaches the view in whole screen pixels. The expected box is built from the
        // point converted back, or the rounding would exceed the tight tolerance.
        const QPointF at = view->ViewportToBitmap(view->BitmapToViewport(dropAt).toPoint());
        const QRectF want = DropBox(600, 400, 40, 20, at.x(), at.y(), 44, 30, 88, 88);
        const TLayerRect r = w.PictureLayers()[0]->Location();
        EXPECT_NEAR(r.Left, want.left(), 1e-6);
        EXPECT_NEAR(r.Top, want.top(), 1e-6);
        EXPECT_NEAR(r.Right, want.right(), 1e-6);
        // The grabbed point of the thumbnail lies under the pointer.
        EXPECT_NEAR((at.x() - r.Left) / (r.Right - r.Left), 44 / 88.0, 0.02);
        EXPECT_EQ(w.FSelection, w.PictureLayers()[0]);

        drags = 0;
        // The point is two pixels from both edges, so the box has to be pushed in. It should then
        // touch the right edge and not merely lie inside.
        dropAt = QPointF(598, 398);
        dragCell(list, 1, inCell, QPoint(6, 0));
        ASSERT_EQ(w.PictureLayers().size(), 2u);
        const TLayerRect corner = w.PictureLayers()[1]->Location();
        EXPECT_LE(corner.Right, 600 + 1e-6);
        EXPECT_LE(corner.Bottom, 400 + 1e-6);
        EXPECT_NEAR(corner.Right, 600, 1.5);

        // Let go somewhere else, or the add cell dragged: nothing.
        drags = 0;
        dropping = false;
        dragCell(list, 1, inCell, QPoint(8, 8));
        EXPECT_EQ(drags, 1);
        EXPECT_EQ(w.PictureLayers().size(), 2u);
        drags = 0;
        // The target would accept a drop now, so a count of 0 shows that the add cell starts no
        // drag at all.
        dropping = true;
        dragCell(list, 0, inCell, QPoint(8, 8));
        EXPECT_EQ(drags, 0);
        EXPECT_EQ(w.PictureLayers().size(), 2u);

        // The tiled page's list drops onto its own view only.
        w.BackButton->click();
        w.BtnImgSquare->click();
        ASSERT_EQ(w.CurrentPage(), 2);
        // Cleared because opening the page has already chosen a picture; after this only the drop
        // can fill the name.
        w.FileNameImg.clear();
        target = w.ImgViewImg;
        dropAt = QPointF(10, 10);
        drags = 0;
        dragCell(w.ClipartListImgSq, 1, inCell, QPoint(5, 5));
        EXPECT_EQ(drags, 1);
        EXPECT_EQ(QFileInfo(w.FileNameImg).fileName(), QStringLiteral("yourlogo.png"));
        w.reject();
    });
    // The hook refers to locals of the body above, which no longer exist once Run has returned.
    TFormWatermark::ClipDragHook() = nullptr;
}

TEST_F(WatermarkPicturePagesTest, ReducedPreviewAppliesAtFullSizeWithScaledBoxes)
{
    // Both sides are larger than the preview box, which is what makes the window work on a reduced
    // copy.
    constexpr int W = 6000, H = 4000;
    OpenPhoto(W, H, 3);
    const TBitmap32 before = Picture();
    form->StartMacroRecording();
    double f = 0;
    TLayerRect shown;
    Run([&](TFormWatermark& w) {
        w.BtnImgOne->click();
        ASSERT_LT(w.ImgViewOne->Bitmap().Width(), W);  // previewed on a reduced copy
        // The factor from the preview to the photo. With a preview 1024 pixels wide it is 6000 /
        // 1024 = 5.859, so an error of one preview pixel is almost six on the photo.
        f = double(W) / w.ImgViewOne->Bitmap().Width();
        ASSERT_TRUE(w.AddClipartFromClick(def + "yourlogo.png", -1));
        // A second, turned, faded and shrunk picture at an odd place.
        TImageLayer* b = w.AddClipartFromClick(dir.path() + "/logo.png", -1);
        ASSERT_TRUE(b);
        w.TrackBarOnce->SetPosition(-37);
        w.LayerOpacityImgOnce->SetPosition(45);
        const TLayerRect r = b->Location();
        // Shrinks the box to 61 percent and moves it by fractions of a pixel, so that rounding
        // before the scaling would show in the stored numbers.
        shown = {r.Left - 260.3, r.Top + 101.7, r.Left - 260.3 + r.Width() * 0.61, r.Top + 101.7 + r.Height() * 0.61};
        // The box is set directly instead of through the mouse, so the apply has to work out the
        // picture's size from the box and its angle.
        b->SetLocation(shown);
        w.NextButton->click();
    });
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    EXPECT_EQ(LastStep(), QStringLiteral("Водяной знак: картинка на фото"));
    const TBitmap32 applied = Picture();
    ASSERT_EQ(applied.Width(), W);
    // The step holds the full-size photo and the shown boxes scaled to it.
    const QStringList pieces = SplitMacroParams(macros->Operation(0)->Parametrs);
    ASSERT_EQ(pieces.size(), 3 + 14);
    EXPECT_EQ(pieces[0], QString::number(W));
    EXPECT_EQ(pieces[1], QString::number(H));
    double v = 0;
    // The second record starts after the head and the first record, at piece 3 + 7 = 10, which is
    // its file. Its left edge is therefore piece 11 and its bottom edge piece 14.
    ASSERT_TRUE(ParseDecimal(pieces[11], v));
    EXPECT_NEAR(v, shown.Left * f, 1e-6);
    ASSERT_TRUE(ParseDecimal(pieces[14], v));
    EXPECT_NEAR(v, shown.Bottom * f, 1e-6);
    EXPECT_EQ(pieces[15], "-37");
    EXPECT_EQ(pieces[16], "45");

    // The step replays to the very same pixels on the same photo.
    OpenPhoto(W, H, 3);
    // The replay starts from the stored text and the window from its own records, so equal pixels
    // show that both end up with the same boxes.
    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    EXPECT_EQ(CountDiffering(Picture(), applied), 0);
    // The logo fills the centred third (2000 x 1000 around the centre):
    // its opaque middle is white, its transparent margin shows the photo.
    EXPECT_EQ(Picture().Pixel(W / 2, H / 2), 0xFFFFFFFFu);
    // The 40 x 20 logo is drawn 50 times larger from (2000, 1500), so its opaque middle covers
    // 2500 to 3500 across and 1750 to 2250 down. (2750, 1800) lies inside it.
    EXPECT_EQ(Picture().Pixel(W / 2 - 250, H / 2 - 200), 0xFFFFFFFFu);
    // (2100, 2100) is in the margin left of the opaque middle and (3100, 1600) in the margin above
    // it. Both must equal the original photo exactly.
    EXPECT_EQ(Picture().Pixel(W / 2 - 900, H / 2 + 100), before.Pixel(W / 2 - 900, H / 2 + 100));
    EXPECT_EQ(Picture().Pixel(W / 2 + 100, H / 2 - 400), before.Pixel(W / 2 + 100, H / 2 - 400));
}

}  // namespace
