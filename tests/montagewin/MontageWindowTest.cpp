// The montage window, offscreen: the command's holder, zoom and commit
// rules, the layer list and every source, mouse drags, the controls'
// effect on the canvas, apply and save.
#include <gtest/gtest.h>

#include <QAccessible>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>

#include "compositions/backgrounds/TAlbum.h"
#include "compositions/backgrounds/TFormSelectImage.h"
#include "compositions/montage/MontageHistory.h"
#include "compositions/montage/mask/TFormMontageMask.h"
#include "compositions/montage/window/TFormMontage.h"
#include "compositions/montage/window/TMontageView.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/widgets/TZoomBar.h"
#include "shell/controls/ZoomSteps.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

// Passed to the window in place of the real screen size, so the work-copy sizes that MontageWindow
// expects do not depend on the display.
const QSize kScreen(1920, 1080);

// A pattern that changes along both axes, so shifted or rescaled pixels show up in a comparison.
// Red stays between 40 and 139, which means the layer colours with red 220 used below cannot occur
// in the photo itself.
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

TBitmap32 Solid(int w, int h, TColor32 c)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

// Searches from the newest message back and returns the matching one split into its lines, so a
// test can look for a whole "Value1=..." entry. With no match the list is empty and such a check
// fails. The name is matched as a beginning, so a longer event name starting with it is found too.
QStringList LastEvent(const QString& name)
{
    const QStringList& messages = TrackingAPI().Messages();
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->contains(QStringLiteral("EventName=") + name))
            return it->split(QStringLiteral("\r\n"));
    return {};
}

// "Добавить слой" and the item of the menu it opens, pressed with the mouse.
void AddLayerFrom(TFormMontage& d, QAction* item)
{
    // The click has its effect while the helper runs, so the caller must have set the scripted
    // answer or the modal hook for the item's dialog beforehand.
    ASSERT_TRUE(qvtest::WaitShown(&d));
    qvtest::Click(d.ButtonAddLayer1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.OpenPopupMenu->isVisible(); }, 3000));
    // A menu item is not a widget of its own, so the click goes to the menu at the centre of the
    // item's rectangle. The menu must be visible by then, which the wait above makes sure of.
    QTest::mouseClick(d.OpenPopupMenu, Qt::LeftButton, {}, d.OpenPopupMenu->actionGeometry(item).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.OpenPopupMenu->isVisible(); }, 3000));
}

// A window on its own over a 1200 x 800 photo (work copy 1344 x 896 on this screen).
class MontageWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = std::make_unique<TFormMontage>(nullptr, kScreen);
        // Must come before AddLayer, which takes the "MainImg" layer from this picture.
        w->Model().MainPicture = Photo(1200, 800);
        ASSERT_TRUE(w->AddLayer("MainImg", TAddFileLocation::aflMain));
        w->resize(1000, 700);
        w->show();
        // Fitting comes after resize and show, when the view has its real size. The later mouse
        // positions are worked out from this zoom.
        w->ZoomBar->FitenButton();
        w->SetCurrentLayer(0);
        w->RefreshControls();
    }
    void TearDown() override
    {
        // The modal hook is global and refers to a test's local variables, so it is cleared before
        // the window is destroyed and before the next test starts.
        SetModalShowHook({});
        w.reset();
    }
    QString Write(const QString& name, const TBitmap32& b)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(SaveBitmap32ToFile(b, path));
        return path;
    }
    // Adds a solid 300 x 200 picture from a file (shown at half the background's width, centred).
    void AddRed()
    {
        // The scripted answer has to exist before the menu item is chosen, because the file dialog
        // would otherwise wait for a user.
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(Write("red.png", Solid(300, 200, Color32(220, 10, 10))));
        AddLayerFrom(*w, w->DialogMI);
        ASSERT_EQ(w->Model().Canvas.LayersCount(), 2);
    }
    // Turns a point on the canvas into a position in the view, so mouse tests hold at whatever
    // zoom the window was fitted to.
    QPoint ViewPoint(double x, double y) const { return w->IEN->BitmapToView(QPointF(x, y)).toPoint(); }
    // Reads the picture the view has composed, in canvas coordinates. Zoom and screen drawing play
    // no part in colour checks.
    TColor32 Shown(int x, int y) const { return w->IEN->Composed().Pixel(x, y); }
    int Steps() { return w->Model().History().GetItemsCount(); }

    // Declared before the window, so that it is destroyed after it: the files the layers were
    // loaded from outlive the window.
    QTemporaryDir dir;
    std::unique_ptr<TFormMontage> w;
};

TEST_F(MontageWindow, OpensWithTheMainPhotoSelectedAndUndeletable)
{
    ASSERT_EQ(w->LBlLayersList->count(), 1);
    EXPECT_EQ(w->LBlLayersList->currentRow(), 0);
    EXPECT_EQ(w->Model().ImgMass[0]->Name, QStringLiteral("Исходное фото"));
    EXPECT_FALSE(w->BtnDel->isEnabled());
    EXPECT_FALSE(w->DeleteItem1->isEnabled());
    EXPECT_FALSE(w->BtnUp->isEnabled());
    EXPECT_FALSE(w->BtnDown->isEnabled());
    EXPECT_TRUE(w->BtnCopy->isEnabled());
    // isHidden tells whether the panel itself was hidden, whereas isVisible would also depend on
    // the state of its parents.
    EXPECT_TRUE(w->PanelRender->isHidden());
    EXPECT_TRUE(w->PanelRotate->isHidden());
    qvtest::Click(w->BtnDel);  // disabled: nothing happens
    EXPECT_EQ(w->Model().Canvas.LayersCount(), 1);
    const QStringList filters = TFormMontage::OpenFilter().split(";;");
    // Qt separates the entries of a file filter with ";;", so the split gives the number of
    // choices the dialog offers. Further down the "*." patterns of the first entry are counted.
    ASSERT_EQ(filters.size(), 10);
    EXPECT_TRUE(filters[0].startsWith(QStringLiteral("Все графические файлы (tif,tiff,fax,g3n,g3f,xif,gif,jpg,")));
    EXPECT_EQ(filters[0].count("*."), 45);
    EXPECT_EQ(TFormMontage::SaveFilter().split(";;").size(), 7);
    EXPECT_EQ(w->ComboRender->count(), 9);
    EXPECT_EQ(w->ComboRender->itemText(7), QStringLiteral("Реалистичное наложение"));
    EXPECT_TRUE(w->TrackBarTransparency->isEnabled());
}

TEST_F(MontageWindow, EverySourceAddsALayerToTheListTopmostFirst)
{
    AddRed();
    EXPECT_EQ(w->LBlLayersList->count(), 2);
    EXPECT_EQ(w->LBlLayersList->currentRow(), 0);  // the new layer, at the top of the list
    // The list runs against the order of the layers, so row 0 is the topmost layer: with two
    // layers row 0 is layer 1, with six layers row 5 is layer 0.
    EXPECT_EQ(w->LayerOfItem(0), 1);
    EXPECT_FALSE(w->PanelRender->isHidden());

    // Background catalogue: its choice is taken from BackName, nothing painted.
    const QString bg = Write("bg.png", Solid(200, 100, Color32(0, 200, 0)));
    // The hook plays the user: it checks that the right dialog came up, fills in the choice and
    // accepts it. An ASSERT that fails in here leaves the hook alone, not the test.
    SetModalShowHook([&](QDialog& d) {
        auto* album = qobject_cast<TAlbum*>(&d);
        ASSERT_TRUE(album);
        // With this flag off the catalogue hands back a file name instead of painting the chosen
        // background on the main window's photo.
        EXPECT_FALSE(album->CanPainToMainForm);
        album->BackName->setText(bg);
        album->accept();
    });
    AddLayerFrom(*w, w->BackGrMI);
    ASSERT_EQ(w->Model().Canvas.LayersCount(), 3);
    EXPECT_EQ(w->Model().RecordOfLayer(2)->Name, QStringLiteral("Фон bg.png"));

    // Clip art and textures from the chooser.
    for (int tag : {2, 3}) {
        // The same chooser window serves both menu items. The title shows which set it was opened
        // for, and the layer's name later carries that kind in front of the file name.
        QString chosen;
        SetModalShowHook([&](QDialog& d) {
            auto* chooser = qobject_cast<TFormSelectImage*>(&d);
            ASSERT_TRUE(chooser);
            EXPECT_EQ(chooser->windowTitle(), tag == 2 ? QStringLiteral("Украшение") : QStringLiteral("Текстура"));
            chooser->FileName = Write(tag == 2 ? "clip.png" : "texture.png", Solid(64, 64, Color32(9, 9, 9)));
            chosen = chooser->FileName;
            chooser->accept();
        });
        AddLayerFrom(*w, tag == 2 ? w->ClipartMI : w->TekstureMI);
    }
    ASSERT_EQ(w->Model().Canvas.LayersCount(), 5);
    EXPECT_EQ(w->Model().RecordOfLayer(3)->Name, QStringLiteral("Украшение clip.png"));
    EXPECT_EQ(w->Model().RecordOfLayer(4)->Name, QStringLiteral("Текстура texture.png"));

    // The last hook refers to variables of the loop above, which no longer exist. It is removed
    // before the window is used again.
    SetModalShowHook({});
    AddLayerFrom(*w, w->MainFormMI);
    ASSERT_EQ(w->Model().Canvas.LayersCount(), 6);
    EXPECT_EQ(w->LBlLayersList->count(), 6);
    EXPECT_EQ(w->Model().RecordOfLayer(5)->Name, QStringLiteral("Исходное фото"));
    EXPECT_EQ(w->Model().RecordOfLayer(w->LayerOfItem(5))->Name, QStringLiteral("Исходное фото"));
    // A screen reader hears each row of the list by the name the row shows.
    QStringList shown, heard;
    for (int row = 0; row < w->LBlLayersList->count(); ++row)
        shown << w->Model().RecordOfLayer(w->LayerOfItem(row))->Name;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w->LBlLayersList);
    ASSERT_TRUE(list);
    // The list may have accessible children that are not rows, such as scroll bars, so the
    // children are filtered by role before the names are compared in order.
    for (int i = 0; i < list->childCount(); ++i)
        if (QAccessibleInterface* item = list->child(i); item && item->role() == QAccessible::ListItem)
            heard << item->text(QAccessible::Name);
    EXPECT_EQ(heard, shown);

    // A file that is no picture: the message, no layer, no undo point.
    const int steps = Steps();
    const QString text = dir.filePath("notes.txt");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    qvtest::ScriptedDialogs dialogs;
    dialogs.File(text).Message(IDOK);
    AddLayerFrom(*w, w->DialogMI);
    // Two dialogs are expected, the file dialog and then the message. The count is asserted first
    // because the next lines read entry 1.
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("Выбранный файл не является изображением."));
    EXPECT_EQ(dialogs.Seen()[1].caption, QStringLiteral("Внимание!"));
    EXPECT_EQ(w->Model().Canvas.LayersCount(), 6);
    EXPECT_EQ(Steps(), steps);
}

TEST_F(MontageWindow, ADragIsOneUndoStepAndAClickNone)
{
    AddRed();
    const TMontageLayer& l = w->Model().Canvas.Layers[1];
    // A work copy of 1344 x 896: the layer 672 wide, centred.
    ASSERT_EQ(l.Width, 672);
    ASSERT_EQ(l.PosX, 336);
    const QPoint inside = ViewPoint(l.PosX + 300, l.PosY + 200);
    int steps = Steps();
    QTest::mouseClick(w->IEN->viewport(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(w->CurrentLayer(), 1);

    QWidget* vp = w->IEN->viewport();
    // Two moves are sent between press and release. If the window recorded a step for each move
    // instead of one at the end of the drag, the count would rise by two.
    QTest::mousePress(vp, Qt::LeftButton, {}, inside);
    QTest::mouseMove(vp, inside + QPoint(20, 10));
    QTest::mouseMove(vp, inside + QPoint(40, 20));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, inside + QPoint(40, 20));
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_GT(l.PosX, 336);
    EXPECT_TRUE(w->SBUndo->isEnabled());
    qvtest::Click(w->SBUndo);
    EXPECT_EQ(w->Model().Canvas.Layers[1].PosX, 336);
    EXPECT_TRUE(w->SBRedo->isEnabled());

    // The background is locked: pressing and pulling on it moves nothing.
    steps = Steps();
    // The point (50, 50) lies outside the red layer, which begins at (336, 224), so the press
    // lands on the background. Locked means that it does not move; it can still be selected, as
    // the last check shows.
    const QPoint corner = ViewPoint(50, 50);
    QTest::mousePress(vp, Qt::LeftButton, {}, corner);
    QTest::mouseMove(vp, corner + QPoint(30, 30));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, corner + QPoint(30, 30));
    EXPECT_EQ(w->Model().Canvas.Layers[0].PosX, 0);
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(w->CurrentLayer(), 0);
}

TEST_F(MontageWindow, GripKeepsTheProportionsAndNeverGoesBelowThirtyTwo)
{
    AddRed();
    QWidget* vp = w->IEN->viewport();
    w->SetCurrentLayer(1);
    const TMontageLayer& l = w->Model().Canvas.Layers[1];
    // The grip's position is worked out again before the second drag, because the first one has
    // moved the corner.
    const QPoint corner = ViewPoint(l.PosX + l.Width, l.PosY + l.Height);  // bottom right grip
    const int steps = Steps();
    QTest::mousePress(vp, Qt::LeftButton, {}, corner);
    // The pull is purely sideways, yet the height has to follow: 300 x 200 gives the ratio 1.5.
    // The left edge stays at 336 because the corner opposite the grip is the fixed one.
    QTest::mouseMove(vp, corner - QPoint(100, 0));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, corner - QPoint(100, 0));
    EXPECT_LT(l.Width, 672);
    EXPECT_NEAR(l.Width / l.Height, 1.5, 0.01);
    EXPECT_EQ(l.PosX, 336);
    EXPECT_EQ(Steps(), steps + 1);
    const QPoint c2 = ViewPoint(l.PosX + l.Width, l.PosY + l.Height);
    QTest::mousePress(vp, Qt::LeftButton, {}, c2);
    // This pull goes far past the opposite corner and would turn the size negative without a lower
    // limit. At 3:2 the height is the side that reaches 32 first, with a width of 48.
    QTest::mouseMove(vp, c2 - QPoint(2000, 0));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, c2 - QPoint(2000, 0));
    EXPECT_GE(l.Width, 32);
    EXPECT_GE(l.Height, 32);
}

TEST_F(MontageWindow, TransparencyBlendAngleOrderAndDuplicateShowOnTheCanvas)
{
    AddRed();
    const TMontageLayer& l = w->Model().Canvas.Layers[1];
    // The centre of the layer, (672, 448) on the canvas. The background starts at (0, 0), so the
    // same coordinates read the photo underneath.
    const QPoint mid(int(l.PosX + l.Width / 2), int(l.PosY + l.Height / 2));
    EXPECT_EQ(Shown(mid.x(), mid.y()), Color32(220, 10, 10));
    const TColor32 photo = w->Model().Canvas.Layers[0].Bitmap.Pixel(mid.x(), mid.y());

    // 40 % through the edit: one step after the delay, opacity 153 / record 60.
    int steps = Steps();
    // The box and the slider mirror each other at once, but the layer changes when the timer runs
    // out. Several quick changes can so end up as one undo step.
    w->SpinEditTransparency->setValue(40);
    EXPECT_EQ(w->TrackBarTransparency->value(), 40);
    EXPECT_TRUE(w->TimerTransparency->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->TimerTransparency->isActive(); }, 2000));
    EXPECT_EQ(l.Transparency, 153);
    EXPECT_EQ(w->Model().RecordOfLayer(1)->Transparency, 60);
    EXPECT_EQ(Steps(), steps + 1);
    const TColor32 faded = Shown(mid.x(), mid.y());
    // The usual mix at opacity 153, with 255 - 153 = 102 left for the photo: 220 * 0.6 + photo *
    // 0.4. The tolerance of 2 allows for rounding.
    EXPECT_NEAR(RedComponent(faded), (220 * 153 + RedComponent(photo) * 102) / 255, 2);
    w->SpinEditTransparency->setValue(500);  // typed values are clamped
    EXPECT_EQ(w->SpinEditTransparency->value(), 100);
    // Stopped before it fires, so the clamped value does not reach the layer. The box goes back to
    // 40, in line with the layer's opacity of 153, and the timer this starts is stopped too.
    w->TimerTransparency->stop();
    w->SpinEditTransparency->setValue(40);
    w->TimerTransparency->stop();

    // A blend mode: "Яркое наложение" is overlay.
    steps = Steps();
    // A blend mode is applied straight away, with no timer. The list index 5 is translated to
    // operation 14, which both the layer and its record hold.
    w->ComboRender->setCurrentIndex(5);
    EXPECT_EQ(l.Operation, 14);
    EXPECT_EQ(w->Model().RecordOfLayer(1)->RenderOperation, 14);
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_NE(Shown(mid.x(), mid.y()), faded);
    w->ComboRender->setCurrentIndex(0);

    // 30 degrees: the layer's picture is turned, one step.
    steps = Steps();
    w->TrackBarAngle->setValue(30);
    EXPECT_EQ(w->SpinEditAngle->value(), 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->TimerRotate->isActive(); }, 2000));
    EXPECT_EQ(w->Model().RecordOfLayer(1)->Angle, 30);
    // The upright box of a 300 x 200 picture turned by 30 degrees is about 360 wide, so a width
    // above 300 shows that the picture itself was turned.
    EXPECT_GT(l.Bitmap.Width(), 300);
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(w->RotateType, TRotateType::rtHand);
    // The turned corners leave the photo showing at the shown rectangle's corner.
    EXPECT_EQ(Shown(int(l.PosX) + 2, int(l.PosY) + 2), w->Model().Canvas.Layers[0].Bitmap.Pixel(int(l.PosX) + 2, int(l.PosY) + 2));

    // Duplicate (Ctrl+C) puts a copy on top, moved towards the middle; reorder
    // sends it under the red one.
    w->DublicateItem->trigger();
    ASSERT_EQ(w->Model().Canvas.LayersCount(), 3);
    EXPECT_EQ(w->CurrentLayer(), 2);
    EXPECT_EQ(w->LBlLayersList->currentRow(), 0);
    EXPECT_TRUE(w->BtnDown->isEnabled());
    // The copy is on top, so it can go down but not up. One step down makes it layer 1, shown in
    // row 1 of three, and the button then goes off because the background has to stay lowest.
    EXPECT_FALSE(w->BtnUp->isEnabled());
    w->BtnDown->click();
    EXPECT_EQ(w->CurrentLayer(), 1);
    EXPECT_EQ(w->LBlLayersList->currentRow(), 1);
    EXPECT_FALSE(w->BtnDown->isEnabled());  // directly over the background
    w->DeleteItem1->trigger();
    EXPECT_EQ(w->Model().Canvas.LayersCount(), 2);
}

TEST_F(MontageWindow, TheHandleTurnsTheLayerInOneStep)
{
    AddRed();
    w->SetCurrentLayer(1);
    const TMontageLayer& l = w->Model().Canvas.Layers[1];
    QWidget* vp = w->IEN->viewport();
    const QPointF top = w->IEN->BitmapToView(QPointF(l.PosX + l.Width / 2, l.PosY));
    // The handle sits 22 pixels above the middle of the layer's top edge. These are screen pixels,
    // so they are taken off after the conversion and do not scale with the zoom.
    const QPoint handle = (top - QPointF(0, 22)).toPoint();
    const QPoint centre = w->IEN->BitmapToView(QPointF(l.PosX + l.Width / 2, l.PosY + l.Height / 2)).toPoint();
    const int steps = Steps();
    QTest::mousePress(vp, Qt::LeftButton, {}, handle);
    // A quarter turn clockwise on screen: the handle pulled to the right of the centre.
    const QPoint right(centre.x() + (centre.y() - handle.y()), centre.y());
    QTest::mouseMove(vp, right);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, right);
    EXPECT_EQ(w->Model().RecordOfLayer(1)->Angle, -90);
    EXPECT_EQ(l.Rotate, 0);  // the view's own turn went into the picture
    // A quarter turn swaps the sides, so the height is now the 300 pixels that were the width.
    EXPECT_EQ(l.Bitmap.Height(), 300);
    EXPECT_EQ(w->SpinEditAngle->value(), -90);
    EXPECT_EQ(Steps(), steps + 1);
}

TEST_F(MontageWindow, VideoLessonWithoutASiteAddressSaysSo)
{
    qvtest::ScriptedDialogs dialogs;
    // The message is modal and has to be answered by the script, or the click below would not
    // return.
    dialogs.Message(IDOK);
    qvtest::Click(w->VideoLessonBnt);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("не задан")));
}

TEST_F(MontageWindow, ZoomBarMirrorsTheWheelAndFollowsTheSteps)
{
    TZoomBar* z = w->ZoomBar;
    EXPECT_TRUE(z->FitButtonDown());
    // The bar speaks of the photo's scale on the screen; the canvas is a copy
    // of the photo at another size (MontageZoomLabelTest compares the label
    // with the screen).
    const double share = w->PhotoShare();
    auto photoZoom = [&] { return w->IEN->Zoom() * share; };
    qvtest::Click(z->Scale100Button);
    EXPECT_NEAR(photoZoom(), 100, 1e-9);
    EXPECT_FALSE(z->FitButtonDown());
    // The wheel's proposal is mirrored in the view's own zoom.
    const double view = w->IEN->Zoom();
    // The proposed zoom is reflected about the current one, twice the current minus the proposal,
    // so 20 more becomes 20 less. The result is limited to 1 and 1200: (1, 50) gives 2 - 50 = -48
    // and so 1, (1100, 900) gives 2200 - 900 = 1300 and so 1200.
    z->ViewZoomProposed(view + 20);
    EXPECT_NEAR(w->IEN->Zoom(), view - 20, 1e-9);
    EXPECT_EQ(z->ScaleTrackBar->value(), std::max(1, ZoomStepIndexOf(photoZoom())));
    EXPECT_FALSE(z->Scale100Button->isChecked());
    EXPECT_EQ(TZoomBar::MirrorWheelZoom(1, 50), 1);
    EXPECT_EQ(TZoomBar::MirrorWheelZoom(1100, 900), 1200);
    // The wheel has left the zoom at an arbitrary value. The up button goes to the next step above
    // it, and the two down clicks then walk the steps from there without returning to this value.
    const double turned = photoZoom();
    qvtest::Click(z->ScaleUpButton);
    EXPECT_NEAR(photoZoom(), ZoomStepAbove(turned), 1e-9);
    qvtest::Click(z->ScaleDownButton);
    qvtest::Click(z->ScaleDownButton);
    EXPECT_NEAR(photoZoom(), ZoomStepBelow(ZoomStepBelow(ZoomStepAbove(turned))), 1e-9);
    EXPECT_NEAR(CurrentZoom, photoZoom(), 1e-9);
    z->FitenButton();
    EXPECT_NEAR(w->IEN->Zoom(), w->IEN->FitZoom(), 1e-9);
}

TEST_F(MontageWindow, SaveKeepsTheMontageAndItsUndoState)
{
    AddRed();
    w->SpinEditTransparency->setValue(40);
    // The delayed change has to be in the history before the steps are counted, or it would look
    // like a step made by saving.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->TimerTransparency->isActive(); }, 2000));
    const int steps = Steps();
    const int index = w->Model().History().GetHistoryIndex();
    const QString target = dir.filePath("montage.png");
    qvtest::ScriptedDialogs dialogs;
    dialogs.File(target, 1);
    qvtest::Click(w->ButtonSave);
    EXPECT_TRUE(w->SavedWas);
    TBitmap32 saved;
    QString error;
    ASSERT_TRUE(LoadImageFile32(target, saved, nullptr, &error, {}));
    // 1200 is the photo's own width. The canvas in the window is 1344 wide, so the file was
    // rendered from the sources and not copied from the view.
    EXPECT_EQ(saved.Width(), 1200);
    EXPECT_EQ(w->Model().Canvas.LayersCount(), 2);
    EXPECT_EQ(w->LBlLayersList->count(), 2);
    EXPECT_EQ(w->CurrentLayer(), 1);
    EXPECT_EQ(w->Model().Canvas.Layers[1].Transparency, 153);
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(w->Model().History().GetHistoryIndex(), index);
    // A cancelled dialog writes nothing but still counts as a save asked for.
    w->SavedWas = false;
    // Listed while the saved file is still there. After its removal a count of one less means that
    // the cancelled dialog left no file behind.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_TRUE(QFile::remove(target));
    dialogs.Cancel();
    qvtest::Click(w->ButtonSave);
    EXPECT_TRUE(w->SavedWas);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), files.size() - 1);
}

// Runs the command from the main window, so blocking, history, zoom and tracking are covered as
// well as the montage window. Tests open a photo with OpenPhoto, start the command inside
// WithNextWindow, act on the window in the second callback and check the main form once it has
// closed. The dialog's hook is global and is reset before the base fixture takes the form down.
class MontageCommand : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        // The tests read the command's event back through LastEvent, so tracking is set up once
        // the main form exists.
        TrackingAPI().InitSDK("QRVLINK", "17.0", QString(), QString(), QString(), "0");
    }
    void TearDown() override
    {
        MontageDialogShowHook() = {};
        MainFormFixture::TearDown();
    }
    // The photo goes through a PNG file and the form's own opening, as a user's would. PNG is
    // lossless, so the form should hold the pattern that Photo made.
    void OpenPhoto(int w, int h)
    {
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(SaveImageFile(path, Bitmap32ToNewIEBitmap(Photo(w, h)), TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }
    QTemporaryDir dir;
};

TEST_F(MontageCommand, CancelAfterASaveLeavesThePhotoAndReportsTheSave)
{
    OpenPhoto(640, 480);
    const TBitmap32 before = form->ImgView->Bitmap();
    const int steps = form->HList->count();
    // CurrentZoom is shared between the main window and the montage window, so its value is noted
    // here to check that closing puts it back.
    const double zoomBefore = CurrentZoom;
    QAction* menu = form->Command(QStringLiteral("PhotomontageMI"));
    QAction* tool = form->Command(QStringLiteral("PhotomontageBtn"));
    ASSERT_TRUE(menu && menu->isEnabled());
    ASSERT_TRUE(tool && tool->isEnabled());
    bool held = false;
    // The tool bar's button; the window is cancelled once inspected.
    qvtest::WithNextWindow([&] { tool->trigger(); },
                           [&](QWidget& shown) {
                               // The cast is unchecked and relies on the next window to open being
                               // the montage window.
                               auto& d = static_cast<TFormMontage&>(shown);
                               // The block lasts while the window is open, so it has to be read in
                               // here. The flag carries the answer out to the check that follows
                               // the command.
                               held = form->GetBlockProcess() && form->BlockText == QStringLiteral("Фотомонтаж");
                               EXPECT_EQ(d.Model().Canvas.LayersCount(), 1);
                               EXPECT_EQ(d.LBlLayersList->currentRow(), 0);
                               EXPECT_EQ(d.Model().ImgMass[0]->Name, QStringLiteral("Исходное фото"));
                               qvtest::ScriptedDialogs dialogs;
                               dialogs.File(dir.filePath("copy.jpg"), 0);
                               qvtest::Click(d.ButtonSave);
                               EXPECT_EQ(dialogs.Seen().size(), 1u);
                               // Both clicks move the zoom away from its value, without which the
                               // later comparison with zoomBefore would prove nothing.
                               qvtest::Click(d.ZoomBar->Scale100Button);
                               qvtest::Click(d.ZoomBar->ScaleUpButton);
                           });
    EXPECT_TRUE(held);
    EXPECT_FALSE(form->GetBlockProcess());
    EXPECT_EQ(CurrentZoom, zoomBefore);
    EXPECT_TRUE(form->ImgView->Bitmap() == before);
    EXPECT_EQ(form->HList->count(), steps);
    EXPECT_TRUE(QFileInfo(dir.filePath("copy.jpg")).isFile());
    // The event tells where the command came from, how the window was closed and whether a save
    // was asked for. The test with Apply further down expects the main menu, OK and not saved in
    // the same three places.
    const QStringList event = LastEvent(QStringLiteral("Фотомонтаж"));
    EXPECT_TRUE(event.contains(QStringLiteral("Value1=Тулбар")));
    EXPECT_TRUE(event.contains(QStringLiteral("Value2=Cancel")));
    EXPECT_TRUE(event.contains(QStringLiteral("Value3=Сохранён")));
}

// The photo the window opens with is no undo step: Undo starts disabled, an
// added layer is undone back to the photo alone, and Apply still commits it.
TEST_F(MontageCommand, TheOpeningPhotoIsNoUndoStep)
{
    OpenPhoto(320, 240);
    const TBitmap32 before = form->ImgView->Bitmap();
    const int steps = form->HList->count();
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("PhotomontageMI")); },
                           [&](QWidget& shown) {
                               auto& d = static_cast<TFormMontage&>(shown);
                               ASSERT_EQ(d.Model().Canvas.LayersCount(), 1);
                               EXPECT_FALSE(d.SBUndo->isEnabled());
                               // "Добавить слой" > "Из главного окна редактора".
                               qvtest::Click(d.ButtonAddLayer1);
                               ASSERT_TRUE(QTest::qWaitFor([&] { return d.OpenPopupMenu->isVisible(); }, 3000));
                               QTest::mouseClick(d.OpenPopupMenu, Qt::LeftButton, {},
                                                 d.OpenPopupMenu->actionGeometry(d.MainFormMI).center());
                               // Adding runs after the menu click, so the test waits for the
                               // second layer before it looks at the undo button.
                               ASSERT_TRUE(QTest::qWaitFor([&] { return d.Model().Canvas.LayersCount() == 2; }, 3000));
                               ASSERT_TRUE(d.SBUndo->isEnabled());
                               qvtest::Click(d.SBUndo);
                               EXPECT_EQ(d.Model().Canvas.LayersCount(), 1);
                               EXPECT_EQ(d.LBlLayersList->count(), 1);
                               EXPECT_FALSE(d.SBUndo->isEnabled());
                               qvtest::Click(d.ButtonApply);
                           });
    // With the photo alone on the canvas Apply still makes one step in the main history, although
    // the resulting picture equals the old one pixel for pixel.
    EXPECT_EQ(form->HList->count(), steps + 1);
    EXPECT_EQ(form->HList->item(form->HList->count() - 1)->text(), QStringLiteral("Фотомонтаж"));
    EXPECT_TRUE(form->ImgView->Bitmap() == before);
}

TEST_F(MontageCommand, ApplyOnALargePhotoGivesItsFullSizeAndOneStep)
{
    OpenPhoto(4000, 3000);
    const int steps = form->HList->count();
    // Filled in by the callback. If it stops early at an ASSERT they stay 0, and the check that
    // width is above 0 ends the test before meaningless pixels are read.
    int left = 0, top = 0, width = 0, height = 0;
    auto place = [&](TFormMontage& d) {
        qvtest::ScriptedDialogs dialogs;
        const QString red = dir.filePath("red.png");
        EXPECT_TRUE(SaveBitmap32ToFile(Solid(300, 200, Color32(220, 10, 10)), red));
        dialogs.File(red);
        AddLayerFrom(d, d.DialogMI);
        ASSERT_EQ(d.Model().Canvas.LayersCount(), 2);
        // Placed by hand at (100, 50), 300 x 200 on the work copy.
        TMontageLayer& l = d.Model().Canvas.Layers.at(1);
        // Read from the canvas because this window works with the real screen size, not with
        // kScreen. With a work copy 1344 wide the factor would be 2.976 and the rectangle 298,
        // 149, 893 x 595.
        const double workW = d.Model().Canvas.Layers[0].Bitmap.Width();
        l.PosX = 100;
        l.PosY = 50;
        l.Width = 300;
        l.Height = 200;
        d.Model().LayerResized(1);
        const double a = 4000.0 / workW;
        left = int(std::nearbyint(100 * a));
        top = int(std::nearbyint(50 * a));
        width = int(std::nearbyint(300 * a));
        height = int(std::nearbyint(200 * a));
        qvtest::Click(d.ButtonApply);
        // Apply has to close the window as accepted; the main form's picture is checked after
        // that.
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
    };
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("PhotomontageMI")); },
                           [&](QWidget& shown) { place(static_cast<TFormMontage&>(shown)); });
    const TBitmap32& out = form->ImgView->Bitmap();
    EXPECT_EQ(out.Width(), 4000);
    EXPECT_EQ(out.Height(), 3000);
    EXPECT_TRUE(IsOpaque(out));
    ASSERT_GT(width, 0);
    // Half-way down the layer, away from its top and bottom edges. The samples stay a pixel or so
    // off the left and right edges, so rounding there does not matter, and the photo's red stays
    // below 140, so it cannot pass for the layer.
    const int y = top + height / 2;
    EXPECT_EQ(out.Pixel(left + 1, y), Color32(220, 10, 10));
    EXPECT_EQ(out.Pixel(left + width - 2, y), Color32(220, 10, 10));
    EXPECT_NE(out.Pixel(left - 2, y), Color32(220, 10, 10));
    EXPECT_NE(out.Pixel(left + width + 1, y), Color32(220, 10, 10));
    EXPECT_EQ(form->HList->count(), steps + 1);
    EXPECT_EQ(form->HList->item(form->HList->count() - 1)->text(), QStringLiteral("Фотомонтаж"));
    const QStringList event = LastEvent(QStringLiteral("Фотомонтаж"));
    EXPECT_TRUE(event.contains(QStringLiteral("Value1=Главное меню")));
    EXPECT_TRUE(event.contains(QStringLiteral("Value2=OK")));
    EXPECT_TRUE(event.contains(QStringLiteral("Value3=НеСохранён")));
}

// A pure red photo added as a layer over a white one and turned by 30
// degrees typed into the angle box, applied and saved as PNG: red over
// white keeps red at 255 and green equal to blue in every pixel of the
// saved picture, along the turned edges too (no grey or dark fringe).
TEST_F(MontageCommand, TurnedLayerEdgesBlendWithoutAFringeInTheSavedPicture)
{
    const QString white = dir.filePath(QStringLiteral("white.png"));
    ASSERT_TRUE(SaveBitmap32ToFile(Solid(1200, 800, Color32(255, 255, 255)), white));
    form->OpenNewFile(white);
    ASSERT_TRUE(form->HasPicture());
    const QString red = dir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(SaveBitmap32ToFile(Solid(300, 200, Color32(255, 0, 0)), red));
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("PhotomontageMI")); },
                           [&](QWidget& shown) {
                               auto& d = static_cast<TFormMontage&>(shown);
                               qvtest::ScriptedDialogs dialogs;
                               dialogs.File(red);
                               qvtest::Click(d.ButtonAddLayer1);
                               ASSERT_TRUE(QTest::qWaitFor([&] { return d.OpenPopupMenu->isVisible(); }, 3000));
                               QTest::mouseClick(d.OpenPopupMenu, Qt::LeftButton, {},
                                                 d.OpenPopupMenu->actionGeometry(d.DialogMI).center());
                               ASSERT_TRUE(QTest::qWaitFor([&] { return d.Model().Canvas.LayersCount() == 2; }, 3000));
                               // The angle goes in as key presses, and Tab leaves the box so that
                               // the number is taken. The turn follows with the timer, which has
                               // to run out before Apply.
                               qvtest::TypeKeys(d.SpinEditAngle, QStringLiteral("30"));
                               qvtest::PressKey(d.SpinEditAngle, Qt::Key_Tab);
                               ASSERT_TRUE(QTest::qWaitFor([&] { return !d.TimerRotate->isActive(); }, 3000));
                               ASSERT_EQ(d.Model().RecordOfLayer(1)->Angle, 30);
                               qvtest::Click(d.ButtonApply);
                           });
    // Created after the montage window has closed, for the save dialog of the main window. The
    // name has no extension, and the result is read back as out.png.
    qvtest::ScriptedDialogs dialogs;
    dialogs.File(dir.filePath(QStringLiteral("out")), 6);
    ASSERT_TRUE(form->mnSaveAsByExt(-1));
    TBitmap32 saved;
    QString error;
    ASSERT_TRUE(LoadImageFile32(dir.filePath(QStringLiteral("out.png")), saved, nullptr, &error, {}))
        << error.toStdString();
    ASSERT_EQ(saved.Width(), 1200);
    int fringe = 0, red255 = 0;
    TColor32 worst = 0;
    for (int y = 0; y < saved.Height(); ++y)
        for (int x = 0; x < saved.Width(); ++x) {
            const TColor32 c = saved.Pixel(x, y);
            if (c == Color32(255, 0, 0))
                ++red255;
            // Red (255, 0, 0) mixed with white in any share gives 255 for red and equal green and
            // blue, for example (255, 128, 128) at about half. Edge pixels mixed with transparent
            // black would pull red below 255.
            if (RedComponent(c) != 255 || GreenComponent(c) != BlueComponent(c)) {
                // Counts the bad pixels but keeps the first one for the failure message.
                if (fringe++ == 0)
                    worst = c;
            }
        }
    EXPECT_EQ(fringe, 0) << "first: " << int(RedComponent(worst)) << "," << int(GreenComponent(worst)) << ","
                         << int(BlueComponent(worst));
    // The layer is shown 600 x 400, half the photo's width, which is 240000 pixels, and turning
    // keeps the area. The limit of 100000 leaves ample room for blended edges yet fails if the
    // layer is absent or faded.
    EXPECT_GT(red255, 100000);  // the layer is there, turned and opaque inside
}

// The mask dialog opened from the montage window's button shows the layer
// fitted to its view as it is on screen, not to the size the view had
// before the window was laid out; and it stays fitted when the window grows.
TEST_F(MontageCommand, MaskDialogShowsTheLayerFittedToItsView)
{
    OpenPhoto(1600, 1200);
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    // A failed ASSERT inside a callback leaves just that callback. This flag is set as the last
    // step, so the final check shows that the inspection ran to its end.
    bool inspected = false;
    auto expectFitted = [](TFormMontageMask& mask) {
        // A picture larger than the view less 50 pixels is shown at the
        // view's size divided by 1.1 along its tighter side.
        const QSize client = mask.ImgView->viewport()->size();
        const TBitmap32& b = mask.ImgView->Bitmap();
        // The side that fills up first sets the scale. A 1344 x 1008 layer in a 1000 x 700 view
        // has the ratio 1.33 against 1.43, so the height decides: 700 / 1008 / 1.1 = 0.63, about
        // 848 pixels across.
        const bool wider = double(b.Width()) / b.Height() > double(client.width()) / client.height();
        const double fitted = (wider ? double(client.width()) / b.Width() : double(client.height()) / b.Height()) / 1.1;
        const double expected = b.Width() > client.width() - 50 || b.Height() > client.height() - 50 ? fitted : 1.0;
        // Measures the picture on the screen by counting the pixels of the middle row that differ
        // from the top left one. This relies on the corner showing the view's background, which
        // the margin around a fitted picture provides.
        auto widthOf = [](const QImage& shot) {
            const QRgb background = shot.pixel(0, 0);
            int n = 0;
            for (int x = 0; x < shot.width(); ++x)
                n += shot.pixel(x, shot.height() / 2) != background;
            return n;
        };
        // The fit's paint reaches the screen a moment after the change.
        const int shownWidth = widthOf(qvtest::WaitScreen(mask.ImgView->viewport(), [&](const QImage& shot) {
            return std::abs(widthOf(shot) - b.Width() * expected) <= 2.0;
        }));
        EXPECT_NEAR(shownWidth, b.Width() * expected, 2.0) << "view " << client.width() << "x" << client.height();
        // Guards against a view so small that the fitted width would match while showing next to
        // nothing.
        EXPECT_GT(shownWidth, client.width() / 2);
    };
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("PhotomontageMI")); },
                           [&](QWidget& w) {
                               auto* montage = qobject_cast<TFormMontage*>(&w);
                               ASSERT_NE(montage, nullptr);
                               ASSERT_TRUE(montage->BtnMask->isEnabled());
                               // The mask dialog opens on top of the montage window, so its
                               // inspection is nested and runs while the outer callback is still
                               // waiting in the click.
                               qvtest::WithNextWindow([&] { qvtest::Click(montage->BtnMask); },
                                                      [&](QWidget& m) {
                                                          auto* mask = qobject_cast<TFormMontageMask*>(&m);
                                                          ASSERT_NE(mask, nullptr);
                                                          expectFitted(*mask);
                                                          const QSize before = mask->ImgView->size();
                                                          m.resize(m.width() + 200, m.height() + 60);
                                                          // The new layout reaches the view some time after
                                                          // the resize. Without this wait the second check
                                                          // could measure the old size.
                                                          EXPECT_TRUE(QTest::qWaitFor(
                                                              [&] { return mask->ImgView->size() != before; }, 3000));
                                                          EXPECT_TRUE(qvtest::WaitShown(mask));
                                                          expectFitted(*mask);
                                                          inspected = true;
                                                      });
                           });
    EXPECT_TRUE(inspected);
}

}  // namespace

// The window has no default button: Enter in the transparency box takes the
// number and the window stays; Enter on the layer list applies nothing either.
TEST_F(MontageCommand, EnterTakesTheTransparencyAndNeitherAppliesNorCloses)
{
    OpenPhoto(320, 240);
    const int steps = form->HList->count();
    bool open = false;
    // Not a value the box can be set to by the test's typing, so the final check shows that the
    // callback got as far as reading it.
    int typed = -1;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("PhotomontageMI")); },
                           [&](QWidget& shown) {
                               auto& d = static_cast<TFormMontage&>(shown);
                               // A QPointer becomes null when the window is deleted, so the check
                               // at the end of the callback works even if Enter has closed and
                               // destroyed it.
                               QPointer<QWidget> window(&shown);
                               d.SpinEditTransparency->setFocus(Qt::TabFocusReason);
                               // The typed digits replace the old number instead of being added to
                               // it.
                               d.SpinEditTransparency->selectAll();
                               qvtest::TypeKeys(d.SpinEditTransparency, QStringLiteral("30"));
                               qvtest::PressKey(d.SpinEditTransparency, Qt::Key_Return);
                               // Gives a close or an apply set off by Enter time to happen before
                               // the test looks for it.
                               qvtest::Settle(300);
                               typed = d.SpinEditTransparency->value();
                               d.LBlLayersList->setFocus(Qt::TabFocusReason);
                               qvtest::PressKey(d.LBlLayersList, Qt::Key_Return);
                               qvtest::Settle(300);
                               open = window && window->isVisible();
                           });
    EXPECT_EQ(typed, 30);
    EXPECT_TRUE(open) << "Enter closed the window";
    EXPECT_EQ(form->HList->count(), steps) << "Enter applied the montage";
}
