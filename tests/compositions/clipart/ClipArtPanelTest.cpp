#include <gtest/gtest.h>

#include <QTest>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTemporaryDir>

#include "automation/MacroOperationTable.h"
#include "automation/MacroParams.h"
#include "automation/MacrosManager.h"
#include "automation/dispatch/FunctionDispatcher.h"
#include "compositions/backgrounds/TFormSelectImage.h"
#include "compositions/clipart/ClipArtPanel.h"
#include "document/layers/ImageLayer.h"
#include "document/layers/MainFormLayers.h"
#include "document/layers/VqLayers.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "platform/win/TRegistry.h"
#include "shell/dialogs/TDragDropForm.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ProgramRegistry.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

class ClipArtPanelTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        qvtest::MainFormFixture::SetUp();
        p = TClipArtPanel::Of(form.get());
        ASSERT_TRUE(p);
        layers = TMainFormLayers::Of(form.get());
        ASSERT_TRUE(layers);
        view = form->ImgView;
    }

    void OpenPhoto(int w, int h, int seed = 0)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 255 / w + seed), uint8_t(y * 255 / h), uint8_t((x / 8 + y / 8) * 9 % 256));
        const QString path = dir.filePath(QStringLiteral("photo%1_%2x%3.png").arg(seed).arg(w).arg(h));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }

    // A clip of its own: an opaque w x h block of one colour.
    QString MakeClip(const QString& name, int w, int h, QColor colour)
    {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    void Open()
    {
        qvtest::ClickMenuItem(*form, QStringLiteral("ClipArtMI"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return p->AddClipArtButton->isVisible(); }, qvtest::kWindowWaitMs));
        QCoreApplication::processEvents();
    }

    // The program's clip `row` as a user adds it: chosen in the list, then
    // "Добавить к изображению". Clips from elsewhere come in by the routine
    // their file chooser ends in (the chooser is the desktop's window).
    TImageLayer* AddListed(int row)
    {
        const size_t before = Clips().size();
        qvtest::ClickRow(p->ClipartList, row);
        qvtest::Click(p->AddClipArtButton);
        const std::vector<TImageLayer*> now = Clips();
        return now.size() == before + 1 ? now.back() : nullptr;
    }

    // The program's clip-art pictures in the order "Все" lists them.
    QStringList ProgramClips() const { return TFormSelectImage::GroupPictures(0); }

    std::vector<TImageLayer*> Clips() const
    {
        std::vector<TImageLayer*> out;
        for (int i = 0; i < view->Layers().Count(); ++i)
            if (auto* l = dynamic_cast<TImageLayer*>(view->Layers().Items(i)))
                out.push_back(l);
        return out;
    }

    int Steps() const { return form->HList->count(); }
    QString LastStep() const { return form->HList->item(form->HList->count() - 1)->text(); }
    const TBitmap32& Picture() const { return view->Bitmap(); }

    void SendMouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }

    // Drags thumbnail `row` of the grid, held at `inCell` inside its cell,
    // and lets go at the global point `drop`.
    void DragThumbnail(int row, const QPoint& inCell, const QPoint& drop)
    {
        QWidget* grid = p->ClipartList->viewport();
        const QRect cell = p->ClipartList->visualRect(p->ClipartList->Model()->index(row));
        ASSERT_TRUE(cell.isValid());
        const QPoint press = cell.topLeft() + inCell;
        SendMouse(grid, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        // Three pixels are not yet a drag.
        SendMouse(grid, QEvent::MouseMove, press + QPoint(3, 3), Qt::NoButton, Qt::LeftButton);
        ASSERT_FALSE(DragDropForm()->isVisible());
        SendMouse(grid, QEvent::MouseMove, press + QPoint(8, 2), Qt::NoButton, Qt::LeftButton);
        ASSERT_TRUE(DragDropForm()->isVisible());
        const QPoint local = grid->mapFromGlobal(drop);
        SendMouse(grid, QEvent::MouseMove, local, Qt::NoButton, Qt::LeftButton);
        SendMouse(grid, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(DragDropForm()->isVisible());
    }

    QTemporaryDir dir;
    TClipArtPanel* p = nullptr;
    TMainFormLayers* layers = nullptr;
    TImgView32* view = nullptr;
};

}  // namespace

// The menu item opens the panel over a photo, holding the picture; the
// thumbnails list every group's pictures.
TEST_F(ClipArtPanelTest, MenuItemOpensThePanelAndHoldsThePicture)
{
    QAction* item = form->Command(QStringLiteral("ClipArtMI"));
    ASSERT_TRUE(item);
    item->trigger();
    EXPECT_FALSE(p->PanelClipArt->isVisible());  // no photo, nothing happens
    OpenPhoto(300, 200);
    item->trigger();
    EXPECT_TRUE(p->PanelClipArt->isVisible());
    EXPECT_TRUE(p->Holding());
    EXPECT_EQ(p->ClipartGroupsBox->count(), 14);
    EXPECT_EQ(p->ClipartList->Model()->rowCount(), ProgramClips().size());
    EXPECT_GT(ProgramClips().size(), 13);
    p->ButtonClipArtCancel->click();
    EXPECT_FALSE(p->Holding());
    EXPECT_FALSE(p->PanelClipArt->isVisible());

    // The function id of the command reaches it through the menu item.
    EXPECT_TRUE(IsFunctionRegistered(form.get(), 5100));
    EXPECT_TRUE(CallFunction(form.get(), 5100, ftSimple));
    EXPECT_TRUE(p->Holding());
    p->ButtonClipArtCancel->click();
}

// A 300 x 100 clip on a 900 x 600 photo lands at (300, 250)-(600, 350), as a
// selected clip-art layer whose frame keeps its proportion.
TEST_F(ClipArtPanelTest, AddedClipLandsCentredAsASelectedLayer)
{
    OpenPhoto(900, 600);
    const QString clip = MakeClip(QStringLiteral("wide.png"), 300, 100, Qt::red);
    Open();
    TImageLayer* layer = p->AddClipartFromClick(clip, -1);
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->IsClipart);
    EXPECT_EQ(layer->Location(), (TLayerRect{300, 250, 600, 350}));
    EXPECT_EQ(layers->Selection(), layer);
    ASSERT_TRUE(layers->RBLayer);
    EXPECT_TRUE(layers->RBLayer->Options & roProportional);
    // A file that is gone is passed over without a word.
    EXPECT_FALSE(p->AddClipartFromClick(dir.filePath(QStringLiteral("gone.png")), -1));
    EXPECT_EQ(Clips().size(), 1u);
    p->ButtonClipArtCancel->click();

    // A picture too small for a third of a pixel still takes the clip and merges.
    OpenPhoto(2, 2);
    const TBitmap32 tiny = Picture();
    Open();
    ASSERT_TRUE(p->AddClipartFromClick(clip, -1));
    p->ButtonClipArtOK->click();
    EXPECT_EQ(Picture().Width(), 2);
    EXPECT_TRUE(Picture() == tiny);
}

// A file that cannot be read is not placed and is named in the status bar.
TEST_F(ClipArtPanelTest, UnreadableClipIsNamedInTheStatusBar)
{
    OpenPhoto(300, 200);
    const QString bad = dir.filePath(QStringLiteral("broken.png"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x89PNG\r\n\x1a\n not really");
    }
    Open();
    EXPECT_FALSE(p->AddClipartFromClick(bad, -1));
    EXPECT_TRUE(Clips().empty());
    EXPECT_TRUE(form->statusBar()->currentMessage().contains(QStringLiteral("broken.png")))
        << form->statusBar()->currentMessage().toStdString();
    p->ButtonClipArtCancel->click();
}

// Double click and the add button place the selected thumbnail; OK merges
// the clips into the picture as one step "Украшение фото".
TEST_F(ClipArtPanelTest, DoubleClickAndAddButtonThenOkCommitOneStep)
{
    OpenPhoto(600, 400);
    const TBitmap32 original = Picture();
    const int steps = Steps();
    Open();
    ASSERT_GE(p->ClipartList->Model()->rowCount(), 2);
    p->ClipartList->SelectRow(1);
    const QRect cell = p->ClipartList->visualRect(p->ClipartList->Model()->index(1));
    // A double click as the window system sends it: press, release, then
    // the double click and its release.
    QWidget* grid = p->ClipartList->viewport();
    SendMouse(grid, QEvent::MouseButtonPress, cell.center(), Qt::LeftButton, Qt::LeftButton);
    SendMouse(grid, QEvent::MouseButtonRelease, cell.center(), Qt::LeftButton, Qt::NoButton);
    SendMouse(grid, QEvent::MouseButtonDblClick, cell.center(), Qt::LeftButton, Qt::LeftButton);
    SendMouse(grid, QEvent::MouseButtonRelease, cell.center(), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(Clips().size(), 1u);
    EXPECT_EQ(Clips()[0]->FileName(), ProgramClips()[1]);
    p->ClipartList->SelectRow(0);
    p->AddClipArtButton->click();
    ASSERT_EQ(Clips().size(), 2u);
    EXPECT_EQ(Clips()[1]->FileName(), ProgramClips()[0]);
    // The picture itself is untouched while the panel is open.
    EXPECT_TRUE(Picture() == original);

    p->ButtonClipArtOK->click();
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(LastStep(), CAPTION_CLIP_ART);
    EXPECT_EQ(view->Layers().Count(), 0);
    EXPECT_FALSE(Picture() == original);
    EXPECT_FALSE(p->Holding());
    EXPECT_FALSE(p->PanelClipArt->isVisible());
}

// OK without a clip merges nothing and adds no step; Cancel gives the
// photo back bit for bit.
TEST_F(ClipArtPanelTest, OkWithoutClipsAddsNoStepAndCancelKeepsThePhoto)
{
    OpenPhoto(400, 300);
    const TBitmap32 original = Picture();
    const int steps = Steps();
    Open();
    p->ButtonClipArtOK->click();
    EXPECT_EQ(Steps(), steps);
    EXPECT_TRUE(Picture() == original);
    EXPECT_FALSE(p->Holding());

    Open();
    p->AddClipArtButton->click();
    p->AddClipArtButton->click();
    EXPECT_EQ(Clips().size(), 2u);
    p->ButtonClipArtCancel->click();
    EXPECT_EQ(view->Layers().Count(), 0);
    EXPECT_EQ(Steps(), steps);
    EXPECT_TRUE(Picture() == original);
    EXPECT_FALSE(p->Holding());
    EXPECT_FALSE(p->PanelClipArt->isVisible());
}

// Отмена after the user placed clips and zoomed to 100 % leaves nothing:
// no layer, the photo's pixels and size, the zoom fitted as before the
// panel opened and shown so, the history.
TEST_F(ClipArtPanelTest, CancelAfterClipsAndAZoomLeavesThePhotoFittedAsBefore)
{
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    OpenPhoto(300, 200);  // the view takes its place once it shows a photo
    ASSERT_TRUE(QTest::qWaitFor([this] { return view->contentsRect().width() > 300; }, qvtest::kWindowWaitMs));
    const QSize area = view->contentsRect().size();
    OpenPhoto(area.width() * 3 / 2, area.height() * 3 / 2, 1);
    const TBitmap32 original = Picture();
    const double zoom = view->Scale();
    const QString zoomShown = form->ScaleLabel->text();
    ASSERT_LT(zoom, 1.0);
    const int steps = Steps();
    Open();
    ASSERT_TRUE(AddListed(0));
    ASSERT_TRUE(AddListed(1));
    qvtest::Click(form->Scale100Button);
    ASSERT_DOUBLE_EQ(view->Scale(), 1.0);
    qvtest::Click(p->ButtonClipArtCancel);
    EXPECT_FALSE(p->PanelClipArt->isVisible());
    EXPECT_FALSE(p->Holding());
    EXPECT_EQ(view->Layers().Count(), 0);
    EXPECT_EQ(QSize(Picture().Width(), Picture().Height()), QSize(original.Width(), original.Height()));
    EXPECT_TRUE(Picture() == original);
    EXPECT_DOUBLE_EQ(view->Scale(), zoom) << "the photo stays at the zoom of the panel";
    EXPECT_EQ(form->ScaleLabel->text(), zoomShown);
    EXPECT_EQ(Steps(), steps);
}

// Another command wanting the picture asks first: "Yes" merges the clips
// as the panel's OK would, "No" drops them as its Cancel would.
TEST_F(ClipArtPanelTest, HolderQuestionRunsOkOrCancel)
{
    OpenPhoto(400, 300);
    const TBitmap32 original = Picture();
    const int steps = Steps();
    QAction* item = form->Command(QStringLiteral("ClipArtMI"));
    Open();
    p->AddClipArtButton->click();
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(mrNo);
        item->trigger();
        EXPECT_EQ(dialogs.Seen().size(), 1u);
    }
    EXPECT_EQ(Steps(), steps);
    EXPECT_TRUE(Picture() == original);
    EXPECT_TRUE(Clips().empty());
    EXPECT_TRUE(p->Holding());  // the command itself went on

    p->AddClipArtButton->click();
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(mrYes);
        item->trigger();
    }
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(LastStep(), CAPTION_CLIP_ART);
    EXPECT_FALSE(Picture() == original);
    EXPECT_TRUE(Clips().empty());
    EXPECT_TRUE(p->Holding());
    p->ButtonClipArtCancel->click();
}

// A thumbnail dragged onto the photo lands under the pointer where it was
// held; one dropped past the picture's corner is kept inside; one let go
// outside the view is not placed.
TEST_F(ClipArtPanelTest, DragFromTheGridPlacesUnderThePointer)
{
    OpenPhoto(900, 600);
    Open();
    // The whole picture on screen, so its corner can be reached.
    form->ScaleFitImg();
    QCoreApplication::processEvents();
    QWidget* viewport = view->viewport();
    const QPointF target(300, 200);
    const QPoint drop = viewport->mapToGlobal(view->BitmapToViewport(target).toPoint());
    DragThumbnail(0, QPoint(30, 20), drop);
    ASSERT_EQ(Clips().size(), 1u);
    TImageLayer* layer = Clips()[0];
    EXPECT_EQ(layer->FileName(), ProgramClips()[0]);
    EXPECT_EQ(layers->Selection(), layer);
    // The picture point under the pointer sits in the clip where the thumbnail was held.
    const TDragDropForm* ghost = DragDropForm();
    const TLayerRect r = layer->Location();
    const QPointF at = view->ViewportToBitmap(QPointF(viewport->mapFromGlobal(drop)));
    EXPECT_NEAR((at.x() - r.Left) / r.Width(), double(ghost->MouseDx) / ghost->width(), 0.02);
    EXPECT_NEAR((at.y() - r.Top) / r.Height(), double(ghost->MouseDy) / ghost->height(), 0.02);

    // At the bottom-right corner of the picture: pushed back inside.
    DragThumbnail(1, QPoint(5, 5), viewport->mapToGlobal(view->BitmapToViewport(QPointF(899, 599)).toPoint()));
    ASSERT_EQ(Clips().size(), 2u);
    const TLayerRect corner = Clips()[1]->Location();
    EXPECT_LE(corner.Right, 900.0 + 1e-6);
    EXPECT_LE(corner.Bottom, 600.0 + 1e-6);
    EXPECT_GE(corner.Left, 0);
    EXPECT_NEAR(corner.Right, 900, 1.5);

    // Let go over the panel itself: nothing.
    DragThumbnail(0, QPoint(5, 5), p->AddClipArtButton->mapToGlobal(QPoint(4, 4)));
    EXPECT_EQ(Clips().size(), 2u);
    p->ButtonClipArtCancel->click();
}

// A placed clip moves and resizes with the frame (keeping its proportion)
// and the picture is never rendered again for it.
TEST_F(ClipArtPanelTest, ClipsMoveAndResizeWithTheFrameOnly)
{
    OpenPhoto(600, 400);
    Open();
    view->SetScale(1.0);
    QCoreApplication::processEvents();
    TImageLayer* layer = AddListed(0);
    ASSERT_TRUE(layer);
    const TLayerRect start = layer->Location();
    const int builds = view->ReducedBuilds();
    QWidget* vp = view->viewport();
    auto drag = [&](QPointF from, QPointF to) {
        const QPoint a = view->BitmapToViewport(from).toPoint(), b = view->BitmapToViewport(to).toPoint();
        QTest::mousePress(vp, Qt::LeftButton, {}, a);
        SendMouse(vp, QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
    };
    const QPointF centre((start.Left + start.Right) / 2, (start.Top + start.Bottom) / 2);
    drag(centre, centre + QPointF(-40, 25));
    EXPECT_NEAR(layer->Location().Left, start.Left - 40, 1);
    EXPECT_NEAR(layer->Location().Top, start.Top + 25, 1);
    EXPECT_NEAR(layer->Location().Width(), start.Width(), 1e-6);

    const TLayerRect moved = layer->Location();
    drag(QPointF(moved.Right, moved.Bottom), QPointF(moved.Right + 30, moved.Bottom + 10));
    const TLayerRect grown = layer->Location();
    EXPECT_GT(grown.Width(), moved.Width() + 5);
    EXPECT_NEAR(grown.Width() / grown.Height(), moved.Width() / moved.Height(), 0.02);
    EXPECT_EQ(view->ReducedBuilds(), builds);
    p->ButtonClipArtCancel->click();
}

// The chosen group comes back from the registry (clamped into the list)
// and OK stores the group in use.
TEST_F(ClipArtPanelTest, GroupIsStoredAndClamped)
{
    OpenPhoto(300, 200);
    {
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        reg.WriteInteger(QStringLiteral("MainForm_ClipArtCategory"), 99);
    }
    Open();
    EXPECT_EQ(p->ClipartGroupsBox->currentIndex(), 13);
    EXPECT_EQ(p->ClipartList->Model()->rowCount(), TFormSelectImage::GroupPictures(13).size());
    p->ClipartGroupsBox->setCurrentIndex(3);
    EXPECT_EQ(p->ClipartList->Model()->rowCount(), TFormSelectImage::GroupPictures(3).size());
    EXPECT_EQ(p->ClipartList->SelectedRow(), 0);
    p->ButtonClipArtOK->click();
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("MainForm_ClipArtCategory")), 3);
    reg.WriteInteger(QStringLiteral("MainForm_ClipArtCategory"), -4);
    Open();
    EXPECT_EQ(p->ClipartGroupsBox->currentIndex(), 0);
    p->ButtonClipArtCancel->click();
}

// While a macro is recorded, OK records every clip layer: the photo's
// width, the count, then each clip's name (relative to the program folder,
// or its full path from elsewhere) and its place.
TEST_F(ClipArtPanelTest, RecordedStepHoldsEveryClipLayer)
{
    OpenPhoto(900, 600);
    const QString own = MakeClip(QStringLiteral("own.png"), 300, 100, Qt::blue);
    form->StartMacroRecording();
    Open();
    ASSERT_TRUE(AddListed(2));
    ASSERT_TRUE(p->AddClipartFromClick(own, -1));
    const std::vector<TRecClipArt> records = ClipArtRecords(view->Layers());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].FileName, own);
    EXPECT_EQ(records[1].Rect(), (TLayerRect{300, 250, 600, 350}));
    p->ButtonClipArtOK->click();
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->OperationsCount(), 1);
    EXPECT_EQ(macros->Operation(0)->ID, 45);
    const QStringList pieces = macros->Operation(0)->ParamPieces();
    ASSERT_EQ(pieces.size(), 12);
    EXPECT_EQ(pieces[0], QStringLiteral("900"));
    EXPECT_EQ(pieces[1], QStringLiteral("2"));
    EXPECT_TRUE(pieces[2].startsWith(QStringLiteral("Images/Clipart/"))) << pieces[2].toStdString();
    EXPECT_EQ(pieces.mid(7), (QStringList{own, "300", "250", "600", "350"}));
    EXPECT_TRUE(p->MassClipArt.empty());
}

// A macro with three clips recorded on one photo replays on a photo half
// as wide to the pixels the same clips give placed there by hand at half
// the places; the replay never shows a thumbnail list.
TEST_F(ClipArtPanelTest, RecordedClipsReplayAtTheScaledPlaces)
{
    const QString own = MakeClip(QStringLiteral("own.png"), 200, 100, QColor(10, 200, 30, 180));
    const QStringList clips = {ProgramClips()[0], ProgramClips()[3], own};
    const TLayerRect places[] = {{100, 80, 300, 280}, {500, 300, 700, 500}, {200, 400, 600, 600}};
    auto byHand = [&](double k) {
        Open();
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(i < 2 ? AddListed(i == 0 ? 0 : 3) : p->AddClipartFromClick(clips[i], -1));
            const TLayerRect& r = places[i];
            layers->RBLayer->SetLocation({r.Left * k, r.Top * k, r.Right * k, r.Bottom * k});
        }
        p->ButtonClipArtOK->click();
    };
    OpenPhoto(800, 600, 1);
    form->StartMacroRecording();
    byHand(1);
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->OperationsCount(), 1);

    OpenPhoto(400, 300, 2);
    byHand(0.5);
    const TBitmap32 expected = Picture();

    OpenPhoto(400, 300, 2);
    const int steps = Steps();
    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    EXPECT_TRUE(Picture() == expected);
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_FALSE(p->Holding());
}

// A clip whose file is missing or whose name climbs out of the program
// folder is passed over; the others are placed and OK is still pressed.
TEST_F(ClipArtPanelTest, ReplaySkipsMissingClips)
{
    OpenPhoto(900, 600);
    const int steps = Steps();
    const QString step = QStringLiteral("900/|\\3/|\\Images/Clipart/Animals/no-such-clip.png/|\\0/|\\0/|\\90/|\\90/|\\"
                                        "../../../etc/hostname/|\\0/|\\0/|\\90/|\\90/|\\") +
                         ClipArtStoredName(ProgramClips()[0], ProgramDir) +
                         QStringLiteral("/|\\30/|\\60/|\\330/|\\360/|\\");
    QString error;
    ASSERT_TRUE(form->RunMacroOperation(45, SplitMacroParams(step), &error)) << error.toStdString();
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_FALSE(p->Holding());

    // Only missing clips: OK still runs, and with nothing placed no step is added.
    ASSERT_TRUE(form->RunMacroOperation(
        45, SplitMacroParams(QStringLiteral("900/|\\1/|\\Images/none.png/|\\0/|\\0/|\\9/|\\9/|\\")), &error));
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_FALSE(p->Holding());
    EXPECT_FALSE(p->PanelClipArt->isVisible());
}
