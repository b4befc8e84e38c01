/*
 * Drives the crop tool and the resize dialog through the main form and checks the picture, history
 * list, status bar and stored settings they leave behind. A test opens a generated picture, runs a
 * command by menu, button or action, and compares the result with sizes, pixels or a crop worked
 * out separately. The resize dialog is answered by a hook that has to be installed before the
 * command starts, and whose return value is the dialog's result. Recorded steps are also replayed
 * on a picture of another size.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSize>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include <cmath>
#include <functional>

#include "automation/MacrosManager.h"
#include "corrections/crop/CropTool.h"
#include "corrections/resize/ResizeOps.h"
#include "corrections/resize/TRasm.h"
#include "document/layers/MainFormLayers.h"
#include "document/layers/VqLayers.h"
#include "platform/gr32/TImgView32.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/win/TRegistry.h"
#include "shell/controls/ImageButton.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ProgramRegistry.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

class CropResizeTest : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        // The hook outlives the test body, and some hooks hold references to a test's locals, so
        // it is emptied before the next test can reach it.
        SetRasmModalHook({});
        MainFormFixture::TearDown();
    }
    void OpenPicture(int w, int h, uint8_t shade = 30)
    {
        // Colours change from pixel to pixel, so a cut taken from the wrong place shows up in a
        // comparison. The shade shifts one channel and is part of the file name, which keeps two
        // pictures of the same size apart.
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 7 + shade), uint8_t(y * 3), uint8_t(x + y));
        const QString path = dir.filePath(QStringLiteral("p%1x%2_%3.png").arg(w).arg(h).arg(shade));
        QString error;
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, &error)) << error.toStdString();
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }
    // This is the live bitmap, which commands change. A test that needs the earlier state has to
    // copy it into a TBitmap32 first.
    TBitmap32& Picture() { return form->ImgView->Bitmap(); }
    // New history lines are added at the end, so the last one names the latest command. The list
    // must not be empty.
    QString LastLine() const { return form->HList->item(form->HList->count() - 1)->text(); }
    TCropTool* Crop() const { return TCropTool::Of(form.get()); }
    // Valid only while the tool is open, since Frame() is null after it closes.
    TLayerRect FrameRect() const { return Crop()->Frame()->Location(); }

    QTemporaryDir dir;
};

// Frames have fractional edges such as 46.875, so they are compared with a small tolerance.
void ExpectRect(const TLayerRect& r, double l, double t, double rt, double b)
{
    EXPECT_NEAR(r.Left, l, 1e-3);
    EXPECT_NEAR(r.Top, t, 1e-3);
    EXPECT_NEAR(r.Right, rt, 1e-3);
    EXPECT_NEAR(r.Bottom, b, 1e-3);
}

}  // namespace

// The status bar's size follows the picture shown: a picture opened after
// another, a crop made with the tool, and the crop undone.
TEST_F(CropResizeTest, StatusBarSizeFollowsOpeningCropAndUndo)
{
    OpenPicture(300, 200);
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    // The same label is read through the whole test, so the form has to update it in place and not
    // replace it.
    QLabel* size = form->StatusPanels[1];
    ASSERT_TRUE(size);
    EXPECT_EQ(size->text(), QStringLiteral("300x200"));

    // The pixels are left unset because only the size of this picture matters.
    TIEBitmap bmp(240, 160);
    const QString second = dir.filePath(QStringLiteral("second.png"));
    ASSERT_TRUE(SaveImageFile(second, bmp, TImageIOParams{}, nullptr));
    {
        // The file name is queued before the menu click, because the open dialog asks for it while
        // the click is still being handled.
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(second);
        qvtest::ClickMenuItem(*form, QStringLiteral("N68"));
    }
    ASSERT_EQ(Picture().Width(), 240);
    EXPECT_EQ(size->text(), QStringLiteral("240x160"));

    qvtest::Click(form->BtCrop);
    ASSERT_TRUE(Crop()->IsOpen());
    qvtest::Settle();
    qvtest::Click(Crop()->CropOkBtn);
    // The opening frame lies inside the picture's edges, so OK without touching it already makes
    // the picture smaller.
    ASSERT_LT(Picture().Width(), 240);
    EXPECT_EQ(size->text(), QStringLiteral("%1x%2").arg(Picture().Width()).arg(Picture().Height()));
    qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
    EXPECT_EQ(Picture().Width(), 240);
    EXPECT_EQ(size->text(), QStringLiteral("240x160"));
}

// Undo and redo of a command that changed the picture's size show the
// picture they bring back fitted in the view, as the command fitted the
// picture it made: not at the other picture's zoom, tiny or overflowing.
TEST_F(CropResizeTest, UndoAndRedoOfASizeChangeFitThePictureTheyBringBack)
{
    // Each command must give a size other than 3000 x 1000: the crop leaves 400 x 300, the turn
    // swaps the sides, and the resize sets a width of 500.
    const struct {
        const char* what;
        std::function<void()> run;
    } commands[] = {
        {"crop",
         [&] {
             qvtest::ClickMenuItem(*form, QStringLiteral("N87"));
             Crop()->SetFrameLocation({100, 100, 500, 400});
             qvtest::ClickWhenShown(Crop()->CropOkBtn);
         }},
        {"turn", [&] { qvtest::ClickMenuItem(*form, QStringLiteral("N903")); }},
        {"resize",
         [&] {
             SetRasmModalHook([](TRasm& d) {
                 d.PxW->setValue(500);
                 return int(QDialog::Accepted);
             });
             qvtest::ClickMenuItem(*form, QStringLiteral("N89"));
             SetRasmModalHook({});
         }},
    };
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    // Worked out again at each call, because the picture's size changes between calls. FitZoom
    // answers in percent while Scale() is a factor, hence the division by 100. The fit button has
    // to agree with the scale.
    const auto fitted = [&] {
        const double fit =
            form->FitZoom(Picture().Width(), Picture().Height(), form->ImgView->contentsRect().size()) / 100.0;
        return std::abs(form->ImgView->Scale() - fit) < 1e-6 && form->FitButton->isChecked();
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.what);
        OpenPicture(3000, 1000);
        ASSERT_TRUE(fitted());
        const QSize opened(Picture().Width(), Picture().Height());
        c.run();
        // Without a real change of size, the checks after undo and redo would pass and prove
        // nothing.
        ASSERT_NE(QSize(Picture().Width(), Picture().Height()), opened);
        const QSize made(Picture().Width(), Picture().Height());
        qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
        ASSERT_EQ(QSize(Picture().Width(), Picture().Height()), opened);
        EXPECT_TRUE(fitted()) << "undone, the view shows " << form->ImgView->Scale() * 100 << " %";
        qvtest::ClickMenuItem(*form, QStringLiteral("N2_RedoM"));
        ASSERT_EQ(QSize(Picture().Width(), Picture().Height()), made);
        EXPECT_TRUE(fitted()) << "redone, the view shows " << form->ImgView->Scale() * 100 << " %";
    }
}

TEST_F(CropResizeTest, CropToolOpensWithAFrameAndCutsOnOk)
{
    OpenPicture(1000, 600);
    const TBitmap32 original = Picture();
    TCropTool* crop = Crop();
    ASSERT_TRUE(crop);
    qvtest::ClickMenuItem(*form, QStringLiteral("N87"));
    ASSERT_TRUE(crop->IsOpen());
    EXPECT_TRUE(form->BtCrop->Down());
    EXPECT_EQ(form->BlockText, CAPTION_SM_CROP);
    EXPECT_EQ(form->EditMTab->currentIndex(), TCropTool::kPage);
    EXPECT_TRUE(form->CropPnlBtn->isVisible());
    // The opening frame is set in by 5 % of each side: 50 of 1000 and 30 of 600.
    ExpectRect(FrameRect(), 50, 30, 950, 570);
    EXPECT_EQ(form->CropWidthEdit->value(), 900);
    EXPECT_EQ(form->CropHeightEdit->value(), 540);
    TMainFormLayers* layers = TMainFormLayers::Of(form.get());
    ASSERT_TRUE(layers->RBLayer);
    // The frame is the selected layer, and the rubber band around it carries the smallest width of
    // 50.
    EXPECT_EQ(layers->Selection(), crop->Frame());
    EXPECT_EQ(layers->RBLayer->MinWidth, 50);
    // The nine proportions with their generated pictures.
    ASSERT_EQ(crop->CropPresetMView->Model()->rowCount(), 9);
    // A picture that fails to load is null, so this checks that every preset's file exists and can
    // be read.
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(QImage(crop->CropPresetMView->Model()->Item(i).FileName).isNull()) << i;

    crop->SetFrameLocation({50, 50, 950, 550});
    crop->CropPresetMView->SelectRow(5);  // 16:9
    // The width of 900 stays and the height becomes 900 * 9 / 16 = 506.25. Around the old centre
    // at 300 that runs from 46.875 to 553.125, and the box shows 506.
    ExpectRect(FrameRect(), 50, 46.875, 950, 553.125);
    EXPECT_EQ(form->CropHeightEdit->value(), 506);
    // A drag with the proportional preset stops at the picture's right border.
    TLayerRect moved{300, 46.875, 1200, 553.125};
    // The handler is called directly in place of a mouse drag and corrects the rectangle passed to
    // it. The frame was moved 250 to the right, 200 past the border, so it comes back by 200 with
    // its width of 900 kept.
    layers->RBResizing(layers->RBLayer, FrameRect(), moved, TDragState::Move, {});
    ExpectRect(moved, 100, 46.875, 1000, 553.125);

    // Reset takes the whole picture and also leaves the proportional preset, so the two sides can
    // then be set one at a time.
    crop->ResetCrop();
    ExpectRect(FrameRect(), 0, 0, 1000, 600);
    EXPECT_FALSE(crop->Presets()->GetProportional());
    form->CropWidthEdit->setValue(40);  // ignored
    ExpectRect(FrameRect(), 0, 0, 1000, 600);
    form->CropWidthEdit->setValue(400);
    form->CropHeightEdit->setValue(200);
    // Both sizes are applied around the centre at 500, 300: 400 wide gives 300 to 700, and 200
    // high gives 200 to 400.
    ExpectRect(FrameRect(), 300, 200, 700, 400);

    qvtest::ClickWhenShown(crop->CropOkBtn);
    EXPECT_FALSE(crop->IsOpen());
    EXPECT_FALSE(form->BlockProcess());
    EXPECT_FALSE(form->EditPanel->isVisible());
    // The frame was a layer on the view, so closing the tool must leave none behind.
    EXPECT_EQ(form->ImgView->Layers().Count(), 0);
    ASSERT_EQ(Picture().Width(), 400);
    ASSERT_EQ(Picture().Height(), 200);
    // The first pixel of the cut comes from the frame's top-left corner.
    EXPECT_EQ(Picture().Pixel(0, 0), original.Pixel(300, 200));
    EXPECT_EQ(LastLine(), QStringLiteral("Кадрирование"));
    EXPECT_EQ(form->StatusPanels[1]->text(), QStringLiteral("400x200"));
    qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
    EXPECT_EQ(Picture(), original);
}

// A width typed below the frame's smallest (50) is not applied; once the
// typing ends the box shows the width the frame has, and OK cuts what the
// boxes show. A width typed within range moves the frame and OK cuts it.
TEST_F(CropResizeTest, TypedWidthTheFrameCannotTakeLeavesTheBoxShowingTheFrame)
{
    OpenPicture(800, 600);
    qvtest::ClickMenuItem(*form, QStringLiteral("N87"));
    ASSERT_TRUE(Crop()->IsOpen());
    // Keys are typed into the box below, so it has to be on screen first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->CropWidthEdit->isVisible(); }, 3000));
    EXPECT_EQ(form->CropWidthEdit->value(), 720);  // 5 % in from every edge
    EXPECT_EQ(form->CropHeightEdit->value(), 540);

    // Typed "5", then the user clicks OK: the box shows 720 before the cut.
    qvtest::TypeKeys(form->CropWidthEdit, QStringLiteral("5"));
    EXPECT_EQ(form->CropWidthEdit->text(), QStringLiteral("5"));  // still typing
    ExpectRect(FrameRect(), 40, 30, 760, 570);
    // Leaving the box ends the typing, and the refused 5 gives way to the frame's width.
    qvtest::PressKey(form->CropWidthEdit, Qt::Key_Tab);
    EXPECT_EQ(form->CropWidthEdit->text(), QStringLiteral("720"));
    EXPECT_EQ(form->CropHeightEdit->text(), QStringLiteral("540"));

    // No Tab follows this time, so the click on OK itself has to end the typing.
    qvtest::TypeKeys(form->CropHeightEdit, QStringLiteral("7"));
    QString shownAtOk;
    // pressed comes before clicked, so this catches what the boxes show just before the cut. The
    // connection stays for the second OK further down, so the string has to live until the end of
    // the test.
    QObject::connect(Crop()->CropOkBtn, &QPushButton::pressed, form.get(),
                     [&] { shownAtOk = form->CropWidthEdit->text() + 'x' + form->CropHeightEdit->text(); });
    qvtest::ClickWhenShown(Crop()->CropOkBtn);
    EXPECT_FALSE(Crop()->IsOpen());
    EXPECT_EQ(shownAtOk, QStringLiteral("720x540"));
    EXPECT_EQ(Picture().Width(), 720);
    EXPECT_EQ(Picture().Height(), 540);

    // A width the frame can take is applied as it is typed.
    qvtest::ClickMenuItem(*form, QStringLiteral("N87"));
    // The picture is now 720 x 540, so a width of 300 is within range.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->CropWidthEdit->isVisible(); }, 3000));
    qvtest::TypeKeys(form->CropWidthEdit, QStringLiteral("300"));
    qvtest::PressKey(form->CropWidthEdit, Qt::Key_Return);
    EXPECT_EQ(form->CropWidthEdit->text(), QStringLiteral("300"));
    EXPECT_NEAR(FrameRect().Width(), 300, 1e-6);
    qvtest::ClickWhenShown(Crop()->CropOkBtn);
    EXPECT_EQ(Picture().Width(), 300);
}

TEST_F(CropResizeTest, CancelBringsThePictureBackAndTypedSizesClamp)
{
    OpenPicture(4000, 300);
    const TBitmap32 original = Picture();
    const int lines = form->HList->count();
    qvtest::ClickMenuItem(*form, QStringLiteral("N87"));
    form->CropWidthEdit->setValue(5000);  // the edit's range is the picture's width
    EXPECT_NEAR(FrameRect().Width(), 4000, 1e-6);
    qvtest::ClickWhenShown(Crop()->CropCancel);
    EXPECT_FALSE(Crop()->IsOpen());
    EXPECT_FALSE(form->BlockProcess());
    // Cancel has to restore every pixel, add no history line and drop the frame.
    EXPECT_EQ(Picture(), original);
    EXPECT_EQ(form->HList->count(), lines);
    EXPECT_EQ(Crop()->Frame(), nullptr);
}

TEST_F(CropResizeTest, VeryWidePictureGivesAValidFrameAndANonEmptyCut)
{
    OpenPicture(1000, 80);
    qvtest::ClickMenuItem(*form, QStringLiteral("N87"));
    const TLayerRect f = FrameRect();
    // 5 % of a height of 80 is only 4, so the frame runs from 4 to 76 and stays 72 high, above the
    // smallest size of 50.
    EXPECT_LT(f.Top, f.Bottom);
    EXPECT_LT(f.Left, f.Right);
    qvtest::ClickWhenShown(Crop()->CropOkBtn);
    EXPECT_EQ(Picture().Width(), 900);
    EXPECT_EQ(Picture().Height(), 72);
}

// Recorded on 2000 x 1000, replayed on 1000 x 500: the frame scales with the
// picture and the result is the hand-made crop of the scaled frame.
TEST_F(CropResizeTest, RecordedCropAndResizeReplayOnAnotherSizeAsByHand)
{
    OpenPicture(2000, 1000, 10);
    form->StartMacroRecording();
    qvtest::ClickMenuItem(*form, QStringLiteral("N87"));
    Crop()->SetFrameLocation({100, 100, 1100, 600});
    qvtest::ClickWhenShown(Crop()->CropOkBtn);
    // The cut is 1000 x 500, so a width of 400 brings the height to 200. Filter 3 is chosen here
    // and used again in the crop made by hand below.
    SetRasmModalHook([](TRasm& d) {
        d.PxW->setValue(400);  // proportions kept: 400 x 200
        d.Resample->setCurrentIndex(3);
        return int(QDialog::Accepted);
    });
    form->Command(QStringLiteral("N89"))->trigger();
    EXPECT_EQ(Picture().Width(), 400);
    EXPECT_EQ(Picture().Height(), 200);
    EXPECT_EQ(LastLine(), QStringLiteral("Изменение размера"));
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->OperationsCount(), 2);
    EXPECT_EQ(macros->Operation(0)->ID, 19);
    // After the frame's left, top, right and bottom come the picture's height and then its width,
    // in that order. Replay needs these two to scale the frame.
    EXPECT_EQ(macros->Operation(0)->Parametrs,
              QStringLiteral("True/|\\False/|\\False/|\\0/|\\False/|\\/|\\/|\\100/|\\100/|\\1100/|\\600/|\\1000/|\\2000/|\\"));
    // Only the kind of the second step is checked here; its values are proved by the replay.
    EXPECT_EQ(macros->Operation(1)->ID, 18);
    macros->Name = QStringLiteral("Кадр");

    // Half the recorded size, so the frame 100, 100, 1100, 600 becomes 50, 50, 550, 300. The other
    // shade gives different pixels, so the result cannot match by reusing the first picture.
    OpenPicture(1000, 500, 90);
    TBitmap32 byHand;
    // Made before the macro runs, because playing it replaces the picture this cut is taken from.
    ASSERT_TRUE(CropPicture(Picture(), {50, 50, 550, 300}, byHand));
    ResizePicture(byHand, 400, 200, 3);
    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    EXPECT_EQ(Picture(), byHand);
    EXPECT_FALSE(form->BlockProcess());
    EXPECT_FALSE(Crop()->IsOpen());
}

TEST_F(CropResizeTest, CropStepWithoutItsPictureSizeIsSkipped)
{
    OpenPicture(300, 200);
    const TBitmap32 before = Picture();
    TMacros macros;
    macros.Name = QStringLiteral("Сломанный");
    // The last two values are the recorded height and width. With 0 and "x" there the frame cannot
    // be scaled, so the step is passed over, yet the macro as a whole still succeeds.
    macros.AddOperation(19, QStringLiteral("True/|\\False/|\\False/|\\0/|\\False/|\\/|\\/|\\10/|\\10/|\\50/|\\50/|\\0/|\\x/|\\"), true);
    macros.AddOperation(18, QStringLiteral("abc/|\\/|\\"), true);  // everything defaulted: the picture's own size
    QString error;
    EXPECT_TRUE(form->PlayMacros(macros, &error)) << error.toStdString();
    EXPECT_EQ(Picture(), before);
}

TEST_F(CropResizeTest, ResizeDialogCommitsAndStoresItsChoicesOnlyOnOk)
{
    OpenPicture(1000, 500);
    {
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        // Starts from a bad unit and two missing values, so the dialog has to fall back on its
        // defaults.
        reg.WriteInteger(QStringLiteral("RasmEdKind"), -3);
        reg.DeleteValue(QStringLiteral("RasmResample"));
        reg.DeleteValue(QStringLiteral("SaveProp"));
    }
    const int lines = form->HList->count();
    int shownUnit = -1, shownFilter = -1;
    SetRasmModalHook([&](TRasm& d) {
        shownUnit = d.EdKind->currentIndex();
        shownFilter = d.Resample->currentIndex();
        // Changed and then cancelled: neither choice may reach the registry, which is read again
        // below.
        d.EdKind->setCurrentIndex(1);
        d.Resample->setCurrentIndex(0);
        return int(QDialog::Rejected);
    });
    form->Command(QStringLiteral("N89"))->trigger();
    EXPECT_EQ(shownUnit, 0);    // a negative stored index reads as 0
    EXPECT_EQ(shownFilter, 2);  // missing: the cubic filter
    EXPECT_EQ(form->HList->count(), lines);
    EXPECT_EQ(Picture().Width(), 1000);
    {
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("RasmEdKind")), -3);
        EXPECT_FALSE(reg.ValueExists(QStringLiteral("RasmResample")));
    }

    // A layer keeps its place on the picture.
    TMainFormLayers* layers = TMainFormLayers::Of(form.get());
    TPositionedLayer* layer = layers->CreatePositionedLayer(form->ImgView);
    // The resize below multiplies both sides by 1.2, so this rectangle has to end as 120, 120,
    // 360, 240.
    layer->SetLocation({100, 100, 300, 200});
    SetRasmModalHook([](TRasm& d) {
        // The two unit boxes move together, so choosing in the second must change the first.
        d.EdKind2->setCurrentIndex(1);
        EXPECT_EQ(d.EdKind->currentIndex(), 1);
        d.SizePresets->setCurrentIndex(8);  // 800 x 600, proportions kept: the height decides
        return int(QDialog::Accepted);
    });
    form->Command(QStringLiteral("N89"))->trigger();
    // The picture is twice as wide as high, so a height of 600 gives a width of 1200 and the
    // preset's 800 is not used.
    EXPECT_EQ(Picture().Width(), 1200);
    EXPECT_EQ(Picture().Height(), 600);
    EXPECT_EQ(layer->Location(), (TLayerRect{120, 120, 360, 240}));
    EXPECT_EQ(LastLine(), QStringLiteral("Изменение размера"));
    EXPECT_EQ(form->StatusPanels[1]->text(), QStringLiteral("1200x600"));
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    // OK stores the unit chosen in the dialog, along with the filter and the proportions setting,
    // which were missing before.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("RasmEdKind")), 1);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("RasmResample")), 2);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("SaveProp")));

    // OK with the size unchanged still makes its step.
    const int before = form->HList->count();
    SetRasmModalHook([](TRasm&) { return int(QDialog::Accepted); });
    form->Command(QStringLiteral("N89"))->trigger();
    EXPECT_EQ(form->HList->count(), before + 1);
}

// A picture wider than the size dialog's fields can hold: the dialog says
// so, "Применить" pressed without a change leaves the picture (and the
// history) as it was, and a size the user types is applied.
TEST_F(CropResizeTest, ResizeDialogOnAPictureLargerThanItsFields)
{
    // One pixel more than a field can hold is the smallest width that brings up the note.
    const int wide = TRasmModel::kMaxPixels + 1;
    const struct {
        const char* name;
        int typedWidth;  // 0: nothing typed
        QSize result;
    } cases[] = {
        {"untouched", 0, QSize(wide, 10)},
        {"a width typed", 7500, QSize(7500, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenPicture(wide, 10);
        const int lines = form->HList->count();
        QString note;
        SetRasmModalHook([&](TRasm& d) {
            // The hook takes the place of the modal run, and a child widget reports itself visible
            // only once its window is shown. Without this call the note would read as empty.
            d.show();
            note = d.TooLargeNote->isVisible() ? d.TooLargeNote->text() : QString();
            // The fields show the largest size they hold, in the picture's proportion.
            EXPECT_EQ(d.PxW->value(), TRasmModel::kMaxPixels);
            EXPECT_EQ(d.PxH->value(), 10);
            if (c.typedWidth)
                d.PxW->setValue(c.typedWidth);
            // Presses the real button, so the result comes from the dialog's own handling and is
            // not fixed by the hook.
            d.Button1->click();
            return d.result();
        });
        form->Command(QStringLiteral("N89"))->trigger();
        EXPECT_TRUE(note.contains(QStringLiteral("%1 x 10").arg(wide))) << qPrintable(note);
        EXPECT_TRUE(note.contains(QString::number(TRasmModel::kMaxPixels))) << qPrintable(note);
        EXPECT_EQ(QSize(Picture().Width(), Picture().Height()), c.result);
        // The fields hold one pixel less than the real width, so applying them untouched would
        // shrink the picture. That is why this case adds no history line, while OK with an
        // unchanged size on a smaller picture does.
        EXPECT_EQ(form->HList->count(), lines + (c.typedWidth ? 1 : 0));
        // The next case starts with the flag down, whatever this one did to the picture.
        ImageModified = false;
    }
}
