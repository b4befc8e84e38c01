// The companion's share of the main window frame: the tool panel and its
// picture sizes, the tool hint, the edit panel's heights, the photo bar's
// layout rule and the small geometric helpers many windows use.
#include <QAction>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QProgressBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <algorithm>

#include "platform/gr32/TImgView32.h"
#include "shell/controls/ImageButton.h"
#include "shell/controls/TImageList.h"
#include "shell/controls/TrackBar.h"
#include "shell/controls/ZoomSteps.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/util/ShellUtils.h"

namespace {

// The main window's outer height, title bar and frame included.
int OuterHeight(const QWidget* w) { return w->frameGeometry().height(); }

void SetMargins(QWidget* w, int left, int right)
{
    w->setProperty("marginLeft", left);
    w->setProperty("marginRight", right);
}
int MarginLeft(const QWidget* w) { return w->property("marginLeft").toInt(); }
int MarginRight(const QWidget* w) { return w->property("marginRight").toInt(); }

// The picture of a tool whose command is not available: the normal
// picture at a third of its opacity.
QPixmap Faded(const QPixmap& picture)
{
    if (picture.isNull())
        return picture;
    QPixmap out(picture.size());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setOpacity(0.35);
    p.drawPixmap(0, 0, picture);
    return out;
}

}  // namespace

// ---- Tool panel ---------------------------------------------------------------

void TOtherMainForm::InitToolPnl()
{
    if (IsInitToolPnl)
        return;
    SetMassToolBtns();
    SetMassImageLists();
    SetToolImageMode(GetToolImageModeByFormHeight());
    for (int i = 0; i < ToolButtonCount; ++i)
        MassToolBnts[i]->SetAllIndexes(i);
    m_main->SplitterCool1->setEnabled(false);
    m_main->SplitterCool2->setEnabled(false);
    m_main->SplitterCool3->setEnabled(false);
    IsInitToolPnl = true;
}

void TOtherMainForm::SetMassToolBtns()
{
    TImageButtonIndex* const buttons[ToolButtonCount] = {
        m_main->mtArrow,    m_main->mtHand,  m_main->mtZoom,  m_main->BtBrush, m_main->btBluren,
        m_main->btSharpen,  m_main->btStamp, m_main->btContrast, m_main->BtLight, m_main->BtDark,
        m_main->btSat,      m_main->btColorize, m_main->btLastik, m_main->BtCrop};
    for (int i = 0; i < ToolButtonCount; ++i)
        MassToolBnts[i] = buttons[i];
}

void TOtherMainForm::SetMassImageLists()
{
    massToolImageListsBig[0] = m_main->ToolNormalBigImgList;
    massToolImageListsBig[1] = m_main->ToolMoveBigImgList;
    massToolImageListsBig[2] = m_main->ToolDownBigImgList;
    massToolImageListsSmall[0] = m_main->ToolNormalSmallImgList;
    massToolImageListsSmall[1] = m_main->ToolMoveSmallImgList;
    massToolImageListsSmall[2] = m_main->ToolDownSmallImgList;
}

TOtherMainForm::TToolImagesMode TOtherMainForm::GetToolImageModeByFormHeight() const
{
    return OuterHeight(m_main) > 780 ? toolimmBig : toolimmSmall;
}

TOtherMainForm::TToolImagesMode TOtherMainForm::NeedChangeToolPnlMode() const
{
    const TToolImagesMode mode = GetToolImageModeByFormHeight();
    return mode != ToolImagesMode ? mode : toolimmNone;
}

void TOtherMainForm::ChangeToolPnlModeIfNeed()
{
    switch (NeedChangeToolPnlMode()) {
    case toolimmBig:
    case toolimmMiddle:
        SetToolImageMode(toolimmBig);
        break;
    case toolimmSmall:
        SetToolImageMode(toolimmSmall);
        break;
    case toolimmNone:
        break;
    }
}

void TOtherMainForm::SetToolImageMode(TToolImagesMode mode)
{
    if (mode == toolimmNone)
        return;
    ToolImagesMode = mode;
    const bool big = mode != toolimmSmall;
    TImageList* const* lists = big ? massToolImageListsBig : massToolImageListsSmall;
    const int size = big ? 32 : 24;
    for (int i = 0; i < ToolButtonCount; ++i) {
        TImageButtonIndex* b = MassToolBnts[i];
        b->SetImagesNormal(lists[0]);
        b->SetImagesMove(lists[1]);
        b->SetImagesDown(lists[2]);
        b->SetDisabledImage(Faded(lists[0]->GetIcon(i)));
        b->resize(size, size);
    }
    PlaceToolButtons();
    m_main->ToolBarHintPnl->setFixedHeight(big ? 32 : 24);
    QFont f = m_main->ToolHintLbl->font();
    f.setPointSize(big ? 10 : 8);
    m_main->ToolHintLbl->setFont(f);
}

void TOtherMainForm::PlaceToolButtons()
{
    if (ToolImagesMode == toolimmNone || !MassToolBnts[0])
        return;
    const bool big = ToolImagesMode != toolimmSmall;
    const int size = big ? 32 : 24;
    const int buttonMargin = big ? 4 : 2;
    const int splitterMargin = big ? 2 : 1;
    const int side = 6;
    // The buttons stand top-aligned, each with its top and bottom margins,
    // the splitters after the view, retouch and colour groups. A panel too
    // low for them all (a large desktop font leaves the view less height)
    // goes on in a further column, so every tool stays in reach.
    // A panel not shown yet has no height of its own: one column until it
    // shows.
    const int room = m_main->CoolBar->isVisible() ? m_main->CoolBar->height() : 0;
    int column = 0;
    int y = 2;
    for (int i = 0; i < ToolButtonCount; ++i) {
        if (y > 2 && room > 0 && y + size + 2 * buttonMargin > room) {
            ++column;
            y = 2;
        }
        const int x = side + column * (size + side);
        TImageButtonIndex* b = MassToolBnts[i];
        y += buttonMargin;
        b->setGeometry(x, y, size, size);
        y += size + buttonMargin;
        QFrame* splitter = i == 2 ? m_main->SplitterCool1
                           : i == 6 ? m_main->SplitterCool2
                           : i == 11 ? m_main->SplitterCool3
                                     : nullptr;
        if (splitter) {
            y += splitterMargin;
            splitter->setGeometry(x - 2, y, size + 4, 2);
            y += 2 + splitterMargin;
        }
    }
    m_main->CoolBar->setFixedWidth((column + 1) * (size + side) + side);
}

void TOtherMainForm::SetDownToolImageIdxBtn(TImageButtonIndex* button)
{
    for (TImageButtonIndex* b : MassToolBnts)
        if (b)
            b->SetDown(b == button);
}

void TOtherMainForm::ToolBarBtnsMouseEnter(TImageButtonIndex* sender)
{
    QWidget* hint = m_main->ToolBarHintPnl;
    if (!sender || !sender->isEnabled()) {
        hint->hide();
        return;
    }
    // The hint floats over the picture: a hidden one is given its text, width
    // and place before it shows, so the view repaints the photo only where
    // it appears, and not also where the last hint stood (or at the corner
    // and the width of a first one). Its width needs the label's style sheet.
    hint->ensurePolished();
    m_main->ToolHintLbl->setText(sender->property("hint").toString());
    hint->setFixedWidth(m_main->ToolHintLbl->sizeHint().width());
    // Level with the button's middle; the view and the tool panel share the
    // client panel's coordinates.
    const int top = sender->y() + sender->height() / 2 - hint->height() / 2 +
                    (m_main->CoolBar->y() - m_main->ImgView->y());
    hint->move(0, top);
    hint->raise();
    hint->show();
}

void TOtherMainForm::ToolBarBtnsMouseLeave() { m_main->ToolBarHintPnl->hide(); }

void TOtherMainForm::ScrollClickFromTool(int x, int y)
{
    TImgView32* view = m_main->ImgView;
    const int dx = x - int(std::nearbyint(view->width() / 2.0));
    const int dy = y - int(std::nearbyint(view->height() / 2.0));
    const double before = CurrentZoom;
    m_main->ScaleUpButtonClick();
    const double r = before / CurrentZoom;
    view->ScrollBy(int(std::nearbyint(dx * r)), int(std::nearbyint(dy * r)));
}

// ---- Edit panel -----------------------------------------------------------------

void TOtherMainForm::SetEditPanelSize(bool isCrop)
{
    const bool scenario = m_main->NavigationMacrosPC->currentWidget() == m_main->MacrosTS;
    const int d = scenario ? 80 : 0;
    if (!isCrop) {
        m_main->EditPanel->setFixedHeight(235);
    } else {
        m_main->Waita->hide();
        const int h = OuterHeight(m_main);
        struct Row {
            int target, buttons, reset, sizes;
        };
        Row row;
        if (h < 715)
            row = scenario ? Row{297 - d, 60, 16, 31} : Row{297, 60, 16, 36};
        else if (h < 790)
            row = scenario ? Row{297, 60, 16, 36} : Row{395, 74, 32, 41};
        else
            row = Row{395, 74, 32, 41};
        if (m_main->EditPanel->height() == row.target)
            return;
        m_main->CropPnlBtn->setFixedHeight(row.buttons);
        m_main->CropResetBtn->setGeometry(m_main->CropResetBtn->x(), 1, m_main->CropResetBtn->width(), row.reset);
        m_main->CropSizeSidePnl->setFixedHeight(row.sizes);
        m_main->EditPanel->setFixedHeight(row.target);
    }
    m_main->EditMTab->setFixedHeight(m_main->EditPanel->height() - 89);
    m_main->CropPnlBtn->setVisible(isCrop);
    m_main->EditPnlBtns->setVisible(!isCrop);

    // Realign with the window's drawing frozen, so it is redrawn once.
    m_main->setUpdatesEnabled(false);
    auto thaw = qScopeGuard([this] { m_main->setUpdatesEnabled(true); });
    if (QLayout* layout = m_main->EditPanel->layout())
        layout->activate();
}

void TOtherMainForm::ResizeCropPanelSides()
{
    QWidget* strip = m_main->CropSizeSidePnl;
    QLabel* wl = m_main->CropWidthLbl;
    QLabel* hl = m_main->CropHeightLbl;
    QSpinBox* we = m_main->CropWidthEdit;
    QSpinBox* he = m_main->CropHeightEdit;
    const int w = (strip->width() / 2 - wl->width() - we->width()) / 5;
    const auto middle = [strip](QWidget* c) { return (strip->height() - c->height()) / 2; };
    wl->move(2 * w, middle(wl));
    we->move(wl->x() + wl->width() + w, middle(we));
    he->move(strip->width() - he->width() - 2 * w, middle(he));
    hl->move(he->x() - hl->width() - w, middle(hl));
}

// ---- Photo bar and main tool bar ----------------------------------------------------

namespace {
// The delete button's width with its short caption, in a narrow bar.
constexpr int kCompactDeleteWidth = 106;
}  // namespace

void TOtherMainForm::FitZoomPanels(int designedWidth)
{
    TMainForm* f = m_main;
    // No control covers another: in a bar too narrow for all of them the
    // zoom slider gives up width first (down to 40 px), then the "Масштаб:"
    // caption its place, then the fit buttons theirs. The percentage, "−",
    // the slider and "+" always stay, as do the delete and the
    // previous/next buttons: the bar is never narrower than they need.
    for (QWidget* w : {static_cast<QWidget*>(f->ScaleLbl), static_cast<QWidget*>(f->ScaleTrackBar),
                       static_cast<QWidget*>(f->RightScalePanel), static_cast<QWidget*>(f->LeftScalePanel)})
        w->setVisible(true);
    constexpr int kLeastSlider = 40;
    // The window is never made narrower than the compact bar with those
    // (the margins of each 2 px, the delete button's short caption).
    const int percent = f->ScaleLabel->fontMetrics().horizontalAdvance(QStringLiteral("1200%")) + 2;
    const int least = 4 + kCompactDeleteWidth + 2 + f->PanelNexPhoto->width() + 2 + (percent + 4) + (28 + 4) +
                      (kLeastSlider + 4) + (28 + 4) + 4;
    if (f->pnlImage->minimumWidth() != least)
        f->pnlImage->setMinimumWidth(least);
    const int h = f->RightScalePanel->height();
    f->RightScalePanel->resize(designedWidth, h);
    f->LayoutScalePanels();
    const int leftOfZoom = 4 + f->DelCurrentPhotoBtn->width() + 2 + f->PanelNexPhoto->width() + 2;
    const int fitWidth = f->LeftScalePanel->width();
    // Room for the right panel, the fit buttons beside it.
    const int room = f->pnlImage->width() - 4 - leftOfZoom - fitWidth;
    if (room >= designedWidth)
        return;
    const int slider = f->ScaleTrackBar->width() + MarginLeft(f->ScaleTrackBar) + MarginRight(f->ScaleTrackBar);
    const int fixed = designedWidth - slider;  // caption, value, the two buttons
    const int caption = f->ScaleLbl->width() + MarginLeft(f->ScaleLbl) + MarginRight(f->ScaleLbl);
    const int sliderMargins = MarginLeft(f->ScaleTrackBar) + MarginRight(f->ScaleTrackBar);
    int width = 0;
    if (room >= fixed + sliderMargins + kLeastSlider) {
        width = room;
    } else if (room >= fixed - caption + sliderMargins + kLeastSlider) {
        f->ScaleLbl->hide();
        width = room;
    } else {
        f->ScaleLbl->hide();
        f->LeftScalePanel->hide();
        width = std::max(f->pnlImage->width() - 4 - leftOfZoom, fixed - caption + sliderMargins + kLeastSlider);
    }
    f->RightScalePanel->resize(width, h);
    f->LayoutScalePanels();
}

void TOtherMainForm::SetPanelNexPhotoSize()
{
    TMainForm* f = m_main;
    const bool compact = f->pnlImage->width() < 719;
    f->DelCurrentPhotoBtn->setText(compact ? QStringLiteral("Удалить") : QStringLiteral("Удалить фото"));
    f->DelCurrentPhotoBtn->resize(compact ? kCompactDeleteWidth : 141, f->DelCurrentPhotoBtn->height());
    SetMargins(f->FitButton, 0, compact ? 2 : 3);
    SetMargins(f->Scale100Button, compact ? 2 : 3, compact ? 2 : 3);
    SetMargins(f->ScaleLbl, 0, compact ? 2 : 4);
    SetMargins(f->ScaleLabel, compact ? 2 : 4, compact ? 2 : 4);
    SetMargins(f->ScaleDownButton, compact ? 2 : 3, compact ? 2 : 3);
    SetMargins(f->ScaleTrackBar, compact ? 2 : 4, compact ? 2 : 3);
    SetMargins(f->ScaleUpButton, compact ? 2 : 3, compact ? 2 : 3);
    FitZoomPanels(compact ? 296 : 310);

    // Centre the previous/next panel in the gap between the delete button
    // and the fit button, never closer than 2 pixels to the delete button.
    const int a = f->DelCurrentPhotoBtn->x() + f->DelCurrentPhotoBtn->width();
    const int zoomLeft = !f->LeftScalePanel->isHidden()  ? f->LeftScalePanel->x() + f->FitButton->x()
                         : !f->RightScalePanel->isHidden() ? f->RightScalePanel->x()
                                                           : f->pnlImage->width() - 4;
    int x = a + (zoomLeft - a) / 2 - f->PanelNexPhoto->width() / 2;
    x = std::max(x, a + 2);
    f->PanelNexPhoto->move(x, f->PanelNexPhoto->y());
    f->PanelNexPhoto->update();
    f->pnlImage->update();
}

void TOtherMainForm::SetToolbarBtnVisible()
{
    // The tool bar keeps its buttons in table order, so showing the tutorial
    // button and its divider is all there is to do. A shown bar that gains a
    // button lays its buttons out in its old width first and keeps the
    // overflow button of that pass over its last button once the window has
    // widened it: the bar takes the buttons while it is out of sight.
    QToolBar* bar = m_main->CoolBar2;
    const bool shown = !bar->isHidden();
    if (shown)
        bar->hide();
    if (QAction* tutorial = m_main->Command(QStringLiteral("ToolButton12")))
        tutorial->setVisible(true);
    if (QAction* divider = bar->findChild<QAction*>(QStringLiteral("sSpeedButton20")))
        divider->setVisible(true);
    if (shown)
        bar->show();
}

// ---- Shared helpers -------------------------------------------------------------

void TOtherMainForm::SetActialFormSize(QWidget* form)
{
    if (!form || form->isMaximized() || form->isMinimized() || form->isFullScreen())
        return;
    const QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const int sw = screen->geometry().width();
    const int sh = screen->geometry().height();
    const QRect outer = form->frameGeometry();
    int left = outer.x();
    int top = outer.y();
    int width = form->width();
    int height = form->height();
    if (outer.x() + outer.width() > sw) {
        left = std::max(0, sw - outer.width());
        width = std::min(sw - left, width);
    }
    if (outer.y() + outer.height() > sh) {
        top = std::max(0, sh - outer.height());
        height = std::min(sh - top, height);
    }
    if (left != outer.x() || top != outer.y())
        form->move(left, top);
    if (width != form->width() || height != form->height())
        form->resize(width, height);
}

int TOtherMainForm::GetTrueAngle(int curAngle, bool upAngle)
{
    if (curAngle < -180)
        return -180;
    if (curAngle > 180)
        return 180;
    if (curAngle == 180 || curAngle == -180)
        return upAngle ? -90 : 90;
    if (curAngle == 0)
        return upAngle ? 90 : -90;
    if (curAngle == 90)
        return upAngle ? 180 : 0;
    if (curAngle == -90)
        return upAngle ? 0 : -180;
    // Strictly between two right angles: the one above or below.
    const int below = curAngle > 0 ? (curAngle / 90) * 90 : -((-curAngle) / 90 + 1) * 90;
    return upAngle ? below + 90 : below;
}

bool TOtherMainForm::WindowsCopyFile(const QString& fromFile, const QString& toDir)
{
    return CopyIntoFolder(fromFile, toDir);
}

int TOtherMainForm::GetLayerNudgeStep(int direction, bool shift, int defaultStep, int pictureWidth,
                                      int pictureHeight)
{
    int step;
    switch (direction) {
    case 0:
        step = 1;
        break;
    case 1:
    case 2:
        step = pictureWidth / 100;
        break;
    case 3:
    case 4:
        step = pictureHeight / 100;
        break;
    default:
        return defaultStep;
    }
    return shift ? step * 5 : step;
}
