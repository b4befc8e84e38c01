/*
 * Drives the liquify window through the main form's command, with synthetic mouse events, button
 * clicks and scripted dialogs, and checks what reaches the photo and its history. Most tests open
 * a generated photo and pass a body to Run, which gets the live window and works it before the
 * command goes on. The repeat timer is stopped there and its handler called by hand, so the number
 * of brush steps does not depend on time. The last test lets the window open normally, because it
 * checks sizes given by the window manager.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <fstream>
#include <string>

#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "retouch/brushes/BrushLayer.h"
#include "retouch/liquify/MainFormLiquify.h"
#include "retouch/liquify/TLiquifyEngine.h"
#include "retouch/liquify/TMainWarpos.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

TBitmap32 Photo(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x)
            row[x] = Color32(uint8_t(40 + (x * 7) % 200), uint8_t(30 + (y * 5) % 180), uint8_t((x ^ y) & 0xFF));
    }
    return b;
}

bool MeshIsZero(const TVectorMap& m)
{
    for (int y = 0; y < m.Height(); ++y)
        for (int x = 0; x < m.Width(); ++x)
            if (!(m.At(x, y) == TFixedVector{}))
                return false;
    return true;
}

// Delivers the event to the viewport at once, before returning, with `at` in viewport coordinates.
// `button` is the one that changed and `held` the ones still down, so a move passes no button but
// a held one, and a release the reverse.
void SendMouse(TImgView32* view, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QWidget* vp = view->viewport();
    QMouseEvent e(type, QPointF(at), vp->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
}

// A press at picture point `from`, moves in steps to `to`, no release.
void DragTo(TMainWarpos& d, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton)
{
    // Aims at the middle of the picture pixel, so rounding to viewport pixels does not slip to a
    // neighbour.
    auto at = [&d](QPoint p) { return d.DstImg->BitmapToViewport(QPointF(p) + QPointF(0.5, 0.5)).toPoint(); };
    SendMouse(d.DstImg, QEvent::MouseButtonPress, at(from), button, button);
    for (int i = 1; i <= 4; ++i)
        SendMouse(d.DstImg, QEvent::MouseMove, at(from + (to - from) * i / 4), Qt::NoButton, button);
}

void Release(TMainWarpos& d, Qt::MouseButton button = Qt::LeftButton)
{
    SendMouse(d.DstImg, QEvent::MouseButtonRelease, QPoint(10, 10), button, Qt::NoButton);
}

void ShowAndFit(TMainWarpos& d)
{
    d.show();
    // A failed assertion leaves only this helper, not the test body that called it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QApplication::processEvents();
    d.UpdateTimer->stop();  // the test ticks the repeat itself
    // At scale 1 a picture pixel is one viewport pixel, so drags and brush sizes can be given in
    // photo pixels. This replaces the fitted scale, so it comes after the window is shown.
    d.DstImg->SetScale(1.0);
}

// Opens a photo in the main form and runs the liquify command on it. Each test has its own
// temporary directory for the files it writes.
class LiquifyCommand : public qvtest::MainFormFixture {
protected:
    void OpenPhoto(int w, int h)
    {
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        // The photo goes through a real file, so the form loads it as it would any other picture.
        ASSERT_TRUE(SaveImageFile(path, Bitmap32ToNewIEBitmap(Photo(w, h)), TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }
    // The body works the window; its result is what the window ended with
    // (rejected unless OK was clicked).
    void Run(std::function<void(TMainWarpos&)> body)
    {
        // The hook stands in for showing the window: the command hands it the window and takes its
        // return value as the dialog result.
        LiquifyDialogShowHook() = [body](TMainWarpos& d) {
            body(d);
            return d.result();
        };
        QAction* a = form->Command(QStringLiteral("N143"));
        ASSERT_TRUE(a && a->isEnabled());
        // The body runs inside this call, so tests can read the variables it filled as soon as Run
        // returns.
        a->trigger();
        // The body usually refers to locals of the test, so the hook must not outlive this call.
        LiquifyDialogShowHook() = {};
    }
    // The number of entries in the history list. Tests compare it before and after a command to
    // see whether a step was added.
    int Steps() const { return form->HList->count(); }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(LiquifyCommand, DragWarpsOkCommitsOneStepUndoAndCancelChangeNothing)
{
    OpenPhoto(400, 300);
    // A copy, because the form's own bitmap is what the command changes.
    const TBitmap32 before = form->ImgView->Bitmap();
    const int steps = Steps();

    // Cancel after brush work: nothing reaches the photo.
    bool held = false;
    Run([&](TMainWarpos& d) {
        // Read while the window is open and checked after it closes, to show that the form is
        // blocked for just that time.
        held = form->GetBlockProcess();
        EXPECT_EQ(form->BlockText, QStringLiteral("Применение пластического эффекта"));
        ShowAndFit(d);
        // Before any brush work the result must be the source exactly, or the later inequality
        // would prove nothing.
        EXPECT_TRUE(d.Result() == d.Engine().Source());
        DragTo(d, {150, 150}, {200, 150});
        Release(d);
        EXPECT_FALSE(d.Result() == d.Engine().Source());
        d.SpeedButton4->click();
    });
    EXPECT_TRUE(held);
    EXPECT_FALSE(form->GetBlockProcess());
    EXPECT_TRUE(form->ImgView->Bitmap() == before);
    EXPECT_EQ(Steps(), steps);

    // OK after a drag: one step, the photo warped, the frame kept.
    Run([&](TMainWarpos& d) {
        ShowAndFit(d);
        DragTo(d, {150, 150}, {200, 150});
        Release(d);
        d.SpeedButton3->click();
    });
    ASSERT_EQ(Steps(), steps + 1);
    EXPECT_EQ(form->HList->item(Steps() - 1)->text(), QStringLiteral("Пластические эффекты"));
    // A reference to the form's live bitmap, so the checks on it have to come before the undo.
    const TBitmap32& after = form->ImgView->Bitmap();
    EXPECT_FALSE(after == before);
    // The border of the liquify source is transparent, so blending leaves these photo pixels as
    // they were.
    EXPECT_EQ(after.Pixel(0, 0), before.Pixel(0, 0));
    EXPECT_EQ(after.Pixel(399, 150), before.Pixel(399, 150));
    EXPECT_TRUE(IsOpaque(after));
    qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
    EXPECT_TRUE(form->ImgView->Bitmap() == before);
}

TEST_F(LiquifyCommand, ResetGivesThePictureBackBitForBitAndOkWithoutWorkKeepsIt)
{
    OpenPhoto(300, 200);
    const TBitmap32 before = form->ImgView->Bitmap();
    const int steps = Steps();
    Run([&](TMainWarpos& d) {
        ShowAndFit(d);
        // Both the mesh and the level are changed before the reset, so it has to restore both.
        d.tpZoom->setChecked(true);
        DragTo(d, {100, 100}, {120, 110});
        Release(d);
        d.ScaleBar->setValue(-150);
        EXPECT_FALSE(d.Result() == d.Engine().Source());
        d.Button2->click();  // "СБРОС"
        // The slider returns to 100, the neutral level, and not to 0, which would hide later brush
        // work.
        EXPECT_EQ(d.ScaleBar->value(), 100);
        EXPECT_TRUE(MeshIsZero(d.Engine().Mesh()));
        EXPECT_TRUE(d.Result() == d.Engine().Source());
        d.SpeedButton3->click();
    });
    // OK adds a history step even when the picture has not changed.
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_TRUE(form->ImgView->Bitmap() == before);
}

TEST_F(LiquifyCommand, HoldingSwellsOneStepPerTickAndTheLevelScalesTheMesh)
{
    OpenPhoto(300, 200);
    Run([&](TMainWarpos& d) {
        ShowAndFit(d);
        d.tpZoom->setChecked(true);
        d.SizeBar->setValue(61);
        EXPECT_EQ(d.Engine().BrushSize(), 61);
        // Start and end are the same point, so the moves carry no distance and any growth comes
        // from the ticks.
        DragTo(d, {150, 100}, {150, 100});  // pressed and held still
        ASSERT_TRUE(d.MouseIsDown());
        std::vector<TFixed> seen;
        for (int tick = 0; tick < 3; ++tick) {
            d.UpdateTimerTimer();
            // Column 135 is 15 pixels left of the centre, halfway to the rim of a brush with
            // radius 30. Vectors there point right, toward the centre, so X should be positive and
            // grow.
            seen.push_back(d.Engine().Mesh().At(135, 100).X);
        }
        EXPECT_GT(seen[0], 0);
        EXPECT_GT(seen[1], seen[0]);
        EXPECT_GT(seen[2], seen[1]);
        EXPECT_TRUE(d.UpdateTimer->isActive());  // the tick re-arms itself
        // The last tick started the timer again. It is stopped here so that no real timeout adds a
        // step between the checks.
        d.UpdateTimer->stop();
        Release(d);
        const TFixed last = d.Engine().Mesh().At(135, 100).X;
        // Calls the handler once more after the release; the mesh value must stay as it was.
        d.UpdateTimerTimer();
        EXPECT_EQ(d.Engine().Mesh().At(135, 100).X, last);  // released: nothing more
        d.UpdateTimer->stop();

        const TBitmap32 warped = d.Result();
        // Level 0 only hides the warp, since going back to 100 gives the same picture. The reset
        // action after it really clears the mesh.
        d.ScaleBar->setValue(0);
        EXPECT_TRUE(d.Result() == d.Engine().Source());
        d.ScaleBar->setValue(100);
        EXPECT_TRUE(d.Result() == warped);
        d.ResetMeshAction->trigger();
        EXPECT_TRUE(d.Result() == d.Engine().Source());
        EXPECT_TRUE(MeshIsZero(d.Engine().Mesh()));
    });
}

TEST_F(LiquifyCommand, AnotherWindowAndASaveRoundTripKeepTheBrushWork)
{
    OpenPhoto(320, 240);
    Run([&](TMainWarpos& d) {
        ShowAndFit(d);
        EXPECT_TRUE(d.isMaximized());
        DragTo(d, {100, 100}, {160, 120});
        Release(d);
        const TBitmap32 warped = d.Result();
        ASSERT_FALSE(warped == d.Engine().Source());

        QWidget other;
        other.show();
        ASSERT_TRUE(qvtest::WaitShown(&other));
        EXPECT_TRUE(qvtest::Activate(&other));
        ASSERT_TRUE(qvtest::Activate(&d));
        // Losing and regaining activation must neither redraw from scratch nor drop the mesh.
        EXPECT_TRUE(d.Result() == warped);

        qvtest::ScriptedDialogs dialogs;
        const QString name = dir.filePath(QStringLiteral("view"));
        // The scripted name has no extension, and the file is later read back with .bmp, so the
        // save has to add it.
        dialogs.File(name);
        QTest::keyClick(&d, Qt::Key_S, Qt::ControlModifier);  // the hidden menu's shortcut
        // Nothing pending means the shortcut did open the file dialog and used up the answer.
        EXPECT_EQ(dialogs.Pending(), 0u);
        EXPECT_EQ(dialogs.Seen().back().filter, QStringLiteral("Bitmaps (*.bmp)"));
        QApplication::processEvents();
        EXPECT_TRUE(d.Result() == warped);
        EXPECT_FALSE(MeshIsZero(d.Engine().Mesh()));
        TBitmap32 back;
        QString error;
        ASSERT_TRUE(LoadImageFile32(name + QStringLiteral(".bmp"), back, nullptr, &error, {})) << error.toStdString();
        ASSERT_EQ(back.Width(), 320);
        // Alpha is masked off, so only the colours have to survive the save.
        EXPECT_EQ(back.Pixel(130, 110) & 0xFFFFFFu, warped.Pixel(130, 110) & 0xFFFFFFu);

        // A save that cannot be written says so and leaves no file.
        const QString bad = dir.filePath(QStringLiteral("missing/view.bmp"));
        dialogs.File(bad).Message(mrOk);
        d.SaveImageAction->trigger();
        EXPECT_TRUE(dialogs.LastText().startsWith(QStringLiteral("Не удалось сохранить файл")));
        EXPECT_FALSE(QFile::exists(bad));
    });
}

TEST_F(LiquifyCommand, OpenedPicturesAreCheckedAndBroughtToThePhotoSize)
{
    OpenPhoto(200, 150);
    Run([&](TMainWarpos& d) {
        ShowAndFit(d);
        DragTo(d, {100, 75}, {130, 75});
        Release(d);
        const TBitmap32 warped = d.Result();
        qvtest::ScriptedDialogs dialogs;
        // Not a picture: said so, the work kept.
        const QString junk = dir.filePath(QStringLiteral("junk.png"));
        {
            // The inner block closes the file, so its bytes are on disk before the window tries to
            // open it.
            QFile f(junk);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("this is no picture at all");
        }
        dialogs.File(junk).Message(mrOk);
        d.OpenImageAction->trigger();
        EXPECT_TRUE(dialogs.LastText().startsWith(QStringLiteral("Невозможно открыть файл.")));
        EXPECT_TRUE(d.Result() == warped);

        // A picture of another size takes Src's place at the photo's size.
        TBitmap32 small(50, 40);
        // A single colour stays the same when scaled to 200 x 150, so an inner pixel can be
        // compared exactly.
        small.Clear(Color32(10, 200, 30));
        const QString other = dir.filePath(QStringLiteral("other.png"));
        ASSERT_TRUE(SaveImageFile(other, Bitmap32ToNewIEBitmap(small), TImageIOParams{}, nullptr));
        dialogs.File(other);
        d.OpenImageAction->trigger();
        const TBitmap32& src = d.Engine().Source();
        ASSERT_EQ(src.Width(), 200);
        ASSERT_EQ(src.Height(), 150);
        EXPECT_EQ(src.Pixel(20, 20), Color32(10, 200, 30));
        // The new source gets the transparent frame too, now at the photo's size.
        EXPECT_EQ(AlphaComponent(src.Pixel(0, 70)), 0);
        // Opening a picture replaces only the source. The earlier drag stays in the mesh and
        // applies to the new picture.
        EXPECT_FALSE(MeshIsZero(d.Engine().Mesh()));
        TBitmap32 full;
        d.Engine().RenderAll(full);
        EXPECT_TRUE(d.Result() == full);  // shown through the mesh
        d.SpeedButton3->click();
    });
    EXPECT_EQ(form->ImgView->Bitmap().Pixel(20, 20), Color32(10, 200, 30));
}

TEST_F(LiquifyCommand, TinyPhotosOpenAndTakeTheBrush)
{
    for (int side : {1, 2}) {
        // Each pass opens a new photo in the same form, so the picture and the step count are read
        // again.
        OpenPhoto(side, side);
        const TBitmap32 before = form->ImgView->Bitmap();
        const int steps = Steps();
        Run([&](TMainWarpos& d) {
            ShowAndFit(d);
            // The end point (side, side) lies just outside the photo, so the drag also covers
            // positions beyond the mesh.
            DragTo(d, {0, 0}, {side, side});
            d.UpdateTimerTimer();
            Release(d, Qt::LeftButton);
            // The right button gets its own press, tick and release, since the engine asks for a
            // brush map per button.
            DragTo(d, {0, 0}, {0, 0}, Qt::RightButton);
            d.UpdateTimerTimer();
            Release(d, Qt::RightButton);
            d.SpeedButton3->click();
        });
        EXPECT_EQ(Steps(), steps + 1);
        // The whole photo is the transparent frame: OK keeps it.
        EXPECT_TRUE(form->ImgView->Bitmap() == before) << side;
    }
}

// With less memory left than the window's pictures and mesh would take, the
// command says so and opens nothing.
TEST_F(LiquifyCommand, APhotoTheWindowWouldNotFitBesideIsRefused)
{
    OpenPhoto(4000, 3000);  // the window would take 183 MB
    long long vmKb = 0;
    {
        // Reads the process's current address space in kilobytes from Linux's status file, word by
        // word until the VmSize label.
        std::ifstream status("/proc/self/status");
        std::string key;
        while (status >> key)
            if (key == "VmSize:") {
                status >> vmKb;
                break;
            }
    }
    ASSERT_GT(vmKb, 0);
    const int steps = Steps();
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(mrOk);
    bool opened = false;
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    struct rlimit small = old;
    // Leaves 100 MB above what is in use, less than the window needs. Only the soft limit is
    // lowered, so the old value can be set again without special rights.
    small.rlim_cur = rlim_t(vmKb) * 1024 + (100u << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &small), 0);
    Run([&](TMainWarpos&) { opened = true; });
    // Restored before the checks, so that they and the tests that follow do not run short of
    // memory.
    setrlimit(RLIMIT_AS, &old);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("Недостаточно памяти"))) << dialogs.LastText().toStdString();
    EXPECT_FALSE(form->GetBlockProcess());
    EXPECT_EQ(Steps(), steps);
}

TEST_F(LiquifyCommand, ZoomButtonsAndTheBrushSizeMoveTheRing)
{
    OpenPhoto(300, 200);
    Run([&](TMainWarpos& d) {
        ShowAndFit(d);
        // Radius 50 on screen at scale 1 is a brush 100 pixels across, the width the engine's map
        // still has further down.
        EXPECT_EQ(d.BrushLayer->Radius(), 50);
        d.SpeedButton1->click();
        EXPECT_DOUBLE_EQ(d.DstImg->Scale(), 1.1);
        // The ring is drawn in screen pixels, so a 1.1 zoom turns 50 into 55 while the brush keeps
        // its size in the photo.
        EXPECT_EQ(d.BrushLayer->Radius(), 55);
        d.SpeedButton2->click();
        EXPECT_DOUBLE_EQ(d.DstImg->Scale(), 1.0);
        d.Fito->click();
        EXPECT_DOUBLE_EQ(d.DstImg->Scale(),
                         LiquifyFitScale(QSize(300, 200), d.DstImg->viewport()->size()));
        d.DstImg->SetScale(1.0);
        // While the size is dragged only the ring follows, in the middle.
        d.SizeBar->setSliderDown(true);
        d.SizeBar->setValue(200);
        EXPECT_EQ(d.BrushLayer->Radius(), 100);
        EXPECT_EQ(d.BrushLayer->Center(),
                  QPoint(d.DstImg->viewport()->width() / 2, d.DstImg->viewport()->height() / 2));
        // The ring already shows 200, but the engine keeps the old map of 100 until the slider is
        // let go.
        EXPECT_EQ(d.Engine().BrushMap(TBrushToolMode::btmLeft).Width(), 100);
        d.SizeBar->setSliderDown(false);  // released: the brush is made
        EXPECT_EQ(d.Engine().BrushMap(TBrushToolMode::btmLeft).Width(), 200);
    });
}

TEST_F(LiquifyCommand, TheFittedViewFollowsTheWindowSizeUntilTheUserZooms)
{
    const QSize photo(2400, 1600);
    OpenPhoto(photo.width(), photo.height());
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    bool inspected = false;
    // No hook is set here: the menu click opens the real window, and the second function is called
    // with it.
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N143")); }, [&](QWidget& w) {
        auto* d = qobject_cast<TMainWarpos*>(&w);
        ASSERT_NE(d, nullptr);
        QWidget* view = d->DstImg->viewport();
        // Computed from the viewport at the time of each call, so every check uses the size the
        // window has then.
        auto fitScale = [&] { return LiquifyFitScale(photo, view->size()); };
        // Runs the change, then waits for the viewport to take a different size. Window managers
        // resize later on their own time, so reading the scale at once could see the old size.
        auto resizeTo = [&](auto change) {
            const QSize before = view->size();
            change();
            EXPECT_TRUE(QTest::qWaitFor([&] { return view->size() != before; }, 3000));
            EXPECT_TRUE(qvtest::WaitShown(d));  // the window manager's last size has arrived
        };
        // Fitted to the maximised size, which the window manager gives after the show.
        EXPECT_TRUE(QTest::qWaitFor([&] { return d->isMaximized(); }, 3000));
        EXPECT_TRUE(qvtest::WaitShown(d));
        EXPECT_DOUBLE_EQ(d->DstImg->Scale(), fitScale()) << view->width() << "x" << view->height();
        resizeTo([&] { d->showNormal(); });
        EXPECT_DOUBLE_EQ(d->DstImg->Scale(), fitScale()) << view->width() << "x" << view->height();
        // A zoom of the user's own stays when the window changes size.
        qvtest::Click(d->SpeedButton1);
        // Taken after the user's zoom. From here on a resize must leave the scale alone, where
        // earlier it was fitted again.
        const double zoomed = d->DstImg->Scale();
        resizeTo([&] { d->showMaximized(); });
        EXPECT_DOUBLE_EQ(d->DstImg->Scale(), zoomed);
        inspected = true;
    });
    // Catches a window that never appeared or a body that stopped early, in which case the checks
    // above would not have run.
    EXPECT_TRUE(inspected);
}
