/*
 * Runs the layer handling of a main form against a real view: selecting, stacking, turning,
 * deleting, merging and dragging layers, and reading them from a file. A test puts layers into the
 * view's collection, acts through menu actions, Qt events or direct calls, then checks the
 * collection, the picture's pixels and the selection. The selection frame is itself an entry in
 * that collection, so it takes part in counts and indices. Questions to the user are answered by
 * scripted dialogs, which need their answer queued before the action that asks.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "document/layers/ImageLayer.h"
#include "document/layers/MainFormLayers.h"
#include "document/layers/VqLayers.h"
#include "platform/gr32/TImgView32.h"
#include "shell/controls/ZoomSteps.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"

namespace {

// Both pointers are borrowed from the form and fetched again for each test, so nothing here
// deletes them.
class MainFormLayersTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        // Must come first: the lines below already work through the form.
        MainFormFixture::SetUp();
        view = form->ImgView;
        view->Bitmap().SetSize(400, 300);
        // The opaque background that the merge and save tests read back wherever no layer may have
        // left a mark.
        view->Bitmap().Clear(0xFF406080u);
        view->Changed();
        layers = TMainFormLayers::Of(form.get());
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use this
        // pointer unchecked.
        ASSERT_NE(layers, nullptr);
    }
    // The constructor puts the layer into the view's collection, on top of those already there, so
    // the order of calls gives the indices the tests expect. The bitmap gets the size of the
    // rectangle, which is left, top, right, bottom: {60, 60, 100, 100} makes 40 x 40 pixels, shown
    // one to one.
    TVqBitmapLayer* AddLayer(const TLayerRect& r, TColor32 colour)
    {
        auto* l = new TVqBitmapLayer(&view->Layers());
        l->Bitmap().SetSize(int(r.Width()), int(r.Height()));
        l->Bitmap().Clear(colour);
        l->SetLocation(r);
        return l;
    }
    TImgView32* view = nullptr;
    TMainFormLayers* layers = nullptr;
};

TEST_F(MainFormLayersTest, SelectionPutsTheFrameOnTop)
{
    auto* a = AddLayer({0, 0, 50, 50}, clWhite32);
    auto* b = AddLayer({60, 60, 100, 100}, clBlack32);
    layers->SetSelection(a);
    ASSERT_NE(layers->RBLayer, nullptr);
    EXPECT_EQ(layers->RBLayer->ChildLayer(), a);
    EXPECT_EQ(view->Layers().Items(view->Layers().Count() - 1), layers->RBLayer);
    EXPECT_TRUE(layers->RBLayer->UntilInheritedOnly);
    // A new layer, then selecting another: the same frame comes to the front.
    auto* c = AddLayer({10, 10, 20, 20}, clBlack32);
    TVqRubberbandLayer* frame = layers->RBLayer;
    layers->SetSelection(b);
    EXPECT_EQ(layers->RBLayer, frame);
    // Before this selection the order was a, b, frame, c. Moving the frame to the end gives a, b,
    // c, frame, hence index 3.
    EXPECT_EQ(view->Layers().IndexOf(frame), 3);
    EXPECT_EQ(frame->ChildLayer(), b);
    layers->SetSelection(nullptr);
    EXPECT_EQ(frame->ChildLayer(), nullptr);
    // Equality, not a bit test: without a child layer the frame may keep no other option.
    EXPECT_EQ(frame->LayerOptions(), unsigned(LOB_NO_UPDATE));
    (void)c;
}

TEST_F(MainFormLayersTest, ClipArtPictureFrameKeepsProportions)
{
    auto* image = new TImageLayer(&view->Layers());
    image->IsClipart = true;
    layers->SetSelection(image);
    EXPECT_TRUE(layers->RBLayer->Options & roProportional);
    auto* plain = AddLayer({0, 0, 10, 10}, clWhite32);
    // The option follows the layer now selected, so it must be taken off again after the clip art
    // and not stick to the frame.
    layers->SetSelection(plain);
    EXPECT_FALSE(layers->RBLayer->Options & roProportional);
}

TEST_F(MainFormLayersTest, PopupEnablingAndStacking)
{
    auto* a = AddLayer({0, 0, 50, 50}, clWhite32);
    auto* b = AddLayer({0, 0, 50, 50}, clBlack32);
    layers->LayerPopupPopup();
    EXPECT_FALSE(layers->N53->isEnabled());
    EXPECT_FALSE(layers->N46->isEnabled());

    layers->SetSelection(a);  // a, b, frame
    layers->LayerPopupPopup();
    EXPECT_TRUE(layers->N46->isEnabled());
    EXPECT_TRUE(layers->N49->isEnabled());
    // With a at index 0 there is nothing beneath it, so the two downward actions are off while the
    // upward ones are on.
    EXPECT_FALSE(layers->N47->isEnabled());
    EXPECT_FALSE(layers->N50->isEnabled());
    EXPECT_TRUE(layers->N53->isEnabled() && layers->N55->isEnabled() && layers->N58->isEnabled());

    // As the menu does: the enabling is worked out before each use.
    auto use = [this](QAction* a) {
        // QAction::trigger does nothing on a disabled action. N47 was off while a lay at the
        // bottom, so without a fresh pass it would stay off after a has moved up.
        layers->LayerPopupPopup();
        a->trigger();
    };
    // Called directly because N50 is disabled here and triggering it would not reach the
    // reordering at all.
    layers->mnReorder(4);  // down on the bottom layer: stays
    EXPECT_EQ(a->Index(), 0);
    use(layers->N46);  // front: just under the frame
    EXPECT_EQ(a->Index(), 1);
    EXPECT_EQ(b->Index(), 0);
    // Three entries with the frame at index 2, so the highest place for a layer is 3 - 2 = 1.
    layers->mnReorder(3);  // up: already at n - 2
    EXPECT_EQ(a->Index(), 1);
    use(layers->N47);
    EXPECT_EQ(a->Index(), 0);
    use(layers->N49);
    EXPECT_EQ(a->Index(), 1);
    use(layers->N50);
    EXPECT_EQ(a->Index(), 0);
}

TEST_F(MainFormLayersTest, FlipsAndTurnsOfTheSelection)
{
    auto* l = AddLayer({0, 0, 200, 100}, clWhite32);
    // One red pixel is followed through all the turns; each step starts from the result of the one
    // before, so their order matters. Mirroring sideways takes (0, 0) to (199, 0), mirroring top
    // to bottom takes that to (199, 99), and the half turn brings it back to (0, 0).
    l->Bitmap().SetPixel(0, 0, 0xFFFF0000u);
    layers->SetSelection(l);
    layers->N57->trigger();
    EXPECT_EQ(l->Bitmap().Pixel(199, 0), 0xFFFF0000u);
    layers->N56->trigger();
    EXPECT_EQ(l->Bitmap().Pixel(199, 99), 0xFFFF0000u);
    layers->N1801->trigger();
    EXPECT_EQ(l->Bitmap().Pixel(0, 0), 0xFFFF0000u);
    layers->N902->trigger();  // clockwise: top-left goes to top-right
    EXPECT_EQ(l->Bitmap().Width(), 100);
    EXPECT_EQ(l->Bitmap().Pixel(99, 0), 0xFFFF0000u);
    // The turn keeps the centre (100, 50) and swaps the sides: 100 wide gives 50 to 150, 200 high
    // gives -50 to 150. The top may lie outside the picture.
    EXPECT_EQ(l->Location(), (TLayerRect{50, -50, 150, 150}));
    EXPECT_EQ(layers->RBLayer->Location(), l->Location());
    layers->N901->trigger();
    EXPECT_EQ(l->Location(), (TLayerRect{0, 0, 200, 100}));
    EXPECT_EQ(l->Bitmap().Pixel(0, 0), 0xFFFF0000u);
}

TEST_F(MainFormLayersTest, ContextMenuAndDeleteKeyOnTheView)
{
    auto* l = AddLayer({0, 0, 50, 50}, clWhite32);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), view->viewport()->mapToGlobal(QPoint(10, 10)));
    // sendEvent returns only after the event is handled, so the menu must open without waiting for
    // a choice; otherwise the next check would not be reached.
    QCoreApplication::sendEvent(view->viewport(), &menu);
    EXPECT_TRUE(layers->LayerPopup->isVisible());
    layers->LayerPopup->hide();

    // Del works while the view has the focus, only with a selection.
    EXPECT_TRUE(view->actions().contains(layers->N53));
    EXPECT_EQ(layers->N53->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_FALSE(layers->N53->isEnabled());
    layers->SetSelection(l);
    // No popup pass runs between these lines: SetSelection itself has to switch the action, or the
    // shortcut would stay dead until the menu was opened.
    EXPECT_TRUE(layers->N53->isEnabled());
    layers->SetSelection(nullptr);
    EXPECT_FALSE(layers->N53->isEnabled());
}

TEST_F(MainFormLayersTest, SmoothDisplayReachesEveryLayerButTheTopmost)
{
    auto* a = AddLayer({0, 0, 10, 10}, clWhite32);
    auto* b = AddLayer({0, 0, 10, 10}, clWhite32);
    // The opposite of the present setting, so the call below is a real change; the layers start
    // from the other value to make it visible.
    const bool on = !view->SmoothDisplay();
    a->Smooth = b->Smooth = !on;
    view->SetSmoothDisplay(on);
    EXPECT_EQ(a->Smooth, on);
    EXPECT_NE(b->Smooth, on);
    // Selecting adds the frame above b, which therefore is no longer the topmost entry.
    layers->SetSelection(b);
    // Called by the panels (text, montage) when their smoothing changes.
    layers->LayerInterpolateClick(on);
    EXPECT_EQ(b->Smooth, on);
}

TEST_F(MainFormLayersTest, DeleteAsksFirst)
{
    auto* l = AddLayer({0, 0, 50, 50}, clWhite32);
    layers->SetSelection(l);
    {
        qvtest::ScriptedDialogs dialogs;
        // The answer No must leave layer, frame and selection as they were.
        dialogs.Message(IDNO);
        layers->N53->trigger();
        EXPECT_EQ(dialogs.LastText(), MSG_DEL_SELECTED_LAYER);
        // Checked against the literal as well, so a changed constant is noticed too.
        EXPECT_EQ(dialogs.LastText(), QStringLiteral("Удалить выделенный слой?"));
    }
    EXPECT_EQ(view->Layers().Count(), 2);
    EXPECT_EQ(layers->Selection(), l);
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDYES);
        layers->N53->trigger();
    }
    // The confirmed delete takes the frame out along with the layer.
    EXPECT_EQ(view->Layers().Count(), 0);
    EXPECT_EQ(layers->Selection(), nullptr);
    EXPECT_EQ(layers->RBLayer, nullptr);
    EXPECT_FALSE(layers->PopupAssigned());
}

TEST_F(MainFormLayersTest, TextPanelDeletesWithoutAskingButItsMenuItemDoesNothing)
{
    // Makes the form's layer code believe the text panel is open, which changes what N53 does.
    layers->TextPanelShowing = [] { return true; };
    auto* l = AddLayer({0, 0, 50, 50}, clWhite32);
    layers->SetSelection(l);
    qvtest::ScriptedDialogs dialogs;  // any question fails the test
    layers->N53->trigger();
    EXPECT_EQ(view->Layers().Count(), 2);
    // The delete a panel makes for the user: no question.
    layers->mnDeleteClick(TMainFormLayers::TDeleteSender::TextPanel);
    // RBLayer is already null although the frame object is still in the collection, so a count of
    // entries can't tell whether a frame is in use.
    EXPECT_EQ(layers->Selection(), nullptr);
    EXPECT_EQ(layers->RBLayer, nullptr);
    EXPECT_EQ(view->Layers().Count(), 1);  // the old frame stays, hidden
    EXPECT_FALSE(view->Layers().Items(0)->Visible());
}

TEST_F(MainFormLayersTest, FlattenMergesVisibleLayersAndCommitsNothing)
{
    auto* a = AddLayer({10, 10, 30, 30}, 0xFFFF0000u);
    // Covers the whole picture above a. Were it merged in spite of being hidden, the pixel at (15,
    // 15) would come out green instead of red.
    auto* hidden = AddLayer({0, 0, 400, 300}, 0xFF00FF00u);
    hidden->SetVisible(false);
    layers->SetSelection(a);
    // The history list may be absent; that counts as zero entries both here and in the comparison
    // at the end.
    const int historyBefore = form->HList ? form->HList->count() : 0;
    // The merge the panels' OK runs (clip art, text, cards, calendar).
    layers->mnFlattenClick();
    // The hidden layer is removed too, though its pixels are not used.
    EXPECT_EQ(view->Layers().Count(), 0);
    EXPECT_EQ(layers->RBLayer, nullptr);
    EXPECT_EQ(view->Bitmap().Pixel(15, 15), 0xFFFF0000u);
    EXPECT_EQ(view->Bitmap().Pixel(35, 35), 0xFF406080u);
    EXPECT_EQ(form->HList ? form->HList->count() : 0, historyBefore);
}

// What is saved (and shown full screen) is the picture with its visible
// layers, without the selection frame and its handles.
TEST_F(MainFormLayersTest, SaveFlattensVisibleLayersWithoutTheSelectionFrame)
{
    auto* a = AddLayer({10, 10, 30, 30}, 0xFFFF0000u);
    layers->SetSelection(a);
    ASSERT_NE(layers->RBLayer, nullptr);
    form->FlattenSave();
    const TBitmap32& flat = form->FlattenBitmap;
    // Fatal, so that the pixels below are not read from a bitmap of the wrong size.
    ASSERT_EQ(flat.Width(), 400);
    EXPECT_EQ(flat.Pixel(15, 15), 0xFFFF0000u);
    EXPECT_EQ(flat.Pixel(35, 35), 0xFF406080u);
    // Where the frame's handles were drawn, the picture shows.
    EXPECT_EQ(flat.Pixel(9, 9), 0xFF406080u);
    EXPECT_EQ(flat.Pixel(31, 31), 0xFF406080u);
    // Either outcome will do: the frame is gone or merely hidden. The selection, however, must be
    // empty after saving.
    EXPECT_TRUE(!layers->RBLayer || !layers->RBLayer->Visible());
    EXPECT_EQ(layers->Selection(), nullptr);
}

TEST_F(MainFormLayersTest, FreeAndNillTempLayersDropsTheSelectedBitmapLayerAndTheFrame)
{
    auto* keep = AddLayer({0, 0, 10, 10}, clWhite32);
    auto* temp = AddLayer({0, 0, 10, 10}, clWhite32);
    layers->SetSelection(temp);
    // TextLayer points at a layer that is not selected. The call clears this pointer yet leaves
    // the layer in the collection, while the selected one is deleted.
    layers->TextLayer = keep;
    layers->FreeAndNillTempLayers();
    EXPECT_EQ(layers->TextLayer, nullptr);
    EXPECT_EQ(layers->Selection(), nullptr);
    EXPECT_EQ(layers->RBLayer, nullptr);
    ASSERT_EQ(view->Layers().Count(), 1);
    EXPECT_EQ(view->Layers().Items(0), keep);
}

TEST_F(MainFormLayersTest, PositionedLayerAtTheViewportCentre)
{
    view->resize(300, 200);
    view->SetScale(1.0);
    const QRect vp = view->viewport()->rect();
    // QRect::right() is left + width - 1, hence the + 1: a width of 300 gives (0 + 299 + 1) / 2 =
    // 150.
    const QPointF c = view->ViewportToBitmap(QPointF((vp.left() + vp.right() + 1) / 2, (vp.top() + vp.bottom() + 1) / 2));
    TPositionedLayer* l = layers->CreatePositionedLayer(view);
    ASSERT_NE(l, nullptr);
    EXPECT_DOUBLE_EQ(l->Location().Width(), 64);
    // The centre is cut to a whole number before half of the 64 is taken off: 200.5 becomes 200,
    // and Left is 168.
    EXPECT_DOUBLE_EQ(l->Location().Left, std::trunc(c.x()) - 32);
    EXPECT_TRUE(l->MouseEvents());
}

TEST_F(MainFormLayersTest, DraggingTheFrameInTheViewMovesTheLayerAndRepaintsOnlyTheScreen)
{
    view->resize(500, 400);
    view->SetScale(1.0);
    auto* l = AddLayer({100, 100, 200, 180}, 0xFFFFFFFFu);
    layers->SetSelection(l);
    // Read after the layer is placed and selected, so that only builds caused by the drag would
    // show up in the comparison.
    const int builds = view->ReducedBuilds();
    // The middle of the layer, well away from the handles, so the press moves it instead of
    // resizing.
    const QPoint start = view->BitmapToViewport(QPointF(150, 140)).toPoint();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
    // Built by hand so that it carries the left button as held, while no button is named as the
    // cause of the move.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(30, 20)), view->viewport()->mapToGlobal(QPointF(start + QPoint(30, 20))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, start + QPoint(30, 20));
    EXPECT_EQ(layers->Selection(), l);
    // At scale 1.0 the 30 x 20 viewport pixels are as many picture units: 100 + 30 and 100 + 20.
    EXPECT_NEAR(l->Location().Left, 130, 1e-9);
    EXPECT_NEAR(l->Location().Top, 120, 1e-9);
    EXPECT_EQ(view->ReducedBuilds(), builds);

    // The frame's handles show on screen over the layer.
    const QImage shot = view->viewport()->grab().toImage();
    const QPoint corner = view->BitmapToViewport(QPointF(130, 120)).toPoint();
    // The layer is plain white, so another colour at its new top-left corner must come from the
    // frame.
    EXPECT_NE(shot.pixel(corner), QColor(255, 255, 255).rgb());

    // A press on the empty picture lets go of the selection.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->BitmapToViewport(QPointF(20, 20)).toPoint());
    EXPECT_EQ(layers->Selection(), nullptr);
}

TEST_F(MainFormLayersTest, HandleDragsObeyTheRulesAtEveryZoomStep)
{
    // Text placing: proportional and kept inside the picture (400 x 300).
    form->SetBlockProcess(true);
    form->BlockText = CAPTION_SM_TEXT;
    view->resize(600, 500);
    for (int step = 1; step <= ZoomStepCount; ++step) {
        SCOPED_TRACE(ZoomStepValue(step));
        view->SetScale(ZoomStepValue(step) / 100.0);
        auto* l = AddLayer({100, 100, 300, 200}, clWhite32);
        layers->SetSelection(l);
        // Taken after SetScale in each round, since the mapping belongs to the current zoom.
        const TLayerMapping m = view->LayerMapping();
        TLayerCollection& c = view->Layers();
        // The right handle, far past the picture's right edge; the layers'
        // own mouse routine in picture coordinates, at every zoom step.
        ASSERT_EQ(c.MouseDown(Qt::LeftButton, {}, QPointF(300, 150), m), layers->RBLayer);
        c.MouseMove({}, QPointF(900, 150), m);
        c.MouseUp(Qt::LeftButton, QPointF(900, 150));
        // The pointer asks for 900 but the edge stops at the picture's width. The layer began as
        // 200 x 100, so the ratio of 2 must survive the clamping.
        EXPECT_NEAR(l->Location().Right, 400, 1e-9);
        EXPECT_NEAR(l->Location().Width() / l->Location().Height(), 2.0, 1e-9);
        EXPECT_GE(l->Location().Top, 0.0);
        EXPECT_EQ(layers->RBLayer->Tag, 1);
        // A move far down-right keeps the size and stops at the corner
        // (when the frame on screen is larger than its handles).
        const TLayerRect before = l->Location();
        const QPointF centre((before.Left + before.Right) / 2, (before.Top + before.Bottom) / 2);
        // Asked before the press. When the layer is small on screen, a handle can cover its centre
        // and the same press resizes; then only the bounds are checked.
        const bool movable = layers->RBLayer->GetDragState(centre, m) == TDragState::Move;
        ASSERT_EQ(c.MouseDown(Qt::LeftButton, {}, centre, m), layers->RBLayer);
        c.MouseMove({}, QPointF(2000, 2000), m);
        c.MouseUp(Qt::LeftButton, QPointF(2000, 2000));
        const TLayerRect after = l->Location();
        EXPECT_TRUE(after.Left >= 0 && after.Top >= 0 && after.Right <= 400 + 1e-9 && after.Bottom <= 300 + 1e-9);
        if (movable) {
            EXPECT_NEAR(after.Right, 400, 1e-9);
            EXPECT_NEAR(after.Bottom, 300, 1e-9);
            EXPECT_NEAR(after.Width(), before.Width(), 1e-9);
            // Tag tells the last kind of drag: 1 after the resize above, 0 after a move.
            EXPECT_EQ(layers->RBLayer->Tag, 0);
        }
        // Dropped before Clear, so no selection refers to a layer being removed and the next zoom
        // step starts from an empty collection.
        layers->SetSelection(nullptr);
        view->Layers().Clear();
    }
    form->SetBlockProcess(false);
    form->BlockText.clear();
}

TEST_F(MainFormLayersTest, PictureLayerFromAFileIsPlacedAndSelected)
{
    QTemporaryDir dir;
    QImage img(80, 40, QImage::Format_ARGB32);
    img.fill(QColor(250, 10, 10));
    const QString good = dir.filePath(QStringLiteral("clip.png"));
    ASSERT_TRUE(img.save(good));
    // The 80 x 40 picture goes into a 160 x 80 rectangle: the location is the one asked for,
    // independent of the file's own size.
    TImageLayer* layer = layers->AddPictureLayer(good, {20, 20, 180, 100});
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layers->Selection(), layer);
    EXPECT_EQ(layer->Location(), (TLayerRect{20, 20, 180, 100}));
    EXPECT_EQ(layer->Bitmap().Pixel(1, 1), 0xFFFA0A0Au);

    const QString damaged = dir.filePath(QStringLiteral("broken.png"));
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Begins like a PNG signature but holds no image, so the file exists and looks right by name,
    // and fails only on reading.
    f.write("\x89PNG not really");
    // Closing writes out the buffered bytes before the file is read by its path.
    f.close();
    const int before = view->Layers().Count();
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    EXPECT_EQ(layers->AddPictureLayer(damaged, {0, 0, 50, 50}), nullptr);
    EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("broken.png")));
    // A failed load reports the file name, adds no layer and leaves the earlier selection in
    // place.
    EXPECT_EQ(view->Layers().Count(), before);
    EXPECT_EQ(layers->Selection(), layer);
}

}  // namespace
