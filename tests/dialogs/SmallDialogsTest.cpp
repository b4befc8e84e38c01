// The wait notice, the batch notice, the colour picker and the drag ghost.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <cmath>
#include <stdexcept>

#include "dialogs/ModalScope.h"
#include "platform/gr32/TImgView32.h"
#include "shell/dialogs/TColorSwatch.h"
#include "shell/dialogs/TDragDropForm.h"
#include "shell/dialogs/TFinaBatch.h"
#include "shell/dialogs/TSTC.h"
#include "shell/dialogs/TWaitForm.h"
#include "shell/forms/ApplicationForms.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

namespace {

// A main window with the application forms of a real start.
class SmallDialogsTest : public qvtest::MainFormFixture {
protected:
    // The base set-up comes first because it makes the main window that CreateApplicationForms is
    // given.
    void SetUp() override
    {
        MainFormFixture::SetUp();
        CreateApplicationForms(form.get());
    }
    // Undoes SetUp in reverse: the forms are forgotten while the main window still exists, and
    // only then is it torn down.
    void TearDown() override
    {
        ForgetApplicationForms();
        MainFormFixture::TearDown();
    }
};

TEST_F(SmallDialogsTest, TheFormsOfTheRunAreTheRealOnes)
{
    for (const char* name : {"TWaitForm", "TFinaBatch", "TSTC", "TFontBrowser", "TDragDropForm", "TSetta"}) {
        SCOPED_TRACE(name);
        QWidget* w = ApplicationForm(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(QString::fromLatin1(w->metaObject()->className()), QString::fromLatin1(name));
        EXPECT_FALSE(w->isVisible());
    }
    EXPECT_EQ(WaitForm(), ApplicationForm(QStringLiteral("TWaitForm")));
    EXPECT_FALSE(WaitForm()->Picture->pixmap().isNull());  // the generated picture
    EXPECT_EQ(WaitForm()->size(), QSize(360, 67));
}

TEST_F(SmallDialogsTest, WaitNoticeShowsDuringTheWorkAndHidesAfterEvenOnFailure)
{
    ASSERT_TRUE(WaitFormCanShow);
    {
        // The notice lives as long as this block. Its destructor hides the form and takes back the
        // wait cursor, which is why the opposite checks stand after the closing brace.
        TWaitNotice wait;
        EXPECT_TRUE(wait.Shown());
        EXPECT_TRUE(WaitForm()->isVisible());
        EXPECT_FALSE(WaitForm()->isModal());
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_FALSE(WaitForm()->isVisible());
    // Qt returns null here only when no override cursor is left, so this proves that each cursor
    // set was also restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The throw unwinds the inner scope, so the notice is destroyed before EXPECT_THROW catches
    // the error. The checks below then see the state after a failed job.
    EXPECT_THROW(
        {
            TWaitNotice wait;
            throw std::runtime_error("failed");
        },
        std::runtime_error);
    EXPECT_FALSE(WaitForm()->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A replay clears the flag: nothing shows.
    WaitFormCanShow = false;
    {
        TWaitNotice wait;
        EXPECT_FALSE(wait.Shown());
        EXPECT_FALSE(WaitForm()->isVisible());
    }
    // The flag is global and outlives the test, so it is set back for tests that expect the notice
    // to show.
    WaitFormCanShow = true;
}

TEST_F(SmallDialogsTest, BatchNoticeShowsTheFolderAndOpensIt)
{
    QStringList opened;
    TFinaBatch::OpenFolderHook() = [&](const QString& folder) { opened << folder; };
    TFinaBatch* batch = FinaBatch();
    ASSERT_EQ(batch, ApplicationForm(QStringLiteral("TFinaBatch")));
    // The spaces and the semicolon must reach both the link text and the hook unchanged, as one
    // plain string.
    const QString dir = QStringLiteral("/tmp/out; rm -rf ~");
    batch->ResultDir = dir;
    {
        // Execute does not return until the dialog closes, so the clicks have to come from this
        // callback, which runs while the dialog is up.
        qvtest::ModalScope scope([&](QDialog&) {
            EXPECT_EQ(batch->ResultLink->text(), dir);
            batch->ButtonClose->click();
        });
        EXPECT_EQ(batch->Execute(), int(QDialog::Rejected));
    }
    EXPECT_TRUE(opened.isEmpty());
    {
        qvtest::ModalScope scope([&](QDialog&) { batch->ButtonOpen->click(); });
        batch->Execute();
    }
    // An empty folder shows an empty link and is still asked for.
    batch->ResultDir.clear();
    {
        qvtest::ModalScope scope([&](QDialog&) {
            EXPECT_TRUE(batch->ResultLink->text().isEmpty());
            // A click on the link acts like the open button: it reports the folder and closes the
            // dialog, already hidden when the click returns.
            QTest::mouseClick(batch->ResultLink, Qt::LeftButton);
            EXPECT_FALSE(batch->isVisible());
        });
        batch->Execute();
    }
    // The hook holds a reference to the local list, so it is cleared before that list goes away.
    TFinaBatch::OpenFolderHook() = nullptr;
    // Two entries from three runs: the open button gave the folder, the link gave the empty
    // string, and the close button gave nothing.
    EXPECT_EQ(opened, QStringList({dir, QString()}));
}

class ColorPickerTest : public SmallDialogsTest {
protected:
    void SetUp() override
    {
        SmallDialogsTest::SetUp();
        TBitmap32& pic = form->ImgView->Bitmap();
        pic.SetSize(40, 30);
        // The colour encodes the position: red is x * 5 (at most 195) and green is y * 7 (at most
        // 203), so both fit a byte and no two pixels match. Pixel (3, 4) is red 15, green 28.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                pic.SetPixel(x, y, 0xFF000000u | uint32_t(x * 5) << 16 | uint32_t(y * 7) << 8 | 0x33);
        form->ImgView->Changed();
        form->ImgView->SetScale(1.0);
        // The target list is shared by the whole class, so it is emptied before this test's two
        // panels are added. Each target pairs a question, whether its panel is showing, with a
        // receiver for the colour. The flags are read when asked, so a test may change them after
        // set-up.
        TSTC::ClearTargets();
        TSTC::AddTarget({[this] { return bordersShowing; }, [this](const QColor& c) { borders << c; }});
        TSTC::AddTarget({[this] { return textShowing; }, [this](const QColor& c) { text << c; }});
    }
    void TearDown() override
    {
        // The targets capture this fixture, so they must go before it is destroyed.
        TSTC::ClearTargets();
        SmallDialogsTest::TearDown();
    }
    // Maps the centre of a bitmap pixel, not its corner, to the viewport, so that rounding down
    // cannot land on a neighbouring pixel.
    QPoint ViewPoint(int x, int y) const
    {
        const QPointF p = form->ImgView->BitmapToViewport(QPointF(x + 0.5, y + 0.5));
        return QPoint(int(std::floor(p.x())), int(std::floor(p.y())));
    }

    bool bordersShowing = false;
    bool textShowing = false;
    QList<QColor> borders;
    QList<QColor> text;
};

TEST_F(ColorPickerTest, FollowsThePointerAndAClickGivesTheColourToTheShowingPanel)
{
    TSTC* stc = STC();
    ASSERT_EQ(stc, ApplicationForm(QStringLiteral("TSTC")));
    EXPECT_EQ(stc->BordColor->Color(), QColor(0xC0, 0xDC, 0xC0));
    bordersShowing = true;
    stc->Open(form.get());
    EXPECT_TRUE(stc->isVisible());
    EXPECT_FALSE(stc->isModal());
    EXPECT_TRUE(stc->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->ImgView->viewport()->cursor().shape(), Qt::CrossCursor);
    const QRect r = form->frameGeometry();
    // Left plus width is used because QRect::right() is one less than the true right edge.
    EXPECT_EQ(stc->pos(), QPoint(r.left() + r.width() - 340, r.top() + 60));

    emit form->ImgView->MouseMove(Qt::NoButton, ViewPoint(3, 4));
    EXPECT_EQ(stc->BordColor->Color(), QColor(15, 28, 0x33));
    emit form->ImgView->MouseMove(Qt::NoButton, QPoint(-50, -50));  // outside: kept
    EXPECT_EQ(stc->BordColor->Color(), QColor(15, 28, 0x33));
    // The colour handed over is that of the clicked pixel (10, 2), 10 * 5 = 50 and 2 * 7 = 14, not
    // the one hovered before. Only the borders list gets it, as only that flag is set.
    QTest::mouseClick(form->ImgView->viewport(), Qt::LeftButton, {}, ViewPoint(10, 2));
    EXPECT_FALSE(stc->isVisible());
    EXPECT_EQ(borders, QList<QColor>({QColor(50, 14, 0x33)}));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_NE(form->ImgView->viewport()->cursor().shape(), Qt::CrossCursor);
    // Closed: the view's moves no longer reach it.
    emit form->ImgView->MouseMove(Qt::NoButton, ViewPoint(0, 0));
    EXPECT_EQ(stc->BordColor->Color(), QColor(50, 14, 0x33));
}

TEST_F(ColorPickerTest, OkWithNoPanelOnlyClosesAndCancelAppliesNothing)
{
    TSTC* stc = STC();
    stc->Open(form.get());
    stc->ButtonOk->click();
    EXPECT_FALSE(stc->isVisible());
    EXPECT_TRUE(borders.isEmpty() && text.isEmpty());

    textShowing = true;
    stc->Open(form.get());
    // The move gives the picker a colour to hand over, so the empty list below shows that Cancel
    // held it back.
    emit form->ImgView->MouseMove(Qt::NoButton, ViewPoint(1, 1));
    stc->ButtonCancel->click();
    EXPECT_FALSE(stc->isVisible());
    EXPECT_TRUE(text.isEmpty());
    EXPECT_NE(form->ImgView->viewport()->cursor().shape(), Qt::CrossCursor);
    stc->Open(form.get());
    stc->ButtonOk->click();
    EXPECT_EQ(text.size(), 1);
}

TEST(DragGhost, ShowsPastTheThresholdFollowsThePointerAndAClickEndsIt)
{
    QWidget main;
    TDragDropForm ghost(&main);
    EXPECT_FALSE(ghost.DragDrop);
    QPixmap thumb(40, 30);
    thumb.fill(Qt::red);
    // Press arms the drag with the press point and the grip offset inside the thumbnail; nothing
    // shows until the pointer has moved far enough.
    ghost.Press(QPoint(100, 100), QPoint(12, 7));
    EXPECT_TRUE(ghost.DragDrop);
    ghost.Move(QPoint(103, 97), Qt::LeftButton, thumb, QPoint(500, 500));  // 3 px: not yet
    EXPECT_FALSE(ghost.isVisible());
    // Four pixels along one axis are enough, while three along both were not.
    ghost.Move(QPoint(104, 100), Qt::LeftButton, thumb, QPoint(500, 500));
    ASSERT_TRUE(ghost.isVisible());
    EXPECT_EQ(ghost.size(), QSize(40, 30));
    EXPECT_DOUBLE_EQ(ghost.windowOpacity(), 125.0 / 255.0);
    // The ghost keeps the grip under the pointer: 500 - 12 = 488 and 500 - 7 = 493.
    EXPECT_EQ(ghost.GhostTopLeft(QPoint(500, 500)), QPoint(488, 493));
    EXPECT_TRUE(ghost.Release());
    EXPECT_FALSE(ghost.isVisible());
    EXPECT_FALSE(ghost.DragDrop);
    // Release reports whether a drag was under way, so a second call returns false.
    EXPECT_FALSE(ghost.Release());

    // A click on the ghost ends the drag.
    ghost.Press(QPoint(0, 0), QPoint(0, 0));
    ghost.Move(QPoint(20, 0), Qt::LeftButton, thumb, QPoint(50, 50));
    ASSERT_TRUE(ghost.isVisible());
    QTest::mouseClick(ghost.Image, Qt::LeftButton);
    EXPECT_FALSE(ghost.isVisible());
    EXPECT_FALSE(ghost.DragDrop);
    // Moves without the button held end it as well.
    ghost.Press(QPoint(0, 0), QPoint(0, 0));
    // The distance is well past the threshold, so it is the missing button alone that keeps the
    // ghost hidden.
    ghost.Move(QPoint(20, 0), Qt::NoButton, thumb, QPoint(50, 50));
    EXPECT_FALSE(ghost.isVisible());
    EXPECT_FALSE(ghost.DragDrop);
}

}  // namespace

namespace {

TEST_F(SmallDialogsTest, AboutWindowHasTheGeneratedBackground)
{
    qvtest::ModalScope scope([](QDialog& d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("AboutZRX"));
        EXPECT_EQ(d.size(), QSize(543, 357));
        EXPECT_TRUE(d.autoFillBackground());
        // The picture is the texture of the window brush, which Qt tiles; being larger than the
        // window, it never repeats.
        const QPixmap background = d.palette().brush(QPalette::Window).texture();
        EXPECT_EQ(background.size(), QSize(550, 370));
        // Ends the modal run, without which the trigger below would not return.
        d.accept();
    });
    form->Command(QStringLiteral("N45"))->trigger();
    // Guards against a pass in which no window opened and the checks above never ran.
    EXPECT_EQ(scope.shown, 1);
}

}  // namespace

// How many forms of that class the main window owns.
template <class Form>
qsizetype Made(QWidget* owner)
{
    // Counts direct children only, so a form placed under another parent would not be found.
    return owner->findChildren<Form*>(Qt::FindDirectChildrenOnly).size();
}

// The program's start makes no hidden form before the window is painted:
// one asked for is made then, the rest follow once start-up has run, each
// once.
TEST(ApplicationFormsOfTheStart, MadeWhenAskedAndTheRestAfterStartUp)
{
    qvtest::PrepareProgramRun();
    auto form = std::make_unique<TMainForm>();
    // Runs on every way out, a failed ASSERT included. The forms are forgotten before the main
    // window is destroyed.
    const auto forget = qScopeGuard([&] {
        ForgetApplicationForms();
        ImageModified = false;
        form.reset();
    });
    DeferApplicationForms(form.get());
    EXPECT_EQ(Made<TWaitForm>(form.get()), 0);
    EXPECT_EQ(Made<TSTC>(form.get()), 0);

    QWidget* picker = ApplicationForm(QStringLiteral("TSTC"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(QString::fromLatin1(picker->metaObject()->className()), QStringLiteral("TSTC"));
    EXPECT_EQ(picker->parentWidget(), form.get());
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(ApplicationForm(QStringLiteral("TSTC")), picker);
    // The main window is not one of the application forms, so its name finds nothing.
    EXPECT_EQ(ApplicationForm(QStringLiteral("TMainForm")), nullptr);
    // Asking for the picker made the picker alone.
    EXPECT_EQ(Made<TWaitForm>(form.get()), 0);

    form->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    const auto allMade = [&] {
        return Made<TWaitForm>(form.get()) == 1 && Made<TFinaBatch>(form.get()) == 1 &&
               Made<TDragDropForm>(form.get()) == 1;
    };
    // The remaining forms come from the event loop after start-up, so the test keeps it running
    // until they exist or ten seconds pass.
    ASSERT_TRUE(QTest::qWaitFor(allMade, 10000))
        << Made<TWaitForm>(form.get()) << " wait notices, " << Made<TFinaBatch>(form.get())
        << " batch notices";
    // The later round skips the picker already made: there is still one, and it is the same
    // object.
    EXPECT_EQ(Made<TSTC>(form.get()), 1);
    EXPECT_EQ(ApplicationForm(QStringLiteral("TSTC")), picker);
    EXPECT_EQ(WaitForm(), ApplicationForm(QStringLiteral("TWaitForm")));
    EXPECT_FALSE(WaitForm()->isVisible());
}
