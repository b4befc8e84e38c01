/*
 * Drives the background replacement dialog from a drawn outline to the finished picture, by itself
 * and through the main window's command. The usual path is Prepare with a photo, an outline round
 * the object, then a wait for the engine's timer, after which layer 0 of the view is compared with
 * the photo and the fill. That order matters, because the replacement runs on a delay and reading
 * too early finds the untouched photo. The settings in the registry and the help hook outlive a
 * single dialog, so tests set the values they rely on and clear the hook afterwards. Message and
 * file dialogs are answered by a script queued before the click that opens them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <QLineEdit>

#include "compositions/backgrounds/TAlbum.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/TIEBitmap.h"
#include "platform/imagesuite/TLayerStackView.h"
#include "retouch/background/BgDialogFrame.h"
#include "retouch/background/MainFormReplaceBg.h"
#include "retouch/background/TFormHelpReplace.h"
#include "retouch/background/TFormReplaceBg.h"
#include "retouch/background/TReplaceBgEngine.h"
#include "platform/win/TRegistry.h"
#include "shell/controls/ZoomSteps.h"
#include "shell/settings/ProgramRegistry.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

// Gives a pattern in which neighbouring pixels differ, so a shifted or scaled result does not pass
// for the original. Red stays within 40..139, green within 30..149 and blue within 0..89, so no
// pixel can equal kGreen. For example, (20, 20) gives red 40 + 60 = 100, green 30 + 100 = 130 and
// blue 40.
TBitmap32 Photo(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x)
            row[x] = Color32(uint8_t(40 + (x * 3) % 100), uint8_t(30 + (y * 5) % 120), uint8_t((x + y) % 90));
    }
    return b;
}

const TColor32 kGreen = Color32(0, 255, 0);

// Clicks each point but the last, which goes in as the double click that closes the outline. The
// list needs at least one point, as back() of an empty vector is undefined.
void Outline(TFormReplaceBg& d, std::vector<QPoint> pts)
{
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        d.Imaga->ClickAt(pts[i]);
    d.Imaga->DoubleClickAt(pts.back());
}

// Processes events until the delay timer is idle, and gives false if it is still active after 3
// seconds. With nothing scheduled it returns true at once, so it can also follow a change that
// must not start a run.
bool WaitRun(TFormReplaceBg& d)
{
    return QTest::qWaitFor([&d] { return !d.Engine().TimerActive(); }, 3000);
}

// Holds a fresh dialog for each test, set to fill with plain kGreen. As Photo cannot produce that
// colour, a kGreen pixel proves that the background was replaced there.
class ReplaceBgDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The empty hook takes the place of showing the help tip, which would otherwise come up
        // over the dialog under test.
        TFormReplaceBg::HelpShowHook() = [](QDialog&) {};
        d = std::make_unique<TFormReplaceBg>();
        // The constructor may read settings left in the registry by an earlier dialog, so the
        // colour and the fill kind are set explicitly after it.
        d->SetSwatch(d->SCol, kGreen);
        d->BGSolidRB->setChecked(true);
    }
    // The hook is shared by all dialogs of the program; left in place it would silence the tip for
    // tests that count its openings.
    void TearDown() override { TFormReplaceBg::HelpShowHook() = {}; }
    // The same layer carries the prepared photo before a run and the composed picture after it, so
    // one accessor serves both checks.
    const TBitmap32& Shown() const { return d->Imaga->Layers().at(0).Bitmap; }
    // A button of the dialog pressed with the mouse, the dialog on screen.
    void Press(QWidget* button)
    {
        // A failed ASSERT leaves just this helper, not the test that called it; the test's own
        // checks on the result still run.
        ASSERT_NE(button, nullptr);
        if (!d->isVisible()) {
            d->show();
            ASSERT_TRUE(qvtest::WaitShown(d.get()));
        }
        qvtest::Click(button);
    }
    // Found by object name; a null result is caught by the first check in Press.
    QWidget* FileButton() const { return d->findChild<QPushButton*>(QStringLiteral("FileBtn")); }
    std::unique_ptr<TFormReplaceBg> d;
};

} // namespace

TEST_F(ReplaceBgDialog, ClosedOutlineShowsTheCutOutOverTheColourAfterTheDelayAndEscGivesThePhotoBack)
{
    const TBitmap32 photo = Photo(600, 400);
    d->Prepare(photo, QSize(2000, 2000));
    Outline(*d, {{100, 100}, {400, 100}, {400, 300}, {100, 300}});
    EXPECT_TRUE(d->Engine().TimerActive());
    EXPECT_TRUE(Shown() == photo);  // nothing before the delay
    // A new outline cannot start from the closing double click.
    d->Imaga->ClickAt({10, 10});
    EXPECT_TRUE(d->Imaga->PolygonPoints().empty());
    ASSERT_TRUE(WaitRun(*d));
    // (20, 20) lies outside the 100..400 by 100..300 rectangle and takes the fill; (250, 200) is
    // its centre, far from the feathered border, and must match the photo exactly.
    EXPECT_EQ(Shown().Pixel(20, 20), kGreen);
    EXPECT_EQ(Shown().Pixel(250, 200), photo.Pixel(250, 200));

    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    // Esc drops the outline, not the dialog, whichever control has the focus.
    d->BorderBlurBar->setFocus();
    // The key goes to the slider, not to the dialog, so this passes only if Esc is handled above
    // the focused control.
    QTest::keyClick(d->BorderBlurBar, Qt::Key_Escape);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(Shown() == photo);
    EXPECT_FALSE(d->Engine().HasOutline());
    // A setting change does nothing without an outline.
    d->BGGradRB->setChecked(true);
    ASSERT_TRUE(WaitRun(*d));
    EXPECT_TRUE(Shown() == photo);
}

// The first run keeps the zoom the user chose; every later run, and the
// untouched photo after a deselect, is fitted into the view again.
TEST_F(ReplaceBgDialog, RunsAfterTheFirstFitThePictureIntoTheView)
{
    d->resize(900, 700);
    d->Prepare(Photo(600, 400), QSize(2000, 2000));
    Outline(*d, {{100, 100}, {400, 100}, {400, 300}, {100, 300}});
    // An arbitrary zoom that differs from the fitted one, so that keeping it and refitting give
    // different values.
    d->Imaga->SetZoom(333);
    ASSERT_TRUE(WaitRun(*d));
    EXPECT_EQ(d->Imaga->Zoom(), 333);
    d->Imaga->SetZoom(333);
    d->BGGradRB->setChecked(true);
    ASSERT_TRUE(WaitRun(*d));
    EXPECT_EQ(d->Imaga->Zoom(), d->Imaga->FitZoom());
    d->Imaga->SetZoom(333);
    // Deselect restores the photo and refits directly, hence no wait before the check.
    d->Engine().Deselect();
    EXPECT_EQ(d->Imaga->Zoom(), d->Imaga->FitZoom());
}

TEST_F(ReplaceBgDialog, ApplyWithoutOutlineSaysSoAndCancels)
{
    d->Prepare(Photo(300, 200), QSize(2000, 2000));
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(mrOk);
    Press(d->ButtonApply);
    EXPECT_EQ(dialogs.LastText(), QStringLiteral("Фигура не выделена"));
    EXPECT_EQ(d->result(), int(QDialog::Rejected));
}

TEST_F(ReplaceBgDialog, AFillChangeReusesTheCutOutAndTheFeatherRebuildsIt)
{
    const TBitmap32 photo = Photo(400, 300);
    d->Prepare(photo, QSize(2000, 2000));
    Outline(*d, {{50, 50}, {300, 60}, {250, 250}});
    ASSERT_TRUE(WaitRun(*d));
    // CutsMade counts how often the object was cut out. It must stay at 1 through the fill changes
    // below and rise to 2 once the feather changes, as the feather alters the cut-out's edge.
    EXPECT_EQ(d->Engine().CutsMade(), 1);
    for (int g : {0, 5, 23}) {
        d->Grads->setCurrentIndex(g);  // checks "Градиент" and runs
        ASSERT_TRUE(WaitRun(*d));
        EXPECT_TRUE(d->BGGradRB->isChecked());
        // (5, 295) is outside the triangle, so it shows the fill: anything but kGreen means the
        // gradient has replaced the solid colour.
        EXPECT_NE(Shown().Pixel(5, 295), kGreen) << g;
    }
    d->BGNilRB->setChecked(true);
    ASSERT_TRUE(WaitRun(*d));
    EXPECT_LT(Shown().Width(), 400);  // the object alone
    EXPECT_EQ(d->Engine().CutsMade(), 1);
    d->BorderBlurBar->setValue(6);
    ASSERT_TRUE(WaitRun(*d));
    EXPECT_EQ(d->Engine().CutsMade(), 2);
    // Released on the same value: nothing runs.
    d->BorderBlurBar->setValue(6);
    // QSlider emits no valueChanged when set to the value it already has, so no timer is started.
    EXPECT_FALSE(d->Engine().TimerActive());
}

TEST_F(ReplaceBgDialog, ApplyOnALargePhotoRunsAtFullSizeWithTheScaledOutline)
{
    const TBitmap32 photo = Photo(6000, 4000);
    d->Prepare(photo, QSize(1200, 900));
    // 6000 x 4000 is reduced to fit 1200 x 900: the width needs 6000 / 1200 = 5, the height only
    // 4000 / 900 = 4.44, so the larger factor wins and the preview is 1200 x 800.
    EXPECT_DOUBLE_EQ(d->Engine().RealSizeKoefX, 5.0);
    EXPECT_EQ(Shown().Width(), 1200);
    // Drawn in preview pixels; times 5, the 200..600 square becomes 1000..3000 in the full photo.
    Outline(*d, {{200, 200}, {600, 200}, {600, 600}, {200, 600}});
    ASSERT_TRUE(WaitRun(*d));
    TBitmap32 out;
    // Apply delivers the full-size picture through this pointer, so it has to be set before the
    // press.
    d->Result = &out;
    Press(d->ButtonApply);
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
    ASSERT_EQ(out.Width(), 6000);
    ASSERT_EQ(out.Height(), 4000);
    // The edge lies where the scaled outline does (x = 3000, y = 1000..3000).
    EXPECT_EQ(out.Pixel(2000, 2000), photo.Pixel(2000, 2000));
    EXPECT_EQ(out.Pixel(2900, 2000), photo.Pixel(2900, 2000));
    // 100 pixels past the edge is beyond the feather's reach, so the fill is pure here, as it is
    // at y = 900, 100 pixels above the outline.
    EXPECT_EQ(out.Pixel(3100, 2000), kGreen);
    EXPECT_EQ(out.Pixel(2000, 900), kGreen);
    // Two pixels outside the edge at x = 3000 the feather still mixes object and fill, so the
    // pixel equals neither.
    const TColor32 edge = out.Pixel(3002, 2000);
    EXPECT_NE(edge, kGreen);
    EXPECT_NE(edge, photo.Pixel(3002, 2000));
}

TEST_F(ReplaceBgDialog, SaveWritesJpegOnWhiteAndPngWithAlphaAfterNoBackground)
{
    QTemporaryDir dir;
    const TBitmap32 photo = Photo(400, 300);
    d->Prepare(photo, QSize(2000, 2000));
    Outline(*d, {{100, 100}, {300, 100}, {300, 200}, {100, 200}});
    ASSERT_TRUE(WaitRun(*d));
    qvtest::ScriptedDialogs dialogs;
    const QString jpg = dir.filePath(QStringLiteral("out.jpg"));
    dialogs.File(jpg, 0);
    // Without a background the result carries transparency, which is what tells the two formats
    // apart below.
    d->BGNilRB->setChecked(true);
    ASSERT_TRUE(WaitRun(*d));
    EXPECT_FALSE(d->SavedWas);
    Press(d->ButtonSave);
    EXPECT_TRUE(d->SavedWas);
    TIEBitmap back;
    ASSERT_TRUE(LoadImageFile(jpg, back, nullptr, nullptr));
    TBitmap32 b = IEBitmapToNewBitmap32(back);
    // JPEG stores no alpha, so the transparent parts must have been filled before writing.
    EXPECT_TRUE(IsOpaque(b));

    const QString png = dir.filePath(QStringLiteral("out.png"));
    dialogs.File(png, 1);
    Press(d->ButtonSave);
    ASSERT_TRUE(LoadImageFile(png, back, nullptr, nullptr));
    b = IEBitmapToNewBitmap32(back);
    EXPECT_FALSE(IsOpaque(b));
    // The file has the size of the picture on view, which is cropped to the object, not that of
    // the 400 x 300 photo.
    EXPECT_EQ(b.Width(), d->Imaga->PictureSize().width());

    // A cancelled save is not reported as saved; a failed one says why and leaves no file.
    d->SavedWas = false;
    // Listed before the cancelled save, so that a stray or partly written file would show up in
    // the comparison.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    dialogs.Cancel();
    Press(d->ButtonSave);
    EXPECT_FALSE(d->SavedWas);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), files);
    // The parent folder does not exist, so the write must fail; the message queued after the file
    // name answers the error it raises.
    const QString bad = dir.filePath(QStringLiteral("missing/folder/out.png"));
    dialogs.File(bad, 1).Message(mrOk);
    Press(d->ButtonSave);
    EXPECT_FALSE(dialogs.LastText().isEmpty());
    EXPECT_FALSE(d->SavedWas);
    EXPECT_FALSE(QFileInfo::exists(bad));
}

TEST_F(ReplaceBgDialog, ChosenFileThatIsNoPictureOrDamagedKeepsTheDialogAndOutline)
{
    QTemporaryDir dir;
    d->Prepare(Photo(300, 200), QSize(2000, 2000));
    Outline(*d, {{50, 50}, {200, 50}, {200, 150}});
    ASSERT_TRUE(WaitRun(*d));
    const QString txt = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(txt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    qvtest::ScriptedDialogs dialogs;
    dialogs.File(txt).Message(mrOk);
    Press(FileButton());
    EXPECT_EQ(dialogs.LastText(), QStringLiteral("Выбранный файл не является изображением."));
    // The refused file must not switch the fill kind, so the solid colour set in SetUp stays
    // chosen.
    EXPECT_FALSE(d->BGFileRB->isChecked());

    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile g(broken);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // A correct PNG signature with no valid chunk after it: the file looks like a picture but
    // cannot be decoded, which leads to a different message from the text file's.
    g.write("\x89PNG\r\n\x1a\n broken");
    g.close();
    dialogs.File(broken).Message(mrOk);
    Press(FileButton());
    ASSERT_TRUE(WaitRun(*d));
    EXPECT_TRUE(dialogs.LastText().startsWith(QStringLiteral("Невозможно открыть файл.")));
    EXPECT_TRUE(d->Engine().HasOutline());
}

// The catalogue kind fills with the file the background catalogue recorded,
// and the choice comes back with the dialog's settings.
TEST_F(ReplaceBgDialog, CatalogueKindFillsWithTheCataloguesChosenPicture)
{
    QTemporaryDir dir;
    const QString back = dir.filePath(QStringLiteral("back.png"));
    TIEBitmap red(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            red.SetPixel(x, y, 250, 10, 10);
    ASSERT_TRUE(SaveImageFile(back, red, TImageIOParams{}, nullptr));
    TAlbum* album = Album(nullptr);
    ASSERT_NE(album, nullptr);
    // The dialog takes the catalogue's choice from this field, so it is filled before the
    // catalogue kind is checked.
    album->BackName->setText(back);

    d->Prepare(Photo(300, 200), QSize(2000, 2000));
    Outline(*d, {{50, 50}, {200, 50}, {200, 150}});
    ASSERT_TRUE(WaitRun(*d));
    EXPECT_TRUE(d->BGGaleryRB->isEnabled());
    d->BGGaleryRB->setChecked(true);
    ASSERT_TRUE(WaitRun(*d));
    // (5, 195) is outside the triangle. The photo's red ends at 139 and kGreen has none, so red
    // above 200 can only come from the chosen picture.
    const TColor32 corner = Shown().Pixel(5, 195);
    EXPECT_GT(RedComponent(corner), 200);
    EXPECT_LT(GreenComponent(corner), 40);
    EXPECT_EQ(d->ChosenPictureFile(TReplaceBgKind::Catalogue), back);

    d->SaveToRegistry();
    // Emptied between saving and loading, so the name found afterwards must have come from the
    // registry.
    album->BackName->clear();
    d->LoadFromRegistry();
    EXPECT_EQ(album->BackName->text(), back);
    EXPECT_TRUE(d->BGGaleryRB->isChecked());
}

TEST(ReplaceBgFrame, PlacementTable)
{
    const QRect screen(0, 0, 1600, 1000);
    // One row holds the stored placement and the expected size, maximised state, whether settings
    // are read, and position.
    struct Case { TBgStoredPlacement s; QSize size; bool max; bool read; QPoint at; };
    // On this 1600 x 1000 screen 75 % is 1200 x 750. A window keeps the proposed (500, 300) unless
    // it would stick out: 300 + 800 = 1100 passes the bottom by 100, so y becomes 200; 500 + 1200
    // = 1700 and 300 + 750 = 1050 give (400, 250).
    const Case cases[] = {
        {{false, false, false, {}, {}}, {884, 615}, false, false, {500, 300}},          // no key: design size
        {{true, false, false, 1000, 800}, {1200, 750}, false, false, {500, 300}},       // first open: 75 %
        {{true, true, true, 1000, 800}, {1000, 800}, true, true, {500, 300}},           // maximised
        {{true, true, false, 2000, 800}, {2000, 800}, true, true, {500, 300}},          // wider than the screen
        {{true, true, false, 1000, 800}, {1000, 800}, false, true, {500, 200}},         // moved onto the screen
        {{true, true, false, {}, -5}, {1200, 750}, false, true, {400, 250}},            // bad values: 75 %
    };
    for (const Case& c : cases) {
        const TBgPlacement d = DecideBgPlacement(c.s, QSize(884, 615), screen, QPoint(500, 300));
        EXPECT_EQ(d.size, c.size);
        EXPECT_EQ(d.maximize, c.max);
        EXPECT_EQ(d.readSettings, c.read);
        // The position is compared only for a window that is not maximised and whose settings are
        // read; in the other rows it is just filler.
        if (!c.max && c.read) {
            EXPECT_EQ(d.topLeft, c.at);
        }
    }
    // The wheel's step is mirrored round the current zoom: 2 * 100 - 110 = 90. The result is held
    // within 1..1200, so 2 * 2 - 10 = -6 becomes 1 and 2 * 1100 - 900 = 1300 becomes 1200.
    EXPECT_DOUBLE_EQ(MirrorWheelZoom(100, 110), 90);
    EXPECT_DOUBLE_EQ(MirrorWheelZoom(100, 90), 110);
    EXPECT_DOUBLE_EQ(MirrorWheelZoom(2, 10), 1);
    EXPECT_DOUBLE_EQ(MirrorWheelZoom(1100, 900), 1200);
    EXPECT_TRUE(BgSaveFlattens(1));
    EXPECT_FALSE(BgSaveFlattens(2));
    EXPECT_TRUE(BgSaveFlattens(6));
    EXPECT_FALSE(BgSaveFlattens(7));
    // The upper-case extension shows that the match ignores case.
    EXPECT_EQ(BgSaveFilterIndexOfPath(QStringLiteral("a.TIF")), 5);
}

TEST(ReplaceBgFrame, SettingsComeBackAndOutOfRangeValuesFallBack)
{
    {
        TFormReplaceBg d;
        d.BorderBlurBar->setValue(7);
        d.Grads->setCurrentIndex(3);
        d.BGGradRB->setChecked(true);
        // Closing by reject stores the settings too, which is what the next dialog reads.
        d.reject();
    }
    {
        TFormReplaceBg d;  // the first close wrote FirstOpen: values are read now
        EXPECT_EQ(d.BorderBlurBar->value(), 7);
        EXPECT_EQ(d.Grads->currentIndex(), 3);
        EXPECT_TRUE(d.BGGradRB->isChecked());
        d.Grads->setCurrentIndex(0);
        d.reject();
    }
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(ProgramRegistryKey, true));
    // Planted directly in the key the dialog reads, since its own controls would not accept such
    // values. The dialog built next must take the default constants for both.
    r.WriteInteger(QStringLiteral("FormReplaceBgGrads"), 99);
    r.WriteInteger(QStringLiteral("FormReplaceBgBorderBlurBar"), 40);
    TFormReplaceBg d;
    EXPECT_EQ(d.Grads->currentIndex(), kReplaceBgDefaultGradient);
    EXPECT_EQ(d.BorderBlurBar->value(), kReplaceBgFeatherDefault);
}

TEST(ReplaceBgTip, ShownOnEveryOpeningUntilTheBoxIsTicked)
{
    int shown = 0;
    bool tick = false;
    // The lambda refers to this test's locals, so the hook has to be cleared before they go out of
    // scope.
    TFormReplaceBg::HelpShowHook() = [&](QDialog& dlg) {
        ++shown;
        // The cast is unchecked and relies on the hook being handed the help tip and no other
        // dialog.
        auto& tip = static_cast<TFormHelpReplace&>(dlg);
        EXPECT_TRUE(tip.windowFlags().testFlag(Qt::FramelessWindowHint));
        if (tick) {
            tip.show();
            ASSERT_TRUE(qvtest::WaitShown(&tip));
            qvtest::Click(tip.BtnNoShow);
            tip.hide();
        }
    };
    TFormReplaceBg d;
    d.show();
    // The tip follows the window on a short timer; a loaded machine runs it late.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 30000));  // first opening
    d.HelpDailogReplace();
    EXPECT_EQ(shown, 2);  // not ticked: again
    tick = true;
    // The box is ticked while this tip is open, so this call still counts as the third showing;
    // only the next one is suppressed.
    d.HelpDailogReplace();
    EXPECT_EQ(shown, 3);
    d.HelpDailogReplace();
    EXPECT_EQ(shown, 3);  // ticked: never again
    TFormReplaceBg::HelpShowHook() = {};
    d.reject();
    EXPECT_TRUE(QFileInfo(TFormHelpReplace::GifPath()).isFile());
}

// Runs the replacement as a command of the main window, where the photo, the history list and the
// shared zoom can be checked afterwards.
class ReplaceBgCommand : public qvtest::MainFormFixture {
protected:
    void OpenPhoto(int w, int h)
    {
        const TIEBitmap bmp = Bitmap32ToNewIEBitmap(Photo(w, h));
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }
    QTemporaryDir dir;
};

TEST_F(ReplaceBgCommand, CancelLeavesThePhotoAndApplyAddsOneStep)
{
    TFormReplaceBg::HelpShowHook() = [](QDialog&) {};
    OpenPhoto(640, 480);
    const TBitmap32 before = form->ImgView->Bitmap();
    const int steps = form->HList->count();
    const double zoomBefore = CurrentZoom;
    // Called in place of the dialog's modal show; what it returns is taken as the dialog's result.
    ReplaceBgDialogShowHook() = [](TFormReplaceBg& d) {
        Outline(d, {{100, 100}, {300, 100}, {300, 300}});
        WaitRun(d);
        CurrentZoom = 777;  // the dialog's zoom bar moved the shared value
        return int(QDialog::Rejected);
    };
    QAction* a = form->Command(QStringLiteral("ChangeBackgroundMI"));
    ASSERT_TRUE(a && a->isEnabled());
    a->trigger();
    // The zoom is a global shared with the main window, so the command must put the old value back
    // after the dialog changed it.
    EXPECT_EQ(CurrentZoom, zoomBefore);
    EXPECT_TRUE(form->ImgView->Bitmap() == before);
    EXPECT_EQ(form->HList->count(), steps);

    ReplaceBgDialogShowHook() = [](TFormReplaceBg& d) {
        // The click on the apply button is a real mouse click, so the dialog must be on screen
        // first; the cancelled round above needed no window.
        d.show();
        EXPECT_TRUE(qvtest::WaitShown(&d));
        Outline(d, {{100, 100}, {300, 100}, {300, 300}});
        WaitRun(d);
        qvtest::Click(d.ButtonApply);
        return d.result();
    };
    a->trigger();
    ReplaceBgDialogShowHook() = {};
    TFormReplaceBg::HelpShowHook() = {};
    EXPECT_EQ(form->HList->count(), steps + 1);
    EXPECT_EQ(form->HList->item(form->HList->count() - 1)->text(), QStringLiteral("Замена фона"));
    EXPECT_FALSE(form->ImgView->Bitmap() == before);
    // The command must also release the main window's processing block, or further commands would
    // stay held off.
    EXPECT_FALSE(form->GetBlockProcess());
}

TEST_F(ReplaceBgDialog, MouseClicksRoundTheObjectAndADoubleClickRunTheReplacement)
{
    const TBitmap32 photo = Photo(600, 400);
    d->Prepare(photo, QSize(2000, 2000));
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    d->FitenButton();
    // Aims at the middle of a picture pixel, so rounding to view pixels does not slip to a
    // neighbour. The mapping follows the current zoom, so it is worked out per click, after the
    // window is shown and fitted.
    auto at = [this](int x, int y) { return d->Imaga->BitmapToView(QPointF(x + 0.5, y + 0.5)).toPoint(); };
    QTest::mouseClick(d->Imaga, Qt::LeftButton, {}, at(100, 100));
    QTest::mouseClick(d->Imaga, Qt::LeftButton, {}, at(400, 100));
    QTest::mouseClick(d->Imaga, Qt::LeftButton, {}, at(400, 300));
    // A double click is a press (the last point), then the closing double click.
    QTest::mouseClick(d->Imaga, Qt::LeftButton, {}, at(100, 300));
    QTest::mouseDClick(d->Imaga, Qt::LeftButton, {}, at(100, 300));
    ASSERT_TRUE(d->Engine().HasOutline());
    // Five mouse actions leave four corners: the closing double click lands on the last point and
    // adds none.
    EXPECT_EQ(d->Engine().Outline().size(), 4u);
    ASSERT_TRUE(WaitRun(*d));
    EXPECT_EQ(Shown().Pixel(20, 20), kGreen);
    EXPECT_EQ(Shown().Pixel(250, 200), photo.Pixel(250, 200));
}
