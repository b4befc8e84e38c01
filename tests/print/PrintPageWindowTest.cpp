// The print page in its window: the page fitted into the view, photos added
// from files, drops, the main photo and the thumbnails, and the editing
// commands. Runs offscreen; messages are answered by script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QAction>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "document/layers/ImageLayer.h"
#include "document/layers/VqLayers.h"
#include "output/print/PrintPage.h"
#include "output/print/PrintPageWindow.h"
#include "platform/gr32/TImgView32.h"
#include "shell/lang/QovLocalization.h"
#include "document/raw/TFormOpenRAW.h"
#include "raw/BayerDng.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"
#include "support/WindowDriver.h"

namespace {

// Builds a new window for each test. The folder is declared before the window and is therefore
// destroyed after it, so the photo files outlast the page that uses them.
class PrintPageWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<TPrintPageWindow> w;
    // Borrowed from the window and not to be used once w has been reset.
    TPrintPage* page = nullptr;

    void SetUp() override
    {
        qvtest::PrepareProgramRun();
        w = std::make_unique<TPrintPageWindow>(qvtest::BuiltProgramDir());
        // The page is fitted into the view, so a fixed window size keeps the geometry the same
        // from run to run.
        w->resize(1100, 760);
        w->show();
        // A fatal failure here also skips the test body, which would otherwise read the layout of
        // a window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        page = w->Page();
        w->PaperCB->setCurrentIndex(4);  // A4
        // Lets pending layout and repaint events run before a test reads the page size.
        QApplication::processEvents();
    }

    // Returns the full path inside the test's folder, and a repeated name overwrites the earlier
    // file. The save is checked with EXPECT because gtest's fatal ASSERT cannot be used in a
    // function that returns a value.
    QString Jpeg(const QString& name, int width, int height, QRgb colour = 0xFF3070B0)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        // A mark in the top-left corner, so turns and mirrors show.
        for (int y = 0; y < height / 4; ++y)
            for (int x = 0; x < width / 4; ++x)
                image.setPixel(x, y, 0xFFFF0000);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "JPEG", 95));
        return path;
    }

    // A drag enters the page (which makes it the drop target), moves and
    // may drop, as the window system delivers it.
    void Drag(const QPoint& p, const QMimeData& mime, bool drop)
    {
        // The point is in viewport coordinates, so callers map page positions with
        // BitmapToViewport first. The event keeps just a pointer to the mime data, which is enough
        // because sendEvent delivers it before returning.
        QDragEnterEvent enter(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->PrintImg->viewport(), &enter);
        QDragMoveEvent move(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->PrintImg->viewport(), &move);
        // Returns without sending a leave event, so the drag keeps hovering and the caller can
        // examine the hover state.
        if (!drop)
            return;
        QDropEvent dropped(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->PrintImg->viewport(), &dropped);
    }

    // Asks the page again on each call. A list stored earlier does not grow when photos are added,
    // and it may hold a deleted layer.
    std::vector<TImageLayer*> Photos() const { return page->PhotoLayers(); }
};

}  // namespace

TEST_F(PrintPageWindowTest, A4IsFittedAtNinetyNinePercentWithItsMargins)
{
    const QSize vs = w->PrintImg->viewport()->size();
    // Which side limits the page depends on the view's shape, so one of the two has to fill 99
    // percent. The ratio check after it covers the other side.
    EXPECT_TRUE(std::abs(page->PageH - vs.height() * 0.99) < 1e-6 || std::abs(page->PageW - vs.width() * 0.99) < 1e-6);
    EXPECT_NEAR(page->PageH / page->PageW, 297.0 / 210, 1e-9);
    EXPECT_EQ(w->PrintImg->Bitmap().Width(), int(std::nearbyint(page->PageW)));
    EXPECT_EQ(w->PrintImg->Bitmap().Pixel(3, 3), 0xFFFFFFFFu);
    const TLayerRect m = page->MarginRectangle();
    // The margins are kept in paper units and become pixels through ScaleKoef. Left is measured
    // from 0 and bottom back from the page height.
    EXPECT_NEAR(m.Left, page->FieldLeft * page->ScaleKoef, 1e-9);
    EXPECT_NEAR(m.Bottom, page->PageH - page->FieldBottom * page->ScaleKoef, 1e-9);
    EXPECT_EQ(page->FieldLayer->Tag, kFieldLayerTag);
    // The margin layer lies above the photos, so it must not answer a hit inside its area, or
    // clicks would not get through to them.
    EXPECT_FALSE(page->FieldLayer->HitTest(m.Left + 5, m.Top + 5));
    EXPECT_TRUE(w->ListLbl->isVisible());
    // Nothing is selected on an empty page, so the photo commands are off, while printing depends
    // on the paper and is already allowed.
    EXPECT_FALSE(w->Rotate90Btn->isEnabled());
    EXPECT_TRUE(page->PrintingEnabled());

    // The dashed edges are painted: grey, or red once a photo touches them.
    QImage shot = w->PrintImg->viewport()->grab().toImage();
    // Takes the left margin at half the page height and maps it to the view, because the grabbed
    // picture is in viewport pixels.
    const QPointF left = w->PrintImg->BitmapToViewport(QPointF(std::round(m.Left), page->PageH / 2));
    bool grey = false;
    // The line is dashed and a single pixel could fall into a gap, so 25 pixels along the edge are
    // tried.
    for (int dy = -12; dy <= 12; ++dy) {
        const QColor c = shot.pixelColor(int(left.x()), int(left.y()) + dy);
        // Grey means darker than the white paper with red and green nearly equal. A red edge would
        // fail the second half.
        grey = grey || (c.red() < 250 && std::abs(c.red() - c.green()) < 8);
    }
    EXPECT_TRUE(grey);
}

TEST_F(PrintPageWindowTest, ThreeDroppedFilesLandHalfPageSizedAndTheMarginsTurnRed)
{
    // The three shapes, 4:3, 3:4 and 2:1, exercise both the width and the height rule for the
    // first size.
    const QStringList files{Jpeg("a.jpg", 400, 300), Jpeg("b.jpg", 300, 400), Jpeg("c.jpg", 500, 250)};
    page->AddDroppedFiles(files);
    const auto photos = Photos();
    ASSERT_EQ(photos.size(), 3u);
    EXPECT_NEAR(photos[0]->Location().Width(), page->PageW / 2, 0.5);
    EXPECT_NEAR(photos[0]->Location().Height(), page->PageW / 2 * 0.75, 0.5);
    // For an upright picture the height is what gets halved. On A4 its width then comes to 0.75 *
    // 0.707 = 0.53 of the page width, slightly over half.
    EXPECT_NEAR(photos[1]->Location().Height(), page->PageH / 2, 0.5);
    EXPECT_NEAR(photos[2]->Location().Width(), page->PageW / 2, 0.5);
    // PorNo counts from 1 in the order of adding, and MaxPorNo is the last number given out.
    EXPECT_EQ(photos[0]->PorNo, 1);
    EXPECT_EQ(photos[2]->PorNo, 3);
    EXPECT_EQ(page->MaxPorNo, 3);
    EXPECT_EQ(page->Selection(), photos[2]);
    EXPECT_FALSE(w->ListLbl->isVisible());
    EXPECT_TRUE(w->FitLayerBtn->isEnabled());
    // Photos placed at half the page size stay clear of the margins, so there is nothing to warn
    // about yet.
    EXPECT_FALSE(w->WarningPanel->isVisible());
    // The view draws from the screen copy.
    ASSERT_TRUE(photos[0]->ReSourceLittleBitmap);
    // 800 px is the limit for the longer side of the screen copy. This 400 px picture checks that
    // a small one is not enlarged past it.
    EXPECT_LE(std::max(photos[0]->ReSourceLittleBitmap->Width(), photos[0]->ReSourceLittleBitmap->Height()), 800);

    // A photo exactly on the left margin turns that edge red and shows the warning.
    const TLayerRect m = page->MarginRectangle();
    const TLayerRect r = photos[0]->Location();
    // Moves the photo without changing its size until its left side equals the margin. Touching
    // the line already counts as reaching it.
    photos[0]->SetLocation({m.Left, r.Top, m.Left + r.Width(), r.Bottom});
    // The location was set directly on the layer, so the test itself asks for the edge colours
    // first and then for the panel that depends on them.
    page->PaintFieldCrop0();
    page->UpdateInterface();
    EXPECT_EQ(page->FieldColorL, kFieldColorReached);
    EXPECT_EQ(page->FieldColorR, kFieldColorNormal);
    EXPECT_TRUE(w->WarningPanel->isVisibleTo(w.get()));
}

TEST_F(PrintPageWindowTest, MissingAndUnreadableFiles)
{
    // Has to exist before the files are added, because it answers the message that would otherwise
    // wait for a user.
    qvtest::ScriptedDialogs dialogs;
    QFile bad(dir.filePath(QStringLiteral("bad.jpg")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture at all");
    bad.close();
    QFile text(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("x");
    // Closing writes the contents out before the page tries the file.
    text.close();
    // Missing or non-picture drops are skipped silently; the damaged picture says so.
    dialogs.Message(IDOK);
    // The good picture comes last, so its arrival shows that none of the three bad entries ended
    // the run.
    page->AddDroppedFiles({dir.filePath(QStringLiteral("gone.jpg")), text.fileName(), bad.fileName(),
                           Jpeg("ok.jpg", 200, 100)});
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, MSG_FILE_NOT_OPEN + QLatin1Char('\n') + bad.fileName());
    EXPECT_EQ(dialogs.Seen()[0].caption, QStringLiteral("Внимание!"));
    ASSERT_EQ(Photos().size(), 1u);
    EXPECT_TRUE(Photos()[0]->FileName().endsWith(QStringLiteral("ok.jpg")));
    // The counters of a running drop have to be back at their idle values even though files were
    // skipped.
    EXPECT_EQ(page->CurAddedDragFileCount, -1);
    EXPECT_FALSE(page->AddedDragInAir);

    // A very long file name is taken whole.
    const QString deep = dir.filePath(QString(120, QLatin1Char('d')) + QLatin1Char('/') + QString(150, QLatin1Char('e')));
    // The two folder names add 120 and 150 characters, so the whole path passes 255 while each
    // single name stays below that.
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString longName = deep + QStringLiteral("/photo.jpg");
    ASSERT_TRUE(QFile::copy(Photos()[0]->FileName(), longName));
    ASSERT_GT(longName.size(), 255);
    page->AddDroppedFiles({longName});
    ASSERT_EQ(Photos().size(), 2u);
    EXPECT_EQ(Photos()[1]->FileName(), longName);
}

TEST_F(PrintPageWindowTest, FitRotateFlipDuplicateDeleteAndStacking)
{
    page->AddDroppedFiles({Jpeg("a.jpg", 400, 300)});
    TImageLayer* a = Photos()[0];
    // Kept because fitting and rotating change the frame, and the duplicate step further down
    // needs the original size.
    const TLayerRect r0 = a->Location();

    // Fit: a single photo goes to the margins, at its proportions.
    w->FitLayerBtn->click();
    EXPECT_TRUE(page->Fited(a));
    const TLayerRect m = page->MarginRectangle();
    // A fitted photo is 2 px narrower than the margin rectangle, so it does not reach the edges
    // and turn them red. On upright paper the width limits a 4:3 picture.
    EXPECT_NEAR(a->Location().Width(), m.Width() - 2, 0.5);
    EXPECT_NEAR(a->Location().Width() / a->Location().Height(), 4.0 / 3, 0.01);

    // Rotate right: -90, the frame turns, the fitted photo is fitted again.
    w->Rotate90Btn->click();
    EXPECT_EQ(a->Angle(), -90);
    EXPECT_NEAR(a->Location().Height() / a->Location().Width(), 4.0 / 3, 0.01);
    // With a horizontal mirror the same button turns the other way.
    w->FlipHoriztBtn->click();
    EXPECT_TRUE(a->FlipHoriz());
    // The mirrored step is +90, which brings the angle from -90 back to 0. Without the mirror it
    // would have gone on to another turn the same way.
    w->Rotate90Btn->click();
    EXPECT_EQ(a->Angle(), 0);
    w->FlipVertBtn->click();
    EXPECT_TRUE(a->FlipVert());

    // Unfit and shrink, then duplicate: a tenth towards the roomier side.
    page->FitMenuToggle();
    EXPECT_FALSE(page->Fited(a));
    // Set on the selection frame, which carries the photo along. Moving up and left by 50 leaves
    // more room right and below, so the copy's offset is positive on both axes.
    page->RBLayer->SetLocation({r0.Left - 50, r0.Top - 50, r0.Right - 50, r0.Bottom - 50});  // room on the right
    w->DublicateBtn->click();
    ASSERT_EQ(Photos().size(), 2u);
    TImageLayer* b = Photos()[1];
    EXPECT_EQ(page->Selection(), b);
    EXPECT_NEAR(b->Location().Left - a->Location().Left, a->Location().Width() / 10, 0.5);
    EXPECT_NEAR(b->Location().Top - a->Location().Top, a->Location().Height() / 10, 0.5);
    EXPECT_NEAR(b->Location().Width(), a->Location().Width(), 0.5);
    // The copy takes over the mirrors of its original but gets a number of its own.
    EXPECT_TRUE(b->FlipVert());
    EXPECT_EQ(b->PorNo, 2);

    // Stacking: the margin layer stays on top.
    TLayerCollection& layers = w->PrintImg->Layers();
    page->SetSelection(b);
    page->SendToBack();
    // The lowest slot is 0. The margin layer has to keep the last one through each stacking
    // command, which leaves count - 2 as the highest place for a photo.
    EXPECT_EQ(b->Index(), 0);
    EXPECT_EQ(layers.Items(layers.Count() - 1), page->FieldLayer);
    page->BringToFront();
    EXPECT_EQ(b->Index(), layers.Count() - 2);
    const int before = b->Index();
    page->LevelUp();  // already at count - 2
    EXPECT_EQ(b->Index(), before);
    page->LevelDown();
    EXPECT_EQ(b->Index(), before - 1);

    // Delete.
    w->DelLayerBtn->click();
    EXPECT_EQ(Photos().size(), 1u);
    // The deleted photo was the selected one, and the selection does not pass to the remaining
    // photo, so the buttons go off.
    EXPECT_EQ(page->Selection(), nullptr);
    EXPECT_FALSE(w->DelLayerBtn->isEnabled());
}

TEST_F(PrintPageWindowTest, OrientationSwapsThePageAndRescalesThePhotos)
{
    page->AddDroppedFiles({Jpeg("a.jpg", 400, 300), Jpeg("b.jpg", 300, 400)});
    const auto photos = Photos();
    const TLayerRect before = photos[1]->Location();
    // Saved before the switch, since all three change with the orientation.
    const double w0 = page->PageW, h0 = page->PageH, k0 = page->ScaleKoef;
    w->OrientationCB->setCurrentIndex(1);
    EXPECT_GT(page->PageW, page->PageH);
    EXPECT_NEAR(page->PageW / page->PageH, h0 / w0, 1e-9);
    // Positions and sizes are multiplied by new scale / old scale, so a photo keeps its distance
    // from the corner and its size in millimetres.
    const double k = page->ScaleKoef / k0;
    EXPECT_NEAR(photos[1]->Location().Left, before.Left * k, 1e-6);
    EXPECT_NEAR(photos[1]->Location().Width(), before.Width() * k, 1e-6);
    // The old scale has to catch up after the photos are moved, or the next layout would scale
    // them by the same factor again.
    EXPECT_DOUBLE_EQ(page->OldScaleKoef, page->ScaleKoef);
}

TEST_F(PrintPageWindowTest, ThumbnailsDragsAndDropsOntoAPhoto)
{
    const QString a = Jpeg("a.jpg", 400, 300), b = Jpeg("b.jpg", 300, 400);
    // The list is filled from the whole folder, so the folder may hold no other pictures than
    // these two.
    w->SetSourceFolder(dir.path());
    ASSERT_EQ(w->AllEnMView->Model()->rowCount(), 2);
    w->AllEnMView->selectAll();
    EXPECT_EQ(w->AllEnMView->SelectedFiles(), (QStringList{a, b}));
    // Adds the files selected in the thumbnail list. The pair of -1 stands for no drop point.
    page->AddImgToPrintImg(false, -1, -1);
    ASSERT_EQ(Photos().size(), 2u);

    // A thumbnail dropped on the empty part of the page lands at the drop point.
    w->AllEnMView->SelectRow(0);
    QMimeData mime;
    mime.setData(QString::fromLatin1(kPrintThumbMime), a.toUtf8());
    // A centred photo of half the page height starts at a quarter of it, so a point at a fifth
    // lies above it.
    const QPoint spot = w->PrintImg->BitmapToViewport(QPointF(page->PageW * 0.25, page->PageH * 0.2)).toPoint();
    // Checked before the drop, so that a wrong thumbnail selection is not mistaken for a fault in
    // the drop itself. The point is printed to help when it fails.
    ASSERT_EQ(w->AllEnMView->SelectedFiles(), QStringList{a}) << spot.x() << "," << spot.y();
    Drag(spot, mime, true);
    ASSERT_EQ(Photos().size(), 3u);
    const TLayerRect r = Photos()[2]->Location();
    EXPECT_NEAR((r.Left + r.Right) / 2, page->PageW * 0.25, 1.0);

    // Dropped onto a photo: the hover frame shows, the photo takes the new file.
    TImageLayer* target = Photos()[1];
    const TLayerRect tr = target->Location();
    const QPoint onPhoto = w->PrintImg->BitmapToViewport(QPointF((tr.Left + tr.Right) / 2, (tr.Top + tr.Bottom) / 2)).toPoint();
    // The drag stays in the air, so the hover state can be read before the drop ends it.
    Drag(onPhoto, mime, false);
    ASSERT_NE(page->HoverPhoto(), nullptr);
    // Taken from the page instead of assuming the target, because the photos overlap and another
    // one may lie on top at this point.
    TImageLayer* hovered = page->HoverPhoto();
    // The photo under the drag is drawn half transparent, 127 of 255, and has to be opaque again
    // after the drop.
    EXPECT_EQ(hovered->Bitmap().MasterAlpha(), 127);
    // Remembered now because the new file has other proportions: the frame changes but its centre
    // should stay.
    const TLayerRect hr = hovered->Location();
    Drag(onPhoto, mime, true);
    // Dropping onto a photo replaces its picture in the same layer, so the number of photos does
    // not change.
    EXPECT_EQ(Photos().size(), 3u);
    EXPECT_EQ(hovered->FileName(), a);
    EXPECT_EQ(hovered->Bitmap().MasterAlpha(), 255);
    EXPECT_EQ(page->HoverPhoto(), nullptr);
    EXPECT_NEAR((hovered->Location().Left + hovered->Location().Right) / 2, (hr.Left + hr.Right) / 2, 1.0);

    // Files from the file manager.
    QMimeData urls;
    // Local file URLs add a photo even where the thumbnail landed before, instead of replacing the
    // one there.
    urls.setUrls({QUrl::fromLocalFile(b)});
    Drag(spot, urls, true);
    EXPECT_EQ(Photos().size(), 4u);
}

TEST_F(PrintPageWindowTest, TheMainPhotoComesFromMemoryAndPrintingReloadsAtFullSize)
{
    // The page holds a plain pointer to this bitmap and uses it again when reloading for print, so
    // it has to live to the end of the test.
    TBitmap32 main(2000, 1000);
    main.Clear(0xFF808080u);
    page->MainPicture = &main;
    page->MainPictureName = QStringLiteral("main.jpg");
    // Good for a single add: the flag is cleared by it, as checked below, and later adds read
    // files again.
    page->LoadFromMainForm = true;
    TImageLayer* layer = page->AddImgToPrintImg(false, -1, -1);
    ASSERT_NE(layer, nullptr);
    // The main photo keeps both its full bitmap and a reduced one for the screen: 2000 x 1000
    // scaled by 0.4 is 800 x 400.
    ASSERT_TRUE(layer->ReSourceBitmap && layer->ReSourceLittleBitmap);
    EXPECT_EQ(layer->ReSourceBitmap->Width(), 2000);
    EXPECT_EQ(layer->ReSourceLittleBitmap->Width(), 800);
    EXPECT_EQ(layer->ReSourceLittleBitmap->Height(), 400);
    // Unlike dropped files, which start at half the page, the main photo is fitted to the margins
    // at once.
    EXPECT_NEAR(layer->Location().Width(), page->MarginRectangle().Width() - 2, 0.5);
    EXPECT_FALSE(page->LoadFromMainForm);

    const QString file = Jpeg("big.jpg", 1800, 1200);
    page->AddDroppedFiles({file});
    TImageLayer* photo = Photos().back();
    EXPECT_LE(photo->Bitmap().Width(), 800);
    page->SetSelection(photo);
    // A step of 270 becomes an angle of 90, which the reload has to apply again to the freshly
    // read picture.
    page->RotateLayer(270);
    const TLayerRect kept = photo->Location();
    page->ReloadForPrint();
    ASSERT_EQ(Photos().size(), 2u);
    EXPECT_EQ(photo->LoadOriginalW, 1800);
    EXPECT_EQ(photo->Angle(), 90);
    // The 1800 x 1200 picture has to stand upright after the reload, which shows that the turn was
    // made in the pixels and not just kept as a number.
    EXPECT_EQ(photo->SourceBitmap().Width() > photo->SourceBitmap().Height(), false);
    // The full-size picture must not move the photo on the paper, so the frame is compared with
    // the one from before the reload.
    EXPECT_NEAR(photo->Location().Left, kept.Left, 1e-6);
    EXPECT_EQ(layer->LoadOriginalW, 2000);

    // A photo whose file went away leaves the page at print time, with the message.
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    // The mark is cleared so that the photos count as not yet loaded and the second reload goes
    // back to the file.
    for (TImageLayer* p : Photos())
        p->ForPrint = false;
    ASSERT_TRUE(QFile::remove(file));
    page->ReloadForPrint();
    // The main photo comes from memory and stays. The layer behind photo has left the page, so
    // that pointer is not used from here on.
    EXPECT_EQ(Photos().size(), 1u);
    EXPECT_EQ(dialogs.LastText(), MSG_FILE_NOT_OPEN + QLatin1Char('\n') + file);
}

TEST_F(PrintPageWindowTest, CancelledRawAsksAboutTheRemainingFiles)
{
    qvtest::ScriptedDialogs dialogs;
    QStringList raws;
    for (const char* n : {"a.cr2", "b.cr2", "c.cr2"}) {
        QFile f(dir.filePath(QString::fromLatin1(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file object goes out of scope at the end of each round, which closes it and writes
        // the contents before the page opens it.
        f.write("not raw");
        raws << f.fileName();
    }
    // Replaces the thumbnail selection as the source of files. The list is captured by value, so
    // the hook does not depend on the local variable.
    page->SelectedFiles = [raws] { return raws; };
    // The dialog cannot develop the file (it says so), so the file is
    // skipped and the question names the two files left; No ends it.
    for (int i = 0; i < 4; ++i)
        dialogs.Message(IDOK);
    dialogs.Message(IDNO);
    bool asked = false;
    TImageLayer* none = page->AddImgToPrintImg(false, -1, -1);
    // No file was added, so there is no layer to return.
    EXPECT_EQ(none, nullptr);
    // Searches all the messages, because the question comes after others whose number does not
    // matter here. The 2 in it is the three files less the one just skipped.
    for (const TDialogRequest& r : dialogs.Seen())
        if (r.text == QStringLiteral("Хотите добавить оставшиеся файлы(2)?"))
            asked = true;
    EXPECT_TRUE(asked);
    EXPECT_TRUE(Photos().empty());
}

// Does without the fixture, because the window has to start in an empty folder that holds no paper
// formats.
TEST(PrintPageNoPaper, ABuiltInA4ShowsAndPrintingIsOff)
{
    QTemporaryDir dir;
    TPrintPageWindow w(dir.path());
    w.resize(900, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_FALSE(w.Page()->PrintingEnabled());
    EXPECT_TRUE(w.NoPaperLbl->isVisibleTo(&w));
    // The page still needs some shape to be shown, so the A4 ratio holds although nothing can be
    // printed.
    EXPECT_NEAR(w.Page()->PageH / w.Page()->PageW, 297.0 / 210, 1e-9);
}

TEST_F(PrintPageWindowTest, TheFrameKeepsProportionsLeavesTheMarginsAndLabelsItsSize)
{
    page->AddDroppedFiles({Jpeg("a.jpg", 400, 200)});
    TImageLayer* a = Photos()[0];
    page->SetSelection(a);
    const TLayerRect old = a->Location();
    // Pulls the right side out by half the width while the height stays, a shape that breaks the
    // 2:1 proportions.
    TLayerRect wider{old.Left, old.Top, old.Right + old.Width() / 2, old.Bottom};
    // The proposed rectangle is corrected in place: at 1.5 times the width the height follows to
    // 1.5 and grows equally up and down from the old centre.
    page->SelectionResizing(page->RBLayer, old, wider, TDragState::SizeR, Qt::NoModifier);
    EXPECT_NEAR(wider.Height(), old.Height() * 1.5, 1e-3);
    EXPECT_NEAR((wider.Top + wider.Bottom) / 2, (old.Top + old.Bottom) / 2, 1e-3);
    // Dragging marks the photo as resized by hand and the composition as changed.
    EXPECT_TRUE(page->Resized(a));
    EXPECT_FALSE(page->CompNoChange);

    // Without kept proportions the frame goes where it is dragged.
    page->NotPropChecked = true;
    TLayerRect free{old.Left, old.Top, old.Right + 40, old.Bottom};
    page->SelectionResizing(page->RBLayer, old, free, TDragState::SizeR, Qt::NoModifier);
    // Compared exactly, since with free proportions the rectangle has to pass through untouched.
    EXPECT_EQ(free, (TLayerRect{old.Left, old.Top, old.Right + 40, old.Bottom}));
    page->NotPropChecked = false;

    // The margin layer is never resized.
    page->SetSelection(page->FieldLayer);
    const TLayerRect m = page->MarginRectangle();
    TLayerRect moved{m.Left + 9, m.Top, m.Right, m.Bottom};
    page->SelectionResizing(page->RBLayer, m, moved, TDragState::SizeL, Qt::NoModifier);
    // The old rectangle is written back over the dragged one, so the margins cannot be moved with
    // the mouse.
    EXPECT_EQ(moved, m);

    // While the frame is dragged its size shows in millimetres on a dark band.
    page->SetSelection(a);
    // A Tag of 1 on the frame stands for a drag in progress, which is when the label gets painted.
    // It is set back to 0 at the end.
    page->RBLayer->Tag = 1;
    const QImage shot = w->PrintImg->viewport()->grab().toImage();
    const TLayerRect r = a->Location();
    // A quarter of the way across avoids the text in the middle, and 4 px above the bottom side
    // lies inside the band.
    const QPoint inBand = w->PrintImg->BitmapToViewport(QPointF(r.Left + r.Width() * 0.25, r.Bottom - 4)).toPoint();
    const QColor band = shot.pixelColor(inBand);
    // The photo's blue is 0xB0 = 176. A limit of 144 is far enough below it that JPEG losses alone
    // would not pass the check.
    EXPECT_LT(band.blue(), 0xB0 - 0x20) << band.name().toStdString();  // the photo's blue darkened
    page->RBLayer->Tag = 0;
}

TEST_F(PrintPageWindowTest, RawPhotosAreDevelopedIntoPngFilesOfTheUsersFolder)
{
    const QString dng = dir.filePath(QStringLiteral("shot.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(dng));
    int shown = 0;
    // Stands in for showing the dialog: it presses the button and hands back the result, so
    // nothing waits for a user. The hook is static and captures a local by reference, so it has to
    // be removed before the test ends.
    TFormOpenRAW::SetShowHook([&](TFormOpenRAW* d) {
        ++shown;
        d->ButtonOpen->click();  // "Продолжить" develops at full size
        return d->result();
    });
    page->SelectedFiles = [dng] { return QStringList{dng}; };
    TImageLayer* layer = page->AddImgToPrintImg(false, -1, -1);
    TFormOpenRAW::SetShowHook({});
    // One raw file opens the dialog once, with no second round for the finished picture.
    EXPECT_EQ(shown, 1);
    ASSERT_NE(layer, nullptr);
    // The layer refers to the developed PNG, numbered from 0 in the folder, and not to the raw
    // file. Later reloads therefore need no dialog.
    EXPECT_EQ(layer->FileName(), QDir(page->RawTempFolder).filePath(QStringLiteral("0.png")));
    EXPECT_TRUE(QFile::exists(layer->FileName()));
    EXPECT_EQ(layer->LoadOriginalW, 64);

    // The folder is emptied when the page goes.
    const QString folder = page->RawTempFolder;
    // Destroys the window together with the page, which is why the folder's path was copied first.
    w.reset();
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST_F(PrintPageWindowTest, TemplateCellsAreFilledBeforeNewPhotosAreMade)
{
    // The placeholder picture has to exist, or the cells below could not be made.
    ASSERT_TRUE(QFile::exists(page->ZaglushkaFN));
    for (int i = 0; i < 2; ++i) {
        // Set again in each round because adding a placeholder clears the flag.
        page->Zaglushka = true;
        ASSERT_NE(page->AddImgToPrintImg(false, -1, -1), nullptr);
    }
    // The name alone makes the page count as a template. The test writes no such file.
    page->ActiveComposition = QStringLiteral("two.tpl");
    auto cells = Photos();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_TRUE(page->IsPlaceholder(cells[0]));
    EXPECT_FALSE(page->Zaglushka);
    // Gives the cells separate places that differ from the usual first size, so a filled cell that
    // lost its place would show.
    cells[0]->SetLocation({10, 10, 110, 90});
    cells[1]->SetLocation({120, 10, 220, 90});
    // The second cell is selected, so that filling in list order and filling the selected cell
    // first give different results.
    page->SetSelection(cells[1]);
    page->UpdateInterface();
    EXPECT_FALSE(w->FitLayerBtn->isEnabled());  // a placeholder cannot be fitted or duplicated
    EXPECT_TRUE(w->DelLayerBtn->isEnabled());

    // The selected cell first, then the first one left; the cell keeps its place.
    const QString a = Jpeg("a.jpg", 400, 300), b = Jpeg("b.jpg", 400, 300), c = Jpeg("c.jpg", 400, 300);
    page->SelectedFiles = [a] { return QStringList{a}; };
    // The returned layer is the cell itself: the picture is exchanged inside it and no layer is
    // added.
    EXPECT_EQ(page->AddImgToPrintImg(false, -1, -1), cells[1]);
    EXPECT_EQ(cells[1]->FileName(), a);
    EXPECT_NEAR(cells[1]->Location().Left, 120, 1e-6);
    page->SelectedFiles = [b] { return QStringList{b}; };
    // The selected cell holds a real photo by now, so the search goes on to the first cell that is
    // still a placeholder.
    EXPECT_EQ(page->AddImgToPrintImg(false, -1, -1), cells[0]);
    page->SelectedFiles = [c] { return QStringList{c}; };
    // With no placeholder left the same call makes a new layer, which gets the next number after
    // the two cells.
    TImageLayer* extra = page->AddImgToPrintImg(false, -1, -1);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(Photos().size(), 3u);
    EXPECT_EQ(extra->PorNo, 3);
}

TEST_F(PrintPageWindowTest, TheLayerMenuOpensOnARightButtonReleaseOverTheSelectedPhoto)
{
    page->AddDroppedFiles({Jpeg("a.jpg", 400, 300)});
    TImageLayer* a = Photos()[0];
    // Counts the requests, so each of the three releases can be checked: right button outside,
    // left button inside, and right button inside, the one combination that asks for the menu.
    QSignalSpy popup(page, &TPrintPage::LayerPopupRequested);
    const TLayerRect r = a->Location();
    const QPoint inside = w->PrintImg->BitmapToViewport(QPointF((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2)).toPoint();
    // 20 px up and left of the corner is off the photo, though the photo is still the selected
    // one.
    const QPoint outside = w->PrintImg->BitmapToViewport(QPointF(r.Left - 20, r.Top - 20)).toPoint();
    page->ViewMouseUp(Qt::RightButton, outside);
    EXPECT_EQ(popup.count(), 0);
    page->ViewMouseUp(Qt::LeftButton, inside);
    EXPECT_EQ(popup.count(), 0);
    page->ViewMouseUp(Qt::RightButton, inside);
    EXPECT_EQ(popup.count(), 1);
    // Closes the menu that the request opened, so that it does not catch the mouse clicks further
    // down.
    w->LayerPopupMenu->hide();

    w->PrepareLayerPopup();
    EXPECT_TRUE(w->FitMI->isEnabled());
    EXPECT_FALSE(w->FitMI->isChecked());
    qvtest::Click(w->FitLayerBtn);
    // The check mark is brought up to date when the menu is prepared, so this has to run again
    // after the button changed the state.
    w->PrepareLayerPopup();
    EXPECT_TRUE(w->FitMI->isChecked());
    w->FitMI->trigger();  // the toggle clears the mark
    EXPECT_FALSE(page->Fited(a));

    // A press outside every photo clears the selection; one on the photo selects it.
    QTest::mouseClick(w->PrintImg->viewport(), Qt::LeftButton, Qt::NoModifier,
                      w->PrintImg->BitmapToViewport(QPointF(2, 2)).toPoint());
    EXPECT_EQ(page->Selection(), nullptr);
    // The point is the old centre of the photo, which it still covers after being fitted.
    QTest::mouseClick(w->PrintImg->viewport(), Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(page->Selection(), a);
}

TEST_F(PrintPageWindowTest, ASingleFittedPhotoIsFittedAgainWhenThePageTurns)
{
    page->AddDroppedFiles({Jpeg("a.jpg", 400, 300)});
    TImageLayer* a = Photos()[0];
    // Fitting sets the mark that makes the page fit the photo again after a turn, instead of just
    // rescaling it.
    qvtest::Click(w->FitLayerBtn);
    w->OrientationCB->setCurrentIndex(1);
    const TLayerRect m = page->MarginRectangle();
    // Landscape paper, landscape picture: the margins' height limits it.
    EXPECT_NEAR(a->Location().Height(), m.Height() - 2, 0.5);
    EXPECT_NEAR(a->Location().Width() / a->Location().Height(), 4.0 / 3, 0.01);
    // The mark has to survive the turn, so that a further change of paper fits the photo once
    // more.
    EXPECT_TRUE(page->Fited(a));
}
