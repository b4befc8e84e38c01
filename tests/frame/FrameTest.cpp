// The main window frame: tool-panel picture sizes, edit-panel heights, the
// photo bar's layout rule, the side column, menus and the launchers' flags.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <stdexcept>

#include "platform/gr32/TImgView32.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/Globals.h"
#include "shell/controls/ImageButton.h"
#include "shell/controls/TrackBar.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/PictureHold.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/userdata/UserDataPath.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"
#include "support/WindowDriver.h"

namespace {

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvtest::PrepareProgramRun();
        form = std::make_unique<TMainForm>();
        form->showNormal();
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
        ASSERT_TRUE(qvtest::WaitShown(form.get()));
    }
    void TearDown() override
    {
        if (form) {
            ImageModified = false;
            form->close();
        }
    }

    // Resizes the window to an outer height and lets the resize handlers run.
    // The window manager adds its frame and answers the resize in its own
    // time (later on a busy machine), so the frame is read from the window
    // itself (a widget's frame geometry keeps the margins of its last move)
    // until the outer height is reached.
    void SetOuterHeight(int h)
    {
        const auto outer = [this] { return form->windowHandle()->frameGeometry().height(); };
        const bool reached = QTest::qWaitFor(
            [&] {
                // The window's own height follows the frame's a little later.
                if (outer() == h)
                    return form->height() == form->windowHandle()->height();
                const int frame = outer() - form->height();
                if (form->height() != h - frame)
                    form->resize(1100, h - frame);
                return false;
            },
            qvtest::kWindowWaitMs);
        ASSERT_TRUE(reached) << "outer height " << outer() << " instead of " << h;
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TMainForm> form;
};

}  // namespace

TEST_F(FrameTest, ToolPicturesFollowTheWindowHeight)
{
    TOtherMainForm* other = form->OtherMainForm;
    ASSERT_TRUE(other->IsInitToolPnl);
    // Pictures come from the program folder's strips, one per button.
    ASSERT_EQ(form->ToolNormalBigImgList->Count(), 14);
    ASSERT_EQ(form->ToolDownSmallImgList->Count(), 14);

    struct Case {
        int height;
        TOtherMainForm::TToolImagesMode mode;
        int size;
        int hint;
    } cases[] = {{780, TOtherMainForm::toolimmSmall, 24, 24},
                 {781, TOtherMainForm::toolimmBig, 32, 32},
                 {900, TOtherMainForm::toolimmBig, 32, 32},
                 {780, TOtherMainForm::toolimmSmall, 24, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        SetOuterHeight(c.height);
        EXPECT_EQ(other->ToolImagesMode, c.mode);
        EXPECT_EQ(other->NeedChangeToolPnlMode(), TOtherMainForm::toolimmNone);
        for (TImageButtonIndex* b : other->MassToolBnts) {
            EXPECT_EQ(b->size(), QSize(c.size, c.size)) << b->objectName().toStdString();
        }
        EXPECT_EQ(form->BtCrop->NormalImage().width(), c.size);
        EXPECT_EQ(form->ToolBarHintPnl->height(), c.hint);
        // Button margins: 4 above and below each big button, 2 for small ones.
        EXPECT_EQ(form->mtHand->y() - (form->mtArrow->y() + c.size), c.size == 32 ? 8 : 4);
    }
    EXPECT_FALSE(form->SplitterCool1->isEnabled());
    EXPECT_EQ(form->mtZoom->ImageIndexNormal(), 2);
}

TEST_F(FrameTest, EditPanelHeightsForTheCropPage)
{
    struct Case {
        int height;
        bool scenario;
        int target, buttons, reset, sizes;
    } cases[] = {
        {714, true, 217, 60, 16, 31}, {714, false, 297, 60, 16, 36}, {715, true, 297, 60, 16, 36},
        {715, false, 395, 74, 32, 41}, {789, true, 297, 60, 16, 36}, {789, false, 395, 74, 32, 41},
        {790, true, 395, 74, 32, 41},  {790, false, 395, 74, 32, 41},
    };
    TOtherMainForm* other = form->OtherMainForm;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << (c.scenario ? " scenario" : " history"));
        form->NavigationMacrosPC->setCurrentWidget(c.scenario ? form->MacrosTS : form->Imagos);
        SetOuterHeight(c.height);
        other->SetEditPanelSize(false);
        EXPECT_EQ(form->EditPanel->height(), 235);
        EXPECT_EQ(form->EditMTab->height(), 235 - 89);
        form->Waita->show();
        other->SetEditPanelSize(true);
        EXPECT_EQ(form->EditPanel->height(), c.target);
        EXPECT_EQ(form->CropPnlBtn->height(), c.buttons);
        EXPECT_EQ(form->CropResetBtn->height(), c.reset);
        EXPECT_EQ(form->CropResetBtn->y(), 1);
        EXPECT_EQ(form->CropSizeSidePnl->height(), c.sizes);
        EXPECT_EQ(form->EditMTab->height(), c.target - 89);
        EXPECT_FALSE(form->CropPnlBtn->isHidden());
        EXPECT_TRUE(form->EditPnlBtns->isHidden());
        EXPECT_TRUE(form->Waita->isHidden());

        // A second call with the same height changes nothing at all.
        form->EditPnlBtns->show();
        other->SetEditPanelSize(true);
        EXPECT_FALSE(form->EditPnlBtns->isHidden());
        form->EditPnlBtns->hide();
    }
}

TEST_F(FrameTest, PhotoBarIsCompactBelow719Pixels)
{
    form->SetVisibleActionPanel(false);
    form->pnlImage->show();
    TOtherMainForm* other = form->OtherMainForm;
    struct Case {
        int width;
        const char* caption;
        int del, right, fitMargin, trackLeft;
    } cases[] = {{718, "Удалить", 106, 296, 2, 2}, {719, "Удалить фото", 141, 310, 3, 4}, {650, "Удалить", 106, 296, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        form->pnlImage->resize(c.width, 42);
        other->SetPanelNexPhotoSize();
        EXPECT_EQ(form->DelCurrentPhotoBtn->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(form->DelCurrentPhotoBtn->width(), c.del);
        EXPECT_EQ(form->RightScalePanel->width(), c.right);
        EXPECT_EQ(form->FitButton->property("marginRight").toInt(), c.fitMargin);
        EXPECT_EQ(form->ScaleTrackBar->property("marginLeft").toInt(), c.trackLeft);
        const int a = form->DelCurrentPhotoBtn->x() + form->DelCurrentPhotoBtn->width();
        EXPECT_GE(form->PanelNexPhoto->x(), a + 2);
        // The zoom panels stay inside the bar, right-aligned.
        EXPECT_EQ(form->RightScalePanel->geometry().right(), c.width - 5);
    }
    // With room to spare the previous/next panel sits in the middle of the gap.
    form->pnlImage->resize(1000, 42);
    other->SetPanelNexPhotoSize();
    const int a = form->DelCurrentPhotoBtn->x() + form->DelCurrentPhotoBtn->width();
    const int gapRight = form->LeftScalePanel->x() + form->FitButton->x();
    EXPECT_NEAR(form->PanelNexPhoto->x() + form->PanelNexPhoto->width() / 2, (a + gapRight) / 2, 1);
}

// However narrow the bar, no control covers another (a click on the "next"
// arrow must never land on "Уместить"): the zoom panels give up the
// slider's width, the caption and the fit buttons; the percentage, "−", the
// slider and "+" stay whole inside the bar, as do delete and previous/next
// (the bar is never narrower than they need).
TEST_F(FrameTest, NoPhotoBarControlCoversAnotherAtAnyWidth)
{
    form->SetVisibleActionPanel(false);
    form->pnlImage->show();
    TOtherMainForm* other = form->OtherMainForm;
    for (int width = 200; width <= 1000; width += 10) {
        SCOPED_TRACE(width);
        form->pnlImage->resize(width, 42);
        other->SetPanelNexPhotoSize();
        // Every shown control of the bar in the bar's coordinates.
        QList<QPair<QString, QRect>> shown;
        for (QWidget* w : form->pnlImage->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(form->pnlImage) || !w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
                continue;
            shown.append({w->objectName(), QRect(w->mapTo(form->pnlImage, QPoint(0, 0)), w->size())});
        }
        for (qsizetype i = 0; i < shown.size(); ++i) {
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
                    << shown[i].first.toStdString() << " and " << shown[j].first.toStdString();
        }
        for (QWidget* w : {static_cast<QWidget*>(form->DelCurrentPhotoBtn), static_cast<QWidget*>(form->OpenPrevPhotoBtn),
                           static_cast<QWidget*>(form->OpenNextPhotoBtn)})
            EXPECT_TRUE(w->isVisibleTo(form->pnlImage)) << w->objectName().toStdString();
        for (QWidget* w : {static_cast<QWidget*>(form->ScaleLabel), static_cast<QWidget*>(form->ScaleDownButton),
                           static_cast<QWidget*>(form->ScaleTrackBar), static_cast<QWidget*>(form->ScaleUpButton)}) {
            EXPECT_TRUE(w->isVisibleTo(form->pnlImage)) << w->objectName().toStdString();
            const QRect at(w->mapTo(form->pnlImage, QPoint(0, 0)), w->size());
            EXPECT_TRUE(form->pnlImage->rect().contains(at)) << w->objectName().toStdString() << " out of the bar";
        }
        EXPECT_GE(form->ScaleTrackBar->width(), 40);
    }
}

// The main window at its least width keeps the zoom controls on its photo
// bar, on the screen.
TEST_F(FrameTest, TheLeastWindowKeepsTheZoomControls)
{
    form->SetVisibleActionPanel(false);
    form->pnlImage->show();
    form->showNormal();
    form->resize(200, form->height());
    // (The bar is compact there.)
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->pnlImage->width() < 719; }, qvtest::kWindowWaitMs))
        << "the window stays " << form->width() << " px wide";
    qvtest::Settle(200);
    for (QWidget* w : {static_cast<QWidget*>(form->ScaleLabel), static_cast<QWidget*>(form->ScaleDownButton),
                       static_cast<QWidget*>(form->ScaleTrackBar), static_cast<QWidget*>(form->ScaleUpButton)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(w->isVisible());
        const QRect at(w->mapTo(form.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(form->rect().contains(at)) << "the window is " << form->width() << " px wide";
        EXPECT_TRUE(QRect(form->pnlImage->mapTo(form.get(), QPoint(0, 0)), form->pnlImage->size()).contains(at));
    }
}

TEST(FrameHelpers, TrueAngleAndNudgeStep)
{
    const struct {
        int angle, up, down;
    } angles[] = {{0, 90, -90},    {1, 90, 0},       {89, 90, 0},      {90, 180, 0},     {91, 180, 90},
                  {179, 180, 90},  {180, -90, 90},   {-180, -90, 90},  {-179, -90, -180}, {-91, -90, -180},
                  {-90, 0, -180},  {-89, 0, -90},    {-1, 0, -90},     {200, 180, 180},  {-200, -180, -180}};
    for (const auto& c : angles) {
        EXPECT_EQ(TOtherMainForm::GetTrueAngle(c.angle, true), c.up) << c.angle;
        EXPECT_EQ(TOtherMainForm::GetTrueAngle(c.angle, false), c.down) << c.angle;
    }
    EXPECT_EQ(TOtherMainForm::GetLayerNudgeStep(0, false, 7, 640, 480), 1);
    EXPECT_EQ(TOtherMainForm::GetLayerNudgeStep(1, false, 7, 640, 480), 6);
    EXPECT_EQ(TOtherMainForm::GetLayerNudgeStep(4, true, 7, 640, 480), 20);
    EXPECT_EQ(TOtherMainForm::GetLayerNudgeStep(2, true, 7, 99, 480), 0);  // narrower than 100
    EXPECT_EQ(TOtherMainForm::GetLayerNudgeStep(5, true, 7, 640, 480), 7);
}

TEST_F(FrameTest, SideColumnHeaderAndPanelOrder)
{
    form->SetVisibleActionPanel(false);
    form->HeaderTopSideToggle->click();
    EXPECT_EQ(form->TopSidePanel->height(), 27);
    form->HeaderTopSideTitle->click();
    EXPECT_EQ(form->TopSidePanel->height(), 187);
    form->NavigationMacrosPC->setCurrentWidget(form->MacrosTS);
    form->HeaderTopSideToggle->click();
    form->HeaderTopSideToggle->click();
    EXPECT_EQ(form->TopSidePanel->height(), 267);

    // A panel shown through the rangering goes below the panels already open.
    form->StartPanel->show();
    form->EditPanel->show();
    QCoreApplication::processEvents();
    ASSERT_LT(form->StartPanel->y(), form->EditPanel->y());
    form->ScrollBox1Rangering(form->StartPanel);
    QCoreApplication::processEvents();
    EXPECT_GT(form->StartPanel->y(), form->EditPanel->y());
    form->ScrollBox1Rangering(form->EditPanel);
    QCoreApplication::processEvents();
    EXPECT_GT(form->EditPanel->y(), form->StartPanel->y());
}

TEST_F(FrameTest, ToolHintShowsBesideEnabledButtonsOnly)
{
    TOtherMainForm* other = form->OtherMainForm;
    form->SetVisibleActionPanel(false);
    other->ToolBarBtnsMouseEnter(form->mtHand);
    EXPECT_TRUE(form->ToolBarHintPnl->isVisible());
    EXPECT_EQ(form->ToolHintLbl->text(), QStringLiteral("Навигация"));
    const int buttonMiddle = form->mtHand->mapTo(form->TLPanel, form->mtHand->rect().center()).y();
    const int hintMiddle = form->ToolBarHintPnl->mapTo(form->TLPanel, form->ToolBarHintPnl->rect().center()).y();
    EXPECT_NEAR(hintMiddle, buttonMiddle, 1);
    other->ToolBarBtnsMouseLeave();
    EXPECT_FALSE(form->ToolBarHintPnl->isVisible());
    form->BtBrush->setEnabled(false);  // no brush command bound yet
    other->ToolBarBtnsMouseEnter(form->BtBrush);
    EXPECT_FALSE(form->ToolBarHintPnl->isVisible());
}

// Opens a top menu of the menu bar with a click, as a user does (its items
// are brought up to date as it opens), and closes it again.
void PeekMenu(TMainForm& form, const char* name)
{
    QMenu* menu = form.Menu(QString::fromLatin1(name));
    ASSERT_TRUE(menu) << name;
    ASSERT_TRUE(qvtest::Activate(&form));
    qvtest::Click(form.menuBar(), form.menuBar()->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, qvtest::kWindowWaitMs)) << name;
    menu->close();
    ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, qvtest::kWindowWaitMs)) << name;
}

TEST_F(FrameTest, PictureMenusFollowThePicture)
{
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    form->BindCommand(QStringLiteral("mnSave"), [] {});
    form->BindCommand(QStringLiteral("N73"), [] {});
    PeekMenu(*form, "N1");
    EXPECT_FALSE(form->Command(QStringLiteral("mnSave"))->isEnabled());
    PeekMenu(*form, "N4");
    EXPECT_FALSE(form->Command(QStringLiteral("N73"))->isEnabled());

    form->ImgView->Bitmap().SetSize(20, 10);
    form->ImgView->Changed();
    PeekMenu(*form, "N1");
    EXPECT_TRUE(form->Command(QStringLiteral("mnSave"))->isEnabled());
    EXPECT_TRUE(form->Command(QStringLiteral("mnPrint"))->isEnabled());  // the print wizard
    EXPECT_TRUE(form->Command(QStringLiteral("mnSaveAs"))->isVisible());
    PeekMenu(*form, "N4");
    EXPECT_TRUE(form->Command(QStringLiteral("N73"))->isEnabled());
    EXPECT_TRUE(form->Menu(QStringLiteral("N58"))->menuAction()->isEnabled());

    form->SavaModa = QStringLiteral("0");
    PeekMenu(*form, "N1");
    EXPECT_FALSE(form->Command(QStringLiteral("mnSaveAs"))->isVisible());
    form->ImgView->Bitmap().Delete();
    form->ImgView->Changed();
}

TEST_F(FrameTest, LauncherOriginIsClearedWhenTheCommandFails)
{
    form->ImgView->Bitmap().SetSize(20, 10);
    form->ImgView->Changed();
    form->UpdateComponents();
    bool toolbarFlagSeen = false;
    form->RegisterHolderHandlers(
        QStringLiteral("CAPTION_SM_CROP"),
        [&] {
            toolbarFlagSeen = (CurrentCommandOrigin() == TCommandOrigin::MainToolBar);
            throw std::runtime_error("holder failed");
        },
        [] {});
    form->SetBlockProcess(true);
    form->BlockText = CAPTION_SM_CROP;
    int reports = 0;
    ShowErrorFormHook = [&](TErrorForm&) { ++reports; };
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDYES);
        // The failure is reported at the command's binding and goes no further.
        EXPECT_NO_THROW(form->Command(QStringLiteral("ToolButton55"))->trigger());
    }
    ShowErrorFormHook = {};
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(toolbarFlagSeen);
    EXPECT_FALSE(CurrentCommandOrigin() == TCommandOrigin::MainToolBar);
    EXPECT_FALSE(form->BlockProcess());

    // A tool switch refused at the crop holder's question keeps the tool.
    form->SetBlockProcess(true);
    form->BlockText = CAPTION_SM_CROP;
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDCANCEL);
        qvtest::Click(form->mtHand);
    }
    EXPECT_TRUE(form->CoolToolBarFinished);
    EXPECT_FALSE(CurrentCommandOrigin() == TCommandOrigin::ToolPanel);
    EXPECT_TRUE(form->mtArrow->Down());
    EXPECT_FALSE(form->mtHand->Down());
    form->SetBlockProcess(false);
    form->ImgView->Bitmap().Delete();
    form->ImgView->Changed();
}

// The side column has no horizontal scroll bar: whatever a panel would like,
// it is laid out in the width beside the vertical one, and every panel of
// the program fits that width without being squeezed.
TEST_F(FrameTest, SidePanelsFitTheWidthBesideTheScrollBar)
{
    form->SetVisibleActionPanel(false);
    QCoreApplication::processEvents();
    QScrollArea* box = form->ScrollBox1;
    const int room = box->width() - 2 * box->frameWidth() - box->verticalScrollBar()->sizeHint().width();
    for (QFrame* panel : form->ScrollBoxContent->findChildren<QFrame*>(Qt::FindDirectChildrenOnly)) {
        if (!panel->layout())
            continue;
        SCOPED_TRACE(panel->objectName().toStdString());
        EXPECT_LE(panel->minimumSizeHint().width(), room);
    }

    QFrame* wide = NewSidePanel(form.get(), "WideTestPanel", 2000);
    auto* row = new QHBoxLayout(wide);
    auto* filler = new QWidget(wide);
    filler->setMinimumWidth(600);
    row->addWidget(filler);
    wide->show();
    form->ScrollBox1Rangering(wide);
    QCoreApplication::processEvents();
    ASSERT_TRUE(box->verticalScrollBar()->isVisible());
    EXPECT_EQ(wide->mapTo(box->viewport(), QPoint(0, 0)).x(), 0);
    EXPECT_EQ(wide->width(), box->viewport()->width());
    EXPECT_EQ(box->viewport()->width(), room);
}
