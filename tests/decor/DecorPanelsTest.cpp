#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>

#include <functional>

#include "automation/MacroOperationTable.h"
#include "automation/MacrosManager.h"
#include "compositions/decor/DecorFiles.h"
#include "compositions/decor/DecorPanels.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/controls/TrackBar.h"
#include "shell/dialogs/TColorSwatch.h"
#include "shell/dialogs/TSTC.h"
#include "shell/lang/QovLocalization.h"
#include "shell/userdata/FirstCopyData.h"
#include "platform/rawproc/RawProcess.h"
#include "support/HelperStandIns.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

class DecorPanelsTest : public qvtest::MainFormFixture {
protected:
    // The window starts with the frame tiles and masks in the user's folder,
    // as the first-use copy lays them out before any window exists.
    void SetUp() override
    {
        qvtest::PrepareProgramRun();
        TFirstCopyData copy;
        copy.CheckAndCopy(QStringLiteral("/SFrames/"));
        copy.CheckAndCopy(QStringLiteral("/Masks/"));
        form = std::make_unique<TMainForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
        p = TDecorPanels::Of(form.get());
        ASSERT_TRUE(p);
    }

    void OpenPhoto(int w = 120, int h = 90, int seed = 0)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 2 + seed), uint8_t(30 + y * 2), uint8_t((x * y + seed) % 200));
        const QString path = dir.filePath(QStringLiteral("photo%1.png").arg(seed));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }

    void Trigger(const char* item)
    {
        QAction* a = form->Command(QString::fromLatin1(item));
        ASSERT_TRUE(a) << item;
        ASSERT_TRUE(a->isEnabled()) << item;
        a->trigger();
    }

    void WaitBorders()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !p->TimerBorders.isActive(); }, 2000));
    }

    int Steps() const { return form->HList->count(); }
    QString LastStep() const { return form->HList->item(form->HList->count() - 1)->text(); }
    const TBitmap32& Picture() const { return form->ImgView->Bitmap(); }

    TDecorPanels* p = nullptr;
    QTemporaryDir dir;
};

struct PanelCase {
    const char* item;
    QString caption;
    std::function<QFrame*(TDecorPanels*)> panel;
    std::function<void(TDecorPanels*)> preview;  // after opening
    std::function<QPushButton*(TDecorPanels*)> ok, cancel;
};

std::vector<PanelCase> PanelCases()
{
    return {
        {"N35", CAPTION_SM_FRAME, [](TDecorPanels* d) { return d->FramePanel; },
         [](TDecorPanels* d) {
             d->BFrames->setCurrentRow(3);
             d->Button26->click();
         },
         [](TDecorPanels* d) { return d->Button27; }, [](TDecorPanels* d) { return d->Button28; }},
        {"N72", CAPTION_SM_MASK, [](TDecorPanels* d) { return d->MaskPanel; },
         [](TDecorPanels* d) {
             d->SMaska->setCurrentRow(1);
             d->Button29->click();
         },
         [](TDecorPanels* d) { return d->Button30; }, [](TDecorPanels* d) { return d->Button31; }},
        {"N113", CAPTION_SM_BORDERS, [](TDecorPanels* d) { return d->Borders; },
         [](TDecorPanels* d) {
             EXPECT_TRUE(QTest::qWaitFor([d] { return !d->TimerBorders.isActive(); }, 2000))
                 << "the borders' timer never ran out";
         },
         [](TDecorPanels* d) { return d->Button14; }, [](TDecorPanels* d) { return d->Button15; }},
        {"N139", CAPTION_SM_BUTTONIZE, [](TDecorPanels* d) { return d->ButPanel; }, [](TDecorPanels*) {},
         [](TDecorPanels* d) { return d->Button24; }, [](TDecorPanels* d) { return d->Button25; }},
    };
}

}  // namespace

// Each panel previews, Cancel puts the picture back bit for bit with no
// step, OK adds exactly one step under its caption.
TEST_F(DecorPanelsTest, EachPanelPreviewsCancelsAndCommitsOneStep)
{
    EXPECT_GE(p->BFrames->count(), 12);
    EXPECT_GE(p->SMaska->count(), 6);
    for (const PanelCase& c : PanelCases()) {
        SCOPED_TRACE(c.item);
        OpenPhoto();
        const TBitmap32 original = Picture();
        const int before = Steps();
        Trigger(c.item);
        QFrame* panel = c.panel(p);
        ASSERT_TRUE(panel->isVisible());
        EXPECT_EQ(form->BlockText, c.caption);
        c.preview(p);
        EXPECT_NE(Picture(), original);
        c.cancel(p)->click();
        EXPECT_TRUE(Picture() == original);
        EXPECT_EQ(Steps(), before);
        EXPECT_FALSE(panel->isVisible());
        EXPECT_FALSE(form->BlockProcess());

        Trigger(c.item);
        c.preview(p);
        const TBitmap32 previewed = Picture();
        c.ok(p)->click();
        EXPECT_EQ(Steps(), before + 1);
        EXPECT_EQ(LastStep(), c.caption);
        EXPECT_TRUE(Picture() == previewed);  // a small photo previews at full size
        EXPECT_FALSE(panel->isVisible());
        EXPECT_FALSE(form->BlockProcess());
    }
    OpenPhoto(700, 70);
    const int before = Steps();
    Trigger("N166");
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(LastStep(), CAPTION_SM_SHADOW);
    EXPECT_EQ(Picture().Width(), 720);
}

// Отмена after a preview of another size leaves nothing of it: the photo's
// pixels and size, the view's zoom as it was fitted before the panel opened
// (the preview of a larger picture fitted a smaller zoom; a photo larger
// than the screen previews on a smaller copy, fitted anew), the zoom shown
// and the history. All through the menu item, the panel's controls and its
// buttons, on a photo larger than the view.
TEST_F(DecorPanelsTest, CancelAfterAPreviewOfAnotherSizeLeavesPictureZoomAndHistory)
{
    struct Case {
        const char* item;
        std::function<QFrame*(TDecorPanels*)> panel;
        std::function<void(TDecorPanels*)> change;  // what the user does, ending in a preview
        std::function<QPushButton*(TDecorPanels*)> cancel;
        bool beyondScreen = false;  // the photo larger than the screen
    };
    const Case cases[] = {
        {"N35", [](TDecorPanels* d) { return d->FramePanel; },
         [](TDecorPanels* d) {
             qvtest::ClickRow(d->BFrames, 2);
             qvtest::SlideTo(d->FWid, 25);
             qvtest::Click(d->Button26);  // "Просмотр"
         },
         [](TDecorPanels* d) { return d->Button28; }},
        {"N113", [](TDecorPanels* d) { return d->Borders; },
         [this](TDecorPanels* d) {
             qvtest::TypeKeys(d->Bord_up, QStringLiteral("300"));
             qvtest::PressKey(d->Bord_up, Qt::Key_Tab);
             WaitBorders();
         },
         [](TDecorPanels* d) { return d->Button15; }},
        {"N35", [](TDecorPanels* d) { return d->FramePanel; },
         [](TDecorPanels* d) { qvtest::Click(d->Button26); }, [](TDecorPanels* d) { return d->Button28; }, true},
        {"N72", [](TDecorPanels* d) { return d->MaskPanel; },
         [](TDecorPanels* d) { qvtest::ClickRow(d->SMaska, 2); },  // a mask chosen previews it
         [](TDecorPanels* d) { return d->Button31; }, true},
        {"N139", [](TDecorPanels* d) { return d->ButPanel; }, [](TDecorPanels* d) { qvtest::SlideTo(d->PDM, 7); },
         [](TDecorPanels* d) { return d->Button25; }, true},
    };
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    OpenPhoto();  // the view takes its place once it shows a photo
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->ImgView->contentsRect().width() > 300; }, qvtest::kWindowWaitMs));
    const QSize area = form->ImgView->contentsRect().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.item << (c.beyondScreen ? " beyond the screen" : ""));
        const QSize screen = form->screen()->geometry().size();
        if (c.beyondScreen)
            OpenPhoto(screen.width() + 200, screen.height() + 150);
        else
            OpenPhoto(area.width() * 3 / 2, area.height() * 3 / 2);
        const TBitmap32 original = Picture();
        const double zoom = form->ImgView->Scale();
        const QString zoomShown = form->ScaleLabel->text();
        ASSERT_LT(zoom, 1.0) << "the photo must be fitted below 100 %: view " << area.width() << "x" << area.height();
        const int before = Steps();
        qvtest::ClickMenuItem(*form, QString::fromLatin1(c.item));
        QFrame* panel = c.panel(p);
        ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->isVisible(); }, qvtest::kWindowWaitMs));
        c.change(p);
        ASSERT_NE(QSize(Picture().Width(), Picture().Height()), QSize(original.Width(), original.Height()))
            << "the preview has the photo's size";
        ASSERT_NE(form->ImgView->Scale(), zoom) << "the preview did not change the zoom";

        qvtest::Click(c.cancel(p));
        EXPECT_FALSE(panel->isVisible());
        EXPECT_FALSE(form->BlockProcess());
        EXPECT_EQ(QSize(Picture().Width(), Picture().Height()), QSize(original.Width(), original.Height()));
        EXPECT_TRUE(Picture() == original);
        EXPECT_DOUBLE_EQ(form->ImgView->Scale(), zoom) << "the photo stays at the preview's zoom";
        EXPECT_EQ(form->ScaleLabel->text(), zoomShown);
        EXPECT_EQ(Steps(), before);
    }
}

// A soft frame a user adds to the frames folder, chosen in the panel: where
// it lies over the photo the photo shows through by the frame's
// transparency. Tile (200, 100, 40) at alpha 64 over a photo of
// (20, 60, 240), 10 %, "Сохранять пропорции" off: the frame's top ring
// covers the photo's first rows; worked out by hand, Round(C * 64 / 255) +
// Round(P * 191 / 255) = (50 + 15, 25 + 45, 10 + 180).
TEST_F(DecorPanelsTest, SoftFrameShowsThePhotoThroughItsTransparency)
{
    form.reset();
    {
        QImage tile(4, 4, QImage::Format_ARGB32);
        tile.fill(QColor(200, 100, 40, 64));
        ASSERT_TRUE(tile.save(GetUserDataPath(QStringLiteral("SFrames/999.png")), "PNG"));
    }
    form = std::make_unique<TMainForm>();
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    p = TDecorPanels::Of(form.get());
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    const int soft = int(p->FrameFiles.indexOf(QRegularExpression(QStringLiteral(".*/999\\.png$"))));
    ASSERT_GE(soft, 0);

    TIEBitmap photo(100, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            photo.SetPixel(x, y, 20, 60, 240);
    const QString path = dir.filePath(QStringLiteral("blue.png"));
    ASSERT_TRUE(SaveImageFile(path, photo, TImageIOParams{}, nullptr));
    form->OpenNewFile(path);
    const int before = Steps();
    qvtest::ClickMenuItem(*form, QStringLiteral("N35"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return p->FramePanel->isVisible(); }, qvtest::kWindowWaitMs));
    qvtest::ClickRow(p->BFrames, soft);
    qvtest::SlideTo(p->FWid, 10);
    ASSERT_EQ(p->FWid->Position(), 10);
    qvtest::Click(p->SaveProp);
    ASSERT_FALSE(p->SaveProp->isChecked());
    qvtest::Click(p->Button27);  // "ОК"
    ASSERT_EQ(Steps(), before + 1);
    ASSERT_EQ(QSize(Picture().Width(), Picture().Height()), QSize(118, 60));
    EXPECT_EQ(Picture().Pixel(50, 6), Color32(65, 70, 190));   // frame over the photo
    EXPECT_EQ(Picture().Pixel(50, 2), Color32(50, 25, 10));    // frame over nothing
    EXPECT_EQ(Picture().Pixel(50, 30), Color32(20, 60, 240));  // the photo alone
}

// Frame, mask, borders, shadow and 3D contour recorded on one photo replay
// on another to the pixels the same steps give there by hand.
TEST_F(DecorPanelsTest, RecordedDecorationsReplayOnAnotherPhoto)
{
    auto byHand = [this] {
        Trigger("N35");
        p->BFrames->setCurrentRow(2);
        p->FWid->SetPosition(12);
        p->SaveProp->setChecked(false);
        p->Button27->click();
        Trigger("N72");
        p->MaskForm->setCurrentIndex(2);
        p->SMaska->setCurrentRow(4);
        p->MaskBack->setCurrentIndex(1);
        p->MaskColor->SetColor(QColor(10, 90, 200));
        p->Button30->click();
        Trigger("N113");
        p->Bord_up->setValue(40);
        p->Bord_left->setValue(8);
        p->Cont->setValue(4);
        p->BContColor->SetColor(QColor(250, 0, 0));
        p->Button14->click();
        Trigger("N166");
        Trigger("N139");
        p->PDM->SetPosition(5);
        p->Glub->SetPosition(60);
        p->RCNT->setChecked(false);
        p->Button24->click();
    };
    OpenPhoto(160, 120, 1);
    form->StartMacroRecording();
    byHand();
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->OperationsCount(), 5);
    const int ids[] = {4, 38, 33, 34, 37};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(macros->Operation(i)->ID, ids[i]);

    OpenPhoto(90, 130, 2);
    byHand();
    const TBitmap32 expected = Picture();

    // the panels' controls go back to other values: the replay uses the macro's
    p->FWid->SetPosition(7);
    p->SaveProp->setChecked(true);
    p->MaskForm->setCurrentIndex(0);
    p->PDM->SetPosition(3);
    OpenPhoto(90, 130, 2);
    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    EXPECT_TRUE(Picture() == expected);
    EXPECT_FALSE(p->FramePanel->isVisible());
}

// A step naming a tile or mask the lists do not have fails and changes nothing.
TEST_F(DecorPanelsTest, StepsWithAnIndexPastTheListFail)
{
    OpenPhoto();
    const TBitmap32 original = Picture();
    QString error;
    EXPECT_FALSE(form->RunMacroOperation(4, {QStringLiteral("999"), QStringLiteral("7"), QStringLiteral("True")}, &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(form->RunMacroOperation(38, {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("500"),
                                              QStringLiteral("0")},
                                         &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(Picture() == original);
    EXPECT_FALSE(form->BlockProcess());
    // a borders step with damaged colours takes the defaults
    ASSERT_TRUE(form->RunMacroOperation(33, {"20", "20", "20", "20", "x", "y", "z"}, &error)) << error.toStdString();
    EXPECT_EQ(Picture().Pixel(0, 0), Color32(0xFD, 0xB7, 0x9F));
    EXPECT_EQ(Picture().Width(), 120 + 2 * 6);
}

// The mask folders are found by the category's index: a translated list
// still shows the masks, and an empty category leaves nothing to press.
TEST_F(DecorPanelsTest, MaskCategoriesByIndexAndEmptyCategory)
{
    p->MaskForm->setItemText(1, QStringLiteral("Rounded"));
    p->MaskForm->setCurrentIndex(1);
    EXPECT_EQ(p->SMaska->count(), MaskFiles(1).size());
    EXPECT_GE(p->SMaska->count(), 6);
    EXPECT_TRUE(p->MaskFilesShown.join(QLatin1Char('|')).contains(QStringLiteral("007.jpg")));

    const QString folder = QFileInfo(MaskFiles(3).first()).absolutePath();
    for (const QString& f : MaskFiles(3))
        ASSERT_TRUE(QFile::remove(f));
    p->MaskForm->setCurrentIndex(3);
    EXPECT_EQ(p->SMaska->count(), 0);
    EXPECT_FALSE(p->Button29->isEnabled());
    EXPECT_FALSE(p->Button30->isEnabled());
    OpenPhoto();
    const TBitmap32 original = Picture();
    Trigger("N72");
    p->MaskBack->setCurrentIndex(2);  // a change with no mask previews nothing
    EXPECT_TRUE(Picture() == original);
    p->Button31->click();
    EXPECT_TRUE(QDir(folder).exists());
}

// A click on the picture widens every border by 5; a result past the picture
// limits is refused at OK with a message and nothing is committed.
TEST_F(DecorPanelsTest, BordersWidenByClickAndRefuseHugeResults)
{
    OpenPhoto(5001, 2);
    const TBitmap32 original = Picture();
    const int before = Steps();
    Trigger("N113");
    p->Image1->click();
    EXPECT_EQ(p->Bord_up->value(), 25);
    EXPECT_EQ(p->Bord_right->value(), 25);
    EXPECT_EQ(p->Cont->value(), 0);
    for (QSpinBox* b : {p->Bord_up, p->Bord_down, p->Bord_left, p->Bord_right})
        b->setValue(1000);
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(mrOk);
    p->Button14->click();
    EXPECT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(Steps(), before);
    EXPECT_TRUE(Picture() == original);
    EXPECT_TRUE(p->Borders->isVisible());
    p->Button16->click();  // reset: back to 20 and a preview
    EXPECT_EQ(p->Bord_up->value(), 20);
    EXPECT_EQ(Picture().Width(), 5001 + 2 * 250);
    p->Button15->click();
    EXPECT_TRUE(Picture() == original);
}

// A picture larger than the screen previews on a screen-sized copy; OK
// applies the same values to the whole picture.
TEST_F(DecorPanelsTest, LargePicturePreviewsSmallAndCommitsFullSize)
{
    OpenPhoto(4000, 3000);
    Trigger("N35");
    p->Button26->click();
    EXPECT_LT(Picture().Width(), 4000);
    p->Button27->click();
    EXPECT_EQ(Picture().Width(), 4000 + 2 * 280);
    EXPECT_EQ(Picture().Height(), 3000 + 2 * 280);
}

// A tile that cannot be read is named in the message and the panel keeps
// the picture as it was.
TEST_F(DecorPanelsTest, UnreadableTileIsNamedAndThePictureKept)
{
    const QString broken = p->FrameFiles.at(1);
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a picture");
    }
    OpenPhoto();
    const TBitmap32 original = Picture();
    Trigger("N35");
    p->BFrames->setCurrentRow(1);
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(mrOk);
    p->Button26->click();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_TRUE(dialogs.LastText().contains(QFileInfo(broken).fileName()));
    EXPECT_TRUE(Picture() == original);
    EXPECT_TRUE(p->FramePanel->isVisible());
    p->Button28->click();
}

// The colour picked from the picture becomes the border colour and redraws.
TEST_F(DecorPanelsTest, PickedColourGoesToTheBorders)
{
    OpenPhoto();
    Trigger("N113");
    WaitBorders();
    p->Col->click();
    TSTC* picker = STC();
    ASSERT_TRUE(picker);
    picker->BordColor->SetColor(QColor(12, 34, 56));
    picker->ButtonOkClick();
    EXPECT_EQ(p->BordColor->Color(), QColor(12, 34, 56));
    EXPECT_FALSE(p->Col->isChecked());
    WaitBorders();
    EXPECT_EQ(Picture().Pixel(0, 0), Color32(12, 34, 56));
    p->Button14->click();
    EXPECT_EQ(LastStep(), CAPTION_SM_BORDERS);
}

// Another panel asking for the picture: "Yes" commits the open frame, "No"
// puts its picture back; either way the new panel opens.
TEST_F(DecorPanelsTest, AnotherPanelTakesThePictureThroughTheHolderQuestion)
{
    OpenPhoto();
    const TBitmap32 original = Picture();
    const int before = Steps();
    Trigger("N35");
    p->Button26->click();
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(mrYes);
        Trigger("N72");
    }
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(LastStep(), CAPTION_SM_FRAME);
    EXPECT_FALSE(p->FramePanel->isVisible());
    EXPECT_TRUE(p->MaskPanel->isVisible());
    const TBitmap32 framed = Picture();
    p->SMaska->setCurrentRow(2);
    p->Button29->click();
    EXPECT_NE(Picture(), framed);
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(mrNo);
        Trigger("N139");
    }
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_FALSE(p->MaskPanel->isVisible());
    EXPECT_TRUE(p->ButPanel->isVisible());
    p->Button25->click();
    EXPECT_TRUE(Picture() == framed);
    EXPECT_NE(Picture(), original);
}

// The program's own pictures are never saved back, so their metadata is not
// asked of the helper: with a helper that never answers, the window starts
// and the frames and masks fill in with no helper started.
TEST(DecorPanelsStart, FillWithAHelperThatNeverAnswers)
{
    qvtest::PrepareProgramRun({"/SFrames/", "/Masks/"});
    QTemporaryDir dir;
    const QString installed = TRawDecoderProcess::Program();
    TRawDecoderProcess::EndIdleHelpers();
    TRawDecoderProcess::SetProgram(qvtest::SilentHelper(dir.path()));
    TRawDecoderProcess::SetTimeLimit(1000);
    const auto restore = qScopeGuard([&] {
        TRawDecoderProcess::EndIdleHelpers();
        TRawDecoderProcess::SetProgram(installed);
        TRawDecoderProcess::SetTimeLimit(60000);
    });
    const int started = TRawDecoderProcess::HelpersStarted();

    auto form = std::make_unique<TMainForm>();
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    TDecorPanels* p = TDecorPanels::Of(form.get());
    ASSERT_TRUE(p);
    const auto filled = [p] {
        return !p->FrameFiles.isEmpty() && p->BFrames->count() == p->FrameFiles.size() &&
               !p->MaskFilesShown.isEmpty() && p->SMaska->count() == p->MaskFilesShown.size();
    };
    ASSERT_TRUE(QTest::qWaitFor(filled, 30000)) << p->BFrames->count() << " frames, " << p->SMaska->count()
                                                  << " masks listed";
    EXPECT_EQ(TRawDecoderProcess::HelpersStarted() - started, 0);
    EXPECT_TRUE(qvtest::HelperChildren().empty());
    // Each thumbnail shows its picture, not the grey of one that failed.
    for (QListWidget* list : {p->BFrames, p->SMaska})
        for (int i = 0; i < list->count(); ++i) {
            const QImage icon = list->item(i)->icon().pixmap(list->iconSize()).toImage();
            QImage grey(icon.size(), icon.format());
            grey.fill(Qt::lightGray);
            EXPECT_NE(icon, grey) << list->objectName().toStdString() << " row " << i;
        }
    ImageModified = false;
}
