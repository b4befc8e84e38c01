#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QImage>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include "document/history/BmpManager.h"
#include "document/history/TFormUndoSetting.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/TIEBitmap.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"

namespace {

// A photo-sized JPEG with detail everywhere, so a shrunk copy made from the
// wrong rows or at the wrong factor draws differently.
QString WritePhoto(const QTemporaryDir& dir, const QString& name, int w, int h)
{
    TIEBitmap bmp(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp.SetPixel(x, y, uint8_t(x * 3 + y), uint8_t((x / 37 + y / 23) * 40), uint8_t(y * 5 - x));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
    return path;
}

// The main window shown, its start over and the photo named on its command
// line open.
void ShowWithItsPhoto(TMainForm& form)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.HasPicture(); }, 10000));
}

// The window exposed and given its final size by the window manager.
void WaitUntilSettled(TMainForm& form)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.windowHandle()));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !form.isMaximized() || form.frameGeometry().size() == form.screen()->availableGeometry().size();
    }, 5000));
}

// Shown with its photo, exposed and at its final size.
void ShowSettled(TMainForm& form)
{
    ASSERT_NO_FATAL_FAILURE(ShowWithItsPhoto(form));
    ASSERT_NO_FATAL_FAILURE(WaitUntilSettled(form));
}

// Runs a command and checks that the view reduced the picture `newBuilds`
// times for it, and that what it shows is what its own fresh reduction of
// the picture on show draws.
void StepShowsAFreshReduction(TImgView32& view, QAction* action, int newBuilds, const char* what)
{
    SCOPED_TRACE(what);
    const auto shown = [&] { return view.viewport()->grab().toImage(); };
    const int builds = view.ReducedBuilds();
    action->trigger();
    const QImage after = shown();
    EXPECT_EQ(view.ReducedBuilds(), builds + newBuilds);
    view.Changed();
    EXPECT_EQ(shown(), after);
}

// The program set up for a run, its dialogs answered from a script and its
// main window made on the photo at `path` (not yet shown).
struct TWindowOnPhoto {
    explicit TWindowOnPhoto(const QString& path) : form(path) {}
    bool prepared = (qvtest::PrepareProgramRun(), true);
    qvtest::ScriptedDialogs dialogs;
    TMainForm form;
    QAction* undo = form.Command(QStringLiteral("N2_UndoM"));
    QAction* redo = form.Command(QStringLiteral("N2_RedoM"));
    QAction* blur = form.Command(QStringLiteral("N156"));  // "Размытие"
};

// A window on a 4000 x 3000 photo of its own, shown and settled; the photo
// is shown reduced.
void ShowFittedPhoto(TWindowOnPhoto& window)
{
    ASSERT_NO_FATAL_FAILURE(ShowSettled(window.form));
    ASSERT_GE(window.form.ImgView->ReductionFactor(), 2) << "the photo is not shown small enough to be reduced";
    ASSERT_TRUE(window.undo && window.redo && window.blur);
}

}  // namespace

// Opened fitted to the window, a photo is drawn from the shrunk copy made
// while it decoded: the view makes none of its own, and what it shows is what
// the view's own reduction shows. First a photo named on the command line
// (the start panel up, the view not laid out yet, the window not yet
// maximized), then a portrait one chosen in the open dialog while the first
// is on show.
TEST(OpenFittedPhoto, IsDrawnFromTheCopyMadeWhileDecoding)
{
    QTemporaryDir dir;
    const QString first = WritePhoto(dir, QStringLiteral("first.jpg"), 4000, 3000);
    const QString second = WritePhoto(dir, QStringLiteral("second.jpg"), 2400, 3200);
    TWindowOnPhoto window(first);
    TMainForm& form = window.form;
    ASSERT_NO_FATAL_FAILURE(ShowWithItsPhoto(form));
    TImgView32& view = *form.ImgView;

    // Then the view is told the picture changed, and reduces it itself.
    int builds = 0;
    const auto check = [&](int width) {
        ASSERT_EQ(view.Bitmap().Width(), width);
        ASSERT_NO_FATAL_FAILURE(WaitUntilSettled(form));
        ASSERT_GE(view.ReductionFactor(), 2) << "the photo is not shown small enough to be reduced";
        const QImage shown = view.viewport()->grab().toImage();
        EXPECT_EQ(view.ReducedBuilds(), builds);
        view.Changed();
        EXPECT_EQ(view.viewport()->grab().toImage(), shown);
        builds = view.ReducedBuilds();
        EXPECT_EQ(builds, 1 + (width == 2400));
    };
    check(4000);

    window.dialogs.File(second);
    QAction* open = form.Command(QStringLiteral("N68"));
    ASSERT_NE(open, nullptr);
    open->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Bitmap().Width() == 2400; }, 10000));
    check(2400);
    ImageModified = false;
}

// A photo turned from the menu is drawn from a shrunk copy that needs no
// second pass over the turned photo: where the view keeps its factor, the
// copy turned with it (its blocks cover the same pixels after the turn);
// where fitting the turned photo to the window changes the factor (a wide
// panorama stood upright), a copy the turn made on the way. Either way the
// screen shows what a fresh reduction of the turned photo shows. Where the
// width or height does not divide into whole blocks, the view reduces again.
TEST(OpenFittedPhoto, TurnedFromTheMenuShowsWhatAFreshReductionShows)
{
    QTemporaryDir dir;
    struct TCase {
        QSize size;
        bool factorChanges;  // on the quarter turns
        bool reducedAgain;
    };
    const TCase cases[] = {
        {{4000, 3000}, false, false},
        {{4002, 3000}, false, true},
        {{6000, 2000}, true, false},
        {{6002, 2000}, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.size.width());
        const QString path = WritePhoto(dir, QStringLiteral("p%1.jpg").arg(c.size.width()), c.size.width(),
                                        c.size.height());
        qvtest::PrepareProgramRun();
        qvtest::ScriptedDialogs dialogs;
        TMainForm form(path);
        ASSERT_NO_FATAL_FAILURE(ShowSettled(form));
        TImgView32& view = *form.ImgView;
        ASSERT_GE(view.ReductionFactor(), 2) << "the photo is not shown small enough to be reduced";
        view.viewport()->grab();
        for (const char* command : {"N903", "N904", "N1802", "N904"}) {
            SCOPED_TRACE(command);
            const int builds = view.ReducedBuilds();
            const int factor = view.ReductionFactor();
            form.Command(QString::fromLatin1(command))->trigger();
            const QImage shown = view.viewport()->grab().toImage();
            const bool quarter = std::strcmp(command, "N1802") != 0;
            EXPECT_EQ(view.ReductionFactor() != factor, quarter && c.factorChanges);
            EXPECT_EQ(view.ReducedBuilds(), builds + (c.reducedAgain ? 1 : 0));
            view.Changed();
            EXPECT_EQ(view.viewport()->grab().toImage(), shown);
        }
        ImageModified = false;
    }
}

// Undo and redo draw from the shrunk copy the view made when it last showed
// that point of the history, and what they show is what a fresh reduction
// shows: also after another command took the place of the point undone (the
// same row of the list, other pixels).
TEST(UndoRedoFittedPhoto, DrawsFromTheCopyMadeWhenThePointWasShown)
{
    QTemporaryDir dir;
    TWindowOnPhoto window(WritePhoto(dir, QStringLiteral("photo.jpg"), 4000, 3000));
    ASSERT_NO_FATAL_FAILURE(ShowFittedPhoto(window));
    QAction* sharpen = window.form.Command(QStringLiteral("N155"));  // "Резкость"
    ASSERT_TRUE(sharpen);

    const auto step = [&](QAction* action, int newBuilds, const char* what) {
        StepShowsAFreshReduction(*window.form.ImgView, action, newBuilds, what);
    };
    step(window.blur, 1, "blur");
    step(window.undo, 1, "undo to the photo as opened (its copy came from the decoder)");
    step(window.redo, 0, "redo");
    step(window.undo, 0, "undo");
    step(sharpen, 1, "sharpen, which replaces the blurred point");
    step(window.undo, 0, "undo");
    step(window.redo, 0, "redo to the sharpened point");
    EXPECT_EQ(window.form.HList->count(), 2);
    EXPECT_TRUE(window.dialogs.Seen().empty()) << window.dialogs.LastText().toStdString();
    ImageModified = false;
}

// The copies kept for the way back share the memory the user lets the
// history take: with room for one copy and not two, each undo and redo makes
// way for the point it shows, and the point it leaves is reduced again when
// shown later, still showing what a fresh reduction shows. The photo is
// three times the view's size, so the copies are a quarter of it and the
// history itself keeps both of its points in memory.
TEST(UndoRedoFittedPhoto, KeepsNoMoreCopiesThanTheHistorysMemoryAllows)
{
    QTemporaryDir dir;
    TWindowOnPhoto window(WritePhoto(dir, QStringLiteral("first.jpg"), 1200, 900));
    TMainForm& form = window.form;
    ASSERT_NO_FATAL_FAILURE(ShowSettled(form));
    TImgView32& view = *form.ImgView;
    const QSize photo = view.viewport()->size() * 3;
    window.dialogs.File(WritePhoto(dir, QStringLiteral("photo.jpg"), photo.width(), photo.height()));
    form.Command(QStringLiteral("N68"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Bitmap().Width() == photo.width(); }, 10000));
    view.viewport()->grab();
    ASSERT_EQ(view.ReductionFactor(), 2);
    const QSize copy = ReducedBoxSize(photo.width(), photo.height(), 2);
    const double copyMb = double(copy.width()) * copy.height() * 4 / (1 << 20);
    // An eighth of the history's memory goes to the copies: one and a half.
    // The user sets it in the history's settings window, typed and applied.
    const int limitMb = int(copyMb * 1.5 * 8) + 1;
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("BitBtnUndoSetting")), Qt::LeftButton);
    TFormUndoSetting* settings = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<TFormUndoSetting*>(w); s && s->isVisible())
                settings = s;
        return settings != nullptr;
    }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings->windowHandle()));
    settings->MaxSizeInMemoryMb->setFocus();
    QTest::keyClick(settings->MaxSizeInMemoryMb, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(settings->MaxSizeInMemoryMb, QString::number(limitMb));
    QTest::mouseClick(settings->ButtonClose, Qt::LeftButton);
    ASSERT_EQ(form.BmpManager->MaxSizeInMemoryMb(), limitMb);
    settings->close();
    ASSERT_TRUE(window.undo && window.redo && window.blur);

    StepShowsAFreshReduction(view, window.blur, 1, "blur");
    StepShowsAFreshReduction(view, window.undo, 1, "undo: the blurred point's copy makes way");
    StepShowsAFreshReduction(view, window.redo, 1, "redo: the photo's copy made way for the blurred one");
    StepShowsAFreshReduction(view, window.undo, 1, "undo again");
    EXPECT_EQ(form.BmpManager->GetPointCount(gpcLoaded), 2) << "the history sent a point to disk";
    ImageModified = false;
}

// The first command's copy goes into memory laid out while the window stood
// idle after the user's first input: drawn on the way back, it shows what a
// fresh reduction shows.
TEST(UndoRedoFittedPhoto, DrawsFromTheCopyMadeInMemoryLaidOutAhead)
{
    QTemporaryDir dir;
    TWindowOnPhoto window(WritePhoto(dir, QStringLiteral("photo.jpg"), 4000, 3000));
    ASSERT_NO_FATAL_FAILURE(ShowFittedPhoto(window));
    TImgView32& view = *window.form.ImgView;
    // The program listens for the first input a moment after the photo is
    // painted; the memory is laid out a moment after that input.
    QTest::qWait(300);
    QTest::keyClick(window.form.windowHandle(), Qt::Key_Shift);
    QTest::qWait(700);
    // Blur and undo are only painted: a fresh reduction of the blurred
    // photo here would replace the copy under test with one of its own.
    window.blur->trigger();
    view.viewport()->grab();
    window.undo->trigger();
    view.viewport()->grab();
    StepShowsAFreshReduction(view, window.redo, 0, "redo: drawn from the copy made in the memory laid out");
    ImageModified = false;
}
