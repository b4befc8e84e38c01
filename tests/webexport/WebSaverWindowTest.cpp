// The save-for-web window over a small photo: the first pass, the size
// boxes and presets, the size-target mode, the save and the command.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>

#include <cmath>

#include "output/jpeg/JpegOptimize.h"
#include "output/web/MainFormWebSaver.h"
#include "output/web/TFormWebSaver.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/gr32/TImgView32.h"
#include "platform/widgets/TZoomBar.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"
#include "support/ZoomBarChecks.h"

namespace {

// Checks the save-for-web window, both opened directly over a made picture and started from the
// main form. A change in a control starts a pass on a timer, so the tests change something, let
// the event loop run until the pass is done, and then compare the boxes, labels and encoded
// result. Where an earlier result is still present, they wait for the Encodings counter to grow
// instead. Settings outlive a window, and the tests that open a second one depend on that, so the
// first must be closed and destroyed before it.
TBitmap32 Photo(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t((x * 7 + y * 13) & 0xFF)));
    return b;
}

class WebSaverTest : public qvtest::MainFormFixture {
protected:
    QTemporaryDir dir;

    // The picture is set before the window is shown, and the window is not modal, so the test goes
    // on while passes run in the event loop. The caller owns the window and closes it by letting
    // it go out of scope.
    std::unique_ptr<TFormWebSaver> Open(int w, int h)
    {
        auto dlg = std::make_unique<TFormWebSaver>();
        dlg->SetPicture(Photo(w, h));
        dlg->SaveFileName = dir.filePath(QStringLiteral("photo.jpg"));
        dlg->resize(900, 600);
        dlg->show();
        return dlg;
    }
    // Waits until the pending pass has run.
    static bool Settled(TFormWebSaver& d)
    {
        // Idle timers alone are not enough, since there may be no result yet. A result from an
        // earlier pass also satisfies this, so it proves a new pass only if the change before it
        // has started a timer.
        return QTest::qWaitFor([&] { return !d.TimerShow->isActive() && !d.TimerWebSaver->isActive() &&
                                            !d.Result().isEmpty(); },
                               8000);
    }
};

TEST_F(WebSaverTest, FirstPassAtEightyAndThePresetBoxFollowsTheUser)
{
    auto d = Open(320, 240);
    // Started only after Open has returned, so the time measured can be a little shorter than the
    // whole delay.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Settled(*d));
    EXPECT_GE(clock.elapsed(), 900);  // the pass waits for its debounce
    // Smaller than "Оптимальный": the photo keeps its size.
    EXPECT_EQ(d->ComboBoxSizePreset->currentText(), QStringLiteral("Полный размер"));
    EXPECT_EQ(d->PxWidth(), 320);
    EXPECT_EQ(d->OptimizedQuality(), 80);
    const int kb = KilobytesOf(double(d->Result().size()));
    EXPECT_EQ(d->SpinEditSizesKb->value(), kb);
    EXPECT_TRUE(d->LblSizeInfoValue->text().startsWith(QString::number(kb) + QStringLiteral(" КБ(")));
    EXPECT_EQ(d->LblQualityValue->text(), QStringLiteral("80%"));
    EXPECT_EQ(d->OptimizeImg->Bitmap().Width(), 320);

    // Typing a width turns the preset to the user's and keeps the aspect.
    d->SpinEditPxWidth->setValue(160);
    EXPECT_EQ(d->ComboBoxSizePreset->currentText(), QStringLiteral("Пользовательский"));
    EXPECT_EQ(d->PxHeight(), 120);
    EXPECT_EQ(d->SpinEditPercent->value(), 50);
    // A preset writes the sizes without turning the box.
    d->ComboBoxSizePreset->setCurrentIndex(int(TSizePreset::spreFull));
    EXPECT_EQ(d->ComboBoxSizePreset->currentText(), QStringLiteral("Полный размер"));
    EXPECT_EQ(d->SpinEditPxWidth->value(), 320);
    ASSERT_TRUE(Settled(*d));
    EXPECT_EQ(d->OptimizeImg->Bitmap().Width(), 320);
}

TEST_F(WebSaverTest, SizeTargetSettlesAndTheSavedFileIsTheMeasuredEncoding)
{
    auto d = Open(640, 480);
    ASSERT_TRUE(Settled(*d));
    d->RBSettingsLimitSizes->setChecked(true);
    // Read before the target is set, so the wait below cannot be met by encodings from the first
    // pass.
    const int before = d->Encodings();
    d->SpinEditSizesKb->setValue(10);
    // Waits for the counter because the first pass left a result that would satisfy Settled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->Encodings() > before && !d->TimerWebSaver->isActive(); }, 8000));
    EXPECT_LE(d->Encodings() - before, 9);  // eight measures and the encoding kept
    const int quality = d->OptimizedQuality();
    // The quality found by the search is written back to the quality box, though the user never
    // touched it.
    EXPECT_EQ(d->SpinEditQuality->value(), quality);
    EXPECT_LT(quality, 80);

    qvtest::ScriptedDialogs dialogs;
    // The name is given with .jpeg, but the file is written as .jpg; the check further down makes
    // sure that no second file appears.
    dialogs.File(dir.filePath(QStringLiteral("web.jpeg")));
    qvtest::Click(d->ButtonSave);
    QFile saved(dir.filePath(QStringLiteral("web.jpg")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Byte for byte the encoding the window measured, so saving does not encode again and the size
    // on the label is that of the file.
    EXPECT_EQ(saved.readAll(), d->Result());
    EXPECT_TRUE(d->LblSizeInfoValue->text().startsWith(QString::number(KilobytesOf(double(d->Result().size())))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("web.jpeg"))));
    EXPECT_EQ(d->result(), QDialog::Accepted);  // "close after saving" is on by default
}

TEST_F(WebSaverTest, SettingsSurviveButTheQualityAlwaysStartsAtEighty)
{
    {
        auto d = Open(2400, 1600);
        ASSERT_TRUE(Settled(*d));
        d->ComboBoxSizePreset->setCurrentIndex(int(TSizePreset::spreOptimal));
        EXPECT_EQ(d->PxWidth(), 1200);
        EXPECT_EQ(d->PxHeight(), 800);
        d->ComboBoxSharp->setCurrentIndex(2);
        // This value must not come back: the next window starts at 80 again.
        d->SpinEditQuality->setValue(35);
        // Replaces the "Оптимальный" size checked just above, so the next window must come up 800
        // wide and not 1200.
        d->ComboBoxSizePreset->setCurrentIndex(int(TSizePreset::spreEconomy));
        d->CheckBoxCloseAfterSave->setChecked(false);
        d->reject();
    }
    auto d = Open(2400, 1600);
    ASSERT_TRUE(Settled(*d));
    EXPECT_EQ(d->Sharp(), TSharp::shMiddle);
    EXPECT_EQ(d->Quality(), 80);
    EXPECT_EQ(d->SpinEditQuality->value(), 80);
    EXPECT_EQ(d->PxWidth(), 800);
    EXPECT_FALSE(d->CheckBoxCloseAfterSave->isChecked());

    // Reset: manual, 80, no smoothing or sharpening, 100 %, "Оптимальный".
    d->RBSettingsLimitSizes->setChecked(true);
    qvtest::Click(d->DeselectBtn);
    EXPECT_TRUE(d->RBSettingsManual->isChecked());
    EXPECT_EQ(d->Sharp(), TSharp::shNone);
    EXPECT_EQ(d->SpinEditManualSmooth->value(), 0);
    EXPECT_EQ(d->ComboBoxSizePreset->currentText(), QStringLiteral("Оптимальный"));
    EXPECT_EQ(d->PxWidth(), 1200);
}

TEST_F(WebSaverTest, TheCommandHoldsTheFlattenedPhotoAndNeedsOne)
{
    int shown = 0;
    // Runs in place of the user each time the command shows the window, and cancels it. The
    // counter shows whether the window came up at all.
    WebSaverShowHook() = [&](TFormWebSaver& d) {
        ++shown;
        EXPECT_EQ(d.OriginalImg->Bitmap().Width(), 200);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Сохранить для Интернет"));
        return int(QDialog::Rejected);
    };
    // With an empty picture the command must return without opening the window.
    form->ImgView->Bitmap().Delete();
    WebSaverMIClick(form.get());
    EXPECT_EQ(shown, 0);
    form->ImgView->Bitmap() = Photo(200, 100);
    form->CurrentFileName = dir.filePath(QStringLiteral("holiday.png"));
    // A copy, since the window works from the form's picture and must leave it untouched after a
    // cancel.
    const TBitmap32 before = form->ImgView->Bitmap();
    WebSaverMIClick(form.get());
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(form->ImgView->Bitmap() == before);
    // The lambda refers to the local counter, so it must not stay installed after this test.
    WebSaverShowHook() = {};
}

// Opened from its menu item over a large photo, the zoom label shows the
// zoom each page's picture is drawn at on the screen: from the first
// showing, after the first pass has put the smaller optimised picture on the
// "Оптимизированное" page, and on the "Оригинал" page.
TEST_F(WebSaverTest, ZoomBarFollowsTheZoomTable)
{
    auto d = Open(1600, 1000);
    ASSERT_TRUE(Settled(*d));
    // Page 1 holds the optimised picture and page 0 the original; the zoom is checked against the
    // one on show.
    TImgView32* view = d->PageControlImages->currentIndex() == 1 ? d->OptimizeImg : d->OriginalImg;
    TZoomBar* b = d->ZoomPanelOptim;
    // The shared check gets the bar's controls and a function for the true zoom: the drawn width
    // as a percentage of the picture's own width, so 800 pixels for a 1600 wide picture is 50.
    qvtest::CheckZoomTable({b->FitButton, b->Scale100Button, b->ScaleLabel, b->ScaleDownButton, b->ScaleTrackBar,
                            b->ScaleUpButton,
                            [view] { return 100.0 * view->ScaledSize().width() / view->Bitmap().Width(); },
                            view->viewport()});
}

// Compares the zoom label with pixels read from the screen, not with the view's own numbers, at
// three moments: on showing, after the first pass and on the original page.
TEST_F(WebSaverTest, TheZoomLabelShowsTheZoomThePictureIsDrawnAt)
{
    const QString path = dir.filePath(QStringLiteral("large.png"));
    ASSERT_TRUE(SaveImageFile(path, Bitmap32ToNewIEBitmap(Photo(3000, 2000)), TImageIOParams{}, nullptr));
    form->OpenNewFile(path);
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    bool inspected = false;
    // The menu click opens the window, and the second function inspects it. An ASSERT inside
    // leaves only that function, so the inspected flag tells the test whether the end was reached.
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("WebSaverMI")); },
                           [&](QWidget& w) {
                               auto* d = qobject_cast<TFormWebSaver*>(&w);
                               ASSERT_NE(d, nullptr);
                               auto expectLabelAsShown = [&](const char* when) {
                                   SCOPED_TRACE(when);
                                   TImgView32* view = d->PageControlImages->currentIndex() == 1 ? d->OptimizeImg
                                                                                                : d->OriginalImg;
                                   // Counts the pixels on the middle row that differ from the
                                   // corner pixel, which is taken as background. This works while
                                   // the picture leaves the corner free, as a wide photo fitted to
                                   // the width does when bands remain above and below. 600 pixels
                                   // drawn for a 3000 wide picture is a zoom of 20 percent.
                                   auto shownOf = [](const QImage& shot) {
                                       const QRgb background = shot.pixel(0, 0);
                                       int n = 0;
                                       for (int x = 0; x < shot.width(); ++x)
                                           n += shot.pixel(x, shot.height() / 2) != background;
                                       return n;
                                   };
                                   // The page's paint reaches the screen a moment after the change.
                                   const QImage shot = qvtest::WaitScreen(view->viewport(), [&](const QImage& s) {
                                       const double drawn = 100.0 * shownOf(s) / view->Bitmap().Width();
                                       // chopped(1) drops the percent sign. The tolerance of 1.5
                                       // allows for a rounded label and for edge pixels that match
                                       // the background.
                                       return std::abs(d->ZoomPanelOptim->ScaleLabel->text().chopped(1).toDouble() -
                                                       drawn) <= 1.5 &&
                                              shownOf(s) > view->viewport()->width() * 9 / 10;
                                   });
                                   const int shown = shownOf(shot);
                                   const double drawn = 100.0 * shown / view->Bitmap().Width();
                                   const QString label = d->ZoomPanelOptim->ScaleLabel->text();
                                   ASSERT_TRUE(label.endsWith(QLatin1Char('%'))) << label.toStdString();
                                   EXPECT_NEAR(label.chopped(1).toDouble(), drawn, 1.5) << label.toStdString();
                                   // Fitted: the picture fills the view's width.
                                   EXPECT_GT(shown, view->viewport()->width() * 9 / 10);
                               };
                               expectLabelAsShown("shown");
                               ASSERT_TRUE(Settled(*d));
                               ASSERT_EQ(d->PageControlImages->currentIndex(), 1);
                               // The optimised picture must be smaller than the original;
                               // otherwise a label left over from the first page could pass the
                               // next check.
                               ASSERT_LT(d->OptimizeImg->Bitmap().Width(), 3000);
                               expectLabelAsShown("first pass");
                               QTabBar* tabs = d->PageControlImages->tabBar();
                               qvtest::Click(tabs, tabs->tabRect(0).center());
                               ASSERT_EQ(d->PageControlImages->currentIndex(), 0);
                               expectLabelAsShown("original page");
                               inspected = true;
                           });
    EXPECT_TRUE(inspected);
}

}  // namespace

// The quality and the percentage the boxes show are the ones the output is
// made with: the quality a size target found stays in use when the manual
// settings come back, and a window opened again after a save at a size of
// the user's own shows the percentage of the sizes it starts from.
TEST_F(WebSaverTest, TheQualityAndPercentShownAreTheOnesUsed)
{
    {
        auto d = Open(640, 480);
        ASSERT_TRUE(Settled(*d));
        qvtest::Click(d->RBSettingsLimitSizes);
        ASSERT_TRUE(d->RBSettingsLimitSizes->isChecked());
        // Taken again before each change that starts a pass, since the result of the earlier pass
        // is still there.
        int before = d->Encodings();
        d->SpinEditSizesKb->setValue(10);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->Encodings() > before && !d->TimerWebSaver->isActive(); }, 8000));
        const int found = d->OptimizedQuality();
        // Makes sure the search moved away from the starting 80, or the checks below could not
        // tell a kept quality from a reset one.
        ASSERT_LT(found, 80);
        EXPECT_EQ(d->SpinEditQuality->value(), found);

        // Going back to manual starts another pass, which must use the quality found and not
        // return to 80.
        qvtest::Click(d->RBSettingsManual);
        ASSERT_TRUE(d->RBSettingsManual->isChecked());
        before = d->Encodings();
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->Encodings() > before && !d->TimerWebSaver->isActive(); }, 8000));
        EXPECT_EQ(d->SpinEditQuality->value(), found);
        EXPECT_EQ(d->OptimizedQuality(), found);
        EXPECT_EQ(d->LblQualityValue->text(), QString::number(found) + QLatin1Char('%'));

        // 37 percent of 640 is 236.8, which is no preset's size, so the window is saved and closed
        // with a size of the user's own.
        d->SpinEditPercent->setValue(37);
        EXPECT_EQ(d->ComboBoxSizePreset->currentText(), QStringLiteral("Пользовательский"));
        ASSERT_TRUE(Settled(*d));
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(dir.filePath(QStringLiteral("web.jpg")));
        qvtest::Click(d->ButtonSave);
        ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("web.jpg"))));
    }
    auto d = Open(640, 480);
    ASSERT_TRUE(Settled(*d));
    // Worked out from the width the new window starts with, not from the 37 typed earlier, so box
    // and width must agree whichever width that is.
    EXPECT_EQ(d->SpinEditPercent->value(), int(std::lround(d->PxWidth() * 100.0 / 640)));
    const int width = d->PxWidth();
    // A box showing less than the real size would fail here: at 37 with a width of 640, one step
    // up to 38 percent would give 243 and shrink the picture.
    d->SpinEditPercent->stepUp();  // the up arrow
    EXPECT_GT(d->PxWidth(), width);
}
